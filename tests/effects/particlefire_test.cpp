// The creeping fire: its first ray, the spread along the boundary between
// solid and open space, the limit of 128 points, and the flames each point
// sends up.
#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <vector>

#include "effects/c_particlefire.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "math/crtrand.h"
#include "support/effectparticles.h"
#include "tests/effects/particlefixture.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;
// The fire's own interval: one Update of this length makes exactly one retry of the first ray, or
// one spreading step, come due.
constexpr float kStep = 1.0f / 15.0f;

class ParticleFireTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineTrace = &m_engine.trace;
        m_engine.materialSystem.AddMaterial("particle/particle_fire");
        // A fixed seed makes the random draws repeat, so a failure can be reproduced.
        CRT_SRand(5);
    }
    // Undoes SetUp in reverse. The entity goes first, its queued changes are delivered and the
    // effects removed while the engine interfaces are still bound; unbinding sooner would leave
    // that work without them.
    void TearDown() override {
        net.ReleaseEntity(1);
        DataChangedQueue_Deliver();
        ParticleMgr()->RemoveAllEffects();
        g_pEngineTrace = nullptr;
        qmtest::UnbindEngineInterfaces();
        ParticleTest::TearDown();
    }
    // A fire whose first ray runs from `origin` along `direction`.
    C_ParticleFire* Make(const Vector& origin, const Vector& direction) {
        // The cast gives null if creation fails or yields another class, so callers assert on the
        // result before using it.
        auto* fire = dynamic_cast<C_ParticleFire*>(net.CreateEntity(
            "CParticleFire", 1, 1,
            {ServerProp::Vec("m_vOrigin", origin.x, origin.y, origin.z),
             ServerProp::Vec("m_vDirection", direction.x, direction.y, direction.z)}));
        // Delivered here so that callers get a fire that is ready to use: the first fire test
        // reads its manager and material before any update.
        DataChangedQueue_Deliver();
        return fire;
    }
    // The fire's own update alone, as the manager would call it.
    static void Run(C_ParticleFire* fire, int32_t steps, float dt = kStep) {
        for (int32_t i = 0; i < steps; ++i) fire->Update(dt);
    }

    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

TEST(ParticleFireTables, OppositeDirectionsPairUpAndTheRampsRunRedToYellowAndOliveToBlack) {
    // Entry n and entry 7 - n cancel out, as 0 with 7 or 3 with 4. That pairing gives the way back
    // from a new point, which the creeping test follows.
    for (int32_t n = 0; n < firetables::kNumDirections; ++n) {
        const Vector& d = firetables::kDirections[n];
        EXPECT_EQ(d + firetables::kDirections[7 - n], Vector(0, 0, 0)) << n;
        EXPECT_EQ(std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z), 3.0f) << n;
    }
    EXPECT_EQ(firetables::kRamps[0][0], Vector(1, 0, 0));
    EXPECT_EQ(firetables::kRamps[0][1], Vector(1, 1, 0));
    EXPECT_EQ(firetables::kRamps[1][0], Vector(0.5f, 0.5f, 0));
    EXPECT_EQ(firetables::kRamps[1][1], Vector(0, 0, 0));
    EXPECT_FLOAT_EQ(firetables::kPointOffset, 19.0f);
}

TEST_F(ParticleFireTest, AFireWhoseFirstRayMissesRetriesEveryFifteenthOfASecondAndNeverStarts) {
    C_ParticleFire* fire = Make(Vector(0, 0, 100), Vector(0, 0, -1));
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->Manager(), ParticleMgr());
    EXPECT_NE(fire->Material(), nullptr);
    // Drops whatever was traced during creation, so the counts below start at the first update.
    m_engine.trace.Forget();

    // The timer starts at 0: the first update traces at once and again when
    // a whole interval has passed; after that once per interval.
    fire->Update(kStep * 0.5f);
    EXPECT_EQ(m_engine.trace.TracedRays().size(), 1u);
    fire->Update(kStep * 0.25f);
    EXPECT_EQ(m_engine.trace.TracedRays().size(), 1u);
    fire->Update(kStep * 0.25f);
    // The quarters add up: 0.5 + 0.25 + 0.25 is one whole interval since the first trace, so the
    // second falls due here and not at 0.75.
    EXPECT_EQ(m_engine.trace.TracedRays().size(), 2u);
    Run(fire, 10);
    // Two traces so far plus one for each of the ten full intervals.
    EXPECT_EQ(m_engine.trace.TracedRays().size(), 12u);
    EXPECT_EQ(fire->PointCount(), 0);
    EXPECT_EQ(fire->GetBinding().GetLiveParticleCount(), 0);

    const host::TraceWorld::TracedRay& ray = m_engine.trace.TracedRays().back();
    EXPECT_EQ(ray.mask, 0x400Bu);
    EXPECT_EQ(ray.ray.start, Vector(0, 0, 100));
    // The direction is scaled to a reach of 1000 units, so this ray ends at z = -900.
    EXPECT_EQ(ray.ray.delta, Vector(0, 0, -1000));
}

TEST_F(ParticleFireTest, TheFirstPointStandsNineteenUnitsOffTheSurfaceTheRayMet) {
    m_engine.trace.AddWorldBox(Vector(-500, -500, -100), Vector(500, 500, 0), 1);
    C_ParticleFire* fire = Make(Vector(0, 0, 100), Vector(0, 0, -1));
    ASSERT_NE(fire, nullptr);
    // No time needs to pass, because the timer starts at 0 and the first ray is already due.
    fire->Update(0.0f);
    ASSERT_EQ(fire->PointCount(), 1);
    // The ray meets the floor's top at z = 0, and the point is moved 19 units along the upward
    // normal.
    EXPECT_EQ(fire->PointAt(0).m_Pos, Vector(0, 0, 19));
    // Unlike a point made by spreading, the first has no neighbour it came from, so no direction
    // starts out marked.
    EXPECT_EQ(fire->PointAt(0).m_DirectionsTested, 0);
    EXPECT_FLOAT_EQ(fire->PointAt(0).m_Lifetime, 1.0f);
    // Its first flame comes at once.
    EXPECT_EQ(fire->GetBinding().GetLiveParticleCount(), 1);
}

TEST_F(ParticleFireTest, ACandidateWhollyInSolidOrInOpenAirIsRejectedWithItsDirectionMarked) {
    struct Case {
        const char* what;
        std::vector<std::pair<Vector, Vector>> boxes;
    };
    const Case cases[] = {
        // A small plate: every candidate's eight corners are in the open.
        {"open", {{Vector(-1, -1, -1), Vector(1, 1, 0)}}},
        // A floor and, just above it, a ceiling the first point lands in:
        // every candidate's eight corners are solid.
        {"buried", {{Vector(-500, -500, -500), Vector(500, 500, 0)}, {Vector(-500, -500, 5), Vector(500, 500, 500)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restarting the fixture by hand releases the previous case's fire, so Make can create
        // entity 1 again. GoogleTest's own TearDown still runs after the last case.
        ParticleFireTest::TearDown();
        ParticleFireTest::SetUp();
        for (const auto& box : c.boxes) m_engine.trace.AddWorldBox(box.first, box.second, 1);
        C_ParticleFire* fire = Make(Vector(0, 0, 2), Vector(0, 0, -1));
        ASSERT_NE(fire, nullptr);
        fire->Update(0.0f);
        ASSERT_EQ(fire->PointCount(), 1);
        // One step of fifty attempts: every direction drawn is marked.
        fire->Update(kStep);
        // Bit n stands for kDirections[n]. One step may not draw all eight, so here the mask just
        // has to be non-zero; after thirty more steps it must be 0xFF.
        const uint8_t afterOne = fire->PointAt(0).m_DirectionsTested;
        EXPECT_NE(afterOne, 0);
        Run(fire, 30);
        EXPECT_EQ(fire->PointCount(), 1);
        EXPECT_EQ(fire->PointAt(0).m_DirectionsTested, 0xFF);
        EXPECT_EQ(afterOne & ~fire->PointAt(0).m_DirectionsTested, 0) << "marks are never cleared";
    }
}

TEST_F(ParticleFireTest, TheFireCreepsAlongTheFloorOnePointPerStepAndStopsAt128) {
    m_engine.trace.AddWorldBox(Vector(-5000, -5000, -500), Vector(5000, 5000, 0), 1);
    C_ParticleFire* fire = Make(Vector(0, 0, 100), Vector(0, 0, -1));
    ASSERT_NE(fire, nullptr);
    fire->Update(0.0f);
    ASSERT_EQ(fire->PointCount(), 1);

    // The cap of 400 steps ends the loop if spreading stalls. Reaching 128 from the first point
    // takes 127 successful steps, which leaves room for steps that add nothing.
    for (int32_t step = 0; step < 400 && fire->PointCount() < C_ParticleFire::kMaxFirePoints; ++step) {
        const int32_t before = fire->PointCount();
        fire->Update(kStep);
        ASSERT_LE(fire->PointCount(), before + 1) << "one point per step at most";
        if (fire->PointCount() == before) continue;
        // The new point was a candidate next to an existing point, with only
        // the way back marked.
        const C_ParticleFire::FirePoint& added = fire->PointAt(before);
        // Points are appended, so the old count is the new point's index. Exactly one mark must be
        // set, or the search for the lowest set bit below could run past the end.
        const std::bitset<8> marked(added.m_DirectionsTested);
        ASSERT_EQ(marked.count(), 1u);
        int32_t back = 0;
        while (!marked[static_cast<size_t>(back)]) ++back;
        // Going one spread distance along the marked direction must land on the parent. From the
        // first point at z = 19, a step down gives z = 4, and the way back up adds 15 again. These
        // are whole numbers, so the exact comparison below holds.
        const Vector from = added.m_Pos + firetables::kDirections[back] * firetables::kSpreadDistance;
        bool found = false;
        // Stops short of index `before`, so the new point cannot be matched with itself.
        for (int32_t i = 0; i < before && !found; ++i) found = fire->PointAt(i).m_Pos == from;
        EXPECT_TRUE(found) << "step " << step;
        // On the floor's boundary: the candidate's corners straddle z = 0.
        EXPECT_TRUE(added.m_Pos.z == 4.0f || added.m_Pos.z == -11.0f) << added.m_Pos.z;
    }
    ASSERT_EQ(fire->PointCount(), C_ParticleFire::kMaxFirePoints);

    // At 128 the spreading stops, the burning goes on.
    const int32_t queries = m_engine.trace.PointContentsQueries();
    Run(fire, 30);
    EXPECT_EQ(fire->PointCount(), C_ParticleFire::kMaxFirePoints);
    // An unchanged count shows that a full fire does not even test candidates, rather than testing
    // and discarding them.
    EXPECT_EQ(m_engine.trace.PointContentsQueries(), queries);
    // More flames than points means that points go on emitting while their earlier flames are
    // still alive.
    EXPECT_GT(fire->GetBinding().GetLiveParticleCount(), C_ParticleFire::kMaxFirePoints);
}

TEST_F(ParticleFireTest, FlamesRiseAlongAnEasedPathAndDieAfterTwoSeconds) {
    m_engine.trace.AddWorldBox(Vector(-10, -10, -1), Vector(10, 10, 0), 1);
    C_ParticleFire* fire = Make(Vector(0, 0, 2), Vector(0, 0, -1));
    ASSERT_NE(fire, nullptr);
    fire->Update(0.0f);
    ASSERT_EQ(fire->GetBinding().GetLiveParticleCount(), 1);
    // The unchecked cast relies on this binding holding nothing but FireParticle objects.
    auto* flame = static_cast<FireParticle*>(effecttest::ParticlesOf(&fire->GetBinding()).at(0));
    EXPECT_EQ(flame->m_StartPos, Vector(0, 0, 19));
    EXPECT_GE(flame->m_Direction.x, 0.0f);
    EXPECT_LE(flame->m_Direction.x, 7.5f);
    EXPECT_GE(flame->m_Direction.z, 15.0f);
    EXPECT_LE(flame->m_Direction.z, 22.5f);
    EXPECT_LE(flame->m_iRamp, 1);

    // Stepped alone (the emitter not updated): halfway up at one second.
    CParticleEffectBinding& binding = fire->GetBinding();
    binding.SimulateParticles(0.5f);
    binding.SimulateParticles(0.5f);
    // m_Direction is the whole displacement over the flame's life, not a velocity. The eased share
    // is 1 - (cos(t * pi / 2) + 1) / 2, which is 0.5 at one second and 1 at two. With a z of 20,
    // the flame climbs from 19 to 29 and then to 39.
    EXPECT_NEAR(flame->m_Pos.z, 19.0f + flame->m_Direction.z * 0.5f, 1e-3f);
    binding.SimulateParticles(1.0f);
    EXPECT_EQ(binding.GetLiveParticleCount(), 1) << "still alive at exactly two seconds";
    EXPECT_NEAR(flame->m_Pos.z, 19.0f + flame->m_Direction.z, 1e-3f);
    // The limit is exclusive: a flame dies once its age exceeds two seconds. The pointer must not
    // be read after this step.
    binding.SimulateParticles(0.01f);
    EXPECT_EQ(binding.GetLiveParticleCount(), 0);
}

TEST_F(ParticleFireTest, AFlameIsInvisibleAtBirthAndFullAtOneSecond) {
    // A thin plate well in front of the view: the fire cannot spread from it.
    m_engine.trace.AddWorldBox(Vector(-10, -10, -121), Vector(10, 10, -120), 1);
    // The ray meets the plate at z = -120, so the point stands at z = -101, in front of an
    // identity view that looks down -z from the origin.
    C_ParticleFire* fire = Make(Vector(0, 0, -98), Vector(0, 0, -1));
    ASSERT_NE(fire, nullptr);
    Matrix4x4 identity;
    Matrix4x4_SetIdentity(identity);
    m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
    m_engine.materialSystem.LoadMatrix(identity);
    fire->Update(0.0f);
    ASSERT_EQ(fire->GetBinding().GetLiveParticleCount(), 1);
    auto* flame = static_cast<FireParticle*>(effecttest::ParticlesOf(&fire->GetBinding()).at(0));

    struct Case {
        float age;
        bool drawn;
        float alpha;
    };
    for (const Case& c : {Case{0.0f, false, 0.0f}, Case{1.0f, true, 1.0f}, Case{0.5f, true, 0.5f}}) {
        SCOPED_TRACE(c.age);
        // Age and ramp are set directly, which avoids simulating up to each age and replaces the
        // randomly chosen ramp with a known one.
        flame->m_Lifetime = c.age;
        flame->m_iRamp = 0;
        Mesh().ClearDraws();
        NextDrawSorts(false);
        fire->GetBinding().DrawModel(1);
        std::vector<host::FakeMeshVertex> vs;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            vs.insert(vs.end(), Mesh().DrawAt(i).vertices.begin(), Mesh().DrawAt(i).vertices.end());
        // At age 0 the flame must submit no vertices at all, not merely transparent ones.
        ASSERT_EQ(!vs.empty(), c.drawn);
        if (!c.drawn) continue;
        // Opacity follows a cosine with twice the frequency of the rise: 0 at birth, 0.5 at half a
        // second, 1 at one second. The tolerance of 1.5 allows for rounding to a byte.
        const float alpha = 1.0f - (std::cos(c.age * 3.14159f) + 1.0f) * 0.5f;
        EXPECT_NEAR(vs[0].Alpha(), alpha * 255.0f, 1.5f);
        // Ramp 0 runs red to yellow with the rise.
        const float f = 1.0f - (std::cos(c.age * 1.570795f) + 1.0f) * 0.5f;
        EXPECT_EQ(vs[0].Red(), 255);
        // Both ends of ramp 0 have full red, so green alone shows the blend: about 37 at half a
        // second, where f is 0.146, and 127.5 at one second.
        EXPECT_NEAR(vs[0].Green(), f * 255.0f, 1.5f);
    }
}

}  // namespace
