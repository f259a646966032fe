// The view's debug overlays against the host's material system: nothing by
// default, each switch's quads where and how they belong, the colour-space
// filters only at their support levels, and missing materials skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "../entities/enginebinding.h"
#include "frame/rendertargets.h"
#include "host/fakeengine.h"
#include "host/fakematerialsystem.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "render/viewdebug.h"
#include "render/viewrender.h"
#include "render/viewsetup.h"

namespace {

// Overlay quads sample their textures 1/512 further along both axes, and the shift stays the same
// when the overlay size changes. A power of two keeps 1 + kNudge exact in a float.
constexpr float kNudge = 1.0f / 512.0f;

// Republishes DrawDebugOverlays as public, so the fixture can run the overlay pass alone, without
// rendering a view first.
class DebugView : public CViewRender {
public:
    using CViewRender::DrawDebugOverlays;
};

// One drawn corner: screen position and texture coordinates.
struct Corner {
    float x, y, u, v;
};

// Each test gets its own fake engine. Global pointers lead into that member, so TearDown has to
// clear them before the fixture is destroyed.
class ViewDebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        materials = &m_engine.materialSystem;
        g_pShadowMgr = &m_engine.shadowMgr;
        m_view.x = 0;
        m_view.y = 0;
        m_view.width = 640;
        // The colour filter test looks for this 640 by 480 size in the logged rectangles, so the
        // two must change together.
        m_view.height = 480;
    }
    void TearDown() override {
        // Console variables are globals that outlive a test. TearDown runs even after a failed
        // ASSERT, so putting the defaults back here keeps NothingDrawsByDefault independent of
        // test order.
        for (ConVar* v : {&mat_yuv, &mat_hsv, &cl_drawshadowtexture, &cl_drawmaterial, &mat_showwatertextures,
                          &mat_wateroverlaysize, &mat_showcamerarendertarget, &mat_camerarendertargetoverlaysize,
                          &mat_showframebuffertexture, &mat_framebuffercopyoverlaysize, &r_flashlightdrawdepth})
            v->SetString(v->GetDefault());
        // The render targets are released while the material system is still bound; the pointers
        // are cleared only afterwards.
        RenderTargets_Release();
        g_pShadowMgr = nullptr;
        materials = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // Empties the log and the recorded mesh draws first, so counts and indices refer to this one
    // pass. Binds() is not cleared, so a test that expects no binds must check before anything has
    // drawn.
    void Draw() {
        m_engine.frameLog.clear();
        m_engine.materialSystem.Mesh().ClearDraws();
        m_renderer.DrawDebugOverlays(m_view);
    }

    int32_t Quads() { return m_engine.materialSystem.Mesh().DrawCount(); }

    // The four corners of quad i, with its material's name.
    std::vector<Corner> QuadCorners(int32_t i, std::string* material) {
        const host::FakeMeshDraw& draw = m_engine.materialSystem.Mesh().DrawAt(i);
        // A draw without a material reports an empty name, so the name check fails instead of
        // reading through a null pointer.
        if (material) *material = draw.material ? draw.material->GetName() : "";
        std::vector<Corner> corners;
        for (const host::FakeMeshVertex& v : draw.vertices) {
            corners.push_back({v.position[0], v.position[1], v.texCoord[0][0], v.texCoord[0][1]});
            // All four channels at 255 leave the texture's own colours untinted.
            EXPECT_EQ(v.color, 0xFFFFFFFFu);
        }
        return corners;
    }

    // Corners are expected in the order top left, top right, bottom right, bottom left, with (u0,
    // v0) at the top left. A flipped image is described by passing v0 greater than v1.
    void ExpectQuad(int32_t i, const char* material, float x0, float y0, float x1, float y1, float u0, float v0,
                    float u1, float v1) {
        SCOPED_TRACE(material);
        std::string name;
        const std::vector<Corner> corners = QuadCorners(i, &name);
        EXPECT_EQ(name, material);
        // Guards the indexing below. A fatal failure leaves only this helper, so the calling test
        // goes on to its next quad.
        ASSERT_EQ(corners.size(), 4u);
        const Corner expected[4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(corners[k].x, expected[k].x) << k;
            EXPECT_FLOAT_EQ(corners[k].y, expected[k].y) << k;
            EXPECT_FLOAT_EQ(corners[k].u, expected[k].u) << k;
            EXPECT_FLOAT_EQ(corners[k].v, expected[k].v) << k;
        }
    }

    host::FakeEngine m_engine;
    DebugView m_renderer;
    ViewSetup m_view;
};

TEST_F(ViewDebugTest, NothingDrawsByDefault) {
    // Every overlay material exists here, so the absence of quads can only come from the switches
    // and not from skipped materials.
    for (const char* name : {"debug/yuv", "debug/hsv", "debug/debugreflect", "debug/debugrefract",
                             "debug/debugcamerarendertarget", "debug/debugfbtexture0", "debug/debugfbtexture1"})
        m_engine.materialSystem.AddMaterial(name);
    // High enough for both colour filters, which draw from 90 in the filter test, so the level is
    // not what holds them back.
    m_engine.engineClient.dxLevel = 95;
    Draw();
    EXPECT_EQ(Quads(), 0);
    EXPECT_TRUE(m_engine.materialSystem.Binds().empty());
    // Comparing the whole log also rules out filter rectangles and the frame buffer copy bracket;
    // the notice is logged even when nothing draws.
    EXPECT_EQ(m_engine.frameLog, (std::vector<std::string>{"DebugOverlaysNotice"}));
    EXPECT_EQ(m_engine.shadowMgr.flashlightDepthDraws, 0);
}

TEST_F(ViewDebugTest, WaterTexturesShowReflectionUpsideDownAboveTheRefraction) {
    m_engine.materialSystem.AddMaterial("debug/debugreflect");
    m_engine.materialSystem.AddMaterial("debug/debugrefract");
    mat_showwatertextures.SetIntValue(1);
    Draw();
    ASSERT_EQ(Quads(), 2);
    // v runs from 1 + kNudge at the top to kNudge at the bottom, which turns the reflection upside
    // down.
    ExpectQuad(0, "debug/debugreflect", 0, 0, 128, 128, kNudge, 1 + kNudge, 1 + kNudge, kNudge);
    ExpectQuad(1, "debug/debugrefract", 0, 128, 128, 256, kNudge, kNudge, 1 + kNudge, 1 + kNudge);

    mat_wateroverlaysize.SetIntValue(64);
    Draw();
    ASSERT_EQ(Quads(), 2);
    // The size sets the position as well as the extent: at 64 the refraction spans y 64 to 128,
    // where at 128 it spanned 128 to 256.
    ExpectQuad(1, "debug/debugrefract", 0, 64, 64, 128, kNudge, kNudge, 1 + kNudge, 1 + kNudge);
}

TEST_F(ViewDebugTest, MaterialByNameDrawsAtItsOwnSizeAndAMissingOneNotAtAll) {
    cl_drawmaterial.SetString("debug/nothere");
    Draw();
    EXPECT_EQ(Quads(), 0);
    EXPECT_TRUE(m_engine.materialSystem.Binds().empty());

    host::FakeMaterial* material = m_engine.materialSystem.AddMaterial("models/crate");
    material->SetMappingSize(64, 32);
    cl_drawmaterial.SetString("models/crate");
    Draw();
    ASSERT_EQ(Quads(), 1);
    // The top left corner stays at (100, 100), and the 64 by 32 mapping size puts the other at
    // (164, 132). The texture coordinates run exactly from 0 to 1, without the nudge.
    ExpectQuad(0, "models/crate", 100, 100, 164, 132, 0, 0, 1, 1);
    EXPECT_EQ(m_engine.materialSystem.BoundMaterial(), material);
}

TEST_F(ViewDebugTest, CameraTargetAndFrameBufferCopiesTakeTheirSizes) {
    m_engine.materialSystem.AddMaterial("debug/debugcamerarendertarget");
    m_engine.materialSystem.AddMaterial("debug/debugfbtexture0");
    m_engine.materialSystem.AddMaterial("debug/debugfbtexture1");
    mat_showcamerarendertarget.SetIntValue(1);
    // The two overlay sizes differ, 96 against 50, so a quad that took the wrong variable would
    // show.
    mat_camerarendertargetoverlaysize.SetIntValue(96);
    mat_showframebuffertexture.SetIntValue(1);
    mat_framebuffercopyoverlaysize.SetIntValue(50);
    Draw();
    ASSERT_EQ(Quads(), 3);
    ExpectQuad(0, "debug/debugcamerarendertarget", 0, 0, 96, 96, kNudge, kNudge, 1 + kNudge, 1 + kNudge);
    ExpectQuad(1, "debug/debugfbtexture0", 0, 0, 50, 50, kNudge, kNudge, 1 + kNudge, 1 + kNudge);
    // The second copy starts one overlay size to the right, at x 50, level with the first.
    ExpectQuad(2, "debug/debugfbtexture1", 50, 0, 100, 50, kNudge, kNudge, 1 + kNudge, 1 + kNudge);
    // The copies are drawn inside the material system's bracket.
    const std::vector<std::string>& log = m_engine.frameLog;
    // A line that is absent gets the index log.size(), so the ASSERT first proves that the opening
    // line was logged before positions are compared.
    auto at = [&](const char* line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    ASSERT_LT(at("BeginFrameBufferCopyOverlay"), static_cast<std::ptrdiff_t>(log.size()));
    EXPECT_LT(at("BeginFrameBufferCopyOverlay"), at("EndFrameBufferCopyOverlay"));
    EXPECT_LT(at("DebugOverlaysNotice"), at("BeginFrameBufferCopyOverlay"));
}

TEST_F(ViewDebugTest, ColourFiltersNeedTheirSupportLevelsAndTheirMaterials) {
    mat_yuv.SetIntValue(1);
    mat_hsv.SetIntValue(1);
    // The order of the rows matters: materials added for the second row stay registered, so the
    // row without them must come first. Level 80 brings only the yuv filter, and 90 brings both.
    struct Case {
        bool materialsThere;
        int32_t level;
        bool yuv, hsv;
    } cases[] = {
        {false, 95, false, false},  // missing materials are skipped
        {true, 70, false, false},
        {true, 80, true, false},
        {true, 90, true, true},
    };
    for (const Case& c : cases) {
        if (c.materialsThere) {
            m_engine.materialSystem.AddMaterial("debug/yuv");
            m_engine.materialSystem.AddMaterial("debug/hsv");
        }
        m_engine.engineClient.dxLevel = c.level;
        Draw();
        int32_t yuv = 0, hsv = 0, rects = 0;
        for (const std::string& line : m_engine.frameLog) {
            // rfind with position 0 can match only at the start of the line, which makes it a
            // prefix test.
            if (line.rfind("ScreenSpaceRectangle", 0) == 0) ++rects;
            if (line.rfind("ScreenSpaceRectangle debug/yuv 0 0 640 480", 0) == 0) ++yuv;
            if (line.rfind("ScreenSpaceRectangle debug/hsv 0 0 640 480", 0) == 0) ++hsv;
        }
        EXPECT_EQ(yuv, c.yuv ? 1 : 0) << c.level;
        EXPECT_EQ(hsv, c.hsv ? 1 : 0) << c.level;
        // Catches a rectangle with another material or size, which would raise rects but neither
        // of the two counters.
        EXPECT_EQ(rects, yuv + hsv) << c.level;
    }
}

TEST_F(ViewDebugTest, FlashlightDepthGoesToTheEngineShadowManager) {
    r_flashlightdrawdepth.SetIntValue(1);
    Draw();
    // The pass hands this overlay to g_pShadowMgr in a single call and adds no quad of its own.
    EXPECT_EQ(m_engine.shadowMgr.flashlightDepthDraws, 1);
    EXPECT_EQ(Quads(), 0);
}

}  // namespace
