// The movie explosion: fifty emitters started at the entity, the three
// seconds they shed particles for, the one second each particle lives, and
// how the particles are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/c_movieexplosion.h"
#include "frame/datachangedqueue.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "math/crtrand.h"
#include "support/effectparticles.h"
#include "tests/effects/particlefixture.h"
#include "tests/entities/enginebinding.h"

namespace {

// Creates the explosion as a networked entity through the fake network layer, so that it starts
// the way a server-sent one does. Tests then step it directly with Update or through the particle
// manager.
class MovieExplosionTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        qmtest::BindEngineInterfaces(m_engine);
        // Registered before any entity exists, because the explosion looks its material up when it
        // starts.
        m_engine.materialSystem.AddMaterial("particle/particle_sphere");
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
        // A fixed seed gives the emitters the same random velocities on every run.
        CRT_SRand(11);
    }
    void TearDown() override {
        // The entity goes first and the queue is emptied after it, while the manager and the
        // engine interfaces are still in place; the interfaces are unbound only once the effects
        // are gone.
        net.ReleaseEntity(1);
        DataChangedQueue_Deliver();
        ParticleMgr()->RemoveAllEffects();
        qmtest::UnbindEngineInterfaces();
        ParticleTest::TearDown();
    }
    // Makes the explosion at entity index 1, the index TearDown releases, so a test should call
    // this once. The result is null if the entity is of another class, hence the check in each
    // caller.
    C_MovieExplosion* Make(const Vector& origin) {
        auto* e = dynamic_cast<C_MovieExplosion*>(
            net.CreateEntity("MovieExplosion", 1, 1,
                             {host::ServerProp::Table(
                                 "baseclass", {host::ServerProp::Table(
                                                  "baseclass", {host::ServerProp::Vec("m_vecOrigin", origin.x,
                                                                                      origin.y, origin.z)})})}));
        // Creation only queues the change notice. The emitters start when it is delivered, and the
        // tests rely on that having happened.
        DataChangedQueue_Deliver();
        return e;
    }
    // The cast holds because this binding contains only the explosion's own particles. The
    // pointers are good until the next step that may remove particles.
    static std::vector<MovieExplosionParticle*> Particles(C_MovieExplosion* e) {
        std::vector<MovieExplosionParticle*> out;
        for (Particle* p : effecttest::ParticlesOf(&e->GetBinding()))
            out.push_back(static_cast<MovieExplosionParticle*>(p));
        return out;
    }

    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

TEST_F(MovieExplosionTest, StartsFiftyEmittersAtTheEntityWithTheSphereMaterial) {
    C_MovieExplosion fresh;
    EXPECT_FLOAT_EQ(fresh.EmitterAt(0).m_Lifetime, -1.0f);
    EXPECT_EQ(fresh.Manager(), nullptr);
    fresh.Update(1.0f);  // not started: nothing happens
    EXPECT_EQ(fresh.GetBinding().GetLiveParticleCount(), 0);

    C_MovieExplosion* e = Make(Vector(10, 20, 30));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Manager(), ParticleMgr());
    EXPECT_EQ(e->GetBinding().GetMgr(), ParticleMgr());
    EXPECT_NE(e->Material(), nullptr);
    // The range checks alone would pass if every velocity were zero.
    bool anyMoving = false;
    for (int32_t i = 0; i < C_MovieExplosion::kNumEmitters; ++i) {
        const C_MovieExplosion::Emitter& em = e->EmitterAt(i);
        EXPECT_EQ(em.m_Pos, Vector(10, 20, 30));
        EXPECT_FLOAT_EQ(em.m_Lifetime, 1.0f / 15.0f);
        EXPECT_FLOAT_EQ(em.m_NextSpawnTime, 0.0f);
        for (float c : {em.m_Velocity.x, em.m_Velocity.y, em.m_Velocity.z}) {
            EXPECT_GE(c, -200.0f);
            EXPECT_LE(c, 200.0f);
            anyMoving = anyMoving || c != 0.0f;
        }
    }
    EXPECT_TRUE(anyMoving);
}

TEST_F(MovieExplosionTest, EmittersSlowAndShedAParticleEveryFifteenthOfASecond) {
    C_MovieExplosion* e = Make(Vector());
    ASSERT_NE(e, nullptr);
    // A copy, since each update slows the emitter.
    const Vector v0 = e->EmitterAt(3).m_Velocity;
    // The timers start at 0: every emitter sheds one particle at once.
    e->Update(0.05f);
    EXPECT_EQ(e->GetBinding().GetLiveParticleCount(), 50);
    // The timer counts down: at 0 it spawns, gains 1/15 and then stands 0.05 lower, at about
    // 0.0167.
    EXPECT_FLOAT_EQ(e->EmitterAt(3).m_NextSpawnTime, 1.0f / 15.0f - 0.05f);
    // The emitter moves by its full starting velocity; the drag of 0.9 is applied after the move.
    EXPECT_NEAR(e->EmitterAt(3).m_Pos.x, v0.x * 0.05f, 1e-4f);
    EXPECT_NEAR(e->EmitterAt(3).m_Velocity.x, v0.x * 0.9f, 1e-4f);
    // Each particle carries a fifth of its emitter's velocity (taken after
    // the drag) plus up to 20 either way.
    for (MovieExplosionParticle* p : Particles(e)) {
        // Update creates particles but does not age them; that is left to the particle simulation.
        EXPECT_FLOAT_EQ(p->m_flAge, 0.0f);
        bool fromSomeEmitter = false;
        for (int32_t i = 0; i < C_MovieExplosion::kNumEmitters && !fromSomeEmitter; ++i) {
            const C_MovieExplosion::Emitter& em = e->EmitterAt(i);
            // An exact match works because a particle starts at the position its emitter has just
            // moved to.
            if (!(p->m_Pos == em.m_Pos)) continue;
            fromSomeEmitter = std::fabs(p->m_vVelocity.x - 0.2f * em.m_Velocity.x) <= 20.0f &&
                              std::fabs(p->m_vVelocity.z - 0.2f * em.m_Velocity.z) <= 20.0f;
        }
        EXPECT_TRUE(fromSomeEmitter);
    }
    // 0.05 s more passes the next spawn time once; the drag is per update.
    e->Update(0.05f);
    EXPECT_EQ(e->GetBinding().GetLiveParticleCount(), 100);
    EXPECT_NEAR(e->EmitterAt(3).m_Velocity.x, v0.x * 0.81f, 1e-3f);
    // About 0.0167 - 0.05 falls below zero, one particle is shed, and adding 1/15 leaves about
    // 0.0333.
    EXPECT_NEAR(e->EmitterAt(3).m_NextSpawnTime, 2.0f / 15.0f - 0.1f, 1e-6f);
    // Brightness follows a sine of the elapsed time that peaks at 1.5 seconds.
    EXPECT_NEAR(e->Brightness(), std::sin(0.1f * 1.0471967f), 1e-6f);
}

TEST_F(MovieExplosionTest, EndsAfterThreeSecondsAndItsParticlesLiveOneSecond) {
    C_MovieExplosion* e = Make(Vector());
    ASSERT_NE(e, nullptr);
    int32_t lastCount = 0;
    float t = 0.0f;
    // 0.05 s frames through the manager: the update, then the particles.
    for (int32_t frame = 0; frame < 60; ++frame) {
        ParticleMgr()->Simulate(0.05f);
        t += 0.05f;
        for (MovieExplosionParticle* p : Particles(e)) EXPECT_LE(p->m_flAge, 1.0f);
        lastCount = e->GetBinding().GetLiveParticleCount();
    }
    EXPECT_NEAR(e->Elapsed(), 3.0f, 1e-4f);
    // Fifteen a second from each emitter over the last second.
    EXPECT_GE(lastCount, 50 * 14);
    // About 50 x 15 = 750 are alive; the bounds of 700 and 800 allow each emitter one particle
    // either way for rounding at the edges of the second.
    EXPECT_LE(lastCount, 50 * 16);

    // Past three seconds nothing new comes and the last ones age out.
    const Vector emitterBefore = e->EmitterAt(0).m_Pos;
    ParticleMgr()->Simulate(0.05f);
    EXPECT_LE(e->GetBinding().GetLiveParticleCount(), lastCount);
    // The emitters stop moving as well, not just shedding.
    EXPECT_EQ(e->EmitterAt(0).m_Pos, emitterBefore);
    // With the frame above this makes twenty, one full second, so even the youngest particle has
    // expired.
    for (int32_t frame = 0; frame < 19; ++frame) ParticleMgr()->Simulate(0.05f);
    EXPECT_EQ(e->GetBinding().GetLiveParticleCount(), 0);
}

TEST_F(MovieExplosionTest, ParticlesGlowUpAndDownWithTheExplosionsBrightness) {
    C_MovieExplosion* e = Make(Vector(0, 0, -100));
    ASSERT_NE(e, nullptr);
    e->Update(1.5f);  // brightness sin(pi / 2) = 1, one particle per emitter... and more
    ASSERT_GT(e->GetBinding().GetLiveParticleCount(), 0);
    EXPECT_NEAR(e->Brightness(), 1.0f, 1e-4f);
    // New particles have age 0 and would not show; half their lifetime puts the particle's own
    // factor at its peak too.
    for (MovieExplosionParticle* p : Particles(e)) p->m_flAge = 0.5f;  // sin = 1

    Mesh().ClearDraws();
    NextDrawSorts(false);
    e->GetBinding().DrawModel(1);
    ASSERT_GT(Mesh().DrawCount(), 0);
    const host::FakeMeshVertex& v = Mesh().DrawAt(0).vertices.at(0);
    EXPECT_EQ(v.Red(), 255);
    // Half of 255 is 127.5, so either rounding is accepted.
    EXPECT_NEAR(v.Green(), 127, 1);
    EXPECT_EQ(v.Blue(), 0);
    EXPECT_EQ(v.Alpha(), 255);

    // At birth and at the end of its second a particle is invisible.
    for (MovieExplosionParticle* p : Particles(e)) p->m_flAge = 0.0f;
    Mesh().ClearDraws();
    NextDrawSorts(false);
    e->GetBinding().DrawModel(1);
    size_t vertices = 0;
    // Counts vertices rather than draws, so an empty mesh does not matter: invisible particles
    // must emit no geometry at all.
    for (int32_t i = 0; i < Mesh().DrawCount(); ++i) vertices += Mesh().DrawAt(i).vertices.size();
    EXPECT_EQ(vertices, 0u);
}

TEST_F(MovieExplosionTest, AFullParticleBudgetStopsTheEmittersWithoutRunningUpADebt) {
    particletest::RecordingEffect hog;
    // Takes particles until the manager refuses one. The effect stays in scope, so the budget is
    // still full during the update.
    while (hog.Add(0.0f, 0)) {
    }
    C_MovieExplosion* e = Make(Vector());
    ASSERT_NE(e, nullptr);
    e->Update(1.0f);
    EXPECT_EQ(e->GetBinding().GetLiveParticleCount(), 0);
    // The refused particles are dropped, not owed to the next update.
    EXPECT_FLOAT_EQ(e->EmitterAt(0).m_NextSpawnTime, 1.0f / 15.0f);
}

TEST_F(MovieExplosionTest, ABadFrameTimeChangesNothing) {
    C_MovieExplosion* e = Make(Vector());
    ASSERT_NE(e, nullptr);
    // NaN compares false with everything, so a plain test for a negative time would let it
    // through.
    for (float dt : {std::nanf(""), -1.0f, INFINITY}) e->Update(dt);
    EXPECT_FLOAT_EQ(e->Elapsed(), 0.0f);
    EXPECT_EQ(e->GetBinding().GetLiveParticleCount(), 0);
    // Any valid update would have spawned at once from this timer, so 0 shows that the call
    // stopped before the emitters.
    EXPECT_FLOAT_EQ(e->EmitterAt(0).m_NextSpawnTime, 0.0f);
}

}  // namespace
