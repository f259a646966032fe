// MD5 (RFC 1321) and the seed-to-random function built on it: each user
// command's random seed is derived from its number this way, on the client
// and on the server alike.
#pragma once
#include <cstdint>

constexpr int32_t MD5_DIGEST_LENGTH = 16;

struct MD5Context_t {
    uint32_t state[4];
    uint32_t bits[2];  // message length in bits, low word first
    unsigned char in[64];
};

void MD5_Init(MD5Context_t* context);
void MD5_Update(MD5Context_t* context, const void* bytes, uint32_t n);
// Writes the 16-byte digest, then wipes the context.
void MD5_Finish(unsigned char digest[MD5_DIGEST_LENGTH], MD5Context_t* context);
// One 64-byte block into the four state words.
void MD5_Transform(uint32_t state[4], const unsigned char block[64]);

// Digest of the seed's four little-endian bytes; the result is the
// little-endian word of digest bytes 6 to 9.
uint32_t MD5_RandomFromSeed(uint32_t seed);
