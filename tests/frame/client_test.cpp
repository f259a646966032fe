// The client interface object inside the module: the level events against
// the host's engine objects, material precaching, the class-list chain, and
// one whole start-up and shutdown with the save/restore block set watched.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "effects/c_basetempentity.h"
#include "effects/clientsideeffects.h"
#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"
#include "entities/c_baseentity.h"
#include "entities/c_world.h"
#include "entities/collisionproperty.h"
#include "entities/physics.h"
#include "frame/cdll_client_int.h"
#include "frame/gaussianstream.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/prediction.h"
#include "frame/recvprops.h"
#include "frame/saveblocks.h"
#include "frame/saverestore.h"
#include "game/ui/music.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/fakesurfaceprops.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/commandline.h"
#include "plinth/osstandins.h"
#include "render/spritematerialbinding.h"
#include "render/viewsetup.h"
#include "support/testsupport.h"
#include "testentities.h"

namespace {

// Points the module's engine pointers at a fresh set of host objects, as
// start-up would, without running start-up.
class ClientLevelEvents : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        g_pGlobals = &m_engine->globals;
        g_pEngineClient = &m_engine->engineClient;
        g_pMDLCache = &m_engine->modelCache;
        g_pEngineInputSystem = &m_engine->inputSystem;
        g_pMaterialSystem = materials = &m_engine->materialSystem;
        g_pCVar = cvar = &m_engine->console;
        m_engine->console.RegisterConCommandBase(&cl_predict);
        cl_predict.SetIntValue(1);
        g_bLevelInitialized = false;
        // The network stages turn it back on every frame; no frame runs here.
        C_BaseEntity::SetAbsRecomputeEnabled(true);
    }
    void TearDown() override {
        if (g_bLevelInitialized) m_client->ShutdownLevel();
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        g_pMDLCache = nullptr;
        g_pEngineInputSystem = nullptr;
        DisconnectPlatformLibraries();
        DisconnectUtilityLibraries();
        m_engine.reset();
    }

    CQXClient* m_client = CQXClient_Get();
    std::unique_ptr<host::FakeEngine> m_engine;
};

TEST_F(ClientLevelEvents, ServerMadeTempEntitiesLiveUntilTheNextLevelStart) {
    NetClassEntry* base = ClientClassList_Head();
    while (base && std::string(base->GetName()) != "CBaseTempEntity") base = base->m_pNext;
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base->m_pCreateFn(3, 1), nullptr);
    ASSERT_NE(base->m_pCreateFn(4, 1), nullptr);
    auto count = [] {
        int n = 0;
        for (C_BaseTempEntity* te = g_DynamicTempEntityList; te; te = te->GetNextDynamic()) ++n;
        return n;
    };
    // The HUD update's check every frame keeps them.
    for (int frame = 0; frame < 3; ++frame) C_BaseTempEntity::ExpireDynamicTempEnts();
    EXPECT_EQ(count(), 2);
    m_client->LevelInitBeforeEntities("qm_anthill");
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(g_DynamicTempEntityList, nullptr);
}

struct PredictionCase {
    int32_t slots;
    bool spectatorTV;
    int32_t predictBefore;
    const char* command;  // null: none
};

TEST_F(ClientLevelEvents, LevelStartTurnsPredictionOffWhereItCannotHelpAndOnWhereItCan) {
    const PredictionCase cases[] = {
        {1, false, 1, "cl_predict 0"}, {1, false, 0, nullptr},  {0, false, 1, "cl_predict 0"},
        {2, false, 0, "cl_predict 1"}, {2, false, 1, nullptr},  {32, false, 0, "cl_predict 1"},
        {8, true, 1, "cl_predict 0"},  {8, true, 0, nullptr},   {1, true, 0, nullptr},
        {1, true, 5, "cl_predict 0"},  {8, false, -1, nullptr},
    };
    for (const PredictionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.slots << " slots, spectator TV " << c.spectatorTV
                                          << ", cl_predict " << c.predictBefore);
        m_engine->globals.maxClients = c.slots;
        m_engine->engineClient.SetSpectatorTV(c.spectatorTV);
        m_engine->engineClient.ClearCommands();
        cl_predict.SetIntValue(c.predictBefore);

        m_client->LevelInitBeforeEntities("qm_anthill");
        const std::vector<std::string> expected =
            c.command ? std::vector<std::string>{c.command} : std::vector<std::string>{};
        EXPECT_EQ(m_engine->engineClient.Commands(), expected);

        // The engine ran the command: a second start, even after the value
        // flipped back, issues nothing while the level lasts.
        cl_predict.SetIntValue(c.predictBefore);
        m_client->LevelInitBeforeEntities("qm_anthill");
        EXPECT_EQ(m_engine->engineClient.Commands(), expected);
        m_client->ShutdownLevel();
    }
}

TEST_F(ClientLevelEvents, LevelCallsAreIdempotentThroughTheInLevelFlag) {
    // An end without a start does nothing.
    m_client->ShutdownLevel();
    EXPECT_EQ(m_engine->inputSystem.StopRumbles(), 0);

    m_client->LevelInitBeforeEntities("qm_anthill");
    EXPECT_TRUE(g_bLevelInitialized);
    const int locks = m_engine->modelCache.Begins();
    m_client->LevelInitBeforeEntities("qm_anthill");
    EXPECT_EQ(m_engine->modelCache.Begins(), locks);

    EXPECT_TRUE(C_BaseEntity::IsAbsRecomputeEnabled());
    m_client->ShutdownLevel();
    EXPECT_FALSE(g_bLevelInitialized);
    EXPECT_FALSE(C_BaseEntity::IsAbsRecomputeEnabled());
    EXPECT_EQ(m_engine->inputSystem.StopRumbles(), 1);
    m_client->ShutdownLevel();
    EXPECT_EQ(m_engine->inputSystem.StopRumbles(), 1);
    EXPECT_EQ(m_engine->modelCache.Begins(), m_engine->modelCache.Ends());
}

TEST_F(ClientLevelEvents, HookedMaterialsTablePrecachesEachEntryAndFlagsTheChange) {
    host::FakeMaterial* acid = m_engine->materialSystem.AddMaterial("effects/acid_splash");
    host::FakeNetworkStringTable* table = m_engine->stringTables.CreateStringTable("Materials");
    g_pStringTables = &m_engine->stringTables;
    m_client->LevelInitBeforeEntities("qm_anthill");
    // The name is compared without regard to case.
    m_client->HookStringTable("materials");
    g_bMaterialsChanged = false;
    table->AddString("effects/acid_splash.kmt");
    EXPECT_EQ(acid->References(), 1);
    EXPECT_TRUE(g_bMaterialsChanged);
    // A name that would leave the game's folders never reaches the material system.
    g_bMaterialsChanged = false;
    {
        qmtest::SpewCapture spew;
        table->AddString("../../secret");
    }
    EXPECT_TRUE(g_bMaterialsChanged);
    m_client->ShutdownLevel();
    EXPECT_EQ(acid->References(), 0);
    g_pStringTables = nullptr;
}

TEST(ClientObject, AnswersTheNetworkingTablesItOwns) {
    EXPECT_EQ(CQXClient_Get()->GetClientClassList(), ClientClassList_Head());
    EXPECT_EQ(CQXClient_Get()->GetStandardReceiveProxies(), GetStandardReceiveProxies());
    EXPECT_NE(CQXClient_Get()->GetStandardReceiveProxies(), nullptr);
}

TEST_F(ClientLevelEvents, PrecachedMaterialsAreCountedOnceEachAndReleasedAtLevelEnd) {
    host::FakeMaterialSystem& ms = m_engine->materialSystem;
    host::FakeMaterial* acid = ms.AddMaterial("effects/acid_splash");
    host::FakeMaterial* folder = ms.AddMaterial("models/queen");
    host::FakeMaterial* plain = ms.AddMaterial("sprites/pheromone");
    // The screen-space effects find their own material as the level starts.
    ms.AddMaterial("engine/colorcorrection");

    qmtest::SpewCapture spew;
    m_client->LevelInitBeforeEntities("qm_anthill");
    const size_t levelLookups = ms.LookupGroups().size();
    m_client->PrecacheMaterialByName("effects/acid_splash.kmt");
    m_client->PrecacheMaterialByName("effects/acid_splash.kmt");
    // ".kmt" ends the name wherever it stands.
    m_client->PrecacheMaterialByName("models/queen.kmt/skin");
    m_client->PrecacheMaterialByName("sprites/pheromone");
    m_client->PrecacheMaterialByName("effects/not_there.kmt");
    m_client->PrecacheMaterialByName(nullptr);

    EXPECT_EQ(acid->References(), 2);
    EXPECT_EQ(folder->References(), 1);
    EXPECT_EQ(plain->References(), 1);
    EXPECT_EQ(ms.ErrorMaterial()->References(), 0);
    EXPECT_EQ(ms.Complaints(), 1);
    for (size_t i = levelLookups; i < ms.LookupGroups().size(); ++i) EXPECT_EQ(ms.LookupGroups()[i], "Precached");

    m_client->ShutdownLevel();
    EXPECT_EQ(acid->References(), 0);
    EXPECT_EQ(folder->References(), 0);
    EXPECT_EQ(plain->References(), 0);
    EXPECT_EQ(ms.ErrorMaterial()->References(), 0);

    // Nothing is left to release a second time.
    m_client->LevelInitBeforeEntities("qm_anthill");
    m_client->ShutdownLevel();
    EXPECT_EQ(acid->References(), 0);
}

TEST_F(ClientLevelEvents, ALongMaterialNameIsLookedUpWhole) {
    const std::string longName = std::string(20000, 'a') + ".kmt";
    m_engine->materialSystem.AddMaterial(std::string(20000, 'a'));
    m_client->PrecacheMaterialByName(longName.c_str());
    EXPECT_EQ(m_engine->materialSystem.Material(std::string(20000, 'a'))->References(), 1);
    g_bLevelInitialized = true;
    m_client->ShutdownLevel();
    EXPECT_EQ(m_engine->materialSystem.Material(std::string(20000, 'a'))->References(), 0);
}

class RecordingClassList : public C_BaseEntityClassList {
public:
    RecordingClassList(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
    void LevelShutdown() override { m_log.push_back(m_name); }

private:
    std::vector<std::string>& m_log;
    const char* m_name;
};

TEST_F(ClientLevelEvents, EveryClassListHearsTheLevelEndNewestFirst) {
    // The chain is module-wide and lives as long as its lists: static.
    static std::vector<std::string> s_log;
    static RecordingClassList s_first(s_log, "first");
    static RecordingClassList s_second(s_log, "second");
    s_log.clear();
    m_client->LevelInitBeforeEntities("qm_anthill");
    EXPECT_TRUE(s_log.empty());
    m_client->ShutdownLevel();
    EXPECT_EQ(s_log, (std::vector<std::string>{"second", "first"}));
}

TEST_F(ClientLevelEvents, SmallForwardsAnswerAsTheEngineExpects) {
    // The block the engine allocates for a sprite model: 52 bytes on the
    // 32-bit target, wider with 64-bit pointers.
    EXPECT_EQ(m_client->GetSpriteModelSize(), static_cast<int32_t>(sizeof(CSpriteMaterialBinding)));
    EXPECT_EQ(m_client->GetSpriteModelSize(), sizeof(void*) == 4 ? 52 : 56);
    EXPECT_TRUE(m_client->MayRecordDemo(nullptr, 0));
    int32_t state = 7;
    EXPECT_FALSE(m_client->IsNamedButtonDown("+forward", &state));
    EXPECT_EQ(state, 7);
    ViewSetup copy;
    copy.fov = 12.0f;
    EXPECT_TRUE(m_client->CopyPlayerView(copy));
    EXPECT_EQ(copy.fov, 0.0f);
    // A rectangle with a zero side is not drawn; a full one reaches the view.
    const ClientViewRect empty{0, 0, 0, 480};
    m_client->RenderFrame(&empty);
    m_client->RenderFrame(nullptr);
    EXPECT_EQ(m_engine->modelCache.Begins(), 0);
    m_client->CreateUserCommand(1, 0.015f, true);
    EXPECT_EQ(m_engine->modelCache.Begins(), 1);
    EXPECT_EQ(m_engine->modelCache.Ends(), 1);
}

TEST_F(ClientLevelEvents, AHudResetResetsTheLevelsPhysicsEnvironment) {
    // Outside a level there is no environment to reset.
    ASSERT_EQ(ClientPhysics().environment, nullptr);
    m_client->ResetHud();

    host::FakePhysicsEnvironment environment;
    ClientPhysics().environment = &environment;
    m_client->ResetHud();
    EXPECT_EQ(environment.Resets(), 1);
    ClientPhysics().environment = nullptr;
}

class RestorableEntity : public C_BaseEntity {
public:
    void OnGameRestored() override { ++m_Restores; }
    int m_Restores = 0;
};

TEST_F(ClientLevelEvents, RestoredEntitiesHearOfTheRestoreOnceUnlessTheyAreGone) {
    RestorableEntity kept, removed, unlisted;
    const EHandle keptHandle = ClientEntityList().AddNonNetworkableEntity(&kept);
    const EHandle removedHandle = ClientEntityList().AddNonNetworkableEntity(&removed);

    RestoredEntities_Add(&kept);
    RestoredEntities_Add(nullptr);
    RestoredEntities_Add(&removed);
    RestoredEntities_Add(&unlisted);  // carries no handle
    ClientEntityList().RemoveEntityByHandle(removedHandle);

    m_client->NotifyRestoredEntities();
    EXPECT_EQ(kept.m_Restores, 1);
    EXPECT_EQ(removed.m_Restores, 0);
    EXPECT_EQ(unlisted.m_Restores, 0);
    // One lock, around the one restore hook that ran.
    EXPECT_EQ(m_engine->modelCache.Begins(), 1);
    EXPECT_EQ(m_engine->modelCache.Ends(), 1);

    // The list was emptied.
    m_client->NotifyRestoredEntities();
    EXPECT_EQ(kept.m_Restores, 1);
    ClientEntityList().RemoveEntityByHandle(keptHandle);
}

// A block set that records what start-up adds and shutdown removes.
class RecordingBlockSet : public ISaveRestoreBlockSet {
public:
    const char* GetBlockName() override { return "Game"; }
    void PreSave(CSaveRestoreBuffer*) override {}
    void Save(CSave*) override {}
    void WriteSaveHeaders(CSave*) override {}
    void PostSave() override {}
    void PreRestore() override {}
    void ReadRestoreHeaders(CRestore*) override {}
    void Restore(CRestore*, bool) override {}
    void PostRestore() override {}
    void AddBlockHandler(ISaveRestoreBlockHandler* handler) override {
        log.push_back(std::string("+") + handler->GetBlockName());
    }
    void RemoveBlockHandler(ISaveRestoreBlockHandler* handler) override {
        log.push_back(std::string("-") + handler->GetBlockName());
    }
    void CallBlockHandlerRestore(ISaveRestoreBlockHandler*, int32_t, CRestore*, bool) override {}
    std::vector<std::string> log;
};

// Start-up runs once per module, so the whole life runs in a fresh child
// process of this test program; every check reports on the error stream.
struct Checks {
    bool ok = true;
    void operator()(bool condition, const char* what) {
        if (!condition) {
            std::fprintf(stderr, "failed: %s\n", what);
            ok = false;
        }
    }
};

// An effect still listed when the client shuts down.
class ListedEffect : public IParticleEffect {
public:
    ListedEffect() { ParticleMgr()->AddEffect(&binding, this); }
    bool IsSimulationWanted() override { return true; }
    void SetSimulationWanted(bool) override {}
    void StepParticles(CParticleSimulateIterator*) override {}
    void DrawParticles(CParticleRenderIterator*) override {}
    const Vector& GetSortOrigin() override { return origin; }

    CParticleEffectBinding binding;
    Vector origin;
};

void RunWholeLife() {
    Checks check;
    CommandLine_Plinth()->SetCommandLine("qmhost -textmode");
    RecordingBlockSet blocks;
    g_pGameSaveRestoreBlockSet = &blocks;
    {
        host::FakeEngine engine;
        host::SurfaceSandbox surfaces(engine.fileSystem);
        CQXClient* client = CQXClient_Get();
        check(client->Init(host::FakeEngine::AppSystemFactory(), host::FakeEngine::PhysicsFactory(),
                           &engine.globals) == 1,
              "start-up succeeds");
        check(blocks.log == std::vector<std::string>{"+Entities", "+Physics", "+ViewEffects"},
              "three block handlers added in order");
        check(g_pGlobals == &engine.globals, "globals record kept");
        check(g_bTextMode && !g_bMakingDevShots, "command-line flags");
        check(g_GaussianRandomStream.AttachedStream() == &engine.random, "gaussian stream on the engine's");
        FactoryPair kept;
        FactoryList_Get(kept);
        check(kept.appSystemFactory == host::FakeEngine::AppSystemFactory() &&
                  kept.physicsFactory == host::FakeEngine::PhysicsFactory(),
              "factory pair kept");
        check(GetClientWorldEntity() != nullptr, "world entity made");
        // The eleven systems start-up adds, the self-registering list of
        // dirty partition entries, which hooks itself into the partition,
        // the self-registering data-object tables and physics system, the
        // expression-file cache, the ragdoll retirement, the
        // sound-envelope controller, the prop data, pixel visibility, the
        // glow overlays, the decal emitter system, the near-miss timer and
        // the shared particle emitters and the rain test volume.
        check(engine.modelCache.Begins() == 25, "twenty-five game systems, one lock each");
        check(engine.partition.IsInstalled(&DirtySpatialPartitionEntityList()),
              "dirty partition entries flushed before every partition query");

        client->LevelInitBeforeEntities("qm_anthill");
        client->LevelInitAfterEntities();
        host::FakeMaterial* spark = engine.materialSystem.AddMaterial("effects/spark");
        FX_QueueDiscreetLine(Vector(), Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, 1.0f, 60.0f, "effects/spark");
        check(ClientSideEffects().Count() == 1 && spark->References() == 1, "a client-side effect listed");
        client->ShutdownLevel();
        check(ClientSideEffects().Count() == 0 && spark->References() == 0,
              "the level's end deletes the client-side effects and lets their materials go");

        // The music player, made on first use (the main menu's music
        // dialogs use it once the viewport has made them), goes with the
        // client: its pointer cleared, then the object deleted once (a
        // second delete would stop the sanitizer's child here).
        qm::common::singleton<qm::media::music>::instance();
        check(os::standin::LiveWindows() == 1 && os::standin::HotKeyCount() == 7, "music player made");

        ListedEffect effect;
        check(effect.binding.LeafHandleRef() != INVALID_CLIENT_RENDER_HANDLE, "effect in the leaf system");
        // Queued between levels: the list is a static the module never
        // deletes, so shutdown must.
        FX_QueueDiscreetLine(Vector(), Vector(0, 1, 0), 1000.0f, 50.0f, 0.0f, 1.0f, 60.0f, "effects/spark");

        blocks.log.clear();
        check(client->Shutdown() == 0, "shutdown answers 0");
        // Taken out while the leaf system stands, not left to module exit.
        check(effect.binding.HasFlag(FLAGS_REMOVED) &&
                  effect.binding.LeafHandleRef() == INVALID_CLIENT_RENDER_HANDLE,
              "listed effects leave the leaf system at shutdown");
        check(blocks.log == std::vector<std::string>{"-ViewEffects", "-Physics", "-Entities"},
              "block handlers removed in reverse");
        check(GetClientWorldEntity() == nullptr, "world entity gone");
        check(ClientSideEffects().Count() == 0 && spark->References() == 0,
              "client-side effects still listed are deleted at shutdown");
        check(qm::common::singleton<qm::media::music>::get() == nullptr && os::standin::LiveWindows() == 0 &&
                  os::standin::HotKeyCount() == 0,
              "music player deleted with its window and keys");
        check(engine.partition.InstalledCallbacks() == 0, "partition callback removed");
        check(g_pMatSystemSurface == nullptr, "surface forgotten");
        check(g_pCVar == nullptr && materials == nullptr, "libraries disconnected");
        check(engine.modelCache.Begins() == engine.modelCache.Ends(), "locks balanced");
    }
    std::fprintf(stderr, check.ok ? "life passed\n" : "life failed\n");
    std::_Exit(check.ok ? 0 : 1);
}

TEST(ClientWholeLife, StartUpLevelAndShutdownInTheirOrder) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunWholeLife(), ::testing::ExitedWithCode(0), "life passed");
}

}  // namespace
