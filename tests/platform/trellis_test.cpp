#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "trellis/trellis.h"

namespace {

std::vector<int32_t> Draw(IUniformRandomStream& s, int n) {
    std::vector<int32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(s.RandomInt(0, 1000000));
    return out;
}

}  // namespace

TEST(TrellisRandom, SameSeedSameSequenceDifferentSeedDifferent) {
    CUniformRandomStream a, b;
    a.SetSeed(1234);
    b.SetSeed(1234);
    EXPECT_EQ(Draw(a, 50), Draw(b, 50));
    b.SetSeed(1235);
    a.SetSeed(1234);
    EXPECT_NE(Draw(a, 50), Draw(b, 50));
    // Negative and positive seeds of one magnitude start the same state.
    a.SetSeed(-77);
    b.SetSeed(77);
    EXPECT_EQ(Draw(a, 10), Draw(b, 10));
}

TEST(TrellisRandom, DrawsComeFromTheMinimalStandardGenerator) {
    // Reference: x' = 16807 x mod (2^31 - 1). Its published check value is
    // the state 1043618065 after 10000 steps from 1.
    auto step = [](int64_t x) { return (x * 16807) % 2147483647; };
    int64_t x = 1;
    for (int i = 0; i < 10000; ++i) x = step(x);
    ASSERT_EQ(x, 1043618065);

    std::set<int64_t> states;
    x = 1;
    for (int i = 0; i < 300; ++i) states.insert(x = step(x));

    // Over the range [0, 2^31 - 3] a draw is the raw generator output, which
    // the shuffle table takes from the state sequence in a new order.
    CUniformRandomStream s;
    s.SetSeed(1);
    std::set<int64_t> seen;
    for (int i = 0; i < 200; ++i) {
        int64_t v = s.RandomInt(0, 2147483645);
        EXPECT_TRUE(states.count(v)) << "draw " << i << " = " << v;
        EXPECT_TRUE(seen.insert(v).second) << "draw " << i << " repeats";
    }
}

TEST(TrellisRandom, FixedAlgorithmGivesTheCommittedSequence) {
    // Pinned so a change of algorithm or arithmetic is caught on any platform.
    CUniformRandomStream s;
    s.SetSeed(1);
    const int32_t expected[] = {30600, 363, 3853, 14151, 2821, 6296, 7638, 18772};
    for (int32_t e : expected) EXPECT_EQ(s.RandomInt(0, 32767), e);
    s.SetSeed(99);
    EXPECT_EQ(s.RandomFloat(0.0f, 1.0f), 0x1.be84cp-1f);
}

TEST(TrellisRandom, BoundsAndDegenerateRanges) {
    CUniformRandomStream s;
    s.SetSeed(5);
    std::set<int32_t> values;
    for (int i = 0; i < 2000; ++i) {
        int32_t v = s.RandomInt(-3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        values.insert(v);
        float f = s.RandomFloat(2.0f, 4.0f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LT(f, 4.0f);
    }
    EXPECT_EQ(values.size(), 7u);
    EXPECT_EQ(s.RandomInt(9, 9), 9);
    EXPECT_EQ(s.RandomInt(9, 2), 9);  // an empty range answers its low end
    int32_t wide = s.RandomInt(INT32_MIN, INT32_MAX);
    (void)wide;  // must not trap on overflow under the sanitizers
}

TEST(TrellisRandom, GlobalStreamCanBeSeededAndReplaced) {
    RandomSeed(42);
    std::vector<int32_t> first;
    for (int i = 0; i < 5; ++i) first.push_back(RandomInt(0, 100));
    RandomSeed(42);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomInt(0, 100), first[static_cast<size_t>(i)]);

    CUniformRandomStream mine;
    mine.SetSeed(42);
    InstallUniformRandomStream(&mine);
    EXPECT_EQ(RandomInt(0, 100), first[0]);
    InstallUniformRandomStream(nullptr);
}

namespace {
std::vector<std::pair<ConVar*, std::string>> g_heard;
void Listener(ConVar* var, const char* old) { g_heard.emplace_back(var, old); }
}  // namespace

TEST(TrellisCVarIF, ListenersHearEveryChangeOnce) {
    g_heard.clear();
    ICVarIF* cv = GetCVarIF();
    cv->InstallGlobalChangeCallback(&Listener);
    cv->InstallGlobalChangeCallback(&Listener);  // installing twice keeps one
    auto* var = reinterpret_cast<ConVar*>(0x1234);
    cv->CallGlobalChangeCallbacks(var, "old");
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].first, var);
    EXPECT_EQ(g_heard[0].second, "old");
    cv->RemoveGlobalChangeCallback(&Listener);
    cv->CallGlobalChangeCallbacks(var, "again");
    EXPECT_EQ(g_heard.size(), 1u);
}
