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
};

class CBitStreamReader : public BitStreamRecord {
public:
    CBitStreamReader() = default;
    // nBits < 0 means the whole buffer; more bits than the buffer holds are cut.
    CBitStreamReader(const void* buffer, int32_t nBytes, int32_t nBits = -1, int32_t startBit = 0);
    void StartReading(const void* buffer, int32_t nBytes, int32_t startBit = 0, int32_t nBits = -1);

    uint32_t ReadBit();
    uint32_t ReadUnsigned(int32_t nBits);
    int32_t ReadSigned(int32_t nBits);
    uint32_t ReadByte() { return ReadUnsigned(8); }
    int32_t ReadSignedByte() { return ReadSigned(8); }
    uint32_t ReadUnsignedShort() { return ReadUnsigned(16); }
    int32_t ReadSignedShort() { return ReadSigned(16); }
    int32_t ReadLong() { return static_cast<int32_t>(ReadUnsigned(32)); }
    float ReadFloat();
    float ReadAngle(int32_t nBits);
    float ReadCoord();
    // Three presence bits (x, y, z), then a coordinate for each present one.
    void ReadCoordVector(float* xyz);
    template <class VectorT>
    void ReadCoordVector(VectorT& out) {
        float xyz[3];
        ReadCoordVector(xyz);
        out.x = xyz[0];
        out.y = xyz[1];
        out.z = xyz[2];
    }
    // Reads up to a zero (or a line feed in line mode). Always terminates the
    // buffer when size > 0; false on overflow or when characters were dropped.
    bool ReadString(char* buffer, int32_t size, bool lineMode = false, int32_t* lengthOut = nullptr);
    // Copies nBits bits into memory in stream order; false when the stream has
    // overflowed (the destination is then zero-filled).
    bool ReadBytes(void* destination, int32_t nBits);
};

class CBitStreamWriter : public BitStreamRecord {
public:
    CBitStreamWriter() = default;
    CBitStreamWriter(void* buffer, int32_t nBytes, int32_t nBits = -1);
    void StartWriting(void* buffer, int32_t nBytes, int32_t startBit = 0, int32_t nBits = -1);

    void WriteOneBit(uint32_t bit);
    // Only the low nBits bits of value are stored.
    void WriteUnsigned(uint32_t value, int32_t nBits);
    void WriteSigned(int32_t value, int32_t nBits);
    void WriteSignedShort(int32_t value) { WriteSigned(value, 16); }
    void WriteAngle(float degrees, int32_t nBits);
};
