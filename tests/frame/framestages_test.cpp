// The frame stages: the network-update bracket, the render start's fixed
// order inside one model-cache lock with one event firing, the render end,
// the HUD update and user-command creation, against the host's engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "animation/c_baseanimating.h"
#include "effects/smokefog.h"
#include "entities/c_baseentity.h"
#include "frame/cdll_client_int.h"
#include "frame/clientthinklist.h"
#include "frame/framestages.h"
#include "frame/input.h"
#include "frame/modelcache.h"
#include "frameentities.h"
#include "host/fakeengine.h"
#include "hud/hudmanager.h"
#include "lattice/libconnect.h"
#include "plinth/profile.h"
#include "render/viewrender.h"
#include "tessel/animationcontroller.h"
#include "tessel/toolkit.h"

using qmtest::FrameEntity;

namespace {

// The engine and every FrameEntity made here write to one log, m_engine->frameLog, so a test can
// compare the order of engine calls with that of entity callbacks. The interface globals point
// into m_engine, which makes them valid only between SetUp and TearDown.
class FrameStagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        g_pGlobals = &m_engine->globals;
        g_pEngineClient = &m_engine->engineClient;
        g_pMDLCache = &m_engine->modelCache;
        g_pSpatialPartition = &m_engine->partition;
        g_pStringTables = &m_engine->stringTables;
        g_pMaterialSystem = materials = &m_engine->materialSystem;
        m_engine->globals.curtime = 20.0f;
        // This flag outlives a test. Left set by an earlier one, it could add a caching call that
        // a test here did not cause.
        g_bMaterialsChanged = false;
        // Scope counts start again from zero, so a test can expect exactly 1 after a single render
        // start.
        Profile_Reset();
    }
    // Entities go first, while the globals still lead to a live engine, and the engine goes last
    // because the entities hold a pointer to its log.
    void TearDown() override {
        m_entities.clear();
        g_pGlobals = nullptr;
        g_pEngineClient = nullptr;
        g_pMDLCache = nullptr;
        g_pSpatialPartition = nullptr;
        g_pStringTables = nullptr;
        g_pMaterialSystem = materials = nullptr;
        // These switches are static, not part of the engine, so destroying the engine would not
        // restore them. UnknownStagesDoNothing relies on finding absolute recomputation enabled.
        C_BaseEntity::SetAbsRecomputeEnabled(true);
        C_BaseAnimating::SetBoneAccessFlags(false, false);
        m_engine.reset();
    }

    // An index of 0 or more enters the list as a networked entity, a negative one as client-only.
    // The fixture keeps ownership; the returned reference survives later calls because the vector
    // holds pointers and the entities themselves don't move.
    FrameEntity& Make(const std::string& name, int32_t index) {
        m_entities.push_back(std::make_unique<FrameEntity>(name, &m_engine->frameLog));
        m_entities.back()->Enter(index);
        return *m_entities.back();
    }
    void Stage(int stage) { m_client->OnFrameStage(stage); }

    CQXClient* m_client = CQXClient_Get();
    std::unique_ptr<host::FakeEngine> m_engine;
    std::vector<std::unique_ptr<FrameEntity>> m_entities;
};

// The sleeper is entered like the ant but is dormant, so the missing "step dormant" in the
// expected log shows that entities out of view are not stepped.
TEST_F(FrameStagesTest, RenderStartInterpolatesThenDeliversChangesThenThinksInsideOneLock) {
    FrameEntity& entity = Make("ant", 5);
    FrameEntity& sleeper = Make("dormant", 6);
    sleeper.m_bDormant = true;
    entity.QueueChange(DATA_UPDATE_CREATED);
    ClientThinkList()->ScheduleThink(entity.Handle(), CLIENT_THINK_ALWAYS);

    // What the entity sees while it thinks.
    int interpolatedBeforeThink = -1, depthAtThink = -1;
    bool normalBones = false, viewBones = true, absEnabled = false, viewQueries = false;
    // These values are sampled from inside the think because they can't be read afterwards: once
    // Stage returns, the lock has been released and view queries are closed again.
    entity.m_OnThink = [&] {
        interpolatedBeforeThink = Profile_ScopeCount("C_BaseEntity::InterpolateServerEntities");
        depthAtThink = m_engine->modelCache.Depth();
        normalBones = C_BaseAnimating::NormalModelBonesAllowed();
        viewBones = C_BaseAnimating::ViewModelBonesAllowed();
        absEnabled = C_BaseEntity::IsAbsRecomputeEnabled();
        viewQueries = View_CurrentViewQueriesAllowed();
        SmokeOverlay_SetStrength(0.5f);
    };
    // The starting strength differs from the 0.5 set by the think. Reading 0.5 at the end means
    // the think's value was the last one written in the stage.
    SmokeOverlay_SetStrength(1.0f);
    // Turned off beforehand, so that finding it on during the think shows the render start enabled
    // it.
    C_BaseEntity::SetAbsRecomputeEnabled(false);
    const uint32_t generation = C_BaseAnimating::BoneGeneration();

    Stage(FRAME_START);
    Stage(FRAME_RENDER_START);

    // The whole log is compared, so an extra, missing or moved call fails. The lock encloses
    // everything, and the change is delivered before the think, the think before the step, and the
    // step before the events fire.
    EXPECT_EQ(m_engine->frameLog,
              (std::vector<std::string>{"BeginLock", "Suppress 172",
                                        // the frame's view lets the partition follow what it moves;
                                        // without a local player it asks only whether it watches
                                        // spectator TV and whether a demo plays
                                        "Unsuppress 172", "IsSpectatorTV", "IsPlayingDemo", "Suppress 172",
                                        "Unsuppress 172", "changed ant", "think ant", "step ant",
                                        "FireEvents", "EndLock"}));
    // The count was reset in SetUp, so 1 at think time means interpolation had already run; 0
    // would mean it came later.
    EXPECT_EQ(interpolatedBeforeThink, 1);
    EXPECT_EQ(depthAtThink, 1);
    EXPECT_TRUE(normalBones);
    EXPECT_TRUE(viewBones) << "the frame's view opens view-model bones";
    EXPECT_TRUE(absEnabled);
    EXPECT_TRUE(viewQueries);
    EXPECT_FALSE(View_CurrentViewQueriesAllowed());
    EXPECT_EQ(SmokeOverlay_GetStrength(), 0.5f);  // reset before the thinks raised it
    // The bone generation moves by exactly one over both stages together.
    EXPECT_EQ(C_BaseAnimating::BoneGeneration(), generation + 1);
    for (const char* scope :
         {"C_BaseEntity::InterpolateServerEntities", "UpdateClientSideAnimations", "ParticleMgr()->Update",
          "C_BaseEntity::ToolRecordEnties", "C_BaseEntity::AddVisibleEntities"})
        EXPECT_EQ(Profile_ScopeCount(scope), 1) << scope;
    EXPECT_EQ(m_engine->modelCache.Begins(), 1);
    EXPECT_EQ(m_engine->modelCache.Ends(), 1);
    EXPECT_EQ(m_engine->engineClient.FireEventsCalls(), 1);

    // The think callback captures this test's locals by reference, so the entity must not think
    // again once the body ends.
    ClientThinkList()->ScheduleThink(entity.Handle(), CLIENT_THINK_NEVER);
}

TEST_F(FrameStagesTest, NetworkStagesSuppressThePartitionAndHoldBackAbsolutePositions) {
    // 12.5 differs from the 20.0 that SetUp gives curtime, so the check below tells the engine's
    // last time stamp from the current time.
    m_engine->engineClient.SetLastTimeStamp(12.5f);
    Stage(FRAME_NET_UPDATE_START);
    EXPECT_FALSE(C_BaseEntity::IsAbsRecomputeEnabled());
    EXPECT_EQ(m_engine->partition.Suppressed(), PARTITION_CLIENT_LISTS);
    EXPECT_EQ(Frame_LatestUpdateTime(), 12.5f);

    // The two stages in the middle of the bracket must leave both holds in place. The log check
    // further down confirms that all four stages make just one suppress and one unsuppress call.
    Stage(FRAME_NET_UPDATE_POSTDATAUPDATE_START);
    Stage(FRAME_NET_UPDATE_POSTDATAUPDATE_END);
    EXPECT_FALSE(C_BaseEntity::IsAbsRecomputeEnabled());
    EXPECT_EQ(m_engine->partition.Suppressed(), PARTITION_CLIENT_LISTS);

    Stage(FRAME_NET_UPDATE_END);
    EXPECT_TRUE(C_BaseEntity::IsAbsRecomputeEnabled());
    EXPECT_EQ(m_engine->partition.Suppressed(), 0);
    EXPECT_EQ(m_engine->frameLog, (std::vector<std::string>{"Suppress 172", "Unsuppress 172"}));

    // A frame without an update keeps what the last update's end set.
    Stage(FRAME_START);
    Stage(FRAME_RENDER_START);
    Stage(FRAME_RENDER_END);
    EXPECT_TRUE(C_BaseEntity::IsAbsRecomputeEnabled());
}

// One string carries the .kmt extension and the other does not, while both materials are
// registered without it. Adding them makes no caching call, and the end of the update makes one
// for the pair, not two.
TEST_F(FrameStagesTest, MaterialsAddedDuringAnUpdateCostOneCachingCallAtItsEnd) {
    m_engine->materialSystem.AddMaterial("models/ant/body");
    m_engine->materialSystem.AddMaterial("models/ant/legs");
    host::FakeNetworkStringTable* table = m_engine->stringTables.CreateStringTable("Materials");
    m_client->HookStringTable("Materials");

    Stage(FRAME_NET_UPDATE_START);
    table->AddString("models/ant/body.kmt");
    table->AddString("models/ant/legs");
    EXPECT_EQ(m_engine->materialSystem.CacheCalls(), 0);
    Stage(FRAME_NET_UPDATE_END);
    EXPECT_EQ(m_engine->materialSystem.CacheCalls(), 1);
    EXPECT_FALSE(g_bMaterialsChanged);

    // An update that precached nothing asks for nothing.
    Stage(FRAME_NET_UPDATE_START);
    Stage(FRAME_NET_UPDATE_END);
    EXPECT_EQ(m_engine->materialSystem.CacheCalls(), 1);
    // The level end lets the precached materials go before this engine does.
    g_bLevelInitialized = true;
    // This has to run in the body: TearDown clears the material system and string table globals
    // before it destroys the engine.
    m_client->ShutdownLevel();
}

TEST_F(FrameStagesTest, UnknownStagesDoNothing) {
    // Bone access is opened first because closed flags would look the same whether or not an
    // unknown stage had closed them.
    C_BaseAnimating::SetBoneAccessFlags(true, true);
    const uint32_t generation = C_BaseAnimating::BoneGeneration();
    for (int stage : {-1, 7, 100}) Stage(stage);
    EXPECT_TRUE(m_engine->frameLog.empty());
    EXPECT_EQ(m_engine->partition.Calls(), 0);
    EXPECT_EQ(m_engine->modelCache.Begins(), 0);
    EXPECT_EQ(C_BaseAnimating::BoneGeneration(), generation);
    EXPECT_TRUE(C_BaseAnimating::NormalModelBonesAllowed());
    EXPECT_TRUE(C_BaseEntity::IsAbsRecomputeEnabled());
}

TEST_F(FrameStagesTest, FrameStartPermitsViewQueriesAndRenderEndClosesBoneAccess) {
    // Closed first, so the permission seen below can only come from FRAME_START.
    View_AllowCurrentViewQueries(false);
    Stage(FRAME_START);
    EXPECT_TRUE(View_CurrentViewQueriesAllowed());
    C_BaseAnimating::SetBoneAccessFlags(true, true);
    Stage(FRAME_RENDER_END);
    EXPECT_FALSE(C_BaseAnimating::NormalModelBonesAllowed());
    EXPECT_FALSE(C_BaseAnimating::ViewModelBonesAllowed());
    // TearDown does not reset this permission, so the test closes it itself.
    View_AllowCurrentViewQueries(false);
}

TEST_F(FrameStagesTest, HudUpdateClearsTheFrameKeyBitsAndAdvancesTheGuiClock) {
    // The bits start as 0x700001. The update removes the two in 0x300000 and must keep the others,
    // which leaves 0x400001.
    g_HudManager.m_iKeyBits = 0x300000 | 0x1 | 0x400000;
    m_engine->engineClient.SetTime(33.0f);
    C_BaseAnimating::SetBoneAccessFlags(true, true);
    // Without the toolkit there is no shared controller, and the update
    // goes on without it.
    if (!tessel::GetSharedAnimationController()) m_client->UpdateHud(true);
    CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
    ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
    m_client->UpdateHud(true);
    // Connecting again with a null factory drops the toolkit's link to this engine before the
    // engine is destroyed. The shared controller is expected to remain, with the clock it took
    // from the engine's time of 33.
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
    EXPECT_EQ(g_HudManager.m_iKeyBits, 0x1 | 0x400000);
    ASSERT_NE(tessel::GetSharedAnimationController(), nullptr);
    EXPECT_EQ(tessel::GetSharedAnimationController()->CurrentTime(), 33.0f);
    EXPECT_FALSE(C_BaseAnimating::NormalModelBonesAllowed());
    EXPECT_FALSE(C_BaseAnimating::ViewModelBonesAllowed());
    // The HUD manager is global and TearDown does not touch it, so the leftover bits are cleared
    // here.
    g_HudManager.m_iKeyBits = 0;
}

// Sees the locks and bone access the client object sets up around input.
class RecordingInput : public CInput {
public:
    void BuildUserCommand(int32_t sequenceNumber, float frameTime, bool active) override {
        Record("build " + std::to_string(sequenceNumber) + (active ? " active" : ""));
    }
    void SampleBetweenCommands(float, bool) override { Record("sample"); }

    // Must be set before the first call, since Record reads the lock depth through it without a
    // check.
    host::FakeMDLCache* cache = nullptr;
    std::vector<std::string> calls;

private:
    // Joins the call with the state around it, as in "build 41 active depth 1 bones". A closed
    // flag adds nothing, so the absence of "viewbones" is itself part of what the test compares.
    void Record(const std::string& what) {
        calls.push_back(what + " depth " + std::to_string(cache->Depth()) +
                        (C_BaseAnimating::NormalModelBonesAllowed() ? " bones" : "") +
                        (C_BaseAnimating::ViewModelBonesAllowed() ? " viewbones" : ""));
    }
};

TEST_F(FrameStagesTest, UserCommandsAreBuiltWithBonesOpenInsideTheModelCacheLock) {
    RecordingInput recorder;
    recorder.cache = &m_engine->modelCache;
    CInput* saved = input;
    // The recorder lives on the stack, so the global must be put back before this test returns.
    input = &recorder;
    m_client->CreateUserCommand(41, 0.015f, true);
    m_client->SampleMouseBetweenCommands(0.005f, false);
    input = saved;

    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"build 41 active depth 1 bones", "sample depth 1 bones"}));
    // Two begins for two calls: each entry point takes and releases its own lock.
    EXPECT_EQ(m_engine->modelCache.Begins(), 2);
    EXPECT_EQ(m_engine->modelCache.Ends(), 2);
    EXPECT_FALSE(C_BaseAnimating::NormalModelBonesAllowed());
}

// Records, as the client-side update runs it, where in the frame it stands.
class ClientAnimatedEntity : public C_BaseAnimating {
public:
    explicit ClientAnimatedEntity(std::vector<std::string>* log) : m_log(log) {}
    void RunClientSideAnimation() override {
        m_log->push_back("client animation");
        interpolatedBefore = Profile_ScopeCount("C_BaseEntity::InterpolateServerEntities");
        normalBones = C_BaseAnimating::NormalModelBonesAllowed();
    }
    std::vector<std::string>* m_log;
    // Stays at -1 if the animation never runs, which sets that case apart from running before
    // interpolation, when the count would be 0.
    int interpolatedBefore = -1;
    bool normalBones = false;
};

TEST_F(FrameStagesTest, ClientSideAnimationsAdvanceInsideTheLockAfterInterpolation) {
    ClientAnimatedEntity animated(&m_engine->frameLog);
    animated.UseClientSideAnimation();
    // Drops whatever creation and registration may have logged, so that the first entry must be
    // the stage's own BeginLock.
    m_engine->frameLog.clear();

    Stage(FRAME_START);
    Stage(FRAME_RENDER_START);

    // The lock is taken once for the whole stage and the advance sits in it.
    const std::vector<std::string>& log = m_engine->frameLog;
    const auto at = std::find(log.begin(), log.end(), "client animation");
    ASSERT_NE(at, log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), "client animation"), 1);
    EXPECT_EQ(log.front(), "BeginLock");
    EXPECT_EQ(log.back(), "EndLock");
    EXPECT_EQ(std::count(log.begin(), log.end(), "BeginLock"), 1);
    EXPECT_LT(at - log.begin(), std::find(log.begin(), log.end(), "FireEvents") - log.begin());
    EXPECT_EQ(animated.interpolatedBefore, 1);
    EXPECT_TRUE(animated.normalBones);
    // The entity is a local object and must leave the shared animation list before it is
    // destroyed, or the list would keep a dangling pointer.
    animated.LeaveClientSideList();
}

}  // namespace
