/*
 * Checks a byte block that copies data into owned or caller-supplied storage, and a string that
 * counts its terminator in its length.
 */
#include "lattice/ownedstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(UtlByteBlock, SetCopiesGrowsAndClips) {
    CUtlByteBlock block;
    const unsigned char data[5] = {1, 2, 3, 4, 5};
    block.Set(data, 5);
    ASSERT_EQ(block.Length(), 5);
    EXPECT_EQ(0, std::memcmp(block.Get(), data, 5));
    // A null source empties the block whatever the count says.
    block.Set(nullptr, 3);
    EXPECT_EQ(block.Length(), 0);

    // Overlapping source: a tail of the block moved to its start.
    block.Set(data, 5);
    block.Set(block.Get() + 1, 4);
    const unsigned char shifted[4] = {2, 3, 4, 5};
    EXPECT_EQ(0, std::memcmp(block.Get(), shifted, 4));

    unsigned char fixed[3] = {};
    // Caller storage cannot grow, so five bytes are clipped to three and the pointer stays the
    // same.
    CUtlByteBlock caller(fixed, 3);
    caller.Set(data, 5);
    EXPECT_EQ(caller.Length(), 3);
    EXPECT_EQ(caller.Get(), fixed);
    EXPECT_EQ(fixed[2], 3);
}

TEST(UtlOwnedString, SetGetAndEmpty) {
    CUtlOwnedString s;
    EXPECT_STREQ(s.Get(), "");
    EXPECT_EQ(s.Length(), 1);  // the terminator lives in a block of its own
    s.Set("queen");
    EXPECT_STREQ(s.Get(), "queen");
    EXPECT_EQ(s.Length(), 6);
    // Null is ignored here and keeps the old text, unlike the byte block above.
    s.Set(nullptr);
    EXPECT_STREQ(s.Get(), "queen");
    const std::string longText(500, 'w');
    s.Set(longText.c_str());
    EXPECT_EQ(s.Get(), longText);
    s.Set("");
    EXPECT_STREQ(s.Get(), "");
}
