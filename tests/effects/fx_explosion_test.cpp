// Explosions: which phases each flag and scale leaves out, the blast
// direction probed around the origin, the water kind's depth, sounds and
// bubbles, the bomb's bare fire cloud, and the emitters' ramps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/dispatcheffect.h"
#include "effects/fx_explosion.h"
#include "effects/fx_impact.h"
#include "effects/fx_water.h"
#include "effects/trailparticles.h"
#include "effects/waterworld.h"
#include "entities/effectdata.h"
#include "math/mathlib.h"

namespace {

// Both go in as blast magnitudes in the direction table, where they must give the same answer as a
// magnitude of zero.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Far above dry ground: nothing within any probe.
const Vector kOpenAir(500, 0, 500);

// Sets just the four fields the explosion tests vary and leaves the rest of the record at its
// defaults. The flags are a bit set, so a caller joins them with |, as in 0x40 | 8.
CEffectData Blast(const Vector& at, float magnitude, float scale, int32_t flags) {
    CEffectData data;
    data.m_vOrigin = at;
    data.m_flMagnitude = magnitude;
    data.m_flScale = scale;
    data.m_fFlags = flags;
    return data;
}

// Compares axis by axis with an absolute tolerance. The checks are EXPECTs, so a miss doesn't stop
// the test, and they print no case name: in a table loop the failing row has to be told from the
// values.
void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Adds nothing to its base; it gives these tests a suite name of their own over the base's world
// and its m_engine.
class ExplosionTest : public watertest::WaterWorldTest {};

// ---- The land explosion ------------------------------------------------------------

TEST_F(ExplosionTest, FlagsAndScaleChooseTheSoundCoreAndDebris) {
    // Fire ball in full: 4 balls, 8 puffs, a ring of 32, 16 embers, 32 flames.
    constexpr int32_t kFullCore = 4 + 8 + 32 + 16 + 32;
    // Each row sets scale and flags and lists what must be left. 0x80 takes away the 4 balls, the
    // 8 puffs and the ring of 32, so 48 of the 92 core particles remain. Scale 0 drops the core as
    // 0x40 does, but neither the sound nor the debris.
    struct Case {
        const char* what;
        float scale;
        int32_t flags;
        bool sound;
        int32_t core;  // particles of "exp_smoke"; -1 for no emitter at all
        bool debris;
    } cases[] = {
        {"everything", 1.0f, 0, true, kFullCore, true},
        {"no core (0x40)", 1.0f, 0x40, true, -1, true},
        {"scale 0", 0.0f, 0, true, -1, true},
        {"no sound (4)", 1.0f, 4, false, kFullCore, true},
        {"no debris (8)", 1.0f, 8, true, kFullCore, false},
        {"no smoke balls (0x80)", 1.0f, 0x80, true, 16 + 32, true},
        {"nothing", 0.0f, 4 | 8, false, -1, false},
    };
    // The effects of one row would be counted again in the next, so the pass starts from a cleared
    // world.
    for (const Case& c : cases) {
        ClearAll();
        DispatchEffect("Explosion", Blast(kOpenAir, 32.0f, c.scale, c.flags));
        // The whole list is compared, so a second sound fails the row just as a missing one does.
        EXPECT_EQ(Sounds(), c.sound ? std::vector<std::string>{"BaseExplosionEffect.Sound"}
                                    : std::vector<std::string>{})
            << c.what;
        // A core that is left out must not create its emitter at all; a count of zero particles
        // would also pass for an emitter made and left empty.
        if (c.core < 0)
            EXPECT_TRUE(Emitters("exp_smoke").empty()) << c.what;
        else
            EXPECT_EQ(ParticlesOf("exp_smoke"), c.core) << c.what;
        // Both debris emitters hang on flag 8 alone: the scale 0 row still expects one of each.
        EXPECT_EQ(Emitters("CreateDebris 1").size(), c.debris ? 1u : 0u) << c.what;
        EXPECT_EQ(Emitters("CreateDebris 2").size(), c.debris ? 1u : 0u) << c.what;
    }
}

// Counts, speeds and sizes are random draws, so the test checks their ranges and not single
// values.
TEST_F(ExplosionTest, DebrisIsEightToSixteenSparksAndSixteenToThirtyTwoFlecksAlongTheBlast) {
    // 0x40 leaves out the fire ball, so what remains is the sound and the two debris emitters.
    DispatchEffect("Explosion", Blast(kOpenAir, 32.0f, 1.0f, 0x40));
    // Far from any surface the blast goes straight up at strength 2.
    ExpectNear(GetBaseExplosionEffect().ForceDirection(), Vector(0, 0, 1), 1e-6f);
    // 2 is the strength for a blast whose probes meet nothing, the same as the "open air" row of
    // the direction table.
    EXPECT_FLOAT_EQ(GetBaseExplosionEffect().Strength(), 2.0f);
    const int32_t sparks = ParticlesOf("CreateDebris 1");
    const int32_t flecks = ParticlesOf("CreateDebris 2");
    EXPECT_GE(sparks, 8);
    EXPECT_LE(sparks, 16);
    EXPECT_GE(flecks, 16);
    EXPECT_LE(flecks, 32);
    // The cast to TrailParticle is unchecked and rests on the emitter's name: "CreateDebris 1"
    // holds the sparks, "CreateDebris 2" the flecks.
    for (Particle* p : Particles(Emitters("CreateDebris 1")[0])) {
        const TrailParticle* t = static_cast<TrailParticle*>(p);
        const float speed = Vector_Length(t->m_vecVelocity);
        // Speed is the length of a direction times a drawn number, so a tenth of a percent of
        // slack, 1498.5 to 2502.5, takes up the rounding.
        EXPECT_GE(speed, 1500.0f * 0.999f);
        EXPECT_LE(speed, 2500.0f * 1.001f);
        EXPECT_EQ(t->m_color[3], 255);
    }
    // Flecks start 16 units along the blast direction (up, in open air).
    for (Particle* p : Particles(Emitters("CreateDebris 2")[0])) {
        const FleckParticle* f = static_cast<FleckParticle*>(p);
        // The start height is 516 give or take 8, so a fleck may sit anywhere from 508 to 524. The
        // extra thousandth is for rounding.
        EXPECT_NEAR(f->m_Pos.z, kOpenAir.z + 16.0f, 8.0f + 1e-3f);
        EXPECT_GE(f->m_uchSize, 1);
        EXPECT_LE(f->m_uchSize, 3);
        // Unlike size and speed, the die time is one fixed value for all flecks.
        EXPECT_FLOAT_EQ(f->m_flDieTime, 3.0f);
    }
}

// With the light set to zero the drawn shades of the smoke drop out, which makes a random colour
// testable by an exact count.
TEST_F(ExplosionTest, TheSmokeTakesTheLightJustOffTheBlast) {
    // Black light: the smoke is black whatever the draws.
    m_engine.engineClient.light = Vector(0, 0, 0);
    DispatchEffect("Explosion", Blast(kOpenAir, 32.0f, 1.0f, 0));
    // The light is asked for at (500, 0, 532), 32 units up the blast direction, and not at the
    // origin itself.
    ExpectNear(m_engine.engineClient.lastLightPoint, kOpenAir + Vector(0, 0, 32));
    const std::vector<Particle*> all = Particles(Emitters("exp_smoke")[0]);
    // Smoke, embers and flames share the one "exp_smoke" emitter and carry no mark of their kind,
    // so the black ones are counted over the whole list: 44 of 92.
    int32_t black = 0;
    for (Particle* p : all) {
        const SimpleParticle* s = static_cast<SimpleParticle*>(p);
        if (s->m_uchColor[0] == 0 && s->m_uchColor[1] == 0 && s->m_uchColor[2] == 0) ++black;
    }
    EXPECT_EQ(black, 4 + 8 + 32);  // the smoke; embers and flames keep their greys
}

// ---- The blast direction ---------------------------------------------------------------

TEST_F(ExplosionTest, TheBlastPointsAwayFromWhatTheProbesFind) {
    // The solid rows fit a strength of 1 plus the blocked share of the probe. The floor stops a
    // probe of 32 at 8, a quarter, so three quarters are blocked: 1.75. The wall stops one at 16,
    // half way: 1.5. With nothing hit the answer is not 1 but the fixed pair of straight up and 2.
    struct Case {
        const char* what;
        Vector mins, maxs;  // one solid box; an empty box for none
        float magnitude;
        Vector direction;
        float strength;
    } cases[] = {
        {"open air", Vector(), Vector(), 32.0f, Vector(0, 0, 1), 2.0f},
        // The floor 8 below: the downward probe stops at a quarter.
        {"floor 8 below", Vector(400, -100, 400), Vector(600, 100, 492), 32.0f, Vector(0, 0, 1), 1.75f},
        // A wall 16 along +x: pushed towards -x.
        {"wall 16 along +x", Vector(516, -100, 400), Vector(600, 100, 600), 32.0f, Vector(-1, 0, 0), 1.5f},
        {"zero magnitude", Vector(516, -100, 400), Vector(600, 100, 600), 0.0f, Vector(0, 0, 1), 2.0f},
        {"NaN magnitude", Vector(516, -100, 400), Vector(600, 100, 600), kNaN, Vector(0, 0, 1), 2.0f},
        {"infinite magnitude", Vector(516, -100, 400), Vector(600, 100, 600), kInf, Vector(0, 0, 1), 2.0f},
    };
    // The three rows with an odd magnitude keep the wall in place. They get the open air answer
    // because no probe of such a length can be used, not because there is nothing to find.
    for (const Case& c : cases) {
        host::TraceWorld::BoxId box = host::TraceWorld::kNoBox;
        // Equal corners mean a row without a box. The id then stays kNoBox, which is what the
        // removal at the end of the pass checks.
        if (c.maxs.x > c.mins.x) box = m_engine.trace.AddWorldBox(c.mins, c.maxs, 1);
        Vector direction;
        float strength = 0.0f;
        GetBlastDirection(kOpenAir, c.magnitude, direction, strength);
        ExpectNear(direction, c.direction);
        EXPECT_NEAR(strength, c.strength, 1e-4f) << c.what;
        // A box left standing would be found by the probes of the next row.
        if (box != host::TraceWorld::kNoBox) m_engine.trace.RemoveBox(box);
    }
}

// Two probes are blocked by half, one down and one along +x. The pushes (0, 0, 0.5) and (-0.5, 0,
// 0) add up to a diagonal, which is then brought to length 1, hence 0.7071. The strength is 1 +
// 0.5 + 0.5 = 2.
TEST_F(ExplosionTest, ACornerSendsTheBlastOutDiagonallyAndTheProbesUseSolidsOnly) {
    m_engine.trace.AddWorldBox(Vector(400, -100, 400), Vector(600, 100, 484), 1);  // floor 16 below
    m_engine.trace.AddWorldBox(Vector(516, -100, 400), Vector(600, 100, 600), 1);  // wall 16 along +x
    // Clears the record of rays, so that the six counted below all come from this one call.
    m_engine.trace.Forget();
    Vector direction;
    float strength = 0.0f;
    GetBlastDirection(kOpenAir, 32.0f, direction, strength);
    ExpectNear(direction, Vector(-0.70710677f, 0, 0.70710677f));
    EXPECT_NEAR(strength, 2.0f, 1e-4f);
    // An ASSERT, since the loop below indexes six rays and would read past the end if there were
    // fewer.
    ASSERT_EQ(m_engine.trace.TracedRays().size(), 6u);
    const Vector axes[6] = {Vector(1, 0, 0),  Vector(-1, 0, 0), Vector(0, 1, 0),
                            Vector(0, -1, 0), Vector(0, 0, 1),  Vector(0, 0, -1)};
    for (int32_t i = 0; i < 6; ++i) {
        // The mask is the same 1 the two boxes were added with. The rays are also held to a fixed
        // order: plus before minus, x, y, then z.
        EXPECT_EQ(m_engine.trace.TracedRays()[i].mask, 1u);
        ExpectNear(m_engine.trace.TracedRays()[i].ray.delta, axes[i] * 32.0f);
    }
}

// A plain TEST, as these helpers are pure calculations and need no world around them.
TEST(ExplosionHelpers, AlignmentTintAndLuminosity) {
    float value = 2.0f;
    // Opposite directions count as fully aligned: the sign of the dot product is dropped, leaving
    // 1 x 0.5. The factor is returned and also multiplied into the value in place, 2 to 1. At a
    // right angle both become 0.
    EXPECT_FLOAT_EQ(ScaleByDirectionAlignment(Vector(0, 0, 1), Vector(0, 0, -1), 0.5f, &value), 0.5f);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_FLOAT_EQ(ScaleByDirectionAlignment(Vector(1, 0, 0), Vector(0, 1, 0), 0.8f, &value), 0.0f);
    EXPECT_FLOAT_EQ(value, 0.0f);
    // The last call left the value at 0, which no factor could change; 3 makes an unwanted
    // multiplication show.
    value = 3.0f;
    EXPECT_FLOAT_EQ(ScaleByDirectionAlignment(Vector(0, 0, 0), Vector(0, 1, 0), 0.8f, &value), 1.0f);
    EXPECT_FLOAT_EQ(ScaleByDirectionAlignment(Vector(0, 1, 0), Vector(0, 0, 0), 0.8f, &value), 1.0f);
    EXPECT_FLOAT_EQ(value, 3.0f);  // untouched for a zero vector

    // The tint is the colour divided by its largest component, so (0.5, 0.25, 0) gives (1, 0.5,
    // 0). Luminosity weighs red 0.3, green 0.59 and blue 0.11: 0.5 x 0.3 + 0.25 x 0.59 = 0.2975.
    // Black has no largest component to divide by and gives a zero tint.
    struct Case {
        Vector colour;
        Vector tint;
        float luminosity;
    } cases[] = {
        {Vector(1, 1, 1), Vector(1, 1, 1), 1.0f},
        {Vector(0.5f, 0.25f, 0), Vector(1, 0.5f, 0), 0.15f + 0.1475f},
        {Vector(0, 0, 0.2f), Vector(0, 0, 1), 0.022f},
        {Vector(0, 0, 0), Vector(0, 0, 0), 0.0f},
    };
    for (const Case& c : cases) {
        Vector tint;
        // Starts at a value no row expects, so a luminosity that was never written can't pass for
        // the 0 of black.
        float luminosity = -1.0f;
        GetColorTintAndLuminosity(c.colour, &tint, &luminosity);
        ExpectNear(tint, c.tint);
        EXPECT_NEAR(luminosity, c.luminosity, 1e-5f);
    }
    GetColorTintAndLuminosity(Vector(1, 1, 1), nullptr, nullptr);  // either output may be absent
}

TEST_F(ExplosionTest, SplashLightingBrightensTheTintAndClampsTheLuminosity) {
    // The colour is three quarters plus a quarter of the tint: a tint of (1, 0.5, 0) becomes (1,
    // 0.875, 0.75). The luminosity is taken four times and held between 0.25 and 1. For (0.2, 0.1,
    // 0) that is 4 x 0.119 = 0.476, and white would reach 4 but stops at 1.
    struct Case {
        Vector light;
        Vector colour;
        float luminosity;
    } cases[] = {
        {Vector(1, 1, 1), Vector(1, 1, 1), 1.0f},
        {Vector(0.2f, 0.1f, 0), Vector(1, 0.875f, 0.75f), 4.0f * (0.06f + 0.059f)},
        {Vector(0.1f, 0.05f, 0), Vector(1, 0.875f, 0.75f), 0.25f},  // 4 x 0.0595 is below the floor
        {Vector(0, 0, 0), Vector(0.75f, 0.75f, 0.75f), 0.25f},
        // The engine's answer is clamped before use.
        {Vector(4, 0, 0), Vector(1, 0.75f, 0.75f), 1.0f},
    };
    for (const Case& c : cases) {
        m_engine.engineClient.light = c.light;
        Vector colour;
        float luminosity = 0.0f;
        FX_SplashLightingAt(Vector(1, 2, 3), &colour, &luminosity);
        ExpectNear(colour, c.colour);
        EXPECT_NEAR(luminosity, c.luminosity, 1e-5f);
    }
    // Exact equality is right here, as the point is handed on without any arithmetic.
    EXPECT_EQ(m_engine.engineClient.lastLightPoint, Vector(1, 2, 3));
    FX_SplashLightingAt(Vector(1, 2, 3), nullptr, nullptr);
}

// ---- The water explosion ------------------------------------------------------------------

TEST_F(ExplosionTest, DepthDecidesTheSoundAndTheBubbles) {
    // 128 still belongs to the shallow side: it keeps the land sound and makes no bubbles. Only
    // the row at 300 gets the underwater sound and its 16 bubbles.
    struct Case {
        float depth;
        const char* sound;
        int32_t bubbles;
    } cases[] = {
        {100.0f, "BaseExplosionEffect.Sound", 0},
        {128.0f, "BaseExplosionEffect.Sound", 0},
        {300.0f, "WaterExplosionEffect.Sound", 16},
    };
    for (const Case& c : cases) {
        ClearAll();
        // At x = -500 the water's surface lies at z = 0, so a blast at z = -depth is exactly that
        // deep.
        const Vector at(-500, 0, -c.depth);
        DispatchEffect("WaterSurfaceExplosion", Blast(at, 32.0f, 1.0f, 0));
        const C_WaterExplosionEffect& e = GetWaterExplosionEffect();
        EXPECT_NEAR(e.Depth(), c.depth, 1e-3f);
        ExpectNear(e.WaterSurface(), Vector(-500, 0, 0), 1e-3f);
        // The order counts: the splash is emitted before the blast.
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"Physics.WaterSplash", c.sound})) << c.depth;
        EXPECT_EQ(ParticlesOf("waterexp_bubbles"), c.bubbles) << c.depth;
        // No fire ball under water; the crown at the surface always.
        EXPECT_TRUE(Emitters("exp_smoke").empty());
        // The crown's numbers don't change with depth, unlike the sound and the bubbles.
        EXPECT_EQ(ParticlesOf("splash"), 36) << c.depth;
        EXPECT_EQ(ParticlesOf("splish"), 16) << c.depth;
    }
    // The splash is heard at the surface, the blast where it is.
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 2u);
    EXPECT_NEAR(m_engine.engineSound.Emitted()[0].origin.z, 0.0f, 1e-3f);
    EXPECT_NEAR(m_engine.engineSound.Emitted()[1].origin.z, -300.0f, 1e-3f);
}

// The upward search for the surface ends after 512 units. From 800 down it never gets there, and
// the depth is capped at 512 instead of being reported as 800 or as none.
TEST_F(ExplosionTest, DeeperThanTheSearchTheDepthIsTheSearchLength) {
    DispatchEffect("WaterSurfaceExplosion", Blast(Vector(-500, 0, -800), 32.0f, 1.0f, 0));
    EXPECT_FLOAT_EQ(GetWaterExplosionEffect().Depth(), 512.0f);
}

TEST_F(ExplosionTest, FromAboveTheSurfaceIsFoundBelowWithDepthZero) {
    // The second row shows the fallback: with no water found the surface point stays at the
    // blast's own height of 50, and the effect still has a place to work from.
    struct Case {
        Vector at;
        Vector surface;
    } cases[] = {
        {Vector(-500, 0, 50), Vector(-500, 0, 0)},
        // Over dry ground nothing is found: the surface is the origin.
        {Vector(500, 0, 50), Vector(500, 0, 50)},
    };
    for (const Case& c : cases) {
        ClearAll();
        DispatchEffect("WaterSurfaceExplosion", Blast(c.at, 32.0f, 1.0f, 0));
        EXPECT_FLOAT_EQ(GetWaterExplosionEffect().Depth(), 0.0f);
        ExpectNear(GetWaterExplosionEffect().WaterSurface(), c.surface, 1e-3f);
        EXPECT_TRUE(Emitters("waterexp_bubbles").empty());
    }
}

// The core is read back as client side effects, not particles: the ring is a CFXQuad and the
// columns are CFXLines.
TEST_F(ExplosionTest, TheWaterCoreIsARingAndTwoRisingColumns) {
    DispatchEffect("WaterSurfaceExplosion", Blast(Vector(-500, 0, -300), 32.0f, 1.0f, 0));
    const std::vector<const CFXQuad*> rings = ClientEffects<CFXQuad>();
    const std::vector<const CFXLine*> columns = ClientEffects<CFXLine>();
    ASSERT_EQ(rings.size(), 1u);
    ASSERT_EQ(columns.size(), 2u);
    const FXQuadData& ring = rings[0]->Data();
    // The ring floats 2 units above the surface, while the columns below start on it at 0.
    ExpectNear(ring.m_vecOrigin, Vector(-500, 0, 2), 1e-3f);
    EXPECT_FLOAT_EQ(ring.m_flStartScale, 64.0f);
    EXPECT_FLOAT_EQ(ring.m_flEndScale, 256.0f);
    EXPECT_FLOAT_EQ(ring.m_flLifeTime, 2.0f);
    EXPECT_FLOAT_EQ(ring.m_flStartAlpha, 1.0f);  // full light: luminosity 1
    EXPECT_EQ(ring.m_uiFlags, 3u);
    EXPECT_NE(ring.m_pMaterial, nullptr);
    for (const CFXLine* line : columns) {
        const FXLineData& d = line->Data();
        ExpectNear(d.m_vecStart, Vector(-500, 0, 0), 1e-3f);
        // The height of a column is checked by a lower bound only; its lifetime is held between
        // 0.4 and 0.5 seconds, with slack for rounding.
        EXPECT_GT(d.m_vecEnd.z, 31.0f);
        EXPECT_GE(d.m_flLifeTime, 0.4f - 1e-5f);
        EXPECT_LE(d.m_flLifeTime, 0.5f + 1e-5f);
        EXPECT_NE(d.m_pMaterial, nullptr);
    }
    // This depends on the order of creation: the narrow column comes first, the wide one second.
    EXPECT_FLOAT_EQ(columns[0]->Data().m_flStartWidth, 25.0f);
    EXPECT_FLOAT_EQ(columns[1]->Data().m_flStartWidth, 50.0f);

    ClearAll();
    // 0x40 takes away the ring, both columns and the bubbles. The crown belongs to neither flag
    // and keeps its 16 droplets.
    DispatchEffect("WaterSurfaceExplosion", Blast(Vector(-500, 0, -300), 32.0f, 1.0f, 0x40 | 8));
    EXPECT_EQ(ClientSideEffects().Count(), 0);
    EXPECT_TRUE(Emitters("waterexp_bubbles").empty());
    EXPECT_EQ(ParticlesOf("splish"), 16);  // the crown is not the core
}

TEST_F(ExplosionTest, TheCrownsDropletsAreClippedAtTheSurface) {
    DispatchEffect("WaterSurfaceExplosion", Blast(Vector(-500, 0, -300), 32.0f, 1.0f, 0));
    ASSERT_EQ(Emitters("splish").size(), 1u);
    // The cast is checked, as a different emitter type under the same name should fail the test
    // here and not be read as droplets.
    auto* droplets = dynamic_cast<CSplashParticle*>(Emitters("splish")[0]->GetEffect());
    ASSERT_NE(droplets, nullptr);
    EXPECT_TRUE(droplets->Clips());
    EXPECT_FLOAT_EQ(droplets->ClipHeight(), 0.0f);
    // The second half is thrown down into the water: within a second those
    // have sunk past their size and gone, and no droplet lingers below.
    for (int32_t step = 0; step < 10; ++step) ParticleMgr()->Simulate(0.1f);
    // Sixteen droplets were made, so any count below that proves some were removed during the ten
    // steps of 0.1 seconds.
    const int32_t left = droplets->GetBinding().GetLiveParticleCount();
    EXPECT_LT(left, 16);
    // A droplet may dip under the surface by no more than its present size: one of size 3 may be
    // at -2 but not at -4.
    for (Particle* p : Particles(Emitters("splish")[0]))
        EXPECT_GE(p->m_Pos.z + droplets->RampScale(static_cast<SimpleParticle*>(p)), 0.0f);
}

// ---- The bomb ------------------------------------------------------------------------------------

TEST_F(ExplosionTest, TheMegaBombIsASilentFireCloudWithoutDebris) {
    // An ordinary explosion with scale 0 or flag 0x40 would have no core at all. That the cloud
    // appears here shows that both are ignored.
    CEffectData data = Blast(kOpenAir, 500.0f, 0.0f, 0x40 | 0x80);  // the record's values are not used
    DispatchEffect("HelicopterMegaBomb", data);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_TRUE(Emitters("CreateDebris 1").empty());
    EXPECT_TRUE(Emitters("CreateDebris 2").empty());
    ASSERT_EQ(Emitters("exp_smoke").size(), 1u);
    // Just 32 particles, where a full fire ball has 92.
    EXPECT_EQ(ParticlesOf("exp_smoke"), 32);
    auto* cloud = dynamic_cast<CSimpleEmitter*>(Emitters("exp_smoke")[0]->GetEffect());
    ASSERT_NE(cloud, nullptr);
    EXPECT_FLOAT_EQ(cloud->NearFadeStart(), 32.0f);
    EXPECT_FLOAT_EQ(cloud->NearFadeEnd(), 64.0f);
    for (Particle* p : Particles(Emitters("exp_smoke")[0])) {
        const SimpleParticle* s = static_cast<SimpleParticle*>(p);
        EXPECT_GE(s->m_uchStartSize, 32);
        EXPECT_LE(s->m_uchStartSize, 85);
    }
}

// ---- The emitters' ramps ------------------------------------------------------------------------

SimpleParticle MovingParticle(const Vector& velocity, float rollSpeed = 0.0f) {
    // The braces set the fields not named here to zero, so the particle starts at age 0. With a
    // die time of 2, a lifetime of 1 is half way.
    SimpleParticle p{};
    p.m_vecVelocity = velocity;
    p.m_flDieTime = 2.0f;
    p.m_flRollDelta = rollSpeed;
    p.m_uchStartAlpha = 255;
    p.m_uchColor[0] = p.m_uchColor[1] = p.m_uchColor[2] = 200;
    return p;
}

TEST_F(ExplosionTest, AFireBallParticleNeverSlowsBelowItsFloor) {
    // The smart pointers keep both emitters alive for the whole test, while the table holds plain
    // pointers to them.
    CSmartPtr<CExplosionParticle> fire = CExplosionParticle::Create("fire");
    CSmartPtr<CWaterExplosionParticle> bubbles = CWaterExplosionParticle::Create("bubbles");
    // A step of 0.1 multiplies the speed by 0.0001 to the power 0.2, about 0.158. 1000 falls to
    // about 158, but 10 would fall to 1.6 and is set to the floor of 32, faster than it was. The
    // bubbles' floor is 8. A particle at rest has no direction to be given a floor speed in and
    // stays at rest.
    struct Case {
        const char* what;
        CSimpleEmitter* emitter;
        Vector velocity;
        Vector after;
    } cases[] = {
        {"fire at 10 u/s", fire.Get(), Vector(0, 10, 0), Vector(0, 32, 0)},
        {"fire at 1000 u/s", fire.Get(), Vector(0, 0, 1000), Vector(0, 0, 1000 * std::pow(0.0001f, 0.2f))},
        {"fire at rest", fire.Get(), Vector(0, 0, 0), Vector(0, 0, 0)},
        {"bubble at 4 u/s", bubbles.Get(), Vector(-4, 0, 0), Vector(-8, 0, 0)},
        {"bubble at 1000 u/s", bubbles.Get(), Vector(1000, 0, 0),
         Vector(1000 * std::pow(0.0001f, 0.2f), 0, 0)},
    };
    for (const Case& c : cases) {
        SimpleParticle p = MovingParticle(c.velocity);
        c.emitter->RampVelocity(&p, 0.1f);
        ExpectNear(p.m_vecVelocity, c.after, 1e-2f);
    }
    // The damping is worked out per dt: a new dt is a new factor.
    EXPECT_NEAR(CExplosionParticle::DampingFor(0.1f), std::pow(0.0001f, 0.2f), 1e-6f);
    // The exponent is twice the step: 0.1 for a step of 0.05. A factor kept from the step before
    // would give 0.158 here instead of 0.398.
    EXPECT_NEAR(CExplosionParticle::DampingFor(0.05f), std::pow(0.0001f, 0.1f), 1e-6f);
    EXPECT_NEAR(CWaterExplosionParticle::DampingFor(0.02f), std::pow(0.0001f, 0.04f), 1e-6f);
}

TEST_F(ExplosionTest, RampsOfAlphaColourAndRoll) {
    CSmartPtr<CExplosionParticle> fire = CExplosionParticle::Create("fire");
    CSmartPtr<CWaterExplosionParticle> bubbles = CWaterExplosionParticle::Create("bubbles");
    SimpleParticle p = MovingParticle(Vector(), 0.1f);
    p.m_flLifetime = 1.0f;  // half way
    // Half of the life is left, and its fourth root is about 0.84, so fire stays bright for long
    // and fades late. The colour takes the same factor.
    EXPECT_NEAR(fire->RampAlpha(&p), std::pow(0.5f, 0.25f), 1e-6f);
    EXPECT_NEAR(fire->RampColour(&p).x, 200.0f / 255.0f * std::pow(0.5f, 0.25f), 1e-6f);
    EXPECT_NEAR(bubbles->RampAlpha(&p), 0.25f, 1e-6f);  // 0.5 squared below three quarters
    // Now 0.8 of the life is left, which is above three quarters, so it is used as it is. Squared
    // it would be 0.64.
    p.m_flLifetime = 0.4f;
    EXPECT_NEAR(bubbles->RampAlpha(&p), 0.8f, 1e-6f);
    // One and a half lives have passed, so the share left would be -0.5, and a fractional power of
    // a negative number is NaN. It has to be cut to 0 first.
    p.m_flLifetime = 3.0f;  // past the die time: faded out, not NaN
    EXPECT_FLOAT_EQ(fire->RampAlpha(&p), 0.0f);

    // Slow spins keep turning at the floor, their sign kept.
    fire->RampRoll(&p, 0.01f);
    EXPECT_FLOAT_EQ(p.m_flRollDelta, 0.5f);
    p.m_flRollDelta = -0.1f;
    bubbles->RampRoll(&p, 0.01f);
    EXPECT_FLOAT_EQ(p.m_flRollDelta, -0.25f);
    p.m_flRollDelta = 10.0f;
    // Above the floor the spin is damped: a step of 0.1 leaves a fifth of it, 10 to 2, still well
    // over 0.5.
    fire->RampRoll(&p, 0.1f);
    EXPECT_NEAR(p.m_flRollDelta, 10.0f * 0.2f, 1e-5f);
}

}  // namespace
