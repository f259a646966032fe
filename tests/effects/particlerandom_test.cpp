// The particle code's shared draws and frame time: they reach the engine's
// stream and globals record, not the platform library's stream, and stay
// usable before start-up binds either.
#include <gtest/gtest.h>

#include "effects/particlemgr.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "trellis/trellis.h"

namespace {

// Each test gets its own fake engine, because gtest builds a new fixture object per test, so
// queued values and draw counts never carry over.
class ParticleRandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineRandom = &m_engine.random;
        g_pGlobals = &m_engine.globals;
    }
    // The unbound test asserts that both pointers are null, and the engine they point at dies with
    // the fixture, so they must be cleared here.
    void TearDown() override {
        g_pEngineRandom = nullptr;
        g_pGlobals = nullptr;
    }
    host::FakeEngine m_engine;
};

TEST_F(ParticleRandomTest, DrawsComeFromTheEngineStream) {
    m_engine.random.QueueFloat(0.625f);
    m_engine.random.QueueInt(7);
    // The counters are compared as differences, so the test does not depend on where they start.
    const int32_t floatsBefore = m_engine.random.FloatDraws();
    const int32_t intsBefore = m_engine.random.IntDraws();
    EXPECT_FLOAT_EQ(particles::RandomFloat(0.0f, 1.0f), 0.625f);
    EXPECT_EQ(particles::RandomInt(0, 8), 7);
    EXPECT_EQ(m_engine.random.FloatDraws(), floatsBefore + 1);
    EXPECT_EQ(m_engine.random.IntDraws(), intsBefore + 1);
}

TEST_F(ParticleRandomTest, UnqueuedDrawsStayInsideBothEnds) {
    bool sawLow = false;
    bool sawHigh = false;
    // With even draws over four values, the chance that 400 draws miss one end is about 0.75^400,
    // so a failure means an end is unreachable.
    for (int32_t i = 0; i < 400; ++i) {
        const int32_t n = particles::RandomInt(0, 3);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 3);
        sawLow |= n == 0;
        sawHigh |= n == 3;
        const float f = particles::RandomFloat(-2.0f, 5.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 5.0f);
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

TEST_F(ParticleRandomTest, FrameTimeIsTheGlobalRecords) {
    m_engine.globals.frametime = 0.04f;
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 0.04f);
}

// A plain TEST, so no fixture binds the pointers.
TEST(ParticleRandomUnbound, BeforeStartUpDrawsAnswerTheLowEndAndFrameTimeIsZero) {
    ASSERT_EQ(g_pEngineRandom, nullptr);
    ASSERT_EQ(g_pGlobals, nullptr);
    // Low ends of 3 and -4 tell "answers the low end" apart from "answers zero".
    EXPECT_FLOAT_EQ(particles::RandomFloat(3.0f, 9.0f), 3.0f);
    EXPECT_EQ(particles::RandomInt(-4, 9), -4);
    EXPECT_FLOAT_EQ(GetGlobalFrameTime(), 0.0f);
}

}  // namespace
