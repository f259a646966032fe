// Engine fakes the view frame leans on: debug-overlay shapes and screen
// positions, the engine random queues, the engine states a frame asks about,
// and the frame log they all feed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "math/matrix4x4.h"
#include "plinth/profile.h"
#include "render/viewsetup.h"

namespace {

// A camera at the origin looking down +x with a 90-degree field: screen
// x = y_world / x_world, screen y = z_world / x_world, w = x_world.
Matrix4x4 LookDownX() {
    Matrix4x4 m;
    m[0][1] = -1.0f;  // world +y is screen left
    m[1][2] = 1.0f;
    m[3][0] = 1.0f;
    return m;
}

TEST(FakeDebugOverlay, ScreenPositionProjectsThroughTheGivenMatrix) {
    host::FakeDebugOverlay overlay;
    Vector screen(5, 5, 5);
    // Nothing attached: every point is behind.
    EXPECT_EQ(overlay.ScreenPosition(Vector(10, 0, 0), screen), 1);
    EXPECT_EQ(screen, Vector(0, 0, 0));

    overlay.AttachScreen([](Matrix4x4& m, int32_t& wide, int32_t& tall) {
        m = LookDownX();
        wide = 640;
        tall = 480;
    });
    struct Case {
        const char* name;
        Vector point;
        int32_t behind;
        float x, y;
    };
    const Case cases[] = {
        {"centre", Vector(100, 0, 0), 0, 320.0f, 240.0f},
        {"left edge", Vector(100, 100, 0), 0, 0.0f, 240.0f},
        {"right half", Vector(100, -50, 0), 0, 480.0f, 240.0f},
        {"top edge", Vector(100, 0, 100), 0, 320.0f, 0.0f},
        {"below", Vector(50, 0, -25), 0, 320.0f, 360.0f},
        {"in the eye plane", Vector(0, 10, 10), 1, 0.0f, 0.0f},
        {"behind", Vector(-100, 0, 0), 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(overlay.ScreenPosition(c.point, screen), c.behind);
        EXPECT_FLOAT_EQ(screen.x, c.x);
        EXPECT_FLOAT_EQ(screen.y, c.y);
    }
}

TEST(FakeDebugOverlay, ShapesAreKeptAndLoggedInTheEnginesFrameOrder) {
    host::FakeEngine engine;
    engine.frameLog.clear();
    IVDebugOverlay* overlay = &engine.debugOverlay;
    overlay->AddTriangleOverlay(Vector(0, 0, 0), Vector(5, 0, 0), Vector(0, 80, 0), 255, 0, 0, 255, false,
                                0.01f);
    overlay->AddLineOverlay(Vector(1, 1, 1), Vector(2, 2, 2), 0, 255, 0, true, 5.0f);
    overlay->AddBoxOverlay(Vector(), Vector(-4, -4, -4), Vector(4, 4, 4), QAngle(), 0, 0, 255, 16, 0.0f);
    engine.engineEffects.CL_AllocDlight(9);

    ASSERT_EQ(engine.debugOverlay.Triangles().size(), 1u);
    const auto& triangle = engine.debugOverlay.Triangles()[0];
    EXPECT_EQ(triangle.corners[2], Vector(0, 80, 0));
    EXPECT_EQ(triangle.r, 255);
    EXPECT_EQ(triangle.a, 255);
    EXPECT_FALSE(triangle.noDepthTest);
    EXPECT_FLOAT_EQ(triangle.duration, 0.01f);
    EXPECT_EQ(engine.frameLog, (std::vector<std::string>{"DebugTriangle 255 0 0 255", "DebugLine 0 255 0",
                                                         "DebugBox 0 0 255 16", "AllocDlight 9"}));

    engine.debugOverlay.Forget();
    EXPECT_TRUE(engine.debugOverlay.Triangles().empty());
    EXPECT_TRUE(engine.debugOverlay.Lines().empty());
}

TEST(FakeDebugOverlay, EngineScreenPositionFollowsThePushedView) {
    host::FakeEngine engine;
    engine.engineClient.SetScreenSize(800, 600);
    ViewSetup view;
    view.x = 0;
    view.y = 0;
    view.width = 800;
    view.height = 600;
    view.fov = 90.0f;
    view.zNear = 7.0f;
    view.zFar = 1000.0f;
    view.origin = Vector(0, 0, 0);
    view.angles = QAngle(0, 0, 0);
    Plane frustum[6];
    engine.renderView.Push3DView(view, 0, false, nullptr, frustum);

    Vector screen;
    // Straight ahead lands in the middle; behind the eye is refused.
    EXPECT_EQ(engine.debugOverlay.ScreenPosition(Vector(100, 0, 0), screen), 0);
    EXPECT_NEAR(screen.x, 400.0f, 0.01f);
    EXPECT_NEAR(screen.y, 300.0f, 0.01f);
    // Left of the eye and above it: left half, upper half.
    EXPECT_EQ(engine.debugOverlay.ScreenPosition(Vector(100, 20, 20), screen), 0);
    EXPECT_LT(screen.x, 400.0f);
    EXPECT_LT(screen.y, 300.0f);
    EXPECT_EQ(engine.debugOverlay.ScreenPosition(Vector(-100, 0, 0), screen), 1);
    engine.renderView.PopView(frustum);
}

TEST(FakeEngineRandom, QueuedValuesAnswerFirstThenTheSharedStream) {
    host::FakeEngineRandom random;
    random.QueueFloat(2.5f);
    random.QueueInt(-7);
    random.QueueInt(40);
    // Queued values come back as given, outside the asked range too.
    EXPECT_EQ(random.RandomInt(0, 10), -7);
    EXPECT_EQ(random.RandomFloat(0.0f, 1.0f), 2.5f);
    EXPECT_EQ(random.RandomInt(0, 10), 40);
    for (int i = 0; i < 50; ++i) {
        const int32_t value = random.RandomInt(3, 5);
        EXPECT_GE(value, 3);
        EXPECT_LE(value, 5);
    }
    // The stream is the shared one: the same seed gives the same draws.
    random.SetSeed(1234);
    const int32_t first = random.RandomInt(0, 1000000);
    random.SetSeed(1234);
    EXPECT_EQ(random.RandomInt(0, 1000000), first);

    random.QueueInt(1);
    random.QueueFloat(1.0f);
    random.ClearQueue();
    EXPECT_EQ(random.QueuedFloats(), 0);
    random.SetSeed(1234);
    EXPECT_EQ(random.RandomInt(0, 1000000), first);
}

}  // namespace

// The states a frame asks the engine about answer what a test set, and each
// question lands in the frame log where it was asked.
TEST(FakeEngine, FrameQueriesAnswerWhatWasSetAndReachTheFrameLog) {
    host::FakeEngine engine;
    host::FakeEngineClient& client = engine.engineClient;
    IVEngineClient* asked = &client;
    const IMaterialSystemHardwareConfig* hardware = &engine.hardwareConfig;
    IMaterialSystem* materials = &engine.materialSystem;

    client.SetScreenSize(1280, 720);
    client.supportsHdr = true;
    client.dxLevel = 81;
    client.skyVisible = true;
    client.SetPaused(true);
    client.SetPlayingDemo(true);
    client.SetSpectatorTV(true);
    client.SetViewEntity(7);
    engine.hardwareConfig.SetHDRType(HDR_TYPE_INTEGER);
    engine.hardwareConfig.SetFastClipping(false);
    engine.materialSystem.SetFixedSphereWidth(42.0f);
    engine.frameLog.clear();

    EXPECT_FLOAT_EQ(asked->GetScreenAspectRatio(), 1280.0f / 720.0f);
    EXPECT_TRUE(asked->SupportsHDR());
    EXPECT_EQ(asked->GetDXSupportLevel(), 81);
    EXPECT_TRUE(asked->IsSkyboxVisibleFromPoint(Vector(1, 2, 3)));
    EXPECT_TRUE(asked->IsPaused());
    EXPECT_TRUE(asked->IsPlayingDemo());
    EXPECT_TRUE(asked->IsSpectatorTV());
    EXPECT_EQ(asked->GetViewEntity(), 7);
    EXPECT_EQ(hardware->GetHDRType(), HDR_TYPE_INTEGER);
    EXPECT_FALSE(hardware->UseFastClipping());
    EXPECT_FLOAT_EQ(materials->ComputePixelWidthOfSphere(Vector(500, 0, 0), 10.0f), 42.0f);
    EXPECT_EQ(engine.frameLog,
              (std::vector<std::string>{"GetScreenAspectRatio", "SupportsHDR", "GetDXSupportLevel",
                                        "IsSkyboxVisibleFromPoint", "IsPaused", "IsPlayingDemo",
                                        "IsSpectatorTV", "GetViewEntity", "GetHDRType", "UseFastClipping",
                                        "ComputePixelWidthOfSphere"}));

    // The other answers, so none is fixed in the fake.
    client.SetScreenSize(1024, 768);
    client.supportsHdr = false;
    client.skyVisible = false;
    client.SetPaused(false);
    client.SetPlayingDemo(false);
    client.SetSpectatorTV(false);
    engine.hardwareConfig.SetHDRType(HDR_TYPE_FLOAT);
    engine.hardwareConfig.SetFastClipping(true);
    engine.materialSystem.ClearFixedSphereWidth();
    EXPECT_FLOAT_EQ(asked->GetScreenAspectRatio(), 4.0f / 3.0f);
    EXPECT_FALSE(asked->SupportsHDR());
    EXPECT_FALSE(asked->IsSkyboxVisibleFromPoint(Vector()));
    EXPECT_FALSE(asked->IsPaused());
    EXPECT_FALSE(asked->IsPlayingDemo());
    EXPECT_FALSE(asked->IsSpectatorTV());
    EXPECT_EQ(hardware->GetHDRType(), HDR_TYPE_FLOAT);
    EXPECT_TRUE(hardware->UseFastClipping());
    EXPECT_NE(materials->ComputePixelWidthOfSphere(Vector(500, 0, 0), 10.0f), 42.0f);
}

namespace {

// A module may warn on a notify line for every item it drops in a loop; the
// fake keeps the first prints in order and only counts the rest, so such a
// loop costs the fake no memory once its record is full.
TEST(FakeEngine, NotifyPrintsAreKeptInOrderUpToTheRecordsLimitAndCountedAfter) {
    host::FakeEngine engine;
    host::FakeEngineClient& client = engine.engineClient;
    const size_t limit = host::FakeEngineClient::kMaxNotifyRecords;
    for (size_t i = 0; i < limit + 5; ++i) client.Con_NPrintf(10, "item %d dropped", static_cast<int>(i));
    ASSERT_EQ(client.NotifyLines().size(), limit);
    EXPECT_EQ(client.NotifyLines().front().text, "item 0 dropped");
    EXPECT_EQ(client.NotifyLines().back().text, "item " + std::to_string(limit - 1) + " dropped");
    EXPECT_EQ(client.NotifyLines().back().line, 10);
    EXPECT_EQ(client.NotifyLinesDropped(), 5);

    client.ClearNotifyLines();
    EXPECT_EQ(client.NotifyLinesDropped(), 0);
    client.Con_NPrintf(3, "%s", "again");
    ASSERT_EQ(client.NotifyLines().size(), 1u);
    EXPECT_EQ(client.NotifyLines()[0].text, "again");
}

// The engine's surface forgets a panel when its handle is freed, whichever
// way it goes: a handle made again from the same slot is no popup.
TEST(FakeEngine, AFreedPanelLeavesTheSurfacesPopupsAndWindows) {
    host::FakeEngine engine;
    const int32_t popupsBefore = engine.surface.GetPopupCount();
    const tessel::PanelHandle freed = engine.panels.Create();
    const tessel::PanelHandle deleted = engine.panels.Create();
    const tessel::PanelHandle kept = engine.panels.Create();
    for (const tessel::PanelHandle panel : {freed, deleted, kept})
        engine.surface.CreatePopup(panel, false, false, false, true, true);
    engine.surface.SetMinimized(freed, true);
    ASSERT_EQ(engine.surface.GetPopupCount(), popupsBefore + 3);

    engine.panels.Free(freed);           // the toolkit's release of a panel
    engine.panels.DeletePanel(deleted);  // a delete through the panel service

    EXPECT_EQ(engine.surface.GetPopupCount(), popupsBefore + 1);
    EXPECT_FALSE(engine.surface.IsPopup(freed));
    EXPECT_FALSE(engine.surface.IsPopup(deleted));
    EXPECT_TRUE(engine.surface.IsPopup(kept));
    EXPECT_FALSE(engine.surface.IsMinimized(freed));
    const tessel::PanelHandle again = engine.panels.Create();
    EXPECT_TRUE(again == freed || again == deleted) << "the slot is reused";
    EXPECT_FALSE(engine.surface.IsPopup(again));
}

}  // namespace

// A level that never reads the engine's call logs stops them: no fake writes
// a line, every fake answers and counts as before, and keeping the logs again
// brings every line back in call order.
TEST(FakeEngine, StoppedCallLogsTakeNoLinesWhileEveryFakeStillAnswers) {
    host::FakeEngine engine;
    engine.engineClient.SetPaused(true);
    IVEngineClient* client = &engine.engineClient;
    IMDLCache* cache = &engine.modelCache;
    ISpatialPartition* partition = &engine.partition;
    IMaterialSystem* materials = &engine.materialSystem;
    const IMaterialSystemHardwareConfig* hardware = &engine.hardwareConfig;
    IVRenderView* view = &engine.renderView;
    IVEngineEffects* effects = &engine.engineEffects;
    IVDebugOverlay* overlay = &engine.debugOverlay;
    ViewSetup flat;
    flat.width = 64;
    flat.height = 32;
    // One call to each fake that writes a log.
    auto calls = [&] {
        EXPECT_TRUE(client->IsPaused());
        client->FireEvents();
        client->UseMaterialSystem(materials);
        cache->BeginLock();
        cache->EndLock();
        partition->SuppressLists(4, true);
        materials->DepthRange(0.0f, 0.5f);
        materials->PushMatrix();
        materials->PopMatrix();
        materials->ClearBuffers(true, false, false);
        EXPECT_EQ(hardware->GetHDRType(), HDR_TYPE_NONE);
        view->Push2DView(flat, 0, nullptr, nullptr);
        Profile_EnterScope("StoppedLogs", "test");
        Profile_ExitScope();
        view->PopView(nullptr);
        overlay->AddLineOverlay(Vector(0, 0, 0), Vector(1, 0, 0), 1, 2, 3, false, 0.0f);
        EXPECT_NE(effects->CL_AllocDlight(3), nullptr);
    };

    engine.KeepCallLogs(false);
    engine.frameLog.clear();
    engine.materialLog.clear();
    calls();
    EXPECT_TRUE(engine.frameLog.empty());
    EXPECT_TRUE(engine.materialLog.empty());
    EXPECT_EQ(engine.modelCache.Begins(), 1);
    EXPECT_EQ(engine.modelCache.Depth(), 0);
    EXPECT_EQ(engine.partition.Suppressed(), 4);
    EXPECT_EQ(engine.engineClient.FireEventsCalls(), 1);
    EXPECT_EQ(engine.engineClient.MaterialSystemsUsed().size(), 1u);
    EXPECT_EQ(engine.renderView.ViewDepth(), 0);

    engine.KeepCallLogs(true);
    calls();
    EXPECT_EQ(engine.frameLog,
              (std::vector<std::string>{"IsPaused", "FireEvents", "BeginLock", "EndLock", "Suppress 4",
                                        "DepthRange 0 0.5", "PushMatrix", "PopMatrix", "GetHDRType",
                                        "Push2DView 0 0 64 32", "scope StoppedLogs", "PopView",
                                        "DebugLine 1 2 3", "AllocDlight 3"}));
    EXPECT_EQ(engine.materialLog, (std::vector<std::string>{"UseMaterialSystem", "ClearBuffers 1 0 0"}));
    EXPECT_EQ(engine.modelCache.Begins(), 2);
}
