// Sparks: the electric burst's three emitters and their counts, the flash
// that waits for pixel visibility, metal sparks and their flash quad, the
// energy splash, the blade's scrape, the occlusion test, and what server
// magnitudes cannot do to the counts and sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "effects/clientsideeffects.h"
#include "effects/dispatcheffect.h"
#include "effects/effectslist.h"
#include "effects/fx_sparks.h"
#include "effects/particlemgr.h"
#include "effects/pixelvis.h"
#include "effects/simpleglowemitter.h"
#include "effects/trailparticles.h"
#include "engine/enginetrace.h"
#include "entities/effectdata.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/viewsetup.h"
#include "render/viewvectors.h"
#include "support/effectparticles.h"

namespace {

using effecttest::EffectsNamed;
using effecttest::ParticlesOf;

// A frame's length, seconds: no multiple of it up to 0.3 s falls on a tenth.
constexpr float kFrame = 0.03f;

// Runs the effects against a fake engine. Each test starts from an empty particle manager and
// effect list, a fixed random seed, a clock at 10 s and the eye at the origin looking along +x.
// Tests that loop over cases clear the effects between them.
class SparksTest : public ::testing::Test {
protected:
    // The order matters: the engine pointers and the materials come first, because the particle
    // manager, the view and pixel visibility are then set up against them.
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineRandom = &m_engine.random;
        g_pEngineTrace = &m_engine.trace;
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        for (const char* name : {"effects/spark", "effects/yellowflare_noz", "particle/particle_noisesphere",
                                 "effects/yellowflare", "effects/combinemuzzle1_nocull",
                                 "effects/combinemuzzle2_nocull", "engine/occlusionproxy",
                                 "engine/occlusionproxy_countdraw"})
            m_engine.materialSystem.AddMaterial(name);
        // A fixed seed makes the random ranges checked below repeatable. Values a test queues are
        // handed out ahead of the seeded ones.
        m_engine.random.SetSeed(5);
        m_engine.globals.curtime = 10.0f;
        m_engine.globals.framecount = 1;
        m_engine.globals.frametime = kFrame;
        ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
        ClientSideEffects().RemoveAllEffects();
        View_ResetRecords();
        View_SetMainView(Vector(), QAngle());
        LookAlongX(0);
        PixelVisibilitySystem().LevelInitBeforeEntities();
    }
    // Undoes SetUp and clears the pointers last, since the shutdown calls before them may still
    // reach the engine that way. Values a test queued but did not use are dropped too.
    void TearDown() override {
        PixelVisibilitySystem().LevelShutdownAfterEntities();
        ClientSideEffects().RemoveAllEffects();
        ParticleMgr()->Term();
        m_engine.random.ClearQueue();
        View_ResetRecords();
        materials = g_pMaterialSystem = nullptr;
        g_pEngineTrace = nullptr;
        g_pEngineRandom = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // The eye at the origin looking along +x; particles go through the
    // same world-to-view matrix as the occlusion proxies.
    void LookAlongX(int32_t viewId) {
        ViewSetup view;
        view.width = 1024;
        view.height = 768;
        view.fov = 90.0f;
        m_engine.renderView.Push3DView(view, 0, false, nullptr, nullptr);
        // The view id picks the bit of a flash's view masks that a draw counts towards: id 0 gives
        // 1, id 3 gives 8.
        View_SetupCurrentView(view.origin, view.angles, viewId);
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(View_CurrentWorldToView());
    }
    // Fills the budget but for `free` particles with an emitter that lives on.
    void LeaveRoomFor(int32_t free) {
        // The filler particles live 100 s, far past the steps a test takes, and m_hog keeps their
        // emitter. Particles already alive count towards the total, so tests clear the effects
        // first. With 7 free, the loop stops at kMaxTotalParticles - 7.
        m_hog = CSimpleEmitter::Create("hog");
        while (ParticleMgr()->LiveParticleCount() < kMaxTotalParticles - free)
            ASSERT_NE(m_hog->AddDefaultParticle(nullptr, Vector(), 100.0f, 1), nullptr);
    }
    // Each value answers one later integer draw, in this order, so a list must follow the order in
    // which the effect draws.
    void QueueInts(std::initializer_list<int32_t> values) {
        for (int32_t v : values) m_engine.random.QueueInt(v);
    }
    // Joins the particles of every live effect with this name. The cast is unchecked, so pass only
    // names of emitters that make trail particles; a name with no live effect gives an empty list.
    static std::vector<TrailParticle*> Streaks(const char* emitter) {
        std::vector<TrailParticle*> out;
        for (CParticleEffectBinding* b : EffectsNamed(emitter))
            for (Particle* p : ParticlesOf(b)) out.push_back(static_cast<TrailParticle*>(p));
        return out;
    }
    // Newest first, as listed.
    static std::vector<SimpleParticle*> Simple(CParticleEffectBinding* binding) {
        std::vector<SimpleParticle*> out;
        for (Particle* p : ParticlesOf(binding)) out.push_back(static_cast<SimpleParticle*>(p));
        return out;
    }
    // Keeps the effect list's order, which the energy splash test uses to tell its two flashes
    // apart. The pointers belong to the list, so don't use them after RemoveAllEffects.
    std::vector<const CFXQuad*> Quads() const {
        std::vector<const CFXQuad*> out;
        for (int32_t i = 0; i < ClientSideEffects().Count(); ++i)
            if (const auto* q = dynamic_cast<const CFXQuad*>(ClientSideEffects().EffectAt(i))) out.push_back(q);
        return out;
    }
    host::FakeMesh& Mesh() { return m_engine.materialSystem.Mesh(); }

    host::FakeEngine m_engine;
    CSmartPtr<CSimpleEmitter> m_hog;
};

// ---------------------------------------------------------------------------
// Electric sparks

TEST_F(SparksTest, ElectricSparksMakeStreaksThenFlecksThenTwoFlaresAndAHazeScaledByTheMagnitude) {
    struct Case {
        int32_t magnitude;
        size_t firstLeast, firstMost;
        size_t secondLeast, secondMost;
    };
    // The first count grows with the square of the magnitude, so its least goes from 2 to 8 when
    // the magnitude doubles. The second grows in step with the magnitude, 16 to 32 becoming 32 to
    // 64.
    const Case cases[] = {{1, 2, 3, 16, 32}, {2, 8, 16, 32, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magnitude);
        for (int run = 0; run < 10; ++run) {
            // Without this, Streaks would add up the bursts of earlier runs, since it joins all
            // effects of one name.
            ParticleMgr()->RemoveAllEffects();
            FX_ElectricSpark(Vector(200, 0, 0), c.magnitude, 1, nullptr);
            const std::vector<TrailParticle*> first = Streaks("FX_ElectricSpark 1");
            EXPECT_GE(first.size(), c.firstLeast);
            EXPECT_LE(first.size(), c.firstMost);
            const std::vector<TrailParticle*> second = Streaks("FX_ElectricSpark 2");
            EXPECT_GE(second.size(), c.secondLeast);
            EXPECT_LE(second.size(), c.secondMost);
            const float m = static_cast<float>(c.magnitude);
            for (const TrailParticle* p : first) {
                EXPECT_GE(p->m_flDieTime, 1.0f * m);
                EXPECT_LE(p->m_flDieTime, 2.0f * m);
                EXPECT_GE(p->m_vecVelocity.z, 0.5f * 64.0f - 1e-3f) << "thrown upwards";
            }
            for (const TrailParticle* p : second) {
                EXPECT_GE(p->m_flDieTime, 0.1f * m - 1e-6f);
                EXPECT_LE(p->m_flDieTime, 0.2f * m + 1e-6f);
            }
        }
    }
    // The emitters' set-up: the first bounces, the second falls through.
    auto* first = static_cast<CTrailParticles*>(EffectsNamed("FX_ElectricSpark 1")[0]->GetEffect());
    // These are the emitters of the last run, at magnitude 2: nothing clears the effects after the
    // loop.
    EXPECT_EQ(first->GetFlags(), TRAIL_FLAG_VELOCITY_DAMPEN | TRAIL_FLAG_COLLIDE);
    EXPECT_EQ(first->m_ParticleCollision.GetGravity(), 800.0f);
    EXPECT_EQ(first->m_ParticleCollision.GetRestitution(), 0.3f);
    auto* second = static_cast<CTrailParticles*>(EffectsNamed("FX_ElectricSpark 2")[0]->GetEffect());
    EXPECT_EQ(second->GetFlags(), TRAIL_FLAG_VELOCITY_DAMPEN);
    EXPECT_EQ(second->m_ParticleCollision.GetGravity(), 400.0f);
    EXPECT_EQ(second->GetVelocityDampen(), 0.0f);
}

TEST_F(SparksTest, TheFlaresGrowWithTheMagnitudeAndALargeOneGivesTheLargestRatherThanWrapping) {
    struct Case {
        int32_t magnitude;
        uint8_t coreSize, glowSize;
    };
    // Flare draws: core size 6, roll 90; grey 40, glow size 50, roll 180;
    // haze alpha 20, size 5, roll 270.
    const Case cases[] = {{1, 6, 50}, {2, 12, 100}, {100, 255, 255}};
    // The two flare sizes are the drawn size times the magnitude, held to what a byte can store. A
    // core of 6 becomes 12 at magnitude 2 and 600 at 100, which must give 255, where wrapping
    // would leave 88.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magnitude);
        ParticleMgr()->RemoveAllEffects();
        m_engine.random.ClearQueue();
        m_engine.random.QueueFloat(0.0f);  // no first streaks at all
        // These are queued in the order the burst draws them: with no first streaks, the fleck
        // count comes first, then the core, the glow and the haze. An extra integer draw earlier
        // on would shift the values after it.
        QueueInts({1, 6, 90, 40, 50, 180, 20, 5, 270});  // one fleck per magnitude, then the flares
        FX_ElectricSpark(Vector(200, 0, 0), c.magnitude, 1, nullptr);
        const std::vector<CParticleEffectBinding*> flash = EffectsNamed("FX_ElectricSpark 3");
        ASSERT_EQ(flash.size(), 1u);
        auto* glow = static_cast<CSimpleGlowEmitter*>(flash[0]->GetEffect());
        EXPECT_STREQ(glow->GetClassName(), "CSimpleGlowEmitter");
        EXPECT_FLOAT_EQ(glow->EndTime(), 10.2f);
        const std::vector<SimpleParticle*> ps = Simple(flash[0]);
        ASSERT_EQ(ps.size(), 3u);
        // Listed by material: the two flares share one, the haze has its own.
        const PMaterialHandle flare = ParticleMgr()->FindParticleMaterial("effects/yellowflare_noz");
        const PMaterialHandle noise = ParticleMgr()->FindParticleMaterial("particle/particle_noisesphere");
        const SimpleParticle* core = nullptr;
        const SimpleParticle* outer = nullptr;
        const SimpleParticle* haze = nullptr;
        for (const SimpleParticle* p : ps) {
            // The two flares have the same material, so the end alpha tells them apart: the core
            // stays at 255 while the outer one fades to 0.
            if (p->m_pSubTexture == noise) haze = p;
            else if (p->m_pSubTexture == flare && p->m_uchEndAlpha == 255) core = p;
            else if (p->m_pSubTexture == flare) outer = p;
        }
        ASSERT_TRUE(core && outer && haze);
        EXPECT_EQ(core->m_uchStartSize, c.coreSize);
        EXPECT_EQ(core->m_uchStartAlpha, 255);
        EXPECT_EQ(core->m_uchEndAlpha, 255);
        EXPECT_EQ(core->m_flRoll, 90.0f);
        EXPECT_EQ(core->m_flDieTime, 0.2f);
        EXPECT_EQ(outer->m_uchStartSize, c.glowSize);
        EXPECT_EQ(outer->m_uchColor[0], 40);
        EXPECT_EQ(outer->m_uchStartAlpha, 40);
        EXPECT_EQ(outer->m_uchEndAlpha, 0);
        EXPECT_EQ(haze->m_uchStartSize, 5);
        EXPECT_EQ(haze->m_uchEndSize, 20);
        EXPECT_EQ(haze->m_uchStartAlpha, 20);
        EXPECT_EQ(haze->m_uchColor[2], 200);
        EXPECT_EQ(haze->m_flDieTime, 1.0f);
        EXPECT_EQ(haze->m_vecVelocity.z, 16.0f);
        EXPECT_EQ(haze->m_Pos.z, 0.0f);
    }
}

TEST_F(SparksTest, ARefusedSparkEndsTheBurstWhereItHappened) {
    struct Case {
        const char* what;
        int32_t free;
        bool second, flash;
    };
    // Two first streaks (a first count of exactly 2), then 16 flecks.
    const Case cases[] = {
        {"the first streak refused", 0, false, false},
        {"a fleck refused", 2 + 5, true, false},
        {"room for all", 2 + 16 + 3, true, true},
    };
    // In the middle case, room for 7 takes both first streaks and 5 flecks; the sixth fleck is
    // refused and the flash emitter is not made. The last case has room for exactly the 21
    // particles of a whole burst.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleMgr()->RemoveAllEffects();
        // A burst cut short at its first streak leaves the queued fleck count undrawn, and that
        // must not reach the next case.
        m_engine.random.ClearQueue();
        LeaveRoomFor(c.free);
        m_engine.random.QueueFloat(2.0f);
        QueueInts({16});
        FX_ElectricSpark(Vector(200, 0, 0), 1, 1, nullptr);
        // The first emitter exists even with no room at all, because it is made before its first
        // streak is asked for.
        EXPECT_EQ(EffectsNamed("FX_ElectricSpark 1").size(), 1u);
        EXPECT_EQ(EffectsNamed("FX_ElectricSpark 2").size(), c.second ? 1u : 0u);
        EXPECT_EQ(EffectsNamed("FX_ElectricSpark 3").size(), c.flash ? 1u : 0u);
        m_hog = nullptr;
    }
}

TEST_F(SparksTest, ServerMagnitudesNeverWrapACountOrPassTheBudget) {
    const Vector up(0, 0, 1);
    // 46341 is the smallest positive number whose square, 2147488281, passes the signed 32-bit
    // limit of 2147483647. The two ends of the range and a small negative complete the set.
    for (int32_t magnitude : {46341, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -3}) {
        SCOPED_TRACE(magnitude);
        ParticleMgr()->RemoveAllEffects();
        FX_ElectricSpark(Vector(200, 0, 0), magnitude, magnitude, &up);
        EXPECT_LE(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
        // 46341 squared passes the 32-bit range: the first emitter still
        // takes the whole budget rather than a wrapped, negative count.
        if (magnitude > 0) {
            EXPECT_EQ(Streaks("FX_ElectricSpark 1").size(), static_cast<size_t>(kMaxTotalParticles));
        }
        // A negative magnitude squared still throws a few first streaks, but
        // no flecks.
        if (magnitude == -3) {
            // Minus three squared is 9, and 9 times a least draw of 2 gives 18. The fleck count is
            // not squared, so it keeps the sign and makes none.
            EXPECT_GE(Streaks("FX_ElectricSpark 1").size(), 18u);
            EXPECT_TRUE(Streaks("FX_ElectricSpark 2").empty());
        }
        // The first step of a new effect moves nothing, so it takes a second one to run the
        // particles' motion with these extreme values.
        ParticleMgr()->Simulate(0.1f);
        ParticleMgr()->Simulate(0.1f);
    }
    for (int32_t scale : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        ParticleMgr()->RemoveAllEffects();
        FX_MetalSpark(Vector(200, 0, 0), up, up, scale);
        // The scale multiplies the count: a huge one is cut to the whole budget, and a negative
        // one gives no sparks.
        EXPECT_EQ(Streaks("FX_MetalSpark 1").size(), scale > 0 ? static_cast<size_t>(kMaxTotalParticles) : 0u);
    }
}

// ---------------------------------------------------------------------------
// The flash and pixel visibility

class GlowTest : public SparksTest {
protected:
    // Builds a flash of one particle at steady full alpha, so a drawn flash is exactly one quad
    // and a frame without vertices means it was hidden. The emitter's end time is 0.2 s after the
    // clock at creation.
    CSmartPtr<CSimpleGlowEmitter> MakeFlash() {
        CSmartPtr<CSimpleGlowEmitter> flash = CSimpleGlowEmitter::Create("flash", Vector(200, 0, 0), 0.2f);
        SimpleParticle* p = flash->AddDefaultParticle(nullptr, Vector(200, 0, 0), 0.2f, 8);
        p->m_uchColor[0] = p->m_uchColor[1] = p->m_uchColor[2] = 255;
        p->m_uchStartAlpha = p->m_uchEndAlpha = 255;
        p->m_uchEndSize = 8;
        ParticleMgr()->Simulate(0.0f);  // a new effect's first step moves nothing
        return flash;
    }
    // One frame: the step, the draw of the view, the end of the view. The
    // vertices the flash wrote.
    size_t Frame(CSimpleGlowEmitter& flash) {
        // The clock moves before the step, so the flash is judged against the new time. The frame
        // number moves only after the view has ended, so the draw and its visibility query fall in
        // the same frame.
        m_engine.globals.curtime += kFrame;
        ParticleMgr()->Simulate(kFrame);
        Mesh().ClearDraws();
        flash.GetBinding().DrawModel(1);
        size_t vertices = 0;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i) vertices += Mesh().DrawAt(i).vertices.size();
        PixelVis_EndView();
        PixelVis_SweepUnused();
        ++m_engine.globals.framecount;
        return vertices;
    }
    // Needs a frame drawn in that view first, since drawing is what makes the query. Both counts
    // get the same number, so every pixel that could be seen counts as seen.
    void ScriptPixels(CSimpleGlowEmitter& flash, int32_t viewId, int32_t pixels) {
        const PixelVisQuery* query = PixelVisibilitySystem().QueryOf(flash.VisibilityHandle(), viewId);
        ASSERT_NE(query, nullptr);
        m_engine.materialSystem.ScriptOcclusionPixels(query->visibleQuery, pixels);
        m_engine.materialSystem.ScriptOcclusionPixels(query->possibleQuery, pixels);
    }
    // Minus one stands for an emptied flash, so that it can't pass for an unaged particle at 0.
    static float Age(CSimpleGlowEmitter& flash) {
        const std::vector<Particle*> ps = ParticlesOf(&flash.GetBinding());
        return ps.empty() ? -1.0f : static_cast<SimpleParticle*>(ps[0])->m_flLifetime;
    }
};

TEST_F(GlowTest, AFlashHiddenForItsFirstTenthIsNeverDrawnAndWaitsUnagedUntilDecided) {
    CSmartPtr<CSimpleGlowEmitter> flash = MakeFlash();
    // Every count answers 0: hidden.
    int frames = 0;
    // Bit 0 belongs to view 0 and is set once that view has decided. The frames fall at 0.03,
    // 0.06, 0.09 and 0.12 s, so the fourth is the first past the tenth; the limit of 10 stops a
    // flash that never decides from looping forever.
    while (!(flash->QueriedViews() & 1)) {
        ASSERT_LT(++frames, 10);
        EXPECT_EQ(Frame(*flash), 0u);
        if (!(flash->QueriedViews() & 1)) {
            EXPECT_EQ(Age(*flash), 0.0f) << "frame " << frames;
        }
    }
    // Decided once more than 0.1 s had passed.
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(flash->VisibleViews() & 1, 0);
    // A later answer of "visible" changes nothing for this view.
    ScriptPixels(*flash, 0, 100);
    // These two frames fall at 0.15 and 0.18 s, still within the flash's 0.2 s, so the missing
    // vertices come from the decision and not from its end.
    EXPECT_EQ(Frame(*flash), 0u);
    EXPECT_EQ(Frame(*flash), 0u);
    EXPECT_GT(Age(*flash), 0.0f) << "decided, it ages";
}

TEST_F(GlowTest, AFlashSeenIsDrawnAtOnceAndEachViewDecidesForItself) {
    CSmartPtr<CSimpleGlowEmitter> flash = MakeFlash();
    EXPECT_EQ(Frame(*flash), 0u) << "no count yet";
    EXPECT_EQ(Age(*flash), 0.0f);
    ScriptPixels(*flash, 0, 100);
    // The count scripted after the first frame is read in this one, at 0.06 s: being seen decides
    // at once, without waiting for the tenth to pass.
    EXPECT_EQ(Frame(*flash), 4u) << "one quad";
    EXPECT_EQ(flash->QueriedViews(), 1);
    EXPECT_EQ(flash->VisibleViews(), 1);

    // The reflection view asks on its own; hidden there past the first
    // tenth, it stays hidden there while the main view keeps drawing.
    LookAlongX(3);
    // These frames fall at 0.09, 0.12 and 0.15 s. The second passes the tenth with no pixels
    // scripted for view 3, so that view decides on hidden.
    for (int i = 0; i < 3; ++i) Frame(*flash);
    EXPECT_EQ(flash->QueriedViews(), 1 | 8);
    EXPECT_EQ(flash->VisibleViews(), 1);
    LookAlongX(0);
    // This frame falls at 0.18 s, still short of the end time at 0.2 s.
    EXPECT_EQ(Frame(*flash), 4u);
}

TEST_F(GlowTest, PastItsEndTimeTheFlashEmptiesWhateverItsParticlesDieTimes) {
    CSmartPtr<CSimpleGlowEmitter> flash = MakeFlash();
    // With a die time of 100 s the particle can't end by itself here, so only the emitter's end
    // time can empty the flash.
    static_cast<SimpleParticle*>(ParticlesOf(&flash->GetBinding())[0])->m_flDieTime = 100.0f;
    int frames = 0;
    while (flash->GetBinding().GetLiveParticleCount() > 0 && frames < 20) {
        Frame(*flash);
        ++frames;
    }
    // 0.2 s at 0.03 a frame: gone in the first step past it.
    EXPECT_EQ(frames, 7);
    EXPECT_EQ(CSimpleGlowEmitter::CurrentViewBit(), 1);
    // Ids are held to the range 0 to 7, one bit each: -1 is taken as 0 and gives 1, 12 is taken as
    // 7 and gives 0x80.
    View_SetCurrentViewId(-1);
    EXPECT_EQ(CSimpleGlowEmitter::CurrentViewBit(), 1) << "clamped";
    View_SetCurrentViewId(12);
    EXPECT_EQ(CSimpleGlowEmitter::CurrentViewBit(), 0x80);
}

TEST_F(SparksTest, APointIsOccludedByWhatStandsBetweenItAndTheMainViewOrByItsPixelVisibility) {
    const Vector point(200, 0, 0);
    EXPECT_FALSE(FX_IsPointOccluded(point, nullptr));
    m_engine.trace.AddWorldBox(Vector(90, -20, -20), Vector(100, 20, 20), host::TraceWorld::kContentsSolid);
    EXPECT_TRUE(FX_IsPointOccluded(point, nullptr));
    // The box spans x from 90 to 100, so it blocks the point at 200 but lies beyond the one at 50.
    EXPECT_FALSE(FX_IsPointOccluded(Vector(50, 0, 0), nullptr));
    // With a handle, pixel visibility answers: nothing counted yet, hidden.
    PixelVisHandle handle = 0;
    // The trace has just found this same point clear, so the answer here can't come from it. The
    // call also fills in the handle, which starts at 0.
    EXPECT_TRUE(FX_IsPointOccluded(Vector(50, 0, 0), &handle));
    EXPECT_NE(handle, 0);
}

// ---------------------------------------------------------------------------
// Metal sparks, the energy splash and the scrape

TEST_F(SparksTest, MetalSparksLiveBrieflyAndAtScaleTwoEveryThirdLingers) {
    const Vector normal(0, 0, 1);
    for (int32_t scale : {1, 2}) {
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE(scale);
            ParticleMgr()->RemoveAllEffects();
            ClientSideEffects().RemoveAllEffects();
            FX_MetalSpark(Vector(200, 0, 0), Vector(0, 1, 0), normal, scale);
            const std::vector<CParticleEffectBinding*> sparks = EffectsNamed("FX_MetalSpark 1");
            ASSERT_EQ(sparks.size(), 1u);
            const std::vector<Particle*> ps = ParticlesOf(sparks[0]);
            EXPECT_GE(ps.size(), 8u * static_cast<size_t>(scale));
            EXPECT_LE(ps.size(), 16u * static_cast<size_t>(scale));
            for (size_t k = 0; k < ps.size(); ++k) {
                // Turns the place in the list back into the order of creation: of 20 sparks, the
                // last listed, k = 19, is i = 0. The rule of three counts from that first spark,
                // so 0, 3, 6 and so on linger.
                const size_t i = ps.size() - 1 - k;  // listed newest first
                const TrailParticle* p = static_cast<TrailParticle*>(ps[k]);
                const bool lingers = scale >= 2 && i % 3 == 0;
                EXPECT_GE(p->m_flDieTime, lingers ? 0.15f : 0.05f) << i;
                EXPECT_LE(p->m_flDieTime, lingers ? 0.25f : 0.1f) << i;
                EXPECT_EQ(p->m_Pos, Vector(200, 0, 1)) << "one unit off the surface";
            }
            auto* emitter = static_cast<CTrailParticles*>(sparks[0]->GetEffect());
            EXPECT_EQ(emitter->GetFlags(), TRAIL_FLAG_VELOCITY_DAMPEN);
            EXPECT_EQ(emitter->GetVelocityDampen(), 8.0f);
            EXPECT_EQ(emitter->m_ParticleCollision.GetGravity(), 400.0f);
            EXPECT_EQ(emitter->m_ParticleCollision.GetRestitution(), 0.25f);

            // The flash at the same point, facing off the surface.
            const std::vector<const CFXQuad*> quads = Quads();
            ASSERT_EQ(quads.size(), 1u);
            const FXQuadData& flash = quads[0]->Data();
            EXPECT_EQ(flash.m_pMaterial, m_engine.materialSystem.Material("effects/yellowflare"));
            EXPECT_EQ(flash.m_vecOrigin, Vector(200, 0, 1));
            EXPECT_EQ(flash.m_vecNormal, normal);
            EXPECT_GE(flash.m_flStartScale, 24.0f);
            EXPECT_LE(flash.m_flStartScale, 28.0f);
            EXPECT_EQ(flash.m_flLifeTime, 0.1f);
            EXPECT_EQ(flash.m_flEndAlpha, 0.0f);
        }
    }
    // A refused spark ends it before the flash.
    ParticleMgr()->RemoveAllEffects();
    ClientSideEffects().RemoveAllEffects();
    // At scale 1 at least 8 sparks are asked for, so room for 3 is sure to refuse the fourth.
    LeaveRoomFor(3);
    FX_MetalSpark(Vector(200, 0, 0), Vector(0, 1, 0), normal, 1);
    EXPECT_EQ(Streaks("FX_MetalSpark 1").size(), 3u);
    EXPECT_TRUE(Quads().empty());
}

TEST_F(SparksTest, AnEnergySplashIsTwoFlashesAndEightRisingMotes) {
    for (bool explosive : {false, true}) {
        ParticleMgr()->RemoveAllEffects();
        ClientSideEffects().RemoveAllEffects();
        FX_EnergySplash(Vector(200, 0, 0), Vector(-1, 0, 0), explosive);
        const std::vector<const CFXQuad*> quads = Quads();
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_EQ(quads[0]->Data().m_pMaterial, m_engine.materialSystem.Material("effects/combinemuzzle1_nocull"));
        EXPECT_EQ(quads[0]->Data().m_flStartScale, 64.0f);
        EXPECT_EQ(quads[0]->Data().m_flLifeTime, 0.25f);
        EXPECT_EQ(quads[0]->Data().m_uiFlags, 3u);
        EXPECT_EQ(quads[1]->Data().m_pMaterial, m_engine.materialSystem.Material("effects/combinemuzzle2_nocull"));
        EXPECT_EQ(quads[1]->Data().m_flStartScale, 16.0f);
        EXPECT_EQ(quads[1]->Data().m_flEndScale, 32.0f);
        EXPECT_EQ(quads[1]->Data().m_flLifeTime, 0.5f);

        const std::vector<CParticleEffectBinding*> motes = EffectsNamed("C_EntityDissolve");
        ASSERT_EQ(motes.size(), 1u);
        const std::vector<SimpleParticle*> ps = Simple(motes[0]);
        ASSERT_EQ(ps.size(), 8u);
        for (const SimpleParticle* p : ps) {
            EXPECT_LE(std::fabs(p->m_Pos.x - 200.0f), 8.0f);
            EXPECT_GE(p->m_Pos.z, 0.0f);
            EXPECT_LE(p->m_Pos.z, 4.0f);
            EXPECT_GE(p->m_vecVelocity.z, 16.0f);
            EXPECT_LE(std::fabs(p->m_vecVelocity.x), 4.0f);
            EXPECT_GE(p->m_uchStartSize, 2);
            EXPECT_LE(p->m_uchStartSize, 4);
            EXPECT_EQ(p->m_uchEndAlpha, 0);
        }
    }
}

TEST_F(SparksTest, TheBladesScrapeThrows35SparksLivingTwoSecondsThatBounceOffTheFloor) {
    // A floor wider than any spark flies in its two seconds.
    m_engine.trace.AddWorldBox(Vector(-4000, -4000, -64), Vector(4000, 4000, 0), host::TraceWorld::kContentsSolid);
    CEffectData data;
    data.m_vOrigin = Vector(200, 0, 0);
    data.m_vNormal = Vector(0, 0, 1);
    // The floor has to be in the trace world before this call: the emitter's collision planes are
    // already checked right after it, before a single step has run.
    DispatchEffect("GyrrikSparks", data);
    const std::vector<CParticleEffectBinding*> scrape = EffectsNamed("FX_MetalScrape 1");
    ASSERT_EQ(scrape.size(), 1u);
    auto* emitter = static_cast<CTrailParticles*>(scrape[0]->GetEffect());
    EXPECT_EQ(emitter->GetFlags(), TRAIL_FLAG_VELOCITY_DAMPEN | TRAIL_FLAG_COLLIDE);
    EXPECT_EQ(emitter->m_ParticleCollision.GetRestitution(), 0.4f);
    EXPECT_GT(emitter->m_ParticleCollision.PlaneCount(), 0) << "the floor was probed";
    const std::vector<TrailParticle*> ps = Streaks("FX_MetalScrape 1");
    ASSERT_EQ(ps.size(), 35u);
    for (const TrailParticle* p : ps) {
        EXPECT_EQ(p->m_flDieTime, 2.0f);
        EXPECT_EQ(p->m_Pos, Vector(200, 0, 1));
    }

    // Thrown straight up at 300 units/s (the first spark: no spread, no
    // offsets, then width, length, die time, speed), one comes back down
    // after 0.75 s and bounces off the floor.
    ParticleMgr()->RemoveAllEffects();
    // Only the first spark uses these eight values; the other 34 draw from the seeded stream. With
    // no spread its direction is the normal itself, so its velocity is 300 along z.
    for (float f : {0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.03f, 2.0f, 300.0f}) m_engine.random.QueueFloat(f);
    DispatchEffect("GyrrikSparks", data);
    const std::vector<TrailParticle*> thrown = Streaks("FX_MetalScrape 1");
    ASSERT_EQ(thrown.size(), 35u);
    // The pointer is good only while the spark lives, so it must not be read after the last steps
    // below have ended it.
    TrailParticle* up = thrown.back();  // the first, listed last
    ASSERT_EQ(up->m_vecVelocity, Vector(0, 0, 300));
    ParticleMgr()->Simulate(0.0f);
    // Sixteen steps of 0.05 s make 0.8 s, just past the return at 0.75 s, so the spark has bounced
    // but has not yet turned down again.
    for (int i = 0; i < 16; ++i) ParticleMgr()->Simulate(0.05f);
    EXPECT_GE(up->m_Pos.z, 0.0f);
    EXPECT_GT(up->m_vecVelocity.z, 0.0f) << "on its way back up";
    // All of them gone when their two seconds are up.
    for (int i = 0; i < 26; ++i) ParticleMgr()->Simulate(0.05f);
    // The further 26 steps bring the total to 2.1 s, past the die time of 2 s.
    EXPECT_TRUE(Streaks("FX_MetalScrape 1").empty());

    // Short of room, it makes what fits.
    ParticleMgr()->RemoveAllEffects();
    // Of the 35 sparks wanted only 10 fit, and those are kept rather than the whole scrape being
    // given up.
    LeaveRoomFor(10);
    DispatchEffect("GyrrikSparks", data);
    EXPECT_EQ(Streaks("FX_MetalScrape 1").size(), 10u);
}

// ---------------------------------------------------------------------------
// The shared sub-texture and the precache list

TEST_F(SparksTest, TheSparkSubTextureIsSharedAndFoundAgainAfterTheManagerRestarts) {
    FX_MetalSpark(Vector(200, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), 1);
    FX_ElectricSpark(Vector(200, 0, 0), 1, 1, nullptr);
    const PMaterialHandle spark = ParticleMgr()->FindParticleMaterial("effects/spark");
    ASSERT_NE(spark, nullptr);
    for (const char* name : {"FX_MetalSpark 1", "FX_ElectricSpark 1", "FX_ElectricSpark 2"})
        for (const TrailParticle* p : Streaks(name)) ASSERT_EQ(p->m_pSubTexture, spark) << name;

    ParticleMgr()->Term();
    ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
    FX_MetalSpark(Vector(200, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), 1);
    // Handles belong to the manager run that gave them, so the one from before Term is no measure
    // here. The new sparks must match a fresh look-up.
    const PMaterialHandle again = ParticleMgr()->FindParticleMaterial("effects/spark");
    for (const TrailParticle* p : Streaks("FX_MetalSpark 1")) ASSERT_EQ(p->m_pSubTexture, again);
}

TEST_F(SparksTest, TheLevelHoldsEveryMaterialTheSparksDraw) {
    const char* const names[] = {"effects/spark",        "effects/energysplash",
                                 "effects/energyball",   "sprites/rico1",
                                 "sprites/rico1_noz",    "sprites/blueflare1",
                                 "effects/yellowflare",  "effects/combinemuzzle1_nocull",
                                 "effects/combinemuzzle2_nocull", "effects/yellowflare_noz"};
    // The materials must be there before the level starts, because that is when the precache takes
    // its references to them.
    for (const char* name : names) m_engine.materialSystem.AddMaterial(name);
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    // At least one reference is enough, as the number of holders is no concern here. Zero after
    // the level ends shows that each one was given back.
    for (const char* name : names) EXPECT_GE(m_engine.materialSystem.Material(name)->References(), 1) << name;
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    for (const char* name : names) EXPECT_EQ(m_engine.materialSystem.Material(name)->References(), 0) << name;
}

}  // namespace
