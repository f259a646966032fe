// The level's shared emitters: made at level start, let go at level end,
// drawn by set, and the particles added to them from a template.
#include <gtest/gtest.h>

#include <cstring>

#include "effects/particlefixture.h"
#include "effects/particlesingletons.h"

namespace {

using particletest::ParticleTest;

// Runs each test with an identity view matrix and no level started, so a test calls StartLevel
// itself. Teardown then proves that no emitter outlives the test.
class SingletonTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // With an identity view, camera space equals world space. A particle at z = -100 is
        // therefore in front of the camera, and its x comes through to the mesh vertices
        // unchanged.
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
        m_liveEffects = CParticleEffect::LiveCount();
    }
    void TearDown() override {
        // The order matters: the level end drops the singletons' own references, RemoveAllEffects
        // then clears emitters that stay only for their particles, and only after both can the
        // live count be back at its starting value. Tests that already ended their level reach
        // this call a second time, so a shutdown with no set must be harmless.
        EZParticleInit().LevelShutdownBeforeEntities();
        ParticleMgr()->RemoveAllEffects();
        EXPECT_EQ(CParticleEffect::LiveCount(), m_liveEffects);
        ParticleTest::TearDown();
    }
    static void StartLevel() { EZParticleInit().LevelInitBeforeEntities(); }
    static void EndLevel() { EZParticleInit().LevelShutdownBeforeEntities(); }

    // A visible particle: in front of the camera, opaque, half through its
    // life (the fire smoke is transparent at both ends).
    static SimpleParticle Template(const Vector& at) {
        SimpleParticle t{};
        t.m_Pos = at;
        t.m_flDieTime = 2.0f;
        t.m_flLifetime = 1.0f;
        t.m_uchColor[0] = t.m_uchColor[1] = t.m_uchColor[2] = 255;
        t.m_uchStartAlpha = t.m_uchEndAlpha = 255;
        t.m_uchStartSize = t.m_uchEndSize = 4;
        return t;
    }

    // Effects alive before the test began. Counts are checked relative to this, so effects made
    // elsewhere do not disturb them.
    int32_t m_liveEffects = 0;
};

TEST_F(SingletonTest, OutsideALevelNothingIsAddedOrDrawn) {
    const SimpleParticle t = Template(Vector(0, 0, -100));
    for (int32_t index = 0; index < kParticleSingletonCount; ++index) {
        EXPECT_EQ(GetParticleSingleton(index), nullptr) << index;
        EXPECT_EQ(AddSingletonParticle(t, nullptr, index), nullptr) << index;
    }
    Mesh().ClearDraws();
    DrawParticleSingletons(0);
    DrawParticleSingletons(1);
    EXPECT_EQ(Mesh().DrawCount(), 0);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);

    // After a level has ended, too.
    StartLevel();
    // Ending the level must also clear the pointers, or the lookups below would return emitters
    // that were already let go.
    EndLevel();
    EXPECT_EQ(AddSingletonParticle(t, nullptr, 0), nullptr);
    for (int32_t index = 0; index < kParticleSingletonCount; ++index) EXPECT_EQ(GetParticleSingleton(index), nullptr);
}

TEST_F(SingletonTest, ALevelHasEightNamedEmittersOutOfTheLeafSystemBoundToTheOrigin) {
    StartLevel();
    struct Expected {
        const char* name;
        const char* className;
    };
    // The table is in index order: each kind takes two neighbouring slots, the plain one at an
    // even index and its sky twin at the odd index after it. Index 5, for example, is the fire
    // smoke emitter for the sky.
    const Expected expected[kParticleSingletonCount] = {
        {"Simple Particle Singleton", "simple_emitter"},
        {"Simple Particle Singleton [sky]", "simple_emitter"},
        {"Ember Particle Singleton", "CEmberEffect"},
        {"Ember Particle Singleton [sky]", "CEmberEffect"},
        {"Fire Smoke Particle Singleton", "CFireSmokeEffect"},
        {"Fire Smoke Particle Singleton [sky]", "CFireSmokeEffect"},
        {"Fire Particle Singleton", "CFireParticle"},
        {"Fire Particle Singleton [sky]", "CFireParticle"},
    };
    EXPECT_EQ(ParticleMgr()->EffectCount(), kParticleSingletonCount);
    EXPECT_EQ(CParticleEffect::LiveCount(), m_liveEffects + kParticleSingletonCount);
    for (int32_t i = 0; i < kParticleSingletonCount; ++i) {
        SCOPED_TRACE(i);
        CSimpleEmitter* emitter = GetParticleSingleton(i);
        ASSERT_NE(emitter, nullptr);
        EXPECT_STREQ(emitter->GetEffectName(), expected[i].name);
        EXPECT_STREQ(ParticleSingletonName(i), expected[i].name);
        EXPECT_STREQ(emitter->GetClassName(), expected[i].className);
        EXPECT_EQ(emitter->GetRefCount(), 1);  // the creation reference was dropped
        const CParticleEffectBinding& binding = emitter->GetBinding();
        EXPECT_FALSE(binding.HasFlag(FLAGS_DRAW_THROUGH_LEAF_SYSTEM));
        EXPECT_FALSE(binding.HasFlag(FLAGS_AUTOUPDATEBBOX));
        EXPECT_EQ(binding.BoundsMin(), Vector(0, 0, 0));
        EXPECT_EQ(binding.BoundsMax(), Vector(0, 0, 0));
        EXPECT_EQ(emitter->GetSortOrigin(), Vector(0, 0, 0));
    }
    // 8 is one past the last index, so this and the -1 below check both edges of the range.
    EXPECT_EQ(ParticleSingletonName(8), nullptr);
    EXPECT_EQ(ParticleSingletonName(-1), nullptr);
    EXPECT_EQ(GetParticleSingleton(8), nullptr);

    // A particle far away leaves the bounds where they are.
    ASSERT_NE(AddSingletonParticle(Template(Vector(500, 500, -500)), nullptr, 0), nullptr);
    // Two steps, because a first frame moves nothing; the second one really simulates the particle
    // and would grow the bounds if they updated themselves.
    ParticleMgr()->Simulate(0.05f);
    ParticleMgr()->Simulate(0.05f);
    EXPECT_EQ(GetParticleSingleton(0)->GetBinding().BoundsMax(), Vector(0, 0, 0));

    // A second level start without an end in between replaces the set; the
    // old emitters, let go, leave with their particles.
    CSimpleEmitter* old = GetParticleSingleton(2);
    StartLevel();
    EXPECT_NE(GetParticleSingleton(2), old);
    ParticleMgr()->Simulate(0.05f);
    // Eight new emitters plus the old index 0, which still holds the far particle added above. The
    // other seven old ones were empty and have left.
    EXPECT_EQ(ParticleMgr()->EffectCount(), kParticleSingletonCount + 1);  // the old simple one has a particle
}

TEST_F(SingletonTest, EachSetDrawsOnlyItsOwnFour) {
    StartLevel();
    // Placing particle i at x = 10 * i lets the vertex check below tell which emitter produced a
    // mesh.
    for (int32_t i = 0; i < kParticleSingletonCount; ++i)
        ASSERT_NE(AddSingletonParticle(Template(Vector(10.0f * i, 0, -100)), nullptr, i), nullptr);

    for (int32_t set : {1, 0}) {
        SCOPED_TRACE(set);
        // The flag stays set from the previous pass, so without this reset the second set's check
        // would see the first set's emitters as drawn too.
        for (int32_t i = 0; i < kParticleSingletonCount; ++i)
            GetParticleSingleton(i)->GetBinding().SetFlag(FLAGS_DRAWN, false);
        Mesh().ClearDraws();
        // Called once per kind, matching the four emitters that the next call draws.
        for (int32_t kind = 0; kind < kParticleSingletonKinds; ++kind) NextDrawSorts(false);
        DrawParticleSingletons(set);
        // The parity of the index picks the set: with set 1, indexes 1, 3, 5 and 7 must be flagged
        // and the even ones must not.
        for (int32_t i = 0; i < kParticleSingletonCount; ++i)
            EXPECT_EQ(GetParticleSingleton(i)->GetBinding().HasFlag(FLAGS_DRAWN), i % 2 == set) << i;
        // One mesh per emitter, kinds in order: each particle's x names its
        // emitter.
        ASSERT_EQ(Mesh().DrawCount(), kParticleSingletonKinds);
        for (int32_t kind = 0; kind < kParticleSingletonKinds; ++kind) {
            const host::FakeMeshDraw& draw = Mesh().DrawAt(kind);
            ASSERT_EQ(draw.vertices.size(), 4u);
            // Vertices 0 and 2 are opposite corners of the quad, so their midpoint is the
            // particle's centre whatever its size. For kind 2 in set 1 the emitter is index 5 and
            // the centre is x = 50.
            const float centreX = (draw.vertices[0].position[0] + draw.vertices[2].position[0]) / 2.0f;
            EXPECT_NEAR(centreX, 10.0f * (2 * kind + set), 1e-3f) << kind;
        }
    }
    Mesh().ClearDraws();
    // Only 0 and 1 name a set; other values must draw nothing, not wrap round to a valid one.
    DrawParticleSingletons(2);
    DrawParticleSingletons(-1);
    EXPECT_EQ(Mesh().DrawCount(), 0);
}

TEST_F(SingletonTest, ATemplatesFieldsAreKeptButNotItsLinksOrSubTexture) {
    StartLevel();
    CParticleSubTexture material;
    SimpleParticle t = Template(Vector(1, 2, -3));
    // Links and a sub-texture that point nowhere: copying them would break
    // the list.
    Particle bogus{};
    t.m_pPrev = t.m_pNext = &bogus;
    t.m_pSubTexture = reinterpret_cast<CParticleSubTexture*>(&bogus);
    // The values differ from field to field, so a copy that crossed two fields, such as start and
    // end size, would show up below.
    t.m_vecVelocity = Vector(4, 5, 6);
    t.m_flRoll = 0.5f;
    t.m_flDieTime = 7.0f;
    t.m_flLifetime = 0.25f;
    t.m_uchColor[0] = 10;
    t.m_uchColor[1] = 20;
    t.m_uchColor[2] = 30;
    t.m_uchStartAlpha = 40;
    t.m_uchEndAlpha = 50;
    t.m_uchStartSize = 60;
    t.m_uchEndSize = 70;
    t.m_iFlags = SIMPLE_PARTICLE_FLAG_WINDBLOWN;
    t.m_flRollDelta = -1.5f;

    // Two particles go into the same emitter so that the links between them can be checked, not
    // just the copied fields.
    SimpleParticle* first = AddSingletonParticle(t, &material, SINGLETON_FIRE_SKY);
    SimpleParticle* p = AddSingletonParticle(t, &material, SINGLETON_FIRE_SKY);
    ASSERT_TRUE(first && p);
    EXPECT_EQ(p->m_Pos, Vector(1, 2, -3));
    EXPECT_EQ(p->m_vecVelocity, Vector(4, 5, 6));
    EXPECT_EQ(p->m_flRoll, 0.5f);
    EXPECT_EQ(p->m_flDieTime, 7.0f);  // not the default 3
    EXPECT_EQ(p->m_flLifetime, 0.25f);
    EXPECT_EQ(p->m_uchColor[0], 10);
    EXPECT_EQ(p->m_uchColor[1], 20);
    EXPECT_EQ(p->m_uchColor[2], 30);
    EXPECT_EQ(p->m_uchStartAlpha, 40);
    EXPECT_EQ(p->m_uchEndAlpha, 50);
    EXPECT_EQ(p->m_uchStartSize, 60);  // not the default 10
    EXPECT_EQ(p->m_uchEndSize, 70);
    EXPECT_EQ(p->m_iFlags, SIMPLE_PARTICLE_FLAG_WINDBLOWN);
    EXPECT_EQ(p->m_flRollDelta, -1.5f);
    EXPECT_EQ(p->m_pSubTexture, &material);
    // Newest first, each linked to the other.
    EXPECT_EQ(p->m_pNext, first);
    EXPECT_EQ(first->m_pPrev, p);
    // Room for four, so that a result of 2 is the real particle count and not the array's limit.
    Particle* listed[4];
    EXPECT_EQ(GetParticleSingleton(SINGLETON_FIRE_SKY)->GetBinding().GetParticles(4, listed), 2);
    EXPECT_EQ(listed[0], p);
    EXPECT_EQ(listed[1], first);

    // No material: the manager's default sub-texture.
    SimpleParticle* plain = AddSingletonParticle(t, nullptr, SINGLETON_SIMPLE);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_pSubTexture, ParticleMgr()->DefaultSubTexture());
    EXPECT_EQ(AddSingletonParticle(t, nullptr, kParticleSingletonCount), nullptr);
    EXPECT_EQ(AddSingletonParticle(t, nullptr, -1), nullptr);
}

TEST_F(SingletonTest, AFullBudgetRefusesSingletonParticles) {
    StartLevel();
    const SimpleParticle t = Template(Vector(0, 0, -100));
    // The modulo spreads the particles over all eight emitters, which shows that the budget is
    // shared and not per emitter. If no add were ever refused, the loop would stop at
    // kMaxTotalParticles + 1 and fail the check below instead of running on.
    int32_t added = 0;
    while (AddSingletonParticle(t, nullptr, added % kParticleSingletonCount) && added <= kMaxTotalParticles) ++added;
    EXPECT_EQ(added, kMaxTotalParticles);
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
}

TEST_F(SingletonTest, ALevelEndLetsEmptyEmittersGoAtOnceAndTheRestWithTheirParticles) {
    StartLevel();
    // Two live particles: 0.1 s in the ember emitter, 10 s in the sky simple one.
    SimpleParticle shortLived = Template(Vector(0, 0, -100));
    // With no age at the start, the whole 0.1 s lies ahead, and the step sizes below decide when
    // it dies.
    shortLived.m_flLifetime = 0.0f;
    shortLived.m_flDieTime = 0.1f;
    ASSERT_NE(AddSingletonParticle(shortLived, nullptr, SINGLETON_EMBER), nullptr);
    SimpleParticle longLived = shortLived;
    longLived.m_flDieTime = 10.0f;
    ASSERT_NE(AddSingletonParticle(longLived, nullptr, SINGLETON_SIMPLE_SKY), nullptr);
    ParticleMgr()->Simulate(0.0f);  // the first frame moves nothing

    EndLevel();
    // The lookups go null at once, even though two of the emitters still live on in the manager.
    for (int32_t i = 0; i < kParticleSingletonCount; ++i) EXPECT_EQ(GetParticleSingleton(i), nullptr);
    ParticleMgr()->Simulate(0.05f);
    // The six empty emitters are gone. The ember particle is 0.05 s old, short of its 0.1 s, so
    // its emitter stays beside the sky one.
    EXPECT_EQ(ParticleMgr()->EffectCount(), 2);
    // 0.05 + 0.06 = 0.11 s, past the ember's 0.1 s but far from the other particle's 10 s.
    ParticleMgr()->Simulate(0.06f);  // the ember dies, and its emitter with it
    EXPECT_EQ(ParticleMgr()->EffectCount(), 1);
    // The live count shows that the ember emitter was destroyed, not merely dropped from the
    // manager's list.
    EXPECT_EQ(CParticleEffect::LiveCount(), m_liveEffects + 1);
    // The client's level end drops the rest after the game systems.
    ParticleMgr()->RemoveAllEffects();
    EXPECT_EQ(CParticleEffect::LiveCount(), m_liveEffects);
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), 0);
}

// The death test runs the call in a child process and matches the text against its error output,
// so the abort does not end the test run. It needs no level and so no fixture.
TEST(SingletonDeath, ANullEmitterIsFatal) {
    EXPECT_DEATH(InitSingleton(nullptr), "InitSingleton: pEmitter is NULL");
}

}  // namespace
