// The client's side of the engine's tool framework: binding the tools at
// start-up, passing level and render events on, and the free functions the
// rest of the client talks to the tools through.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "frame/cdll_client_int.h"
#include "frame/interface.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "lattice/keyvalues.h"
#include "plinth/commandline.h"

namespace {

// Binds the game system to this engine's tools, or to none when refused.
bool BindTools(host::FakeEngine& engine, bool offer) {
    // AppSystemFactory is static and takes no engine, so this engine has to be the current one
    // before the factory is used.
    engine.MakeCurrent();
    if (!offer) engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
    FactoryPair kept;
    // Only this member is filled; the rest of the pair keeps its defaults, which is enough for
    // binding the tools.
    kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
    FactoryList_Keep(kept);
    // Init looks the tools up through the factories just kept, so they must be in place first. Its
    // result tells whether tools were found.
    return GetToolFrameworkClient()->Init();
}

// Unbinding is a second Init that finds no tools, which drops the pointer into this engine before
// the engine is destroyed. Emptying the factory list afterwards keeps later tests from asking it
// again.
void Unbind(host::FakeEngine& engine) {
    BindTools(engine, false);
    FactoryList_Keep(FactoryPair());
}

TEST(ToolFramework, WithoutToolsEveryFunctionDoesNothingAndAnswersFalse) {
    host::FakeEngine engine;
    // The fake would answer true, so the false expected below shows that it was not asked.
    engine.tools.SetThirdPersonCamera(true);
    EXPECT_FALSE(BindTools(engine, false));
    // Nothing kept at all: the same.
    FactoryList_Keep(FactoryPair());
    EXPECT_FALSE(GetToolFrameworkClient()->Init());

    EXPECT_FALSE(ToolFramework_IsThirdPersonCamera());
    KeyValues* message = new KeyValues("entity_state");
    ToolFramework_PostMessage(1, message);
    // Posting does not take the message over: the caller destroys it, with or without tools.
    message->Destroy();
    int32_t x = 1, y = 2, w = 3, h = 4;
    ToolFramework_AdjustViewport(x, y, w, h);
    Vector origin(1, 2, 3);
    QAngle angles(4, 5, 6);
    float fov = 75.0f;
    EXPECT_FALSE(ToolFramework_SetupCamera(origin, angles, fov));
    EXPECT_FALSE(ToolFramework_SetupListener(origin, angles));
    // A false answer must leave the caller's values as they were, hence the distinct non-zero
    // numbers.
    EXPECT_EQ(origin, Vector(1, 2, 3));
    EXPECT_EQ(fov, 75.0f);

    // Level and frame events go nowhere.
    IGameSystemPerFrame* system = static_cast<IGameSystemPerFrame*>(GetToolFrameworkClient());
    system->LevelInitBeforeEntities();
    system->PreRender();
    // The fake is still alive and recording, so empty logs mean that no call got through.
    EXPECT_TRUE(engine.tools.EventLog().empty());
    EXPECT_TRUE(engine.tools.Posts().empty());
    EXPECT_TRUE(engine.tools.ViewportCalls().empty());
    EXPECT_TRUE(engine.tools.CameraCalls().empty());
    EXPECT_TRUE(engine.tools.ListenerCalls().empty());
    EXPECT_STREQ(GetToolFrameworkClient()->Name(), "unnamed");
    EXPECT_TRUE(GetToolFrameworkClient()->RunsPerFrame());
}

TEST(ToolFramework, WithToolsTheFunctionsAndEventsReachTheirSlots) {
    host::FakeEngine engine;
    ASSERT_TRUE(BindTools(engine, true));

    EXPECT_FALSE(ToolFramework_IsThirdPersonCamera());
    // Changed after binding and seen at once, so the answer is fetched from the tools on each call
    // and not remembered.
    engine.tools.SetThirdPersonCamera(true);
    EXPECT_TRUE(ToolFramework_IsThirdPersonCamera());

    KeyValues* message = new KeyValues("entity_state", "index", 9);
    ToolFramework_PostMessage(17, message);
    // Destroyed before the record is read, so the fake must have copied the tree. The integer 9
    // comes back as text.
    message->Destroy();
    ASSERT_EQ(engine.tools.Posts().size(), 1u);
    EXPECT_EQ(engine.tools.Posts()[0].toolHandle, 17);
    EXPECT_EQ(engine.tools.Posts()[0].tree.Get("index"), "9");

    int32_t x = 1, y = 2, w = 640, h = 480;
    ToolFramework_AdjustViewport(x, y, w, h);
    ASSERT_EQ(engine.tools.ViewportCalls().size(), 1u);
    EXPECT_EQ(engine.tools.ViewportCalls()[0].height, 480);
    Vector origin(1, 2, 3);
    QAngle angles(4, 5, 6);
    float fov = 75.0f;
    EXPECT_FALSE(ToolFramework_SetupCamera(origin, angles, fov));  // the fake changes nothing
    EXPECT_FALSE(ToolFramework_SetupListener(origin, angles));
    // The false answer above does not mean the call was skipped; the record shows that it arrived
    // with the caller's values.
    ASSERT_EQ(engine.tools.CameraCalls().size(), 1u);
    EXPECT_EQ(engine.tools.CameraCalls()[0].fov, 75.0f);
    ASSERT_EQ(engine.tools.ListenerCalls().size(), 1u);
    EXPECT_EQ(engine.tools.ListenerCalls()[0].angles.y, 5.0f);

    IGameSystemPerFrame* system = static_cast<IGameSystemPerFrame*>(GetToolFrameworkClient());
    system->LevelInitBeforeEntities();
    system->LevelInitAfterEntities();
    system->PreRender();
    system->Update(0.1f);
    system->FinishRender();
    system->LevelShutdownBeforeEntities();
    system->LevelShutdownAfterEntities();
    // Seven calls leave six entries: level start gives 1 and 2, PreRender 5, FinishRender 6 and
    // level shutdown 3 and 4, while Update leaves none.
    EXPECT_EQ(engine.tools.EventLog(), (std::vector<int32_t>{1, 2, 5, 6, 3, 4}));
    // Has to run while the engine still exists, since the global client object holds its tools.
    Unbind(engine);
}

// Start-up runs once per module, so each life runs in a fresh child process
// of this test program; failures report on the error stream.
void RunLife(bool offerTools) {
    CommandLine_Plinth()->SetCommandLine("qmhost -textmode");
    bool ok = true;
    // Failures are noted and the run goes on, so one child reports everything that went wrong.
    // Test assertions made in the child would not reach the parent.
    auto check = [&ok](bool condition, const char* what) {
        if (!condition) {
            std::fprintf(stderr, "failed: %s\n", what);
            ok = false;
        }
    };
    {
        // The inner scope ends the engine and its helpers before std::_Exit, which runs no
        // destructors.
        host::FakeEngine engine;
        host::SurfaceSandbox surfaces(engine.fileSystem);
        engine.MakeCurrent();
        if (!offerTools) engine.app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
        CQXClient* client = CQXClient_Get();
        const int32_t started = client->Init(host::FakeEngine::AppSystemFactory(),
                                             host::FakeEngine::PhysicsFactory(), &engine.globals);
        if (!offerTools) {
            // With the tools refused, a start-up that returns 0 is the expected outcome, so this
            // life still counts as passed.
            check(started == 0, "start-up fails without the tools");
            check(!ToolFramework_IsThirdPersonCamera(), "no tools bound");
        } else {
            check(started == 1, "start-up succeeds with the tools");
            // The same event order as in the direct test, now driven by the client: level start
            // gives 1 and 2, the rendered frame 5 and 6, the level's end 3 and 4. The log is
            // checked before Shutdown.
            client->LevelInitBeforeEntities("qm_anthill");
            client->LevelInitAfterEntities();
            ClientViewRect rect{0, 0, 640, 480};
            client->RenderFrame(&rect);
            client->ShutdownLevel();
            check(engine.tools.EventLog() == std::vector<int32_t>{1, 2, 5, 6, 3, 4},
                  "level events reach slots 1-4, render events 5-6");
            client->Shutdown();
        }
    }
    std::fprintf(stderr, ok ? "life passed\n" : "life failed\n");
    // Leaves at once, without exit handlers or static destructors, so nothing after the verdict
    // can change the exit code.
    std::_Exit(ok ? 0 : 1);
}

TEST(ToolFrameworkLife, RefusingTheToolsFailsStartUp) {
    // This style starts the test program afresh for the child, so it does not inherit what earlier
    // tests did to the module. It must be set before EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both the exit code and the text on the error stream must match; code 0 means the checks
    // held, not that start-up worked.
    EXPECT_EXIT(RunLife(false), ::testing::ExitedWithCode(0), "life passed");
}

TEST(ToolFrameworkLife, LevelAndRenderEventsReachTheToolsThroughTheClient) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunLife(true), ::testing::ExitedWithCode(0), "life passed");
}

}  // namespace
