// Draws from the engine's random stream: they reach the bound stream, not the
// platform library's, and stay usable before start-up binds one. A vector,
// from the engine's stream or the platform's, is drawn x first, then y, then
// z, whatever the compiler.
#include <gtest/gtest.h>

#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "host/fakeengine.h"
#include "trellis/trellis.h"

namespace {

class EngineRandomDrawTest : public ::testing::Test {
protected:
    void SetUp() override { g_pEngineRandom = &m_engine.random; }
    void TearDown() override { g_pEngineRandom = nullptr; }
    host::FakeEngine m_engine;
};

TEST_F(EngineRandomDrawTest, DrawsComeFromTheEngineStream) {
    m_engine.random.QueueFloat(0.625f);
    m_engine.random.QueueInt(7);
    const int32_t floatsBefore = m_engine.random.FloatDraws();
    const int32_t intsBefore = m_engine.random.IntDraws();
    EXPECT_FLOAT_EQ(EngineRandomFloat(0.0f, 1.0f), 0.625f);
    EXPECT_EQ(EngineRandomInt(0, 8), 7);
    EXPECT_EQ(m_engine.random.FloatDraws(), floatsBefore + 1);
    EXPECT_EQ(m_engine.random.IntDraws(), intsBefore + 1);
}

TEST_F(EngineRandomDrawTest, UnqueuedDrawsStayInsideBothEnds) {
    bool sawLow = false;
    bool sawHigh = false;
    for (int32_t i = 0; i < 400; ++i) {
        const int32_t n = EngineRandomInt(0, 3);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 3);
        sawLow |= n == 0;
        sawHigh |= n == 3;
        const float f = EngineRandomFloat(-2.0f, 5.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 5.0f);
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

// The first value the stream answers goes to x, the second to y, the third
// to z; and no fourth is taken.
TEST_F(EngineRandomDrawTest, VectorTakesTheStreamsValuesInXYZOrder) {
    m_engine.random.QueueFloat(1.0f);
    m_engine.random.QueueFloat(2.0f);
    m_engine.random.QueueFloat(3.0f);
    m_engine.random.QueueFloat(4.0f);
    EXPECT_EQ(EngineRandomVector(0.0f, 8.0f), Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(m_engine.random.QueuedFloats(), 1);
}

// Against the seeded stream itself, with a range of its own for each axis.
TEST_F(EngineRandomDrawTest, VectorDrawsXThenYThenZFromTheSeededStream) {
    const Vector low(-1.0f, 10.0f, 500.0f), high(1.0f, 20.0f, 400.0f);
    for (int32_t seed : {1, 7, 12345}) {
        m_engine.random.SetSeed(seed);
        const float x = EngineRandomFloat(low.x, high.x);
        const float y = EngineRandomFloat(low.y, high.y);
        const float z = EngineRandomFloat(low.z, high.z);
        m_engine.random.SetSeed(seed);
        EXPECT_EQ(EngineRandomVector(low, high), Vector(x, y, z)) << seed;

        m_engine.random.SetSeed(seed);
        const float a = EngineRandomFloat(-3.0f, 5.0f);
        const float b = EngineRandomFloat(-3.0f, 5.0f);
        const float c = EngineRandomFloat(-3.0f, 5.0f);
        m_engine.random.SetSeed(seed);
        EXPECT_EQ(EngineRandomVector(-3.0f, 5.0f), Vector(a, b, c)) << seed;
    }
}

// The platform's stream for a vector, against the seeded stream itself.
TEST(PlatformRandomVector, DrawsXThenYThenZFromTheSeededStream) {
    const Vector low(-1.0f, 10.0f, 500.0f), high(1.0f, 20.0f, 400.0f);
    for (int32_t seed : {1, 7, 12345}) {
        RandomSeed(seed);
        const float x = RandomFloat(low.x, high.x);
        const float y = RandomFloat(low.y, high.y);
        const float z = RandomFloat(low.z, high.z);
        const float next = RandomFloat();
        RandomSeed(seed);
        EXPECT_EQ(PlatformRandomVector(low, high), Vector(x, y, z)) << seed;
        EXPECT_EQ(RandomFloat(), next) << "three draws, no more";

        RandomSeed(seed);
        const float a = RandomFloat(-3.0f, 5.0f);
        const float b = RandomFloat(-3.0f, 5.0f);
        const float c = RandomFloat(-3.0f, 5.0f);
        RandomSeed(seed);
        EXPECT_EQ(PlatformRandomVector(-3.0f, 5.0f), Vector(a, b, c)) << seed;
    }
}

TEST(EngineRandomDrawUnbound, BeforeStartUpDrawsAnswerTheLowEnd) {
    ASSERT_EQ(g_pEngineRandom, nullptr);
    EXPECT_FLOAT_EQ(EngineRandomFloat(3.0f, 9.0f), 3.0f);
    EXPECT_EQ(EngineRandomInt(-4, 9), -4);
    EXPECT_EQ(EngineRandomVector(Vector(1.0f, -2.0f, 3.0f), Vector(4.0f, 5.0f, 6.0f)), Vector(1.0f, -2.0f, 3.0f));
}

}  // namespace
