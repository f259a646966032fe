// Bit-level reader and writer of user-message payloads and user commands.
//
// Bit k of a stream is bit (k mod 8) of byte k / 8, least significant first;
// multi-bit values are stored least significant bit first. The server reads
// and writes the same layout, so every encoding here is wire format.
//
// Every access stays inside the first `dataBytes` bytes of the buffer, even
// when the byte size is not a multiple of four: the owner does not have to
// pad. Running past `dataBits` raises the sticky `overflowed` flag; reads then
// give zeros and writes store nothing.
#pragma once
#include <cstdint>
#include <cstring>

#include "math/vector.h"

// Little-endian word access at any address, on any host.
namespace bitstream_detail {

inline uint32_t LoadWordLE(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void StoreWordLE(unsigned char* p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

inline uint64_t LoadPairLE(const unsigned char* p) {
    return static_cast<uint64_t>(LoadWordLE(p)) | (static_cast<uint64_t>(LoadWordLE(p + 4)) << 32);
}

}  // namespace bitstream_detail

// The record both classes share; the engine builds it for user messages, so
// the field order is fixed.
struct BitStreamRecord {
    unsigned char* data = nullptr;
    int32_t dataBytes = 0;   // bytes that may be touched
    int32_t dataBits = 0;    // no bit at or beyond this is read or written
    int32_t currentBit = 0;  // position of the next bit
    bool overflowed = false;
    bool reservedFlag = false;
    int32_t reserved = 0;

    int32_t BitsLeft() const { return dataBits - currentBit; }
    int32_t BytesUsed() const { return (currentBit + 7) >> 3; }

protected:
    // The word holding currentBit and the next one both lie inside the
    // buffer; fields near the buffer's end take the out-of-line path, which
    // reaches the tail bytewise.
    bool PairInside() const { return (currentBit >> 5) * 4 + 8 <= dataBytes; }
    // A field of 1..32 bits that fits before dataBits, on a stream that has
    // not overflowed.
    bool FieldFits(int32_t nBits) const {
        return !overflowed && static_cast<uint32_t>(nBits - 1) < 32u && currentBit >= 0 &&
               currentBit <= dataBits - nBits;
    }
};

class CBitStreamReader : public BitStreamRecord {
public:
    CBitStreamReader() = default;
    // nBits < 0 means the whole buffer; more bits than the buffer holds are cut.
    CBitStreamReader(const void* buffer, int32_t nBytes, int32_t nBits = -1, int32_t startBit = 0);
    void StartReading(const void* buffer, int32_t nBytes, int32_t startBit = 0, int32_t nBits = -1);

    uint32_t ReadBit() {
        if (!overflowed && static_cast<uint32_t>(currentBit) < static_cast<uint32_t>(dataBits)) {
            const uint32_t bit = (data[currentBit >> 3] >> (currentBit & 7)) & 1u;
            ++currentBit;
            return bit;
        }
        return ReadBitSlow();
    }
    uint32_t ReadUnsigned(int32_t nBits) {
        if (FieldFits(nBits) && PairInside()) {
            const uint64_t pair = bitstream_detail::LoadPairLE(data + (currentBit >> 5) * 4);
            const uint32_t value =
                static_cast<uint32_t>(pair >> (currentBit & 31)) & (0xFFFFFFFFu >> (32 - nBits));
            currentBit += nBits;
            return value;
        }
        return ReadUnsignedSlow(nBits);
    }
    // The low n - 1 bits then the sign bit are exactly the n-bit two's
    // complement field; reading it whole means a field cut by the end of
    // the stream yields 0, not its low part.
    int32_t ReadSigned(int32_t nBits) {
        const uint32_t raw = ReadUnsigned(nBits);
        if (nBits <= 0 || nBits >= 32) return static_cast<int32_t>(raw);
        const uint32_t sign = 1u << (nBits - 1);
        return static_cast<int32_t>(raw ^ sign) - static_cast<int32_t>(sign);
    }
    uint32_t ReadByte() { return ReadUnsigned(8); }
    int32_t ReadSignedByte() { return ReadSigned(8); }
    uint32_t ReadUnsignedShort() { return ReadUnsigned(16); }
    int32_t ReadSignedShort() { return ReadSigned(16); }
    int32_t ReadLong() { return static_cast<int32_t>(ReadUnsigned(32)); }
    float ReadFloat();
    float ReadAngle(int32_t nBits);
    float ReadCoord();
    // Three presence bits (x, y, z), then a coordinate for each present one;
    // absent components are 0.
    void ReadCoordVector(Vector& out);
    // Reads up to a zero (or a line feed in line mode). Always terminates the
    // buffer when size > 0; false on overflow or when characters were dropped.
    bool ReadString(char* buffer, int32_t size, bool lineMode = false, int32_t* lengthOut = nullptr);
    // Copies nBits bits into memory in stream order; false when the stream has
    // overflowed (the destination is then zero-filled).
    bool ReadBytes(void* destination, int32_t nBits);

private:
    uint32_t ReadBitSlow();
    uint32_t ReadUnsignedSlow(int32_t nBits);
};

class CBitStreamWriter : public BitStreamRecord {
public:
    CBitStreamWriter() = default;
    CBitStreamWriter(void* buffer, int32_t nBytes, int32_t nBits = -1);
    void StartWriting(void* buffer, int32_t nBytes, int32_t startBit = 0, int32_t nBits = -1);

    // Fields go through whole aligned words, so that consecutive writes
    // into one word reuse the store just made.
    void WriteOneBit(uint32_t bit) {
        if (!overflowed && static_cast<uint32_t>(currentBit) < static_cast<uint32_t>(dataBits) &&
            (currentBit >> 5) * 4 + 4 <= dataBytes) {
            unsigned char* p = data + (currentBit >> 5) * 4;
            const uint32_t mask = 1u << (currentBit & 31);
            const uint32_t word = bitstream_detail::LoadWordLE(p);
            bitstream_detail::StoreWordLE(p, (bit & 1u) ? (word | mask) : (word & ~mask));
            ++currentBit;
            return;
        }
        WriteOneBitSlow(bit);
    }
    // Only the low nBits bits of value are stored.
    void WriteUnsigned(uint32_t value, int32_t nBits) {
        if (FieldFits(nBits)) {
            const int32_t s = currentBit & 31;
            const int32_t byteIndex = (currentBit >> 5) * 4;
            const bool crosses = s + nBits > 32;
            if (byteIndex + (crosses ? 8 : 4) <= dataBytes) {
                unsigned char* p = data + byteIndex;
                const uint32_t mask = 0xFFFFFFFFu >> (32 - nBits);
                value &= mask;
                bitstream_detail::StoreWordLE(
                    p, (bitstream_detail::LoadWordLE(p) & ~(mask << s)) | (value << s));
                if (crosses) {
                    const uint32_t high = mask >> (32 - s);
                    bitstream_detail::StoreWordLE(
                        p + 4, (bitstream_detail::LoadWordLE(p + 4) & ~high) | (value >> (32 - s)));
                }
                currentBit += nBits;
                return;
            }
        }
        WriteUnsignedSlow(value, nBits);
    }
    void WriteSigned(int32_t value, int32_t nBits);
    void WriteSignedShort(int32_t value) { WriteSigned(value, 16); }
    void WriteAngle(float degrees, int32_t nBits);

private:
    void WriteOneBitSlow(uint32_t bit);
    void WriteUnsignedSlow(uint32_t value, int32_t nBits);
};
