// The game's explosion probe: one axis of the blast-direction search,
// through the engine's trace, handed to the effects at load.
#include <gtest/gtest.h>

#include "effects/fx_explosion.h"
#include "frame/engineinterfaces.h"
#include "game/world/c_explosion.h"
#include "host/traceworld.h"

namespace {

class ExplosionProbeTest : public ::testing::Test {
protected:
    void SetUp() override { g_pEngineTrace = &m_trace; }
    void TearDown() override { g_pEngineTrace = nullptr; }
    host::TraceWorld m_trace;
};

TEST_F(ExplosionProbeTest, TheEffectsProbeThroughTheGame) {
    EXPECT_EQ(GetExplosionProbe(), &C_explosion::probe_direction);
}

TEST_F(ExplosionProbeTest, AHitTurnsTheDirectionAroundByWhatIsLeftOfTheTrace) {
    m_trace.AddWorldBox(Vector(24, -10, -10), Vector(40, 10, 10), 1);                       // solid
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
        m_trace.ClearTracedRays();
        EXPECT_NEAR(C_explosion::probe_direction(Vector(0, 0, 0), d, c.length), c.answer, 1e-5f) << c.what;
        EXPECT_NEAR(d.x, c.after.x, 1e-5f) << c.what;
        EXPECT_NEAR(d.y, c.after.y, 1e-5f) << c.what;
        EXPECT_NEAR(d.z, c.after.z, 1e-5f) << c.what;
        ASSERT_EQ(m_trace.TracedRays().size(), 1u);
        EXPECT_EQ(m_trace.TracedRays()[0].mask, 1u);
    }
}

}  // namespace
