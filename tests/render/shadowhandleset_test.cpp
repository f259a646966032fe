// The shadow manager's queue of shadows to re-project: handles come out
// smallest first, each once, whatever order they went in.
#include <gtest/gtest.h>

#include <vector>

#include "render/shadowhandleset.h"

namespace {

// Empties the caller's set as it lists it; testing the count first means TakeSmallest is not
// called on an empty set.
std::vector<int32_t> Drain(CShadowHandleSet& set) {
    std::vector<int32_t> out;
    while (set.Count() > 0) out.push_back(set.TakeSmallest());
    return out;
}

TEST(ShadowHandleSetTest, HandlesComeOutAscendingOnceEach) {
    CShadowHandleSet set;
    // Eight inserts leave seven handles, because 3 goes in twice.
    for (uint16_t h : {700, 3, 64, 63, 0xFFFE, 3, 128, 0}) set.Insert(h);
    EXPECT_EQ(set.Count(), 7);
    EXPECT_TRUE(set.Contains(64));
    EXPECT_FALSE(set.Contains(65));
    set.Remove(128);
    set.Remove(129);  // absent: nothing
    EXPECT_EQ(set.Count(), 6);
    EXPECT_EQ(Drain(set), (std::vector<int32_t>{0, 3, 63, 64, 700, 0xFFFE}));
    EXPECT_FALSE(set.Contains(0xFFFE));
}

TEST(ShadowHandleSetTest, ASmallerHandleAfterATakeIsStillTakenFirst) {
    CShadowHandleSet set;
    set.Insert(900);
    set.Insert(1000);
    EXPECT_EQ(set.TakeSmallest(), 900);
    // 5 lies below the 900 already taken, so a search that only moved upward from the last take
    // would miss it.
    set.Insert(5);
    EXPECT_EQ(Drain(set), (std::vector<int32_t>{5, 1000}));
    set.Insert(42);
    set.Clear();
    EXPECT_EQ(set.Count(), 0);
    EXPECT_FALSE(set.Contains(42));
    // Draining to 7 alone shows that the set still works after Clear and that 42 does not come
    // back.
    set.Insert(7);
    EXPECT_EQ(Drain(set), (std::vector<int32_t>{7}));
}

}  // namespace
