// Debris against the host's trace world: probing and caching planes, and
// stepping particles that rest on floors and bounce off everything else.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/particlecollision.h"
#include "entities/bullets.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"

namespace {

using Plane = CBaseSimpleCollision::CachedPlane;
constexpr int32_t kSolid = host::TraceWorld::kContentsSolid;

Plane MakePlane(const Vector& normal, float dist) {
    Plane plane;
    plane.m_vecNormal = normal;
    plane.m_flDist = dist;
    return plane;
}

class ParticleCollisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pEngineTrace = &m_engine.trace;
        g_pEngineRandom = &m_engine.random;
        g_pDebugOverlay = &m_engine.debugOverlay;
    }
    void TearDown() override {
        r_visualizetraces.SetIntValue(0);
        g_pEngineTrace = nullptr;
        g_pEngineRandom = nullptr;
        g_pDebugOverlay = nullptr;
    }

    // A floor whose top is z = 0 and a wall whose face is x = 100, facing -x.
    void BuildFloor() { m_engine.trace.AddWorldBox(Vector(-512, -512, -64), Vector(512, 512, 0), kSolid); }
    void BuildWall() { m_engine.trace.AddWorldBox(Vector(100, -512, -64), Vector(164, 512, 512), kSolid); }

    host::FakeEngine m_engine;
    CParticleCollision m_collision;
};

// ---------------------------------------------------------------------------
// Probes and the cache

TEST_F(ParticleCollisionTest, ProbesCacheEachSurfaceOnceWithTheCollisionMask) {
    BuildFloor();
    BuildWall();
    // No direction: six probes. Each falls under gravity, so the floor is
    // found by several of them but cached once; +x reaches the wall first.
    m_collision.Setup(Vector(90, 0, 20), nullptr, 40.0f, 60.0f, 800.0f, 0.5f);
    ASSERT_EQ(m_collision.PlaneCount(), 2);
    EXPECT_EQ(m_collision.PlaneAt(0).m_vecNormal, Vector(-1, 0, 0));
    EXPECT_FLOAT_EQ(m_collision.PlaneAt(0).m_flDist, -100.0f);
    EXPECT_EQ(m_collision.PlaneAt(1).m_vecNormal, Vector(0, 0, 1));
    EXPECT_FLOAT_EQ(m_collision.PlaneAt(1).m_flDist, 0.0f);
    for (int32_t i = 2; i < CBaseSimpleCollision::kMaxPlanes; ++i) {
        EXPECT_EQ(m_collision.PlaneAt(i).m_flDist, CBaseSimpleCollision::kEmptyPlane);
    }

    ASSERT_FALSE(m_engine.trace.TracedRays().empty());
    for (const host::TraceWorld::TracedRay& ray : m_engine.trace.TracedRays()) {
        EXPECT_EQ(ray.mask, 0x400Bu);
    }
}

TEST_F(ParticleCollisionTest, ADirectionProbesItAndBothWaysAlongItsRight) {
    // Open air and no gravity: every probe runs its eight steps and finds
    // nothing, which shows where each one went.
    const Vector direction(0, 1, 0);
    m_collision.Setup(Vector(0, 0, 0), &direction, 10.0f, 30.0f, 0.0f, 0.5f);
    EXPECT_EQ(m_collision.PlaneCount(), 0);
    const auto& rays = m_engine.trace.TracedRays();
    ASSERT_EQ(rays.size(), 24u);
    // Speed is the mean, 20: each quarter-second step covers 5 units.
    const Vector expected[3] = {Vector(0, 5, 0), Vector(5, 0, 0), Vector(-5, 0, 0)};
    for (int32_t probe = 0; probe < 3; ++probe) {
        SCOPED_TRACE(probe);
        const Vector& delta = rays[static_cast<size_t>(probe * 8)].ray.delta;
        EXPECT_NEAR(delta.x, expected[probe].x, 1e-4f);
        EXPECT_NEAR(delta.y, expected[probe].y, 1e-4f);
        EXPECT_NEAR(delta.z, expected[probe].z, 1e-4f);
    }
    // The eighth step of the first probe starts where the seventh ended.
    EXPECT_NEAR(rays[7].ray.start.y, 35.0f, 1e-3f);
}

TEST_F(ParticleCollisionTest, ProbeStepsFallFartherEachQuarterSecond) {
    // Speed 0, gravity 800: step k drops (k/4)^2 * 0.5 * 200 units below
    // where the step before ended.
    m_collision.ProbeForPlane(Vector(0, 0, 0), Vector(1, 0, 0), 0.0f, 800.0f);
    const auto& rays = m_engine.trace.TracedRays();
    ASSERT_EQ(rays.size(), 8u);
    for (int32_t k = 1; k <= 8; ++k) {
        const float quarter = 0.25f * static_cast<float>(k);
        EXPECT_NEAR(rays[static_cast<size_t>(k - 1)].ray.delta.z, -quarter * quarter * 100.0f, 1e-3f) << k;
    }
}

TEST_F(ParticleCollisionTest, VisualisedProbesAreDrawnRed) {
    BuildFloor();
    r_visualizetraces.SetIntValue(1);
    m_collision.ProbeForPlane(Vector(0, 0, 10), Vector(0, 0, -1), 24.0f, 0.0f);
    const auto& lines = m_engine.debugOverlay.Lines();
    ASSERT_EQ(lines.size(), 2u);  // 6 units per step: the second reaches the floor
    for (const auto& line : lines) {
        EXPECT_EQ(line.r, 255);
        EXPECT_EQ(line.g, 0);
        EXPECT_EQ(line.b, 0);
    }
    EXPECT_EQ(m_collision.PlaneCount(), 1);

    r_visualizetraces.SetIntValue(0);
    m_collision.ProbeForPlane(Vector(0, 0, 10), Vector(0, 0, -1), 24.0f, 0.0f);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(ParticleCollisionTest, ASeventhPlaneAndRepeatsAreDropped) {
    for (int32_t i = 0; i < 7; ++i) m_collision.CacheHitPlane(MakePlane(Vector(1, 0, 0), 10.0f * i));
    ASSERT_EQ(m_collision.PlaneCount(), 6);
    EXPECT_FLOAT_EQ(m_collision.PlaneAt(5).m_flDist, 50.0f);
    m_collision.CacheHitPlane(MakePlane(Vector(1, 0, 0), 0.0f));
    EXPECT_EQ(m_collision.PlaneCount(), 6);

    // The dropped plane at x = 60 stops nothing.
    TraceResult trace;
    m_collision.TraceLineAgainstPlanes(Vector(55, 0, 0), Vector(65, 0, 0), &trace, true);
    EXPECT_EQ(trace.fraction, 1.0f);

    m_collision.ClearPlanes();
    EXPECT_EQ(m_collision.PlaneCount(), 0);
    m_collision.CacheHitPlane(MakePlane(Vector(0, 0, 1), 0.0f));
    m_collision.CacheHitPlane(MakePlane(Vector(0, 0, 1), 0.0f));
    EXPECT_EQ(m_collision.PlaneCount(), 1);
}

TEST_F(ParticleCollisionTest, SegmentsAgainstCachedPlanes) {
    m_collision.CacheHitPlane(MakePlane(Vector(0, 0, 1), 0.0f));
    // A plane that really lies at distance -1 is a plane, not an empty slot.
    m_collision.CacheHitPlane(MakePlane(Vector(1, 0, 0), -1.0f));
    struct Case {
        const char* what;
        Vector start;
        Vector end;
        float fraction;  // 1: nothing crossed
        Vector normal;
    } cases[] = {
        {"down through the floor", Vector(0, 0, 10), Vector(0, 0, -10), 0.49f, Vector(0, 0, 1)},
        {"ending within the slack above it", Vector(0, 0, 10), Vector(0, 0, 0.005f), 10.0f / 9.995f - 0.01f,
         Vector(0, 0, 1)},
        {"ending just past the slack", Vector(0, 0, 10), Vector(0, 0, 0.02f), 1.0f, Vector()},
        {"starting in the slack below it", Vector(0, 0, -0.005f), Vector(0, 0, -10), 1.0f, Vector()},
        {"starting farther below", Vector(0, 0, -0.02f), Vector(0, 0, 10), 1.0f, Vector()},
        {"up from below", Vector(0, 0, -10), Vector(0, 0, 10), 1.0f, Vector()},
        {"along it", Vector(0, 0, 5), Vector(10, 0, 5), 1.0f, Vector()},
        {"through the plane at x = -1", Vector(3, 0, 5), Vector(-5, 0, 5), 0.49f, Vector(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceResult trace;
        trace.entity = reinterpret_cast<IHandleEntity*>(&trace);  // a stale hit must not survive
        m_collision.TraceLineAgainstPlanes(c.start, c.end, &trace, true);
        EXPECT_NEAR(trace.fraction, c.fraction, 1e-5f);
        EXPECT_EQ(trace.planeNormal, c.normal);
        EXPECT_EQ(trace.entity, nullptr);
        EXPECT_FALSE(trace.startsolid);
    }

    // The same crossing confirmed by a real trace: the world has no floor,
    // so the real trace finds nothing.
    TraceResult trace;
    m_collision.TraceLineAgainstPlanes(Vector(0, 0, 10), Vector(0, 0, -10), &trace, false);
    EXPECT_EQ(trace.fraction, 1.0f);
    EXPECT_EQ(m_engine.trace.TracedRays().size(), 1u);
}

// ---------------------------------------------------------------------------
// Stepping

TEST_F(ParticleCollisionTest, AParticleAtRestStaysInTheAir) {
    BuildFloor();
    m_collision.Setup(Vector(0, 0, 50), nullptr, 0.0f, 0.0f, 800.0f, 0.5f);
    const size_t traces = m_engine.trace.TracedRays().size();
    Vector position(0, 0, 50);
    Vector velocity(0, 0, 0);
    float spin = 3.0f;
    TraceResult trace;
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_FALSE(m_collision.StepCollidingParticle(position, velocity, &spin, 0.1f, &trace));
    }
    EXPECT_EQ(position, Vector(0, 0, 50));
    EXPECT_EQ(velocity, Vector(0, 0, 0));
    EXPECT_EQ(spin, 3.0f);
    EXPECT_EQ(m_engine.trace.TracedRays().size(), traces);
}

TEST_F(ParticleCollisionTest, OntoAFloorSlowFallsRestAndFastOnesBounce) {
    BuildFloor();
    struct Case {
        float fall;  // units/s, downwards
        bool bounces;
    } cases[] = {{40.0f, false}, {48.0f, false}, {60.0f, true}, {300.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fall);
        // No gravity, so the fall speed is exactly what the floor sees; the
        // probes fly straight at 100 units/s and only -z meets the floor.
        m_collision.Setup(Vector(0, 0, 1), nullptr, 50.0f, 150.0f, 0.0f, 0.5f);
        ASSERT_EQ(m_collision.PlaneCount(), 1);
        Vector position(0, 0, 1);
        Vector velocity(3, 0, -c.fall);
        float spin = 2.0f;
        TraceResult trace;
        const bool bounced = m_collision.StepCollidingParticle(position, velocity, &spin, 0.1f, &trace);
        EXPECT_EQ(bounced, c.bounces);
        // Stopped just in front of the floor, never in it.
        EXPECT_GT(position.z, 0.0f);
        EXPECT_LT(position.z, 1.0f);
        if (!c.bounces) {
            EXPECT_EQ(velocity, Vector(0, 0, 0));
            EXPECT_EQ(spin, 0.0f);
            continue;
        }
        EXPECT_EQ(spin, -0.5f);
        // Reflected upwards with 0.4 to 0.6 of the speed.
        EXPECT_GE(velocity.z, 0.4f * c.fall - 1e-3f);
        EXPECT_LE(velocity.z, 0.6f * c.fall + 1e-3f);
        EXPECT_NEAR(velocity.x / velocity.z, 3.0f / c.fall, 1e-4f);
    }
}

TEST_F(ParticleCollisionTest, AStepWithoutATraceMovesAsOneWithATraceAndTracesOnlyAtACrossing) {
    BuildFloor();
    m_collision.Setup(Vector(0, 0, 1), nullptr, 50.0f, 150.0f, 0.0f, 0.5f);
    ASSERT_EQ(m_collision.PlaneCount(), 1);
    struct Case {
        Vector position, velocity;
        bool crosses;
    } cases[] = {
        {Vector(0, 0, 50), Vector(10, 0, -40), false},  // ends 4 units above the floor
        {Vector(0, 0, 1), Vector(3, 0, -40), true},     // rests on it
        {Vector(0, 0, -10), Vector(0, 0, 40), false},   // starts behind it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position.z);
        Vector tracedPosition = c.position;
        Vector tracedVelocity = c.velocity;
        TraceResult trace;
        m_collision.StepCollidingParticle(tracedPosition, tracedVelocity, nullptr, 0.1f, &trace);

        m_engine.trace.Forget();
        Vector position = c.position;
        Vector velocity = c.velocity;
        m_collision.StepCollidingParticle(position, velocity, nullptr, 0.1f, nullptr);
        EXPECT_EQ(position, tracedPosition);
        EXPECT_EQ(velocity, tracedVelocity);
        EXPECT_EQ(m_engine.trace.TracedRays().empty(), !c.crosses);
        EXPECT_EQ(m_collision.CrossesCachedPlane(c.position, c.position + c.velocity * 0.1f), c.crosses);
    }
}

TEST_F(ParticleCollisionTest, ABounceKeepsTheDrawnShareOfTheReflectedVelocity) {
    BuildFloor();
    m_collision.Setup(Vector(0, 0, 1), nullptr, 100.0f, 100.0f, 0.0f, 0.3f);
    m_engine.random.QueueFloat(0.25f);
    Vector position(0, 0, 1);
    Vector velocity(0, 0, -60);
    TraceResult trace;
    ASSERT_TRUE(m_collision.StepCollidingParticle(position, velocity, nullptr, 0.1f, &trace));
    EXPECT_FLOAT_EQ(velocity.z, 15.0f);
    EXPECT_EQ(m_engine.random.QueuedFloats(), 0);
}

TEST_F(ParticleCollisionTest, AWallBouncesEvenTheSlowest) {
    BuildWall();
    m_collision.Setup(Vector(99, 0, 100), nullptr, 100.0f, 100.0f, 0.0f, 0.5f);
    ASSERT_EQ(m_collision.PlaneCount(), 1);
    Vector position(99, 0, 100);
    Vector velocity(20, 0, 0);
    float spin = -8.0f;
    TraceResult trace;
    EXPECT_TRUE(m_collision.StepCollidingParticle(position, velocity, &spin, 0.1f, &trace));
    EXPECT_LT(position.x, 100.0f);
    EXPECT_LT(velocity.x, 0.0f);
    EXPECT_EQ(spin, 2.0f);
    EXPECT_EQ(trace.planeNormal, Vector(-1, 0, 0));
}

TEST_F(ParticleCollisionTest, GravityPullsAFreeParticleDown) {
    m_collision.Setup(Vector(0, 0, 0), nullptr, 0.0f, 0.0f, 800.0f, 0.5f);
    Vector position(0, 0, 100);
    Vector velocity(10, 0, 0);
    TraceResult trace;
    EXPECT_FALSE(m_collision.StepCollidingParticle(position, velocity, nullptr, 0.1f, &trace));
    EXPECT_FLOAT_EQ(velocity.z, -80.0f);
    EXPECT_FLOAT_EQ(position.x, 1.0f);
    EXPECT_FLOAT_EQ(position.z, 92.0f);
}

TEST_F(ParticleCollisionTest, WithoutACachedPlaneParticlesFlyThroughTheWorld) {
    // The probes ran in open air; the floor came later.
    m_collision.Setup(Vector(0, 0, 10), nullptr, 0.0f, 0.0f, 0.0f, 0.5f);
    ASSERT_EQ(m_collision.PlaneCount(), 0);
    BuildFloor();
    m_engine.trace.Forget();
    Vector position(0, 0, 10);
    Vector velocity(0, 0, -200);
    TraceResult trace;
    EXPECT_FALSE(m_collision.StepCollidingParticle(position, velocity, nullptr, 0.1f, &trace));
    EXPECT_EQ(position, Vector(0, 0, -10));
    EXPECT_TRUE(m_engine.trace.TracedRays().empty());
}

TEST_F(ParticleCollisionTest, ACachedPlaneTheWorldDoesNotConfirmStopsNothing) {
    // Cached by hand where the world has no surface.
    m_collision.Setup(Vector(0, 0, 10), nullptr, 0.0f, 0.0f, 0.0f, 0.5f);
    m_collision.CacheHitPlane(MakePlane(Vector(0, 0, 1), 0.0f));
    Vector position(0, 0, 10);
    Vector velocity(0, 0, -200);
    TraceResult trace;
    m_engine.trace.Forget();
    EXPECT_FALSE(m_collision.StepCollidingParticle(position, velocity, nullptr, 0.1f, &trace));
    EXPECT_EQ(position, Vector(0, 0, -10));
    ASSERT_EQ(m_engine.trace.TracedRays().size(), 1u);
    EXPECT_EQ(m_engine.trace.TracedRays()[0].mask, 0x400Bu);

    // A step that crosses no cached plane makes no trace at all.
    m_engine.trace.Forget();
    velocity = Vector(0, 0, -1);
    m_collision.StepCollidingParticle(position, velocity, nullptr, 0.1f, &trace);
    EXPECT_TRUE(m_engine.trace.TracedRays().empty());
}

}  // namespace
