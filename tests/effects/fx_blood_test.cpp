// Blood: what "bloodspray" and "BloodImpact" build for each flag and colour
// byte, low violence, the light tint, the multiplayer colour, the gore
// emitter's damping and the spread along a straight-up normal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"
#include "effects/fx_blood.h"
#include "effects/particlefixture.h"
#include "effects/trailparticles.h"
#include "entities/effectdata.h"
#include "frame/engineinterfaces.h"
#include "frame/sharedutil.h"
#include "lattice/convar.h"

namespace {

// The binding is borrowed from the particle manager, so an entry should not be used once
// RemoveAllEffects has run.
struct Listed {
    std::string name;
    int32_t particles;
    CParticleEffectBinding* binding;
};
std::vector<Listed> Effects() {
    std::vector<Listed> out;
    // Indices run from 0 until EffectAt returns null. The order of the list matters, because
    // several tests check names by position.
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
        out.push_back({b->GetEffect()->GetEffectName(), b->GetLiveParticleCount(), b});
    return out;
}
std::vector<Particle*> ParticlesOf(CParticleEffectBinding* binding) {
    // The array has room for the manager's whole particle limit, so no effect can overrun it; just
    // the n pointers filled in are copied out.
    Particle* all[kMaxTotalParticles];
    const int32_t n = binding->GetParticles(kMaxTotalParticles, all);
    return std::vector<Particle*>(all, all + n);
}

class BloodTest : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // One client means single player, where the colour byte decides the colour of BloodImpact.
        // White light leaves that colour unchanged, so tests can compare the plain values.
        m_engine.globals.maxClients = 1;
        m_engine.engineClient.light = Vector(1, 1, 1);
    }
    void TearDown() override {
        // The low violence test sets this to 0 without a scope guard, so it is put back here even
        // if that test stops early.
        violence_hblood.SetIntValue(1);
        ParticleTest::TearDown();
    }
    // The defaults give a hit at (10, 20, 30) facing along x with scale 4. Tests change single
    // fields, so origin and scale are what their expected numbers rest on.
    static CEffectData Record(int32_t flags, uint8_t colour = 247) {
        CEffectData data;
        data.m_vOrigin = Vector(10, 20, 30);
        data.m_vNormal = Vector(1, 0, 0);
        data.m_flScale = 4.0f;
        data.m_fFlags = flags;
        data.m_nColor = colour;
        return data;
    }
};

TEST_F(BloodTest, SprayFlagsChooseTheEmittersAndTheirParticleCounts) {
    struct Case {
        int32_t flags;
        // Names are listed in the order the effects are created: drops come before gore. The cloud
        // has no emitter of its own name; its 6 particles join bloodgore, making 12 with the gore
        // and 6 without it.
        std::vector<std::string> names;
        std::vector<int32_t> counts;
    } cases[] = {
        {0, {}, {}},
        {FX_BLOODSPRAY_DROPS, {"blooddrops"}, {38}},
        {FX_BLOODSPRAY_GORE, {"bloodgore"}, {6}},
        {FX_BLOODSPRAY_GORE | FX_BLOODSPRAY_CLOUD, {"bloodgore"}, {12}},
        {FX_BLOODSPRAY_DROPS | FX_BLOODSPRAY_CLOUD, {"blooddrops", "bloodgore"}, {38, 6}},
    };
    for (const Case& c : cases) {
        // Effects from the previous case would still be listed, so each case starts by removing
        // them.
        ParticleMgr()->RemoveAllEffects();
        DispatchEffect("bloodspray", Record(c.flags));
        const std::vector<Listed> listed = Effects();
        // This has to stop the test on a mismatch, since the loop indexes the expected names by
        // the number of effects found.
        ASSERT_EQ(listed.size(), c.names.size()) << c.flags;
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(listed[i].name, c.names[i]) << c.flags;
            EXPECT_EQ(listed[i].particles, c.counts[i]) << c.flags;
        }
    }
}

TEST_F(BloodTest, LowViolenceMakesNoBloodAtAll) {
    violence_hblood.SetIntValue(0);
    DispatchEffect("bloodspray", Record(7));
    DispatchEffect("BloodImpact", Record(0));
    EXPECT_EQ(ParticleMgr()->EffectCount(), 0);
    // No light query means the effects give up before they work out a colour, not just before they
    // add particles.
    EXPECT_EQ(m_engine.engineClient.lightQueries, 0);
}

TEST_F(BloodTest, TheColourByteSelectsTheBloodColourUnderWhiteLight) {
    // Keys 247, 195 and 20 have colours of their own. 0 and 248 have none and give magenta; 248
    // lies just past a known key, so the match is exact.
    struct Case {
        uint8_t key;
        uint8_t rgb[3];
    } cases[] = {{247, {72, 0, 0}}, {195, {195, 195, 0}}, {20, {20, 20, 20}}, {0, {255, 0, 255}}, {248, {255, 0, 255}}};
    for (const Case& c : cases) {
        ParticleMgr()->RemoveAllEffects();
        DispatchEffect("bloodspray", Record(FX_BLOODSPRAY_DROPS, c.key));
        ASSERT_EQ(Effects().size(), 1u);
        // The list from Effects() is a temporary, but the binding pointer is copied out of it
        // before the loop begins, and the particle vector lives as long as the loop.
        for (Particle* p : ParticlesOf(Effects()[0].binding)) {
            const TrailParticle* t = static_cast<TrailParticle*>(p);
            EXPECT_EQ(t->m_color[0], c.rgb[0]) << int(c.key);
            EXPECT_EQ(t->m_color[1], c.rgb[1]) << int(c.key);
            EXPECT_EQ(t->m_color[2], c.rgb[2]) << int(c.key);
            EXPECT_EQ(t->m_color[3], 255);
        }
    }
}

TEST_F(BloodTest, TheLightAtTheHitTintsTheBlood) {
    m_engine.engineClient.light = Vector(0.5f, 1.0f, 0.25f);
    DispatchEffect("bloodspray", Record(FX_BLOODSPRAY_DROPS, 195));
    // The light is asked for at the effect's origin, with no offset along the normal.
    EXPECT_EQ(m_engine.engineClient.lastLightPoint, Vector(10, 20, 30));
    const TrailParticle* t = static_cast<TrailParticle*>(ParticlesOf(Effects()[0].binding)[0]);
    EXPECT_EQ(t->m_color[0], 98);  // 195 x 0.5, to the nearest
    EXPECT_EQ(t->m_color[1], 195);
    // Blue stays 0 whatever the light, because the light scales the blood colour and does not add
    // to it.
    EXPECT_EQ(t->m_color[2], 0);
}

// The host's light can be scripted per point and per region: blood takes
// the light where it lands, the latest region holding a point wins, bounds
// count as inside, and outside every region the plain light answers.
TEST_F(BloodTest, ScriptedLightTintsEachBurstByWhereItLands) {
    m_engine.engineClient.ScriptLight(Vector(0, 0, 0), Vector(100, 100, 100), Vector(0.5f, 1.0f, 0.25f));
    // This region lies wholly inside the first, so at (50, 50, 50) both hold the point and the
    // later one must win: 195 becomes (195, 0, 0).
    m_engine.engineClient.ScriptLight(Vector(40, 40, 40), Vector(60, 60, 60), Vector(1.0f, 0.0f, 0.0f));
    m_engine.engineClient.ScriptLightAt(Vector(-50, 0, 0), Vector(0.0f, 0.5f, 1.0f));
    // Light outside 0 to 1 is clamped before it scales the colour: for 20, a red of 2 gives 20 and
    // not 40, a green of -1 gives 0, and a blue of 0.5 gives 10.
    m_engine.engineClient.ScriptLight(Vector(200, 0, 0), Vector(300, 10, 10), Vector(2.0f, -1.0f, 0.5f));
    struct Case {
        const char* effect;
        Vector at;
        uint8_t key;
        uint8_t rgb[3];
    } cases[] = {
        {"bloodspray", Vector(10, 20, 30), 195, {98, 195, 0}},     // the wide region
        {"bloodspray", Vector(100, 100, 100), 195, {98, 195, 0}},  // on its far corner
        {"bloodspray", Vector(50, 50, 50), 195, {195, 0, 0}},      // the later region inside it
        {"bloodspray", Vector(-50, 0, 0), 20, {0, 10, 20}},        // a scripted point
        {"bloodspray", Vector(-50, 0, 0.5f), 195, {195, 195, 0}},  // beside it: white
        {"bloodspray", Vector(250, 5, 5), 20, {20, 0, 10}},        // scripted past 0..1: clamped
        {"BloodImpact", Vector(50, 50, 50), 20, {20, 0, 0}},
        {"BloodImpact", Vector(500, 0, 0), 20, {20, 20, 20}},
    };
    for (const Case& c : cases) {
        ParticleMgr()->RemoveAllEffects();
        CEffectData data = Record(FX_BLOODSPRAY_DROPS, c.key);
        data.m_vOrigin = c.at;
        DispatchEffect(c.effect, data);
        // BloodImpact also builds a gore emitter and lists it first, so the drops are found by
        // name and not by position.
        CParticleEffectBinding* drops = nullptr;
        for (const Listed& listed : Effects())
            if (listed.name == "blooddrops") drops = listed.binding;
        ASSERT_NE(drops, nullptr) << c.effect;
        EXPECT_EQ(m_engine.engineClient.lastLightPoint, c.at);
        for (Particle* p : ParticlesOf(drops)) {
            const TrailParticle* t = static_cast<TrailParticle*>(p);
            EXPECT_EQ(t->m_color[0], c.rgb[0]) << c.effect << " " << c.at.x;
            EXPECT_EQ(t->m_color[1], c.rgb[1]) << c.effect << " " << c.at.x;
            EXPECT_EQ(t->m_color[2], c.rgb[2]) << c.effect << " " << c.at.x;
        }
    }
    // A point with a NaN coordinate is in no region.
    Vector light;
    // Ordered comparisons with NaN are false, so such a point cannot lie within bounds, and the
    // answer is the white light from SetUp. The 50s would otherwise fit the inner region.
    m_engine.engineClient.GetLightForPoint(Vector(std::numeric_limits<float>::quiet_NaN(), 50, 50), true, light);
    EXPECT_EQ(light, Vector(1, 1, 1));
}

TEST_F(BloodTest, MultiplayerBulletBloodIsAlwaysDarkRed) {
    m_engine.globals.maxClients = 8;
    // The light is dim on purpose of the check: tinted by 0.1, a red of 96 would fall to about 10,
    // so an unchanged 96 shows that neither the light nor the key is applied.
    m_engine.engineClient.light = Vector(0.1f, 0.2f, 0.3f);
    const uint8_t keys[] = {247, 195, 20, 3};
    for (uint8_t key : keys) {
        ParticleMgr()->RemoveAllEffects();
        DispatchEffect("BloodImpact", Record(0, key));
        const std::vector<Listed> listed = Effects();
        ASSERT_EQ(listed.size(), 2u);
        // Here gore comes before drops, the reverse of bloodspray.
        EXPECT_EQ(listed[0].name, "bloodgore");
        EXPECT_EQ(listed[0].particles, 5);  // the core and four chunks
        EXPECT_EQ(listed[1].name, "blooddrops");
        EXPECT_EQ(listed[1].particles, 8);
        for (Particle* p : ParticlesOf(listed[1].binding)) {
            const TrailParticle* t = static_cast<TrailParticle*>(p);
            EXPECT_EQ(t->m_color[0], 96) << int(key);
            EXPECT_EQ(t->m_color[1], 0);
            EXPECT_EQ(t->m_color[2], 10);
        }
    }
}

TEST_F(BloodTest, AStraightUpNormalSpreadsDropletsOnlyAlongTheWorldUpAxis) {
    CEffectData data = Record(FX_BLOODSPRAY_DROPS);
    data.m_vNormal = Vector(0, 0, 1);
    // The right vector is then world up and the up vector zero: the spread
    // moves the start point only in z.
    DispatchEffect("bloodspray", data);
    for (Particle* p : ParticlesOf(Effects()[0].binding)) {
        // The sideways offset is exactly zero, so x and y can be compared without a tolerance.
        EXPECT_EQ(p->m_Pos.x, 10.0f);
        EXPECT_EQ(p->m_Pos.y, 20.0f);
        // At the record's scale of 4 the droplets start within 2 units of the origin; the small
        // extra allows for rounding.
        EXPECT_LE(std::fabs(p->m_Pos.z - 30.0f), 2.0f + 1e-4f);
    }
}

TEST_F(BloodTest, HugeOrNaNScalesGiveBoundedSizesAndNoCrash) {
    // These values cannot be converted to a byte directly, as a float outside the target's range
    // has no defined result in C++. The size has to be bounded before the conversion.
    const float scales[] = {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    for (float scale : scales) {
        ParticleMgr()->RemoveAllEffects();
        CEffectData data = Record(FX_BLOODSPRAY_GORE | FX_BLOODSPRAY_CLOUD);
        data.m_flScale = scale;
        DispatchEffect("bloodspray", data);
        ASSERT_EQ(Effects().size(), 1u);
        for (Particle* p : ParticlesOf(Effects()[0].binding)) {
            const SimpleParticle* s = static_cast<SimpleParticle*>(p);
            EXPECT_LE(s->m_uchStartSize, 255);
            // A huge finite scale must fill the byte at 255. Infinity enters neither this branch
            // nor the next, so for it only the general bound above is checked.
            if (scale > 0.0f && std::isfinite(scale)) {
                EXPECT_EQ(s->m_uchStartSize, 255) << scale;
            } else if (!(scale > 0.0f)) {
                // Writing the condition as not greater than zero brings in NaN along with the
                // negative scale, since NaN fails every ordered comparison. Both must give size 0.
                EXPECT_EQ(s->m_uchStartSize, 0) << scale;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The gore emitter

TEST_F(BloodTest, GoreIsDampedByTheCachedFactorUnlessFlaggedAndFallsUnderItsGravity) {
    // The factor is 0.1 raised to the time over 0.4, so speed falls to a tenth in 0.4 seconds: 0.1
    // gives about 0.562 and 0.2 about 0.316. Asking for 0.2 after 0.1 shows that a new time step
    // replaces the cached factor.
    EXPECT_NEAR(CBloodSprayEmitter::DampingFor(0.1f), std::pow(0.1f, 0.25f), 1e-6f);
    EXPECT_NEAR(CBloodSprayEmitter::DampingFor(0.1f), 0.562f, 1e-3f);
    EXPECT_NEAR(CBloodSprayEmitter::DampingFor(0.2f), std::pow(0.1f, 0.5f), 1e-6f);

    CSmartPtr<CBloodSprayEmitter> gore = CBloodSprayEmitter::Create("bloodgore");
    gore->SetGravity(200.0f);
    // The braces zero every field, so roll starts at 0 and the vertical speed seen later comes
    // from gravity alone.
    SimpleParticle damped{};
    damped.m_vecVelocity = Vector(100, 0, 0);
    damped.m_flRollDelta = 10.0f;
    // The copy is made before the flag is set, so the two particles differ in the flag only.
    SimpleParticle kept = damped;
    kept.m_iFlags = CBloodSprayEmitter::kNoDampingFlag;
    gore->RampVelocity(&damped, 0.1f);
    gore->RampVelocity(&kept, 0.1f);
    EXPECT_NEAR(damped.m_vecVelocity.x, 100.0f * std::pow(0.1f, 0.25f), 1e-3f);
    // Gravity adds -200 x 0.1 = -20 after the damping; damped as well, it would be about -11.2.
    // The flagged particle gets neither, so its velocity stays exactly as it was.
    EXPECT_NEAR(damped.m_vecVelocity.z, -20.0f, 1e-4f);
    EXPECT_EQ(kept.m_vecVelocity, Vector(100, 0, 0));

    gore->RampRoll(&damped, 0.1f);
    // Roll advances by the old rate, 10 x 0.1 = 1, before that rate is reduced. The rate then
    // drops to 6, not to the 5.62 that the velocity factor would give, so roll has its own
    // damping.
    EXPECT_NEAR(damped.m_flRoll, 1.0f, 1e-6f);
    EXPECT_NEAR(damped.m_flRollDelta, 6.0f, 1e-5f);
    // The emitter reports the name of its base class, so code that looks at the name sees a simple
    // emitter.
    EXPECT_STREQ(gore->GetClassName(), "CSimpleEmitter");
}

}  // namespace
