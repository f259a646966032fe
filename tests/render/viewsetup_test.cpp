// The main view and the view records: clip planes, the frame's view
// computation, projection to the screen, frame copies, plane tests,
// screenshots, pitch drift and the view commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "animation/c_baseanimating.h"
#include "entities/c_baseplayer.h"
#include "frame/clientmode.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/rendertargets.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/viewrender.h"
#include "support/filesandbox.h"
#include "support/testsupport.h"

// The three commands are declared by hand so that the fixture can register them with its fake
// console; the command tests then run them by name through Run.
extern ConCommand r_screenoverlay;
extern ConCommand r_cheapwaterstart;
extern ConCommand getpos;

namespace {

// SetUp points the process-wide engine interfaces at one fake engine, so view code called from a
// test reads and writes that fake. gtest builds a new fixture object for each test, which renews
// m_engine and m_renderer, but the global pointers, console variables and view records outlive it
// and are put back by hand in TearDown.
class ViewSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedMode = g_pClientMode;
        g_pClientMode = nullptr;
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pRenderView = &m_engine.renderView;
        g_pSpatialPartition = &m_engine.partition;
        g_pModelInfo = &m_engine.modelInfo;
        // Both names of the material system are set together, as they must refer to the same fake;
        // TearDown clears them together too.
        materials = g_pMaterialSystem = &m_engine.materialSystem;
        m_engine.engineClient.AttachConsole(&m_engine.console);
        // Each fixture has its own console that starts without these commands, so the registration
        // is repeated for every test. Run expects its line to be accepted, which needs the command
        // to be known.
        for (ConCommandBase* base :
             std::initializer_list<ConCommandBase*>{&r_screenoverlay, &r_cheapwaterstart, &getpos})
            m_engine.console.RegisterConCommandBase(base);
        // The frame time sets the step of the pitch drift test: a speed of 500 moves the view by
        // 500 x 0.1 = 50 degrees a frame.
        m_engine.globals.curtime = 50.0f;
        m_engine.globals.frametime = 0.1f;
    }
    void TearDown() override {
        // The overlay and the render targets are let go first, while the material system pointers
        // are still set; the pointers are cleared only after these calls.
        m_renderer.SetOverlayMaterial(nullptr);
        RenderTargets_Release();
        // A test may make a player on its own stack the local player. That object has ended by the
        // time TearDown runs, so the pointer must not reach the next test.
        C_BasePlayer::SetLocalPlayer(nullptr);
        C_BaseAnimating::SetBoneAccessFlags(false, false);
        // Console variables keep their values between tests. A far plane override left in r_farz
        // would change the zFar that the frame view test expects.
        for (ConVar* v : {&r_farz, &r_mapextents}) v->SetString(v->GetDefault());
        View_ResetRecords();
        materials = g_pMaterialSystem = nullptr;
        g_pModelInfo = nullptr;
        g_pSpatialPartition = nullptr;
        g_pRenderView = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
        g_pClientMode = m_savedMode;
    }
    // Runs one console line and returns what it printed. The capture lives only for this call, so
    // the text of an earlier Run never appears in a later one. A refused line fails the test but
    // still returns its output.
    std::string Run(const char* line) {
        qmtest::SpewCapture spew;
        EXPECT_TRUE(m_engine.console.Execute(line)) << line;
        return spew.AllText();
    }

    // Declared before m_renderer, so it is built first and destroyed last, and the renderer never
    // outlives the engine it works with.
    host::FakeEngine m_engine;
    CViewRender m_renderer;
    IClientMode* m_savedMode = nullptr;
};

// ---- Planes and the frame's view -------------------------------------------------

TEST_F(ViewSetupTest, TheFarPlaneComesFromTheOverrideTheFogOrTheMapSize) {
    C_BasePlayer player;
    // farz is text because the console variable is set from a string. Without a local player the
    // fog distance is still written to the player, but the renderer has no way to reach it.
    struct Case {
        const char* farz;
        bool localPlayer;
        float fog;
        float expected;
    };
    // An override of 1 or more wins, then a non-zero fog distance of the local player, then the
    // map size. That last value is 16384 times the square root of three, about 28378, the diagonal
    // of a cube with that side. The third row shows 1 beating a fog of 5000, the fifth a fog of
    // 5000 that goes unused for want of a local player.
    const Case cases[] = {
        {"-1", false, 0.0f, 16384.0f * 1.7320508f},
        {"0.5", true, 5000.0f, 5000.0f},  // below 1: ignored
        {"1", true, 5000.0f, 1.0f},
        {"-1", true, 0.0f, 16384.0f * 1.7320508f},
        {"-1", false, 5000.0f, 16384.0f * 1.7320508f},
    };
    for (const Case& c : cases) {
        r_farz.SetString(c.farz);
        player.m_Local.m_fog.farz = c.fog;
        C_BasePlayer::SetLocalPlayer(c.localPlayer ? &player : nullptr);
        EXPECT_FLOAT_EQ(m_renderer.GetFarZ(), c.expected) << c.farz << " " << c.fog;
    }
    EXPECT_FLOAT_EQ(m_renderer.GetNearZ(), 7.0f);
}

TEST_F(ViewSetupTest, TheFramesViewTakesItsPlanesAndShiftsTheMainRecords) {
    m_renderer.PrepareFrameView();
    const ViewSetup& v = *m_renderer.GetMainView();
    EXPECT_FLOAT_EQ(v.zNear, 7.0f);
    EXPECT_FLOAT_EQ(v.zNearViewmodel, 1.0f);
    EXPECT_FLOAT_EQ(v.zFar, 16384.0f * 1.7320508f);
    // The view model has a near plane of its own, 1 against 7, but shares the far plane.
    EXPECT_FLOAT_EQ(v.zFarViewmodel, v.zFar);
    EXPECT_EQ(v.context, 0);
    EXPECT_FALSE(v.orthographic);
    // Spectator TV decides who computes the view, a demo what is kept of it;
    // both inside the partition's open window.
    EXPECT_EQ(m_engine.frameLog,
              (std::vector<std::string>{"Unsuppress 172", "IsSpectatorTV", "IsPlayingDemo", "Suppress 172"}));

    // A second frame from a spectator-TV-less, player-less engine keeps the
    // origin; the records still shift.
    m_renderer.PrepareFrameView();
    // Nothing moves the camera between the two frames, so the previous record, which has taken
    // over the first frame's origin, equals the current one.
    EXPECT_EQ(View_PrevMainOrigin(), View_MainOrigin());
    EXPECT_EQ(m_engine.engineClient.listenerOrigin, v.origin);
}

TEST_F(ViewSetupTest, ToolsSeeTheViewAndMayMoveTheCameraAndTheListenerApart) {
    // AppSystemFactory is static and takes no engine, so the fixture's engine has to be made
    // current before the factory is used.
    m_engine.MakeCurrent();
    FactoryPair factories;
    factories.appSystemFactory = host::FakeEngine::AppSystemFactory();
    // Init takes no arguments and finds the tools through the kept factories, so they must be
    // stored before it is called.
    FactoryList_Keep(factories);
    ASSERT_TRUE(GetToolFrameworkClient()->Init());
    default_fov.SetString("75");

    // Tools that only watch are shown the view the frame computed and the
    // listener the engine is about to get.
    m_renderer.PrepareFrameView();
    // One prepared frame asks the tools once about the camera and once about the listener. The
    // recorded field of view is the 75 set through default_fov, before any override.
    ASSERT_EQ(m_engine.tools.CameraCalls().size(), 1u);
    EXPECT_FLOAT_EQ(m_engine.tools.CameraCalls()[0].fov, 75.0f);
    ASSERT_EQ(m_engine.tools.ListenerCalls().size(), 1u);

    // A tool's camera becomes the view, its field of view included; the
    // view model's field of view follows from it.
    m_engine.tools.OverrideCamera({Vector(100, 200, 300), QAngle(10, 20, 0), 60.0f});
    m_renderer.PrepareFrameView();
    const ViewSetup& v = *m_renderer.GetMainView();
    EXPECT_EQ(v.origin, Vector(100, 200, 300));
    EXPECT_EQ(v.originCopy, Vector(100, 200, 300));
    EXPECT_EQ(v.angles, QAngle(10, 20, 0));
    EXPECT_FLOAT_EQ(v.fov, 60.0f);
    EXPECT_EQ(View_MainOrigin(), Vector(100, 200, 300));
    // The tools are asked about the listener after the camera override has been applied, so they
    // are already shown the overridden position.
    EXPECT_EQ(m_engine.tools.ListenerCalls().back().origin, Vector(100, 200, 300));
    EXPECT_EQ(m_engine.engineClient.listenerOrigin, Vector(100, 200, 300));

    // A tool's listener moves what the engine hears from, not the view.
    m_engine.tools.OverrideListener({Vector(-5, -6, -7), QAngle(0, 90, 0), 0.0f});
    m_renderer.PrepareFrameView();
    EXPECT_EQ(m_engine.engineClient.listenerOrigin, Vector(-5, -6, -7));
    EXPECT_EQ(m_engine.engineClient.listenerAngles, QAngle(0, 90, 0));
    // The camera override from the step before is still in force, so the view stays at (100, 200,
    // 300) while only the listener moves away.
    EXPECT_EQ(m_renderer.GetMainView()->origin, Vector(100, 200, 300));
    EXPECT_EQ(View_MainOrigin(), Vector(100, 200, 300));

    // TearDown does not restore this variable, so the test does it itself.
    default_fov.SetString(default_fov.GetDefault());
    // Running Init again over an empty pair makes the tool client look up its tools afresh, so
    // that it does not hold on to those of an engine that ends with this test.
    FactoryList_Keep(FactoryPair());
    GetToolFrameworkClient()->Init();
}

TEST_F(ViewSetupTest, ACurrentViewBuildsItsBasisAndWorldToView) {
    View_SetupCurrentView(Vector(10, 20, 30), QAngle(0, 90, 0), VIEW_3DSKY);
    EXPECT_TRUE(View_IsCurrentViewValid());
    EXPECT_EQ(View_CurrentViewId(), VIEW_3DSKY);
    // A yaw of 90 turns forward from +x to +y, which makes +x the right side and leaves +z up. The
    // three points below are chosen along these axes.
    EXPECT_NEAR(View_CurrentForward().y, 1.0f, 1e-6f);
    // A point 5 units ahead lies at view z -5; one to the right at view x +1.
    const Matrix4x4& m = View_CurrentWorldToView();
    // Multiplies one matrix row by the point with a fourth component of 1, so column 3 adds the
    // translation. For (10, 25, 30) row 2 is (0 -1 0 20), giving -25 + 20 = -5.
    auto apply = [&](const Vector& p, int row) {
        return m[row][0] * p.x + m[row][1] * p.y + m[row][2] * p.z + m[row][3];
    };
    EXPECT_NEAR(apply(Vector(10, 25, 30), 2), -5.0f, 1e-5f);
    EXPECT_NEAR(apply(Vector(11, 20, 30), 0), 1.0f, 1e-5f);
    EXPECT_NEAR(apply(Vector(10, 20, 31), 1), 1.0f, 1e-5f);
    EXPECT_EQ((std::vector<float>{m[3][0], m[3][1], m[3][2], m[3][3]}), (std::vector<float>{0, 0, 0, 1}));
    // The engine is new for this test, so a count of 1 means that this single call set the fade
    // range exactly once.
    EXPECT_EQ(m_engine.modelInfo.viewFadeRangeSets, 1);
}

// ---- Helpers ---------------------------------------------------------------------

TEST_F(ViewSetupTest, ProjectionDividesByDepthAndFlagsPointsBehindTheEye) {
    ViewSetup view;
    view.fov = 90.0f;
    view.width = 1024;
    view.height = 1024;
    view.aspectRatio = 1.0f;
    Plane frustum[6];
    // View_ProjectToScreen is given only a point, so the view has to be pushed beforehand. At 90
    // degrees and aspect 1 the tangent of the half angle is 1, which leaves sideways distance over
    // depth: 5 / 10 = 0.5.
    m_engine.renderView.Push3DView(view, 0, false, nullptr, frustum);

    Vector screen;
    EXPECT_FALSE(View_ProjectToScreen(Vector(10, -5, 5), screen));  // 10 ahead, 5 right, 5 up
    EXPECT_NEAR(screen.x, 0.5f, 1e-5f);
    EXPECT_NEAR(screen.y, 0.5f, 1e-5f);
    EXPECT_EQ(screen.z, 0.0f);

    // At depth 0 there is nothing to divide by; the offsets are multiplied by 100000 instead, so 2
    // right and 3 up become 200000 and 300000.
    EXPECT_TRUE(View_ProjectToScreen(Vector(0, -2, 3), screen));  // in the eye plane
    EXPECT_NEAR(screen.x, 200000.0f, 1e-1f);
    EXPECT_NEAR(screen.y, 300000.0f, 1e-1f);
    EXPECT_TRUE(View_ProjectToScreen(Vector(-10, 0, 0), screen));  // behind
}

TEST_F(ViewSetupTest, FieldOfViewScalesThroughTheTangent) {
    // The result is twice the arc tangent of tan(fov / 2) times the ratio. For 90 degrees and a
    // ratio of 1.3333 that is 2 x 53.1301 = 106.2602.
    EXPECT_NEAR(View_ScaleFOVByAspect(90.0f, 1.0f), 90.0f, 1e-4f);
    EXPECT_NEAR(View_ScaleFOVByAspect(90.0f, 16.0f / 9.0f * 0.75f), 106.2602f, 1e-3f);
    EXPECT_NEAR(View_ScaleFOVByAspect(60.0f, 0.5f), 2.0f * std::atan(std::tan(0.5235988f) * 0.5f) * 57.29578f,
                1e-3f);
}

TEST_F(ViewSetupTest, ASphereIsOutsideOnlyWhenWhollyBehindAPlane) {
    Plane planes[2];
    planes[0].normal = Vector(1, 0, 0);
    planes[0].dist = 0.0f;
    planes[1].normal = Vector(0, 1, 0);
    planes[1].dist = 10.0f;
    struct Case {
        Vector centre;
        float radius;
        // How many planes of the array are tested; with 1 the second plane plays no part.
        int32_t count;
        bool outside;
    };
    // A sphere is outside once normal · centre - dist falls below -radius for some plane. At (-2,
    // 20, 0) the first plane gives -2: outside for radius 1, not for radius 3. At (5, 5, 0) the
    // second plane gives -5, which counts only when two planes are tested. The last row gives
    // exactly -1 on both planes with radius 1, and touching is not outside.
    const Case cases[] = {
        {Vector(5, 20, 0), 1, 2, false}, {Vector(-2, 20, 0), 1, 2, true}, {Vector(-2, 20, 0), 3, 2, false},
        {Vector(5, 5, 0), 1, 2, true},   {Vector(5, 5, 0), 1, 1, false},  {Vector(-1, 9, 0), 1, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(View_IsSphereOutsidePlanes(planes, c.count, c.centre, c.radius), c.outside)
            << c.centre.x << " " << c.centre.y << " r" << c.radius << " n" << c.count;
}

TEST_F(ViewSetupTest, AFrameCopyIsScaledIntoASmallerTexture) {
    m_engine.materialSystem.SetBackBufferSize(1600, 1200);
    host::FakeTexture* target = m_engine.materialSystem.AddTexture("_rt_FullFrameFB");
    target->SetSize(1024, 1024);
    ViewRect out;
    View_CopyFrameToTexture(0, 100, 300, 1600, 900, false, &out);
    // x by 0.64, y by 0.8533, then kept inside the texture.
    EXPECT_EQ(out.x, 64);
    EXPECT_EQ(out.y, 256);
    // The width scales to 1024, which from x 64 would end at 1088, so it is cut to 960. The height
    // of 768 from y 256 ends exactly at 1024 and stays whole.
    EXPECT_EQ(out.width, 1024 - 64);
    EXPECT_EQ(out.height, 768);
    const auto& copy = m_engine.materialSystem.TextureCopies().back();
    EXPECT_EQ(copy.texture, target);
    // The source rectangle remains in frame pixels; only the destination is scaled.
    EXPECT_EQ(copy.source.x, 100);
    EXPECT_EQ(copy.dest.width, 960);
    EXPECT_EQ(m_engine.materialSystem.FrameBufferCopyTexture(0), target);

    // With the flag set the request is reported back unscaled and the copy carries no destination
    // rectangle, although 1600 is wider than the texture.
    View_CopyFrameToTexture(0, 100, 300, 1600, 900, true, &out);
    EXPECT_EQ(out.x, 100);
    EXPECT_EQ(out.width, 1600);
    EXPECT_FALSE(m_engine.materialSystem.TextureCopies().back().hasDest);
}

// ---- Commands --------------------------------------------------------------------

TEST_F(ViewSetupTest, TheScreenOverlayCommandSetsClearsAndPrints) {
    // The commands reach the renderer through the global view pointer, which is therefore aimed at
    // the fixture's renderer and put back at the end.
    IViewRender* const saved = view;
    view = &m_renderer;
    host::FakeMaterial* overlay = m_engine.materialSystem.AddMaterial("effects/tunnel");
    EXPECT_EQ(Run("r_screenoverlay"), "r_screenoverlay: off\n");
    Run("r_screenoverlay effects/tunnel");
    EXPECT_EQ(m_renderer.GetOverlayMaterial(), overlay);
    EXPECT_EQ(Run("r_screenoverlay"), "r_screenoverlay: effects/tunnel\n");
    Run("r_screenoverlay OFF");
    EXPECT_EQ(m_renderer.GetOverlayMaterial(), nullptr);
    Run("r_screenoverlay effects/tunnel");
    Run("r_screenoverlay effects/missing");
    EXPECT_EQ(m_renderer.GetOverlayMaterial(), nullptr) << "a missing material clears the overlay";
    EXPECT_EQ(m_engine.materialSystem.Complaints(), 0);

    Run("r_cheapwaterstart 250");
    float start = 0.0f, end = 0.0f;
    m_renderer.GetCheapWaterRange(start, end);
    EXPECT_EQ(start, 250.0f);
    EXPECT_EQ(Run("r_cheapwaterstart"), "r_cheapwaterstart: 250.000000\n");

    // getpos prints the main view records, so writing those is enough and no frame has to be
    // prepared.
    View_SetMainView(Vector(1, 2, 3), QAngle(4, 5, 6));
    EXPECT_EQ(Run("getpos"), "setpos 1.000000 2.000000 3.000000;setang 4.000000 5.000000 6.000000\n");
    view = saved;
}

// ---- Screenshots -----------------------------------------------------------------

TEST_F(ViewSetupTest, AScreenshotTakesOnlyARelativeNameAndASaneSize) {
    qmtest::FileSandbox sandbox;
    m_engine.materialSystem.SetReadBackColour(10, 20, 30);
    m_renderer.WriteSaveGameThumbnail("thumb.tga");
    std::string path;
    ASSERT_TRUE(sandbox.files.Resolve("thumb.tga", path));
    // A TGA header takes 18 bytes and each pixel three: 18 + 180 x 100 x 3 = 54018. Any padding or
    // compression would change the size.
    EXPECT_EQ(std::filesystem::file_size(path), 18u + 180u * 100u * 3u);
    // The extra render must leave no trace: the screenshot mark is down again and the matrix stack
    // is back at its starting depth.
    EXPECT_FALSE(View_IsTakingScreenshot());
    EXPECT_EQ(m_engine.materialSystem.MatrixDepth(), 0);
    EXPECT_EQ(m_engine.renderView.Last3DView().width, 180);
    EXPECT_EQ(m_engine.renderView.Last3DClearFlags(), VIEW_CLEAR_COLOR | VIEW_CLEAR_DEPTH);

    // The count is taken after the thumbnail, which read pixels itself, so an unchanged count
    // covers just the refused calls below.
    const int reads = m_engine.materialSystem.PixelReads();
    qmtest::SpewCapture spew;
    // Refused are a leading slash of either kind, a drive letter, a climb out of the folder at the
    // start or further in, and an empty name. In "a/../../shot.tga" the first ".." only undoes
    // "a", and the second leaves the folder.
    for (const char* name :
         {"/etc/shot.tga", "\\shot.tga", "c:shot.tga", "../shot.tga", "a/../../shot.tga", ""})
        m_renderer.WriteScreenshot(name, 64, 64);
    m_renderer.WriteScreenshot("shot.tga", 0, 64);
    m_renderer.WriteScreenshot("shot.tga", 64, 100000);
    m_renderer.WriteScreenshot(nullptr, 64, 64);
    EXPECT_EQ(m_engine.materialSystem.PixelReads(), reads) << "nothing was drawn or read";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path() / "shot.tga"));
    EXPECT_NE(spew.AllText().find("must be a relative path"), std::string::npos);
}

// ---- Pitch drift -----------------------------------------------------------------

TEST_F(ViewSetupTest, PitchDriftLevelsTheViewTowardsTheIdealPitch) {
    C_BasePlayer player;
    auto* ground = new C_BasePlayer;  // released through the network
    // The drift runs only while the player stands on something, so the ground must be a networked
    // entity whose handle can be stored in the player.
    ASSERT_TRUE(ground->InitNetworked(7, 1));
    player.m_hGroundEntity = ground->GetOwnHandle();
    C_BasePlayer::SetLocalPlayer(&player);
    m_engine.engineClient.SetViewAngles(QAngle(100, 0, 0));

    m_renderer.BeginPitchDrift();
    EXPECT_FLOAT_EQ(m_renderer.PitchDriftSpeed(), 500.0f);
    // Moves by speed x frame time (50), speeding up by 500 x 0.1 each step,
    // never past the ideal pitch (0).
    m_renderer.StepPitchDrift();
    QAngle angles;
    m_engine.engineClient.GetViewAngles(angles);
    EXPECT_FLOAT_EQ(angles.x, 50.0f);
    EXPECT_FLOAT_EQ(m_renderer.PitchDriftSpeed(), 550.0f);
    // This step could move 550 x 0.1 = 55 degrees, but only 50 are left, so the pitch stops at 0
    // and the speed drops to 0.
    m_renderer.StepPitchDrift();
    m_engine.engineClient.GetViewAngles(angles);
    EXPECT_FLOAT_EQ(angles.x, 0.0f);
    EXPECT_EQ(m_renderer.PitchDriftSpeed(), 0.0f) << "the move reached the ideal pitch";

    // Stopping holds it until the stop's own time has passed.
    m_renderer.EndPitchDrift();
    EXPECT_TRUE(m_renderer.PitchDriftStopped());
    m_renderer.BeginPitchDrift();
    EXPECT_TRUE(m_renderer.PitchDriftStopped()) << "same time as the stop";
    // A stop blocks a new drift only while the clock still shows the time of the stop, so moving
    // it on lets the next start through.
    m_engine.globals.curtime += 1.0f;
    m_renderer.BeginPitchDrift();
    EXPECT_FALSE(m_renderer.PitchDriftStopped());

    // In the air the drift dies.
    player.m_hGroundEntity = EHandle();
    m_renderer.StepPitchDrift();
    EXPECT_EQ(m_renderer.PitchDriftSpeed(), 0.0f);
    ground->NetworkRelease();
}

}  // namespace
