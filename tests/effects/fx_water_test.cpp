// Splashes and ripples: the switch that turns splashes off, the size taken
// from the scale, the droplets' sizes and alphas by their order, clipping at
// the water line, the slime kind, the ring found on the surface and the
// splash sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"
#include "effects/fx_water.h"
#include "effects/trailparticles.h"
#include "effects/waterworld.h"
#include "entities/effectdata.h"
#include "math/mathlib.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// On the water's surface.
const Vector kSurface(-500, 0, 0);

CEffectData Splash(float scale, int32_t flags = 0, const QAngle& angles = QAngle(-90, 0, 0)) {
    CEffectData data;
    data.m_vOrigin = kSurface;
    data.m_vAngles = angles;
    data.m_flScale = scale;
    data.m_fFlags = flags;
    return data;
}

class SplashEffectTest : public watertest::WaterWorldTest {
protected:
    void TearDown() override {
        cl_show_splashes.SetString(cl_show_splashes.GetDefault());
        WaterWorldTest::TearDown();
    }

    // The droplets of the one "splish" emitter, fastest (first thrown) first.
    std::vector<const SimpleParticle*> Droplets() const {
        std::vector<const SimpleParticle*> out;
        const std::vector<CParticleEffectBinding*> emitters = Emitters("splish");
        if (emitters.size() != 1) return out;
        for (Particle* p : Particles(emitters[0])) out.push_back(static_cast<const SimpleParticle*>(p));
        std::sort(out.begin(), out.end(), [](const SimpleParticle* a, const SimpleParticle* b) {
            return Vector_Length(a->m_vecVelocity) > Vector_Length(b->m_vecVelocity);
        });
        return out;
    }
};

TEST_F(SplashEffectTest, TurningSplashesOffLeavesOnlyTheRipple) {
    cl_show_splashes.SetIntValue(0);
    DispatchEffect("watersplash", Splash(16.0f));
    DispatchEffect("watersplash", Splash(16.0f, 1));
    DispatchEffect("gunshotsplash", Splash(16.0f));
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    EXPECT_EQ(ClientSideEffects().Count(), 0);
    EXPECT_TRUE(Sounds().empty());

    DispatchEffect("waterripple", Splash(16.0f));
    ASSERT_EQ(ClientEffects<CFXQuad>().size(), 1u);
    const FXQuadData& ring = ClientEffects<CFXQuad>()[0]->Data();
    EXPECT_FLOAT_EQ(ring.m_flStartScale, 16.0f * 2.0f);  // scale / 8
    EXPECT_FLOAT_EQ(ring.m_flEndScale, 128.0f * 2.0f);
    EXPECT_FLOAT_EQ(ring.m_flLifeTime, 1.5f);
    EXPECT_FLOAT_EQ(ring.m_flStartAlpha, 1.0f);
    EXPECT_EQ(m_engine.engineClient.lastLightPoint, kSurface + Vector(0, 0, 4));
}

TEST_F(SplashEffectTest, TheSplashSizeComesFromTheScaleWithinItsLimit) {
    struct Case {
        const char* what;
        float scale;
        int32_t flags;
        float f;
        int32_t streaks;
    } cases[] = {
        {"water, scale 8", 8.0f, 0, 1.0f, 16},
        {"water, scale 64", 64.0f, 0, 4.0f, 16},
        {"water, scale 100", 100.0f, 0, 4.0f, 16},
        {"slime, scale 4", 4.0f, 1, 0.5f, 24},
        {"slime, scale 16", 16.0f, 1, 1.0f, 24},
        {"slime, scale 64", 64.0f, 1, 1.0f, 24},
        // The server's scale may be anything: no number or below 0 is the
        // smallest splash, not a reversed one.
        {"water, scale NaN", kNaN, 0, 0.0f, 16},
        {"water, scale -64", -64.0f, 0, 0.0f, 16},
    };
    for (const Case& c : cases) {
        ClearAll();
        DispatchEffect("watersplash", Splash(c.scale, c.flags));
        EXPECT_EQ(ParticlesOf("splash"), c.streaks) << c.what;
        const std::vector<const SimpleParticle*> drops = Droplets();
        ASSERT_EQ(drops.size(), 8u) << c.what;
        EXPECT_EQ(drops.back()->m_uchStartSize, static_cast<uint8_t>(c.f * 24.0f)) << c.what;
        // The ring comes with water only, at 16 f.
        const std::vector<const CFXQuad*> rings = ClientEffects<CFXQuad>();
        if (c.flags & 1) {
            EXPECT_TRUE(rings.empty()) << c.what;
        } else {
            ASSERT_EQ(rings.size(), 1u) << c.what;
            EXPECT_FLOAT_EQ(rings[0]->Data().m_flStartScale, 16.0f * c.f) << c.what;
        }
        EXPECT_EQ(Sounds(), std::vector<std::string>{"Physics.WaterSplash"}) << c.what;
    }
}

TEST_F(SplashEffectTest, DropletsGrowAndBrightenWithTheirOrder) {
    // Full light: colour 1 and luminosity 1.
    DispatchEffect("gunshotsplash", Splash(64.0f));
    const std::vector<const SimpleParticle*> drops = Droplets();
    ASSERT_EQ(drops.size(), 8u);
    // Index 0, thrown fastest (8 x f x 50): half size, alpha 32.
    EXPECT_NEAR(Vector_Length(drops[0]->m_vecVelocity), 8.0f * 4.0f * 50.0f, 1e-2f);
    EXPECT_EQ(drops[0]->m_uchStartSize, 48);
    EXPECT_EQ(drops[0]->m_uchEndSize, 96);
    EXPECT_EQ(drops[0]->m_uchStartAlpha, 32);
    // Index 7, slowest: f x 24 and alpha 255 x l; a size of 96 ends at 192.
    EXPECT_EQ(drops[7]->m_uchStartSize, 96);
    EXPECT_EQ(drops[7]->m_uchEndSize, 192);
    EXPECT_EQ(drops[7]->m_uchStartAlpha, 255);
    for (size_t i = 1; i < drops.size(); ++i) {
        EXPECT_GE(drops[i]->m_uchStartSize, drops[i - 1]->m_uchStartSize);
        EXPECT_GE(drops[i]->m_uchStartAlpha, drops[i - 1]->m_uchStartAlpha);
    }
    // Straight up along (0, 0, 1), give or take the jitter.
    for (const SimpleParticle* d : drops)
        EXPECT_GT(d->m_vecVelocity.z, 0.95f * Vector_Length(d->m_vecVelocity));

    // Dim light: alphas scale by the luminosity's floor of 0.25.
    ClearAll();
    m_engine.engineClient.light = Vector(0, 0, 0);
    DispatchEffect("gunshotsplash", Splash(64.0f));
    EXPECT_EQ(Droplets()[0]->m_uchStartAlpha, 8);   // 32 x 0.25
    EXPECT_EQ(Droplets()[7]->m_uchStartAlpha, 63);  // 255 x 0.25, truncated
}

TEST_F(SplashEffectTest, TheSplashFollowsTheRecordsAnglesAndTheSlimeIsGreen) {
    // Pitch 0, yaw 90: thrown along +y.
    DispatchEffect("watersplash", Splash(8.0f, 0, QAngle(0, 90, 0)));
    for (const SimpleParticle* d : Droplets())
        EXPECT_GT(d->m_vecVelocity.y, 0.95f * Vector_Length(d->m_vecVelocity));

    // Dim light, so that no channel saturates and hides the green's share.
    ClearAll();
    m_engine.engineClient.light = Vector(0, 0, 0);
    DispatchEffect("gunshotsplash", Splash(8.0f, 1));
    ASSERT_EQ(Droplets().size(), 8u);
    for (const SimpleParticle* d : Droplets()) {
        EXPECT_EQ(d->m_uchColor[2], 0);  // no blue in slime
        EXPECT_LT(d->m_uchColor[1], d->m_uchColor[0]);
    }
    ASSERT_EQ(Emitters("splash").size(), 1u);
    for (Particle* p : Particles(Emitters("splash")[0])) {
        const TrailParticle* t = static_cast<TrailParticle*>(p);
        EXPECT_GE(t->m_flLength, 3.0f);  // 3..6 x f, f = 1
        EXPECT_LE(t->m_flLength, 6.0f);
    }
}

TEST_F(SplashEffectTest, TheSplashSoundIsHeardAtTheSplashByTheLocalPlayer) {
    DispatchEffect("gunshotsplash", Splash(16.0f));
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    const host::EmittedSound& s = m_engine.engineSound.Emitted()[0];
    EXPECT_EQ(Sounds(), std::vector<std::string>{"Physics.WaterSplash"});
    EXPECT_EQ(s.origin, kSurface);
    EXPECT_EQ(s.entityIndex, 0);
    EXPECT_EQ(s.recipients, std::vector<int32_t>{1});
}

TEST_F(SplashEffectTest, RipplesRingTheSurfaceBelowAndNothingOverDryGround) {
    struct Case {
        const char* what;
        Vector origin;
        bool ring;
    } cases[] = {
        {"on the surface", kSurface, true},
        {"a little above", kSurface + Vector(0, 0, 40), true},
        {"too high above", kSurface + Vector(0, 0, 80), false},
        {"over dry ground", Vector(500, 0, 0), false},
    };
    for (const Case& c : cases) {
        ClearAll();
        FX_WaterRipple(c.origin, 1.0f, nullptr, 2.0f, 0.5f);
        const std::vector<const CFXQuad*> rings = ClientEffects<CFXQuad>();
        ASSERT_EQ(rings.size(), c.ring ? 1u : 0u) << c.what;
        if (!c.ring) continue;
        const FXQuadData& d = rings[0]->Data();
        EXPECT_NEAR(d.m_vecOrigin.x, -500.0f, 1e-3f) << c.what;
        EXPECT_NEAR(d.m_vecOrigin.z, 0.5f, 1e-3f) << c.what;
        EXPECT_EQ(d.m_vecNormal, Vector(0, 0, 1));
        EXPECT_EQ(d.m_Color, Vector(0.8f, 0.8f, 0.75f));  // the default colour
        EXPECT_FLOAT_EQ(d.m_flStartAlpha, 0.5f);
        EXPECT_FLOAT_EQ(d.m_flLifeTime, 2.0f);
        EXPECT_EQ(d.m_uiFlags, 3u);
    }
    // Slime rings too: the trace asks for every liquid.
    ClearAll();
    m_engine.trace.AddVolume(Vector(100, -100, -50), Vector(200, 100, -10), host::TraceWorld::kContentsSlime);
    FX_WaterRipple(Vector(150, 0, -10), 1.0f, nullptr, 2.0f, 0.5f);
    EXPECT_EQ(ClientEffects<CFXQuad>().size(), 1u);
}

// ---- The droplets' emitter ------------------------------------------------------------

TEST_F(SplashEffectTest, DropletsBelowTheWaterLineGoAtOnce) {
    CSmartPtr<CSplashParticle> drops = CSplashParticle::Create("drops");
    auto add = [&](float z) {
        SimpleParticle* p = drops->AddBasicParticle(nullptr, Vector(0, 0, z));
        p->m_flDieTime = 2.0f;
        p->m_uchStartSize = p->m_uchEndSize = 4;
        p->m_uchStartAlpha = 255;
        return p;
    };
    add(10.0f);
    add(-3.0f);   // under, but its size still reaches above the line
    add(-10.0f);  // sunk past its size
    drops->SetClipHeight(0.0f);
    ParticleMgr()->Simulate(0.001f);  // a new effect's first frame only settles it
    ParticleMgr()->Simulate(0.001f);
    EXPECT_EQ(drops->GetBinding().GetLiveParticleCount(), 2);

    // Without a clip height nothing goes before its time.
    CSmartPtr<CSplashParticle> free = CSplashParticle::Create("free");
    SimpleParticle* p = free->AddBasicParticle(nullptr, Vector(0, 0, -100));
    p->m_flDieTime = 2.0f;
    ParticleMgr()->Simulate(0.001f);
    ParticleMgr()->Simulate(0.001f);
    EXPECT_EQ(free->GetBinding().GetLiveParticleCount(), 1);
    EXPECT_FALSE(free->Clips());
}

TEST_F(SplashEffectTest, DropletAlphaFadesAcrossTheWaterLineAndFallsUnderGravity) {
    CSmartPtr<CSplashParticle> drops = CSplashParticle::Create("drops");
    drops->SetClipHeight(0.0f);
    SimpleParticle p{};
    p.m_flDieTime = 2.0f;
    p.m_uchStartSize = p.m_uchEndSize = 8;
    p.m_uchStartAlpha = 128;
    struct Case {
        float z;
        float alpha;
    } cases[] = {
        {5.0f, 128.0f / 255.0f}, {0.0f, 128.0f / 255.0f}, {-2.0f, 0.5f * 128.0f / 255.0f}, {-4.0f, 0.0f}};
    for (const Case& c : cases) {
        p.m_Pos = Vector(0, 0, c.z);
        EXPECT_NEAR(drops->RampAlpha(&p), c.alpha, 1e-5f) << c.z;
    }
    // Unclipped, alpha runs from start to end over the life.
    CSmartPtr<CSplashParticle> free = CSplashParticle::Create("free");
    p.m_flLifetime = 1.0f;
    EXPECT_NEAR(free->RampAlpha(&p), 64.0f / 255.0f, 1e-5f);

    p.m_vecVelocity = Vector(300, 0, 0);
    drops->RampVelocity(&p, 0.3f);
    EXPECT_NEAR(p.m_vecVelocity.x, 300.0f * std::pow(0.0001f, 0.1f), 1e-3f);
    EXPECT_NEAR(p.m_vecVelocity.z, -240.0f, 1e-3f);
    p.m_flRollDelta = 0.2f;
    drops->RampRoll(&p, 0.01f);
    EXPECT_FLOAT_EQ(p.m_flRollDelta, 0.5f);
}

TEST_F(SplashEffectTest, FloatingDebrisFadesInAndOutAsASine) {
    CSmartPtr<WaterDebrisEffect> debris = WaterDebrisEffect::Create("debris");
    ASSERT_TRUE(debris);
    EXPECT_STREQ(debris->GetClassName(), "CSimpleEmitter");
    SimpleParticle p{};
    p.m_flDieTime = 2.0f;
    p.m_uchStartAlpha = 200;
    struct Case {
        float lifetime;
        float alpha;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.70710677f * 200.0f / 255.0f}, {1.0f, 200.0f / 255.0f}, {2.0f, 0.0f}};
    for (const Case& c : cases) {
        p.m_flLifetime = c.lifetime;
        EXPECT_NEAR(debris->RampAlpha(&p), c.alpha, 1e-5f) << c.lifetime;
    }
}

}  // namespace
