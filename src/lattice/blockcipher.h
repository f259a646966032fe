// The ICE block cipher (Information Concealment Engine), deciphering only.
// Keys come from callers alone; the module holds none of its own.
#pragma once
#include <cstdint>

class IceCipherKey {
public:
    static constexpr int32_t kBlockSize = 8;

    // level < 1: Thin-ICE (one 8-byte key unit, 8 rounds); level n: n units, 16n rounds.
    explicit IceCipherKey(int32_t level);
    ~IceCipherKey();
    IceCipherKey(const IceCipherKey&) = delete;
    IceCipherKey& operator=(const IceCipherKey&) = delete;

    // key holds 8 bytes for Thin-ICE, 8 * level bytes otherwise.
    void SetKey(const unsigned char* key);
    // One 8-byte block; in and out may be the same memory.
    void DecryptBlock(const unsigned char* in, unsigned char* out) const;

    int32_t KeySize() const { return m_size * 8; }
    int32_t Rounds() const { return m_rounds; }

private:
    struct SubKey {
        uint32_t val[3];
    };
    void BuildSchedule(uint16_t* keyBits, int32_t first, const int32_t* rotation);

    int32_t m_size;
    int32_t m_rounds;
    SubKey* m_schedule;
};
