/*
 * Checks the CRC-32, MD5 and character table helpers against known results. Both checksums are run
 * as start, any number of updates, then finish, and the tests vary how the input is cut up because
 * that must not affect the result. The character table has no such sequence: one call builds it
 * and lookups follow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lattice/characterset.h"
#include "lattice/checksum_crc.h"
#include "lattice/checksum_md5.h"

namespace {

uint32_t Crc(const void* data, int32_t n) {
    CRC32_t crc;
    CRC32_Start(&crc);
    CRC32_Update(&crc, data, n);
    CRC32_Finish(&crc);
    return crc;
}

// Puts the high nibble first and uses lowercase, which is how the expected digests are spelled.
std::string Hex(const unsigned char* p, int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// The chunk must not be zero, or the loop would never advance on text that is not empty. Empty
// text makes no update call at all, so Init is followed directly by Finish.
std::string Md5Hex(const std::string& text, size_t chunk) {
    MD5Context_t ctx;
    MD5_Init(&ctx);
    for (size_t i = 0; i < text.size(); i += chunk)
        MD5_Update(&ctx, text.data() + i, static_cast<uint32_t>(std::min(chunk, text.size() - i)));
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Finish(digest, &ctx);
    return Hex(digest, MD5_DIGEST_LENGTH);
}

}  // namespace

TEST(Crc32, KnownStrings) {
    EXPECT_EQ(Crc("", 0), 0u);
    EXPECT_EQ(Crc("123456789", 9), 0xCBF43926u);
    const char* fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(Crc(fox, static_cast<int32_t>(std::strlen(fox))), 0x414FA339u);
}

TEST(Crc32, SplitAndUnalignedUpdatesMatchWholeBuffer) {
    // The 8 bytes beyond 768 leave room for the largest starting offset, 7.
    std::vector<unsigned char> data(3 * 256 + 8);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i);
    // Starting at every alignment and feeding odd pieces must not change
    // the result of the eight-at-a-time loop.
    for (size_t offset = 0; offset < 8; ++offset) {
        const unsigned char* p = data.data() + offset;
        CRC32_t crc;
        CRC32_Start(&crc);
        int32_t done = 0;
        // Pieces grow by one byte each time: 1 to 38 cover 741 bytes, and the last is cut to 27.
        // The read position thus keeps changing its alignment between updates.
        for (int32_t piece = 1; done < 768; ++piece) {
            const int32_t n = std::min(piece, 768 - done);
            CRC32_Update(&crc, p + done, n);
            done += n;
        }
        CRC32_Finish(&crc);
        EXPECT_EQ(crc, Crc(p, 768)) << "offset " << offset;
        // Bytes 0, 1, ..., 255 three times, checked against zlib's CRC-32.
        if (offset == 0) {
            EXPECT_EQ(crc, 0xB0C0DF2Au);
        }
    }
}

TEST(Md5, Rfc1321Suite) {
    struct Case {
        const char* text;
        const char* digest;
    };
    // Kept in a named string because the table stores just its c_str pointer, which must stay
    // valid through the loop.
    const std::string digits80 =
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {digits80.c_str(), "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // MD5 works on 64-byte blocks, so the sizes 63, 64 and 65 split the 80-digit text just before,
    // at and just after a block edge. 1000 passes every text in one call.
    for (const Case& c : cases)
        for (size_t chunk : {1000u, 1u, 7u, 63u, 64u, 65u})
            EXPECT_EQ(Md5Hex(c.text, chunk), c.digest) << c.text;
}

TEST(Md5, FinishWipesTheContext) {
    MD5Context_t ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, "secret", 6);
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5_Finish(digest, &ctx);
    const MD5Context_t zero{};
    EXPECT_EQ(0, std::memcmp(&ctx, &zero, sizeof ctx));
}

TEST(Md5, RandomFromSeedIsFixedByLittleEndianBytes) {
    // Expected values come from an independent MD5 of the seed's
    // little-endian bytes, digest bytes 6..9 read little-endian.
    struct Case {
        uint32_t seed, value;
    };
    // The byte order matters: 12345 is 0x3039, so the hashed input is 39 30 00 00 on any host.
    const Case cases[] = {{0, 0x2d863277u},
                          {1, 0xf70b7539u},
                          {12345, 0x02259f87u},
                          {0xFFFFFFFFu, 0x250f055bu},
                          {0x80000000u, 0x03856fe2u}};
    for (const Case& c : cases) EXPECT_EQ(MD5_RandomFromSeed(c.seed), c.value) << c.seed;
}

TEST(CharacterSet, MarksExactlyTheGivenCharacters) {
    characterset_t set;
    // Filling the table with nonzero values first shows that building clears old entries;
    // otherwise all 256 would count as members.
    std::memset(set.set, 7, sizeof set.set);
    CharSet_Build(&set, "{}()':");
    int members = 0;
    for (int c = 0; c < 256; ++c) members += set.set[c] ? 1 : 0;
    EXPECT_EQ(members, 6);
    for (char c : std::string("{}()':")) EXPECT_TRUE(CharSet_Contains(set, c));
    EXPECT_FALSE(CharSet_Contains(set, 'a'));
    // 0xFB is '{' with the top bit set. It is negative where char is signed, so the lookup must
    // neither drop that bit nor index below the table.
    EXPECT_FALSE(CharSet_Contains(set, static_cast<char>(0xFB)));

    // Null arguments leave the table alone.
    CharSet_Build(&set, nullptr);
    EXPECT_TRUE(CharSet_Contains(set, ':'));
    CharSet_Build(nullptr, "x");
}
