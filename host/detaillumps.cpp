/*
 * Serialises detail-prop records into byte vectors, field by field rather than by copying structs,
 * so compiler padding and host byte order do not reach the output. PropsLump writes up to three
 * parts, each a 32-bit count followed by records of fixed size. LightingLump does the same for a
 * single list and uses no writer state.
 */
#include "host/detaillumps.h"

#include <cstring>

#include "host/littleendian.h"

namespace host {

namespace {

// Low byte first: 0x1234 becomes 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    // Copies the bit pattern, as a cast would convert the value: 1.0f is 0x3f800000 and lands as
    // 00 00 80 3f.
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}
void PutZeros(std::vector<uint8_t>& out, size_t n) { out.insert(out.end(), n, 0); }

}  // namespace

std::vector<uint8_t> DetailLumpWriter::PropsLump(int32_t version) const {
    std::vector<uint8_t> out;
    // An override changes only the number written; the loop below still emits every name in the
    // list.
    PutU32(out, static_cast<uint32_t>(overrideCounts ? modelCount : static_cast<int32_t>(models.size())));
    for (const std::string& name : models) {
        // 128 bytes, NUL-padded; a name of 128 characters or more is cut to
        // exactly 128 bytes and so lacks its terminator.
        const size_t n = name.size() < 128 ? name.size() : 128;
        out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
        PutZeros(out, 128 - n);
    }
    if (version != 4) return out;
    PutU32(out, static_cast<uint32_t>(overrideCounts ? spriteCount : static_cast<int32_t>(sprites.size())));
    for (const DetailSpriteRecord& s : sprites) {
        PutF32(out, s.upperLeft[0]);
        PutF32(out, s.upperLeft[1]);
        PutF32(out, s.lowerRight[0]);
        PutF32(out, s.lowerRight[1]);
        PutF32(out, s.texUpperLeft[0]);
        PutF32(out, s.texUpperLeft[1]);
        PutF32(out, s.texLowerRight[0]);
        PutF32(out, s.texLowerRight[1]);
    }
    PutU32(out, static_cast<uint32_t>(overrideCounts ? objectCount : static_cast<int32_t>(objects.size())));
    // Each object takes 52 bytes, the zeros after the three single-byte fields keeping what
    // follows on multiples of four. With one model, one sprite and one object the lump is 4 + 128
    // + 4 + 32 + 4 + 52 = 224 bytes.
    for (const DetailObjectRecord& o : objects) {
        PutF32(out, o.origin.x);
        PutF32(out, o.origin.y);
        PutF32(out, o.origin.z);
        PutF32(out, o.angles.x);
        PutF32(out, o.angles.y);
        PutF32(out, o.angles.z);
        PutU16(out, o.dictIndex);
        PutU16(out, o.leaf);
        out.insert(out.end(), o.lighting, o.lighting + 4);
        PutU32(out, o.firstLightStyle);
        out.push_back(o.lightStyleCount);
        PutZeros(out, 3);
        out.push_back(o.orientation);
        PutZeros(out, 3);
        out.push_back(o.kind);
        PutZeros(out, 3);
        PutF32(out, o.scale);
    }
    return out;
}

// Entries are five bytes each with no padding, so two give 4 + 10 = 14 bytes; an empty list gives
// just the zero count.
std::vector<uint8_t> DetailLumpWriter::LightingLump(const std::vector<DetailLightStyleRecord>& entries) {
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(entries.size()));
    for (const DetailLightStyleRecord& e : entries) {
        out.push_back(e.r);
        out.push_back(e.g);
        out.push_back(e.b);
        // The cast keeps the two's complement bits: an exponent of -1 is written as 255.
        out.push_back(static_cast<uint8_t>(e.exponent));
        out.push_back(e.style);
    }
    return out;
}

}  // namespace host
