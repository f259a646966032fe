// Tesla bursts (aimed and random arcs, landings, misses), the zap from an
// attachment, the hit-box arc count a server magnitude can ask for, and the
// impact flash behind "GunshipImpact" and "CommandPointer".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "beamrecorder.h"
#include "effects/clientsideeffects.h"
#include "effects/dispatcheffect.h"
#include "effects/fx_tesla.h"
#include "effects/particlemgr.h"
#include "effects/pixelvis.h"
#include "effects/simpleemitter.h"
#include "entities/effectdata.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/glowoverlay.h"
#include "render/viewvectors.h"
#include "support/effectparticles.h"
#include "support/testsupport.h"

namespace {

using effecttest::CountEffectsNamed;

constexpr float kPi = 3.14159265f;

// Points the engine's global interfaces at a fake engine and sets up one record for the tests to
// vary. The eye and the burst both sit at the origin, so an arc's end point is also its offset
// from the start.
class TeslaTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineRandom = &m_engine.random;
        g_pEngineTrace = &m_engine.trace;
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        for (const char* name : {"effects/tesla_glow_noz", "effects/combinemuzzle1_nocull",
                                 "effects/combinemuzzle2_nocull", "effects/spark"})
            m_engine.materialSystem.AddMaterial(name);
        // A fixed seed makes the random arcs the same on each run, so a failure can be repeated.
        m_engine.random.SetSeed(11);
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.frametime = 0.02f;
        ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
        View_ResetRecords();
        View_SetMainView(Vector(), QAngle());
        m_record.m_vPos = Vector(0, 0, 0);
        m_record.m_vAngles = QAngle(0, 30, 0);
        m_record.m_nEntIndex = 0;
        m_record.m_pszSpriteName = "sprites/physbeam.kmt";
        m_record.m_flBeamWidth = 5.0f;
        m_record.m_vColor = Vector(1.0f, 0.5f, 0.25f);
        m_record.m_flTimeVisible = 0.4f;
        m_record.m_flRadius = 100.0f;
    }
    void TearDown() override {
        // The overlays are plain heap objects that no test frame may have used up. Overlays()
        // copies the pointers first, so deleting them, which also unlinks them, does not disturb
        // the walk over the list.
        for (CGlowOverlay* overlay : Overlays()) delete overlay;
        ClientSideEffects().RemoveAllEffects();
        ParticleMgr()->Term();
        View_ResetRecords();
        m_engine.random.ClearQueue();
        // These globals point into m_engine, which dies with the fixture, so they are cleared
        // last, after the clean-up that may still use them.
        materials = g_pMaterialSystem = nullptr;
        g_pEngineTrace = nullptr;
        g_pEngineRandom = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // A closed room of half-size `h` round the origin: every arc lands.
    void BuildRoom(float h) {
        // Six slabs ten units thick, with the side walls running past the corners so that no gap
        // is left. With h = 50 the nearest landing is 50 away and the farthest, in a corner, 50 x
        // sqrt(3) = 86.6; both are inside the record's radius of 100.
        const float t = 10.0f;
        m_engine.trace.AddWorldBox(Vector(h, -h - t, -h - t), Vector(h + t, h + t, h + t), 1);
        m_engine.trace.AddWorldBox(Vector(-h - t, -h - t, -h - t), Vector(-h, h + t, h + t), 1);
        m_engine.trace.AddWorldBox(Vector(-h, h, -h - t), Vector(h, h + t, h + t), 1);
        m_engine.trace.AddWorldBox(Vector(-h, -h - t, -h - t), Vector(h, -h, h + t), 1);
        m_engine.trace.AddWorldBox(Vector(-h, -h, h), Vector(h, h, h + t), 1);
        m_engine.trace.AddWorldBox(Vector(-h, -h, -h - t), Vector(h, h, -h), 1);
    }
    // Heading of a ray's horizontal part, degrees 0..360.
    static float Heading(const Vector& d) {
        // atan2 answers between -180 and 180, so negative angles are moved up by a full turn: -90
        // becomes 270.
        float deg = std::atan2(d.y, d.x) * 180.0f / kPi;
        return deg < 0.0f ? deg + 360.0f : deg;
    }
    static float HeadingGap(float a, float b) {
        // The turn from a to b in one fixed direction, from 0 up to 360. Adding 720 keeps the
        // value positive for fmod: from 350 to 50 is -300 + 720 = 420, which leaves 60 where a
        // plain difference would give -300.
        float gap = std::fmod(b - a + 720.0f, 360.0f);
        return gap;
    }
    static std::vector<CGlowOverlay*> Overlays() {
        std::vector<CGlowOverlay*> out;
        auto& list = GlowOverlaySystem().m_GlowOverlays;
        for (uint16_t i = list.Head(); i != list.InvalidIndex(); i = list.Next(i)) out.push_back(list[i]);
        return out;
    }
    // Null stands for three cases: no overlay, more than one, or one of another type. Callers that
    // expect nothing therefore check that Overlays() is empty instead.
    static CImpactOverlay* OnlyImpact() {
        const std::vector<CGlowOverlay*> all = Overlays();
        return all.size() == 1 ? dynamic_cast<CImpactOverlay*>(all[0]) : nullptr;
    }

    host::FakeEngine m_engine;
    // Keeps the description of each beam asked for, so the arcs can be checked without drawing.
    BeamRecorder m_beams;
    TeslaRecord m_record;
};

// ---------------------------------------------------------------------------
// Bursts

TEST_F(TeslaTest, ABurstOfSixAimsTwoArcsSixtyDegreesApartAndSendsTheRestAnywhere) {
    m_record.m_nBeams = 6;
    FX_TeslaBurst(m_record);

    // Nothing to land on: every arc tries four times.
    const auto& rays = m_engine.trace.TracedRays();
    // Six arcs of four tries each. The rays are recorded arc after arc, so try t of an arc is at
    // beam * 4 + t, and the rest of the test indexes them that way.
    ASSERT_EQ(rays.size(), 24u);
    for (const auto& traced : rays) EXPECT_EQ(traced.mask, 0x46004003u);
    std::vector<float> headings;
    for (const auto& traced : rays) headings.push_back(Heading(traced.ray.delta));
    for (int32_t beam = 0; beam < 2; ++beam) {
        SCOPED_TRACE(beam);
        // An aimed arc keeps its heading over its tries; only its height varies.
        for (int32_t t = 1; t < 4; ++t) EXPECT_NEAR(headings[beam * 4 + t], headings[beam * 4], 0.01f);
    }
    // Rays 0 and 4 are the first tries of the two aimed arcs. The gap is taken from the first to
    // the second, so it also fixes which way round they are laid.
    const float gap = HeadingGap(headings[0], headings[4]);
    EXPECT_NEAR(gap, 60.0f, 0.02f);
    for (int32_t beam = 2; beam < 6; ++beam) {
        SCOPED_TRACE(beam);
        // One later try that points more than half a degree away is enough to show that the arc
        // picks a new heading each time and is not aimed.
        bool turned = false;
        for (int32_t t = 1; t < 4; ++t)
            turned |= std::fabs(headings[beam * 4 + t] - headings[beam * 4]) > 0.5f;
        EXPECT_TRUE(turned);
    }

    // Every arc still goes out, to the full radius along its last try.
    ASSERT_EQ(m_beams.Count(), 6);
    for (int32_t beam = 0; beam < 6; ++beam) {
        SCOPED_TRACE(beam);
        const BeamRecorder::Call& call = m_beams.Calls()[beam];
        EXPECT_EQ(call.operation, "CreateBeamBetweenPoints(desc)");
        const BeamDesc& d = call.desc;
        EXPECT_EQ(d.m_nType, BeamTesla);
        EXPECT_EQ(d.m_vecStart, m_record.m_vPos);
        // With the burst at the origin, the ray's delta is itself the end point. The fourth try,
        // index 3, is the one that counts when none of them lands.
        const Vector lastTry = rays[beam * 4 + 3].ray.delta;
        EXPECT_NEAR(d.m_vecEnd.x, lastTry.x, 1e-3f);
        EXPECT_NEAR(d.m_vecEnd.y, lastTry.y, 1e-3f);
        EXPECT_NEAR(d.m_vecEnd.z, lastTry.z, 1e-3f);
        EXPECT_NEAR(Vector_Length(d.m_vecEnd - d.m_vecStart), 100.0f, 0.01f);
        EXPECT_STREQ(d.m_pszModelName, "sprites/physbeam.kmt");
        EXPECT_EQ(d.m_nModelIndex, -1);
        EXPECT_FLOAT_EQ(d.m_flWidth, 5.0f);
        EXPECT_FLOAT_EQ(d.m_flLife, 0.4f);
        // The record holds colours from 0 to 1 and the beam wants them up to 255: 0.5 becomes
        // 127.5 and 0.25 becomes 63.75.
        EXPECT_FLOAT_EQ(d.m_flRed, 255.0f);
        EXPECT_FLOAT_EQ(d.m_flGreen, 127.5f);
        EXPECT_FLOAT_EQ(d.m_flBlue, 63.75f);
        EXPECT_EQ(d.m_nFlags, BeamFlags::OnlyNoiseOnce);
        EXPECT_EQ(d.m_nSegments, 20);
        EXPECT_FLOAT_EQ(d.m_flFadeLength, 0.3f);
        EXPECT_FLOAT_EQ(d.m_flAmplitude, 16.0f);
        EXPECT_FLOAT_EQ(d.m_flBrightness, 200.0f);
    }
    // Missed arcs land nowhere.
    EXPECT_EQ(CountEffectsNamed("dust"), 0);
}

TEST_F(TeslaTest, ABurstOfTwoHasNoAimedArcsAndNoneFiresNothing) {
    m_record.m_nBeams = 2;
    FX_TeslaBurst(m_record);
    const auto& rays = m_engine.trace.TracedRays();
    // Two arcs of four tries. Both change heading between tries, so a burst this small gives no
    // arc a fixed direction.
    ASSERT_EQ(rays.size(), 8u);
    for (int32_t beam = 0; beam < 2; ++beam) {
        bool turned = false;
        for (int32_t t = 1; t < 4; ++t)
            turned |=
                std::fabs(Heading(rays[beam * 4 + t].ray.delta) - Heading(rays[beam * 4].ray.delta)) > 0.5f;
        EXPECT_TRUE(turned) << beam;
    }
    EXPECT_EQ(m_beams.Count(), 2);

    // Both recorders are emptied first, so the checks at the end see only what the zero and
    // negative counts did.
    m_engine.trace.Forget();
    m_beams.Clear();
    for (int32_t none : {0, -4}) {
        m_record.m_nBeams = none;
        FX_TeslaBurst(m_record);
    }
    EXPECT_TRUE(m_engine.trace.TracedRays().empty());
    EXPECT_EQ(m_beams.Count(), 0);
}

TEST_F(TeslaTest, ArcsThatLandInViewGlowThereAndStopTrying) {
    BuildRoom(50.0f);
    m_record.m_nBeams = 3;
    FX_TeslaBurst(m_record);
    // The first try of each arc meets a wall: one trace each, plus the
    // landing's look back to the eye.
    ASSERT_EQ(m_beams.Count(), 3);
    for (const BeamRecorder::Call& call : m_beams.Calls()) {
        // The lengths run from the middle of a wall, 50, to a corner, 86.6, with a little slack. A
        // miss would reach the full 100 and fail here.
        const float reach = Vector_Length(call.desc.m_vecEnd);
        EXPECT_GE(reach, 49.0f);
        EXPECT_LE(reach, 87.0f);
    }
    // One glow for each arc that landed. They are found under the effect name "dust", which is
    // also what the tests for misses count.
    EXPECT_EQ(CountEffectsNamed("dust"), 3);
    for (Particle* p : effecttest::ParticlesNamed("dust")) {
        auto* glow = static_cast<SimpleParticle*>(p);
        EXPECT_EQ(glow->m_uchStartAlpha, 255);
        EXPECT_EQ(glow->m_uchEndAlpha, 10);
        // The end size is tied to the random start size, always two less, so the glow shrinks as
        // it fades.
        EXPECT_EQ(glow->m_uchEndSize, glow->m_uchStartSize - 2);
        EXPECT_GE(glow->m_uchStartSize, 6);
        EXPECT_LE(glow->m_uchStartSize, 13);
        EXPECT_GE(glow->m_flDieTime, 0.5f);
        EXPECT_LE(glow->m_flDieTime, 1.0f);
        EXPECT_GE(glow->m_uchColor[0], 191);
    }
}

TEST_F(TeslaTest, ArcsThatLandOutOfSightMakeNoGlow) {
    BuildRoom(50.0f);
    // From x = 1000 the room's walls stand between the eye and each landing point. The arcs are
    // still sent; only the glow depends on the eye seeing the spot.
    View_SetMainView(Vector(1000, 0, 0), QAngle());
    m_record.m_nBeams = 3;
    FX_TeslaBurst(m_record);
    EXPECT_EQ(m_beams.Count(), 3);
    EXPECT_EQ(CountEffectsNamed("dust"), 0);
}

// ---------------------------------------------------------------------------
// Hit-box arcs

TEST(TeslaHitboxArcCount, TheServerMagnitudeRoundsAndIsHeldToThePool) {
    struct Case {
        float magnitude;
        int32_t arcs;
    };
    // Halves go up, so 0.5 gives one arc and 0.4 none. Huge and infinite values stop at the pool
    // size, and negative values and NaN give none. The limits have to apply before the conversion,
    // since turning an out-of-range float into an int is undefined in C++.
    const Case cases[] = {
        {0.4f, 0},
        {0.5f, 1},
        {2.6f, 3},
        {31.4f, 31},
        {1e30f, kBeamPoolSize},
        {std::numeric_limits<float>::infinity(), kBeamPoolSize},
        {-1e30f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TeslaHitboxArcCount(c.magnitude), c.arcs) << c.magnitude;
}

TEST_F(TeslaTest, TeslaHitboxesOnAnEntityWithoutAModelDrawsNothing) {
    CEffectData data;
    // A magnitude of 5 would ask for five arcs, so the empty result comes from the missing entity
    // and not from a count of zero.
    data.m_flMagnitude = 5.0f;
    DispatchEffect("TeslaHitboxes", data);  // no entity at all
    EXPECT_EQ(m_beams.Count(), 0);
}

// ---------------------------------------------------------------------------
// Impact flashes

TEST_F(TeslaTest, AGunshipImpactFadesLinearlyToBlackAndGoesAfterATenthOfASecond) {
    CEffectData data;
    data.m_vOrigin = Vector(10, 20, 30);
    DispatchEffect("GunshipImpact", data);
    CImpactOverlay* flash = OnlyImpact();
    ASSERT_NE(flash, nullptr);
    // The flash is lifted one unit above the given origin, from z = 30 to 31.
    EXPECT_EQ(flash->m_vPos, Vector(10, 20, 31));
    EXPECT_EQ(flash->m_nSprites, 1);
    EXPECT_EQ(flash->m_bActivated, 1);
    EXPECT_FLOAT_EQ(flash->m_Sprites[0].horzSize, 0.01f);

    m_engine.globals.frametime = 0.05f;
    // ShouldKeep does more than answer: each call ages the flash by the frame time and updates its
    // colour and size. Half of its tenth of a second is gone here, so half the colour is left, out
    // of 100, 0, 200, and the size has grown by 0.05 from 0.01.
    EXPECT_TRUE(flash->ShouldKeep());
    EXPECT_NEAR(flash->m_Sprites[0].color.x, 50.0f, 1e-3f);
    EXPECT_NEAR(flash->m_Sprites[0].color.y, 0.0f, 1e-6f);
    EXPECT_NEAR(flash->m_Sprites[0].color.z, 100.0f, 1e-3f);
    EXPECT_NEAR(flash->m_Sprites[0].horzSize, 0.06f, 1e-6f);
    EXPECT_NEAR(flash->m_Sprites[0].vertSize, 0.06f, 1e-6f);

    // The pass that finds it spent deletes it before drawing.
    m_engine.globals.frametime = 0.06f;
    CGlowOverlay::DrawOverlays(false);
    EXPECT_TRUE(Overlays().empty());
}

// A server that sends more flashes between two draws than the glow list
// holds loses the surplus, with one warning, and the client goes on.
TEST_F(TeslaTest, GunshipImpactsPastTheGlowListsCapacityAreDroppedNotFatal) {
    CEffectData data;
    data.m_vOrigin = Vector(10, 20, 30);
    qmtest::SpewCapture spew;
    // The list numbers its entries with 16-bit indices, which cannot tell 70000 entries apart, so
    // the surplus has to be turned away before an index wraps.
    for (int32_t i = 0; i < 70000; ++i) DispatchEffect("GunshipImpact", data);
    EXPECT_EQ(static_cast<int32_t>(Overlays().size()), CGlowOverlaySystem::kMaxGlowOverlays);
    // One warning for the whole overflow, not one for each lost flash, so a flood of messages does
    // not become a flood in the console.
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);

    // The next draw spends them all and a new flash is listed again.
    m_engine.globals.frametime = 0.2f;
    CGlowOverlay::DrawOverlays(false);
    EXPECT_TRUE(Overlays().empty());
    DispatchEffect("GunshipImpact", data);
    EXPECT_NE(OnlyImpact(), nullptr);
    GlowOverlaySystem().LevelShutdownAfterEntities();
}

TEST_F(TeslaTest, TheCommandPointerFlashesTheColourItsByteNames) {
    struct Case {
        uint8_t key;
        bool flashes;
        Vector color;
    };
    // Only 0 to 3 name a colour. The value 4 tests the first byte past the table and 255 the
    // largest a byte can hold; both must give no flash and must not read beyond the table.
    const Case cases[] = {
        {0, true, Vector(1, 0, 0)}, {1, true, Vector(0, 0, 1)}, {2, true, Vector(0, 1, 0)},
        {3, true, Vector(1, 1, 0)}, {4, false, Vector()},       {7, false, Vector()},
        {255, false, Vector()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        CEffectData data;
        data.m_vOrigin = Vector(1, 2, 3);
        data.m_nColor = c.key;
        DispatchEffect("CommandPointer", data);
        CImpactOverlay* flash = OnlyImpact();
        if (!c.flashes) {
            EXPECT_TRUE(Overlays().empty());
            continue;
        }
        ASSERT_NE(flash, nullptr);
        EXPECT_EQ(flash->m_vBaseColors[0], c.color);
        EXPECT_EQ(flash->m_vPos, Vector(1, 2, 4));
        // Deleting the flash takes it off the list. Otherwise the next case would find two
        // overlays, and OnlyImpact would answer null.
        delete flash;
    }
}

}  // namespace
