// The client started, run through levels and shut down the way the engine
// does it: through its export, with the host's engine objects. Every test
// loads its own copy of the module, so each start-up begins from the state
// the module has when it is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "host/hostmodule.h"
#include "freshclient.h"
#include "host/session.h"
#include "plinth/commandline.h"
#include "plinth/memalloc.h"
#include "support/testsupport.h"

namespace {

using testhost::FreshClient;

class ClientLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        CommandLine_Plinth()->SetCommandLine("qmhost");
        m_engine = std::make_unique<host::FakeEngine>();
        m_client = std::make_unique<FreshClient>();
        ASSERT_TRUE(m_client->Loaded()) << m_client->Error();
    }
    // The module goes before the engine objects it may still point at.
    void TearDown() override {
        m_client.reset();
        m_engine.reset();
    }

    // The module's "cl_predict" as the engine's console shows it.
    std::string PredictValue() {
        host::CvarEntry entry;
        return m_engine->console.Describe("cl_predict", entry) ? entry.value : "(absent)";
    }

    std::unique_ptr<host::FakeEngine> m_engine;
    std::unique_ptr<FreshClient> m_client;
};

TEST_F(ClientLifecycle, StartUpBindsEveryInterfaceInOrderAndSucceeds) {
    ASSERT_EQ(m_client->Init(*m_engine), 1);
    EXPECT_EQ(m_engine->app.Log(), host::FakeEngine::StartupBindingOrder());
    EXPECT_EQ(m_engine->physics.Log(), host::FakeEngine::PhysicsBindingOrder());
    EXPECT_EQ(m_engine->surface.Queries(), std::vector<std::string>{"MatSystemSurface005"});
    EXPECT_EQ(m_engine->toolkit.Connects(), 1);
    EXPECT_EQ(m_engine->toolkit.LastFactoryCount(), 1);
    // The client object's own variables and the prediction switch.
    for (const char* name : {"cl_team", "cl_class", "showparticlecounts", "cl_predict"}) {
        host::CvarEntry entry;
        ASSERT_TRUE(m_engine->console.Describe(name, entry)) << name;
        EXPECT_TRUE(entry.flags & 0x8) << name << " carries the client's registration mark";
    }
    host::CvarEntry team;
    ASSERT_TRUE(m_engine->console.Describe("cl_team", team));
    EXPECT_EQ(team.flags, 0x280 | 0x8);
    EXPECT_EQ(team.defaultValue, "default");
    EXPECT_EQ(team.help, "Default team when joining a game");
    // Eleven game systems and the self-registering dirty partition list,
    // data-object tables, physics system, expression-file cache, ragdoll
    // retirement, sound-envelope controller, prop data, pixel visibility,
    // glow overlays, decal emitter system, near-miss timer, shared
    // particle emitters, rain test volume and caption block manager, each
    // initialised inside its own lock.
    EXPECT_EQ(m_engine->modelCache.Begins(), 25);
    EXPECT_EQ(m_engine->modelCache.Ends(), 25);
    EXPECT_EQ(m_engine->modelCache.MaxDepth(), 1);
    // The sound emitter system started the sound-script module.
    EXPECT_EQ(m_engine->soundEmitter.Inits(), 1);
    // The voice status hangs below the engine's client-module panel.
    EXPECT_NE(std::find(m_engine->engineTessel.PanelsAsked().begin(),
                        m_engine->engineTessel.PanelsAsked().end(), ENGINE_PANEL_CLIENT_MODULE),
              m_engine->engineTessel.PanelsAsked().end());
    EXPECT_EQ((*m_client)->Shutdown(), 0);
}

struct RefusalCase {
    const char* refused;
    bool physicsFactory;  // refused by the physics factory
    bool surface;         // refused by the GUI surface service
    // Start-up stops at the given occurrence of this name in the full order;
    // empty for the physics cases, which ask everything first.
    const char* lastAsked;
    int occurrence;
    bool consoleRegistered;
    bool gameSystemsStarted;
};

// Every interface start-up cannot do without. Interfaces the utility library
// connects are checked later, so start-up asks further names before it gives
// up on them.
const RefusalCase kRefusals[] = {
    {"VEngineClient012", false, false, "VEngineClient012", 1, false, false},
    {"VEngineModel012", false, false, "VEngineModel012", 1, false, false},
    {"VEngineEffects001", false, false, "VEngineEffects001", 1, false, false},
    {"EngineTraceClient003", false, false, "EngineTraceClient003", 1, false, false},
    {"VEngineRenderView012", false, false, "VEngineRenderView012", 1, false, false},
    {"VDebugOverlay003", false, false, "VDebugOverlay003", 1, false, false},
    {"VDataCache003", false, false, "VDataCache003", 1, false, false},
    {"MDLCache004", false, false, "MDLCache004", 1, false, false},
    {"VModelInfoClient003", false, false, "VModelInfoClient003", 1, false, false},
    {"VEngineTessel001", false, false, "VEngineTessel001", 1, false, false},
    {"VEngineClientStringTable001", false, false, "VEngineClientStringTable001", 1, false, false},
    {"SpatialPartition001", false, false, "SpatialPartition001", 1, false, false},
    {"VEngineShadowMgr002", false, false, "VEngineShadowMgr002", 1, false, false},
    {"StaticPropMgrClient004", false, false, "StaticPropMgrClient004", 1, false, false},
    {"IEngineSoundClient003", false, false, "IEngineSoundClient003", 1, false, false},
    {"VFileSystem017", false, false, "VFileSystem017", 2, false, false},
    {"VEngineRandom001", false, false, "VEngineRandom001", 1, false, false},
    {"VENGINE_GAMEUIFUNCS_VERSION004", false, false, "VENGINE_GAMEUIFUNCS_VERSION004", 1, false, false},
    {"GAMEEVENTSMANAGER002", false, false, "GAMEEVENTSMANAGER002", 1, false, false},
    {"VSoundEmitter002", false, false, "VSoundEmitter002", 1, false, false},
    {"COLORCORRECTION_VERSION_1", false, false, "VSoundEmitter002", 1, false, false},
    // After the twenty above were bound, before any console variable.
    {"InputSystemVersion001", false, false, "InputSystemVersion001", 2, false, false},
    {"VAvi001", false, false, "VAvi001", 1, false, false},
    {"Ravelin001", false, false, "Ravelin001", 1, false, false},
    {"MaterialSystemHardwareConfig012", false, false, "VMaterialSystemStub001", 1, false, false},
    // The GUI toolkit's services are asked after the console is registered.
    {"TESSEL_itessel007", false, false, "VFileSystem017", 3, true, false},
    {"TESSEL_Panel009", false, false, "VFileSystem017", 3, true, false},
    {"TESSEL_Surface030", false, false, "VFileSystem017", 3, true, false},
    {"TESSEL_Scheme010", false, false, "VFileSystem017", 3, true, false},
    {"TESSEL_System010", false, false, "VFileSystem017", 3, true, false},
    {"TESSEL_Input005", false, false, "VFileSystem017", 3, true, false},
    {"TESSEL_Localize003", false, false, "VFileSystem017", 3, true, false},
    {"TESSEL_InputInternal001", false, false, "TESSEL_InputInternal001", 1, true, false},
    // Asked of the surface, after the toolkit's services, before the game
    // systems start.
    {"MatSystemSurface005", false, true, "TESSEL_InputInternal001", 1, true, false},
    // The tool framework binds its tools as the game systems start.
    {"VCLIENTENGINETOOLS001", false, false, "VCLIENTENGINETOOLS001", 1, true, true},
    // The physics module comes after the game systems have started.
    {"Dravix031", true, false, "", 0, true, true},
    {"DravixSurfaceProps001", true, false, "", 0, true, true},
    {"DravixCollision007", true, false, "", 0, true, true},
};

// The sound-script module's start is the sound emitter system's: when it
// fails, start-up fails once the game systems have started, before the
// physics module is asked for.
TEST(ClientStartupRefusals, SoundEmitterFailingItsStartStopsStartUp) {
    CommandLine_Plinth()->SetCommandLine("qmhost");
    auto engine = std::make_unique<host::FakeEngine>();
    engine->soundEmitter.SetFailInit(true);
    {
        FreshClient client;
        ASSERT_TRUE(client.Loaded()) << client.Error();
        EXPECT_EQ(client.Init(*engine), 0);
        EXPECT_EQ(engine->soundEmitter.Inits(), 1);
        EXPECT_GT(engine->modelCache.Begins(), 0);
        EXPECT_EQ(engine->modelCache.Begins(), engine->modelCache.Ends());
        EXPECT_TRUE(engine->physics.Log().empty());
    }
}

// The full order cut after the given occurrence of a name.
std::vector<std::string> OrderUpTo(const char* name, int occurrence) {
    const std::vector<std::string>& full = host::FakeEngine::StartupBindingOrder();
    std::vector<std::string> prefix;
    int seen = 0;
    for (const std::string& asked : full) {
        prefix.push_back(asked);
        if (asked == name && ++seen == occurrence) return prefix;
    }
    return full;
}

TEST(ClientStartupRefusals, AMissingRequiredInterfaceStopsStartUpAtItsStep) {
    CommandLine_Plinth()->SetCommandLine("qmhost");
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.refused);
        auto engine = std::make_unique<host::FakeEngine>();
        if (c.physicsFactory)
            engine->physics.Refuse(c.refused);
        else if (c.surface)
            engine->surface.Refuse(true);
        else
            engine->app.Refuse(c.refused);
        {
            FreshClient client;
            ASSERT_TRUE(client.Loaded()) << client.Error();
            EXPECT_EQ(client.Init(*engine), 0);

            if (c.physicsFactory) {
                EXPECT_EQ(engine->app.Log(), host::FakeEngine::StartupBindingOrder());
            } else {
                EXPECT_EQ(engine->app.Log(), OrderUpTo(c.lastAsked, c.occurrence));
            }
            EXPECT_EQ(engine->console.Count() > 0, c.consoleRegistered);
            EXPECT_EQ(engine->modelCache.Begins() > 0, c.gameSystemsStarted);
            EXPECT_EQ(engine->modelCache.Begins(), engine->modelCache.Ends());
            if (c.physicsFactory) {
                const std::vector<std::string>& order = host::FakeEngine::PhysicsBindingOrder();
                const auto stop = std::find(order.begin(), order.end(), std::string(c.refused));
                EXPECT_EQ(engine->physics.Log(), std::vector<std::string>(order.begin(), stop + 1));
            } else {
                EXPECT_TRUE(engine->physics.Log().empty());
            }
            // The surface is asked for only once the toolkit is connected; the game
            // systems start after it.
            EXPECT_EQ(engine->surface.Queries().empty(),
                      !c.surface && !c.physicsFactory && !c.gameSystemsStarted);
        }
    }
}

TEST_F(ClientLifecycle, LevelStartSwitchesPredictionOnceAndBothLevelCallsAreIdempotent) {
    m_engine->globals.maxClients = 1;
    ASSERT_EQ(m_client->Init(*m_engine), 1);
    EXPECT_EQ(PredictValue(), "1");

    (*m_client)->LevelInitBeforeEntities("qm_anthill");
    EXPECT_EQ(m_engine->engineClient.Commands(), std::vector<std::string>{"cl_predict 0"});
    EXPECT_EQ(PredictValue(), "0");
    const int locksAfterStart = m_engine->modelCache.Begins();

    // A second start without an end does nothing at all.
    m_engine->console.Execute("cl_predict 1");
    (*m_client)->LevelInitBeforeEntities("qm_anthill");
    EXPECT_EQ(m_engine->engineClient.Commands().size(), 1u);
    EXPECT_EQ(m_engine->modelCache.Begins(), locksAfterStart);

    (*m_client)->LevelInitAfterEntities();
    (*m_client)->ShutdownLevel();
    EXPECT_EQ(m_engine->inputSystem.StopRumbles(), 1);
    (*m_client)->ShutdownLevel();
    EXPECT_EQ(m_engine->inputSystem.StopRumbles(), 1);

    // A multiplayer level with prediction off turns it back on.
    m_engine->globals.maxClients = 16;
    m_engine->console.Execute("cl_predict 0");
    m_engine->engineClient.ClearCommands();
    (*m_client)->LevelInitBeforeEntities("qm_wasp_nest");
    EXPECT_EQ(m_engine->engineClient.Commands(), std::vector<std::string>{"cl_predict 1"});
    EXPECT_EQ(PredictValue(), "1");
    (*m_client)->ShutdownLevel();

    EXPECT_EQ((*m_client)->Shutdown(), 0);
    EXPECT_EQ(m_engine->modelCache.Begins(), m_engine->modelCache.Ends());
    EXPECT_EQ(m_engine->modelCache.Unbalanced(), 0);
}

TEST_F(ClientLifecycle, ShutdownLeavesOnlyWhatIsKeptUntilUnload) {
    const MemAllocStats before = g_pMemAlloc->GetTagStats("client");
    ASSERT_EQ(m_client->Init(*m_engine), 1);
    const MemAllocStats started = g_pMemAlloc->GetTagStats("client");
    // The world entity, the voice status and the client root panel at least.
    EXPECT_GE(started.liveBlocks, before.liveBlocks + 3);

    host::FakeMaterial* fog = m_engine->materialSystem.Material("particle/screenspace_fog");
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->References(), 1);

    for (const char* map : {"qm_anthill", "qm_termite_mound"}) {
        (*m_client)->LevelInitBeforeEntities(map);
        (*m_client)->LevelInitAfterEntities();
        (*m_client)->ShutdownLevel();
    }
    EXPECT_EQ(g_pMemAlloc->GetTagStats("client").liveBlocks, started.liveBlocks);

    EXPECT_EQ((*m_client)->Shutdown(), 0);
    const MemAllocStats after = g_pMemAlloc->GetTagStats("client");
    // Kept until unload: the storage of the save/restore block set's handler
    // list, the start-up hooks' lists and the game's viewport (see the
    // constant); the game-system lists were made at load and only grew in
    // place.
    EXPECT_EQ(after.liveBlocks, before.liveBlocks + host::kClientBlocksKeptUntilUnload);
    EXPECT_EQ(fog->References(), 0);
}

}  // namespace
