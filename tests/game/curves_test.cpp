// The easing curves at their ends and at chosen points of every kind, the
// guards against runs of no length, the tween's hitch rule and looping, and
// the oscillator's waveforms, duration and two kinds of clock.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "game/oscillator.h"
#include "game/tween.h"

namespace {

// A run from 2 to 6 between the times 1 and 3: offsets on every axis, so a
// curve that forgets its start value or start time shows.
constexpr float kB = 2.0f;
constexpr float kC = 4.0f;
constexpr float kT0 = 1.0f;
constexpr float kD = 2.0f;

float Ease(int32_t kind, float s, float param1 = 0.0f, float param2 = 0.0f) {
    return Ease_Value(kind, kB, kB + kC, kT0, kT0 + kD * s, kT0 + kD, param1, param2);
}

TEST(EaseValue, EveryKindAtChosenPointsOfTheRun) {
    // f is the curve's share of the change at s; the reference values are
    // worked from the closed forms in double precision.
    struct Case {
        int32_t kind;
        float s;
        double f;
    } cases[] = {
        {kEaseLinear, 0.25f, 0.25},
        {kEaseQuadIn, 0.5f, 0.25},       {kEaseQuadOut, 0.5f, 0.75},
        {kEaseQuadInOut, 0.25f, 0.125},  {kEaseQuadInOut, 0.75f, 0.875},
        {kEaseCubicIn, 0.5f, 0.125},     {kEaseCubicOut, 0.5f, 0.875},
        {kEaseCubicInOut, 0.25f, 0.0625}, {kEaseCubicInOut, 0.75f, 0.9375},
        {kEaseQuartIn, 0.5f, 0.0625},    {kEaseQuartOut, 0.5f, 0.9375},
        {kEaseQuartInOut, 0.25f, 0.03125}, {kEaseQuartInOut, 0.75f, 0.96875},
        {kEaseQuintIn, 0.5f, 0.03125},   {kEaseQuintOut, 0.5f, 0.96875},
        {kEaseQuintInOut, 0.25f, 0.015625}, {kEaseQuintInOut, 0.75f, 0.984375},
        {kEaseSineIn, 0.5f, 0.29289322}, {kEaseSineOut, 0.5f, 0.70710678},
        {kEaseSineInOut, 0.25f, 0.14644661}, {kEaseSineInOut, 0.5f, 0.5},
        {kEaseExpoIn, 0.5f, 0.03125},    {kEaseExpoOut, 0.5f, 0.96875},
        {kEaseExpoInOut, 0.25f, 0.015625}, {kEaseExpoInOut, 0.75f, 0.984375},
        {kEaseCircIn, 0.5f, 0.13397460}, {kEaseCircOut, 0.5f, 0.86602540},
        {kEaseCircInOut, 0.25f, 0.06698730}, {kEaseCircInOut, 0.75f, 0.93301270},
        {kEaseElasticIn, 0.25f, -0.00552427}, {kEaseElasticIn, 0.5f, -0.015625},
        {kEaseElasticIn, 0.75f, 0.08838835},
        {kEaseElasticOut, 0.25f, 0.91161165}, {kEaseElasticOut, 0.5f, 1.015625},
        {kEaseElasticInOut, 0.25f, 0.01196944}, {kEaseElasticInOut, 0.75f, 0.98803056},
        // The default overshoot 1.70158: back in dips below the start early.
        {kEaseBackIn, 0.5f, -0.0876975}, {kEaseBackOut, 0.5f, 1.0876975},
        {kEaseBackInOut, 0.25f, -0.09968184}, {kEaseBackInOut, 0.75f, 1.09968184},
        // s = 0.5 lies in the second bounce: 7.5625·(0.5 − 0.54545456)² + 0.75.
        {kEaseBounceOut, 0.5f, 0.765625},   {kEaseBounceOut, 0.2f, 0.3025},
        {kEaseBounceOut, 0.8f, 0.94},       {kEaseBounceOut, 0.95f, 0.98453125},
        {kEaseBounceIn, 0.5f, 0.234375},    {kEaseBounceInOut, 0.25f, 0.1171875},
        {kEaseBounceInOut, 0.75f, 0.8828125},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Ease(c.kind, c.s), kB + kC * c.f, 2e-5) << "kind " << c.kind << " at s = " << c.s;
    }
}

TEST(EaseValue, EveryKindStartsAtTheStartAndEndsAtTheEnd) {
    for (int32_t kind = kEaseLinear; kind < kEaseKindCount; ++kind) {
        EXPECT_NEAR(Ease(kind, 0.0f), kB, 1e-5) << "kind " << kind;
        EXPECT_NEAR(Ease(kind, 1.0f), kB + kC, 1e-5) << "kind " << kind;
    }
    // The elastic curves are pinned exactly at both ends.
    for (int32_t kind : {kEaseElasticIn, kEaseElasticOut, kEaseElasticInOut}) {
        EXPECT_EQ(Ease(kind, 0.0f), kB) << kind;
        EXPECT_EQ(Ease(kind, 1.0f), kB + kC) << kind;
    }
}

TEST(EaseValue, UnknownKindsGiveTheStartAndEmptyRunsTheEnd) {
    for (int32_t kind : {int32_t{kEaseNone}, int32_t{kEaseKindCount}, 99, -3}) EXPECT_EQ(Ease(kind, 0.5f), kB) << kind;
    // A run of no length never divides by it: every curve is already there.
    for (int32_t kind = kEaseLinear; kind < kEaseKindCount; ++kind) {
        const float v = Ease_Value(kind, kB, kB + kC, 5.0f, 5.0f, 5.0f, 0.0f, 0.0f);
        EXPECT_EQ(v, kB + kC) << "kind " << kind;
    }
    // An elastic curve with neither change nor amplitude has no wave to
    // shift: the end value, not a NaN.
    for (int32_t kind : {kEaseElasticIn, kEaseElasticOut, kEaseElasticInOut}) {
        const float v = Ease_Value(kind, 3.0f, 3.0f, 0.0f, 0.3f, 1.0f, 0.0f, 0.0f);
        EXPECT_EQ(v, 3.0f) << kind;
    }
}

TEST(EaseValue, TheParametersShapeTheBackAndElasticCurves) {
    // Overshoot 3: 0.25·(4·0.5 − 3) = −0.25.
    EXPECT_NEAR(Ease(kEaseBackIn, 0.5f, 3.0f), kB + kC * -0.25f, 1e-5);
    // An amplitude above the change shifts the wave by p·asin(c/a)/2π:
    // here change 1, amplitude 2, period 0.3 over a run of 1.
    EXPECT_NEAR(Ease_Value(kEaseElasticOut, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 2.0f, 0.3f), 0.96875f, 1e-5);
    // A period given: a quarter period (0.125) plus the shift p/4 after the
    // start, elastic out stands on a crest: 1 + 2^(−10·0.25).
    EXPECT_NEAR(Ease_Value(kEaseElasticOut, 0.0f, 1.0f, 0.0f, 0.25f, 1.0f, 0.0f, 0.5f), 1.17677670f, 1e-5);
}

class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_pGlobals;
        m_globals.frametime = 0.125f;
        g_pGlobals = &m_globals;
    }
    void TearDown() override { g_pGlobals = m_saved; }

    EngineGlobals m_globals{};
    EngineGlobals* m_saved = nullptr;
};

TEST_F(TweenTest, AnIdleTweenYieldsItsEndAtOnce) {
    tween t;
    EXPECT_EQ(t.duration, 1.0f);
    t.start(kEaseNone, 1.0f, 7.0f, 2.0f);
    EXPECT_EQ(t.current, 1.0f);
    EXPECT_EQ(t.update(), 7.0f);
    EXPECT_EQ(t.current, 7.0f);
}

TEST_F(TweenTest, ARunEasesAndEndsIdleOnItsEndValue) {
    tween t;
    t.start(kEaseQuadIn, 0.0f, 8.0f, 1.0f);
    for (int i = 0; i < 4; ++i) t.update();
    EXPECT_FLOAT_EQ(t.current, 2.0f);  // s = 0.5 squared
    EXPECT_EQ(t.kind, kEaseQuadIn);
    for (int i = 0; i < 4; ++i) t.update();
    EXPECT_EQ(t.kind, kEaseNone);
    EXPECT_EQ(t.current, 8.0f);
}

TEST_F(TweenTest, AHitchFrameLeavesTheTweenWhereItWas) {
    tween t;
    t.start(kEaseLinear, 0.0f, 10.0f, 1.0f);
    t.update();
    m_globals.frametime = 0.25f;
    EXPECT_FLOAT_EQ(t.update(), 1.25f);
    EXPECT_EQ(t.elapsed, 0.125f);
    m_globals.frametime = 3.0f;
    t.update();
    EXPECT_EQ(t.elapsed, 0.125f);
    m_globals.frametime = 0.2f;  // just under a hitch: it moves
    t.update();
    EXPECT_FLOAT_EQ(t.current, 3.25f);
}

TEST_F(TweenTest, ALoopingTweenRunsBackAndForthForEver) {
    tween t;
    t.loop = true;
    t.start(kEaseLinear, 0.0f, 10.0f, 1.0f);
    EXPECT_TRUE(t.loop) << "start leaves the loop flag alone";
    for (int i = 0; i < 4; ++i) t.update();
    EXPECT_FLOAT_EQ(t.current, 5.0f);
    for (int i = 0; i < 4; ++i) t.update();
    EXPECT_EQ(t.current, 10.0f) << "after one second";
    for (int i = 0; i < 4; ++i) t.update();
    EXPECT_FLOAT_EQ(t.current, 5.0f) << "on the way back";
    for (int i = 0; i < 4; ++i) t.update();
    EXPECT_EQ(t.current, 0.0f);
    for (int i = 0; i < 80; ++i) {
        t.update();
        ASSERT_NE(t.kind, kEaseNone) << "frame " << i;
        ASSERT_GE(t.current, 0.0f);
        ASSERT_LE(t.current, 10.0f);
    }
}

TEST_F(TweenTest, ALoopingTweenOfNoLengthNeverDividesByIt) {
    tween t;
    t.loop = true;
    t.start(kEaseElasticInOut, 1.0f, 3.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        const float v = t.update();
        EXPECT_TRUE(v == 1.0f || v == 3.0f) << v;
    }
}

class OscillatorTest : public TweenTest {};

TEST_F(OscillatorTest, EachWaveformAtAQuarterCycle) {
    struct Case {
        int32_t wave;
        float value;
    } cases[] = {
        {kWaveNone, 0.0f},  // not the offset
        {kWaveCosine, 1.0f}, {kWaveSine, 3.0f},   {kWaveTriangle, 1.0f}, {kWaveSquare, 3.0f},
        {kWaveSaw, 1.5f},    {kWaveInverseSaw, 2.5f}, {9, 1.0f},  // an unknown wave: the offset
    };
    for (const Case& c : cases) {
        oscillator o;
        o.start(c.wave, 1.0f, 2.0f, 0.5f, 0.0f, -1.0f);
        // x = 0.5 s at 0.5 Hz: g = 0.25.
        EXPECT_NEAR(o.value(0.5f), c.value, 1e-5) << "wave " << c.wave;
    }
    oscillator tri;
    tri.start(kWaveTriangle, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f);
    EXPECT_FLOAT_EQ(tri.value(0.0f), -1.0f);
    EXPECT_FLOAT_EQ(tri.value(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(tri.value(0.75f), 0.0f);
}

TEST_F(OscillatorTest, ASquareWaveIsHighForTheFirstHalfCycle) {
    oscillator o;
    o.start(kWaveSquare, 5.0f, 2.0f, 1.0f, 0.0f, -1.0f);
    for (float x : {0.0f, 0.25f, 0.49f, 1.0f, 7.3f}) EXPECT_EQ(o.value(x), 7.0f) << x;
    for (float x : {0.5f, 0.75f, 0.99f, 2.5f}) EXPECT_EQ(o.value(x), 3.0f) << x;
    // Half a cycle of phase swaps the halves.
    o.start(kWaveSquare, 5.0f, 2.0f, 1.0f, 0.5f, -1.0f);
    EXPECT_EQ(o.value(0.25f), 3.0f);
}

TEST_F(OscillatorTest, AnOwnClockRunsOutOnItsDurationAndStopsItself) {
    oscillator o;
    o.set_own_clock(true);
    o.start(kWaveSaw, 1.0f, 1.0f, 0.1f, 0.0f, 2.0f);
    for (int i = 0; i < 2; ++i) EXPECT_NE(o.value(0.75f), 0.0f);
    EXPECT_EQ(o.value(0.75f), 0.0f) << "the call that reaches 2";
    EXPECT_EQ(o.waveform, kWaveNone);
    EXPECT_EQ(o.remaining, -1.0f);
    EXPECT_EQ(o.clock, 2.0f) << "the last step is cut to the duration";
    EXPECT_EQ(o.value(0.75f), 0.0f);

    // A restart begins the wave at time 0 again; stop keeps the own clock.
    o.start(kWaveSaw, 0.0f, 1.0f, 0.1f, 0.0f, -1.0f);
    EXPECT_EQ(o.clock, 0.0f);
    EXPECT_FLOAT_EQ(o.value(2.5f), 0.25f);
    o.stop();
    EXPECT_EQ(o.clock, 0.0f);
    EXPECT_EQ(o.waveform, kWaveNone);
    o.set_own_clock(false);
    o.stop();
    EXPECT_EQ(o.clock, -1.0f);
}

TEST_F(OscillatorTest, AbsoluteTimesCountFromTheStart) {
    m_globals.curtime = 10.0f;
    oscillator o;
    o.start(kWaveSaw, 0.0f, 1.0f, 0.25f, 0.0f, 1.0f);
    EXPECT_EQ(o.last, 10.0f);
    EXPECT_FLOAT_EQ(o.value(10.5f), 0.625f);  // g = frac(10.5 / 4)
    EXPECT_EQ(o.waveform, kWaveSaw);
    EXPECT_EQ(o.value(11.25f), 0.0f);
    EXPECT_EQ(o.waveform, kWaveNone);
    EXPECT_EQ(o.last, 11.0f) << "pulled back onto the end of the duration";
}

}  // namespace
