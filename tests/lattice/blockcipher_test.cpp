/*
 * Checks the script decipher against known plain and enciphered blocks, then against the host's
 * own enciphering. The flow is the same throughout: build a key object for a level, give it the
 * key bytes, then decipher one 8-byte block at a time, in place or into another buffer. SetKey
 * must come before the first block.
 */
#include "lattice/blockcipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/scriptcipher.h"

namespace {

// Expects digits and lowercase letters only, since the letter branch subtracts 'a'. An unpaired
// last digit is dropped.
std::vector<unsigned char> FromHex(const char* hex) {
    std::vector<unsigned char> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        out.push_back(static_cast<unsigned char>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
    return out;
}

}  // namespace

// The published test results of the cipher's definition.
TEST(IceCipher, PublishedVectorsDecipher) {
    struct Case {
        int32_t level;
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {0, "deadbeef01234567", "de240d83a00a9cc0"},
        {1, "deadbeef01234567", "7d6ef1ef30d47a96"},
        {2, "00112233445566778899aabbccddeeff", "f94840d86972f21c"},
    };
    const std::vector<unsigned char> plain = FromHex("fedcba9876543210");
    for (const Case& c : cases) {
        IceCipherKey key(c.level);
        const std::vector<unsigned char> k = FromHex(c.key);
        // SetKey gets a bare pointer without a length, so a key of the wrong size must stop the
        // test before that call.
        ASSERT_EQ(static_cast<size_t>(key.KeySize()), k.size());
        key.SetKey(k.data());
        std::vector<unsigned char> block = FromHex(c.cipher);
        unsigned char out[8];
        key.DecryptBlock(block.data(), out);
        EXPECT_EQ(0, std::memcmp(out, plain.data(), 8)) << "level " << c.level;
        // In place, as the script decoder uses it.
        key.DecryptBlock(block.data(), block.data());
        EXPECT_EQ(block, plain) << "level " << c.level;
    }
}

TEST(IceCipher, LevelsAndRounds) {
    struct Case {
        int32_t level, rounds, keyBytes;
    };
    // From level 1 on, rounds are 16 * level and key bytes 8 * level; level 0 and below share 8
    // rounds and 8 bytes.
    const Case cases[] = {{-3, 8, 8}, {0, 8, 8}, {1, 16, 8}, {2, 32, 16}, {3, 48, 24}};
    for (const Case& c : cases) {
        IceCipherKey key(c.level);
        EXPECT_EQ(key.Rounds(), c.rounds);
        EXPECT_EQ(key.KeySize(), c.keyBytes);
    }
    // Below zero is Thin-ICE: it deciphers the Thin-ICE vector.
    IceCipherKey thin(-1);
    const std::vector<unsigned char> k = FromHex("deadbeef01234567");
    thin.SetKey(k.data());
    std::vector<unsigned char> block = FromHex("de240d83a00a9cc0");
    thin.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(block, FromHex("fedcba9876543210"));
}

// The host's tools encipher test scripts on their own; what they write must
// be what the module's decipher reads back, blocks and plain tail alike.
TEST(IceCipher, HostEncipheringIsUndoneByTheModulesDecipher) {
    const std::vector<unsigned char> k = FromHex("deadbeef01234567");
    unsigned char out[8];
    // The temporary vector lives until the end of this statement, so its pointer stays valid
    // during the call.
    host::EncipherScriptBlock(k.data(), FromHex("fedcba9876543210").data(), out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 8), FromHex("de240d83a00a9cc0"));

    const std::string plain = "WeaponData { \"clip_size\" \"12\" } tail";
    ASSERT_NE(plain.size() % 8, 0u);
    std::string sealed = host::EncipherScript(plain, k.data());
    // Rounds down to full 8-byte blocks: the text has 36 bytes, so 32 are enciphered and the last
    // four, "tail", stay readable.
    const size_t whole = plain.size() & ~size_t{7};
    EXPECT_NE(sealed.substr(0, whole), plain.substr(0, whole));
    EXPECT_EQ(sealed.substr(whole), plain.substr(whole));
    IceCipherKey key(0);
    key.SetKey(k.data());
    for (size_t at = 0; at < whole; at += 8) {
        unsigned char* block = reinterpret_cast<unsigned char*>(&sealed[at]);
        key.DecryptBlock(block, block);
    }
    EXPECT_EQ(sealed, plain);
}
