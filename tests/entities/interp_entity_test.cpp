// Entity interpolation through the entity: the lag each variable gets, the
// variables an entity tracks, latching received values, the per-frame pass
// with its lists and the engine's interpolation states, teleports, the
// interpolated pose and velocity, and the hooks console variables reach the
// entities by.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "enginebinding.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/interpolatedvar.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/framestages.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "render/clientleafsystem.h"

namespace {

constexpr float kTick = 0.015f;
// "cl_interp" 0.1 at this tick: 0.1 / 0.015 = 6.67, + 0.5 truncated = 7
// whole ticks, and one more: 8 ticks.
constexpr float kDefaultLag = kTick * 8.0f;

class AiEntity : public C_BaseEntity {
public:
    bool IsAiCharacter() const override { return true; }
};

// An engine with a studio model, a clock, and client-only entities that the
// leaf system files (so they need interpolation) made on demand.
class InterpEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        m_engine->globals.interval_per_tick = kTick;
        m_engine->globals.maxClients = 8;
        m_engine->globals.curtime = 1.0f;
        qmtest::BindEngineInterfaces(*m_engine);
        DirtySpatialPartitionEntityList().Init();
        m_engine->modelInfo.SetWorld("qm_anthill", Vector(-512, -512, -512), Vector(512, 512, 512));
        m_engine->modelInfo.AddStudio("models/ant_worker.mdl", Vector(-8, -8, 0), Vector(8, 8, 16));
        // Other tests may have replaced the hooks the entity code installs
        // at load.
        C_BaseEntity::InstallInterpolationHooks();
        SetNetworkUpdateTime(0.0f);
    }

    void TearDown() override {
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        C_BaseEntity::ReleaseEmptyEntityLists();
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        cl_interp.ResetToDefault();
        cl_interp_npcs.ResetToDefault();
        cl_interpolate.ResetToDefault();
        cl_extrapolate.ResetToDefault();
        cl_extrapolate_amount.ResetToDefault();
        cl_interp_all.ResetToDefault();
        sv_alternateticks.ResetToDefault();
        // The alternate-ticks state the amounts were given for goes back too.
        C_BaseEntity::InterpolateServerEntities();
        SetNetworkUpdateTime(0.0f);
        C_BasePlayer::SetLocalPlayer(nullptr);
        qmtest::UnbindEngineInterfaces();
    }

    template <class T = C_BaseEntity>
    T* MakeEntity(const char* model = "models/ant_worker.mdl") {
        auto* e = new T;
        EXPECT_TRUE(e->InitClientOnly(model, RENDER_GROUP_OPAQUE_ENTITY));
        return e;
    }

    // What a network update does to the entity: the received pose becomes
    // the local one and is latched at the simulation time.
    static void Receive(C_BaseEntity* e, const Vector& origin, const QAngle& angles, float simulationTime) {
        e->m_vecNetworkOrigin = origin;
        e->m_angNetworkAngles = angles;
        e->SetParentRelativePosition(origin);
        e->SetParentRelativeRotation(angles);
        e->m_flSimulationTime = simulationTime;
        e->LatchInterpolation(LATCH_SIMULATION_VAR);
    }
    static void Receive(C_BaseEntity* e, const Vector& origin, float simulationTime) {
        Receive(e, origin, QAngle(), simulationTime);
    }

    // The needs-interpolation flag of the entry of `var`; -1 when untracked.
    static int32_t NeedsOf(const C_BaseEntity* e, const IInterpolatedVar& var) {
        for (int32_t i = 0; i < e->TrackedVarCount(); ++i)
            if (e->TrackedVarAt(i).watcher == &var) return e->TrackedVarAt(i).needsInterpolation;
        return -1;
    }

    // One frame's interpolation at engine time `now`.
    void Frame(float now) {
        m_engine->globals.curtime = now;
        C_BaseEntity::InterpolateServerEntities();
    }

    std::unique_ptr<host::FakeEngine> m_engine;
};

// ---------------------------------------------------------------------------
// The lag

TEST_F(InterpEntityTest, TheAmountFollowsTheEntityTheGameAndTheConsole) {
    struct Case {
        const char* what;
        int32_t maxClients;
        bool alternateTicks;
        bool predicted;
        bool animatedEveryTick;
        bool simulatedEveryTick;
        bool fullLag;  // engine client operation 76
        uint16_t kind;
        float interp;
        float npcInterp;
        bool ai;
        float expected;
    };
    const Case cases[] = {
        {"multiplayer: cl_interp in whole ticks, plus one", 8, false, false, false, false, false, 2, 0.1f,
         0.0f, false, kDefaultLag},
        {"0.2 s is 13 whole ticks", 8, false, false, false, false, false, 2, 0.2f, 0.0f, false,
         kTick * 14.0f},
        {"alternate ticks only count in single player", 8, true, false, false, false, false, 2, 0.1f, 0.0f,
         false, kDefaultLag},
        {"predicted: one tick", 8, false, true, false, false, false, 2, 0.1f, 0.0f, false, kTick},
        {"predicted on alternate ticks: two", 1, true, true, false, false, false, 2, 0.1f, 0.0f, false,
         2.0f * kTick},
        {"single player, simulated every tick", 1, false, false, false, true, false, 2, 0.1f, 0.0f, false,
         kTick},
        {"single player, but the engine keeps the full lag", 1, false, false, false, true, true, 2, 0.1f,
         0.0f, false, kDefaultLag},
        {"animated every tick does not cover a simulation variable", 1, false, false, true, false, false, 2,
         0.1f, 0.0f, false, kDefaultLag},
        {"animated every tick covers an animation variable", 1, false, false, true, false, false, 1, 0.1f,
         0.0f, false, kTick},
        {"both every tick cover any variable", 1, false, false, true, true, false, 8, 0.1f, 0.0f, false,
         kTick},
        {"single player on alternate ticks", 1, true, false, false, false, false, 2, 0.1f, 0.0f, false,
         kTick * 9.0f},
        {"the non-player lag is for non-player characters", 8, false, false, false, false, false, 2, 0.1f,
         0.3f, false, kDefaultLag},
        {"a non-player character: 20 whole ticks plus one", 8, false, false, false, false, false, 2, 0.1f,
         0.3f, true, kTick * 21.0f},
        {"a shorter non-player lag is not taken", 8, false, false, false, false, false, 2, 0.1f, 0.05f, true,
         kDefaultLag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine->globals.maxClients = c.maxClients;
        sv_alternateticks.SetIntValue(c.alternateTicks ? 1 : 0);
        m_engine->engineClient.SetKeepsFullInterpolationLag(c.fullLag);
        cl_interp.SetFloatValue(c.interp);
        cl_interp_npcs.SetFloatValue(c.npcInterp);
        std::unique_ptr<C_BaseEntity> e(c.ai ? new AiEntity : new C_BaseEntity);
        e->m_bPredicted = c.predicted ? 1 : 0;
        e->m_bAnimatedEveryTick = c.animatedEveryTick ? 1 : 0;
        e->m_bSimulatedEveryTick = c.simulatedEveryTick ? 1 : 0;
        EXPECT_NEAR(e->GetInterpolationAmount(c.kind), c.expected, 1e-6);
    }
}

TEST_F(InterpEntityTest, ANonPlayerParentLendsItsLagAndNoTickGivesNoLag) {
    cl_interp_npcs.SetFloatValue(0.3f);
    AiEntity* parent = MakeEntity<AiEntity>();
    C_BaseEntity* rider = MakeEntity();
    C_BaseEntity* other = MakeEntity();
    rider->SetNetworkMoveParent(parent);
    EXPECT_NEAR(rider->GetInterpolationAmount(LATCH_SIMULATION_VAR), kTick * 21.0f, 1e-6);
    EXPECT_NEAR(other->GetInterpolationAmount(LATCH_SIMULATION_VAR), kDefaultLag, 1e-6);
    // Linking re-applied the amounts: the variable already lags the longer.
    EXPECT_NEAR(rider->m_iv_vecOrigin.GetInterpAmount(), kTick * 21.0f, 1e-6);

    // A tick interval of 0 holds no whole ticks: no lag, and nothing
    // divided by it.
    m_engine->globals.interval_per_tick = 0.0f;
    EXPECT_EQ(other->GetInterpolationAmount(LATCH_SIMULATION_VAR), 0.0f);
}

TEST_F(InterpEntityTest, ConsoleChangesAndTheAlternateTicksStateReachEveryEntity) {
    C_BaseEntity* a = MakeEntity();
    C_BaseEntity* b = MakeEntity(nullptr);
    EXPECT_NEAR(a->m_iv_vecOrigin.GetInterpAmount(), kDefaultLag, 1e-6);

    cl_interp.SetFloatValue(0.2f);
    for (C_BaseEntity* e : {a, b}) {
        EXPECT_NEAR(e->m_iv_vecOrigin.GetInterpAmount(), kTick * 14.0f, 1e-6);
        EXPECT_NEAR(e->m_iv_angRotation.GetInterpAmount(), kTick * 14.0f, 1e-6);
    }
    cl_interp_npcs.SetFloatValue(0.5f);
    auto* ai = MakeEntity<AiEntity>();
    cl_interp_npcs.SetFloatValue(0.6f);
    EXPECT_NEAR(ai->m_iv_vecOrigin.GetInterpAmount(), kTick * 41.0f, 1e-6);

    // The single-player server starts skipping ticks: the next frame gives
    // every entity the longer lag.
    cl_interp_npcs.SetFloatValue(0.0f);
    m_engine->globals.maxClients = 1;
    sv_alternateticks.SetIntValue(1);
    EXPECT_NEAR(a->m_iv_vecOrigin.GetInterpAmount(), kTick * 14.0f, 1e-6);
    Frame(1.0f);
    EXPECT_NEAR(a->m_iv_vecOrigin.GetInterpAmount(), kTick * 15.0f, 1e-6);
    EXPECT_NEAR(b->m_iv_angRotation.GetInterpAmount(), kTick * 15.0f, 1e-6);
}

// ---------------------------------------------------------------------------
// Tracked variables

TEST_F(InterpEntityTest, VariablesAreTrackedOnceAndMoveWhenTheirAutoFlagChanges) {
    std::unique_ptr<C_BaseEntity> e(new C_BaseEntity);
    // The origin and angles are tracked from construction, auto-interpolated.
    ASSERT_EQ(e->TrackedVarCount(), 2);
    EXPECT_EQ(e->m_TrackedVarsAutoCount, 2);

    float cycle = 0.25f;
    float weight = 1.0f;
    CInterpolatedVar<float> ivCycle("cycle");
    CInterpolatedVar<float> ivWeight("weight");
    e->AddVar(&cycle, &ivCycle, LATCH_ANIMATION_VAR);
    e->AddVar(&weight, &ivWeight, LATCH_ANIMATION_VAR | EXCLUDE_AUTO_INTERPOLATE);
    ASSERT_EQ(e->TrackedVarCount(), 4);
    EXPECT_EQ(e->m_TrackedVarsAutoCount, 3);
    EXPECT_EQ(e->TrackedVarAt(0).watcher, &ivCycle);  // auto ones in front
    EXPECT_EQ(e->TrackedVarAt(3).watcher, &ivWeight);
    EXPECT_EQ(ivCycle.GetKindFlags(), LATCH_ANIMATION_VAR);  // bound at once
    EXPECT_NEAR(ivCycle.GetInterpAmount(), kDefaultLag, 1e-6);

    // Same auto flag: nothing changes, not even the kind.
    e->AddVar(&cycle, &ivCycle, LATCH_SIMULATION_VAR);
    EXPECT_EQ(e->TrackedVarCount(), 4);
    EXPECT_EQ(e->TrackedVarAt(0).type, LATCH_ANIMATION_VAR);
    // The auto flag set: the entry moves behind the auto-interpolated ones.
    e->AddVar(&cycle, &ivCycle, LATCH_ANIMATION_VAR | EXCLUDE_AUTO_INTERPOLATE);
    EXPECT_EQ(e->TrackedVarCount(), 4);
    EXPECT_EQ(e->m_TrackedVarsAutoCount, 2);
    EXPECT_EQ(e->TrackedVarAt(3).watcher, &ivCycle);

    // Only the auto-interpolated entries are flagged for interpolation.
    for (int32_t i = 0; i < e->TrackedVarCount(); ++i) e->m_TrackedVars[i].needsInterpolation = 0;
    e->MarkVarsForInterpolation();
    for (int32_t i = 0; i < e->TrackedVarCount(); ++i)
        EXPECT_EQ(e->TrackedVarAt(i).needsInterpolation, i < 2);

    e->RemoveVar(&cycle);
    e->RemoveVar(&cycle);  // gone already: nothing
    e->RemoveVar(&weight);
    EXPECT_EQ(e->TrackedVarCount(), 2);
    EXPECT_EQ(e->m_TrackedVarsAutoCount, 2);
}

// ---------------------------------------------------------------------------
// Latching and the interpolation list

TEST_F(InterpEntityTest, OneHistoryEntryHoldsAndStopsNeedingInterpolation) {
    C_BaseEntity* e = MakeEntity();
    Receive(e, Vector(5, 6, 7), 1.0f);
    ASSERT_EQ(e->m_iv_vecOrigin.HistoryCount(), 1);
    ASSERT_TRUE(e->IsInInterpolationList());
    e->SetParentRelativePosition(Vector(50, 60, 70));  // something else moved it

    Frame(2.0f);
    EXPECT_EQ(e->GetParentRelativePosition(), Vector(5, 6, 7));
    EXPECT_EQ(NeedsOf(e, e->m_iv_vecOrigin), 0);
    EXPECT_EQ(NeedsOf(e, e->m_iv_angRotation), 0);
    EXPECT_FALSE(e->IsInInterpolationList());
    EXPECT_EQ(e->m_bDrawReady, 1);

    // Kept in the list by the console or by the entity's own render flag.
    for (int keep = 0; keep < 2; ++keep) {
        SCOPED_TRACE(keep);
        if (keep == 0) cl_interp_all.SetIntValue(1);
        if (keep == 1) e->m_RenderFlags |= 0x4;
        e->AddToInterpolationList();
        Frame(2.1f);
        EXPECT_TRUE(e->IsInInterpolationList());
        cl_interp_all.SetIntValue(0);
        e->m_RenderFlags = 0;
    }
}

TEST_F(InterpEntityTest, AnUnchangedUpdateSetsNoNeedYetTheEntityJoinsTheList) {
    C_BaseEntity* e = MakeEntity();
    Receive(e, Vector(1, 2, 3), 1.0f);
    Frame(3.0f);
    ASSERT_FALSE(e->IsInInterpolationList());
    ASSERT_EQ(NeedsOf(e, e->m_iv_vecOrigin), 0);

    Receive(e, Vector(1, 2, 3), 1.1f);
    EXPECT_EQ(NeedsOf(e, e->m_iv_vecOrigin), 0);
    EXPECT_EQ(e->m_iv_vecOrigin.HistoryCount(), 2);
    EXPECT_TRUE(e->IsInInterpolationList());

    // A changed value sets it, for that variable only.
    Receive(e, Vector(1, 2, 4), 1.2f);
    EXPECT_EQ(NeedsOf(e, e->m_iv_vecOrigin), 1);
    EXPECT_EQ(NeedsOf(e, e->m_iv_angRotation), 0);
}

TEST_F(InterpEntityTest, WhatNeedsInterpolation) {
    // Registered in the leaf system: yes; taken out: no; index 0: no.
    C_BaseEntity* e = MakeEntity();
    EXPECT_TRUE(e->NeedsInterpolation());
    e->SetLeafVisible(false);
    EXPECT_FALSE(e->NeedsInterpolation());
    // Without a model: no, however it is filed.
    C_BaseEntity* bare = MakeEntity(nullptr);
    EXPECT_FALSE(bare->NeedsInterpolation());

    // A child that needs it makes its parent need it.
    C_BaseEntity* child = MakeEntity();
    child->SetNetworkMoveParent(e);
    EXPECT_TRUE(e->NeedsInterpolation());
    child->SetLeafVisible(false);
    EXPECT_FALSE(e->NeedsInterpolation());

    // The view entity always does, model or not; the world does not.
    std::unique_ptr<C_BaseEntity> viewer(new C_BaseEntity);
    viewer->index = 7;
    m_engine->renderView.SetViewEntityIndex(3);
    EXPECT_FALSE(viewer->NeedsInterpolation());
    m_engine->renderView.SetViewEntityIndex(7);
    EXPECT_TRUE(viewer->NeedsInterpolation());
    viewer->index = 0;
    viewer->m_Model = e->GetModel();
    EXPECT_FALSE(viewer->NeedsInterpolation());
    viewer->m_Model = nullptr;
    viewer->index = -1;  // never in the entity list
}

// ---------------------------------------------------------------------------
// The pose between and past the samples

TEST_F(InterpEntityTest, ThreeSamplesGiveTheCurveAndAnglesTurnBySlerpOrPerComponent) {
    for (bool looping : {false, true}) {
        SCOPED_TRACE(looping ? "looping angles" : "angles on the sphere");
        C_BaseEntity* e = MakeEntity();
        e->m_iv_angRotation.SetLooping(looping);
        Receive(e, Vector(0, 0, 0), QAngle(0, 0, 0), 1.0f);
        Receive(e, Vector(10, 0, 0), QAngle(0, 10, 0), 1.25f);
        Receive(e, Vector(30, 0, 0), QAngle(0, 350, 0), 1.5f);
        ASSERT_TRUE(e->IsInInterpolationList());

        // The world pose is up to date before the frame moves the entity.
        EXPECT_EQ(e->GetWorldPosition(), Vector(30, 0, 0));
        // Half-way from the second sample to the newest.
        Frame(1.375f + e->m_iv_vecOrigin.GetInterpAmount());
        // Hermite through 10 and 30 with tangents 10 and 20 at u = 0.5:
        // 5 + 15 + 0.125 * 10 - 0.125 * 20; a straight line gives 20.
        EXPECT_NEAR(e->GetParentRelativePosition().x, 18.75f, 1e-3);
        // The world pose follows: the transforms were marked stale.
        EXPECT_NEAR(e->GetWorldPosition().x, 18.75f, 1e-3);
        const float yaw = e->GetParentRelativeRotation().y;
        if (looping) {
            EXPECT_NEAR(yaw, 180.0f, 1e-3);  // the long way round, per component
        } else {
            EXPECT_NEAR(std::remainder(yaw, 360.0f), 0.0f, 1e-2);  // the short way, through 0
        }
        EXPECT_TRUE(e->IsInInterpolationList());
        e->NetworkRelease();
    }
}

TEST_F(InterpEntityTest, ExtrapolationStopsGrowingAtItsAmountAndTheEngineCanStopIt) {
    C_BaseEntity* e = MakeEntity();
    SetNetworkUpdateTime(1.25f);
    m_engine->engineClient.SetLastTimeStamp(1.25f);
    Receive(e, Vector(0, 0, 0), 1.0f);
    Receive(e, Vector(10, 0, 0), 1.25f);
    const float lag = e->m_iv_vecOrigin.GetInterpAmount();

    struct Case {
        float ahead;  // seconds past the newest sample
        bool extrapolate;
        bool engineSuspends;  // engine client operation 79
        float x;
    };
    const Case cases[] = {
        {0.1f, true, false, 14.0f},   // 40 units/s for 0.1 s
        {0.25f, true, false, 20.0f},  // cl_extrapolate_amount reached
        {0.4f, true, false, 20.0f},   // and no further
        {0.1f, false, false, 10.0f},  // "cl_extrapolate" 0: held
        {0.1f, true, true, 10.0f},    // the engine says no: held
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ahead);
        cl_extrapolate.SetIntValue(c.extrapolate ? 1 : 0);
        m_engine->engineClient.SetSuspendsExtrapolation(c.engineSuspends);
        // Holding the newest sample reports no more changes: the variable is
        // flagged again, as a caller that wants a pose at a time does.
        e->MarkVarsForInterpolation();
        e->AddToInterpolationList();
        Frame(1.25f + c.ahead + lag);
        EXPECT_NEAR(e->GetParentRelativePosition().x, c.x, 1e-3);
    }
}

TEST_F(InterpEntityTest, EstimatedVelocityFadesOutBetweenOneAndTwoExtrapolationSpans) {
    C_BaseEntity* e = MakeEntity();
    Receive(e, Vector(0, 0, 0), 1.0f);
    Receive(e, Vector(10, 0, 0), 1.25f);
    const float lag = e->m_iv_vecOrigin.GetInterpAmount();
    struct Case {
        float ahead;
        float vx;
    };
    // cl_extrapolate_amount 0.25: full speed to 0.25 s past the newest
    // sample, none from 0.5 s on.
    for (const Case& c :
         {Case{0.1f, 40.0f}, Case{0.25f, 40.0f}, Case{0.375f, 20.0f}, Case{0.5f, 0.0f}, Case{0.75f, 0.0f}}) {
        SCOPED_TRACE(c.ahead);
        m_engine->globals.curtime = 1.25f + c.ahead + lag;
        Vector v(-1, -1, -1);
        e->EstimateWorldVelocity(v);
        EXPECT_NEAR(v.x, c.vx, 1e-2);
        EXPECT_NEAR(v.y, 0.0f, 1e-6);
    }
    // Between samples, the slope between them.
    m_engine->globals.curtime = 1.1f + lag;
    Vector v;
    e->EstimateWorldVelocity(v);
    EXPECT_NEAR(v.x, 40.0f, 1e-2);
    EXPECT_EQ(InterpolationContext_Current(), nullptr);  // its context is gone

    // The local player answers with its own velocity.
    auto* player = new C_BasePlayer;
    ASSERT_TRUE(player->InitClientOnly("models/ant_worker.mdl", RENDER_GROUP_OPAQUE_ENTITY));
    player->m_vecAbsVelocity = Vector(1, 2, 3);
    C_BasePlayer::SetLocalPlayer(player);
    player->EstimateWorldVelocity(v);
    EXPECT_EQ(v, Vector(1, 2, 3));
}

TEST_F(InterpEntityTest, PredictedEntitiesRunOnTheLocalPlayersClock) {
    C_BaseEntity* e = MakeEntity();
    e->SetPredictedState(true);  // one tick of lag
    // A predicted entity's values are recorded at the engine's time.
    for (float t : {1.0f, 1.25f, 1.5f}) {
        m_engine->globals.curtime = t;
        Receive(e, Vector(40.0f * (t - 1.0f), 0, 0), 99.0f);
    }
    ASSERT_EQ(e->m_iv_vecOrigin.HistoryCount(), 3);
    auto* player = new C_BasePlayer;
    ASSERT_TRUE(player->InitClientOnly(nullptr, RENDER_GROUP_OPAQUE_ENTITY));
    C_BasePlayer::SetLocalPlayer(player);
    // Prediction's last tick, 93, starts at 1.395 s.
    player->m_nFinalPredictedTick = 93;
    m_engine->globals.interpolation_amount = 0.5f;

    // 1.395 - one tick + half a tick, less one tick of lag: 1.3725, whatever
    // the engine's clock says.
    e->MarkVarsForInterpolation();
    Frame(5.0f);
    EXPECT_NEAR(e->GetParentRelativePosition().x, 10.0f + 10.0f * (0.1225f / 0.25f), 1e-3);
}

// ---------------------------------------------------------------------------
// The pass: teleports and the engine's interpolation switch

TEST_F(InterpEntityTest, ATeleportRestartsTheHistoryWhereTheEntityWasSent) {
    C_BaseEntity* e = MakeEntity();
    Receive(e, Vector(0, 0, 0), 1.0f);
    Receive(e, Vector(10, 0, 0), 1.25f);
    e->m_vecNetworkOrigin = Vector(500, 0, 0);
    e->m_angNetworkAngles = QAngle(0, 90, 0);
    e->AddEffectBits(EF_NOINTERP);
    e->AddToTeleportList();

    Frame(3.0f);
    EXPECT_EQ(e->GetParentRelativePosition(), Vector(500, 0, 0));
    EXPECT_EQ(e->GetParentRelativeRotation(), QAngle(0, 90, 0));
    ASSERT_EQ(e->m_iv_vecOrigin.HistoryCount(), 3);
    for (int32_t i : {0, 1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e->m_iv_vecOrigin.HistoryValues(i)[0], Vector(500, 0, 0));
        EXPECT_FLOAT_EQ(e->m_iv_vecOrigin.HistoryTime(i), 3.0f);
    }
    // Still jumping: stays in the list; settled: leaves it.
    EXPECT_TRUE(e->IsInTeleportList());
    e->SetEffectBits(0);
    Frame(3.1f);
    EXPECT_FALSE(e->IsInTeleportList());

    // A new parent is a teleport too, once.
    C_BaseEntity* parent = MakeEntity();
    e->m_hNetworkMoveParent = parent->GetOwnHandle();
    e->m_vecNetworkOrigin = Vector(1, 1, 1);
    e->AddToTeleportList();
    Frame(3.2f);
    EXPECT_EQ(e->m_hMoveParentBefore, parent->GetOwnHandle());
    EXPECT_EQ(e->GetParentRelativePosition(), Vector(1, 1, 1));
    Frame(3.3f);
    EXPECT_FALSE(e->IsInTeleportList());
}

TEST_F(InterpEntityTest, WithInterpolationOffEntitiesStandWhereTheyWereSent) {
    struct Case {
        const char* what;
        bool consoleOff;  // "cl_interpolate" 0
        bool engineOff;   // engine client operation 78
        uint8_t renderFx;
        bool expectSent;
    };
    const Case cases[] = {
        {"console", true, false, 0, true},
        {"engine", false, true, 0, true},
        {"a ragdoll keeps its own pose", true, false, kRenderFxRagdoll, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C_BaseEntity* e = MakeEntity();
        Receive(e, Vector(0, 0, 0), 1.0f);
        Receive(e, Vector(10, 0, 0), 1.25f);
        e->m_vecNetworkOrigin = Vector(77, 0, 0);
        e->m_nRenderFX = c.renderFx;
        cl_interpolate.SetFloatValue(c.consoleOff ? 0.0f : 1.0f);
        m_engine->engineClient.SetSuspendsInterpolation(c.engineOff);
        Frame(1.1f + e->m_iv_vecOrigin.GetInterpAmount());
        EXPECT_EQ(e->GetParentRelativePosition().x, c.expectSent ? 77.0f : 10.0f);
        EXPECT_FALSE(e->IsInInterpolationList());
        e->NetworkRelease();
    }
    // Back on: the next latch and frame interpolate again.
    cl_interpolate.SetFloatValue(1.0f);
    m_engine->engineClient.SetSuspendsInterpolation(false);
    C_BaseEntity* e = MakeEntity();
    Receive(e, Vector(0, 0, 0), 1.0f);
    Receive(e, Vector(10, 0, 0), 1.25f);
    Frame(1.125f + e->m_iv_vecOrigin.GetInterpAmount());
    EXPECT_NEAR(e->GetParentRelativePosition().x, 5.0f, 1e-3);
}

TEST_F(InterpEntityTest, TheInterpolateAllConsoleVariableListsEveryEntityThatNeedsIt) {
    C_BaseEntity* filed = MakeEntity();
    C_BaseEntity* bare = MakeEntity(nullptr);
    ASSERT_FALSE(filed->IsInInterpolationList());
    cl_interp_all.SetIntValue(1);
    EXPECT_TRUE(filed->IsInInterpolationList());
    EXPECT_FALSE(bare->IsInInterpolationList());
}

TEST_F(InterpEntityTest, ANetworkUpdateStampsItsValuesWithTheEnginesTime) {
    m_engine->engineClient.SetLastTimeStamp(7.5f);
    Frame_OnStage(FRAME_NET_UPDATE_START);
    EXPECT_FLOAT_EQ(GetNetworkUpdateTime(), 7.5f);
    C_BaseEntity* e = MakeEntity();
    Receive(e, Vector(1, 0, 0), 7.4f);
    EXPECT_FLOAT_EQ(e->m_iv_vecOrigin.GetLastChangeTime(), 7.5f);
    Frame_OnStage(FRAME_NET_UPDATE_END);
}

TEST_F(InterpEntityTest, PreviousNetworkPoseIsTheSecondNewestSample) {
    C_BaseEntity* e = MakeEntity();
    Receive(e, Vector(1, 0, 0), QAngle(0, 1, 0), 1.0f);
    EXPECT_EQ(&e->GetPreviousNetworkOrigin(), &e->m_vecOrigin);  // one sample: the live value
    Receive(e, Vector(2, 0, 0), QAngle(0, 2, 0), 1.1f);
    EXPECT_EQ(e->GetPreviousNetworkOrigin(), Vector(1, 0, 0));
    EXPECT_EQ(e->GetPreviousNetworkAngles(), QAngle(0, 1, 0));
}

}  // namespace
