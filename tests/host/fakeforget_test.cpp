// The fakes that keep records for tests forget them on request and say
// whether they still hold any: a fuzz target forgets them after every input,
// so a record that Forget misses, or one that HoldsNothing does not look at,
// would carry one input into the next and grow over a run. Each record is
// made alone, through the fake's own interface, so that a HoldsNothing blind
// to it fails here.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "effects/recipientfilter.h"
#include "engine/enginerender.h"
#include "host/fakeengine.h"
#include "host/fakefilesystem.h"
#include "math/matrix.h"
#include "support/filesandbox.h"

namespace {

// Makes the records of the engine's fakes one by one and checks that HoldsNothing sees each and
// that Forget drops it. A Record pairs a label with the function that makes it;
// ExpectEachForgotten takes a picker that finds the fake inside a FakeEngine and runs each record
// through both ways of forgetting. The first tests are tables of such records. The last ones check
// that set-up survives Forget, that open files and unfired events count until given back, and that
// a sandboxed file system follows the same scheme.
template <class Fake>
struct Record {
    const char* what;
    std::function<void(host::FakeEngine&, Fake&)> make;
};

// Each record alone on a fresh engine: held once made, gone after the
// fake's Forget; and the engine-wide reset sees it and drops it too.
template <class Fake>
void ExpectEachForgotten(const std::function<Fake&(host::FakeEngine&)>& pick,
                         const std::vector<Record<Fake>>& records) {
    for (const Record<Fake>& record : records) {
        SCOPED_TRACE(record.what);
        // The record has to be made again before the second way of forgetting can be tried, hence
        // two passes, each with its own engine.
        for (const bool engineWide : {false, true}) {
            SCOPED_TRACE(engineWide ? "the engine's reset" : "the fake's own");
            host::FakeEngine engine;
            // pick must return a reference into this engine, since the fake's answer is checked
            // beside the engine's.
            Fake& fake = pick(engine);
            // Drops whatever building the engine and picking the fake may have logged. The
            // assertion then fixes an empty engine as the starting point: with a leftover, the
            // EXPECT_FALSE lines would pass even for a record that HoldsNothing does not look at.
            engine.Forget();
            ASSERT_TRUE(engine.HoldsNothing());
            // make gets the engine as well as the fake because a record may need another part of
            // it, as UseMaterialSystem is handed the engine's material system.
            record.make(engine, fake);
            EXPECT_FALSE(fake.HoldsNothing());
            // Asked at both levels, as a fake can answer rightly for itself and still be left out
            // of the engine's sum.
            EXPECT_FALSE(engine.HoldsNothing());
            if (engineWide)
                engine.Forget();
            else
                fake.Forget();
            // Only the fake is asked: a make function may touch another fake too, and the fake's
            // own Forget would not reach that one.
            EXPECT_TRUE(fake.HoldsNothing());
        }
    }
}

// A sweep of ten units along +x from the origin. No test looks at what it hits; it only has to
// fill the ray argument of the calls that are logged.
RaySweep Ray() {
    RaySweep ray;
    ray.Init(Vector(0, 0, 0), Vector(10, 0, 0));
    return ray;
}

TEST(FakeForget, MaterialSystemForgetsLookupsBindsCopiesDrawsAndMissingVariables) {
    // Somewhere for FindVar to write its answer, which this test never reads. The rows capture it
    // by reference, which holds because ExpectEachForgotten runs them all before this function
    // returns.
    bool found = false;
    // The two "$absent" rows on an added material differ only in the last argument of FindVar,
    // false for the missing variable and true for the complaint, so that each path is tried
    // without the other. The error material gets a row too because it does not come from
    // AddMaterial.
    ExpectEachForgotten<host::FakeMaterialSystem>(
        [](host::FakeEngine& e) -> host::FakeMaterialSystem& { return e.materialSystem; },
        {
            {"a material's group",
             [](auto&, auto& m) { m.FindMaterial("absent", "World textures", false, nullptr); }},
            {"a texture lookup", [](auto&, auto& m) { m.FindTexture("absent", "Decal textures", false); }},
            {"a kept bind",
             [](auto&, auto& m) {
                 // Turned on before the bind, so that the bind is one the fake keeps.
                 m.RecordBinds(true);
                 m.Bind(m.AddMaterial("a"));
             }},
            {"a texture copy",
             [](auto&, auto& m) { m.CopyRenderTargetToTextureEx(nullptr, 0, nullptr, nullptr); }},
            {"a mesh draw", [](auto&, auto& m) { m.Mesh().Draw(0, 0); }},
            {"a material's missing variable",
             [&](auto&, auto& m) { m.AddMaterial("a")->FindVar("$absent", &found, false); }},
            {"a material's complaint",
             [&](auto&, auto& m) { m.AddMaterial("a")->FindVar("$absent", &found, true); }},
            {"the error material's lookup",
             [&](auto&, auto& m) { m.ErrorMaterial()->FindVar("$absent", &found, false); }},
        });
}

TEST(FakeForget, RenderViewAndModelRendererForgetTheirDraws) {
    // Null models and empty world lists are enough for these rows: what counts is that the call
    // was recorded, not what it would have drawn.
    ExpectEachForgotten<host::FakeRenderView>(
        [](host::FakeEngine& e) -> host::FakeRenderView& { return e.renderView; },
        {
            {"a brush draw",
             [](auto&, auto& v) { v.DrawBrushModel(nullptr, nullptr, Vector(), QAngle(), false); }},
            {"a brush shadow", [](auto&, auto& v) { v.DrawBrushModelShadow(nullptr); }},
            {"a full-screen quad", [](auto&, auto& v) { v.DrawFullScreenQuad(nullptr, nullptr); }},
            {"a world draw", [](auto&, auto& v) { v.DrawWorldLists(WorldListInfo{}, 0, 0.0f); }},
            {"a translucent draw", [](auto&, auto& v) { v.DrawTranslucentSurfaces(WorldListInfo{}, -1, 0); }},
            {"a touched light",
             [](auto&, auto& v) {
                 // The light lives only until this function returns. The checks that follow ask
                 // whether something is held and do not look at the light itself.
                 dlight_t light{};
                 v.TouchLight(&light);
             }},
        });
    // The flex row passes the address of this one weight with a count of 1, so it must outlive the
    // whole table run.
    const float weight = 0.5f;
    // The "a call" row nests CreateInstance to get a handle for RemoveAllDecals, so it makes two
    // calls on the renderer.
    ExpectEachForgotten<host::FakeModelRender>(
        [](host::FakeEngine& e) -> host::FakeModelRender& { return e.modelRender; },
        {
            {"a call", [](auto&, auto& r) { r.RemoveAllDecals(r.CreateInstance(nullptr)); }},
            {"a decal", [](auto&, auto& r) { r.AddDecal(0xFFFF, Ray(), Vector(0, 0, 1), 0, 0, 0, 0); }},
            {"a draw", [](auto&, auto& r) { r.DrawModelEx(ModelRenderRecord{}); }},
            {"a shadow draw", [](auto&, auto& r) { r.DrawModelShadow(nullptr, 0, 0); }},
            {"a view target", [](auto&, auto& r) { r.SetViewTarget(Vector(1, 2, 3)); }},
            {"a flex hand-off", [&](auto&, auto& r) { r.SetFlexWeights(1, &weight); }},
        });
}

TEST(FakeForget, ModelTableTraceAndPhysicsForgetTheirLogs) {
    // The fade range counts as a record although a Set call writes it. A model added with
    // AddStudio is set-up instead and keeps its index over Forget, as WhatATestSetUpStays checks.
    ExpectEachForgotten<host::ModelTable>(
        [](host::FakeEngine& e) -> host::ModelTable& { return e.modelInfo; },
        {
            {"an index question", [](auto&, auto& t) { t.GetModelIndex("a.mdl"); }},
            {"a fade range", [](auto&, auto& t) { t.SetLevelScreenFadeRange(1, 2); }},
        });
    ExpectEachForgotten<host::TraceWorld>([](host::FakeEngine& e) -> host::TraceWorld& { return e.trace; },
                                          {
                                              {"a traced ray",
                                               [](auto&, auto& t) {
                                                   TraceResult trace;
                                                   t.TraceRay(Ray(), 0xFFFFFFFFu, nullptr, &trace);
                                               }},
                                          });
    // The environment is destroyed in the expression that creates it, so no live environment is
    // left behind and the record must come from the calls themselves.
    ExpectEachForgotten<host::FakePhysics>(
        [](host::FakeEngine& e) -> host::FakePhysics& { return e.physicsModule; },
        {
            {"a set-up call", [](auto&, auto& p) { p.DestroyEnvironment(p.CreateEnvironment()); }},
        });
}

TEST(FakeForget, EffectsForgetLightsDecalsAndTheirNumbering) {
    // "splat" is looked up in one row and added in another, each on its own engine, so a name that
    // was merely asked for has to count just as an added one does.
    ExpectEachForgotten<host::FakeEngineEffects>(
        [](host::FakeEngine& e) -> host::FakeEngineEffects& { return e.engineEffects; },
        {
            {"a dynamic light", [](auto&, auto& fx) { fx.CL_AllocDlight(1); }},
            {"an entity light", [](auto&, auto& fx) { fx.CL_AllocElight(1); }},
            {"a decal shot", [](auto&, auto& fx) { fx.DecalShoot(0, 0, nullptr, Vector(), QAngle()); }},
            {"a player decal",
             [](auto&, auto& fx) {
                 fx.PlayerDecalShoot(nullptr, 1, 0, nullptr, Vector(), QAngle(), Vector(), nullptr, 0, 1, 2,
                                     3, 4);
             }},
            {"a decal name looked up", [](auto&, auto& fx) { fx.Draw_DecalIndexFromName("splat"); }},
            {"a decal name added", [](auto&, auto& fx) { fx.AddDecal("splat"); }},
        });
}

TEST(FakeForget, SoundForgetsPlaysStopsCallsAndRestarts) {
    ExpectEachForgotten<host::FakeEngineSound>(
        [](host::FakeEngine& e) -> host::FakeEngineSound& { return e.engineSound; },
        {
            {"a play",
             [](auto&, auto& s) {
                 // A filter with no recipient added: the play must be recorded even if nobody
                 // would hear it.
                 C_RecipientFilter nobody;
                 s.EmitSound(nobody, 1, 0, "a.wav", 1.0f, 75, 0, 100, nullptr, nullptr, nullptr, true, 0.0f,
                             -1);
             }},
            {"a stop", [](auto&, auto& s) { s.StopSound(1, 0, "a.wav"); }},
            {"an effect call", [](auto&, auto& s) { s.SetPlayerSoundEffect(1, 2, true); }},
            {"a restart alone",
             [](auto&, auto& s) {
                 // Starting the same ambient sound a second time is what makes the restart.
                 s.EmitAmbientSound("a.wav", 1.0f, 100, 0, 0.0f);
                 s.EmitAmbientSound("a.wav", 1.0f, 100, 0, 0.0f);
                 // Takes the logged plays away so that the restart is all that is left to see.
                 // Without this line the row would pass on the plays alone, even if HoldsNothing
                 // ignored restarts.
                 s.ClearLog();
             }},
        });
}

TEST(FakeForget, EngineClientForgetsWhatTheClientAsked) {
    ExpectEachForgotten<host::FakeEngineClient>(
        [](host::FakeEngine& e) -> host::FakeEngineClient& { return e.engineClient; },
        {
            {"a command", [](auto&, auto& c) { c.ClientCmd("jump"); }},
            {"a server command", [](auto&, auto& c) { c.ServerCmd("say hi", false); }},
            {"a file copy", [](auto&, auto& c) { c.CopyLocalFile("a.txt", "b.txt"); }},
            {"a notify line", [](auto&, auto& c) { c.Con_NPrintf(1, "line"); }},
            {"a notify record",
             [](auto&, auto& c) {
                 NotifyPrintInfo info{1, 2.0f, {1, 1, 1}, false};
                 c.Con_NXPrintf(&info, "line");
             }},
            {"a key event", [](auto&, auto& c) { c.KeyEvent(1, 1); }},
            {"a material system named", [](auto& e, auto& c) { c.UseMaterialSystem(&e.materialSystem); }},
            {"a collision draw",
             [](auto&, auto& c) {
                 const Matrix3x4 transform;
                 c.DebugDrawPhysCollide(nullptr, nullptr, transform, 1, 2, 3, 4);
             }},
            {"an occluder switch", [](auto&, auto& c) { c.SetOccluderActive(3, true); }},
            {"an occlusion pair", [](auto&, auto& c) { c.SetOcclusionParameters(1.0f, 2.0f); }},
            {"a model loaded", [](auto&, auto& c) { c.LoadModel("models/a.mdl", false); }},
        });
}

TEST(FakeForget, GuiFakesForgetRequestsAndDraws) {
    ExpectEachForgotten<host::GuiSchemeService>(
        [](host::FakeEngine& e) -> host::GuiSchemeService& { return e.schemes; },
        {{"an image request", [](auto&, auto& s) { s.GetImage("hud/none", false); }}});
    ExpectEachForgotten<host::FakeGameUIFuncs>(
        [](host::FakeEngine& e) -> host::FakeGameUIFuncs& { return e.gameUIFuncs; },
        {{"a binding lookup", [](auto&, auto& f) { f.GetKeyCodeForBinding("+jump"); }}});
    // This fake is reached through the input fake and is not a direct member of the engine, so the
    // engine-wide pass also shows that the reset goes down into it.
    ExpectEachForgotten<host::FakeInputMethods>(
        [](host::FakeEngine& e) -> host::FakeInputMethods& { return e.input.InputMethods(); },
        {
            {"a language switch", [](auto&, auto& m) { m.OnChange(true); }},
            {"a candidate window", [](auto&, auto& m) { m.SetCandidateWindowPos(1, 2); }},
        });
    ExpectEachForgotten<host::ScreenCallLog>(
        [](host::FakeEngine& e) -> host::ScreenCallLog& { return e.screenCalls; },
        {{"a screen call", [](auto&, auto& log) { log.Add(host::ScreenCall{}); }}});
    // Posts, events, viewport, camera and listener calls each get their own row, so that one kind
    // missed by HoldsNothing cannot hide behind another.
    ExpectEachForgotten<host::FakeClientEngineTools>(
        [](host::FakeEngine& e) -> host::FakeClientEngineTools& { return e.tools; },
        {
            {"a post", [](auto&, auto& t) { t.PostToolMessage(1, nullptr); }},
            {"an event", [](auto&, auto& t) { t.PreRenderAllTools(); }},
            {"a viewport call",
             [](auto&, auto& t) {
                 int32_t x = 0, y = 0, w = 1, h = 1;
                 t.AdjustEngineViewport(x, y, w, h);
             }},
            {"a camera call",
             [](auto&, auto& t) {
                 Vector origin;
                 QAngle angles;
                 float fov = 90.0f;
                 t.SetupEngineView(origin, angles, fov);
             }},
            {"a listener call",
             [](auto&, auto& t) {
                 Vector origin;
                 QAngle angles;
                 t.SetupAudioState(origin, angles);
             }},
        });
    // Three rows make a web view. One deletes it, so the record must not need the view to be
    // alive. The other two call a view that stays, so HoldsNothing and Forget must look into live
    // views as well. The view itself is no record: HoldsNothing has to be true after Forget while
    // it still exists.
    ExpectEachForgotten<host::GuiSurface>(
        [](host::FakeEngine& e) -> host::GuiSurface& { return e.surface; },
        {
            {"a drawn rectangle", [](auto&, auto& s) { s.DrawFilledRect(0, 0, 4, 4); }},
            {"drawn text", [](auto&, auto& s) { s.DrawPrintText(u"ab", 2, 0); }},
            {"a coloured text",
             [](auto&, auto& s) {
                 // Takes the path through DrawingSurface and a format string, apart from the
                 // DrawPrintText call in the row before.
                 s.DrawingSurface().DrawColoredText(0, 0, 0, 255, 255, 255, 255, "%s", "x");
             }},
            {"a cursor shape", [](auto&, auto& s) { s.SetCursorShape(3); }},
            {"a sound", [](auto&, auto& s) { s.PlaySound("ui/click.wav"); }},
            {"an interface query", [](auto&, auto& s) { s.QueryInterface("absent"); }},
            {"an icon request", [](auto&, auto& s) { s.GetIconImageForFullPath("C:\\a.txt"); }},
            {"a revert notice", [](auto&, auto& s) { s.PrepareWindowRevert(1, 0); }},
            {"a deleted web view", [](auto&, auto& s) { s.DeleteWebView(s.CreateWebView(nullptr, 1)); }},
            {"a live web view's calls", [](auto&, auto& s) { s.CreateWebView(nullptr, 1)->SetShown(true); }},
            {"a live web view's address",
             [](auto&, auto& s) { s.CreateWebView(nullptr, 1)->OpenAddress("a"); }},
        });
}

TEST(FakeForget, EngineLogsOverlayAndGameEventsForgetTheirRecords) {
    // frameLog and materialLog share one type but are separate members of the engine, so each
    // needs its own run to show that the engine's reset clears both. The lines are pushed by hand,
    // since the log is its own interface.
    ExpectEachForgotten<host::CallLog>([](host::FakeEngine& e) -> host::CallLog& { return e.frameLog; },
                                       {{"a frame log line", [](auto&, auto& log) { log.push_back("mark"); }}});
    ExpectEachForgotten<host::CallLog>(
        [](host::FakeEngine& e) -> host::CallLog& { return e.materialLog; },
        {{"a material switch", [](auto&, auto& log) { log.push_back("UseMaterialSystem"); }}});
    ExpectEachForgotten<host::FakeDebugOverlay>(
        [](host::FakeEngine& e) -> host::FakeDebugOverlay& { return e.debugOverlay; },
        {
            {"a box", [](auto&, auto& o) { o.AddBoxOverlay(Vector(), Vector(), Vector(), QAngle(), 1, 2, 3, 4, 0.0f); }},
            {"a triangle",
             [](auto&, auto& o) { o.AddTriangleOverlay(Vector(), Vector(), Vector(), 1, 2, 3, 4, false, 0.0f); }},
            {"a line", [](auto&, auto& o) { o.AddLineOverlay(Vector(), Vector(), 1, 2, 3, false, 0.0f); }},
            {"a world text", [](auto&, auto& o) { o.AddTextOverlayRGB(Vector(), 0, 0.0f, 1, 2, 3, 4, "a"); }},
            {"a screen text", [](auto&, auto& o) { o.AddScreenText(0.5f, 0.5f, 0, 1.0f, 1, 2, 3, 4, "a"); }},
        });
    ExpectEachForgotten<host::FakeGameEventManager>(
        [](host::FakeEngine& e) -> host::FakeGameEventManager& { return e.gameEvents; },
        {{"a fired name",
          [](auto&, auto& g) {
              // The declaration is set-up and stays over Forget without counting as held, so the
              // record this row is about is the name fired on the next line.
              g.Declare("round_start", {});
              g.FireFromServer("round_start", {});
          }}});
}

// What a test set up stays: the fuzz targets' forget between inputs must not
// take the world the next input runs in.
TEST(FakeForget, WhatATestSetUpStays) {
    host::FakeEngine engine;
    host::FakeMaterial* material = engine.materialSystem.AddMaterial("a");
    // A variable is added to the material as well, to show that Forget goes no deeper into a kept
    // material than its lookups.
    material->AddVar("$frame")->SetFloatValue(2.0f);
    engine.materialSystem.AddTexture("t");
    engine.engineSound.SetDuration("a.wav", 1.5f);
    // Leaves both a logged play and a sound that is playing. Forget drops the first and must leave
    // the second, which the IsPlaying check below relies on.
    engine.engineSound.EmitAmbientSound("a.wav", 1.0f, 100, 0, 0.0f);
    engine.engineClient.SetLocalPlayerIndex(3);
    engine.gameUIFuncs.Bind("+jump", 32);
    engine.modelInfo.AddStudio("models/kept.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
    engine.gameEvents.Declare("round_start", {});
    tessel::IWebView* view = engine.surface.CreateWebView(nullptr, 1);
    // Taken before Forget so that the later comparison shows the model kept its index, and was not
    // merely found again under a new one. The question is itself logged, and so is one of the
    // records to be dropped.
    const int32_t kept = engine.modelInfo.GetModelIndex("models/kept.mdl");

    engine.Forget();

    // Compared by address, since a test may hold on to the pointer AddMaterial gave it: the same
    // object has to survive, not an equal one.
    EXPECT_EQ(engine.materialSystem.Material("a"), material);
    bool found = false;
    EXPECT_EQ(material->FindVar("$frame", &found, false)->GetFloatValue(), 2.0f);
    EXPECT_TRUE(found);
    // Checked against the error texture and not against null, as that is how a texture that had
    // been dropped would show.
    EXPECT_NE(engine.materialSystem.FindTexture("t", "", false), engine.materialSystem.ErrorTexture());
    EXPECT_EQ(engine.engineSound.GetSoundDuration("a.wav"), 1.5f);
    // The sound was started as "a.wav" but is asked for under "ambient/", the name the fake keeps
    // ambient sounds by.
    EXPECT_TRUE(engine.engineSound.IsPlaying("ambient/a.wav"));
    EXPECT_EQ(engine.engineClient.GetLocalPlayer(), 3);
    EXPECT_EQ(engine.gameUIFuncs.GetKeyCodeForBinding("+jump"), 32);
    EXPECT_EQ(engine.modelInfo.GetModelIndex("models/kept.mdl"), kept);
    // A true result here shows that the declaration made before Forget is still known.
    EXPECT_TRUE(engine.gameEvents.FireFromServer("round_start", {}));
    EXPECT_EQ(engine.surface.WebViewOf(1), view);
}

// Held things a caller must give back itself are not records: Forget
// leaves them, and HoldsNothing says so until they are given back.
TEST(FakeForget, HoldsNothingCountsWhatTheCallerMustGiveBack) {
    qmtest::FileSandbox sandbox;
    sandbox.Write("a.txt", "abc");
    host::FakeFileSystem& files = sandbox.files;
    const FsHandle file = files.Open("a.txt", "rb");
    ASSERT_NE(file, nullptr);
    // Clears the log of the Open first, so that the handle still open is the one thing that can
    // keep HoldsNothing false.
    files.Forget();
    EXPECT_FALSE(files.HoldsNothing()) << "an open file";
    files.Close(file);
    // Forgets once more after the Close, so that anything logged in between cannot fail the next
    // check and only a handle still held could.
    files.Forget();
    EXPECT_TRUE(files.HoldsNothing());

    host::FakeEngine engine;
    engine.gameEvents.Declare("round_start", {});
    // The event belongs to the caller from here until it is fired or freed.
    IGameEvent* event = engine.gameEvents.CreateEvent("round_start");
    ASSERT_NE(event, nullptr);
    engine.gameEvents.Forget();
    EXPECT_FALSE(engine.gameEvents.HoldsNothing()) << "an event neither fired nor freed";
    // Firing gives the event back, so it is no longer the caller's to use. The Forget after it
    // drops the record that the firing leaves.
    engine.gameEvents.FireEventClientSide(event);
    engine.gameEvents.Forget();
    EXPECT_TRUE(engine.gameEvents.HoldsNothing());
}

TEST(FakeForget, FileSystemForgetsEveryQuestionAndRequest) {
    // Same idea as Record, but made on a sandbox, whose folder really holds the a.txt that the
    // rows open and copy. There is a single pass, as no engine is involved.
    struct Case {
        const char* what;
        std::function<void(host::FakeFileSystem&)> make;
    };
    const Case cases[] = {
        {"an exists question", [](host::FakeFileSystem& f) { f.FileExists("a.txt"); }},
        {"an open question",
         [](host::FakeFileSystem& f) {
             // Closed at once: an open handle would keep HoldsNothing false even after Forget, and
             // the row would fail for the wrong reason.
             if (FsHandle file = f.Open("a.txt", "rb")) f.Close(file);
         }},
        {"a read alone",
         [](host::FakeFileSystem& f) {
             if (FsHandle file = f.Open("a.txt", "rb")) f.Close(file);
             // Opening the file leaves a question as well as a read; this clears the questions, so
             // the row fails if HoldsNothing does not look at reads.
             f.ClearQueryLogs();
         }},
        {"a presented file", [](host::FakeFileSystem& f) { f.PresentResourceFile("a.txt", "GAME"); }},
        {"a local copy", [](host::FakeFileSystem& f) { f.GetLocalCopy("a.txt"); }},
        {"a folder made", [](host::FakeFileSystem& f) { f.CreateDirHierarchy("made"); }},
        {"an asynchronous read",
         [](host::FakeFileSystem& f) {
             // The buffer is gone when this function returns, so the read must be over by then.
             // The abort comes before the service call so that the read does not complete, and the
             // handle is released last; what stays behind is the record of the request.
             char buffer[3];
             FileAsyncRequest request;
             request.fileName = "a.txt";
             request.data = buffer;
             request.bytes = 3;
             FileAsyncHandle handle = 0;
             if (f.AsyncRead(request, &handle)) {
                 f.AsyncAbort(handle);
                 f.ServiceAsyncReads();
                 f.AsyncRelease(handle);
             }
         }},
        {"a removal", [](host::FakeFileSystem& f) { f.RemoveFile("gone.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qmtest::FileSandbox sandbox;
        sandbox.Write("a.txt", "abc");
        // Writing a.txt through the sandbox must not count as a record, or the check after make
        // would prove nothing.
        ASSERT_TRUE(sandbox.files.HoldsNothing());
        c.make(sandbox.files);
        EXPECT_FALSE(sandbox.files.HoldsNothing());
        sandbox.files.Forget();
        EXPECT_TRUE(sandbox.files.HoldsNothing());
        // Works for every case, the removal included, because that row names "gone.txt", which was
        // never written, and leaves a.txt alone.
        const FsHandle file = sandbox.files.Open("a.txt", "rb");
        EXPECT_NE(file, nullptr) << "the files stay";
        if (file) sandbox.files.Close(file);
    }
}

}  // namespace
