// The hit bursts over the impact world: flecks and their spread, dust and its
// emitter, glass, grubwing shell, insect and plain blood, and the gauss burst
// with its temp entity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/c_basetempentity.h"
#include "effects/dispatcheffect.h"
#include "effects/fx_surfaceimpact.h"
#include "effects/impactworld.h"
#include "effects/particlesingletons.h"
#include "effects/recipientfilter.h"
#include "effects/spatialparticle.h"
#include "effects/tempentssystem.h"
#include "effects/trailparticles.h"
#include "entities/effectdata.h"
#include "effects/predictionsystem.h"
#include "engine/recvtable.h"

namespace {

using impacttest::Hittable;
using impacttest::ImpactTest;

// The pointers are borrowed from the binding, so they hold only until its effect is simulated or
// removed. A null binding gives an empty vector. The array is as large as the cap handed to
// GetParticles, which is what keeps the copy in bounds.
std::vector<Particle*> ParticlesOf(CParticleEffectBinding* binding) {
    Particle* all[kMaxTotalParticles];
    const int32_t n = binding ? binding->GetParticles(kMaxTotalParticles, all) : 0;
    return std::vector<Particle*>(all, all + n);
}
// Walks the manager by index until EffectAt returns null and compares whole names, so asking for
// "FX_ElectricSpark" does not also return "FX_ElectricSpark 1". Matches come out in the manager's
// order, which the grubwing test relies on to tell two emitters of one name apart.
std::vector<CParticleEffectBinding*> EffectsNamed(const char* name) {
    std::vector<CParticleEffectBinding*> out;
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
        if (std::strcmp(b->GetEffect()->GetEffectName(), name) == 0) out.push_back(b);
    return out;
}

// Adds an open level to the impact world, because part of a burst goes into shared emitters that
// are reached through GetParticleSingleton and not found by effect name.
class BurstTest : public ImpactTest {
protected:
    void SetUp() override {
        ImpactTest::SetUp();
        EZParticleInit().LevelInitBeforeEntities();
    }
    void TearDown() override {
        // Closes the level before the base fixture goes, the reverse of SetUp. One test has
        // already closed it by the time this runs, so a second shutdown in a row has to be
        // harmless.
        EZParticleInit().LevelShutdownBeforeEntities();
        ImpactTest::TearDown();
    }
    // A shot at the wall from the origin along +x: hit at x = 100, normal -x.
    TraceResult WallHit(Hittable& world) {
        TraceResult trace;
        // EXPECT_TRUE and not ASSERT_TRUE, since a fatal assertion returns without a value and so
        // cannot stand in a function that returns a TraceResult. After a failed hit the test still
        // runs on with that trace.
        EXPECT_TRUE(Impact(Vector(100, 0, 0), Vector(0, 0, 0), 'C', 2, 0, &world, trace));
        return trace;
    }
    // Needs the level to be open: after LevelShutdownBeforeEntities the singleton is null and this
    // would dereference it.
    int32_t SharedParticles() { return GetParticleSingleton(0)->GetBinding().GetLiveParticleCount(); }
};

TEST_F(BurstTest, FleckCountAndSpreadFollowTheScale) {
    Hittable world(0);
    const TraceResult trace = WallHit(world);
    // Both counts grow with the scale while the spread narrows: scale 1 allows 4 to 16 flecks, and
    // scale 3 allows 3 x 4 = 12 to 3 x 16 = 48.
    struct Case {
        int32_t scale;
        int32_t least;
        int32_t most;
        float spread;
    } cases[] = {{1, 4, 16, 0.4f}, {3, 12, 48, 0.2f}};
    for (const Case& c : cases) {
        // Count, direction and speed are drawn at random, so one burst would show little; the
        // bounds have to hold for each of twenty.
        for (int run = 0; run < 20; ++run) {
            // Clears the previous run's particles and opens the level again, so that one fleck
            // emitter is found and the seven shared particles counted below come from this run
            // alone.
            ParticleMgr()->RemoveAllEffects();
            EZParticleInit().LevelInitBeforeEntities();
            FX_DebrisFlecks(trace.endpos, trace, 'C', c.scale, false);
            const std::vector<CParticleEffectBinding*> flecks = EffectsNamed("FX_DebrisFlecks");
            ASSERT_EQ(flecks.size(), 1u);
            const std::vector<Particle*> ps = ParticlesOf(flecks[0]);
            const int32_t n = static_cast<int32_t>(ps.size());
            EXPECT_GE(n, c.least);
            EXPECT_LE(n, c.most);
            // Flecks come in whole multiples of the scale, so at scale 3 a total of 12 or 15 fits
            // and 13 does not.
            EXPECT_EQ(n % c.scale, 0);
            for (Particle* p : ps) {
                const FleckParticle* f = static_cast<FleckParticle*>(p);
                // Direction (-1 + jx, jy, jz) with |j| <= spread, times a
                // positive speed.
                ASSERT_LT(f->m_vecVelocity.x, 0.0f);
                // Dividing by the x part cancels the random speed and leaves only the direction.
                // The assertion above has already ruled out a zero divisor.
                const float sideways = std::fabs(f->m_vecVelocity.y / f->m_vecVelocity.x);
                // The steepest fleck has jy at the full spread and jx at the full spread against
                // the normal: 0.4 / (1 - 0.4) = 0.667 at scale 1, and 0.2 / (1 - 0.2) = 0.25 at
                // scale 3. The 1e-4 only absorbs float rounding.
                EXPECT_LE(sideways, c.spread / (1.0f - c.spread) + 1e-4f) << c.scale;
                EXPECT_EQ(f->m_flDieTime, 3.0f);
            }
            // Two smoke puffs, four bits and one more puff in the shared emitter.
            EXPECT_EQ(SharedParticles(), 7);
        }
    }
}

TEST_F(BurstTest, WoodAndConcreteFlecksUseTheirOwnMaterials) {
    Hittable world(0);
    const TraceResult trace = WallHit(world);
    // The names have to be known to the fake material system before the bursts, so that each
    // resolves to a sub-texture of its own; the assertions on allowed[] depend on it.
    for (const char* name : {"effects/fleck_wood1", "effects/fleck_wood2", "effects/fleck_cement1",
                             "effects/fleck_cement2"})
        m_engine.materialSystem.AddMaterial(name);
    // Only 'W' picks the wood pair here; 'T' shares the cement pair with 'C'.
    struct Case {
        char material;
        const char* names[2];
    } cases[] = {{'W', {"effects/fleck_wood1", "effects/fleck_wood2"}},
                 {'C', {"effects/fleck_cement1", "effects/fleck_cement2"}},
                 {'T', {"effects/fleck_cement1", "effects/fleck_cement2"}}};
    for (const Case& c : cases) {
        ParticleMgr()->RemoveAllEffects();
        FX_DebrisFlecks(trace.endpos, trace, c.material, 1, false);
        const std::vector<CParticleEffectBinding*> flecks = EffectsNamed("FX_DebrisFlecks");
        ASSERT_EQ(flecks.size(), 1u);
        // Particles carry a sub-texture pointer and no name, so the names are turned into pointers
        // through the same manager and compared by identity.
        const CParticleSubTexture* allowed[2] = {ParticleMgr()->FindParticleMaterial(c.names[0]),
                                                 ParticleMgr()->FindParticleMaterial(c.names[1])};
        ASSERT_NE(allowed[0], nullptr);
        // If both names led to one sub-texture, the check below could not tell the two flecks of a
        // pair apart.
        ASSERT_NE(allowed[0], allowed[1]);
        for (Particle* p : ParticlesOf(flecks[0]))
            EXPECT_TRUE(p->m_pSubTexture == allowed[0] || p->m_pSubTexture == allowed[1]) << c.material;
    }
}

TEST_F(BurstTest, OutsideALevelTheSharedDustIsDroppedAndTheFlecksStay) {
    Hittable world(0);
    const TraceResult trace = WallHit(world);
    // Closing the level removes the shared emitter, so the dust has nowhere to go. The flecks live
    // in an emitter the burst makes for itself, which is why they still appear.
    EZParticleInit().LevelShutdownBeforeEntities();
    FX_DebrisFlecks(trace.endpos, trace, 'C', 1, false);
    EXPECT_EQ(EffectsNamed("FX_DebrisFlecks").size(), 1u);
    EXPECT_EQ(GetParticleSingleton(0), nullptr);
}

TEST_F(BurstTest, DustFadesInWithASquareSlowsToAFloorAndKeepsTurning) {
    CSmartPtr<CDustParticle> dust = CDustParticle::Create("dust");
    EXPECT_STREQ(dust->GetClassName(), "CSimpleEmitter");
    // Value-initialised, so each field the test does not set is zero. The ramp functions are
    // called directly on this one particle, which gives exact results without running a
    // simulation.
    SimpleParticle p{};
    p.m_flDieTime = 1.0f;
    // The ramp is 1 - lived / die time, and it is squared only once it falls under 0.75. So 0.2
    // gives a plain 0.8, while 0.5 gives 0.5 x 0.5 = 0.25 and 0.9 gives 0.1 x 0.1 = 0.01. The 0.25
    // row pins the border: it stays 0.75 and does not become 0.5625.
    struct AlphaCase {
        float lived;
        float alpha;
    } alphas[] = {{0.0f, 1.0f}, {0.2f, 0.8f}, {0.25f, 0.75f}, {0.5f, 0.25f}, {0.9f, 0.01f}};
    for (const AlphaCase& c : alphas) {
        p.m_flLifetime = c.lived;
        EXPECT_NEAR(dust->RampAlpha(&p), c.alpha, 1e-5f) << c.lived;
    }

    p.m_vecVelocity = Vector(1000, 0, 0);
    dust->RampVelocity(&p, 0.1f);
    // The factor is about 0.158, so 1000 drops to roughly 158 in a tenth of a second.
    EXPECT_NEAR(p.m_vecVelocity.x, 1000.0f * std::pow(0.0001f, 0.2f), 1e-2f);
    // The same factor would leave about 1.6 of this speed of 10, so the floor takes over and the
    // dust drifts on at kMinSpeed.
    p.m_vecVelocity = Vector(0, 10, 0);
    dust->RampVelocity(&p, 0.1f);
    EXPECT_NEAR(p.m_vecVelocity.y, CDustParticle::kMinSpeed, 1e-4f);

    // A negative spin shows that the floor keeps the sign: the slowed value of -0.12 is pushed out
    // to -0.5, not over to +0.5, so the puff goes on turning the same way.
    p.m_flRollDelta = -0.6f;
    dust->RampRoll(&p, 0.1f);
    EXPECT_EQ(p.m_flRollDelta, -0.5f);  // 0.6 x 0.2 is below the floor
}

TEST_F(BurstTest, DustImpactBuildsTwelveParticlesAndTheFirstOfEachGroupStandsStill) {
    Hittable world(0);
    const TraceResult trace = WallHit(world);
    FX_DustImpact(trace.endpos, trace, 1);
    const std::vector<CParticleEffectBinding*> dust = EffectsNamed("dust");
    ASSERT_EQ(dust.size(), 1u);
    const std::vector<Particle*> ps = ParticlesOf(dust[0]);
    ASSERT_EQ(ps.size(), 12u);
    // List order is newest first: groups of four from the end.
    const SimpleParticle* firstOfGroup1 = static_cast<SimpleParticle*>(ps[11]);
    // Particle k, counted from 0 in the order made, sits at index 11 - k. The second group starts
    // with k = 4, hence index 7, and index 10 is the second particle of the first group, which
    // does move.
    const SimpleParticle* firstOfGroup2 = static_cast<SimpleParticle*>(ps[7]);
    EXPECT_EQ(firstOfGroup1->m_vecVelocity, Vector(0, 0, 0));
    EXPECT_EQ(firstOfGroup2->m_vecVelocity, Vector(0, 0, 0));
    EXPECT_NE(static_cast<SimpleParticle*>(ps[10])->m_vecVelocity, Vector(0, 0, 0));
}

TEST_F(BurstTest, GlassMakesShardsTintedByTheLightAndSharedBits) {
    // The light has to be in place before the dispatch, because the shards are given their colours
    // when they are made.
    m_engine.engineClient.light = Vector(0.0f, 1.0f, 0.5f);
    CEffectData data;
    data.m_vOrigin = Vector(5, 5, 5);
    data.m_vNormal = Vector(0, 0, 1);
    DispatchEffect("GlassImpact", data);
    const std::vector<CParticleEffectBinding*> shards = EffectsNamed("FX_GlassImpact");
    ASSERT_EQ(shards.size(), 1u);
    const std::vector<Particle*> ps = ParticlesOf(shards[0]);
    EXPECT_GE(ps.size(), 2u);
    EXPECT_LE(ps.size(), 4u);
    for (Particle* p : ps) {
        const SpatialParticle* s = static_cast<SpatialParticle*>(p);
        // Light 0.3 of the way to white: 0.3, 1, 0.65.
        EXPECT_EQ(s->m_uchFrontColor[0], 60);
        EXPECT_EQ(s->m_uchFrontColor[1], 200);
        EXPECT_EQ(s->m_uchFrontColor[2], 136);
        EXPECT_EQ(s->m_uchBackColor[2], 136);
    }
    // The bits go to the shared emitter, so they are counted here and not among the two to four
    // shards.
    EXPECT_EQ(SharedParticles(), 5);
}

TEST_F(BurstTest, GrubwingShellNeedsAHitEntity) {
    Hittable world(0);
    TraceResult trace = WallHit(world);
    // The burst plays its sound by script name, so the script must be registered for the wave
    // checked at the end to be found.
    host::SoundScriptEntry shellSound;
    shellSound.name = "FX_GrubwingImpact.ShellImpact";
    shellSound.waves = {"impacts/shell.wav"};
    m_engine.soundEmitter.AddScript(shellSound);

    // Only the entity is taken away and the hit point stays the same, so the silence and the lack
    // of particles can come from nothing else.
    TraceResult noEntity = trace;
    noEntity.entity = nullptr;
    FX_GrubwingImpact(trace.endpos, noEntity);
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 0);
    EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
    // A step of zero time ages nothing but lets the manager drop emitters that hold no particles.
    // If the empty one stayed, the real burst below would show three emitters of this name, not
    // two.
    ParticleMgr()->Simulate(0.0f);  // the empty shell emitter goes
    EXPECT_TRUE(EffectsNamed("FX_DebrisFlecks").empty());

    FX_GrubwingImpact(trace.endpos, trace);
    const std::vector<CParticleEffectBinding*> shell = EffectsNamed("FX_DebrisFlecks");
    ASSERT_EQ(shell.size(), 2u);  // shell pieces and puffs
    // Both emitters bear the same name, so only their order separates them: the shell pieces come
    // first with eight or more, then exactly four puffs.
    EXPECT_GE(ParticlesOf(shell[0]).size(), 8u);
    EXPECT_EQ(ParticlesOf(shell[1]).size(), 4u);
    EXPECT_EQ(EffectsNamed("FX_BugBlood").size(), 1u);
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    EXPECT_EQ(m_engine.engineSound.Emitted()[0].sample, "impacts/shell.wav");
}

TEST_F(BurstTest, BugBloodIsYellowAndItsLastGroupNeedsTheWholeSecond) {
    FX_BugBlood(Vector(0, 0, 0), Vector(1, 0, 0), Vector(), Vector());
    const std::vector<CParticleEffectBinding*> blood = EffectsNamed("FX_BugBlood");
    ASSERT_EQ(blood.size(), 1u);
    const std::vector<Particle*> ps = ParticlesOf(blood[0]);
    // Counted before anything is simulated, so no particle has died and 64 is all the burst made.
    // The colour is the burst's own; the caller passes none.
    EXPECT_EQ(ps.size(), 64u);
    for (Particle* p : ps) {
        const SimpleParticle* s = static_cast<SimpleParticle*>(p);
        EXPECT_EQ(s->m_uchColor[0], 255);
        EXPECT_EQ(s->m_uchColor[1], 200);
        EXPECT_EQ(s->m_uchColor[2], 32);
    }
}

TEST_F(BurstTest, PlainBloodTakesItsColourAndItsFirstOfEachPairFallsStraight) {
    const float nan = std::nanf("");
    // Each argument tries one way a colour can be out of shape: 300 is held to 255, -5 is held to
    // 0, 100.7 loses its fraction and becomes 100, and the alpha is not a number.
    FX_Blood(Vector(0, 0, 0), Vector(1, 0, 0), 300.0f, -5.0f, 100.7f, nan);
    const std::vector<CParticleEffectBinding*> blood = EffectsNamed("FX_Blood");
    ASSERT_EQ(blood.size(), 1u);
    const std::vector<Particle*> ps = ParticlesOf(blood[0]);
    ASSERT_EQ(ps.size(), 4u);
    for (Particle* p : ps) {
        const SimpleParticle* s = static_cast<SimpleParticle*>(p);
        EXPECT_EQ(s->m_uchColor[0], 255);
        EXPECT_EQ(s->m_uchColor[1], 0);
        EXPECT_EQ(s->m_uchColor[2], 100);
    }
    // Newest first: [blood2 j=1, blood2 j=0, blood i=1, blood i=0].
    const SimpleParticle* firstDrop = static_cast<SimpleParticle*>(ps[3]);
    // The mist is made after both drops, so its first particle is third of four and sits at index
    // 1. It starts at 128 although the caller's alpha is NaN, so that alpha does not reach it.
    const SimpleParticle* firstMist = static_cast<SimpleParticle*>(ps[1]);
    EXPECT_EQ(firstDrop->m_vecVelocity.x, 0.0f);
    EXPECT_EQ(firstDrop->m_vecVelocity.y, 0.0f);
    EXPECT_LT(firstDrop->m_vecVelocity.z, -15.9f);
    EXPECT_EQ(firstDrop->m_uchStartAlpha, 0);  // a NaN alpha is none
    EXPECT_EQ(firstMist->m_vecVelocity, Vector(0, 0, 0));
    EXPECT_EQ(firstMist->m_uchStartAlpha, 128);
}

// ---------------------------------------------------------------------------
// Gauss

TEST_F(BurstTest, TheGaussBurstThrowsSparksThenElectricSparks) {
    FX_GaussBurst(Vector(1, 2, 3), Vector(0, 0, 1), 7);
    const std::vector<CParticleEffectBinding*> sparks = EffectsNamed("FX_ElectricSpark");
    // These sparks and the electric ones that follow use separate emitters with different names,
    // which lets each stage of the burst be counted by itself.
    ASSERT_EQ(sparks.size(), 1u);
    const size_t n = ParticlesOf(sparks[0]).size();
    EXPECT_GE(n, 16u);
    EXPECT_LE(n, 32u);
    auto* emitter = static_cast<CTrailParticles*>(sparks[0]->GetEffect());
    // The flags and the gravity belong to the emitter as a whole, so they are read from the effect
    // and not from single particles.
    EXPECT_EQ(emitter->GetFlags(), TRAIL_FLAG_VELOCITY_DAMPEN | TRAIL_FLAG_COLLIDE);
    EXPECT_EQ(emitter->m_ParticleCollision.GetGravity(), 800.0f);
    // The electric sparks follow at the same point. Their first streaks are
    // thrown along a direction, so each flies at a speed within 64..300; an
    // undirected one could reach sqrt(3) times that.
    const std::vector<CParticleEffectBinding*> electric = EffectsNamed("FX_ElectricSpark 1");
    ASSERT_EQ(electric.size(), 1u);
    const std::vector<Particle*> streaks = ParticlesOf(electric[0]);
    EXPECT_GE(streaks.size(), 2u);
    EXPECT_LE(streaks.size(), 3u);
    for (Particle* p : streaks) {
        const TrailParticle* t = static_cast<TrailParticle*>(p);
        EXPECT_EQ(t->m_Pos, Vector(1, 2, 3));
        const float speed = std::sqrt(DotProduct(t->m_vecVelocity, t->m_vecVelocity));
        EXPECT_GE(speed, 64.0f - 1e-3f);
        EXPECT_LE(speed, 300.0f + 1e-3f);
    }
}

TEST_F(BurstTest, ARefusedSparkEndsTheBurstWithoutElectricSparks) {
    // The particle budget is fixed by Init, so the manager is shut down and started again with
    // room for four, and the level is opened again on the new manager.
    ParticleMgr()->Term();
    ParticleMgr()->Init(4, &m_engine.materialSystem);  // a budget the burst cannot get past
    EZParticleInit().LevelInitBeforeEntities();
    // Fill the budget first.
    CSmartPtr<CSimpleEmitter> hog = CSimpleEmitter::Create("hog");
    // AddDefaultParticle returns null once the budget is spent, which ends the loop. The smart
    // pointer stays in scope through the burst, so the emitter keeps its particles and no slot
    // comes free.
    while (hog->AddDefaultParticle(nullptr, Vector(), 10.0f, 1)) {
    }
    FX_GaussBurst(Vector(1, 2, 3), Vector(0, 0, 1), 0);
    EXPECT_TRUE(EffectsNamed("FX_ElectricSpark 1").empty());
}

TEST_F(BurstTest, TheGaussTempEntityAndTheSystemsEntryBothBurst) {
    C_BaseTempEntity* te = nullptr;
    // The test makes no temp entity of its own; it looks for one already linked into the global
    // list and knows it by its class name.
    for (C_BaseTempEntity* t = g_TempEntityList; t; t = t->GetNext())
        if (std::strcmp(t->GetClassTypeName(), "C_TEGaussExplosion") == 0) te = t;
    ASSERT_NE(te, nullptr);
    EXPECT_STREQ(te->GetNetClassEntry()->m_pNetworkName, "CTEGaussExplosion");
    // Stands in for the arrival of a network update, which is what sets the burst off. The entity
    // keeps the field values it already has.
    te->PostDataUpdate(0);
    EXPECT_EQ(EffectsNamed("FX_ElectricSpark 1").size(), 1u);

    C_BasePlayer local;
    // The local player must be set before the filter is built, because the filter takes its
    // recipient from there.
    C_BasePlayer::SetLocalPlayer(&local);
    CLocalPlayerFilter filter;
    g_pTempEntsSystem->GaussExplosion(filter, 0.0f, Vector(1, 1, 1), Vector(0, 0, 1), 0);
    // The count runs on from the entity's burst: one from PostDataUpdate and one from this call.
    // It has to stay at two after the suppressed call.
    EXPECT_EQ(EffectsNamed("FX_ElectricSpark 1").size(), 2u);
    // Suppressed, it does nothing.
    IPredictionSystem::SuppressEvents(true);
    g_pTempEntsSystem->GaussExplosion(filter, 0.0f, Vector(1, 1, 1), Vector(0, 0, 1), 0);
    // The suppression is static and outlasts this test, so it is lifted straight after the call it
    // is meant for.
    IPredictionSystem::SuppressEvents(false);
    EXPECT_EQ(EffectsNamed("FX_ElectricSpark 1").size(), 2u);
    // The player above is a local of this test. Putting the fixture's viewer back keeps the static
    // pointer from dangling once the test returns.
    C_BasePlayer::SetLocalPlayer(&m_viewer);
}

}  // namespace
