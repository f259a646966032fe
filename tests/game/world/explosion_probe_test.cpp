// The game's explosion probe: one axis of the blast-direction search,
// through the engine's trace, handed to the effects at load.
#include <gtest/gtest.h>

#include "effects/fx_explosion.h"
#include "frame/engineinterfaces.h"
#include "game/world/c_explosion.h"
#include "host/traceworld.h"

namespace {

// Checks the one-axis blast probe and the surface probe built on it against a fake trace world.
// The fixture lends its own world to the global engine trace for one test, so boxes added by a
// test are what the probes hit, and the pointer is cleared before that world is destroyed.
class ExplosionProbeTest : public ::testing::Test {
protected:
    void SetUp() override { g_pEngineTrace = &m_trace; }
    void TearDown() override { g_pEngineTrace = nullptr; }
    host::TraceWorld m_trace;
};

TEST_F(ExplosionProbeTest, TheEffectsProbeThroughTheGame) {
    EXPECT_EQ(GetExplosionProbe(), &C_explosion::probe_direction);
}

// The ray runs from the origin to direction times length, so the second case reaches 48 units and
// meets the wall at 24 with half left: 2 becomes -2 * 0.5 = -1. A miss answers 0 and zeroes the
// direction.
TEST_F(ExplosionProbeTest, AHitTurnsTheDirectionAroundByWhatIsLeftOfTheTrace) {
    m_trace.AddWorldBox(Vector(24, -10, -10), Vector(40, 10, 10), 1);  // solid
    m_trace.AddVolume(Vector(-40, -10, -10), Vector(-8, 10, 10), host::TraceWorld::kContentsWater);
    struct Case {
        const char* what;
        Vector direction;
        float length;
        float answer;
        Vector after;
    } cases[] = {
        {"wall at three quarters", Vector(1, 0, 0), 32.0f, 0.25f, Vector(-0.25f, 0, 0)},
        {"wall at a half", Vector(2, 0, 0), 24.0f, 0.5f, Vector(-1.0f, 0, 0)},
        {"water is not solid", Vector(-1, 0, 0), 32.0f, 0.0f, Vector(0, 0, 0)},
        {"nothing there", Vector(0, 0, 1), 32.0f, 0.0f, Vector(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Vector d = c.direction;
        // Drops the earlier rays, so that the count of one below belongs to this case alone.
        m_trace.Forget();
        EXPECT_NEAR(C_explosion::probe_direction(Vector(0, 0, 0), d, c.length), c.answer, 1e-5f) << c.what;
        EXPECT_NEAR(d.x, c.after.x, 1e-5f) << c.what;
        EXPECT_NEAR(d.y, c.after.y, 1e-5f) << c.what;
        EXPECT_NEAR(d.z, c.after.z, 1e-5f) << c.what;
        ASSERT_EQ(m_trace.TracedRays().size(), 1u);
        EXPECT_EQ(m_trace.TracedRays()[0].mask, 1u);
    }
}

// The scale is one plus the share of the trace left: a floor 8 below in a reach of 32 leaves 0.75,
// giving 1.75, while open space gives 2.
TEST_F(ExplosionProbeTest, TheSurfaceProbeIsTheBlastDirectionWithItsStrengthAsTheScale) {
    struct Case {
        const char* what;
        bool floor;
        Vector normal;
        float scale;
    } cases[] = {
        {"open space", false, Vector(0, 0, 1), 2.0f},
        {"a floor 8 below", true, Vector(0, 0, 1), 1.75f},
    };
    for (const Case& c : cases) {
        const host::TraceWorld::BoxId floor =
            c.floor ? m_trace.AddWorldBox(Vector(-50, -50, -20), Vector(50, 50, -8), 1)
                    : host::TraceWorld::kNoBox;
        Vector normal;
        float scale = 0.0f;
        ProbeExplosionSurface(Vector(0, 0, 0), 32.0f, normal, scale);
        EXPECT_NEAR(normal.z, c.normal.z, 1e-5f) << c.what;
        EXPECT_NEAR(scale, c.scale, 1e-5f) << c.what;
        if (floor != host::TraceWorld::kNoBox) m_trace.RemoveBox(floor);
    }
}

}  // namespace
