/*
 * Checks two vectors that keep their elements sorted: CUtlOrderedVector, searched by a record's
 * key, and CUtlSortVector with a caller's ordering. Insert keeps the order as it goes, while
 * InsertNoSort leaves it open until RedoSort, and a Find made in between reports an assertion that
 * SpewCapture collects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lattice/UtlSortVector.h"
#include "lattice/utlorderedvector.h"
#include "support/testsupport.h"

namespace {

struct Keyed {
    uint32_t key;
    int32_t payload;
};

std::vector<uint32_t> Keys(const CUtlOrderedVector<Keyed>& v) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < v.Count(); ++i) out.push_back(v[i].key);
    return out;
}

TEST(UtlOrderedVector, EmptyFindAnswersMinusOne) {
    CUtlOrderedVector<Keyed> v;
    EXPECT_EQ(v.Find({5, 0}), -1);
}

TEST(UtlOrderedVector, KeysCompareUnsigned) {
    CUtlOrderedVector<Keyed> v;
    const uint32_t keys[] = {7, 0x80000000u, 1, 0xFFFFFFFFu, 40, 3};
    // Payloads lie between 0 and 255, so the -1 used in the lookups below matches none of them: a
    // hit shows that only the key is compared.
    for (uint32_t k : keys) v.Insert({k, static_cast<int32_t>(k & 0xFF)});
    // Compared as signed numbers, 0x80000000 and 0xFFFFFFFF would be negative and come before 1.
    EXPECT_EQ(Keys(v), (std::vector<uint32_t>{1, 3, 7, 40, 0x80000000u, 0xFFFFFFFFu}));
    for (int32_t i = 0; i < v.Count(); ++i) EXPECT_EQ(v.Find({v[i].key, -1}), i);
    EXPECT_EQ(v.Find({8, 0}), -1);
    EXPECT_EQ(v.Find({0, 0}), -1);
    EXPECT_EQ(v.Find({0xFFFFFFFEu, 0}), -1);
    EXPECT_TRUE(v.Remove({40, 0}));
    EXPECT_FALSE(v.Remove({40, 0}));
    EXPECT_EQ(Keys(v), (std::vector<uint32_t>{1, 3, 7, 0x80000000u, 0xFFFFFFFFu}));
}

TEST(UtlOrderedVector, SearchWhileUnsortedIsReportedAndStillMade) {
    CUtlOrderedVector<Keyed> v;
    v.InsertNoSort({9, 0});
    v.InsertNoSort({2, 0});
    v.InsertNoSort({5, 0});
    EXPECT_TRUE(v.NeedsSort());
    {
        qmtest::SpewCapture capture;
        // The search looks at the middle first: index 1 holds 2, which is below 5, so it moves
        // right and meets 5 at index 2.
        EXPECT_EQ(v.Find({5, 0}), 2);  // halving still happens on unsorted data
        EXPECT_EQ(capture.Count(SpewType::Assert), 1);
        const std::string text = capture.Text(SpewType::Assert);
        EXPECT_NE(text.find("Assertion Failed: !m_bNeedsSort"), std::string::npos) << text;
        EXPECT_NE(text.find("UtlSortVector"), std::string::npos) << text;
        EXPECT_NE(text.find("206"), std::string::npos) << text;
    }
    v.RedoSort();
    EXPECT_FALSE(v.NeedsSort());
    EXPECT_EQ(Keys(v), (std::vector<uint32_t>{2, 5, 9}));
    qmtest::SpewCapture quiet;
    EXPECT_EQ(v.Find({9, 0}), 2);
    EXPECT_EQ(quiet.Count(SpewType::Assert), 0);
}

// Words of equal length are equivalent under this order, so their relative position shows where
// Insert puts ties.
struct ByLength {
    bool operator()(const char* const& a, const char* const& b) const {
        return std::strlen(a) < std::strlen(b);
    }
};

TEST(UtlSortVector, EqualElementsGoAfterExistingOnes) {
    CUtlSortVector<const char*, ByLength> v;
    const char* words[] = {"ccc", "a", "bb", "dd", "e", "ffff"};
    for (const char* w : words) v.Insert(w);
    std::vector<std::string> order;
    for (int32_t i = 0; i < v.Count(); ++i) order.push_back(v[i]);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "e", "bb", "dd", "ccc", "ffff"}));
}

}  // namespace
