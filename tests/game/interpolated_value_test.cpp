// The timed value: linear and smooth-step moves between two instants, the
// jump of a move without duration, a kind that is neither, and retargeting
// from wherever the value has got to.
#include <gtest/gtest.h>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "game/interpolated_value.h"

namespace {

// The fixture swaps the global clock for its own, set to 4, so a move started in a test begins at
// that instant and time passes only when the test writes curtime.
class InterpolatedValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old pointer has to be put back in TearDown, because m_globals dies with the fixture
        // and g_pGlobals would otherwise point at freed memory.
        m_saved = g_pGlobals;
        m_globals.curtime = 4.0f;
        g_pGlobals = &m_globals;
    }
    void TearDown() override { g_pGlobals = m_saved; }

    EngineGlobals m_globals{};
    EngineGlobals* m_saved = nullptr;
};

TEST_F(InterpolatedValueTest, AMoveHoldsItsStartBeforeItsEndAfterAndEasesBetween) {
    struct Case {
        int32_t kind;
        float time;
        float value;
    } cases[] = {
        {0, 3.0f, 2.0f},  {0, 4.0f, 2.0f},   {0, 4.5f, 4.0f},  {0, 5.0f, 6.0f}, {0, 9.0f, 6.0f},
        {1, 4.25f, 2.625f},  // s = 0.25: 3s² − 2s³ = 0.15625
        {1, 4.5f, 4.0f},  {1, 4.75f, 5.375f}, {1, 5.0f, 6.0f},
        {7, 3.0f, 2.0f},  {7, 4.5f, -1.0f},  {7, 5.0f, 6.0f},  // an unknown kind shows as -1 mid-move
        {2, 4.5f, -1.0f},
    };
    for (const Case& c : cases) {
        interpolated_value v;
        // With a duration of 1 the move runs from 4 to 5. Kind 0 at 4.5 gives 2 + 4 × 0.5 = 4;
        // kind 1 at 4.75 has s = 0.75, so 2 + 4 × 0.84375 = 5.375.
        v.start(2.0f, 6.0f, 1.0f, c.kind);
        EXPECT_EQ(v.start_time, 4.0f);
        EXPECT_EQ(v.end_time, 5.0f);
        EXPECT_FLOAT_EQ(v.value_at(c.time), c.value) << c.kind << " at " << c.time;
    }
}

TEST_F(InterpolatedValueTest, NoDurationOrAConstantJumpsStraightThere) {
    for (float duration : {0.0f, -1.0f}) {
        interpolated_value v;
        // Smooth-step is asked for, but a duration of zero or less ends the move at its start and
        // stores kind 0.
        v.start(2.0f, 6.0f, duration, 1);
        EXPECT_EQ(v.kind, 0);
        EXPECT_EQ(v.start_time, 4.0f);
        EXPECT_EQ(v.end_time, 4.0f);
        EXPECT_EQ(v.value_at(3.0f), 6.0f) << "the same value before now as well";
        EXPECT_EQ(v.value_at(4.0f), 6.0f);
    }
    interpolated_value c;
    // A running move comes first, so init has something to overwrite: at 4.5 the old move would
    // still be easing from 0 to 1.
    c.start(0.0f, 1.0f, 1.0f, 1);
    c.init(3.0f);
    EXPECT_EQ(c.kind, 0);
    EXPECT_EQ(c.from, 3.0f);
    EXPECT_EQ(c.value_at(4.5f), 3.0f);
}

TEST_F(InterpolatedValueTest, RetargetingStartsFromWhereTheValueIsNow) {
    interpolated_value v;
    v.start(0.0f, 10.0f, 2.0f, 0);
    m_globals.curtime = 5.0f;  // half way: 5
    // The old move runs from 4 to 6, so its value at 5 becomes the new start, and the new duration
    // counts from 5 as well.
    v.retarget(-5.0f, 1.0f, 1);
    EXPECT_EQ(v.from, 5.0f);
    EXPECT_EQ(v.to, -5.0f);
    EXPECT_EQ(v.start_time, 5.0f);
    EXPECT_EQ(v.end_time, 6.0f);
    EXPECT_EQ(v.kind, 1);
    // Halfway, smooth-step is also 0.5: 5 + (−10) × 0.5 = 0.
    EXPECT_FLOAT_EQ(v.value_at(5.5f), 0.0f);
    EXPECT_EQ(v.value_at(6.0f), -5.0f);
}

}  // namespace
