// Dust clouds and puffs: where motes are made, how many an update may make,
// how they age and fade, and the puff's count, speed and colour rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effects/c_func_dust.h"
#include "effects/fx_dust.h"
#include "effects/particlefixture.h"
#include "effects/recipientfilter.h"
#include "effects/simpleemitter.h"
#include "effects/tefunctions.h"
#include "effects/wind.h"
#include "frame/engineinterfaces.h"
#include "support/effectparticles.h"

namespace {

using particletest::ParticleTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class DustTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        g_pEngineTrace = &m_engine.trace;
        for (const char* name : {"particle/sparkles", "particle/particle_smokegrenade", "particle/particle_noisesphere"})
            m_engine.materialSystem.AddMaterial(name);
        // Motes at (x, y, -d) are d units in front of the camera.
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
        m_engine.globals.frametime = 0.1f;
        m_engine.globals.curtime = 10.0f;
    }
    void TearDown() override {
        ClearClouds();
        ResetEnvWind();
        g_pEngineTrace = nullptr;
        ParticleTest::TearDown();
    }

    // A cloud whose brush is its whole collision box, 100 units a side and
    // from 100 to 200 units in front of the camera.
    void ClearClouds() {
        for (C_Func_Dust* d : m_clouds) delete d;
        m_clouds.clear();
        ParticleMgr()->RemoveAllEffects();
    }
    C_Func_Dust& MakeCloud(int32_t spawnRate, int32_t flags) {
        auto* dust = new C_Func_Dust;
        m_clouds.push_back(dust);
        dust->CollisionProp()->SetSolidKind(1);
        dust->CollisionProp()->SetCollisionBox(Vector(0, 0, -200), Vector(100, 100, -100));
        dust->m_SpawnRate = spawnRate;
        dust->m_DustFlags = flags;
        dust->m_flSizeMin = 1.0f;
        dust->m_flSizeMax = 2.0f;
        dust->m_LifetimeMin = 2;
        dust->m_LifetimeMax = 4;
        dust->m_SpeedMax = 5;
        dust->m_DistMax = 1000;
        dust->m_Color[0] = 200;
        dust->m_Color[1] = 100;
        dust->m_Color[2] = 50;
        dust->m_Color[3] = 255;
        dust->OnDataChanged(DATA_UPDATE_CREATED);
        return *dust;
    }
    static std::vector<DustMote*> Motes(C_Func_Dust& dust) {
        std::vector<DustMote*> out;
        for (Particle* p : effecttest::ParticlesOf(&dust.Effect().GetBinding()))
            out.push_back(static_cast<DustMote*>(p));
        return out;
    }
    // One draw of the cloud: the vertices it wrote.
    std::vector<host::FakeMeshVertex> Draw(C_Func_Dust& dust) {
        Mesh().ClearDraws();
        NextDrawSorts(false);
        dust.Effect().GetBinding().DrawModel(1);
        std::vector<host::FakeMeshVertex> out;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            out.insert(out.end(), Mesh().DrawAt(i).vertices.begin(), Mesh().DrawAt(i).vertices.end());
        return out;
    }

    std::vector<C_Func_Dust*> m_clouds;
};

// ---------------------------------------------------------------------------
// Spawning

TEST_F(DustTest, AnEmittingCloudSpawnsAtItsRateWithTheFrameTimeCappedAndMotesInsideTheBrush) {
    struct Case {
        float frameTime;
        int32_t rate;
        int32_t motes;  // after one think
    };
    // The first think's timer starts at 0: one mote at once, then one per
    // interval reached.
    const Case cases[] = {
        {0.1f, 10, 2},
        {5.0f, 10, 2},  // a long frame counts as 0.1 s
        {0.1f, 20, 3},
        {0.05f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        ClearClouds();
        C_Func_Dust& dust = MakeCloud(c.rate, DUSTFLAGS_ON);
        m_engine.globals.frametime = c.frameTime;
        dust.ClientThink();
        const std::vector<DustMote*> motes = Motes(dust);
        EXPECT_EQ(static_cast<int32_t>(motes.size()), c.motes);
        for (const DustMote* m : motes) {
            EXPECT_GT(m->m_Pos.x, 0.0f);
            EXPECT_LT(m->m_Pos.x, 100.0f);
            EXPECT_GT(m->m_Pos.z, -200.0f);
            EXPECT_LT(m->m_Pos.z, -100.0f);
            EXPECT_EQ(m->m_flAge, 0.0f);
            EXPECT_GE(m->m_flLifetime, 2.0f);
            EXPECT_LE(m->m_flLifetime, 4.0f);
            EXPECT_GE(m->m_flSize, 1.0f);
            EXPECT_LE(m->m_flSize, 2.0f);
            EXPECT_LE(std::fabs(m->m_vVelocity.x), 5.0f);
            EXPECT_EQ(m->m_Color[0], 200);
            EXPECT_EQ(m->m_Color[3], 255);
        }
        // The drawing bounds: the collision box grown by the largest size.
        EXPECT_EQ(dust.Effect().GetBinding().BoundsMin(), Vector(-2, -2, -202));
        EXPECT_EQ(dust.Effect().GetBinding().BoundsMax(), Vector(102, 102, -98));
    }
}

TEST_F(DustTest, RatesThatNeverComeDueOrFloodTheBudgetAreBounded) {
    struct Case {
        int32_t rate;
        int32_t flags;
        int32_t motes;
    };
    const Case cases[] = {
        {0, DUSTFLAGS_ON, 0},
        {-5, DUSTFLAGS_ON, 0},
        {0, DUSTFLAGS_FROZEN, 0},
        {-5, DUSTFLAGS_FROZEN, 0},
        {7, DUSTFLAGS_FROZEN, 7},
        // A rate far past the budget: the update stops where the budget does.
        {2147483647, DUSTFLAGS_ON, kMaxTotalParticles},
        {2147483647, DUSTFLAGS_FROZEN, kMaxTotalParticles},
        {3, 0, 0},  // not emitting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " flags " << c.flags);
        ClearClouds();
        C_Func_Dust& dust = MakeCloud(c.rate, c.flags);
        dust.ClientThink();
        dust.ClientThink();
        EXPECT_EQ(static_cast<int32_t>(Motes(dust).size()), c.motes);
        EXPECT_LE(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
    }
}

TEST_F(DustTest, ABrushThatFillsLittleOfItsBoundsGetsMotesOnlyInsideItsShape) {
    C_Func_Dust& dust = MakeCloud(0, 0);
    // The solid shape is the slab x < 10 of the 100-unit bounds: most points
    // tried miss it, and a mote that misses all ten tries is skipped.
    m_engine.trace.AddEntityBox(&dust, Vector(0, 0, -200), Vector(10, 100, -100), 1);
    int32_t made = 0;
    for (int32_t i = 0; i < 50; ++i) {
        ASSERT_TRUE(dust.AttemptSpawnNewMote());
        made = static_cast<int32_t>(Motes(dust).size());
    }
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 50);
    for (const DustMote* m : Motes(dust)) EXPECT_LT(m->m_Pos.x, 10.0f);
    m_engine.trace.RemoveBoxesOf(&dust);
}

// ---------------------------------------------------------------------------
// Simulation

TEST_F(DustTest, MotesAgeOutAndDriftTowardTheWindUnlessTheCloudIsFrozen) {
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen);
        ClearClouds();
        C_Func_Dust& dust = MakeCloud(1, frozen ? DUSTFLAGS_FROZEN : 0);
        if (!frozen) {
            ASSERT_TRUE(dust.AttemptSpawnNewMote());
        }
        ASSERT_EQ(Motes(dust).size(), 1u);
        DustMote* mote = Motes(dust)[0];
        mote->m_vVelocity = Vector(30, -30, -4);
        mote->m_flLifetime = 1.0f;
        const Vector start = mote->m_Pos;
        ParticleMgr()->Simulate(0.0f);  // a new effect's first step moves nothing
        // Frame time 0.1: 5 units/s of the way to the still air per step.
        m_engine.globals.frametime = 0.1f;
        ParticleMgr()->Simulate(0.1f);
        ASSERT_EQ(Motes(dust).size(), 1u);
        if (frozen) {
            EXPECT_EQ(mote->m_Pos, start);
            EXPECT_EQ(mote->m_flAge, 0.0f);
            EXPECT_EQ(mote->m_vVelocity, Vector(30, -30, -4));
        } else {
            EXPECT_FLOAT_EQ(mote->m_flAge, 0.1f);
            EXPECT_FLOAT_EQ(mote->m_vVelocity.x, 25.0f);
            EXPECT_FLOAT_EQ(mote->m_vVelocity.y, -25.0f);
            EXPECT_FLOAT_EQ(mote->m_vVelocity.z, -4.0f);
            EXPECT_NEAR(mote->m_Pos.x, start.x + 2.5f, 1e-4f);
            EXPECT_NEAR(mote->m_Pos.z, start.z - 0.4f, 1e-4f);
        }
        for (int32_t i = 0; i < 10; ++i) ParticleMgr()->Simulate(0.1f);
        EXPECT_EQ(Motes(dust).size(), frozen ? 1u : 0u);
    }
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(DustTest, AMoteFadesWithItsLifeAndDistanceAndBeyondTheFadeDistanceWritesNothing) {
    struct Case {
        float depth;      // units in front of the camera
        float lifeShare;  // age / lifetime
        int32_t distMax;
        int32_t flags;
        int32_t alpha;  // -1: no vertex
    };
    const Case cases[] = {
        {50, 0.5f, 100, 0, 128},                  // half faded by distance, full life fade
        {50, 0.0f, 100, 0, -1},                   // just born: life fade 0
        {50, 1.0f, 100, 0, -1},                   // dying: life fade 0
        {50, 0.25f, 100, 0, 64},                  // quarter life: fade 0.5
        {150, 0.5f, 100, 0, -1},                  // beyond the fade distance
        {50, 0.5f, 0, 0, -1},                     // no fade distance: nothing divides by it
        {50, 0.5f, -20, 0, -1},
        {50, 0.0f, 100, DUSTFLAGS_FROZEN, 128},   // a frozen mote never fades with life
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " life " << c.lifeShare << " dist " << c.distMax);
        ClearClouds();
        C_Func_Dust& dust = MakeCloud(0, c.flags);
        dust.m_DistMax = c.distMax;
        ASSERT_TRUE(dust.AttemptSpawnNewMote());
        DustMote* mote = Motes(dust)[0];
        mote->m_Pos = Vector(10, 20, -c.depth);
        mote->m_flLifetime = 4.0f;
        mote->m_flAge = c.lifeShare * 4.0f;
        mote->m_flSize = 3.0f;
        const std::vector<host::FakeMeshVertex> vertices = Draw(dust);
        if (c.alpha < 0) {
            EXPECT_TRUE(vertices.empty());
            continue;
        }
        ASSERT_EQ(vertices.size(), 4u);
        EXPECT_NEAR(vertices[0].Alpha(), c.alpha, 1);
        EXPECT_EQ(vertices[0].Red(), 200);
        EXPECT_EQ(vertices[0].Green(), 100);
        EXPECT_EQ(vertices[0].Blue(), 50);
        // Corners in order (-s, -s), (-s, +s), (+s, +s), (+s, -s) at the mote's depth.
        const float corners[4][2] = {{7, 17}, {7, 23}, {13, 23}, {13, 17}};
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(vertices[i].position[0], corners[i][0]) << i;
            EXPECT_FLOAT_EQ(vertices[i].position[1], corners[i][1]) << i;
            EXPECT_FLOAT_EQ(vertices[i].position[2], -c.depth) << i;
        }
    }
}

TEST_F(DustTest, ScaledMotesGrowWithDistance) {
    C_Func_Dust& dust = MakeCloud(0, DUSTFLAGS_SCALEMOTES);
    ASSERT_TRUE(dust.AttemptSpawnNewMote());
    DustMote* mote = Motes(dust)[0];
    // Sizes from the volume are taken per ten thousand units of distance.
    EXPECT_GE(mote->m_flSize, 0.0001f - 1e-9f);
    EXPECT_LE(mote->m_flSize, 0.0002f + 1e-9f);
    mote->m_Pos = Vector(0, 0, -500);
    mote->m_flLifetime = 2.0f;
    mote->m_flAge = 1.0f;
    mote->m_flSize = 0.01f;
    const std::vector<host::FakeMeshVertex> vertices = Draw(dust);
    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_NEAR(vertices[0].position[0], -5.0f, 1e-3f);  // half size 0.01 x 500
}

// ---------------------------------------------------------------------------
// Puffs

TEST_F(DustTest, APuffsCountFollowsItsSizeWithOutsideSizesHeldInRange) {
    struct Case {
        float size;
        size_t count;
    };
    const Case cases[] = {
        {1.0f, 1}, {2.0f, 1}, {7.0f, 3}, {64.0f, 32}, {100.0f, 32}, {-8.0f, 1}, {kNaN, 1}, {1e30f, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ParticleMgr()->RemoveAllEffects();
        FX_Dust(Vector(0, 0, 0), Vector(1, 0, 0), c.size, 10.0f);
        EXPECT_EQ(effecttest::ParticlesNamed("dust").size(), c.count);
    }
}

TEST_F(DustTest, APuffsSpeedScaleIsATenthOfItsSpeedWithNegativeAsOneAndAtMost48) {
    struct Case {
        float speed;
        float low;  // bounds of k: speed scale x 0.5 .. speed scale
        float high;
    };
    const Case cases[] = {
        {100.0f, 5.0f, 10.0f}, {-50.0f, 0.5f, 1.0f}, {kNaN, 0.5f, 1.0f}, {1000.0f, 24.0f, 48.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        ParticleMgr()->RemoveAllEffects();
        FX_Dust(Vector(0, 0, 0), Vector(0, 1, 0), 20.0f, c.speed);  // ten particles
        const std::vector<Particle*> puff = effecttest::ParticlesNamed("dust");
        ASSERT_EQ(puff.size(), 10u);
        int32_t still = 0;
        for (Particle* it : puff) {
            const SimpleParticle* p = static_cast<SimpleParticle*>(it);
            EXPECT_EQ(p->m_vecVelocity.x, 0.0f);
            EXPECT_EQ(p->m_vecVelocity.z, 0.0f);
            if (p->m_vecVelocity.y == 0.0f) ++still;
        }
        EXPECT_EQ(still, 1) << "only the first particle stands still";
        // Particle i moves at k x i: every speed lies within i x [low, high]
        // for one whole i from 1 to 9.
        for (Particle* it : puff) {
            const float v = static_cast<SimpleParticle*>(it)->m_vecVelocity.y;
            if (v == 0.0f) continue;
            bool fits = false;
            for (int32_t i = 1; i < 10; ++i)
                fits = fits || (v >= c.low * i - 1e-3f && v <= c.high * i + 1e-3f);
            EXPECT_TRUE(fits) << v;
        }
    }
}

TEST_F(DustTest, APuffIsLitByTheWorldLightAtItsCentre) {
    m_engine.engineClient.light = Vector(1.0f, 0.5f, 0.0f);
    FX_Dust(Vector(5, 5, 5), Vector(0, 0, 1), 4.0f, 10.0f);
    EXPECT_EQ(m_engine.engineClient.lastLightPoint, Vector(5, 5, 9)) << "the centre: origin + direction x size";
    const std::vector<Particle*> puff = effecttest::ParticlesNamed("dust");
    ASSERT_EQ(puff.size(), 2u);
    for (Particle* it : puff) {
        const SimpleParticle* p = static_cast<SimpleParticle*>(it);
        // One shade s in 48..64 per particle: r = 2s + 16, g = 1.5s + 8, b = s.
        const int32_t s = p->m_uchColor[2];
        EXPECT_GE(s, 48);
        EXPECT_LE(s, 64);
        EXPECT_EQ(p->m_uchColor[0], 2 * s + 16);
        EXPECT_EQ(p->m_uchColor[1], static_cast<int32_t>(1.5f * s + 8.0f));
        EXPECT_GE(p->m_uchStartAlpha, 32);
        EXPECT_LE(p->m_uchStartAlpha, 128);
        EXPECT_EQ(p->m_uchEndAlpha, 0);
        EXPECT_GE(p->m_uchStartSize, 2);
        EXPECT_LE(p->m_uchStartSize, 8);
        EXPECT_GE(p->m_uchEndSize, 24);
        EXPECT_LE(p->m_uchEndSize, 48);
        EXPECT_GE(p->m_flDieTime, 0.4f);
        EXPECT_LE(p->m_flDieTime, 1.5f);
    }
}

TEST_F(DustTest, TheServersPuffAndTheTempEntityOperationBothDrawAPuff) {
    C_TEDust* te = C_TEDust::Instance();
    te->m_vecOrigin = Vector(1, 2, 3);
    te->m_vecDirection = Vector(0, 0, 1);
    te->m_flSize = 10.0f;
    te->m_flSpeed = 5.0f;
    te->PostDataUpdate(DATA_UPDATE_CREATED);
    EXPECT_EQ(effecttest::ParticlesNamed("dust").size(), 5u);

    ParticleMgr()->RemoveAllEffects();
    C_RecipientFilter filter;
    TE_Dust(filter, 0.5f, Vector(0, 0, 0), Vector(1, 0, 0), 4.0f, 1.0f);
    EXPECT_EQ(effecttest::ParticlesNamed("dust").size(), 2u);
}

}  // namespace
