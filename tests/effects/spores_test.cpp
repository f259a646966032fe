// Spore clouds: the explosion's half rate beyond "cl_sporeclipdistance", its
// emitter kept when asked and replaced when the manager deleted it, and the
// spore trail that freezes and hides its swarm while not emitting.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effects/c_sporeexplosion.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "lattice/convar.h"
#include "render/viewvectors.h"
#include "support/effectparticles.h"
#include "tests/effects/particlefixture.h"
#include "tests/entities/enginebinding.h"

namespace {

using host::ServerProp;

// Entities come through a network layer that creates, updates and releases them by class name and
// index. The queued data-changed notices are then delivered by hand; until that happens an entity
// has not been told of its new props.
class SporeTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        qmtest::BindEngineInterfaces(m_engine);
        for (const char* name : {"particle/fire", "particle/particle_noisesphere"})
            m_engine.materialSystem.AddMaterial(name);
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.frametime = 0.1f;
        cl_sporeclipdistance.ResetToDefault();
        View_ResetRecords();
        View_SetMainView(Vector(0, 0, 0), QAngle());
    }
    void TearDown() override {
        // Entities go first, while the interfaces and the particle manager are still in place.
        // Only indices 1 to 7 are released, so a test that creates an entity at 8 or above needs a
        // larger bound; the highest in use is 5.
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        ParticleMgr()->RemoveAllEffects();
        View_ResetRecords();
        cl_sporeclipdistance.ResetToDefault();
        qmtest::UnbindEngineInterfaces();
        ParticleTest::TearDown();
    }
    template <class T>
    T* Create(const char* networkClass, int32_t index, const host::ServerPropList& props = {}) {
        // The cast gives null both when no entity was made and when the class name yields another
        // type, so callers assert the result before using it.
        T* e = dynamic_cast<T*>(net.CreateEntity(networkClass, index, 1, props));
        DataChangedQueue_Deliver();
        return e;
    }
    // A missing emitter counts as 0, so a caller that needs to tell an empty emitter from none has
    // to check the pointer as well.
    static int32_t Count(CParticleEffect* emitter) {
        return emitter ? static_cast<int32_t>(effecttest::ParticlesOf(&emitter->GetBinding()).size()) : 0;
    }
    bool Listed(const CParticleEffect* emitter) const {
        // Bindings are compared by address, but the emitter is dereferenced to reach its own, so a
        // deleted emitter must not be passed in.
        for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
            if (b == &emitter->GetBinding()) return true;
        return false;
    }

    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
};

TEST_F(SporeTest, TheExplosionHalvesItsRateBeyondTheClipDistanceAndRestoresItNearer) {
    EXPECT_STREQ(cl_sporeclipdistance.GetDefault(), "512");
    struct Case {
        float distance;
        int32_t burstsPerSecond;
    };
    // 512 itself already counts as beyond, so the half rate applies from the clip distance on,
    // while 511 still gets the full rate.
    const Case cases[] = {{600.0f, 16}, {400.0f, 32}, {512.0f, 16}, {511.0f, 32}};
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        ParticleMgr()->RemoveAllEffects();
        auto* spores = Create<C_SporeExplosion>("SporeExplosion", index++);
        ASSERT_NE(spores, nullptr);
        ASSERT_NE(spores->Effect(), nullptr);
        // The view moves only after the entity exists, so the rate has to follow the view at the
        // update rather than be fixed at creation.
        View_SetMainView(Vector(c.distance, 0, 0), QAngle());
        spores->Update(1.0f);  // the first burst comes at once
        // The first second holds one extra burst, so only the second one is measured: at 600 units
        // it adds 80 particles, and 80 / 5 per burst gives 16.
        const int32_t settled = Count(spores->Effect());
        spores->Update(1.0f);
        EXPECT_EQ((Count(spores->Effect()) - settled) / 5, c.burstsPerSecond);
        EXPECT_FLOAT_EQ(spores->CurrentSpawnRate(), static_cast<float>(c.burstsPerSecond));
    }
    // Moving nearer again restores the full rate.
    auto* spores = Create<C_SporeExplosion>("SporeExplosion", index++);
    ASSERT_NE(spores, nullptr);
    View_SetMainView(Vector(1000, 0, 0), QAngle());
    spores->Update(0.1f);
    EXPECT_FLOAT_EQ(spores->SpawnTimer().Interval(), 1.0f / 16.0f);
    View_SetMainView(Vector(10, 0, 0), QAngle());
    spores->Update(0.1f);
    EXPECT_FLOAT_EQ(spores->SpawnTimer().Interval(), 1.0f / 32.0f);
}

TEST_F(SporeTest, ABurstIsFourSporesAndAPuffSprayedTheWayTheExplosionFaces) {
    auto* spores = Create<C_SporeExplosion>(
        "SporeExplosion", 1,
        {ServerProp::Float("m_flStartSize", 20.0f), ServerProp::Float("m_flEndSize", 40.0f),
         ServerProp::Float("m_flSpawnRadius", 8.0f)});
    ASSERT_NE(spores, nullptr);
    EXPECT_STREQ(spores->Effect()->DebugName(), "C_SporeExplosion");
    EXPECT_FLOAT_EQ(spores->Effect()->NearFadeStart(), 64.0f);
    // Calling this directly bypasses the spawn timer and makes exactly one burst. The totals at
    // the end also show that creation alone emitted nothing, since they cover every particle in
    // the emitter.
    spores->AddParticles();
    int32_t sporeCount = 0, puffs = 0;
    for (Particle* it : effecttest::ParticlesOf(&spores->Effect()->GetBinding())) {
        const auto* p = static_cast<SimpleParticle*>(it);
        EXPECT_EQ(p->m_uchColor[0], 225);
        EXPECT_EQ(p->m_uchColor[1], 140);
        EXPECT_EQ(p->m_uchColor[2], 64);
        // Facing +x with no angles.
        EXPECT_GT(p->m_vecVelocity.x, 0.0f);
        EXPECT_FLOAT_EQ(p->m_vecVelocity.y, 0.0f);
        // Die time tells the two kinds apart: spores live 2 s and the puff 1 s. Both values are
        // exact in a float, so comparing with == works.
        if (p->m_flDieTime == 2.0f) {
            ++sporeCount;
            EXPECT_LE(std::fabs(p->m_Pos.x), 8.0f);
            EXPECT_GE(p->m_uchStartAlpha, 128);
            EXPECT_GE(p->m_vecVelocity.x, 128.0f);
            EXPECT_LE(p->m_vecVelocity.x, 256.0f);
        } else {
            ++puffs;
            EXPECT_FLOAT_EQ(p->m_flDieTime, 1.0f);
            EXPECT_LE(std::fabs(p->m_Pos.x), 4.0f);
            EXPECT_EQ(p->m_uchStartSize, 20);
            EXPECT_EQ(p->m_uchEndSize, 40);
        }
    }
    EXPECT_EQ(sporeCount, 4);
    EXPECT_EQ(puffs, 1);
}

TEST_F(SporeTest, AKeptEmitterStaysListedEmptyAndADeletedOneIsReplacedWhenEmissionResumes) {
    for (const int32_t dontRemove : {1, 0}) {
        SCOPED_TRACE(dontRemove);
        ParticleMgr()->RemoveAllEffects();
        const int32_t index = dontRemove ? 1 : 2;
        auto* spores = Create<C_SporeExplosion>("SporeExplosion", index,
                                                {ServerProp::Int("m_bDontRemove", dontRemove)});
        ASSERT_NE(spores, nullptr);
        ParticleMgr()->Simulate(0.1f);
        SporeEffect* first = spores->Effect();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ((first->EffectFlags() & PARTICLE_EFFECT_FLAG_KEEP_WHEN_EMPTY) != 0, dontRemove != 0);
        EXPECT_GT(Count(first), 0);

        net.UpdateEntity(index, {ServerProp::Int("m_bEmit", 0)});
        DataChangedQueue_Deliver();
        // 30 steps of 0.1 s make 3 s, longer than the 2 s a spore lives, so no particle is left.
        for (int32_t i = 0; i < 30; ++i) ParticleMgr()->Simulate(0.1f);
        if (dontRemove) {
            ASSERT_EQ(spores->Effect(), first);
            EXPECT_EQ(Count(first), 0);
            EXPECT_TRUE(Listed(first)) << "kept although empty";
            continue;
        }
        EXPECT_EQ(spores->Effect(), nullptr) << "the manager deleted the emptied emitter";
        // The entity's binding carries the same name as its emitter, so a surviving emitter would
        // make this 2.
        EXPECT_EQ(effecttest::CountEffectsNamed("C_SporeExplosion"), 1) << "only the entity's own binding";

        net.UpdateEntity(index, {ServerProp::Int("m_bEmit", 1)});
        DataChangedQueue_Deliver();
        ParticleMgr()->Simulate(0.1f);
        ASSERT_NE(spores->Effect(), nullptr);
        EXPECT_GT(Count(spores->Effect()), 0);
        EXPECT_TRUE(Listed(spores->Effect()));
    }
}

TEST_F(SporeTest, ALevelEndAndTheEntitysEndLeaveNoDanglingEmitter) {
    auto* spores = Create<C_SporeExplosion>("SporeExplosion", 1);
    ASSERT_NE(spores, nullptr);
    spores->Update(0.1f);
    ParticleMgr()->RemoveAllEffects();
    EXPECT_EQ(spores->Effect(), nullptr);
    // The entity's binding is unlisted too: an update that still comes makes
    // no emitter the manager would not know of.
    spores->Update(0.1f);
    EXPECT_EQ(spores->Effect(), nullptr);

    auto* other = Create<C_SporeExplosion>("SporeExplosion", 2);
    ASSERT_NE(other, nullptr);
    other->Update(0.1f);
    SporeEffect* effect = other->Effect();
    ASSERT_NE(effect, nullptr);
    net.ReleaseEntity(2);
    DataChangedQueue_Deliver();
    // The emitter outlives the entity while its particles live, then goes.
    EXPECT_TRUE(Listed(effect));
    for (int32_t i = 0; i < 30; ++i) ParticleMgr()->Simulate(0.1f);
    // Zero covers the released entity's own binding too. The first entity is still alive, but its
    // binding was already unlisted by the earlier removal.
    EXPECT_EQ(effecttest::CountEffectsNamed("C_SporeExplosion"), 0);
}

TEST_F(SporeTest, RatesAtOrBelowZeroOrNotFiniteMakeNoBursts) {
    // An infinite rate makes 1 / rate equal to 0, an interval with which a timer never advances,
    // and NaN fails every ordered comparison, so a plain test for rate <= 0 would let both
    // through.
    const float rates[] = {0.0f, -32.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    int32_t index = 1;
    for (float rate : rates) {
        SCOPED_TRACE(rate);
        auto* spores = Create<C_SporeExplosion>("SporeExplosion", index++, {ServerProp::Float("m_flSpawnRate", rate)});
        ASSERT_NE(spores, nullptr);
        spores->Update(1.0f);
        EXPECT_EQ(Count(spores->Effect()), 0);
    }
}

TEST_F(SporeTest, ASporeTrailSwarmsInTheAttachmentsSpaceAndFreezesHiddenWhileNotEmitting) {
    auto* trail = Create<C_SporeTrail>("SporeTrail", 1);
    ASSERT_NE(trail, nullptr);
    EXPECT_FLOAT_EQ(trail->SpawnTimer().Interval(), 1.0f / 64.0f);
    // 0.25 s is exactly 16 intervals of 1/64 s and both are exact in a float, so the spore due at
    // the very end of the step is counted: 1 + 16 = 17.
    trail->Update(0.25f);
    std::vector<Particle*> swarm = effecttest::ParticlesOf(&trail->GetBinding());
    EXPECT_EQ(swarm.size(), 17u);  // one at once, then 64 a second
    for (Particle* it : swarm) {
        const auto* p = static_cast<SimpleParticle*>(it);
        EXPECT_LE(std::fabs(p->m_Pos.x), 4.0f);
        EXPECT_FLOAT_EQ(p->m_flDieTime, 0.5f);
        EXPECT_EQ(p->m_uchColor[0], 225);
    }

    // Drawn white, half size 4, in the attachment's space.
    Matrix4x4 attachment;
    attachment.SetFromAnglesAndOrigin(Vector(0, 0, 50), QAngle());
    const_cast<Matrix4x4&>(trail->AttachmentTransform()) = attachment;
    Mesh().ClearDraws();
    NextDrawSorts(false);
    trail->GetBinding().DrawModel(1);
    int32_t vertices = 0;
    for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
        for (const host::FakeMeshVertex& v : Mesh().DrawAt(i).vertices) {
            ++vertices;
            EXPECT_EQ(v.Red(), 255);  // 1 x 254.9, rounded
            // A spore starts at most 4 below the attachment and its quad reaches 4 further, so 42
            // is the lowest z. Untransformed positions would lie near 0 and fail.
            EXPECT_GE(v.position[2], 50.0f - 4.0f - 4.0f);
        }
    EXPECT_EQ(vertices, 4 * 17);

    // Not emitting: no new spores, no movement, no ageing, nothing drawn.
    trail->m_bEmit = 0;
    std::vector<float> ages;
    for (Particle* it : swarm) ages.push_back(static_cast<SimpleParticle*>(it)->m_flLifetime);
    // One second is twice the 0.5 s a spore lives, so a swarm that still aged would be gone by
    // now.
    for (int32_t i = 0; i < 10; ++i) ParticleMgr()->Simulate(0.1f);
    swarm = effecttest::ParticlesOf(&trail->GetBinding());
    // Ages are compared by index, which relies on the frozen particles keeping their order; equal
    // sizes are asserted first to keep the indexing in range.
    ASSERT_EQ(swarm.size(), ages.size());
    for (size_t i = 0; i < swarm.size(); ++i)
        EXPECT_FLOAT_EQ(static_cast<SimpleParticle*>(swarm[i])->m_flLifetime, ages[i]);
    Mesh().ClearDraws();
    NextDrawSorts(false);
    trail->GetBinding().DrawModel(1);
    int32_t hidden = 0;
    for (int32_t i = 0; i < Mesh().DrawCount(); ++i) hidden += static_cast<int32_t>(Mesh().DrawAt(i).vertices.size());
    EXPECT_EQ(hidden, 0);

    // Emitting again: the swarm ages and dies out.
    trail->m_bEmit = 1;
    // One step is shorter than the 0.5 s life, so the old swarm is still there to be checked, and
    // any spore added during the step has to have aged as well.
    ParticleMgr()->Simulate(0.1f);
    for (Particle* it : effecttest::ParticlesOf(&trail->GetBinding()))
        EXPECT_GT(static_cast<SimpleParticle*>(it)->m_flLifetime, 0.0f);
}

}  // namespace
