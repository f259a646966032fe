// Feeds arbitrary bytes to a bit reader. The stream describes itself: a
// 4-bit code picks the next field kind, so every kind is decoded at every
// alignment. Each decoded integer field is written again through a writer
// over a short, odd-sized buffer and read back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lattice/bitstream.h"

namespace {

// Aborts rather than asserts, so a broken rule stops the run in builds that define NDEBUG too.
void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // At most 65536 bytes go on, so the cast to int32_t is exact and the length in bits, 524288 at
    // most, also fits.
    if (size > 1 << 16) return 0;
    const int32_t n = static_cast<int32_t>(size);
    CBitStreamReader r(data, n);

    // One to seven bytes: an input of 10 bytes gives 1 + 3 = 4, so the writer has 32 bits and soon
    // meets its end.
    const int32_t outBytes = 1 + n % 7;
    std::unique_ptr<unsigned char[]> out(new unsigned char[outBytes]());
    CBitStreamWriter w(out.get(), outBytes);

    // Each pass takes at least the 4-bit code, so the loop ends for every input. An empty one
    // overflows on its first code.
    while (!r.overflowed) {
        const uint32_t code = r.ReadUnsigned(4);
        uint32_t value = 0;
        int32_t width = 0;
        switch (code) {
            case 0:
                value = r.ReadBit();
                width = 1;
                break;
            case 1:
                // Five bits hold 0 to 31, so adding one covers the widths 1 to 32 and never asks
                // for a field of no bits.
                width = 1 + static_cast<int32_t>(r.ReadUnsigned(5));
                value = r.ReadUnsigned(width);
                break;
            case 2:
                width = 1 + static_cast<int32_t>(r.ReadUnsigned(5));
                // A negative value fills the upper bits as well: -1 read at width 3 becomes
                // 0xFFFFFFFF, and the mask below reduces it to 7.
                value = static_cast<uint32_t>(r.ReadSigned(width));
                break;
            case 3:
                value = r.ReadByte();
                width = 8;
                break;
            case 4:
                value = static_cast<uint32_t>(r.ReadSignedByte());
                width = 8;
                break;
            case 5:
                value = r.ReadUnsignedShort();
                width = 16;
                break;
            case 6:
                value = static_cast<uint32_t>(r.ReadSignedShort());
                width = 16;
                break;
            case 7:
                value = static_cast<uint32_t>(r.ReadLong());
                width = 32;
                break;
            case 8: {
                const float f = r.ReadFloat();
                // The bit pattern is copied, not converted, so a NaN can still be compared
                // exactly.
                std::memcpy(&value, &f, 4);
                width = 32;
                break;
            }
            case 9: {
                const int32_t bits = 1 + static_cast<int32_t>(r.ReadUnsigned(5));
                const float a = r.ReadAngle(bits);
                // The width stays 0, so the angle is written without being read back.
                w.WriteAngle(a, bits);
                break;
            }
            case 10: {
                const float c = r.ReadCoord();
                Check(c <= 16384.0f + 31.0f / 32.0f && c >= -(16384.0f + 31.0f / 32.0f));
                break;
            }
            case 11: {
                Vector v;
                r.ReadCoordVector(v);
                for (int k = 0; k < 3; ++k)
                    Check(v[k] <= 16384.0f + 31.0f / 32.0f && v[k] >= -(16384.0f + 31.0f / 32.0f));
                break;
            }
            case 12: {
                char text[8];
                // Starts at -1 so that a read which leaves the length unset fails the check.
                int32_t length = -1;
                const bool lineMode = r.ReadBit() != 0;
                const int32_t room = 1 + static_cast<int32_t>(r.ReadUnsigned(3));
                r.ReadString(text, room, lineMode, &length);
                Check(length >= 0 && length < room && text[length] == '\0');
                break;
            }
            case 13: {
                unsigned char bytes[40];
                const int32_t bits = static_cast<int32_t>(r.ReadUnsigned(8)) + 1;
                // At most 256 bits, 32 bytes, land at an offset of 0 to 3, so 35 of the 40 bytes
                // suffice.
                unsigned char* dst = bytes + (bits & 3);
                r.ReadBytes(dst, bits);
                break;
            }
            case 14: {
                char line[64];
                r.ReadString(line, sizeof line, true, nullptr);
                break;
            }
            // Only code 15 comes here; its single bit shifts the writer's alignment for later
            // fields.
            default:
                w.WriteOneBit(r.ReadBit());
                break;
        }
        Check(r.currentBit >= 0 && r.currentBit <= r.dataBits);
        // An integer field cut off by the end must read as zero, not as the bits that were left.
        if (r.overflowed) Check(value == 0);

        if (width > 0) {
            // What is written is what reads back, masked to its width.
            const int32_t at = w.currentBit;
            w.WriteUnsigned(value, width);
            if (!w.overflowed) {
                CBitStreamReader back(out.get(), outBytes);
                back.currentBit = at;
                // Shifting a 32-bit value by 32 is undefined, so the full width has its own mask.
                const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
                Check(back.ReadUnsigned(width) == (value & mask));
            }
        }
        Check(w.currentBit <= w.dataBits);
    }
    // Once overflowed, the reader stays at its end and yields zeros.
    Check(r.ReadUnsigned(32) == 0 && r.ReadBit() == 0 && r.currentBit == r.dataBits);
    return 0;
}
