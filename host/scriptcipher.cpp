/*
 * Enciphers a string in 8-byte blocks with a Feistel cipher of eight rounds. The key is first
 * spread into eight round keys; each round then passes one half of the block through key-mixed
 * table lookups and XORs the result into the other half. The lookup tables do not depend on the
 * key, so they are built once and shared by all calls.
 */
#include "host/scriptcipher.h"

#include <cstdint>

namespace host {
namespace {

// The cipher's published constants: S-box moduli and XOR offsets, the
// permutation of the S-box outputs and the key rotation of its eight rounds.
constexpr uint32_t kModulus[4][4] = {
    {333, 313, 505, 369}, {379, 375, 319, 391}, {361, 445, 451, 397}, {397, 425, 395, 505}};
constexpr uint32_t kXor[4][4] = {
    {0x83, 0x85, 0x9b, 0xcd}, {0xcc, 0xa7, 0xad, 0x41}, {0x4b, 0x2e, 0xd4, 0x33}, {0xea, 0xcb, 0x2e, 0x04}};
constexpr uint32_t kPermutation[32] = {
    0x00000001, 0x00000080, 0x00000400, 0x00002000, 0x00080000, 0x00200000, 0x01000000, 0x40000000,
    0x00000008, 0x00000020, 0x00000100, 0x00004000, 0x00010000, 0x00800000, 0x04000000, 0x20000000,
    0x00000004, 0x00000010, 0x00000200, 0x00008000, 0x00020000, 0x00400000, 0x08000000, 0x10000000,
    0x00000002, 0x00000040, 0x00000800, 0x00001000, 0x00040000, 0x00100000, 0x02000000, 0x80000000};
constexpr int kRotation[8] = {0, 1, 2, 3, 2, 1, 3, 0};

// Multiplies without carries, reducing as it goes. It needs a below 256 and a modulus with bit 8
// set, so the XOR brings a back under 256: 0x80 doubles to 0x100, and modulus 0x14D turns that
// into 0x4D.
uint32_t Multiply(uint32_t a, uint32_t b, uint32_t modulus) {
    uint32_t product = 0;
    for (; b; b >>= 1) {
        if (b & 1u) product ^= a;
        a <<= 1;
        if (a >= 256) a ^= modulus;
    }
    return product;
}

// x^7 in GF(2^8) under the modulus.
uint32_t Seventh(uint32_t x, uint32_t modulus) {
    uint32_t power = 1;
    for (int i = 0; i < 7; ++i) power = Multiply(power, x, modulus);
    return power;
}

// Each entry holds an S-box output already moved to its permuted places. The permutation sends
// every bit to a different place, so the four boxes' entries never overlap and a round can join
// them with OR.
struct Tables {
    uint32_t sbox[4][1024];
    Tables() {
        for (uint32_t i = 0; i < 1024; ++i) {
            const uint32_t column = (i >> 1) & 0xFFu;
            // The outer bits of the 10-bit index pick the row and the middle eight the column:
            // 0x201 gives row 3, column 0.
            const uint32_t row = (i & 1u) | ((i & 0x200u) >> 8);
            for (int box = 0; box < 4; ++box) {
                const uint32_t value = Seventh(column ^ kXor[box][row], kModulus[box][row]) << (24 - 8 * box);
                uint32_t permuted = 0;
                for (int bit = 0; bit < 32; ++bit)
                    if (value & (1u << bit)) permuted |= kPermutation[bit];
                sbox[box][i] = permuted;
            }
        }
    }
};

const Tables& GetTables() {
    static const Tables s_Tables;
    return s_Tables;
}

struct RoundKey {
    uint32_t salt, left, right;
};

// Each round draws 60 bits, 20 for each of its three words, from four 16-bit registers. The
// registers carry over from round to round, so the rounds must be made in order.
void Schedule(const unsigned char key[8], RoundKey rounds[8]) {
    uint16_t bits[4];
    for (int i = 0; i < 4; ++i) bits[3 - i] = static_cast<uint16_t>((key[2 * i] << 8) | key[2 * i + 1]);
    for (int round = 0; round < 8; ++round) {
        uint32_t words[3] = {0, 0, 0};
        for (int j = 0; j < 15; ++j) {
            for (int k = 0; k < 4; ++k) {
                uint16_t& source = bits[(kRotation[round] + k) & 3];
                const uint32_t bit = source & 1u;
                words[j % 3] = (words[j % 3] << 1) | bit;
                // The bit just used comes back inverted at the top of its register.
                source = static_cast<uint16_t>((source >> 1) | ((bit ^ 1u) << 15));
            }
        }
        rounds[round] = {words[2], words[0], words[1]};
    }
}

uint32_t Round(uint32_t half, const RoundKey& key) {
    const Tables& t = GetTables();
    // Widens 16 bits to 20 by sharing bits between neighbouring 10-bit groups: this side takes
    // bits 16-25 and 24-31 followed by 0-1, the other 0-9 and 8-17.
    const uint32_t left = ((half >> 16) & 0x3FFu) | (((half >> 14) | (half << 18)) & 0xFFC00u);
    const uint32_t right = (half & 0x3FFu) | ((half << 2) & 0xFFC00u);
    // Where a salt bit is 1, the two sides exchange that bit; where it is 0, both keep theirs.
    const uint32_t swap = key.salt & (left ^ right);
    const uint32_t a = left ^ swap ^ key.left;
    const uint32_t b = right ^ swap ^ key.right;
    return t.sbox[0][a >> 10] | t.sbox[1][a & 0x3FFu] | t.sbox[2][b >> 10] | t.sbox[3][b & 0x3FFu];
}

uint32_t Load(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void Store(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

}  // namespace

void EncipherScriptBlock(const unsigned char key[8], const unsigned char* in, unsigned char* out) {
    RoundKey rounds[8];
    Schedule(key, rounds);
    uint32_t l = Load(in);
    uint32_t r = Load(in + 4);
    for (int i = 0; i < 8; i += 2) {
        l ^= Round(r, rounds[i]);
        r ^= Round(l, rounds[i + 1]);
    }
    // The halves go out swapped, so the same loop with the round keys in reverse order undoes the
    // block. Both were loaded before this first write, which lets in and out be the same memory.
    Store(out, r);
    Store(out + 4, l);
}

std::string EncipherScript(const std::string& plain, const unsigned char key[8]) {
    std::string out = plain;
    // With 20 bytes, blocks start at 0 and 8, and bytes 16 to 19 are left as they were.
    for (size_t at = 0; at + 8 <= out.size(); at += 8) {
        unsigned char* block = reinterpret_cast<unsigned char*>(&out[at]);
        EncipherScriptBlock(key, block, block);
    }
    return out;
}

}  // namespace host
