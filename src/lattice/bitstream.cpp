#include "lattice/bitstream.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "plinth/dbg.h"

namespace {

constexpr uint32_t LowBits(int32_t n) { return n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u); }

// A word that may run past the end of the buffer: only its bytes below
// `limit` are touched; the rest read as zero.
inline uint32_t LoadTail(const unsigned char* data, int32_t byteIndex, int32_t limit) {
    uint32_t v = 0;
    for (int32_t i = 0; i < 4 && byteIndex + i < limit; ++i)
        v |= static_cast<uint32_t>(data[byteIndex + i]) << (8 * i);
    return v;
}

// The two words from word index w on, as one 64-bit value.
inline uint64_t LoadPair(const unsigned char* data, int32_t w, int32_t limit) {
    const int32_t byteIndex = w * 4;
    if (byteIndex + 8 <= limit) return bitstream_detail::LoadPairLE(data + byteIndex);
    return static_cast<uint64_t>(LoadTail(data, byteIndex, limit)) |
           (static_cast<uint64_t>(LoadTail(data, byteIndex + 4, limit)) << 32);
}

void Start(BitStreamRecord& r, const void* buffer, int32_t nBytes, int32_t startBit, int32_t nBits) {
    r.data = static_cast<unsigned char*>(const_cast<void*>(buffer));
    r.dataBytes = (buffer && nBytes > 0) ? nBytes : 0;
    // Never trust a bit count larger than the buffer: it would let a field
    // reach bytes the buffer does not own.
    const int64_t maxBits = static_cast<int64_t>(r.dataBytes) * 8;
    int64_t bits = nBits < 0 ? maxBits : nBits;
    if (bits > maxBits) bits = maxBits;
    r.dataBits = static_cast<int32_t>(bits < INT32_MAX ? bits : INT32_MAX);
    r.currentBit = 0;
    r.overflowed = false;
    if (startBit > 0) {
        if (startBit > r.dataBits) {
            r.currentBit = r.dataBits;
            r.overflowed = true;
        } else {
            r.currentBit = startBit;
        }
    }
}

// 2^n and 360 / 2^n for every field width.
struct AngleScale {
    double steps[33];
    double degreesPerStep[33];
};

constexpr AngleScale BuildAngleScale() {
    AngleScale t{};
    double steps = 1.0;
    for (int n = 0; n <= 32; ++n, steps *= 2.0) {
        t.steps[n] = steps;
        t.degreesPerStep[n] = 360.0 / steps;
    }
    return t;
}

constexpr AngleScale kAngleScale = BuildAngleScale();

// A field may start only where n more bits fit; otherwise the stream
// overflows and stays at its end.
inline bool Fits(BitStreamRecord& r, int32_t nBits) {
    if (r.overflowed) return false;
    if (r.currentBit < 0 || static_cast<int64_t>(r.currentBit) + nBits > r.dataBits) {
        r.overflowed = true;
        r.currentBit = r.dataBits;
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reader

CBitStreamReader::CBitStreamReader(const void* buffer, int32_t nBytes, int32_t nBits, int32_t startBit) {
    StartReading(buffer, nBytes, startBit, nBits);
}

void CBitStreamReader::StartReading(const void* buffer, int32_t nBytes, int32_t startBit, int32_t nBits) {
    Start(*this, buffer, nBytes, startBit, nBits);
}

uint32_t CBitStreamReader::ReadBitSlow() {
    // Reached only at or past the end: the bit reads as 0, the position stays.
    overflowed = true;
    return 0;
}

uint32_t CBitStreamReader::ReadUnsignedSlow(int32_t nBits) {
    if (nBits <= 0 || nBits > 32) {
        AssertMsg(nBits == 0, "bit field width %d out of range", nBits);
        if (nBits != 0) overflowed = true;
        return 0;
    }
    if (!Fits(*this, nBits)) return 0;
    const uint64_t pair = LoadPair(data, currentBit >> 5, dataBytes);
    const uint32_t value = static_cast<uint32_t>(pair >> (currentBit & 31)) & LowBits(nBits);
    currentBit += nBits;
    return value;
}

float CBitStreamReader::ReadFloat() { return std::bit_cast<float>(ReadUnsigned(32)); }

float CBitStreamReader::ReadAngle(int32_t nBits) {
    const uint32_t raw = ReadUnsigned(nBits);
    const double scale = (nBits >= 0 && nBits <= 32) ? kAngleScale.degreesPerStep[nBits] : 0.0;
    return static_cast<float>(static_cast<double>(static_cast<int32_t>(raw)) * scale);
}

float CBitStreamReader::ReadCoord() {
    const uint32_t hasInteger = ReadBit();
    const uint32_t hasFraction = ReadBit();
    if (!hasInteger && !hasFraction) return 0.0f;
    const uint32_t negative = ReadBit();
    const uint32_t integer = hasInteger ? ReadUnsigned(14) + 1 : 0;
    const uint32_t fraction = hasFraction ? ReadUnsigned(5) : 0;
    // A coordinate cut off by the end of the stream is zero, not a fragment.
    if (overflowed) return 0.0f;
    const float value = static_cast<float>(integer) + static_cast<float>(fraction) * (1.0f / 32.0f);
    return negative ? -value : value;
}

void CBitStreamReader::ReadCoordVector(Vector& out) {
    out = Vector(0.0f, 0.0f, 0.0f);
    const uint32_t present[3] = {ReadBit(), ReadBit(), ReadBit()};
    for (int i = 0; i < 3; ++i)
        if (present[i]) out[i] = ReadCoord();
}

bool CBitStreamReader::ReadString(char* buffer, int32_t size, bool lineMode, int32_t* lengthOut) {
    const bool canStore = buffer && size > 0;
    bool truncated = !canStore;
    int32_t stored = 0;
    for (;;) {
        // Seven low bits then the top bit: with exactly seven bits left the
        // peer's character is those seven bits, and the stream then ends it.
        uint32_t raw;
        if (BitsLeft() >= 8) {
            raw = ReadUnsigned(8);
        } else {
            raw = ReadUnsigned(7);
            raw |= ReadBit() << 7;
        }
        const char c = static_cast<char>(raw);
        if (c == 0 || (lineMode && c == '\n')) break;
        if (canStore && stored < size - 1)
            buffer[stored++] = c;
        else
            truncated = true;
    }
    if (canStore) buffer[stored] = '\0';
    if (lengthOut) *lengthOut = stored;
    return !overflowed && !truncated;
}

bool CBitStreamReader::ReadBytes(void* destination, int32_t nBits) {
    if (nBits <= 0) return !overflowed;
    unsigned char* out = static_cast<unsigned char*>(destination);
    const int32_t nBytes = (nBits + 7) >> 3;
    if (!Fits(*this, nBits)) {
        std::memset(out, 0, static_cast<size_t>(nBytes));
        return false;
    }
    int32_t left = nBits;
    if ((currentBit & 7) == 0) {
        // Byte-aligned: the stream's bytes are already in order.
        const int32_t whole = left >> 3;
        std::memcpy(out, data + (currentBit >> 3), static_cast<size_t>(whole));
        currentBit += whole * 8;
        out += whole;
        left -= whole * 8;
    } else {
        while (left >= 32) {
            bitstream_detail::StoreWordLE(out, ReadUnsigned(32));
            out += 4;
            left -= 32;
        }
        while (left >= 8) {
            *out++ = static_cast<unsigned char>(ReadUnsigned(8));
            left -= 8;
        }
    }
    if (left > 0) *out = static_cast<unsigned char>(ReadUnsigned(left));
    return !overflowed;
}

// ---------------------------------------------------------------------------
// Writer

CBitStreamWriter::CBitStreamWriter(void* buffer, int32_t nBytes, int32_t nBits) {
    StartWriting(buffer, nBytes, 0, nBits);
}

void CBitStreamWriter::StartWriting(void* buffer, int32_t nBytes, int32_t startBit, int32_t nBits) {
    Start(*this, buffer, nBytes, startBit, nBits);
}

void CBitStreamWriter::WriteOneBitSlow(uint32_t bit) {
    if (overflowed || static_cast<uint32_t>(currentBit) >= static_cast<uint32_t>(dataBits)) {
        overflowed = true;
        return;
    }
    // The last bytes of a buffer whose size is not a multiple of four.
    unsigned char& byte = data[currentBit >> 3];
    const unsigned char mask = static_cast<unsigned char>(1u << (currentBit & 7));
    byte = static_cast<unsigned char>((bit & 1u) ? (byte | mask) : (byte & ~mask));
    ++currentBit;
}

void CBitStreamWriter::WriteUnsignedSlow(uint32_t value, int32_t nBits) {
    if (nBits <= 0 || nBits > 32) {
        AssertMsg(nBits == 0, "bit field width %d out of range", nBits);
        if (nBits != 0) overflowed = true;
        return;
    }
    if (!Fits(*this, nBits)) return;
    // A value wider than its field would spill into the next field.
    value &= LowBits(nBits);
    // Reached near the end of the buffer, where a whole word would run past
    // it: touch only the bytes the field covers.
    const int32_t first = currentBit >> 3;
    const int32_t last = (currentBit + nBits - 1) >> 3;
    const uint64_t field = static_cast<uint64_t>(value) << (currentBit & 7);
    const uint64_t fieldMask = static_cast<uint64_t>(LowBits(nBits)) << (currentBit & 7);
    for (int32_t b = first; b <= last; ++b) {
        const int32_t shift = (b - first) * 8;
        const unsigned char m = static_cast<unsigned char>(fieldMask >> shift);
        data[b] =
            static_cast<unsigned char>((data[b] & ~m) | (static_cast<unsigned char>(field >> shift) & m));
    }
    currentBit += nBits;
}

void CBitStreamWriter::WriteSigned(int32_t value, int32_t nBits) {
    // Low n - 1 bits of the two's complement value, then the sign bit: the
    // same bits as the n-bit two's complement field.
    if (nBits <= 0 || nBits > 32) {
        WriteUnsigned(0, nBits);
        return;
    }
    uint32_t bits = static_cast<uint32_t>(value) & LowBits(nBits - 1);
    if (value < 0) bits |= 1u << (nBits - 1);
    WriteUnsigned(bits, nBits);
}

void CBitStreamWriter::WriteAngle(float degrees, int32_t nBits) {
    if (nBits <= 0 || nBits > 32) {
        WriteUnsigned(0, nBits);
        return;
    }
    const double turn = kAngleScale.steps[nBits];
    double v = static_cast<double>(degrees) * (1.0 / 360.0) * turn;
    // Beyond the 64-bit range the conversion would be undefined: reduce by
    // whole turns first, which keeps the same low bits. Non-finite angles
    // store 0.
    int64_t whole = 0;
    if (std::fabs(v) < 9.0e18)
        whole = static_cast<int64_t>(v);
    else if (std::isfinite(v))
        whole = static_cast<int64_t>(std::fmod(v, turn));
    WriteUnsigned(static_cast<uint32_t>(whole) & LowBits(nBits), nBits);
}
