/*
 * Computes MD5 digests piece by piece and turns a seed into a reproducible 32-bit number. A caller
 * runs MD5_Init, then MD5_Update as often as needed, then MD5_Finish on one context. The bit count
 * in that context also tells how many bytes wait in its 64-byte buffer. Full blocks go through
 * MD5_Transform, which folds them into the four state words; MD5_RandomFromSeed runs the whole
 * sequence over four bytes.
 */
#include "lattice/checksum_md5.h"

#include <cstring>

namespace {

// floor(|sin(i + 1)| * 2^32) for i = 0 .. 63.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, as a shift by 32 is undefined; the table above holds 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Assembling single bytes gives the same word on any byte order and alignment, which the read at
// digest + 6 relies on.
inline uint32_t LoadLE(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLE(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

void MD5_Init(MD5Context_t* context) {
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    context->bits[0] = context->bits[1] = 0;
    std::memset(context->in, 0, sizeof context->in);
}

void MD5_Transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i >> 4;
        uint32_t f;
        int k;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                k = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                // Steps through the words by five: i = 16 gives 81 & 15 = 1, i = 17 gives 86 & 15
                // = 6.
                k = (5 * i + 1) & 15;
                break;
            case 2:
                f = b ^ c ^ d;
                k = (3 * i + 5) & 15;
                break;
            default:
                f = c ^ (b | ~d);
                k = (7 * i) & 15;
                break;
        }
        // Needs the old a, so it is computed before the four words change places.
        const uint32_t rotated = Rotl(a + f + kSine[i] + x[k], kShift[round][i & 3]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5_Update(MD5Context_t* context, const void* bytes, uint32_t n) {
    if (!bytes || n == 0) return;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    const uint32_t used = (context->bits[0] >> 3) & 63u;
    const uint32_t oldLow = context->bits[0];
    // n << 3 loses the top three bits of n, which n >> 29 adds to the high word; a sum below
    // oldLow means a carry. For n = 0x20000000 the low word gains 0 and the high word 1.
    context->bits[0] = oldLow + (n << 3);
    if (context->bits[0] < oldLow) ++context->bits[1];
    context->bits[1] += n >> 29;

    uint32_t fill = used;
    if (fill) {
        const uint32_t room = 64 - fill;
        if (n < room) {
            std::memcpy(context->in + fill, p, n);
            return;
        }
        // With 60 bytes buffered and n = 10, 4 bytes complete the block and 6 remain for the code
        // below.
        std::memcpy(context->in + fill, p, room);
        MD5_Transform(context->state, context->in);
        p += room;
        n -= room;
    }
    while (n >= 64) {
        MD5_Transform(context->state, p);
        p += 64;
        n -= 64;
    }
    std::memcpy(context->in, p, n);
}

void MD5_Finish(unsigned char digest[MD5_DIGEST_LENGTH], MD5Context_t* context) {
    // Saved first, because the padding goes through MD5_Update and would be counted too.
    unsigned char length[8];
    StoreLE(length, context->bits[0]);
    StoreLE(length + 4, context->bits[1]);
    const uint32_t used = (context->bits[0] >> 3) & 63u;
    static const unsigned char kPad[64] = {0x80};
    // Pad to 56 bytes past a block boundary, then the 64-bit bit count.
    const uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    // With 10 bytes used the padding is 46, with 60 it is 60; either way the 8 length bytes then
    // complete the last block.
    MD5_Update(context, kPad, padLength);
    MD5_Update(context, length, 8);
    for (int i = 0; i < 4; ++i) StoreLE(digest + 4 * i, context->state[i]);
    std::memset(context, 0, sizeof *context);
}

uint32_t MD5_RandomFromSeed(uint32_t seed) {
    unsigned char bytes[4];
    StoreLE(bytes, seed);
    MD5Context_t context;
    MD5_Init(&context);
    MD5_Update(&context, bytes, 4);
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Finish(digest, &context);
    // The low 16 bits come from the top half of the second state word, the high 16 from the bottom
    // half of the third.
    return LoadLE(digest + 6);
}
