// Scene entities through the host: the server's "CSceneEntity" arrives
// through the network layer, its file comes from the engine's scene-file
// cache, and its facial events reach the actors' faces while it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "animation/c_baseflex.h"
#include "animation/c_sceneentity.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/stringtablehooks.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/scenenet.h"
#include "lattice/convar.h"
#include "support/testsupport.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/sceneactor.h"

extern ConVar scene_print;
extern ConCommand ravelin_status;

namespace {

using host::NetworkHandle;
using host::ServerScene;

using Names = std::vector<std::string>;

// Two actors; the worker smiles 0.1-0.5 and looks content 0.25-0.45, with a
// "NULL" expression and a line of speech; the queen looks stern 0.1-0.6.
const char* const kGreeting =
    "actor \"worker\"\n{\n channel \"face\"\n {\n"
    "  event flexanimation \"smile\"\n  {\n   time 0.1 0.5\n   flexanimations samples_use_time\n   {\n"
    "    \"jaw_drop\" range 0 1\n    {\n     0 1\n    }\n   }\n  }\n"
    "  event expression \"content\"\n  {\n   time 0.25 0.45\n   param \"worker\"\n   param2 \"content\"\n  "
    "}\n"
    "  event expression \"NULL\"\n  {\n   time 0.25 0.45\n  }\n"
    "  event speak \"line\"\n  {\n   time 0 1\n   param \"nest/line.wav\"\n  }\n"
    " }\n}\n"
    "actor \"queen\"\n{\n channel \"face\"\n {\n"
    "  event expression \"stern\"\n  {\n   time 0.1 0.6\n   param \"queen\"\n   param2 \"stern\"\n  }\n"
    " }\n}\n";

constexpr const char* kSceneName = "scenes/Worker/Greet.kcd";
constexpr int32_t kWorker = 1, kQueen = 2, kSceneSlot = 10;

std::vector<int32_t> g_Sleeps;
void RecordSleep(int32_t milliseconds) { g_Sleeps.push_back(milliseconds); }

class SceneEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClientEntityList().ReleaseAllEntities();
        qmtest::BindEngineInterfaces(engine);
        g_pSceneFileCache = &engine.sceneFiles;
        engine.globals.curtime = 3.0f;
        engine.globals.tickcount = 200;
        engine.globals.frametime = 0.1f;
        engine.sceneFiles.AddFile("scenes/worker/greet.kcd", kGreeting);
        C_SceneEntity::SetSleepFunction(&RecordSleep);
        scenes = engine.stringTables.CreateStringTable("Scenes");
        StringTables_Hook(&engine.stringTables, "Scenes");
        ASSERT_EQ(g_pStringTableScenes, scenes);
        scenes->AddString("");
        sceneIndex = scenes->AddString(kSceneName);
        // What the entry asked of the cache is not the entities'.
        ForgetCacheCalls();
        g_Sleeps.clear();
        worker = static_cast<C_SceneActor*>(net.CreateEntity("CSceneActor", kWorker, 5, {}));
        queen = static_cast<C_SceneActor*>(net.CreateEntity("CSceneActor", kQueen, 6, {}));
        ASSERT_TRUE(worker && queen);
    }
    void TearDown() override {
        for (int32_t i = 0; i < 16; ++i)
            if (ClientEntityList().GetClientNetworkable(i)) net.ReleaseEntity(i);
        C_SceneEntity::SetSleepFunction(nullptr);
        g_pStringTableScenes = nullptr;
        g_pSceneFileCache = nullptr;
        qmtest::UnbindEngineInterfaces();
        scene_print.SetString("0");
    }

    void ForgetCacheCalls() {
        host::FakeSceneFileCache& c = engine.sceneFiles;
        c.sizeCalls = c.copyCalls = c.loadingPolls = 0;
        c.sizeNames.clear();
        c.copyNames.clear();
    }
    ServerScene Scene(bool playing, std::vector<uint32_t> actors = {}) const {
        ServerScene s;
        s.stringIndex = sceneIndex;
        s.playing = playing;
        s.actors = actors.empty() ? std::vector<uint32_t>{NetworkHandle(kWorker, 5), NetworkHandle(kQueen, 6)}
                                  : actors;
        return s;
    }
    C_SceneEntity* Create(const ServerScene& s) {
        return static_cast<C_SceneEntity*>(
            net.CreateEntity("CSceneEntity", kSceneSlot, 1, host::SceneEntityProps(s)));
    }
    void Update(const ServerScene& s) {
        ASSERT_TRUE(net.UpdateEntity(kSceneSlot, host::SceneEntityProps(s)));
    }
    // Frames of the client think; each advances the clock by 0.1 s.
    static void Think(C_SceneEntity* e, int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) e->RunClientThink();
    }

    host::FakeEngine engine;
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    host::FakeNetworkStringTable* scenes = nullptr;
    int32_t sceneIndex = -1;
    C_SceneActor* worker = nullptr;
    C_SceneActor* queen = nullptr;
    qmtest::SpewCapture spew;
};

TEST_F(SceneEntityTest, ANewEntityLoadsItsFacialEventsAndThinksEveryFrame) {
    C_SceneEntity* e = Create(Scene(false));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(net.LastStats().unmatched, 0);
    EXPECT_EQ(net.LastStats().mismatched, 0);
    EXPECT_STREQ(e->GetClassTypeName(), "C_SceneEntity");
    ASSERT_EQ(e->m_hActorList.Count(), 2);
    EXPECT_EQ(e->m_hActorList[1], EHandle(kQueen, 6));

    // Size by the converted name, copy by the server's.
    EXPECT_EQ(engine.sceneFiles.sizeNames, Names{"scenes\\Worker\\Greet.kcd"});
    EXPECT_EQ(engine.sceneFiles.copyNames, Names{kSceneName});
    CChoreoScene* scene = e->GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->GetFileName(), "scenes\\Worker\\Greet.kcd");
    Names kept;
    for (int32_t i = 0; i < scene->GetNumEvents(); ++i) kept.push_back(scene->GetEvent(i)->GetName());
    EXPECT_EQ(kept, (Names{"smile", "content", "NULL", "stern"}));
    EXPECT_EQ(ClientThinkList()->GetNextThinkTime(e->GetThinkSlot()), CLIENT_THINK_ALWAYS);

    // Later updates never load again.
    Update(Scene(true));
    EXPECT_EQ(engine.sceneFiles.sizeCalls, 1);
}

// A name the server adds is handed to the scene-file cache at once, its size
// asked by the compiled name as the entity asks it; the client neither
// waits for the cache's read nor reads the file then: the entity that plays
// the scene later does both. A name the cache neither holds nor is reading
// is reported by name.
TEST_F(SceneEntityTest, AScenesEntryIsHandedToTheCacheWhenTheServerNamesIt) {
    engine.sceneFiles.AddFile("scenes/queen/taunt.kcd", kGreeting);
    engine.sceneFiles.SetLoadingPolls("scenes/queen/taunt.kcd", 3);
    spew.Clear();
    const int32_t taunt = scenes->AddString("scenes/queen/taunt.vcd");
    EXPECT_EQ(engine.sceneFiles.sizeNames, Names{"scenes\\queen\\taunt.kcd"});
    EXPECT_EQ(engine.sceneFiles.copyCalls, 0);
    EXPECT_TRUE(g_Sleeps.empty());
    EXPECT_EQ(spew.Text(SpewType::Warning), "");

    // The entity playing it waits for the cache and reads it.
    ServerScene s = Scene(false);
    s.stringIndex = taunt;
    C_SceneEntity* e = Create(s);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->GetScene(), nullptr);
    EXPECT_EQ(g_Sleeps, std::vector<int32_t>(3, 10));
    EXPECT_EQ(engine.sceneFiles.sizeNames.back(), "scenes\\queen\\taunt.kcd");
    EXPECT_EQ(engine.sceneFiles.copyNames, Names{"scenes/queen/taunt.vcd"});
    net.ReleaseEntity(kSceneSlot);

    // Known only as being read: the cache cannot tell its size yet.
    engine.sceneFiles.ClaimSize("scenes/queen/late.kcd", 0);
    engine.sceneFiles.SetLoadingPolls("scenes/queen/late.kcd", 1);
    const struct {
        const char* name;
        int32_t sizeCalls;
        const char* warning;
    } cases[] = {
        {"scenes/queen/late.kcd", 1, ""},
        {"scenes/queen/missing.kcd", 1,
         "Scene file \"scenes/queen/missing.kcd\" named by the server is not in the scene-file cache\n"},
        // Never handed to the cache at all.
        {"../outside.kcd", 0,
         "Ignoring scene name \"../outside.kcd\" from the server: not a relative game path\n"},
    };
    for (const auto& c : cases) {
        ForgetCacheCalls();
        spew.Clear();
        scenes->AddString(c.name);
        EXPECT_EQ(spew.Text(SpewType::Warning), c.warning) << c.name;
        EXPECT_EQ(engine.sceneFiles.sizeCalls, c.sizeCalls) << c.name;
        EXPECT_EQ(engine.sceneFiles.copyCalls, 0) << c.name;
    }
}

TEST_F(SceneEntityTest, AnEmptyEntryNeverLoads) {
    for (int32_t index : {7, 0}) {  // one the table does not have yet, an empty entry
        ServerScene s = Scene(true);
        s.stringIndex = index;
        C_SceneEntity* e = Create(s);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetScene(), nullptr);
        EXPECT_EQ(ClientThinkList()->GetNextThinkTime(e->GetThinkSlot()), CLIENT_THINK_NEVER);
        // The name turning up later changes nothing.
        while (scenes->GetNumStrings() <= 7)
            scenes->AddString("scenes/filler" + std::to_string(scenes->GetNumStrings()));
        ForgetCacheCalls();
        Update(s);
        Think(e, 3);
        EXPECT_EQ(e->GetScene(), nullptr);
        EXPECT_EQ(engine.sceneFiles.sizeCalls, 0) << index;
        EXPECT_TRUE(worker->Events().empty());
        net.ReleaseEntity(kSceneSlot);
    }
}

TEST_F(SceneEntityTest, FilesTheCacheCannotGiveLeaveNoScene) {
    const struct {
        const char* what;
        void (*arrange)(host::FakeSceneFileCache&);
        int32_t copies;
        const char* warning;
    } cases[] = {
        {"unknown", [](host::FakeSceneFileCache& c) { c.Clear(); }, 0, ""},
        {"copy fails", [](host::FakeSceneFileCache& c) { c.FailCopies(kSceneName); }, 1, ""},
        {"huge",
         [](host::FakeSceneFileCache& c) { c.ClaimSize(kSceneName, C_SceneEntity::kMaxSceneFileBytes + 1); },
         0,
         "C_SceneEntity: scene file scenes\\Worker\\Greet.kcd claims 16777217 bytes, more than the 16777216 "
         "a "
         "scene may have\n"},
        {"negative", [](host::FakeSceneFileCache& c) { c.ClaimSize(kSceneName, -5); }, 0, ""},
    };
    for (const auto& c : cases) {
        engine.sceneFiles.Clear();
        engine.sceneFiles.AddFile(kSceneName, kGreeting);
        c.arrange(engine.sceneFiles);
        spew.Clear();
        C_SceneEntity* e = Create(Scene(true));
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->GetScene(), nullptr) << c.what;
        EXPECT_EQ(engine.sceneFiles.copyCalls, c.copies) << c.what;
        EXPECT_EQ(spew.Text(SpewType::Warning), c.warning) << c.what;
        Think(e, 3);
        EXPECT_TRUE(worker->Events().empty()) << c.what;
        net.ReleaseEntity(kSceneSlot);
    }
}

TEST_F(SceneEntityTest, AFileStillLoadingIsWaitedForAtMostElevenSleeps) {
    const struct {
        int32_t loadingPolls;
        int32_t sleeps;
    } cases[] = {{0, 0}, {3, 3}, {20, 11}};
    for (const auto& c : cases) {
        engine.sceneFiles.SetLoadingPolls(kSceneName, c.loadingPolls);
        g_Sleeps.clear();
        const int32_t pollsBefore = engine.sceneFiles.loadingPolls;
        C_SceneEntity* e = Create(Scene(false));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(g_Sleeps, std::vector<int32_t>(c.sleeps, 10)) << c.loadingPolls;
        EXPECT_EQ(engine.sceneFiles.loadingPolls - pollsBefore, std::min(c.loadingPolls + 1, 11))
            << c.loadingPolls;
        // Waiting in vain still reads what the cache has.
        EXPECT_NE(e->GetScene(), nullptr) << c.loadingPolls;
        net.ReleaseEntity(kSceneSlot);
    }
}

TEST_F(SceneEntityTest, PlayingHandsStartsAndEndsToTheActors) {
    C_SceneEntity* e = Create(Scene(true));
    ASSERT_NE(e, nullptr);
    // Playback starts an event on the step that leaves a time inside it.
    Think(e, 3);  // from 0.1: smile and stern started
    EXPECT_EQ(worker->Events(), Names{"smile"});
    EXPECT_EQ(queen->Events(), Names{"stern"});
    Think(e, 2);  // from 0.3: content started
    EXPECT_EQ(worker->Events(), (Names{"smile", "content"}));
    Think(e, 5);  // by 0.8: everything ended, nothing fast or cancelled
    EXPECT_TRUE(worker->Events().empty());
    EXPECT_TRUE(queen->Events().empty());
    Names ended = worker->ended;
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (Names{"content", "smile"}));
    EXPECT_EQ(queen->ended, Names{"stern"});
}

TEST_F(SceneEntityTest, ScenePrintChoosesWhetherEventsAreTraced) {
    const struct {
        const char* level;
        bool printed;
    } cases[] = {{"0", false}, {"2", false}, {"1", true}, {"3", true}, {"-1", true}};
    for (const auto& c : cases) {
        scene_print.SetString(c.level);
        spew.Clear();
        C_SceneEntity* e = Create(Scene(true));
        ASSERT_NE(e, nullptr);
        Think(e, 10);
        const std::string text = spew.Text(SpewType::Message);
        if (!c.printed) {
            EXPECT_EQ(text, "") << c.level;
        } else {
            auto count = [&](const std::string& what) {
                int32_t n = 0;
                for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
                return n;
            };
            EXPECT_EQ(count(":  start "), 3) << c.level;
            EXPECT_EQ(count(":  finish "), 3) << c.level;
            EXPECT_EQ(count(":  ignored "), 1) << c.level;
            EXPECT_NE(text.find("   3.000[200] cl:  scenes/Worker/Greet.kcd :     0.10:  start "),
                      std::string::npos)
                << text;
        }
        net.ReleaseEntity(kSceneSlot);
    }
}

TEST_F(SceneEntityTest, AnActorPastTheListWaitsUntilTheListGrows) {
    C_SceneEntity* e = Create(Scene(true, {NetworkHandle(kWorker, 5)}));
    ASSERT_NE(e, nullptr);
    Think(e, 3);  // stern starts, but its actor has no entity yet
    EXPECT_EQ(e->QueuedStartCount(), 1);
    EXPECT_TRUE(queen->Events().empty());
    Think(e, 2);  // still waiting, queued once
    EXPECT_EQ(e->QueuedStartCount(), 1);

    Update(Scene(true));
    Think(e, 1);
    EXPECT_EQ(e->QueuedStartCount(), 0);
    EXPECT_EQ(queen->Events(), Names{"stern"});

    // A handle of no entity arrives as none.
    Update(Scene(true, {NetworkHandle(kWorker, 5), host::kNoNetworkHandle}));
    ASSERT_EQ(e->m_hActorList.Count(), 2);
    EXPECT_FALSE(e->m_hActorList[1].IsValid());
}

TEST_F(SceneEntityTest, PausingHoldsTheClockAndAForcedTimeMovesIt) {
    C_SceneEntity* e = Create(Scene(true));
    ASSERT_NE(e, nullptr);
    Think(e, 2);
    EXPECT_NEAR(e->GetCurrentTime(), 0.2f, 1e-6f);
    ServerScene paused = Scene(true);
    paused.paused = true;
    Update(paused);
    Think(e, 3);
    EXPECT_NEAR(e->GetCurrentTime(), 0.2f, 1e-6f);
    EXPECT_NEAR(e->GetScene()->GetTime(), 0.1f, 1e-6f);
    Update(Scene(true));
    Think(e, 1);
    EXPECT_NEAR(e->GetCurrentTime(), 0.3f, 1e-6f);

    ServerScene forced = Scene(true);
    forced.sendForceTime = true;
    forced.forceTime = 5.0f;
    Update(forced);
    EXPECT_EQ(e->GetCurrentTime(), 5.0f);
    EXPECT_EQ(e->m_flForceClientTime, 5.0f);
}

TEST_F(SceneEntityTest, TogglingPlaybackClearsTheActorsAndRewinds) {
    C_SceneEntity* e = Create(Scene(true));
    ASSERT_NE(e, nullptr);
    Think(e, 5);  // smile, content and stern running
    ASSERT_EQ(worker->Events(), (Names{"smile", "content"}));

    Update(Scene(false));
    EXPECT_TRUE(worker->Events().empty());
    EXPECT_TRUE(queen->Events().empty());
    EXPECT_EQ(worker->ended, (Names{"content", "smile"}));
    EXPECT_EQ(queen->ended, Names{"stern"});
    // The earliest time a scene reports is never after 0.
    EXPECT_EQ(e->GetScene()->GetTime(), 0.0f);
    // Stopped, the think does nothing and the clock stands.
    Think(e, 2);
    EXPECT_TRUE(worker->Events().empty());
    EXPECT_NEAR(e->GetCurrentTime(), 0.5f, 1e-6f);

    // Started again (the scene's clock moved meanwhile): rewound once more,
    // and the thinks replay from the earliest time up to the entity's clock,
    // here forced to 0.3.
    worker->ended.clear();
    e->GetScene()->SetTime(0.3f);
    ServerScene again = Scene(true);
    again.sendForceTime = true;
    again.forceTime = 0.3f;
    Update(again);
    EXPECT_EQ(e->GetScene()->GetTime(), 0.0f);
    EXPECT_TRUE(worker->ended.empty());
    Think(e, 2);
    EXPECT_EQ(worker->Events(), (Names{"smile", "content"}));
    EXPECT_EQ(queen->Events(), Names{"stern"});
}

TEST_F(SceneEntityTest, TheStatusCommandAsksTheCache) {
    ravelin_status.Invoke();
    EXPECT_EQ(engine.sceneFiles.statusPrints, 1);
    EXPECT_EQ(spew.Text(SpewType::Message), "Scene file cache: 1 files, " +
                                                std::to_string(std::string(kGreeting).size()) +
                                                " bytes, 0 loading\n");
}

}  // namespace
