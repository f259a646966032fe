// The map wind: every client replays the same gusts from the start time,
// late joiners included; rise and fall rates; the 16-bit direction wrap;
// and the guards against a simulation that would never end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "../frame/networld.h"
#include "effects/wind.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"

namespace {

struct WindParams {
    int32_t minWind = 20, maxWind = 60, minGust = 100, maxGust = 250;
    float minDelay = 2.0f, maxDelay = 5.0f, duration = 1.5f;
    int32_t dirChange = 45, seed = 1234, initialDir = 30;
    float initialSpeed = 40.0f, start = 5.0f;
};

void Configure(CEnvWindShared& w, const WindParams& p) {
    w.m_iMinWind = p.minWind;
    w.m_iMaxWind = p.maxWind;
    w.m_iMinGust = p.minGust;
    w.m_iMaxGust = p.maxGust;
    w.m_flMinGustDelay = p.minDelay;
    w.m_flMaxGustDelay = p.maxDelay;
    w.m_flGustDuration = p.duration;
    w.m_iGustDirChange = p.dirChange;
    w.Init(7, p.seed, p.start, p.initialDir, p.initialSpeed);
}

class WindTest : public ::testing::Test {
protected:
    void TearDown() override { ResetEnvWind(); }
};

// A client that was there from the start, stepping at a frame rate.
Vector StepFromStart(CEnvWindShared& w, float until, float frame) {
    for (float t = w.m_flStartTime; t < until; t += frame) w.StepWind(t);
    w.StepWind(until);
    return g_EnvWindVector;
}

TEST_F(WindTest, ALateJoinerPublishesTheSameWindAsAClientPresentFromTheStart) {
    WindParams p;
    CEnvWindShared present;
    Configure(present, p);
    const Vector fromStart = StepFromStart(present, p.start + 600.0f, 0.05f);

    ResetEnvWind();
    CEnvWindShared late;
    Configure(late, p);
    late.StepWind(p.start + 600.0f);
    const Vector joined = g_EnvWindVector;

    EXPECT_EQ(late.m_iWindDir, present.m_iWindDir);
    EXPECT_EQ(late.m_bGusting, present.m_bGusting);
    EXPECT_FLOAT_EQ(late.m_flSwitchTime, present.m_flSwitchTime);
    EXPECT_FLOAT_EQ(late.m_flAveWindSpeed, present.m_flAveWindSpeed);
    EXPECT_NEAR(late.m_flWindSpeed, present.m_flWindSpeed, 0.05f);
    EXPECT_FLOAT_EQ(late.m_flWindAngleVariation, present.m_flWindAngleVariation);
    EXPECT_NEAR(joined.x, fromStart.x, 0.05f);
    EXPECT_NEAR(joined.y, fromStart.y, 0.05f);
    EXPECT_EQ(joined.z, 0.0f);
    // The gusts really turned the wind: otherwise the test shows nothing.
    EXPECT_NE(present.m_iWindDir, p.initialDir);
}

TEST_F(WindTest, AJoinPastTheStepBoundCatchesUpOverSeveralThinksWithTheSameDraws) {
    // Two hours of jitter is more than one step may replay.
    WindParams p;
    p.start = 0.0f;
    const float now = 7200.0f;
    CEnvWindShared present;
    Configure(present, p);
    const Vector fromStart = StepFromStart(present, now, 0.1f);

    ResetEnvWind();
    CEnvWindShared late;
    Configure(late, p);
    late.StepWind(now);
    // Behind after the first step: nothing published yet.
    EXPECT_EQ(g_EnvWindVector.x, 0.0f);
    EXPECT_EQ(g_EnvWindVector.y, 0.0f);
    late.StepWind(now);
    EXPECT_EQ(late.m_iWindDir, present.m_iWindDir);
    EXPECT_FLOAT_EQ(late.m_flWindAngleVariation, present.m_flWindAngleVariation);
    EXPECT_FLOAT_EQ(late.m_flWindSpeedVariation, present.m_flWindSpeedVariation);
    EXPECT_FLOAT_EQ(late.m_flSwitchTime, present.m_flSwitchTime);
    EXPECT_NEAR(g_EnvWindVector.x, fromStart.x, 0.05f);
    EXPECT_NEAR(g_EnvWindVector.y, fromStart.y, 0.05f);
}

TEST_F(WindTest, SpeedRisesAt150AndFallsAt15PerSimulatedSecond) {
    WindParams p;
    p.minWind = p.maxWind = 100;  // the first switch (ending the "gust") aims here
    p.minDelay = 1000.0f;
    p.maxDelay = 0.0f;
    p.start = 0.0f;
    struct Case {
        float initial, at, expected;
    } cases[] = {
        {0.0f, 0.5f, 75.0f},     // rising
        {0.0f, 2.0f, 100.0f},    // reached, not passed
        {200.0f, 2.0f, 170.0f},  // falling
        {200.0f, 10.0f, 100.0f},
    };
    for (const Case& c : cases) {
        p.initialSpeed = c.initial;
        CEnvWindShared w;
        Configure(w, p);
        w.StepWind(c.at);
        EXPECT_NEAR(w.m_flWindSpeed, c.expected, 1e-3f) << c.initial << " at " << c.at;
    }
}

TEST_F(WindTest, DirectionWrapsThroughSixteenBitAnglesAndWholeDegrees) {
    struct Case {
        int32_t direction, turn, expected;
    } cases[] = {
        {0, 0, 0},     {90, 0, 90},    {180, 0, 180},  // quarter turns land exactly
        {1, 0, 0},     {3, 0, 2},      // 182 sixteen-bit steps are 0.9998 degrees: truncated away
        {359, 0, 358}, {0, -10, 350},  {10, -30, 340},  {400, 0, 39},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnvWind_WrapDirection(c.direction, c.turn), c.expected) << c.direction << " + " << c.turn;

    // Outside values from the server still land on a degree.
    const int32_t big = std::numeric_limits<int32_t>::max();
    for (int32_t d : {big, -big, std::numeric_limits<int32_t>::min()}) {
        const int32_t r = EnvWind_WrapDirection(d, d);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 360);
    }
}

TEST_F(WindTest, ZeroGustTimesStopTheGustsTheSameWayForEveryClient) {
    WindParams p;
    p.minDelay = p.maxDelay = p.duration = 0.0f;
    CEnvWindShared a, b;
    Configure(a, p);
    Configure(b, p);
    StepFromStart(a, p.start + 30.0f, 0.1f);
    const Vector va = g_EnvWindVector;
    b.StepWind(p.start + 30.0f);
    EXPECT_TRUE(a.m_bSwitchesStalled);
    EXPECT_EQ(a.m_iWindDir, b.m_iWindDir);
    EXPECT_FLOAT_EQ(a.m_flAveWindSpeed, b.m_flAveWindSpeed);
    EXPECT_NEAR(g_EnvWindVector.x, va.x, 1e-3f);
    EXPECT_NEAR(g_EnvWindVector.y, va.y, 1e-3f);
}

TEST_F(WindTest, AStartTimeFarInThePastIsReplayedInBoundedStepsAndAStuckClockEnds) {
    WindParams p;
    p.start = 0.0f;
    CEnvWindShared w;
    Configure(w, p);
    // About 2^23 s: tens of millions of jitters to replay. Each step does a
    // bounded share and the next one goes on from there.
    const float far = 8388608.0f;
    w.StepWind(far);
    const float afterOne = w.m_flVariationTime;
    EXPECT_NEAR(afterOne, CEnvWindShared::kMaxVariationsPerStep * CEnvWindShared::kVariationInterval, 50.0f);
    w.StepWind(far);
    EXPECT_NEAR(w.m_flVariationTime - afterOne,
                CEnvWindShared::kMaxVariationsPerStep * CEnvWindShared::kVariationInterval, 50.0f);
    EXPECT_EQ(g_EnvWindVector.x, 0.0f);  // still behind: nothing published

    // Starting where a tenth of a second no longer moves the clock: the
    // jitter loop stops instead of spinning, and the wind is published.
    p.start = far;
    CEnvWindShared stuck;
    Configure(stuck, p);
    stuck.StepWind(far + 1.0f);
    EXPECT_GT(stuck.m_flVariationTime, far + 1.0f);
    EXPECT_NE(g_EnvWindVector.x, 0.0f);
}

// ---------------------------------------------------------------------------
// The entity

class EnvWindEntityTest : public qmtest::NetWorld {
protected:
    void TearDown() override {
        ResetEnvWind();
        NetWorld::TearDown();
    }
};

TEST_F(EnvWindEntityTest, TheWindIsCalmUntilTheFirstThinkThenFollowsTheReceivedSettings) {
    using host::ServerProp;
    m_engine->globals.curtime = 50.0f;
    ResetEnvWind();
    auto* e = dynamic_cast<C_EnvWind*>(m_net.CreateEntity(
        "CEnvWind", 3, 1,
        {ServerProp::Table("m_EnvWindShared",
                           {ServerProp::Int("m_iMinWind", 30), ServerProp::Int("m_iMaxWind", 30),
                            ServerProp::Int("m_iMinGust", 90), ServerProp::Int("m_iMaxGust", 90),
                            ServerProp::Float("m_flMinGustDelay", 100.0f),
                            ServerProp::Float("m_flMaxGustDelay", 0.0f), ServerProp::Int("m_iGustDirChange", 0),
                            ServerProp::Int("m_iWindSeed", 5), ServerProp::Int("m_iInitialWindDir", 90),
                            ServerProp::Float("m_flInitialWindSpeed", 30.0f),
                            ServerProp::Float("m_flStartTime", 10.0f),
                            ServerProp::Float("m_flGustDuration", 3.0f)})}));
    ASSERT_NE(e, nullptr);
    DataChangedQueue_Deliver();
    EXPECT_EQ(e->m_EnvWindShared.m_iEntIndex, 3);
    EXPECT_EQ(e->m_EnvWindShared.m_flSimTime, 10.0f);
    EXPECT_EQ(g_EnvWindVector.x, 0.0f);
    EXPECT_EQ(g_EnvWindVector.y, 0.0f);

    ClientThinkList()->PerformThinks();
    // Calm at 30, blowing toward 90 degrees give or take the 10-degree jitter
    // and the 20% speed jitter.
    const float speed = std::sqrt(g_EnvWindVector.x * g_EnvWindVector.x + g_EnvWindVector.y * g_EnvWindVector.y);
    EXPECT_GE(speed, 30.0f * 0.8f - 0.01f);
    EXPECT_LE(speed, 30.0f * 1.2f + 0.01f);
    EXPECT_GT(g_EnvWindVector.y, std::fabs(g_EnvWindVector.x) * 5.0f);
    EXPECT_EQ(e->m_EnvWindShared.m_flSimTime, 50.0f);
    // Thinks again on the next pass.
    EXPECT_LE(ClientThinkList()->GetNextThinkTime(e->GetThinkSlot()), 50.0f);
}

}  // namespace
