// The game-system registry: order of the broadcasts, the model-cache lock
// around each call, the first failing Init, the map name, removal on
// destruction and the automatic systems' pending lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/gamesystem.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "support/testsupport.h"

namespace {

// Every hook appends "<name>.<hook>" to a shared log, and notes whether the
// model cache was locked exactly once while it ran.
struct CallLog {
    std::vector<std::string> calls;
    int unlockedCalls = 0;
    host::FakeMDLCache* cache = nullptr;

    void Note(const char* system, const char* hook) {
        calls.push_back(std::string(system) + "." + hook);
        if (!cache || cache->Depth() != 1) ++unlockedCalls;
    }
};

class RecordingSystem : public CBaseGameSystem {
public:
    RecordingSystem(CallLog& log, const char* name, bool initResult = true)
        : m_log(log), m_name(name), m_initResult(initResult) {}
    const char* Name() override { return m_name; }
    bool Init() override {
        m_log.Note(m_name, "Init");
        return m_initResult;
    }
    void Shutdown() override { m_log.Note(m_name, "Shutdown"); }
    void LevelInitBeforeEntities() override {
        m_log.Note(m_name, "LevelInitBeforeEntities");
        m_mapSeen = GameSystems_MapName() ? GameSystems_MapName() : "(null)";
    }
    void LevelInitAfterEntities() override { m_log.Note(m_name, "LevelInitAfterEntities"); }
    void LevelShutdownBeforeEntities() override { m_log.Note(m_name, "LevelShutdownBeforeEntities"); }
    void LevelShutdownAfterEntities() override { m_log.Note(m_name, "LevelShutdownAfterEntities"); }
    void OnGameSaved() override { m_log.Note(m_name, "OnGameSaved"); }
    void OnGameRestored() override { m_log.Note(m_name, "OnGameRestored"); }
    void CheckSelfRemoval() override { m_log.Note(m_name, "CheckSelfRemoval"); }

    std::string m_mapSeen;

private:
    CallLog& m_log;
    const char* m_name;
    bool m_initResult;
};

class RecordingPerFrameSystem : public CBaseGameSystemPerFrame {
public:
    RecordingPerFrameSystem(CallLog& log, const char* name) : m_log(log), m_name(name) {}
    const char* Name() override { return m_name; }
    bool Init() override {
        m_log.Note(m_name, "Init");
        return true;
    }
    void Shutdown() override { m_log.Note(m_name, "Shutdown"); }
    void CheckSelfRemoval() override { m_log.Note(m_name, "CheckSelfRemoval"); }
    // Claims not to run per frame: the registry must go by the type.
    bool RunsPerFrame() override { return false; }
    void PreRender() override { m_log.Note(m_name, "PreRender"); }
    void Update(float frameTime) override {
        m_log.Note(m_name, "Update");
        m_lastFrameTime = frameTime;
    }
    void FinishRender() override { m_log.Note(m_name, "FinishRender"); }

    float m_lastFrameTime = 0.0f;

private:
    CallLog& m_log;
    const char* m_name;
};

// Systems other tests of this program added stay in the lists (they are
// static objects); only this test's systems are looked at.
std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> kept;
    for (const std::string& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) kept.push_back(c);
    return kept;
}

class GameSystemRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedCache = g_pMDLCache;
        g_pMDLCache = &m_cache;
        m_log.cache = &m_cache;
    }
    void TearDown() override { g_pMDLCache = m_savedCache; }

    host::FakeMDLCache m_cache;
    CallLog m_log;
    IMDLCache* m_savedCache = nullptr;
};

TEST_F(GameSystemRegistry, BroadcastsRunForwardOrInReverseEachInsideItsOwnLock) {
    RecordingSystem a(m_log, "t1a");
    RecordingPerFrameSystem b(m_log, "t1b");
    RecordingSystem c(m_log, "t1c");
    GameSystems_Add(&a);
    GameSystems_Add(&b);
    GameSystems_Add(&c);

    ASSERT_TRUE(GameSystems_InitAll());
    GameSystems_LevelInitBeforeEntities("qm_anthill");
    GameSystems_LevelInitAfterEntities();
    GameSystems_OnSave();
    GameSystems_OnRestore();
    GameSystems_LevelShutdownBeforeEntities();
    GameSystems_LevelShutdownAfterEntities();
    GameSystems_ShutdownAll();

    const std::vector<std::string> expected = {
        "t1a.Init", "t1b.Init", "t1c.Init",
        "t1a.LevelInitBeforeEntities", "t1c.LevelInitBeforeEntities",
        "t1a.LevelInitAfterEntities", "t1c.LevelInitAfterEntities",
        "t1a.OnGameSaved", "t1c.OnGameSaved",
        "t1a.OnGameRestored", "t1c.OnGameRestored",
        "t1c.LevelShutdownBeforeEntities", "t1a.LevelShutdownBeforeEntities",
        "t1c.LevelShutdownAfterEntities", "t1a.LevelShutdownAfterEntities",
        "t1c.Shutdown", "t1b.Shutdown", "t1a.Shutdown"};
    EXPECT_EQ(Only(m_log.calls, "t1"), expected);
    EXPECT_EQ(m_log.unlockedCalls, 0);
    EXPECT_EQ(m_cache.Begins(), m_cache.Ends());
    EXPECT_EQ(m_cache.MaxDepth(), 1);
    EXPECT_EQ(m_cache.Unbalanced(), 0);
}

TEST_F(GameSystemRegistry, FrameUpdateChecksRemovalInReverseThenUpdatesPerFrameSystemsInOrder) {
    RecordingSystem a(m_log, "t2a");
    RecordingPerFrameSystem b(m_log, "t2b");
    RecordingPerFrameSystem c(m_log, "t2c");
    GameSystems_Add(&a);
    GameSystems_Add(&b);
    GameSystems_Add(&c);

    GameSystems_Update(0.25f);
    GameSystems_PreRenderAll();
    GameSystems_PostRenderAll();

    const std::vector<std::string> expected = {"t2c.CheckSelfRemoval", "t2b.CheckSelfRemoval",
                                               "t2a.CheckSelfRemoval", "t2b.Update",
                                               "t2c.Update",           "t2b.PreRender",
                                               "t2c.PreRender",        "t2b.FinishRender",
                                               "t2c.FinishRender"};
    EXPECT_EQ(Only(m_log.calls, "t2"), expected);
    EXPECT_FLOAT_EQ(b.m_lastFrameTime, 0.25f);
    EXPECT_EQ(m_log.unlockedCalls, 0);
    EXPECT_EQ(m_cache.Begins(), m_cache.Ends());
}

TEST_F(GameSystemRegistry, FirstFailingInitStopsThePassAndUndoesNothing) {
    RecordingSystem a(m_log, "t3a");
    RecordingSystem b(m_log, "t3b", false);
    RecordingSystem c(m_log, "t3c");
    GameSystems_Add(&a);
    GameSystems_Add(&b);
    GameSystems_Add(&c);

    EXPECT_FALSE(GameSystems_InitAll());
    EXPECT_EQ(Only(m_log.calls, "t3"), (std::vector<std::string>{"t3a.Init", "t3b.Init"}));
    // The lock taken for the failing call is released as well.
    EXPECT_EQ(m_cache.Begins(), m_cache.Ends());
    EXPECT_EQ(m_cache.Depth(), 0);
}

// A system that adds another from its Init: the new one is initialised in the
// same pass.
class AddingSystem : public CBaseGameSystem {
public:
    AddingSystem(CallLog& log, IGameSystem* toAdd) : m_log(log), m_toAdd(toAdd) {}
    bool Init() override {
        m_log.Note("t4adder", "Init");
        GameSystems_Add(m_toAdd);
        return true;
    }

private:
    CallLog& m_log;
    IGameSystem* m_toAdd;
};

TEST_F(GameSystemRegistry, SystemAddedDuringInitIsInitialisedInTheSamePass) {
    RecordingSystem late(m_log, "t4late");
    AddingSystem adder(m_log, &late);
    GameSystems_Add(&adder);
    ASSERT_TRUE(GameSystems_InitAll());
    EXPECT_EQ(Only(m_log.calls, "t4"), (std::vector<std::string>{"t4adder.Init", "t4late.Init"}));
}

TEST_F(GameSystemRegistry, MapNameIsACopyKeptOnlyWithinTheLevel) {
    RecordingSystem a(m_log, "t5a");
    GameSystems_Add(&a);
    EXPECT_EQ(GameSystems_MapName(), nullptr);

    char map[] = "qm_termite_mound";
    GameSystems_LevelInitBeforeEntities(map);
    map[0] = 'X';  // the registry keeps its own copy
    EXPECT_STREQ(GameSystems_MapName(), "qm_termite_mound");
    EXPECT_EQ(a.m_mapSeen, "qm_termite_mound");

    // A second level start replaces the name.
    GameSystems_LevelInitBeforeEntities("qm_wasp_nest");
    EXPECT_STREQ(GameSystems_MapName(), "qm_wasp_nest");

    GameSystems_LevelShutdownBeforeEntities();
    EXPECT_STREQ(GameSystems_MapName(), "qm_wasp_nest");
    GameSystems_LevelShutdownAfterEntities();
    EXPECT_EQ(GameSystems_MapName(), nullptr);
}

TEST_F(GameSystemRegistry, DestroyedSystemsLeaveBothListsAndDuplicatesHearEventsTwice) {
    RecordingSystem keeper(m_log, "t6keeper");
    GameSystems_Add(&keeper);
    {
        RecordingPerFrameSystem gone(m_log, "t6gone");
        GameSystems_Add(&gone);
    }
    // A system added twice stays listed once after its destructor removed
    // the first entry, so it lives as long as the lists do.
    static CallLog s_twiceLog;
    static RecordingSystem s_twice(s_twiceLog, "t6twice");
    GameSystems_Add(&s_twice);
    GameSystems_Add(&s_twice);

    GameSystems_Update(0.1f);
    GameSystems_LevelInitAfterEntities();
    EXPECT_EQ(Only(m_log.calls, "t6"),
              (std::vector<std::string>{"t6keeper.CheckSelfRemoval", "t6keeper.LevelInitAfterEntities"}));
    EXPECT_EQ(Only(s_twiceLog.calls, "t6"),
              (std::vector<std::string>{"t6twice.CheckSelfRemoval", "t6twice.CheckSelfRemoval",
                                        "t6twice.LevelInitAfterEntities", "t6twice.LevelInitAfterEntities"}));
}

// A system that destroys another while a pass runs: the pass must not read
// past the shortened list.
class DestroyingSystem : public CBaseGameSystem {
public:
    explicit DestroyingSystem(IGameSystem*& victim) : m_victim(victim) {}
    void LevelShutdownAfterEntities() override {
        delete m_victim;
        m_victim = nullptr;
    }
    void LevelInitAfterEntities() override {
        delete m_victim;
        m_victim = nullptr;
    }

private:
    IGameSystem*& m_victim;
};

TEST_F(GameSystemRegistry, PassesSurviveASystemLeavingTheListMidway) {
    IGameSystem* victim = new RecordingSystem(m_log, "t7victim");
    DestroyingSystem destroyer(victim);
    GameSystems_Add(&destroyer);
    GameSystems_Add(victim);
    // Forward: the destroyer runs first and removes the last entry.
    GameSystems_LevelInitAfterEntities();
    EXPECT_EQ(victim, nullptr);

    victim = new RecordingSystem(m_log, "t7victim");
    GameSystems_Add(victim);
    RecordingSystem tail(m_log, "t7tail");
    GameSystems_Add(&tail);
    // Reverse: tail, victim, then the destroyer removes the victim behind it.
    GameSystems_LevelShutdownAfterEntities();
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(Only(m_log.calls, "t7"),
              (std::vector<std::string>{"t7tail.LevelShutdownAfterEntities",
                                        "t7victim.LevelShutdownAfterEntities"}));
    EXPECT_EQ(m_cache.Begins(), m_cache.Ends());
}

// Automatic systems must be looked at in a process where the registry has
// not been initialised yet, so the scenario runs in a fresh child.
class AutoSystem : public CAutoGameSystem {
public:
    AutoSystem(std::vector<std::string>& log, const char* name) : CAutoGameSystem(name), m_log(log) {}
    bool Init() override {
        m_log.push_back(std::string(Name()) + ".Init");
        return true;
    }

private:
    std::vector<std::string>& m_log;
};

class AutoPerFrameSystem : public CAutoGameSystemPerFrame {
public:
    AutoPerFrameSystem(std::vector<std::string>& log, const char* name)
        : CAutoGameSystemPerFrame(name), m_log(log) {}
    bool Init() override {
        m_log.push_back(std::string(Name()) + ".Init");
        return true;
    }
    void Update(float) override { m_log.push_back(std::string(Name()) + ".Update"); }

private:
    std::vector<std::string>& m_log;
};

bool Check(bool condition, const char* what) {
    if (!condition) std::fprintf(stderr, "failed: %s\n", what);
    return condition;
}

void RunAutoSystemScenario() {
    host::FakeMDLCache cache;
    g_pMDLCache = &cache;
    std::vector<std::string> log;
    bool ok = true;
    {
        AutoSystem unnamed(log, nullptr);
        ok &= Check(std::string(unnamed.Name()) == "unnamed", "an automatic system without a name");
    }
    {
        CallLog explicitLog;
        explicitLog.cache = &cache;
        RecordingSystem first(explicitLog, "explicit");
        GameSystems_Add(&first);
        AutoSystem a(log, "a");
        AutoSystem b(log, "b");
        AutoSystem c(log, "c");
        AutoPerFrameSystem frame(log, "frame");
        // Also added by hand: taken in once, with one warning.
        GameSystems_Add(&b);
        qmtest::SpewCapture spew;
        ok &= Check(GameSystems_InitAll(), "InitAll");
        ok &= Check(spew.Text(SpewType::DevWarning) == "AutoGameSystem already added to game system list!!!\n",
                    "one duplicate warning");
        // Explicit additions first, then the pending systems newest first,
        // then the pending per-frame systems.
        ok &= Check(explicitLog.calls == std::vector<std::string>{"explicit.Init"}, "explicit system");
        ok &= Check(log == std::vector<std::string>{"b.Init", "c.Init", "a.Init", "frame.Init"},
                    "initialisation order");
        log.clear();
        // From now on an automatic system joins at once.
        AutoPerFrameSystem joined(log, "joined");
        GameSystems_Update(0.1f);
        ok &= Check(log == std::vector<std::string>{"frame.Update", "joined.Update"}, "per-frame updates");
    }
    std::fprintf(stderr, ok ? "scenario passed\n" : "scenario failed\n");
    std::_Exit(ok ? 0 : 1);
}

TEST(GameSystemAutoRegistration, PendingSystemsJoinAtInitAllAndLaterOnesAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunAutoSystemScenario(), ::testing::ExitedWithCode(0), "scenario passed");
}

// An automatic system destroyed before the registry took it in must not be
// left on the pending list.
void RunDeadPendingScenario() {
    host::FakeMDLCache cache;
    g_pMDLCache = &cache;
    std::vector<std::string> log;
    { AutoSystem shortLived(log, "short"); }
    AutoSystem survivor(log, "survivor");
    const bool ok = GameSystems_InitAll() && log == std::vector<std::string>{"survivor.Init"};
    std::fprintf(stderr, ok ? "scenario passed\n" : "scenario failed\n");
    std::_Exit(ok ? 0 : 1);
}

TEST(GameSystemAutoRegistration, SystemDestroyedWhilePendingIsForgotten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunDeadPendingScenario(), ::testing::ExitedWithCode(0), "scenario passed");
}

}  // namespace
