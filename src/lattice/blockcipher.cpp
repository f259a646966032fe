/*
 * Decrypts 8-byte blocks with the ICE cipher, a Feistel network. The first key object built fills
 * S-box tables that all key objects share, and each object owns a schedule with one subkey per
 * round. SetKey must fill that schedule before DecryptBlock walks it from the last round to the
 * first.
 */
#include "lattice/blockcipher.h"

#include <cstring>

namespace {

// The cipher's published S-box moduli and XOR offsets, its permutation and
// its key rotation sequences.
constexpr int32_t kSboxModulus[4][4] = {
    {333, 313, 505, 369}, {379, 375, 319, 391}, {361, 445, 451, 397}, {397, 425, 395, 505}};
constexpr int32_t kSboxXor[4][4] = {
    {0x83, 0x85, 0x9b, 0xcd}, {0xcc, 0xa7, 0xad, 0x41}, {0x4b, 0x2e, 0xd4, 0x33}, {0xea, 0xcb, 0x2e, 0x04}};
constexpr uint32_t kPbox[32] = {
    0x00000001, 0x00000080, 0x00000400, 0x00002000, 0x00080000, 0x00200000, 0x01000000, 0x40000000,
    0x00000008, 0x00000020, 0x00000100, 0x00004000, 0x00010000, 0x00800000, 0x04000000, 0x20000000,
    0x00000004, 0x00000010, 0x00000200, 0x00008000, 0x00020000, 0x00400000, 0x08000000, 0x10000000,
    0x00000002, 0x00000040, 0x00000800, 0x00001000, 0x00040000, 0x00100000, 0x02000000, 0x80000000};
constexpr int32_t kKeyRotation[16] = {0, 1, 2, 3, 2, 1, 3, 0, 1, 3, 2, 0, 3, 1, 0, 2};

uint32_t g_sbox[4][1024];
bool g_sboxesBuilt = false;

// Multiplication in GF(2^8) modulo m.
uint32_t GfMultiply(uint32_t a, uint32_t b, uint32_t m) {
    uint32_t result = 0;
    while (b) {
        // Adds a shifted copy of a for each set bit of b. The moduli all lie in 256..511, so one
        // XOR brings a back under 256: 0x80 times 2 modulo 333 becomes 0x100 ^ 0x14D = 0x4D.
        if (b & 1u) result ^= a;
        a <<= 1;
        b >>= 1;
        if (a >= 256) a ^= m;
    }
    return result;
}

uint32_t GfPower7(uint32_t b, uint32_t m) {
    if (b == 0) return 0;
    // Goes through the powers 2, 3, 6 and 7 of b.
    uint32_t x = GfMultiply(b, b, m);
    x = GfMultiply(b, x, m);
    x = GfMultiply(x, x, m);
    return GfMultiply(b, x, m);
}

uint32_t Permute(uint32_t x) {
    uint32_t result = 0;
    // Bit i of x moves to the single bit in kPbox[i]; those bits are all different, so no two
    // inputs collide.
    for (int i = 0; x; ++i, x >>= 1)
        if (x & 1u) result |= kPbox[i];
    return result;
}

void BuildSboxes() {
    for (int i = 0; i < 1024; ++i) {
        // The middle eight bits of the index give the column, the outer two the row: 0x201 is
        // column 0, row 3.
        const uint32_t column = (static_cast<uint32_t>(i) >> 1) & 0xFFu;
        const int row = (i & 0x1) | ((i & 0x200) >> 8);
        for (int box = 0; box < 4; ++box) {
            const uint32_t x = GfPower7(column ^ static_cast<uint32_t>(kSboxXor[box][row]),
                                        static_cast<uint32_t>(kSboxModulus[box][row]));
            // Each box gets its own byte before the permutation, so the four outputs never share a
            // bit and RoundFunction can join them with OR.
            g_sbox[box][i] = Permute(x << (24 - 8 * box));
        }
    }
    g_sboxesBuilt = true;
}

uint32_t RoundFunction(uint32_t p, const uint32_t* subKey) {
    // Expand the 32-bit half to two 20-bit halves.
    const uint32_t tl = ((p >> 16) & 0x3FFu) | (((p >> 14) | (p << 18)) & 0xFFC00u);
    // The four 10-bit groups start at bits 0, 8, 16 and 24 of p; neighbours overlap by two bits
    // and the last wraps round to bits 0 and 1.
    const uint32_t tr = (p & 0x3FFu) | ((p << 2) & 0xFFC00u);
    // Salt: swap bits between the halves where the salt key has ones.
    uint32_t al = subKey[2] & (tl ^ tr);
    // At this point al holds only the salted differences, so ar must be taken before al is
    // overwritten.
    uint32_t ar = al ^ tr;
    al ^= tl;
    al ^= subKey[0];
    ar ^= subKey[1];
    return g_sbox[0][al >> 10] | g_sbox[1][al & 0x3FFu] | g_sbox[2][ar >> 10] | g_sbox[3][ar & 0x3FFu];
}

inline uint32_t LoadBE(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void StoreBE(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

}  // namespace

IceCipherKey::IceCipherKey(int32_t level) {
    if (!g_sboxesBuilt) BuildSboxes();
    // Level 0 gives 8 rounds and level n gives 16n. SetKey reads 8 * m_size bytes, so levels 0 and
    // 1 both need 8 and level 2 needs 16.
    if (level < 1) {
        m_size = 1;
        m_rounds = 8;
    } else {
        m_size = level;
        m_rounds = level * 16;
    }
    m_schedule = new SubKey[m_rounds]();
}

IceCipherKey::~IceCipherKey() {
    // Leave no key material behind in freed memory.
    volatile uint32_t* words = reinterpret_cast<volatile uint32_t*>(m_schedule);
    for (int32_t i = 0; i < m_rounds * 3; ++i) words[i] = 0;
    delete[] m_schedule;
    m_schedule = nullptr;
    m_size = 0;
    m_rounds = 0;
}

void IceCipherKey::BuildSchedule(uint16_t* keyBits, int32_t first, const int32_t* rotation) {
    for (int i = 0; i < 8; ++i) {
        const int32_t rot = rotation[i];
        SubKey& subKey = m_schedule[first + i];
        subKey.val[0] = subKey.val[1] = subKey.val[2] = 0;
        // Fifteen passes of four bits give each of the three words 20 bits. Every bit used goes
        // back inverted at the top of its source, so keyBits changes and the next call carries on
        // from that state.
        for (int j = 0; j < 15; ++j) {
            uint32_t& word = subKey.val[j % 3];
            for (int k = 0; k < 4; ++k) {
                uint16_t& source = keyBits[(rot + k) & 3];
                const uint32_t bit = source & 1u;
                word = (word << 1) | bit;
                source = static_cast<uint16_t>((source >> 1) | ((bit ^ 1u) << 15));
            }
        }
    }
}

void IceCipherKey::SetKey(const unsigned char* key) {
    if (!key || !m_schedule) return;
    uint16_t keyBits[4];
    if (m_rounds == 8) {
        for (int i = 0; i < 4; ++i)
            keyBits[3 - i] = static_cast<uint16_t>((key[i * 2] << 8) | key[i * 2 + 1]);
        BuildSchedule(keyBits, 0, kKeyRotation);
        return;
    }
    for (int32_t unit = 0; unit < m_size; ++unit) {
        for (int j = 0; j < 4; ++j)
            keyBits[3 - j] = static_cast<uint16_t>((key[unit * 8 + j * 2] << 8) | key[unit * 8 + j * 2 + 1]);
        BuildSchedule(keyBits, unit * 8, kKeyRotation);
        // Fills the schedule from both ends towards the middle: with 32 rounds, unit 0 sets 0..7
        // and 24..31, unit 1 sets 8..15 and 16..23. It must run after the call above, whose
        // altered keyBits it continues from.
        BuildSchedule(keyBits, m_rounds - 8 - unit * 8, kKeyRotation + 8);
    }
}

void IceCipherKey::DecryptBlock(const unsigned char* in, unsigned char* out) const {
    uint32_t l = LoadBE(in);
    uint32_t r = LoadBE(in + 4);
    // Undoes two rounds per pass, which saves swapping the halves. The round count is always even,
    // so the last pass ends on subkey 0.
    for (int32_t i = m_rounds - 1; i > 0; i -= 2) {
        l ^= RoundFunction(r, m_schedule[i].val);
        r ^= RoundFunction(l, m_schedule[i - 1].val);
    }
    // The halves go out crossed, r first. Both were loaded before any store, so in and out may be
    // the same block.
    StoreBE(out, r);
    StoreBE(out + 4, l);
}
