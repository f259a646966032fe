// Glow overlays over the host's trace world (no occlusion queries, so
// visibility comes from lines of sight): the list and its passes, the once-
// per-run measurement, the fade, the quad, and the warp overlay.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/pixelvis.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/pausedimage.h"
#include "lattice/libconnect.h"
#include "render/glowoverlay.h"
#include "render/spriterenderer.h"
#include "render/viewvectors.h"
#include "support/testsupport.h"

namespace {

constexpr uint16_t kSkySurface = 4;

// Counts its own deletion and answers the keep test as told.
class CountedOverlay : public CGlowOverlay {
public:
    explicit CountedOverlay(int* deaths) : m_deaths(deaths) {}
    ~CountedOverlay() override { ++*m_deaths; }
    bool ShouldKeep() override { return keep; }
    bool keep = true;

private:
    int* m_deaths;
};

class CountedWarp : public CWarpOverlay {
public:
    explicit CountedWarp(int* deaths) : m_deaths(deaths) {}
    ~CountedWarp() override { ++*m_deaths; }

private:
    int* m_deaths;
};

class GlowOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pGlobals = &m_engine.globals;
        g_pEngineTrace = &m_engine.trace;
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        m_engine.materialSystem.AddMaterial("engine/occlusionproxy");
        m_engine.materialSystem.AddMaterial("engine/occlusionproxy_countdraw");
        m_glowMaterial = m_engine.materialSystem.AddMaterial("sprites/light_glow02_add_noz");
        m_glowMaterial->AddVar("$hdrcolorscale");
        m_engine.materialSystem.AddMaterial("sun/overlay");
        r_dopixelvisibility.SetIntValue(0);
        PixelVisibilitySystem().LevelInitBeforeEntities();
        m_engine.globals.frametime = 0.01f;
        // The eye at the origin looking along +x.
        View_SetupCurrentView(Vector(), QAngle(), 0);
    }
    void TearDown() override {
        GlowOverlaySystem().LevelShutdownAfterEntities();
        PixelVisibilitySystem().LevelShutdownAfterEntities();
        for (ConVar* v : {&r_dopixelvisibility, &cl_sun_decay_rate, &building_cubemaps, &r_drawsprites})
            v->SetString(v->GetDefault());
        View_ResetRecords();
        materials = g_pMaterialSystem = nullptr;
        g_pEngineTrace = nullptr;
        g_pGlobals = nullptr;
    }

    // A point glow of one white sprite, listed and active.
    template <typename T>
    T* Glow(const Vector& position) {
        T* overlay = new T(&m_deaths);
        overlay->m_vPos = position;
        overlay->m_nSprites = 1;
        overlay->m_Sprites[0].color = Vector(1, 1, 1);
        overlay->Activate();
        return overlay;
    }
    // The sun: in the sky along +x, behind a far wall that is sky or not.
    CountedOverlay* Sun(bool wallIsSky) {
        m_wall = m_engine.trace.AddWorldBox(Vector(5000, -9000, -9000), Vector(5010, 9000, 9000), 1);
        if (wallIsSky) m_engine.trace.SetSurfaceFlags(m_wall, kSkySurface);
        CountedOverlay* sun = Glow<CountedOverlay>(Vector());
        sun->m_bDirectional = 1;
        sun->m_vDirection = Vector(1, 0, 0);
        sun->m_bInSky = 1;
        return sun;
    }
    int32_t Quads() { return m_engine.materialSystem.Mesh().DrawCount(); }

    host::FakeEngine m_engine;
    host::FakeMaterial* m_glowMaterial = nullptr;
    host::TraceWorld::BoxId m_wall = host::TraceWorld::kNoBox;
    int m_deaths = 0;
};

TEST_F(GlowOverlayTest, ASunSeenThroughTheSkyFadesInAtTheDecayRate) {
    CountedOverlay* sun = Sun(true);
    // 0.01 s frames at 1 / 0.05 per second: 0.2 a frame, then held at 1.
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (float want : expected) {
        sun->Draw(false);
        EXPECT_NEAR(sun->m_flGlowObstructionScale, want, 1e-5f);
    }
    EXPECT_GT(Quads(), 0);
}

TEST_F(GlowOverlayTest, AWallThatIsNotSkyFadesTheSunOut) {
    CountedOverlay* sun = Sun(false);
    sun->m_flGlowObstructionScale = 0.5f;
    sun->Draw(false);
    EXPECT_NEAR(sun->m_flGlowObstructionScale, 0.3f, 1e-5f);
    const int32_t quads = Quads();
    sun->m_flGlowObstructionScale = 0.1f;
    sun->Draw(false);
    EXPECT_EQ(sun->m_flGlowObstructionScale, 0.0f);
    EXPECT_EQ(Quads(), quads) << "a glow at 0 is not drawn";
}

TEST_F(GlowOverlayTest, BuildingCubeMapsAndAZeroDecayRateJumpToTheBounds) {
    struct Case {
        const char* name;
        const char* cubemaps;
        const char* decay;
        float frameTime;
        bool sky;
        float start, result;
    };
    const Case cases[] = {
        {"cube maps: seen is 1 at once", "1", "0.05", 0.01f, true, 0.0f, 1.0f},
        {"cube maps: hidden is 0 at once", "1", "0.05", 0.01f, false, 1.0f, 0.0f},
        {"no decay time, no frame time: 1, not NaN", "0", "0", 0.0f, true, 0.0f, 1.0f},
        {"no decay time, hidden: 0, not NaN", "0", "0", 0.0f, false, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        building_cubemaps.SetString(c.cubemaps);
        cl_sun_decay_rate.SetString(c.decay);
        m_engine.globals.frametime = c.frameTime;
        CountedOverlay* sun = Sun(c.sky);
        sun->m_flGlowObstructionScale = c.start;
        sun->Draw(false);
        EXPECT_EQ(sun->m_flGlowObstructionScale, c.result) << c.name;
        delete sun;
        m_engine.trace.RemoveBox(m_wall);
    }
}

TEST_F(GlowOverlayTest, WithTheCacheFlagTheObstructionIsMeasuredOncePerRunOfViews) {
    CountedOverlay* glow = Glow<CountedOverlay>(Vector(300, 0, 0));
    const int32_t before = m_engine.trace.Traces();
    for (int view = 0; view < 3; ++view) glow->Draw(true);
    EXPECT_EQ(m_engine.trace.Traces() - before, 1);
    EXPECT_NEAR(glow->m_flGlowObstructionScale, 0.2f, 1e-5f);
    EXPECT_EQ(Quads(), 3) << "each view still draws";
    // A view without the flag measures again, and so does the next cached one.
    glow->Draw(false);
    glow->Draw(true);
    glow->Draw(true);
    EXPECT_EQ(m_engine.trace.Traces() - before, 3);
    EXPECT_NEAR(glow->m_flGlowObstructionScale, 0.6f, 1e-5f);
}

TEST_F(GlowOverlayTest, ALookedAtGlowIsOneQuadOfSeventyUnitsPerSizeAHundredUnitsOut) {
    CountedOverlay* glow = Glow<CountedOverlay>(Vector(300, 0, 0));
    glow->m_flHDRColorScale = 3.0f;
    m_engine.globals.frametime = 1.0f;  // straight to fully visible
    glow->Draw(false);
    ASSERT_EQ(Quads(), 1);
    const host::FakeMeshDraw& quad = m_engine.materialSystem.Mesh().DrawAt(0);
    EXPECT_EQ(quad.material, m_glowMaterial);
    EXPECT_FLOAT_EQ(m_glowMaterial->Var("$hdrcolorscale")->GetFloatValue(), 3.0f);
    ASSERT_GE(quad.vertices.size(), 4u);
    // Right is -y and up is +z when looking along +x.
    const float corners[4][5] = {
        {100, 70, 70, 0, 1}, {100, -70, 70, 1, 1}, {100, -70, -70, 1, 0}, {100, 70, -70, 0, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        const host::FakeMeshVertex& v = quad.vertices[static_cast<size_t>(i)];
        for (int32_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(v.position[axis], corners[i][axis], 1e-3f) << i;
        EXPECT_EQ(v.texCoord[0][0], corners[i][3]) << i;
        EXPECT_EQ(v.texCoord[0][1], corners[i][4]) << i;
        EXPECT_EQ(v.Red(), 255);
        EXPECT_EQ(v.Alpha(), 255);
    }

    // "r_drawsprites" 0 hides it.
    r_drawsprites.SetIntValue(0);
    glow->Draw(false);
    EXPECT_EQ(Quads(), 1);
}

TEST_F(GlowOverlayTest, BehindTheEyeNothingIsDrawnAndAWarpIsNotEvenUpdated) {
    m_engine.globals.frametime = 1.0f;
    CountedOverlay* glow = Glow<CountedOverlay>(Vector(-300, 0, 0));
    CountedWarp* warp = Glow<CountedWarp>(Vector(-300, 0, 0));
    const int32_t before = m_engine.trace.Traces();
    CGlowOverlay::DrawOverlays(false);
    EXPECT_EQ(Quads(), 0);
    EXPECT_EQ(glow->m_flGlowObstructionScale, 1.0f) << "the glow was measured";
    EXPECT_EQ(warp->m_flGlowObstructionScale, 0.0f) << "the warp was not";
    EXPECT_EQ(m_engine.trace.Traces() - before, 1);

    // In front, the warp draws with its refracting material.
    warp->m_vPos = Vector(300, 0, 0);
    warp->Draw(false);
    ASSERT_EQ(Quads(), 1);
    EXPECT_EQ(m_engine.materialSystem.Mesh().DrawAt(0).material,
              m_engine.materialSystem.Material("sun/overlay"));
}

TEST_F(GlowOverlayTest, TheKeepTestDeletesInTheNextPassAndLevelEndDeletesAll) {
    CountedOverlay* kept = Glow<CountedOverlay>(Vector(300, 0, 0));
    CountedOverlay* dropped = Glow<CountedOverlay>(Vector(300, 10, 0));
    CountedOverlay* hidden = Glow<CountedOverlay>(Vector(300, 20, 0));
    hidden->Deactivate();
    hidden->keep = false;  // inactive overlays are not asked
    auto& list = GlowOverlaySystem().m_GlowOverlays;
    ASSERT_EQ(list.Count(), 3);

    dropped->keep = false;
    CGlowOverlay::DrawOverlays(false);
    EXPECT_EQ(m_deaths, 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_NE(kept->m_ListIndex, 0xFFFF);
    hidden->Activate();  // already listed: not listed twice
    hidden->keep = true;
    EXPECT_EQ(list.Count(), 2);

    // An owner's delete unlinks too.
    delete kept;
    EXPECT_EQ(list.Count(), 1);
    Glow<CountedOverlay>(Vector(300, 30, 0));
    GlowOverlaySystem().LevelShutdownAfterEntities();
    EXPECT_EQ(m_deaths, 4);
    EXPECT_EQ(list.Count(), 0);
}

// Only a draw or the level's end empties the list; what arrives past its
// bound in between is dropped with one warning per level.
TEST_F(GlowOverlayTest, ActivationsPastTheListsBoundAreDroppedWithOneWarningPerLevel) {
    auto& list = GlowOverlaySystem().m_GlowOverlays;
    constexpr int32_t kSent = 70000;
    constexpr int32_t kCapacity = CGlowOverlaySystem::kMaxGlowOverlays;
    static_assert(kCapacity == 8192);
    qmtest::SpewCapture spew;
    int32_t listed = 0;
    for (int32_t i = 0; i < kSent; ++i) {
        auto* overlay = new CountedOverlay(&m_deaths);
        overlay->keep = false;  // spent by the next draw
        if (CGlowOverlay::ActivateOwned(overlay)) ++listed;
    }
    EXPECT_EQ(listed, kCapacity);
    EXPECT_EQ(list.Count(), kCapacity);
    EXPECT_EQ(m_deaths, kSent - kCapacity) << "the dropped ones are deleted at once";
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_NE(spew.Text(SpewType::Warning).find("CGlowOverlaySystem: 8192 glows already;"), std::string::npos);

    {
        // An owned overlay that the full list refuses stays out of it and inactive.
        int32_t ownDeaths = 0;
        CountedOverlay owned(&ownDeaths);
        EXPECT_FALSE(owned.Activate());
        EXPECT_EQ(owned.m_ListIndex, 0xFFFF);
        EXPECT_EQ(owned.m_bActivated, 0);

        // A draw empties the list and the next one is listed.
        CGlowOverlay::DrawOverlays(false);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(m_deaths, kSent);
        EXPECT_TRUE(owned.Activate());
        EXPECT_EQ(list.Count(), 1);
    }
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);

    // The next level warns again.
    GlowOverlaySystem().LevelShutdownAfterEntities();
    spew.Clear();
    for (int32_t i = 0; i <= kCapacity; ++i) CGlowOverlay::ActivateOwned(new CountedOverlay(&m_deaths));
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_EQ(list.Count(), kCapacity);
}

}  // namespace
