#include "lattice/checksum_crc.h"

#include <cstddef>

namespace {

struct CrcTable {
    uint32_t entry[256];
};

constexpr CrcTable BuildTable() {
    CrcTable t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        t.entry[i] = c;
    }
    return t;
}

constexpr CrcTable kCrc = BuildTable();

inline uint32_t Step(uint32_t crc, unsigned char byte) {
    return kCrc.entry[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

}  // namespace

void CRC32_Start(CRC32_t* crc) { *crc = 0xFFFFFFFFu; }

void CRC32_Update(CRC32_t* crc, const void* bytes, int32_t n) {
    if (!bytes || n <= 0) return;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    uint32_t c = *crc;
    // Eight steps per pass once the bulk of the data is reached; the table
    // step is per byte either way, so the result is the same.
    while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 3u) != 0) {
        c = Step(c, *p++);
        --n;
    }
    while (n >= 8) {
        c = Step(c, p[0]);
        c = Step(c, p[1]);
        c = Step(c, p[2]);
        c = Step(c, p[3]);
        c = Step(c, p[4]);
        c = Step(c, p[5]);
        c = Step(c, p[6]);
        c = Step(c, p[7]);
        p += 8;
        n -= 8;
    }
    while (n-- > 0) c = Step(c, *p++);
    *crc = c;
}

void CRC32_Finish(CRC32_t* crc) { *crc = ~*crc; }
