// The view renderer's frame against the host's engine: the order of a
// frame's calls, the main view's size and field of view, the clear flags,
// the overview, queued overlay views, the screen overlay, voice icons and
// the renderer's small state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "effects/particlefixture.h"
#include "entities/c_baseplayer.h"
#include "frame/clientmode.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/rendertargets.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "host/screencalls.h"
#include "hud/voicestatus.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/profile.h"
#include "plinth/profilecounter.h"
#include "render/vieweffects.h"
#include "render/viewrender.h"

// Defined with the renderer's code. The fixture's TearDown does not restore it, so a test that
// changes it must set it back itself.
extern ConVar r_drawopaqueworld;

namespace {

// Records what the frame hands the scene passes.
class RecordingRenderer : public CViewRender {
public:
    // Opens the renderer's own main view for writing. It persists between frames, so a value set
    // here stays until the test or a frame changes it.
    ViewSetup& MainView() { return m_View; }
    // Notes the flags as they arrive, then adds the test's own bits before the real pass runs.
    // clearFlags is a reference, so bits added here also reach the caller and the passes that
    // follow.
    bool Draw3dSkybox(const ViewSetup& view, int32_t& clearFlags, bool& skyVisible) override {
        skyboxClearFlags.push_back(clearFlags);
        clearFlags |= skyboxAddsFlags;
        return CViewRender::Draw3dSkybox(view, clearFlags, skyVisible);
    }
    // Records first and then forwards, so the real scene is still drawn and the frame log stays
    // complete. The flags noted here are what the push and the skybox left over.
    void DrawScene(bool drewSkybox, bool skyVisible, const ViewSetup& view, int32_t clearFlags,
                   int32_t viewId, bool drawViewModel, int32_t baseDrawFlags) override {
        sceneClearFlags.push_back(clearFlags);
        sceneViews.push_back(view);
        sceneDrawViewModel.push_back(drawViewModel);
        CViewRender::DrawScene(drewSkybox, skyVisible, view, clearFlags, viewId, drawViewModel,
                               baseDrawFlags);
    }
    // The count shows whether the pass was entered at all, which the level overview is expected to
    // avoid.
    void DrawViewModelPass(const ViewSetup& view, bool drawViewModel) override {
        ++viewModelPasses;
        CViewRender::DrawViewModelPass(view, drawViewModel);
    }
    int32_t skyboxAddsFlags = 0;
    std::vector<int32_t> skyboxClearFlags;
    std::vector<int32_t> sceneClearFlags;
    std::vector<ViewSetup> sceneViews;
    std::vector<bool> sceneDrawViewModel;
    int viewModelPasses = 0;
};

// Runs the real renderer with each engine interface pointed at a fake. The fakes write their calls
// into one shared frameLog, so a test can check order across interfaces as well as arguments.
class ViewRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global client mode is put aside and left null while a test runs, then handed back in
        // TearDown.
        m_savedMode = g_pClientMode;
        g_pClientMode = nullptr;
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pRenderView = &m_engine.renderView;
        g_pEngineTrace = &m_engine.trace;
        g_pEngineTessel = &m_engine.engineTessel;
        g_pModelInfo = &m_engine.modelInfo;
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        g_pMaterialSystemHardwareConfig = &m_engine.hardwareConfig;
        // The fade materials have to exist before Init, which looks them up and takes a reference
        // to them.
        m_engine.materialSystem.AddMaterial("debug/debugtranslucentsinglecolor");
        m_engine.materialSystem.AddMaterial("engine/modulatesinglecolor");
        // The two frame copies get different sizes, so the overlay test can tell from the source
        // rectangle which of them was read.
        m_engine.materialSystem.AddTexture("_rt_FullFrameFB")->SetSize(1024, 1024);
        m_engine.materialSystem.AddTexture("_rt_PowerOfTwoFB")->SetSize(512, 512);
        m_renderer.Init();
        // Set after Init, so these values are the ones the frames start from. The 54 comes back in
        // the log as "ViewModelProjection 54 0 0".
        m_renderer.MainView().fov = 90.0f;
        m_renderer.MainView().fovViewmodel = 54.0f;
        // vieweffects is one global object shared by the tests, so it starts each test reset and
        // is reset again in TearDown; a fade that stays out would otherwise tint later frames.
        vieweffects->LevelInit();
    }
    void TearDown() override {
        // The renderer gives back its material references while the material system is still
        // reachable; the pointers are cleared further down.
        m_renderer.SetOverlayMaterial(nullptr);
        m_renderer.Shutdown();
        vieweffects->LevelInit();
        RenderTargets_Release();
        // Console variables outlive the fixture, so the ones these tests change go back to their
        // defaults.
        for (ConVar* v : {&mat_viewportscale, &cl_leveloverview, &gl_clear}) v->SetString(v->GetDefault());
        g_pMaterialSystemHardwareConfig = nullptr;
        materials = g_pMaterialSystem = nullptr;
        g_pModelInfo = nullptr;
        g_pEngineTessel = nullptr;
        g_pEngineTrace = nullptr;
        g_pRenderView = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
        g_pClientMode = m_savedMode;
    }

    // The frame log without the model-cache lock pairs of the game systems.
    std::vector<std::string> FrameCalls() const {
        std::vector<std::string> calls;
        for (const std::string& line : m_engine.frameLog)
            if (line != "BeginLock" && line != "EndLock") calls.push_back(line);
        return calls;
    }
    // Counts in the raw log, which keeps growing from frame to frame until a test clears it.
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(m_engine.frameLog.begin(), m_engine.frameLog.end(), call));
    }

    // Declared before the renderer, so it is destroyed after it and outlives whatever the renderer
    // still refers to.
    host::FakeEngine m_engine;
    RecordingRenderer m_renderer;
    IClientMode* m_savedMode = nullptr;
};

TEST_F(ViewRenderTest, AFrameDrawsItsStepsInOrder) {
    m_renderer.Render(0, 0, 1024, 768);
    // The whole sequence is compared, so a call that is added, dropped or moved fails the test.
    // Lines beginning with "scope" mark the start of a profiling scope; the others are calls to
    // the fakes.
    const std::vector<std::string> expected = {
        "FrameBegin",
        "GetScreenAspectRatio",  // the fields of view widen for the screen
        "SetMainView",
        "GetRenderTarget",  // remembered for the end of the view
        "BeginScene",
        "BeginFrame",
        "GetHDRType",                       // float HDR pushes into the full-frame target
        "Push3DView clear 0 0 0 1024 768",  // no colour clear: the depth clear goes on to the passes
        "scope CViewRender::Draw3dSkyboxworld",
        "IsSkyboxVisibleFromPoint",  // no local player: no 3-D sky
        "scope DrawScene",
        "SetupVis skip 0 origins 1",
        // No water in sight: one pass, above the water, fogless.
        "FogMode 0",
        "HeightClipMode 0",
        "scope BuildWorldRenderLists",
        "BuildWorldLists flags 1 leaf -1 rect 0",
        "scope CDetailObjectSystem::BuildDetailObjectRenderLists",
        "GetDXSupportLevel",
        "FrameBufferCopyTexture 0",
        "scope DrawWorld",
        "DrawWorldLists flags 0x5 clip 0",
        "scope CRopeManager::DrawRenderCache",
        "scope DrawParticleSingletons",
        "FrameBufferCopyTexture 0",
        "HeightClipMode 0",
        "FogMode 0",
        "scope DrawWeather",
        "scope CEffectsList::DrawEffects",
        "SceneDone",
        "FogMode 0",
        "EndScene",
        "FinishScene",
        "scope DrawVoiceIcons",
        "scope DrawViewModelPass",
        "MatrixMode 1",
        "PushMatrix",
        "ViewModelProjection 54 0 0",
        "DepthRange 0 0.1",
        "DepthRange 0 1",
        "MatrixMode 1",
        "PopMatrix",
        "scope CParticleMgr::DrawManualEffects",
        "scope PixelVis_SweepUnused",
        "scope SmokeFogOverlay_Draw",
        "FullScreenQuad 0 0 0 0 debug/debugtranslucentsinglecolor",
        "scope DrawScreenOverlay",
        "PostProcessBegin",
        "scope View_DoPostProcessing",
        "SupportsHDR",  // no bloom without it
        "GetHDRType",
        "ScreenEffectsRect 0 0 1024 768",
        "scope ScreenSpaceEffects::RenderEffects",
        "GetHDRType",  // integer HDR leaves the tone-map scale neutral
        "PopView",
        "SetRenderTarget back",  // and restored
        "Push2DView 0 0 1024 768",
        "scope Tessel_DrawHud",
        "scope PausedImagePanel_Update",
        // The loading and paused pictures follow the engine.
        "IsPlayingDemo",
        "IsDrawingLoadingImage",
        "IsPaused",
        "PaintPanels 2",
        "Flush 0",
        "scope DrawDebugOverlays",
        "DebugOverlaysNotice",
        "PopView",
        "FrameEnd",
        "Push2DView 0 0 1024 768",
        "PaintPanels 1",
        "PopView",
    };
    EXPECT_EQ(FrameCalls(), expected);
    // Three pushes, one 3-D and two 2-D, are matched by three pops. The underflow check catches a
    // pop that came too early, which the final depth alone could hide.
    EXPECT_EQ(m_engine.renderView.ViewDepth(), 0);
    EXPECT_EQ(m_engine.renderView.ViewUnderflows(), 0);
    EXPECT_EQ(m_renderer.GetFrameCount(), 1);
    EXPECT_EQ(m_renderer.sceneClearFlags, (std::vector<int32_t>{VIEW_CLEAR_DEPTH}));
    // The current view is valid just while a view is being drawn; code asking for it after the
    // frame must be told there is none.
    EXPECT_FALSE(View_IsCurrentViewValid());
}

// "RenderWorld" counts every world pass, drawn or switched off.
TEST_F(ViewRenderTest, EachWorldPassCountsRenderWorldEvenWithTheOpaqueWorldOff) {
    const std::string drawn = "DrawWorldLists flags 0x5 clip 0";
    // Profile counters belong to the whole process, so counts from earlier tests are dropped
    // first.
    Profile_Reset();
    m_renderer.Render(0, 0, 1024, 768);
    EXPECT_EQ(Profile_CounterValue("RenderWorld"), 1);
    EXPECT_EQ(Count(drawn), 1);

    r_drawopaqueworld.SetIntValue(0);
    m_renderer.Render(0, 0, 1024, 768);
    // Switched back on before the checks, so the variable is restored whatever they find.
    r_drawopaqueworld.SetIntValue(1);
    // Both the counter and the log run over the two frames: 1 + 1 passes counted, but 1 + 0 draws
    // logged.
    EXPECT_EQ(Profile_CounterValue("RenderWorld"), 2);
    EXPECT_EQ(Count(drawn), 1) << "switched off: counted, not drawn";
    EXPECT_EQ(Profile_ScopeCount("DrawWorld"), 2);
}

TEST_F(ViewRenderTest, ThePushTakesTheColourAndDepthClearTogether) {
    struct Case {
        int32_t asked, pushed, passedOn;
    };
    // If colour is asked for, the push does the clearing and the passes get 0. If not, the push
    // leaves depth alone and the passes receive it, even when nobody asked: 0 is pushed as 0 and
    // passed on as VIEW_CLEAR_DEPTH. A stencil request without colour goes to both.
    const Case cases[] = {
        {VIEW_CLEAR_DEPTH, 0, VIEW_CLEAR_DEPTH},
        {VIEW_CLEAR_COLOR | VIEW_CLEAR_DEPTH, VIEW_CLEAR_COLOR | VIEW_CLEAR_DEPTH, 0},
        {VIEW_CLEAR_DEPTH | VIEW_CLEAR_STENCIL, VIEW_CLEAR_STENCIL, VIEW_CLEAR_DEPTH | VIEW_CLEAR_STENCIL},
        {VIEW_CLEAR_COLOR | VIEW_CLEAR_STENCIL, 7, 0},
        {0, 0, VIEW_CLEAR_DEPTH},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size check proves a single scene was drawn and index
        // 0 belongs to this case.
        m_renderer.sceneClearFlags.clear();
        m_renderer.DrawFullView(m_renderer.MainView(), c.asked, RENDERVIEW_DRAWHUD);
        EXPECT_EQ(m_engine.renderView.Last3DClearFlags(), c.pushed) << c.asked;
        ASSERT_EQ(m_renderer.sceneClearFlags.size(), 1u);
        EXPECT_EQ(m_renderer.sceneClearFlags[0], c.passedOn) << c.asked;
    }
}

TEST_F(ViewRenderTest, TheHdrTypeChoosesTheTargetAndTheToneMapReset) {
    struct Case {
        int32_t hdrType;
        const char* push;
        bool toneMapReset;
    };
    // Float HDR changes the push, which then names the HDR target. Integer HDR keeps the ordinary
    // push but sets the tone-mapping scale back to 1. Neither effect may appear in the other
    // modes.
    const Case cases[] = {
        {HDR_TYPE_NONE, "Push3DView clear 0 0 0 1024 768", false},
        {HDR_TYPE_INTEGER, "Push3DView clear 0 0 0 1024 768", true},
        {HDR_TYPE_FLOAT, "Push3DView clear 0 hdr 0 0 1024 768", false},
    };
    for (const Case& c : cases) {
        m_engine.hardwareConfig.SetHDRType(c.hdrType);
        // The counts below expect one call at most, so lines from the previous mode have to go.
        m_engine.frameLog.clear();
        m_renderer.Render(0, 0, 1024, 768);
        const std::vector<std::string> calls = FrameCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), c.push), 1) << c.hdrType;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "ToneMappingScale 1.00 1.00 1.00"),
                  c.toneMapReset ? 1 : 0)
            << c.hdrType;
    }
    m_engine.hardwareConfig.SetHDRType(HDR_TYPE_NONE);
}

TEST_F(ViewRenderTest, AnEyeInsideSolidClearsTheColour) {
    // A solid box around the eye; everything else is empty.
    m_engine.trace.AddWorldBox(Vector(-10, -10, -10), Vector(10, 10, 10), 1);
    m_renderer.MainView().origin = Vector(0, 0, 0);
    m_renderer.DrawFullView(m_renderer.MainView(), VIEW_CLEAR_DEPTH, 0);
    m_renderer.MainView().origin = Vector(100, 0, 0);
    m_renderer.DrawFullView(m_renderer.MainView(), VIEW_CLEAR_DEPTH, 0);
    // The colour bit reaches the scene passes, so it is added after the push has taken its share.
    // Added earlier, the push would have swallowed it and left the passes with 0, as in the
    // clear-flags test.
    EXPECT_EQ(m_renderer.sceneClearFlags,
              (std::vector<int32_t>{VIEW_CLEAR_DEPTH | VIEW_CLEAR_COLOR, VIEW_CLEAR_DEPTH}));
}

TEST_F(ViewRenderTest, TheMainViewIsWidenedForTheScreenAndScaled) {
    struct Case {
        int32_t screenWide, screenTall;
        const char* scale;
        int32_t rectWide, rectTall;
        float fov;
        int32_t width, height;
    };
    // At 1280x720 the screen is (16/9) / (4/3) = 1.3333 times as wide as 4:3, so the field of view
    // is 2 x atan(tan 45 x 1.3333) = 106.26 degrees. Half of 1023 x 767 is 511.5 x 383.5, cut down
    // to 511 x 383. A scale of 0 is taken as full size.
    const Case cases[] = {
        {1024, 768, "1.0", 1024, 768, 90.0f, 1024, 768},
        {1280, 720, "1.0", 1280, 720, 106.2602f, 1280, 720},
        {1024, 768, "0.5", 1023, 767, 90.0f, 511, 383},
        {1024, 768, "0", 1024, 768, 90.0f, 1024, 768},
    };
    for (const Case& c : cases) {
        m_engine.engineClient.SetScreenSize(c.screenWide, c.screenTall);
        mat_viewportscale.SetString(c.scale);
        // Each case starts again from 90, so an angle widened by the case before is not widened a
        // second time.
        m_renderer.MainView().fov = 90.0f;
        m_renderer.Render(0, 0, c.rectWide, c.rectTall);
        const ViewSetup& v = *m_renderer.GetMainView();
        EXPECT_NEAR(v.fov, c.fov, 1e-3f) << c.screenWide << " " << c.scale;
        EXPECT_EQ(v.width, c.width) << c.scale;
        EXPECT_EQ(v.height, c.height) << c.scale;
        // The aspect ratio follows the scaled size after rounding: 511 / 383 is about 1.334,
        // slightly off 4:3. The field of view is still 90 in that case, because it is widened by
        // the screen's shape.
        EXPECT_FLOAT_EQ(v.aspectRatio, static_cast<float>(c.width) / static_cast<float>(c.height));
        EXPECT_EQ(m_engine.renderView.Last3DView().width, c.width);
    }
}

TEST_F(ViewRenderTest, ToolsMayPlaceTheViewportBeforeItIsScaled) {
    // AppSystemFactory is static and takes no engine, so the one meant here has to be made current
    // first.
    m_engine.MakeCurrent();
    FactoryPair factories;
    factories.appSystemFactory = host::FakeEngine::AppSystemFactory();
    // Init finds the tool interface through the kept factories, so they have to be in place before
    // it is called.
    FactoryList_Keep(factories);
    ASSERT_TRUE(GetToolFrameworkClient()->Init());
    m_engine.engineClient.SetScreenSize(1024, 768);
    mat_viewportscale.SetString("0.5");
    m_engine.tools.OverrideViewport({10, 20, 400, 300});

    m_renderer.Render(0, 0, 1024, 768);
    ASSERT_EQ(m_engine.tools.ViewportCalls().size(), 1u);
    // The tools are shown the full 1024 x 768, before the 0.5 scale is applied.
    EXPECT_EQ(m_engine.tools.ViewportCalls()[0].width, 1024);
    EXPECT_EQ(m_engine.tools.ViewportCalls()[0].height, 768);
    const ViewSetup& v = *m_renderer.GetMainView();
    // Scaling touches the size the tools gave, 400 x 300 becoming 200 x 150, but leaves the corner
    // at 10, 20.
    EXPECT_EQ(v.x, 10);
    EXPECT_EQ(v.y, 20);
    EXPECT_EQ(v.width, 200);
    EXPECT_EQ(v.height, 150);

    // The tool framework client outlives this test. Initialising it again with empty factories
    // makes it let go of this test's engine.
    FactoryList_Keep(FactoryPair());
    GetToolFrameworkClient()->Init();
}

TEST_F(ViewRenderTest, TheLevelOverviewLooksStraightDownWithoutAViewModel) {
    cl_leveloverview.SetString("2");
    m_renderer.MainView().origin = Vector(100, 200, 300);
    // The log is a local object, so it is attached for the one frame and detached again before it
    // can go out of scope.
    host::ScreenCallLog screen;
    m_engine.materialSystem.AttachScreenLog(&screen);
    m_renderer.Render(0, 0, 1024, 768);
    m_engine.materialSystem.AttachScreenLog(nullptr);
    const ViewSetup& v = m_engine.renderView.Last3DView();
    EXPECT_TRUE(v.orthographic);
    EXPECT_EQ(v.angles, QAngle(90, 90, 0));
    // size 2048, wide 4/3 x 2048 = 2730: moved by -1365 in x and +1024 in y.
    EXPECT_EQ(v.origin, Vector(100 - 1365, 200 + 1024, 300));
    // Together with the moved origin this centres the picture on the camera. In x it runs from
    // -1265 to 1465, the middle being 100; in y from 1224 - 2048 = -824 to 1224, the middle being
    // 200.
    EXPECT_EQ((std::vector<float>{v.orthoLeft, v.orthoTop, v.orthoRight, v.orthoBottom}),
              (std::vector<float>{0, -2048, 2730, 0}));
    EXPECT_EQ(m_engine.renderView.Last3DClearFlags(), VIEW_CLEAR_COLOR | VIEW_CLEAR_DEPTH);
    EXPECT_EQ(m_renderer.viewModelPasses, 0);
    // The overview clears to green; the scene's passes hand the clear colour
    // back as black when they are done.
    std::vector<std::vector<int>> colours;
    for (const host::ScreenCall& call : screen.Calls())
        if (call.kind == host::ScreenCall::Kind::ClearColor)
            colours.push_back({call.a, call.b, call.c, call.d});
    // front() and back() need at least one entry, so an empty list has to end the test here.
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.front(), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(colours.back(), (std::vector<int>{0, 0, 0, 255}));

    cl_leveloverview.SetString("0");
    // The main view lives on between frames, so the flag set for the overview is cleared by hand
    // before an ordinary frame is drawn.
    m_renderer.MainView().orthographic = false;
    m_renderer.Render(0, 0, 1024, 768);
    // The count was 0 after the overview frame, so this 1 belongs to the ordinary frame alone.
    EXPECT_EQ(m_renderer.viewModelPasses, 1);
}

TEST_F(ViewRenderTest, ExtraVisibilityOriginsStopAtThirtyTwoAndClearEachFrame) {
    // Adds one origin more than fits. The surplus one is dropped and the count stays at the limit.
    for (int i = 0; i < kMaxExtraVisOrigins + 1; ++i) m_renderer.AddExtraVisOrigin(Vector(float(i), 0, 0));
    m_renderer.SetSkipVis();
    m_renderer.SetForcedViewLeaf(12);
    m_renderer.SetForcedWorldListRect(1, 2, 3, 4);
    EXPECT_EQ(m_renderer.ExtraVisOriginCount(), kMaxExtraVisOrigins);
    EXPECT_TRUE(m_renderer.HasExtraVisOrigins());

    m_renderer.Render(0, 0, 1024, 768);
    // These requests hold for a single frame: whoever wants them must set them again before each
    // Render. A forced leaf of -1 means none, the value the frame log shows as "leaf -1".
    EXPECT_EQ(m_renderer.ExtraVisOriginCount(), 0);
    EXPECT_FALSE(m_renderer.HasExtraVisOrigins());
    EXPECT_FALSE(m_renderer.SkipsVis());
    EXPECT_FALSE(m_renderer.HasForcedWorldListRect());
    EXPECT_EQ(m_renderer.ForcedViewLeaf(), -1);
}

TEST_F(ViewRenderTest, AQueuedOverlayViewIsDrawnOnceAfterTheMainPostProcessing) {
    ViewSetup overlay;
    overlay.x = 10;
    overlay.width = 200;
    overlay.height = 100;
    overlay.fov = 90.0f;
    overlay.aspectRatio = 2.0f;
    m_renderer.QueueOverlayView(overlay, VIEW_CLEAR_COLOR | VIEW_CLEAR_DEPTH, 0);
    m_renderer.Render(0, 0, 1024, 768);
    // One push for the main view and one for the overlay.
    EXPECT_EQ(m_engine.renderView.Pushes3D(), 2);
    ASSERT_EQ(m_renderer.sceneViews.size(), 2u);
    EXPECT_EQ(m_renderer.sceneViews[1].width, 200);
    // Widened for its own aspect ratio: 2 x atan(tan 45 x 1.5).
    EXPECT_NEAR(m_renderer.sceneViews[1].fov, 112.6199f, 1e-3f);
    const std::vector<std::string> calls = FrameCalls();
    // Finds the first post-processing scope, the main view's. If there were none, post would be
    // the end of the list and the comparison below would fail as well.
    const auto post = std::find(calls.begin(), calls.end(), "scope View_DoPostProcessing");
    const auto second = std::find(calls.begin(), calls.end(), "Push3DView clear 3 10 0 200 100");
    ASSERT_NE(second, calls.end());
    EXPECT_LT(post, second);
    EXPECT_FALSE(m_renderer.OverlayViewPending());

    m_renderer.Render(0, 0, 1024, 768);
    EXPECT_EQ(m_engine.renderView.Pushes3D(), 3) << "not drawn again unless queued again";
}

TEST_F(ViewRenderTest, TheFadeQuadTakesTheFadeColourAndItsMaterial) {
    vieweffects->Fade(ScreenFade{0, 512, FFADE_STAYOUT, 10, 20, 30, 40});
    m_renderer.DrawFullView(m_renderer.MainView(), VIEW_CLEAR_DEPTH, 0);
    // The first fade is still held when the second arrives, so the quad mixes both. The colours
    // are averaged, (10 + 30) / 2 = 20, then 30 and 40, while alpha is 60, the larger of the two
    // and not the mean of 50. With a modulating fade among them, the modulating material is used.
    vieweffects->Fade(ScreenFade{0, 512, FFADE_STAYOUT | FFADE_MODULATE, 30, 40, 50, 60});
    m_renderer.DrawFullView(m_renderer.MainView(), VIEW_CLEAR_DEPTH, 0);
    const auto& quads = m_engine.renderView.FullScreenQuads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ((std::vector<int>(quads[0].rgba, quads[0].rgba + 4)), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(quads[0].material, m_engine.materialSystem.Material("debug/debugtranslucentsinglecolor"));
    EXPECT_EQ((std::vector<int>(quads[1].rgba, quads[1].rgba + 4)), (std::vector<int>{20, 30, 40, 60}));
    EXPECT_EQ(quads[1].material, m_engine.materialSystem.Material("engine/modulatesinglecolor"));
}

TEST_F(ViewRenderTest, TheScreenOverlayReadsTheFrameCopyItNeeds) {
    host::FakeMaterial* overlay = m_engine.materialSystem.AddMaterial("effects/overlay");
    struct Case {
        bool fullFrame, powerOfTwo;
        std::string draw;
        int copies;
    };
    // A material that reads the frame gets one copy made first and is drawn with a source
    // rectangle ending at the last pixel: 1023, 767 in the full-frame copy, 511, 511 in the
    // power-of-two one. A material that reads neither costs no copy and is drawn as a white
    // full-screen quad.
    const Case cases[] = {
        {true, false, "ScreenSpaceRectangle effects/overlay 0 0 1024 768 src 0 0 1023 767 tex 1024 1024", 1},
        {false, true, "ScreenSpaceRectangle effects/overlay 0 0 1024 768 src 0 0 511 511 tex 512 512", 1},
        {false, false, "FullScreenQuad 255 255 255 255 effects/overlay", 0},
    };
    m_renderer.SetOverlayMaterial(overlay);
    // The renderer holds a reference of its own for as long as the material is set; setting null
    // gives it back.
    EXPECT_EQ(overlay->References(), 1);
    for (const Case& c : cases) {
        overlay->SetFrameBufferNeeds(c.fullFrame, c.powerOfTwo);
        m_engine.frameLog.clear();
        // The list of copies keeps growing over the cases, so the difference is what counts.
        const size_t copiesBefore = m_engine.materialSystem.TextureCopies().size();
        m_renderer.DrawScreenOverlay(0, 0, 1024, 768);
        // Looking at the last entry also shows that the copy is made before the draw that reads
        // it.
        EXPECT_EQ(m_engine.frameLog.back(), c.draw);
        EXPECT_EQ(m_engine.materialSystem.TextureCopies().size() - copiesBefore,
                  static_cast<size_t>(c.copies));
    }
    m_renderer.SetOverlayMaterial(nullptr);
    EXPECT_EQ(overlay->References(), 0);
    m_engine.frameLog.clear();
    m_renderer.DrawScreenOverlay(0, 0, 1024, 768);
    // With no material set the method returns without a single logged call.
    EXPECT_TRUE(m_engine.frameLog.empty());
}

// The yaw moves 20 degrees a frame for eight frames, then stands still at 140 for eight more. The
// switch follows the turning seen over recent frames, so both parts need several frames before it
// is read.
TEST_F(ViewRenderTest, TurningFastTurnsCovertTransitionsOnAndStillnessOff) {
    for (int frame = 0; frame < 8; ++frame) {
        m_renderer.MainView().angles = QAngle(0, static_cast<float>(frame * 20), 0);
        m_renderer.DrawFullView(m_renderer.MainView(), VIEW_CLEAR_DEPTH, 0);
    }
    EXPECT_EQ(r_DoCovertTransitions.GetInt(), 1);
    for (int frame = 0; frame < 8; ++frame)
        m_renderer.DrawFullView(m_renderer.MainView(), VIEW_CLEAR_DEPTH, 0);
    EXPECT_EQ(r_DoCovertTransitions.GetInt(), 0);
}

TEST_F(ViewRenderTest, LifecycleHoldsTheFadeMaterialsAndResetsTheCounters) {
    host::FakeMaterial* translucent = m_engine.materialSystem.Material("debug/debugtranslucentsinglecolor");
    EXPECT_EQ(translucent->References(), 1);
    m_renderer.Render(0, 0, 1024, 768);
    m_renderer.SetOverlayMaterial(m_engine.materialSystem.AddMaterial("effects/overlay"));
    EXPECT_EQ(m_renderer.GetFrameCount(), 1);

    // A new level restarts the frame count and drops the overlay material, but the fade materials
    // stay held until Shutdown.
    m_renderer.LevelInit();
    EXPECT_EQ(m_renderer.GetFrameCount(), 0);
    EXPECT_EQ(m_renderer.GetOverlayMaterial(), nullptr);

    m_renderer.Shutdown();
    EXPECT_EQ(translucent->References(), 0);
    // The second Init also gives TearDown's Shutdown something to release, so the references stay
    // balanced.
    m_renderer.Init();
    EXPECT_EQ(translucent->References(), 1);

    EXPECT_FLOAT_EQ(m_renderer.GetNearZ(), 7.0f);
    // Starts from values the call is not expected to return, so an output it failed to write would
    // show.
    float start = -1.0f, end = -1.0f;
    m_renderer.GetCheapWaterRange(start, end);
    EXPECT_EQ(start, 0.0f);
    EXPECT_FLOAT_EQ(end, 0.1f);
}

TEST_F(ViewRenderTest, VoiceIconsHangOverTalkingLivingPlayers) {
    auto* talker = new C_BasePlayer;
    auto* dormant = new C_BasePlayer;
    auto* dead = new C_BasePlayer;
    ASSERT_TRUE(talker->InitNetworked(3, 1));
    ASSERT_TRUE(dormant->InitNetworked(4, 1));
    ASSERT_TRUE(dead->InitNetworked(5, 1));
    talker->SetParentRelativePosition(Vector(100, 0, 0));
    // Any state other than alive hides the icon. This player talks and is not dormant, so being
    // dead is the one thing that rules him out.
    dead->m_lifeState = 2;
    // Slot 4 talks but stays dormant, as every entity is until its first update.
    talker->SetDormantState(false);
    dead->SetDormantState(false);
    // Removes a status object left from before, so that Get_VoiceStatus starts with a new one in
    // which nobody is speaking.
    VoiceStatus_Delete();
    CVoiceStatus* voice = Get_VoiceStatus();
    voice->Init(nullptr, 1);
    for (int32_t slot : {3, 4, 5}) voice->UpdateSpeakerStatus(slot, true);

    host::FakeMesh& mesh = m_engine.materialSystem.Mesh();
    mesh.ClearDraws();
    View_SetupCurrentView(Vector(0, 0, 0), QAngle(0, 0, 0), VIEW_MAIN);  // right is -y
    m_renderer.DrawVoiceIcons();
    // All three slots are marked as speaking, so a single quad means that the dormant and the dead
    // player were both passed over.
    ASSERT_EQ(mesh.DrawCount(), 1);
    const host::FakeMeshDraw& quad = mesh.DrawAt(0);
    EXPECT_EQ(quad.material, voice->GetHeadLabelMaterial());
    ASSERT_EQ(quad.vertices.size(), 4u);
    // Centred 35 units over the player's centre, 8 either side along the
    // right vector.
    const Vector centre = talker->GetWorldCenter();
    // Vertices 0 and 2 are opposite corners. With right along -y, the top left corner is 8 units
    // towards +y and 35 + 8 = 43 up; the bottom right one is 8 towards -y and 35 - 8 = 27 up.
    const float* top = quad.vertices[0].position;
    const float* bottom = quad.vertices[2].position;
    EXPECT_EQ(Vector(top[0], top[1], top[2]), centre + Vector(0, 8, 43));
    EXPECT_EQ(Vector(bottom[0], bottom[1], bottom[2]), centre + Vector(0, -8, 27));

    // Rolled onto its side the right vector points up: nothing.
    mesh.ClearDraws();
    View_SetupCurrentView(Vector(0, 0, 0), QAngle(0, 0, 90), VIEW_MAIN);
    m_renderer.DrawVoiceIcons();
    EXPECT_EQ(mesh.DrawCount(), 0);

    VoiceStatus_Delete();
    // The current view was set up by hand, outside any frame, so its record has to be cleared by
    // hand too.
    View_ResetRecords();
    talker->NetworkRelease();
    dormant->NetworkRelease();
    dead->NetworkRelease();
}

// Hand-drawn effects (the player's muzzle flashes) are in no leaf list: the
// main view draws them once, right after the view models.
TEST_F(ViewRenderTest, HandDrawnEffectsAreDrawnOnceAfterTheViewModels) {
    // The fixture does not start the particle manager, so this test starts it and ends it. The
    // inner block destroys both effects before Term is called.
    ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
    {
        particletest::RecordingEffect byHand;
        particletest::RecordingEffect byLeaf;
        byHand.Add(0.0f, 1);
        byLeaf.Add(0.0f, 1);
        // The two effects are alike except for this mark, so any difference in how often they are
        // drawn comes from it.
        byHand.binding.SetDrawnManually(true);
        m_renderer.Render(0, 0, 1024, 768);
        EXPECT_EQ(byHand.frameTimes.size(), 1u);
        // No leaf list holds this effect here, and the manual pass must not pick it up as a
        // substitute.
        EXPECT_TRUE(byLeaf.frameTimes.empty());
        const std::vector<std::string> calls = FrameCalls();
        const auto pass = std::find(calls.begin(), calls.end(), "scope DrawViewModelPass");
        ASSERT_NE(pass, calls.end());
        // There must be at least one entry after the pass for the order check that follows to mean
        // anything.
        ASSERT_NE(pass + 1, calls.end());
        // The view models' own projection and depth range come first.
        const auto manual = std::find(pass, calls.end(), "scope CParticleMgr::DrawManualEffects");
        ASSERT_NE(manual, calls.end());
        // PopMatrix ends the view models' own projection, so the entry right before the manual
        // effects shows that they are drawn with the main view's projection back in place.
        EXPECT_EQ(*(manual - 1), "PopMatrix");
    }
    ParticleMgr()->Term();
}

}  // namespace
