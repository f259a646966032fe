// Prediction of the local player: which commands an update re-runs and from
// which stored frame, what happens with prediction off and when it is
// switched, how the server's answer is judged, and the ideal pitch on
// slopes. A predicted player stands on the host's trace world and is moved
// by the module's own movement.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/predictionsystem.h"
#include "entities/c_baseplayer.h"
#include "entities/predictablelist.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/input.h"
#include "frame/movehelper.h"
#include "frame/prediction.h"
#include "frame/predictionpack.h"
#include "host/fakeengine.h"
#include "hud/pdumppanel.h"
#include "lattice/convar.h"
#include "tests/support/testsupport.h"

namespace {

constexpr float kTick = 1.0f / 64.0f;

// Lets the movement code run with nothing behind it: calls that return nothing are ignored, no
// touch is recorded, no handle is the world and there is no surface table.
class QuietMoveHelper final : public IMoveHelper {
public:
    const char* GetEntityName(EHandle) override { return ""; }
    void ClearTouches() override {}
    bool RecordTouch(const TraceResult&, const Vector&) override { return false; }
    void ApplyTouches() override {}
    void PrintOnNotifyLine(int32_t, const char*, ...) override {}
    void PlayMoveSound(const Vector&, const char*) override {}
    void PlayMoveSample(const Vector&, int32_t, const char*, float, int32_t, int32_t, int32_t) override {}
    void PlayEventHook(int32_t) override {}
    bool ApplyFallDamage() override { return true; }
    void AnimatePlayer(int32_t) override {}
    IPhysicsSurfaceProps* GetSurfaceTable() override { return nullptr; }
    bool IsWorldHandle(EHandle) override { return false; }
};

// The command ring as the test fills it; every lookup is logged.
class ScriptedInput final : public CInput {
public:
    // The number is logged before the search, so a missing command still shows in the log; the
    // missing-command test uses that to see where a run stopped. The result points into the map,
    // so the predicted mark a run sets lands in the stored command.
    CUserCmd* FindUserCommand(int32_t sequenceNumber) override {
        looked.push_back(sequenceNumber);
        auto it = commands.find(sequenceNumber);
        return it == commands.end() ? nullptr : &it->second;
    }
    // Replaces a command already stored under this number, predicted mark included, so a looping
    // test can put the ring back to a known state.
    void Add(int32_t number, bool predicted = false) {
        CUserCmd command;
        command.number = number;
        command.tick = number;
        command.predicted = predicted;
        commands[number] = command;
    }
    std::map<int32_t, CUserCmd> commands;
    std::vector<int32_t> looked;
};

// The game's player predicts itself when it is the local one; it notes what
// each command run saw of the event suppression.
class PredictedPlayer : public C_BasePlayer {
public:
    bool WantsPrediction() override { return IsTheLocalPlayer(); }
    // Runs once per command, so entry i of the three lists belongs to the i-th command run. The
    // flags are sampled here because they describe the command in progress; after the run
    // prediction reports false again.
    void ThinkBeforeMove() override {
        C_BasePlayer::ThinkBeforeMove();
        suppressedPerRun.push_back(RecipientFilterPredictionSystem().IsSuppressed());
        firstPerRun.push_back(prediction->IsFirstPrediction());
        predictingPerRun.push_back(prediction->IsPredicting());
    }
    std::vector<bool> suppressedPerRun;
    std::vector<bool> firstPerRun;
    std::vector<bool> predictingPerRun;
};

// Sets a floor, a world entity in slot 0 and a local, predicted player in slot 1 around the
// process-wide prediction object. A typical test fills the command ring, puts known tick bases
// into the player's stored frames, runs an update and reads back which commands were looked up and
// what tick base came out; a command adds 1 to it. GoogleTest builds a new fixture for each test,
// but the globals, console variables and entity list outlive it, so TearDown has to undo what
// SetUp did.
class PredictionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedHelper = g_pMoveHelper;
        m_savedInput = input;
        g_pMoveHelper = &m_helper;
        input = &m_input;
        g_pEngineTrace = &m_engine.trace;
        g_pEngineClient = &m_engine.engineClient;
        g_pGlobals = &m_engine.globals;
        m_engine.globals.frametime = kTick;
        m_engine.globals.interval_per_tick = kTick;
        m_engine.globals.maxClients = 8;
        m_engine.globals.curtime = 12.5f;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        // Floor with its top at z = 0, reaching 1024 units from the origin along x and y. The
        // ideal-pitch case that looks over the edge from x = 1000 depends on this size.
        m_engine.trace.AddWorldBox(Vector(-1024, -1024, -64), Vector(1024, 1024, 0), CONTENTS_SOLID);
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_world), 0);
        ClientEntityList().AddNetworkableEntity(static_cast<IClientUnknown*>(&m_player), 1);
        m_world.index = 0;
        m_player.index = 1;
        m_player.m_MoveType = MOVETYPE_WALK;
        m_player.m_iHealth = 100;
        m_player.m_Local.m_flStepSize = 18.0f;
        m_player.m_vecViewOffset = Vector(0.0f, 0.0f, 64.0f);
        m_player.m_bMayBePredicted = 1;
        // Has to come before InitPredictable below, because WantsPrediction answers true only for
        // the local player.
        C_BasePlayer::SetLocalPlayer(&m_player);
        for (ConVar* var : {&cl_predict, &cl_pred_optimize, &cl_showerror, &cl_predictionlist, &cl_pdump,
                            &cl_pclass, &cl_idealpitchscale})
            var->ResetToDefault();
        m_player.InitPredictable();
        prediction->InitPrediction();
        prediction->OnUncompressedPacket();
        m_dump = std::make_unique<CPDumpPanel>();
    }
    void TearDown() override {
        // Runs first, while the player and the world are still registered, in case a queued change
        // refers to them.
        DataChangedQueue_Deliver();
        if (m_player.IsPredictedEntity()) m_player.DetachPrediction();
        prediction->SetPredictedCountsForTest(0, 0, false);
        prediction->OnUncompressedPacket();
        for (ConVar* var : {&cl_predict, &cl_pred_optimize, &cl_showerror, &cl_predictionlist, &cl_pdump,
                            &cl_pclass, &cl_idealpitchscale})
            var->ResetToDefault();
        prediction->InitPrediction();
        // The entity members are destroyed after TearDown returns, so they leave the process-wide
        // list here, while their handles can still be asked for.
        ClientEntityList().RemoveEntityByHandle(m_player.GetOwnHandle());
        ClientEntityList().RemoveEntityByHandle(m_world.GetOwnHandle());
        m_engine.trace.AttachEntityList(nullptr);
        C_BasePlayer::SetLocalPlayer(nullptr);
        g_pMoveHelper = m_savedHelper;
        input = m_savedInput;
        g_pEngineTrace = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
    }

    // Frame k of the player holds tick base 1000 + k; the live player has
    // tick base 5000. Which one a run starts from shows in the tick base
    // after it.
    void StampFrames(int32_t frames) {
        // SaveData copies from the live player, so 5000 has to be set last. Frame k belongs to
        // command k + 1 after the acknowledged one: with 100 acknowledged, 103's result is in
        // frame 2.
        for (int32_t k = 0; k < frames; ++k) {
            m_player.m_nTickBase = 1000 + k;
            m_player.SaveData("test", k, PREDICTION_COPY_ALL);
        }
        m_player.m_nTickBase = 5000;
    }
    // Reads a stored frame by restoring it over the live player, then puts back just the tick
    // base. Other copied fields of the live player keep the frame's values afterwards.
    int32_t TickBaseInFrame(int32_t slot) {
        const int32_t live = m_player.m_nTickBase;
        m_player.RestoreData("test", slot, PREDICTION_COPY_ALL);
        const int32_t stored = m_player.m_nTickBase;
        m_player.m_nTickBase = live;
        return stored;
    }

    host::FakeEngine m_engine;
    C_MultiplayRules m_rules;
    QuietMoveHelper m_helper;
    ScriptedInput m_input;
    IMoveHelper* m_savedHelper = nullptr;
    CInput* m_savedInput = nullptr;
    C_BaseEntity m_world;
    PredictedPlayer m_player;
    // The HUD's dump panel, made here as the HUD's start-up would.
    std::unique_ptr<CPDumpPanel> m_dump;
};

// ---- Which commands an update runs ----------------------------------------

TEST_F(PredictionTest, WithoutANewWorldUpdateOnlyTheCommandsNotYetPredictedRun) {
    // Commands 101 to 103 are pending and the frames hold 1000, 1001 and 1002. Slots count from 1,
    // frames from 0. With 1 predicted, 102 runs first, in slot 2, and the live 5000 plus two
    // commands gives 5002. With 3 or 5 predicted nothing is new, yet 103 runs again from frame 1,
    // which holds 102's result: 1001 + 1 = 1002.
    struct Case {
        int32_t predictedBefore;
        int32_t firstSlot;
        std::vector<int32_t> run;
        int32_t tickBaseAfter;  // from frame 1 (1001) or the live player (5000)
    };
    const Case cases[] = {
        {5, 3, {103}, 1002},                            // restored from frame 1
        {3, 3, {103}, 1002},      {2, 3, {103}, 5001},  // frame 1 is already the live state
        {1, 2, {102, 103}, 5002}, {0, 1, {101, 102, 103}, 5003},
    };
    for (const Case& c : cases) {
        for (int32_t n = 101; n <= 103; ++n) m_input.Add(n, n - 100 <= c.predictedBefore);
        m_input.looked.clear();
        StampFrames(3);
        prediction->SetPredictedCountsForTest(c.predictedBefore, 0, false);

        // The first argument says that no new world state has come. The last two are the newest
        // acknowledged and the newest issued command, so 103 - 100 = 3 commands are pending.
        prediction->RunUpdate(false, true, 100, 103);
        EXPECT_EQ(prediction->GetLastFirstSlot(), c.firstSlot) << c.predictedBefore;
        EXPECT_EQ(m_input.looked, c.run) << c.predictedBefore;
        EXPECT_EQ(prediction->GetLastCommandsRun(), static_cast<int32_t>(c.run.size()));
        EXPECT_EQ(m_player.m_nTickBase, c.tickBaseAfter) << c.predictedBefore;
        // The last command's result is stored in its slot and counted.
        EXPECT_EQ(prediction->GetCommandsPredicted(), 3);
        EXPECT_EQ(TickBaseInFrame(2), c.tickBaseAfter);
        EXPECT_EQ(m_player.m_nFinalPredictedTick, c.tickBaseAfter);
        for (int32_t n = 101; n <= 103; ++n) EXPECT_TRUE(m_input.commands[n].predicted);
    }
}

TEST_F(PredictionTest, AnErrorFreeAcknowledgementShiftsTheFramesInsteadOfRerunning) {
    struct Case {
        bool hadErrors;
        int32_t optimize;
        std::vector<int32_t> run;
        int32_t tickBaseAfter;
    };
    // 101-103 were predicted; the server acknowledged 101 and 102.
    const Case cases[] = {
        {false, 2, {104}, 1003},       // frame 2 (103's result) shifts to frame 0, 104 runs on it
        {true, 2, {103, 104}, 7002},   // an error: everything unacknowledged from the received state
        {false, 1, {103, 104}, 7002},  // optimisation 1 never trusts old frames after an update
    };
    for (const Case& c : cases) {
        for (int32_t n = 101; n <= 104; ++n) m_input.Add(n, n <= 103);
        m_input.looked.clear();
        cl_pred_optimize.SetIntValue(c.optimize);
        // Three possible starting points are told apart by number: 7000 in slot -1 for the
        // received state, 1000 to 1002 in the frames and 5000 live. StampFrames has to follow this
        // save, as it changes the live tick base.
        m_player.m_nTickBase = 7000;
        m_player.SaveData("test", -1, PREDICTION_COPY_ALL);  // what the server sent
        StampFrames(3);
        prediction->SetPredictedCountsForTest(3, 2, c.hadErrors);

        prediction->RunUpdate(true, true, 102, 104);
        EXPECT_EQ(m_input.looked, c.run) << c.hadErrors << c.optimize;
        EXPECT_EQ(m_player.m_nTickBase, c.tickBaseAfter) << c.hadErrors << c.optimize;
        if (!c.hadErrors && c.optimize == 2) {
            EXPECT_EQ(prediction->GetLastFirstSlot(), 2);
            EXPECT_EQ(TickBaseInFrame(0), 1002);  // shifted down by 2
            EXPECT_EQ(TickBaseInFrame(1), 1003);  // 104's result
        }
        // AfterNetworkData adds to this count, so a leftover 2 would be counted again with the
        // next packet.
        EXPECT_EQ(prediction->GetServerCommandsAcknowledged(), 0);
    }
}

TEST_F(PredictionTest, UpdateTellsANewWorldStateByItsStartFrameAndKeepsTheEngineClock) {
    for (int32_t n = 101; n <= 104; ++n) m_input.Add(n);
    m_player.m_nTickBase = 300;
    m_player.SaveData("test", -1, PREDICTION_COPY_ALL);

    prediction->UpdatePrediction(40, true, 100, 103);
    EXPECT_EQ(m_input.looked, (std::vector<int32_t>{101, 102, 103}));
    EXPECT_EQ(m_player.m_nTickBase, 303);
    // Commands ran at their own ticks; the engine's clock is as it was.
    EXPECT_EQ(m_engine.globals.curtime, 12.5f);
    EXPECT_EQ(m_engine.globals.frametime, kTick);

    // The same start frame: no new state, only the new command runs.
    m_input.looked.clear();
    prediction->UpdatePrediction(40, true, 100, 104);
    EXPECT_EQ(m_input.looked, std::vector<int32_t>{104});
    EXPECT_EQ(m_player.m_nTickBase, 304);

    // A new start frame restores what the server sent and runs all again.
    m_input.looked.clear();
    // The tick base ends at 304 as before, but by another way: 300 restored plus four commands.
    // Without the restore the four would start from 304 and end at 308.
    prediction->UpdatePrediction(41, true, 100, 104);
    EXPECT_EQ(m_input.looked, (std::vector<int32_t>{101, 102, 103, 104}));
    EXPECT_EQ(m_player.m_nTickBase, 304);
}

TEST_F(PredictionTest, AMissingCommandEndsTheRunAndTheRingBoundsIt) {
    m_input.Add(101);
    m_input.Add(103);  // 102 is gone
    // 102 is looked up and not found, which ends the run before 103 is tried, so 103 is not moved
    // from a state that lacks 102. One command counts as predicted.
    prediction->RunUpdate(true, true, 100, 103);
    EXPECT_EQ(m_input.looked, (std::vector<int32_t>{101, 102}));
    EXPECT_EQ(prediction->GetCommandsPredicted(), 1);

    // 200 unacknowledged commands: the ring holds 89 of them.
    for (int32_t n = 1; n <= 200; ++n) m_input.Add(n);
    m_input.looked.clear();
    // The run starts at the oldest pending command, so the limit cuts off the newest ones: 1 to 89
    // run and 90 to 200 do not.
    prediction->RunUpdate(true, true, 0, 200);
    ASSERT_EQ(m_input.looked.size(), 89u);
    EXPECT_EQ(m_input.looked.back(), 89);
    EXPECT_EQ(prediction->GetCommandsPredicted(), 89);
}

TEST_F(PredictionTest, ARerunCommandRunsWithEventsSuppressedAndTheFlagsReportIt) {
    // 101 carries the mark of an earlier prediction and 102 does not. The new world state makes
    // both run, but just the second is a first prediction, so its events are not held back.
    m_input.Add(101, true);
    m_input.Add(102, false);
    prediction->RunUpdate(true, true, 100, 102);
    EXPECT_EQ(m_player.suppressedPerRun, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_player.firstPerRun, (std::vector<bool>{false, true}));
    EXPECT_EQ(m_player.predictingPerRun, (std::vector<bool>{true, true}));
    EXPECT_FALSE(RecipientFilterPredictionSystem().IsSuppressed());
    EXPECT_FALSE(prediction->IsPredicting());
}

// ---- Prediction off --------------------------------------------------------

TEST_F(PredictionTest, WithPredictionOffTheViewAnglesStillReachThePlayerAndNothingRuns) {
    cl_predict.SetIntValue(0);
    m_input.Add(101);
    m_player.m_nTickBase = 50;
    const QAngle view(10.0f, 20.0f, 0.0f);
    m_engine.engineClient.SetViewAngles(view);

    // Even with prediction off the update passes the engine's view angles on, both to v_angle and
    // to the player's rotation. The tick base of 50 shows that no command ran.
    prediction->UpdatePrediction(7, true, 100, 101);
    EXPECT_TRUE(m_input.looked.empty());
    EXPECT_EQ(m_player.m_nTickBase, 50);
    EXPECT_EQ(m_player.pl.v_angle.x, 10.0f);
    EXPECT_EQ(m_player.pl.v_angle.y, 20.0f);
    EXPECT_EQ(m_player.GetParentRelativeRotation().y, 20.0f);

    // A frame without a valid state sets only the local angles.
    m_player.pl.v_angle = QAngle();
    m_engine.engineClient.SetViewAngles(QAngle(0.0f, 45.0f, 0.0f));
    prediction->UpdatePrediction(8, false, 100, 101);
    EXPECT_EQ(m_player.GetParentRelativeRotation().y, 45.0f);
    EXPECT_EQ(m_player.pl.v_angle.y, 0.0f);
}

TEST_F(PredictionTest, SwitchingPredictionOffAndOnShutsDownAndReinitialisesAtTheNextPacket) {
    qmtest::SpewCapture spew;
    ASSERT_TRUE(m_player.IsPredictedEntity());

    cl_predict.SetIntValue(0);
    prediction->BeforeEntityPacket(0, 9);
    EXPECT_EQ(prediction->GetWorldPacketNumber(), 9);
    EXPECT_FALSE(m_player.IsPredictedEntity());
    EXPECT_EQ(Predictables()->GetPredictableCount(), 0);
    EXPECT_EQ(spew.AllText(), "Shutdown 1 predictable entities and 0 client-created entities\n");
    // A count of 4 is put in so that the zero below shows AfterNetworkData clearing it while
    // prediction is off.
    prediction->SetPredictedCountsForTest(4, 0, false);
    EXPECT_FALSE(prediction->AfterNetworkData(0));
    EXPECT_EQ(prediction->GetCommandsPredicted(), 0);
    EXPECT_EQ(prediction->GetPreviousStartFrame(), -1);

    // Nothing left to shut down: no second message.
    spew.Clear();
    prediction->BeforeEntityPacket(0, 10);
    EXPECT_EQ(spew.AllText(), "");

    cl_predict.SetIntValue(1);
    // The two directions are not symmetric: switching off is carried out before the packet,
    // switching on once the network data is in. AfterNetworkData returned false while prediction
    // was off and returns true here.
    prediction->BeforeEntityPacket(0, 11);
    EXPECT_FALSE(m_player.IsPredictedEntity());  // only after the network data
    EXPECT_TRUE(prediction->AfterNetworkData(0));
    EXPECT_TRUE(m_player.IsPredictedEntity());
    EXPECT_EQ(spew.AllText(), "Reinitialized 1 predictable entities\n");

    // Unchanged setting: no more messages.
    spew.Clear();
    prediction->AfterNetworkData(0);
    EXPECT_EQ(spew.AllText(), "");
}

// ---- The server's answer ---------------------------------------------------

TEST_F(PredictionTest, OriginErrorsAreRecordedOnlyBetweenRoundingAndTeleport) {
    // The cases bracket both limits: 0.3 is dropped and 0.6 kept, 5 is kept and 64.5 dropped.
    // cl_showerror decides just the printing, so 5 with it off is recorded in silence.
    struct Case {
        float error;  // units along x between prediction and the server
        int32_t showError;
        bool recorded;
        bool printed;
    };
    const Case cases[] = {
        {0.3f, 1, false, false},   {5.0f, 1, true, true},    {5.0f, 0, true, false},
        {100.0f, 1, false, false}, {64.5f, 1, false, false}, {0.6f, 1, true, true},
    };
    for (const Case& c : cases) {
        cl_showerror.SetIntValue(c.showError);
        m_engine.engineClient.ClearNotifyRecords();
        m_player.m_vecPredictionError = Vector();
        m_player.m_flPredictionErrorTime = -100.0f;
        // Frame 0 gets the predicted origin, then the live player the server's. The error is
        // predicted minus server: 100 - (100 - 5) = 5 along x. One acknowledged command means that
        // frame 0 is the one to compare.
        m_player.m_vecNetworkOrigin = Vector(100.0f, 20.0f, 0.0f);
        m_player.SaveData("test", 0, PREDICTION_COPY_ALL);
        m_player.m_vecNetworkOrigin = Vector(100.0f - c.error, 20.0f, 0.0f);

        prediction->CheckPredictionError(1);
        if (c.recorded) {
            // The server's x is rounded to a float near 100, where neighbouring values lie about
            // 0.0000076 apart, so 0.6 does not come back exactly.
            EXPECT_NEAR(m_player.m_vecPredictionError.x, c.error, 1e-4f) << c.error;
        } else {
            EXPECT_EQ(m_player.m_vecPredictionError.x, 0.0f) << c.error;
        }
        const auto& lines = m_engine.engineClient.NotifyRecords();
        ASSERT_EQ(lines.size(), c.printed ? 1u : 0u) << c.error << " " << c.showError;
        if (c.printed) {
            char expected[128];
            std::snprintf(expected, sizeof expected, "pred error %6.3f units (%6.3f %6.3f %6.3f)", c.error,
                          c.error, 0.0, 0.0);
            EXPECT_EQ(lines[0].text, expected);
            // Rows 20 to 39 keep clear of the prediction list, which writes rows 0 to 19.
            EXPECT_GE(lines[0].line, 20);
            EXPECT_LT(lines[0].line, 40);
            EXPECT_EQ(lines[0].duration, 2.0f);
            EXPECT_EQ(lines[0].colour[0], 1.0f);
            EXPECT_EQ(lines[0].colour[1], 0.95f);
            EXPECT_EQ(lines[0].colour[2], 0.7f);
            EXPECT_TRUE(lines[0].fixedWidth);
        }
    }
}

TEST_F(PredictionTest, ErrorsAreJudgedOnlyInGameWithPredictionOnForAPredictedPlayer) {
    cl_showerror.SetIntValue(1);
    // Tells whether an error of 3 units along y, well inside the recorded range, was noted. The
    // save is skipped for a detached player, as the frames belong to a predicted one.
    auto check = [&] {
        m_player.m_vecPredictionError = Vector();
        m_player.m_flPredictionErrorTime = -100.0f;
        m_player.m_vecNetworkOrigin = Vector(0.0f, 0.0f, 0.0f);
        if (m_player.IsPredictedEntity()) m_player.SaveData("test", 0, PREDICTION_COPY_ALL);
        m_player.m_vecNetworkOrigin = Vector(0.0f, 3.0f, 0.0f);
        prediction->CheckPredictionError(1);
        return m_player.m_vecPredictionError.y != 0.0f;
    };
    // Shows that the setup does record an error, so each false answer below comes from the one
    // condition changed before it.
    EXPECT_TRUE(check());
    m_engine.engineClient.SetInGame(false);
    EXPECT_FALSE(check());
    m_engine.engineClient.SetInGame(true);
    cl_predict.SetIntValue(0);
    EXPECT_FALSE(check());
    cl_predict.SetIntValue(1);
    m_player.DetachPrediction();
    EXPECT_FALSE(check());
}

TEST_F(PredictionTest, NetworkDataCountsAcknowledgementsAndNotesErrors) {
    // The player predicted tick base 10 for the acknowledged command; the
    // server's differs.
    m_player.m_nTickBase = 10;
    m_player.SaveData("test", 0, PREDICTION_COPY_ALL);
    m_player.m_nTickBase = 11;
    // Adds its argument to the count of acknowledged commands. The frame judged is that count
    // minus one, here frame 0.
    prediction->AfterNetworkData(1);
    EXPECT_EQ(prediction->GetServerCommandsAcknowledged(), 1);
    EXPECT_TRUE(prediction->PreviousAckHadErrors());

    m_player.m_nTickBase = 10;
    // The next call takes the count from 1 to 2, so frame 1 is now the one compared. 10 against 10
    // clears the error flag, which speaks for the latest packet and not for the sum.
    m_player.SaveData("test", 1, PREDICTION_COPY_ALL);
    prediction->AfterNetworkData(1);
    EXPECT_EQ(prediction->GetServerCommandsAcknowledged(), 2);
    EXPECT_FALSE(prediction->PreviousAckHadErrors());
}

TEST_F(PredictionTest, ThePredictionListShowsEachPredictableAndClearsTheRest) {
    const std::string className = m_player.GetEntityClassName();
    cl_predictionlist.SetIntValue(1);
    prediction->AfterNetworkData(0);
    // A reference to the engine's own list, so the same name sees the new lines after the clearing
    // further down.
    const auto& lines = m_engine.engineClient.NotifyRecords();
    // Twenty rows are written for a single predictable: one with text and 19 empty ones that wipe
    // what a longer list may have left.
    ASSERT_EQ(lines.size(), 20u);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%15s %30s: %15s", "1", className.c_str(), "predicted");
    EXPECT_EQ(lines[0].line, 0);
    EXPECT_EQ(lines[0].text, expected);
    EXPECT_EQ(lines[0].duration, 2.0f);
    EXPECT_EQ(lines[0].colour[0], 0.8f);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].line, static_cast<int32_t>(i));
        EXPECT_EQ(lines[i].text, "");
    }

    // With sizes: the stored bytes are 91 frames of the description, and a
    // totals line follows.
    m_engine.engineClient.ClearNotifyRecords();
    cl_predictionlist.SetIntValue(2);
    prediction->AfterNetworkData(0);
    ASSERT_EQ(lines.size(), 20u);
    const int32_t stored = 91 * Prediction_FrameBytes(m_player.GetPredictionFieldList());
    EXPECT_NE(lines[0].text.find(std::to_string(stored) + " bytes): "), std::string::npos) << lines[0].text;
    EXPECT_EQ(lines[1].text.rfind("        totals:", 0), 0u) << lines[1].text;
    EXPECT_EQ(lines[2].text, "");
}

TEST_F(PredictionTest, TheDumpPanelShowsTheNamedEntityOrIsCleared) {
    CPDumpPanel* panel = Get_PDumpPanel();
    ASSERT_EQ(panel, m_dump.get());
    std::string shouted = m_player.GetEntityClassName();
    // Capitals show that the class match ignores case. The cast to unsigned char is needed because
    // toupper is undefined for negative char values.
    for (char& ch : shouted) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    enum Outcome { kShown, kCleared, kUntouched };
    struct Case {
        int32_t pdump;
        const char* pclass;  // "*": the player's class name in capitals
        int32_t acknowledged;
        Outcome outcome;
    };
    // cl_pdump picks by entity index, cl_pclass by class name. With -1 the name decides, and an
    // empty or unknown name clears the panel. Index 5 has no entity, and the matching class name
    // does not step in for it. With nothing acknowledged the panel is not touched at all.
    const Case cases[] = {
        {1, "", 1, kShown},         {-1, "*", 1, kShown},       {-1, "", 1, kCleared},
        {-1, "weapon", 1, kCleared}, {1, "", 0, kUntouched},     {5, "*", 1, kCleared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pdump) + " " + c.pclass);
        cl_pdump.SetIntValue(c.pdump);
        cl_pclass.SetString(std::string(c.pclass) == "*" ? shouted.c_str() : c.pclass);
        // A dump of the world beforehand shows whether the update replaced,
        // cleared or left it.
        panel->DumpEntity(&m_world, 0);
        // Gives the panel an entry whatever the world's dump lists; being the last one, it can be
        // recognised in the untouched case.
        panel->AddEntry("marker", "m_marker", nullptr, false, false, false, false, "1");
        prediction->AfterNetworkData(c.acknowledged);
        switch (c.outcome) {
            case kShown:
                EXPECT_EQ(panel->GetDumpedHandle(), m_player.GetOwnHandle());
                EXPECT_GT(panel->GetEntries().Count(), 0);
                break;
            case kCleared:
                EXPECT_EQ(panel->GetEntries().Count(), 0);
                break;
            case kUntouched:
                EXPECT_EQ(panel->GetDumpedHandle(), m_world.GetOwnHandle());
                ASSERT_GT(panel->GetEntries().Count(), 0);
                EXPECT_STREQ(panel->GetEntries()[panel->GetEntries().Count() - 1].group, "marker");
                break;
        }
    }
}

// ---- Ideal pitch -----------------------------------------------------------

class IdealPitchTest : public PredictionTest {
protected:
    // Stairs climbing along +x: step k spans x 12k to 12k + 12, top 6k.
    void AddStairs() {
        // Step 0 has its top at 0, level with the floor; the last, k = 11, spans x 132 to 144 with
        // its top at 66.
        for (int32_t k = 0; k < 12; ++k)
            m_engine.trace.AddWorldBox(Vector(12.0f * k, -512, -64), Vector(12.0f * k + 12.0f, 512, 6.0f * k),
                                       CONTENTS_SOLID);
    }
    float Pitch(const Vector& origin, float yaw) {
        // The origin is passed in, so the player need not be moved. Its ground entity must be set
        // beforehand, or the old pitch comes back.
        prediction->UpdateIdealPitch(&m_player, origin, QAngle(0.0f, yaw, 0.0f), m_player.m_vecViewOffset);
        return prediction->GetIdealPitch();
    }
};

TEST_F(IdealPitchTest, LevelGroundGivesZeroAndASlopeItsScaledStep) {
    m_player.m_hGroundEntity = m_world.GetOwnHandle();
    // Looking up the stairs first, so level ground has a pitch to reset.
    AddStairs();
    // The ground rises 6 per step, and 6 times the scale is the pitch: 3.0 at 0.5, so 4.8 means a
    // default of 0.8. Rising ground makes it negative; the second call looks back down from the
    // top step, which turns the sign.
    EXPECT_FLOAT_EQ(Pitch(Vector(6.0f, 0.0f, 0.0f), 0.0f), -4.8f);
    EXPECT_FLOAT_EQ(Pitch(Vector(138.0f, 0.0f, 66.0f), 180.0f), 4.8f);
    cl_idealpitchscale.SetFloatValue(0.5f);
    EXPECT_FLOAT_EQ(Pitch(Vector(6.0f, 0.0f, 0.0f), 0.0f), -3.0f);
    // Across the stairs every probe finds the same height.
    EXPECT_FLOAT_EQ(Pitch(Vector(-300.0f, -200.0f, 0.0f), 90.0f), 0.0f);
}

TEST_F(IdealPitchTest, UnevenOrMissingGroundLeavesThePitchAlone) {
    AddStairs();
    // A ridge in a strip of its own: up 20, then down again.
    m_engine.trace.AddWorldBox(Vector(-30, 100, -64), Vector(-20, 200, 20), CONTENTS_SOLID);
    // A wall ahead, reaching below the probes' depth.
    m_engine.trace.AddWorldBox(Vector(-400, 300, -200), Vector(-300, 400, 500), CONTENTS_SOLID);
    m_player.m_hGroundEntity = m_world.GetOwnHandle();
    ASSERT_FLOAT_EQ(Pitch(Vector(6.0f, 0.0f, 0.0f), 0.0f), -4.8f);
    // Any recomputation from here would give another value.
    cl_idealpitchscale.SetFloatValue(0.5f);

    struct Case {
        const char* what;
        Vector origin;
        float yaw;
    };
    // From x = -82 the floor is level up to x = 12, where the first raised step begins. The second
    // origin looks across the ridge at y = 150 and on to the stairs. The third faces the wall that
    // starts at y = 300, and the fourth looks past the floor's end at x = 1024.
    const Case cases[] = {
        {"one step among level probes", Vector(-82.0f, 0.0f, 0.0f), 0.0f},
        {"steps that disagree", Vector(-70.0f, 150.0f, 0.0f), 0.0f},
        {"probes inside a wall", Vector(-350.0f, 250.0f, 0.0f), 90.0f},
        {"off the edge of the world", Vector(1000.0f, 0.0f, 0.0f), 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Pitch(c.origin, c.yaw), -4.8f) << c.what;

    // In the air the pitch is not touched, even over level ground.
    m_player.m_hGroundEntity = EHandle();
    EXPECT_FLOAT_EQ(Pitch(Vector(-300.0f, -200.0f, 0.0f), 90.0f), -4.8f);
}

}  // namespace
