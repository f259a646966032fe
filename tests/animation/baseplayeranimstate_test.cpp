// The player animation state: feet and body yaw, body pitch, the main
// sequence and its rate, movement poses, the aim layers, sequence names,
// and the debug view on screen, in the console and in the log file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "animation/baseplayeranimstate.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "tests/animation/studiotestenv.h"
#include "tests/host/sharedtables.h"
#include "tests/support/testsupport.h"

namespace {

using namespace studiotest;

constexpr int32_t kActIdle = 1;
constexpr int32_t kActWalk = 6;
constexpr int32_t kActRun = 10;
constexpr int32_t kPlayerIndex = 3;
// At the default feet rate of 720 degrees per second one frame turns the feet by at most 720 *
// 0.015 = 10.8 degrees, the step that many expectations below are built on.
constexpr float kFrame = 0.015f;  // seconds

// The three operations a game's state must supply, answered from fields.
class TestAnimState : public CBasePlayerAnimState {
public:
    int32_t MainActivity() override { return mainActivity; }
    // Counts the calls by kind, so a test can tell a layer that was never asked for from one that
    // came back with no weight. The cycle is written only when aimCycle is not negative; otherwise
    // the value the caller put there goes through untouched.
    int32_t AimLayerSequence(float* cycle, float* aimWeight, bool standing) override {
        (standing ? standingAsks : movingAsks)++;
        if (aimCycle >= 0.0f) *cycle = aimCycle;
        *aimWeight = weight;
        return standing ? standingAim : movingAim;
    }
    float MaxGroundSpeed() override { return maxSpeed; }
    using CBasePlayerAnimState::SetFeetYaws;

    int32_t mainActivity = kActIdle;
    int32_t standingAim = kPlayerAimStand;
    int32_t movingAim = kPlayerAimMove;
    float aimCycle = -1.0f;  // negative: the outer cycle stays
    float weight = 1.0f;
    float maxSpeed = 200.0f;  // units/s
    int32_t standingAsks = 0;
    int32_t movingAsks = 0;
};

// Holds one player with the animated test model and one state driving it. The engine pointers,
// console variables, local player and log file are process-wide, so SetUp and TearDown must set
// and undo them in pairs or one test would leak into the next.
class AnimStateTest : public AnimatingStoreTest {
protected:
    void SetUp() override {
        AnimatingStoreTest::SetUp();
        RebuildSharedTables();
        g_pEngineClient = &engine.engineClient;
        g_pDebugOverlay = &engine.debugOverlay;
        g_pFileSystem = &engine.fileSystem;
        // The random suffix keeps test processes that run side by side from sharing one log file.
        m_root = std::filesystem::temp_directory_path() /
                 ("qm_animstate_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_root);
        engine.fileSystem.SetRoot(m_root.string());
        // Fixed clock values make the printed debug text predictable: after two calls of Frame the
        // time reads 20.03. Frame does not advance framecount, so each header says frame 77.
        engine.globals.curtime = 20.0f;
        engine.globals.frametime = kFrame;
        engine.globals.framecount = 77;

        player = std::make_unique<C_BasePlayer>();
        // The origin matters to the arrow test, which expects the triangles around (10, 20) at
        // height 30 + 3 = 33.
        PutModel(player.get(), "player_anim.mdl", PlayerAnimModel(), Vector(10, 20, 30));
        player->index = kPlayerIndex;
        C_BasePlayer::SetLocalPlayer(player.get());
    }
    // The order matters. The state was given a raw pointer to the player, so it goes first, and
    // the local player pointer is cleared before the player it names is destroyed. The log is
    // closed while the file system pointer is still set and before its folder is deleted.
    void TearDown() override {
        state.reset();
        C_BasePlayer::SetLocalPlayer(nullptr);
        player.reset();
        AnimStateLog_CloseFile();
        for (ConVar* v : {&mp_feetyawrate, &mp_facefronttime, &cl_showanimstate, &cl_showanimstate_log})
            v->ResetToDefault();
        g_pEngineClient = nullptr;
        g_pDebugOverlay = nullptr;
        g_pFileSystem = nullptr;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        AnimatingStoreTest::TearDown();
    }

    // Replaces the state but keeps the player, so velocity, pose parameters, layers and playback
    // rate carry over from the previous state. Tests that loop over cases set the values they
    // depend on again.
    TestAnimState& MakeState(int32_t legType, float maxBodyYaw = 90.0f, bool aim = false) {
        state = std::make_unique<TestAnimState>();
        AnimStateConfig config;
        config.m_flMaxBodyYawDegrees = maxBodyYaw;
        config.m_LegAnimType = legType;
        config.m_bUseAimSequences = aim;
        state->Init(player.get(), config);
        return *state;
    }

    // One frame later: the clock moves on, then the update runs.
    void Frame(float eyeYaw, float eyePitch = 0.0f) {
        // The clock moves before the update, so a test that wants the update to run at exactly
        // time T sets curtime to T - kFrame first.
        engine.globals.curtime += kFrame;
        state->UpdateFromEyeAngles(eyeYaw, eyePitch);
    }

    // The pose parameter's value in its own units.
    float Pose(const char* name) {
        const int32_t index = player->FindPoseParameter(name);
        float start = 0.0f, end = 1.0f;
        EXPECT_TRUE(player->PoseParameterLimits(index, start, end)) << name;
        return start + player->m_flPoseParameter[index] * (end - start);
    }

    // Dereferences without a check, so i must be a layer that exists. The tests call it after a
    // Frame.
    const C_AnimationLayer& Layer(int32_t i) { return *player->GetLayer(i); }

    // Reads through a separate handle, so it works while the log is still open for writing and
    // sees just what has been flushed. A file that cannot be opened gives an empty string.
    std::string LogFileText() {
        std::ifstream in(m_root / "AnimStateClient.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Returns the texts in the order they were printed. firstLine is left untouched when nothing
    // was printed, so callers preset it to -1 and read that as "not shown".
    std::vector<std::string> ScreenLines(int32_t* firstLine = nullptr) {
        std::vector<std::string> out;
        for (const auto& l : engine.engineClient.NotifyLines()) {
            if (out.empty() && firstLine) *firstLine = l.line;
            out.push_back(l.text);
        }
        return out;
    }

    // Declared before state, so that even without TearDown the state would be destroyed first,
    // while its player still exists.
    std::unique_ptr<C_BasePlayer> player;
    std::unique_ptr<TestAnimState> state;
    std::filesystem::path m_root;
};

// ---- Turning ----------------------------------------------------------------

TEST(AnimStateApproachYaw, TurnsTheShortWaySlowingNearTheGoalAndCatchingUpPastTheTolerance) {
    // The step is rate * dt, scaled by distance / 45 once the goal is nearer than 45 degrees. From
    // 175 to -150 the distance is 35, so the step is 35 / 45 * 10.8 = 8.4, and 183.4 wraps to
    // -176.6. With dt = 1 the step would be 320 degrees for a distance of 20, and the yaw lands on
    // the goal instead of passing it.
    const struct {
        float yaw, goal, rate, tolerance, dt;
        float expected;
        // The direction of the turn: 1 when the yaw grows, 2 when it shrinks, 0 when the goal is
        // reached in this step.
        int32_t result;
    } cases[] = {
        // Across the wrap: +20, not -340; 20/45 of the rate near the goal.
        {170.0f, -170.0f, 720.0f, 90.0f, 0.01f, 170.0f + 20.0f / 45.0f * 7.2f, 1},
        {170.0f, -170.0f, 720.0f, 90.0f, 1.0f, -170.0f, 0},
        {-170.0f, 170.0f, 720.0f, 90.0f, 0.01f, -170.0f - 20.0f / 45.0f * 7.2f, 2},
        // Far from the goal the full rate.
        {0.0f, 60.0f, 720.0f, 90.0f, 0.015f, 10.8f, 1},
        // Beyond the tolerance the body never lags more than the tolerance.
        {0.0f, 120.0f, 720.0f, 90.0f, 0.001f, 30.0f, 1},
        {0.0f, -150.0f, 720.0f, 30.0f, 0.001f, -120.0f, 2},
        // Never below 1 % of the rate.
        {0.0f, 0.1f, 720.0f, 90.0f, 0.01f, 0.072f, 1},
        // Crossing 180 comes back normalised.
        {175.0f, -150.0f, 720.0f, 90.0f, 0.015f, -176.6f, 1},
    };
    for (const auto& c : cases) {
        // ApproachYaw changes its last argument in place, so it works on a copy of the constant
        // table entry.
        float yaw = c.yaw;
        EXPECT_EQ(CBasePlayerAnimState::ApproachYaw(c.goal, c.rate, c.tolerance, c.dt, yaw), c.result)
            << c.yaw << " -> " << c.goal;
        EXPECT_NEAR(yaw, c.expected, 1e-3f) << c.yaw << " -> " << c.goal;
    }
}

TEST_F(AnimStateTest, StandingFeetStayWithinTheBodyYawThenFaceTheEyesAfterTheFaceFrontTime) {
    MakeState(kLegAnimMoveXY);
    Frame(0.0f);  // first update: the feet are seeded from the eyes
    EXPECT_EQ(state->CurrentFeetYaw(), 0.0f);
    // Seeding the feet does not count as a turn, so the last turn time is still zero.
    EXPECT_EQ(state->LastTurnTime(), 0.0f);

    const float turned = engine.globals.curtime;
    // Puts the feet at 0 and starts the face-front wait at a known time, which makes the following
    // offsets of 1 s and 3.5 s exact.
    state->SetFeetYaws(0.0f, 0.0f, turned);
    engine.globals.curtime = turned + 1.0f - kFrame;
    Frame(60.0f);
    EXPECT_EQ(state->GoalFeetYaw(), 0.0f);
    EXPECT_EQ(state->CurrentFeetYaw(), 0.0f);
    // The eyes are 60 degrees off, inside the limit of 90, so the feet hold still and the upper
    // body takes up the whole difference.
    EXPECT_NEAR(Pose("body_yaw"), 60.0f, 1e-3f);
    EXPECT_NEAR(g_AnimStateDebug.bodyYaw, 60.0f, 1e-4f);
    EXPECT_EQ(state->RenderAngles().y, 0.0f);

    // A longer face-front time holds the feet past 3 s.
    mp_facefronttime.SetFloatValue(5.0f);
    engine.globals.curtime = turned + 3.5f - kFrame;
    Frame(60.0f);
    EXPECT_EQ(state->CurrentFeetYaw(), 0.0f);

    // Past it the feet go for the eyes: full rate while more than 45° off,
    // then in proportion to what is left.
    mp_facefronttime.ResetToDefault();
    // The clock is now a little over 3.5 s past the last turn. That was within the 5 s set above
    // but is beyond the default, so this same input now releases the feet.
    Frame(60.0f);
    EXPECT_EQ(state->GoalFeetYaw(), 60.0f);
    EXPECT_NEAR(state->CurrentFeetYaw(), 10.8f, 1e-4f);
    // The turn restarts the face-front wait, yet the next frames go on turning because the goal
    // already stands at 60 and the feet follow the goal.
    EXPECT_EQ(state->LastTurnTime(), engine.globals.curtime);
    Frame(60.0f);
    // Before this frame 60 - 10.8 = 49.2 degrees were left, still more than 45, so it is a second
    // full step. After it 38.4 are left and the slowdown begins.
    EXPECT_NEAR(state->CurrentFeetYaw(), 21.6f, 1e-4f);
    Frame(60.0f);
    EXPECT_NEAR(state->CurrentFeetYaw(), 21.6f + 38.4f / 45.0f * 10.8f, 1e-3f);
    EXPECT_NEAR(state->RenderAngles().y, state->CurrentFeetYaw(), 1e-6f);
    EXPECT_NEAR(Pose("body_yaw"), 60.0f - state->CurrentFeetYaw(), 1e-3f);

    // A slower rate from the console.
    mp_feetyawrate.SetFloatValue(72.0f);
    // The feet stand at about 30.82 here, so 29.18 degrees are left and the step is 29.18 / 45 *
    // 72 * 0.015, about 0.70 degrees.
    const float before = state->CurrentFeetYaw();
    Frame(60.0f);
    EXPECT_NEAR(state->CurrentFeetYaw() - before, (60.0f - before) / 45.0f * 72.0f * kFrame, 1e-3f);
}

TEST_F(AnimStateTest, EyesBeyondTheBodyYawDragTheGoalAlong) {
    MakeState(kLegAnimMoveXY);
    Frame(0.0f);
    // A fresh turn time rules out the face-front wait as the cause, so whatever moves the goal
    // below is the body yaw limit.
    state->SetFeetYaws(0.0f, 0.0f, engine.globals.curtime);
    Frame(100.0f);
    // The goal moves by the full limit of 90, not by the 10 degrees of excess. The feet then start
    // after it with one step of 10.8, which leaves a body yaw of 100 - 10.8 = 89.2.
    EXPECT_EQ(state->GoalFeetYaw(), 90.0f);
    EXPECT_NEAR(state->CurrentFeetYaw(), 10.8f, 1e-4f);
    EXPECT_NEAR(Pose("body_yaw"), 89.2f, 1e-3f);

    state->SetFeetYaws(0.0f, 0.0f, engine.globals.curtime);
    Frame(-100.0f);
    EXPECT_EQ(state->GoalFeetYaw(), -90.0f);
    EXPECT_NEAR(state->CurrentFeetYaw(), -10.8f, 1e-4f);
}

TEST_F(AnimStateTest, BodyPitchIsSignedAndClamped) {
    MakeState(kLegAnimMoveXY);
    // The eye pitch is first brought into the range -180 to 180 and then clamped to 90 either way:
    // 350 becomes -10 and 270 becomes -90, while 100 is cut to 90. Clamping first would turn 350
    // into 90, looking down instead of slightly up.
    const struct {
        float eyePitch, pitch;
    } cases[] = {{270.0f, -90.0f}, {100.0f, 90.0f}, {-30.0f, -30.0f}, {350.0f, -10.0f}, {-100.0f, -90.0f}};
    for (const auto& c : cases) {
        Frame(0.0f, c.eyePitch);
        EXPECT_NEAR(Pose("body_pitch"), c.pitch, 1e-3f) << c.eyePitch;
        EXPECT_NEAR(g_AnimStateDebug.bodyPitch, c.pitch, 1e-4f) << c.eyePitch;
    }
}

TEST_F(AnimStateTest, DeadOuterClearsTheLayersAndTheNextLifeReseedsTheFeet) {
    MakeState(kLegAnimMoveXY);
    Frame(0.0f);
    state->SetFeetYaws(0.0f, 0.0f, engine.globals.curtime);
    // Leaves the feet at 0 with the eyes at 40, so the feet are visibly apart from the eyes before
    // the death.
    Frame(40.0f);
    ASSERT_EQ(state->CurrentFeetYaw(), 0.0f);
    // Sets an order by hand so that the death has an active layer to clear; this state was made
    // without aim sequences.
    player->GetLayer(2)->m_nOrder = 2;

    player->m_lifeState = 2;
    Frame(40.0f);
    ASSERT_EQ(player->GetLayerCount(), 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_FALSE(Layer(i).IsActive()) << i;

    player->m_lifeState = 0;
    // From 0 a normal turn would move the feet by 10.8 degrees at most. Landing on -120 in a
    // single frame shows that the update treats this as a first one and seeds the feet from the
    // eyes.
    Frame(-120.0f);
    EXPECT_EQ(state->CurrentFeetYaw(), -120.0f);
    EXPECT_EQ(state->GoalFeetYaw(), -120.0f);
}

// ---- Sequences and rates ------------------------------------------------------

TEST_F(AnimStateTest, MainSequenceFollowsTheActivityAndKeepsPlayingWithinIt) {
    TestAnimState& s = MakeState(kLegAnimMoveXY);
    Frame(0.0f);
    EXPECT_EQ(player->GetSequence(), kPlayerIdle);

    s.maxSpeed = 100.0f;
    s.mainActivity = kActWalk;
    // A planted marker: a restart of the sequence sets the rate back to 1, while a sequence that
    // plays on leaves 0.3 alone. This leg type does not rewrite the rate each frame, otherwise the
    // marker would prove nothing.
    player->m_flPlaybackRate = 0.3f;
    Frame(0.0f);
    EXPECT_EQ(player->GetSequence(), kPlayerWalk);
    EXPECT_EQ(player->m_flPlaybackRate, 1.0f);  // the timing was reset
    EXPECT_EQ(s.StoredMaxGroundSpeed(), 100.0f);
    EXPECT_TRUE(s.IsMovingActivity());

    // Same activity: no restart.
    player->m_flPlaybackRate = 0.3f;
    Frame(0.0f);
    EXPECT_EQ(player->GetSequence(), kPlayerWalk);
    EXPECT_EQ(player->m_flPlaybackRate, 0.3f);
}

TEST_F(AnimStateTest, OtherLegTypesTurnTheFeetWithTheMovementAndScaleTheRate) {
    // Leg type 2 is neither of the two named types used in the other tests, so the feet themselves
    // turn with the movement and no movement pose is checked.
    TestAnimState& s = MakeState(2);
    s.mainActivity = kActRun;
    Frame(30.0f);  // seeds the feet at the eyes
    ASSERT_EQ(state->CurrentFeetYaw(), 30.0f);

    // The rate is speed / maximum speed: 150 / 200 = 0.75, and 3000 / 200 = 15 is cut to 10. A
    // movement direction far from the eyes is turned by 180 degrees, so 200 against eyes at 30
    // gives feet at 20 and the player runs backwards. A speed of 0.3 counts as standing, which
    // sends the goal back to the eyes.
    const struct {
        Vector velocity;
        float goal;  // feet goal
        float rate;
    } cases[] = {
        // Running backwards (200° against eyes at 30°): the feet face 20°.
        {Vector(-150.0f * std::cos(20.0f * 3.14159265f / 180.0f),
                -150.0f * std::sin(20.0f * 3.14159265f / 180.0f), 0),
         20.0f, 0.75f},
        // Forwards at 40°.
        {Vector(100.0f * std::cos(40.0f * 3.14159265f / 180.0f),
                100.0f * std::sin(40.0f * 3.14159265f / 180.0f), 0),
         40.0f, 0.5f},
        // Far too fast: the rate stops at 10.
        {Vector(3000.0f, 0, 0), 0.0f, 10.0f},
        // Standing: rate 1.
        {Vector(0.3f, 0, 0), 30.0f, 1.0f},
    };
    for (const auto& c : cases) {
        player->m_vecAbsVelocity = c.velocity;
        // Puts the feet back at the eyes for each case, so the goal reached in one case cannot
        // influence the next.
        state->SetFeetYaws(30.0f, 30.0f, engine.globals.curtime);
        Frame(30.0f);
        EXPECT_NEAR(state->GoalFeetYaw(), c.goal, 1e-3f) << c.velocity.x << "," << c.velocity.y;
        EXPECT_NEAR(player->m_flPlaybackRate, c.rate, 1e-5f) << c.velocity.x << "," << c.velocity.y;
    }
    // Without a maximum ground speed a moving rate is 1 %.
    s.maxSpeed = 0.0f;
    player->m_vecAbsVelocity = Vector(50.0f, 0, 0);
    Frame(30.0f);
    EXPECT_NEAR(player->m_flPlaybackRate, 0.01f, 1e-6f);
}

TEST_F(AnimStateTest, MovementPosesByLegType) {
    // For the x and y type the poses are the velocity relative to the eyes divided by the maximum
    // speed, with move_y positive to the right: 100 / 200 = 0.5. For the yaw type the pose is the
    // movement direction minus the eye yaw, and the idle layer gets 1 - speed / maximum, so 50 of
    // 200 leaves 0.75.
    const struct {
        int32_t legs;
        Vector velocity;
        float eyeYaw;
        float moveX, moveY, moveYaw;
        float idleWeight;
    } cases[] = {
        // Strafing right at the top speed.
        {kLegAnimMoveXY, Vector(0, -200, 0), 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {kLegAnimMoveXY, Vector(100, 0, 0), 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},
        {kLegAnimMoveXY, Vector(0, 0, 0), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        // Moving towards 90° while looking at -135°: 225° becomes -135°.
        {kLegAnimMoveYaw, Vector(0, 50, 0), -135.0f, 0.0f, 0.0f, -135.0f, 0.75f},
        {kLegAnimMoveYaw, Vector(0, 0, 0), 10.0f, 0.0f, 0.0f, 80.0f, 1.0f},  // keeps the last gait yaw
    };
    for (const auto& c : cases) {
        TestAnimState& s = MakeState(c.legs);
        s.maxSpeed = 200.0f;
        // The player is shared by the cases, so the speed left by the previous one is cleared
        // before the new state's first update.
        player->m_vecAbsVelocity = Vector(0, 0, 0);
        Frame(0.0f);
        // A standing player has no direction of its own to show. Moving along y first sets the
        // gait yaw to 90, which is kept after the stop and gives 90 - 10 = 80.
        if (c.legs == kLegAnimMoveYaw && c.velocity.HorizontalLength() == 0.0f) {
            // Give the gait a direction first.
            player->m_vecAbsVelocity = Vector(0, 60, 0);
            Frame(c.eyeYaw);
        }
        player->m_vecAbsVelocity = c.velocity;
        Frame(c.eyeYaw);
        if (c.legs == kLegAnimMoveXY) {
            EXPECT_NEAR(Pose("move_x"), c.moveX, 1e-4f) << c.velocity.y;
            EXPECT_NEAR(Pose("move_y"), c.moveY, 1e-4f) << c.velocity.y;
            EXPECT_NEAR(s.LastMoveX(), c.moveX, 1e-4f);
            EXPECT_NEAR(s.LastMoveY(), c.moveY, 1e-4f);
        } else {
            EXPECT_NEAR(Pose("move_yaw"), c.moveYaw, 1e-3f) << c.eyeYaw;
            EXPECT_NEAR(g_AnimStateDebug.moveYaw, c.moveYaw, 1e-3f);
            EXPECT_NEAR(Layer(0).m_flWeight, c.idleWeight, 1e-5f);
            EXPECT_EQ(Layer(0).m_nSequence, kPlayerIdle);
            EXPECT_EQ(Layer(0).m_nOrder, 0);
        }
    }
}

TEST_F(AnimStateTest, IdleLayerPlaysTheCrouchIdleWhileCrouchingAndAdvancesItsCycle) {
    TestAnimState& s = MakeState(kLegAnimMoveYaw);
    s.mainActivity = 45;  // ACT_CROUCHIDLE
    Frame(0.0f);
    EXPECT_EQ(Layer(0).m_nSequence, kPlayerCrouchIdle);
    // The cycle advances by frame time / length, 0.015 / 2 = 0.0075, already in the frame in which
    // the sequence is chosen.
    EXPECT_NEAR(Layer(0).m_flCycle, 0.5f * kFrame, 1e-6f);  // a 2 s sequence
    player->GetLayer(0)->m_flCycle = 0.999f;
    Frame(0.0f);
    // The cycle wraps and keeps the remainder: 0.999 + 0.0075 - 1 = 0.0065. Restarting at zero
    // would lose time on each loop.
    EXPECT_NEAR(Layer(0).m_flCycle, 0.999f + 0.5f * kFrame - 1.0f, 1e-5f);
    s.mainActivity = kActIdle;
    Frame(0.0f);
    EXPECT_EQ(Layer(0).m_nSequence, kPlayerIdle);
    EXPECT_EQ(Layer(0).m_flPlaybackRate, 1.0f);
}

// ---- Aim layers ----------------------------------------------------------------

TEST_F(AnimStateTest, ThreeTransitionRecordsFillTheAimPairFromTheTwoOldest) {
    TestAnimState& s = MakeState(kLegAnimMoveXY, 90.0f, true);
    // Sets the cycle of the main sequence. The test state leaves the aim cycle alone at first, so
    // the value must turn up in the aim layer.
    player->ChangeCycle(0.25f);
    s.standingAim = kPlayerAimStand;
    Frame(0.0f);
    ASSERT_EQ(s.StandingAimList().Count(), 1);
    EXPECT_EQ(Layer(1).m_nSequence, kPlayerAimStand);
    EXPECT_EQ(Layer(1).m_flWeight, 1.0f);
    EXPECT_EQ(Layer(1).m_nOrder, 1);
    EXPECT_EQ(Layer(1).m_flCycle, 0.25f);
    EXPECT_EQ(Layer(2).m_flWeight, 0.0f);
    EXPECT_FALSE(Layer(2).IsActive());
    EXPECT_EQ(s.movingAsks, 0);  // idle is no moving activity

    // Each change of the answer adds a record, one frame apart, so after two more frames the list
    // holds three of different ages.
    s.standingAim = kPlayerAimStandHigh;
    Frame(0.0f);
    s.standingAim = kPlayerAimMoveHigh;
    s.aimCycle = 0.6f;
    Frame(0.0f);
    ASSERT_EQ(s.StandingAimList().Count(), 3);
    // The first record fades over 0.2 s from 2 frames ago (s = 0.85), the
    // second from 1 frame ago; the current one is not shown.
    const float first = 3 * 0.85f * 0.85f - 2 * 0.85f * 0.85f * 0.85f;
    EXPECT_EQ(Layer(1).m_nSequence, kPlayerAimStand);
    EXPECT_EQ(Layer(2).m_nSequence, kPlayerAimStandHigh);
    EXPECT_NEAR(Layer(2).m_flWeight, 1.0f - first, 1e-4f);
    // Normalised: the first takes what the second leaves.
    EXPECT_NEAR(Layer(1).m_flWeight, first, 1e-4f);
    EXPECT_EQ(Layer(1).m_nOrder, 1);
    EXPECT_EQ(Layer(2).m_nOrder, 2);
    // Both layers take the cycle given in the latest call, including those whose sequences were
    // recorded in earlier frames, so the two poses stay in step while they blend.
    EXPECT_EQ(Layer(1).m_flCycle, 0.6f);
    EXPECT_EQ(Layer(2).m_flCycle, 0.6f);
}

TEST_F(AnimStateTest, MovingAimPairIsScaledByTheRateAndAFullLayerHidesThoseUnder) {
    // The moving weight is min(speed / 100, 1) times the aim weight, and the standing pair keeps
    // the rest: 0.5 * 0.5 = 0.25 leaves 0.75. When the moving weight reaches 1 nothing of the
    // standing layer could be seen, so it is switched off.
    const struct {
        float speed;  // max ground speed 100
        float aimWeight;
        float standing, moving;  // weights of layers 1 and 3
        bool standingShown;
    } cases[] = {
        {50.0f, 1.0f, 0.5f, 0.5f, true},   {100.0f, 1.0f, 0.0f, 1.0f, false},
        {300.0f, 1.0f, 0.0f, 1.0f, false},                                  // clamped to 1
        {50.0f, 0.5f, 0.75f, 0.25f, true}, {0.0f, 1.0f, 1.0f, 0.0f, true},  // standing: no moving pair
    };
    for (const auto& c : cases) {
        TestAnimState& s = MakeState(kLegAnimMoveXY, 90.0f, true);
        s.mainActivity = kActWalk;
        s.maxSpeed = 100.0f;
        s.weight = c.aimWeight;
        player->m_vecAbsVelocity = Vector(c.speed, 0, 0);
        Frame(0.0f);
        EXPECT_NEAR(Layer(1).m_flWeight, c.standing, 1e-5f) << c.speed << " " << c.aimWeight;
        EXPECT_EQ(Layer(1).IsActive(), c.standingShown) << c.speed;
        EXPECT_EQ(Layer(3).IsActive(), c.moving > 0.0f) << c.speed;
        if (c.moving > 0.0f) {
            EXPECT_NEAR(Layer(3).m_flWeight, c.moving, 1e-5f) << c.speed << " " << c.aimWeight;
            EXPECT_EQ(Layer(3).m_nSequence, kPlayerAimMove);
            EXPECT_EQ(Layer(3).m_nOrder, 3);
        }
        // The activity is walking in each case, so at speed zero it is the speed alone that keeps
        // the moving sequence from being asked for.
        EXPECT_EQ(s.movingAsks, c.speed > 0.0f ? 1 : 0);
    }
}

// ---- Sequences by name ------------------------------------------------------------

TEST_F(AnimStateTest, CalcSequenceIndexFindsLabelsAndActivitiesAndWarnsOncePerUnknownName) {
    MakeState(kLegAnimMoveXY);
    Frame(0.0f);  // choosing the main sequence resolves the model's activity names
    qmtest::SpewCapture spew;
    EXPECT_EQ(state->CalcSequenceIndex("aim_%s", "stand_high"), kPlayerAimStandHigh);
    EXPECT_EQ(state->CalcSequenceIndex("%s", "ACT_RUN"), kPlayerRun);
    EXPECT_EQ(spew.AllText(), "");

    // An unknown name gives 0, which is also the index of the idle sequence in this model, so the
    // return value alone does not tell a caller that the lookup failed.
    EXPECT_EQ(state->CalcSequenceIndex("shoot_%d", 7), 0);
    EXPECT_EQ(spew.Text(SpewType::Warning), "CalcSequenceIndex: can't find 'shoot_7'.\n");
    EXPECT_EQ(state->CalcSequenceIndex("shoot_%d", 7), 0);
    // The memory of reported names ignores case and works on the formatted text, so this counts as
    // the shoot_7 already reported and adds no second warning.
    EXPECT_EQ(state->CalcSequenceIndex("SHOOT_7"), 0);  // the same name in other case
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_EQ(state->CalcSequenceIndex("shoot_8"), 0);
    EXPECT_EQ(spew.Count(SpewType::Warning), 2);
}

// ---- Debug view ----------------------------------------------------------------------

TEST_F(AnimStateTest, ShownEntityPrintsHeaderLinesAndFooterAndTwoArrows) {
    MakeState(kLegAnimMoveXY);
    Frame(0.0f);
    cl_showanimstate.SetIntValue(kPlayerIndex);
    cl_showanimstate_log.SetIntValue(1);
    // Drops what earlier drawing left behind, so the triangle count below belongs to the one shown
    // frame.
    engine.debugOverlay.Forget();
    // Restarts the face-front wait so that the feet stay at 0 while the eyes are at 40, which
    // makes the two arrows point in different directions.
    state->SetFeetYaws(0.0f, 0.0f, engine.globals.curtime);
    qmtest::SpewCapture spew;
    Frame(40.0f, 10.0f);

    int32_t firstLine = -1;
    const std::vector<std::string> lines = ScreenLines(&firstLine);
    EXPECT_EQ(firstLine, 5);
    const std::vector<std::string> expected = {
        "main: idle(0), cycle: 0.00 cyclerate: 0.50 playbackrate: 1.00\n",
        "-- (0), weight: 0.00, cycle: 0.00, order (0), aim (0)",
        "-- (0), weight: 0.00, cycle: 0.00, order (0), aim (1)",
        "-- (0), weight: 0.00, cycle: 0.00, order (0), aim (2)",
        "-- (0), weight: 0.00, cycle: 0.00, order (0), aim (3)",
        "vel: 0.00, time: 20.03, max: 200.00, animspeed: 0.00",
        "ent yaw: 0.00, body_yaw: 40.00, body_pitch: 10.00, move_x: 0.00, move_y: 0.00",
    };
    EXPECT_EQ(lines, expected);
    ASSERT_EQ(engine.engineClient.NotifyLines().size(), expected.size());
    // Seven lines starting at 5 end at 11: each text takes the next screen line.
    EXPECT_EQ(engine.engineClient.NotifyLines().back().line, 11);

    std::string console = "----------------- frame 77 -----------------\n";
    // The log adds a line break to each text. The first text already ends with one, so a blank
    // line follows it in the console.
    for (const std::string& l : expected) console += l + "\n";
    console += "--------------------------------------------\n\n";
    EXPECT_EQ(spew.AllText(), console);

    // Eyes at 40° in red, feet at 0° in blue, 3 units over the origin.
    const auto& triangles = engine.debugOverlay.Triangles();
    ASSERT_EQ(triangles.size(), 2u);
    // Each arrow is a flat triangle: its tip lies 80 units ahead of the origin and its base
    // corners 5 units to either side. For the feet at yaw 0 that is a tip at (90, 20) and a base
    // from (10, 15) to (10, 25).
    const float c40 = std::cos(40.0f * 3.14159265f / 180.0f), s40 = std::sin(40.0f * 3.14159265f / 180.0f);
    const struct {
        int32_t r, b;
        Vector tip, side;
    } arrows[] = {{255, 0, Vector(10 + 80 * c40, 20 + 80 * s40, 33), Vector(10 + 5 * s40, 20 - 5 * c40, 33)},
                  {0, 255, Vector(90, 20, 33), Vector(10, 15, 33)}};
    for (size_t i = 0; i < 2; ++i) {
        const auto& t = triangles[i];
        EXPECT_EQ(t.r, arrows[i].r);
        EXPECT_EQ(t.g, 0);
        EXPECT_EQ(t.b, arrows[i].b);
        EXPECT_EQ(t.a, 255);
        EXPECT_FALSE(t.noDepthTest);
        EXPECT_FLOAT_EQ(t.duration, 0.01f);
        EXPECT_NEAR(t.corners[0].x, arrows[i].side.x, 1e-3f) << i;
        EXPECT_NEAR(t.corners[0].y, arrows[i].side.y, 1e-3f) << i;
        EXPECT_NEAR(t.corners[0].z, 33.0f, 1e-4f);
        // The second base corner is the first one mirrored through the origin, hence twice the
        // origin minus the side point.
        EXPECT_NEAR(t.corners[1].x, 2 * 10.0f - arrows[i].side.x, 1e-3f) << i;
        EXPECT_NEAR(t.corners[1].y, 2 * 20.0f - arrows[i].side.y, 1e-3f) << i;
        EXPECT_NEAR(t.corners[2].x, arrows[i].tip.x, 1e-3f) << i;
        EXPECT_NEAR(t.corners[2].y, arrows[i].tip.y, 1e-3f) << i;
        EXPECT_NEAR(t.corners[2].z, 33.0f, 1e-4f);
    }
}

TEST_F(AnimStateTest, FiveLayersGiveFourAimLinesAndTheMoveYawTypeAddsTheIdleLine) {
    TestAnimState& s = MakeState(kLegAnimMoveYaw, 90.0f, true);
    s.mainActivity = kActWalk;
    s.maxSpeed = 100.0f;
    player->m_vecAbsVelocity = Vector(50, 0, 0);
    cl_showanimstate.SetIntValue(kPlayerIndex);
    // Frame adds kFrame again, so the update runs at 30 and the time line reads 30.00.
    engine.globals.curtime = 30.0f - kFrame;
    Frame(0.0f);

    const std::vector<std::string> lines = ScreenLines();
    ASSERT_EQ(lines.size(), 8u);
    // Compares just the beginning of the line; rfind with position 0 can match nowhere but at the
    // start. The cycle and rates after it are left open.
    EXPECT_EQ(lines[0].rfind("main: walk(1), cycle: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "idle: idle, weight: 0.50\n");
    // The aim number counts from layer 1, so aim (0) is the standing layer 1 and aim (2) the
    // moving layer 3. Speed 50 of 100 splits the weight evenly between them.
    EXPECT_EQ(lines[2], "aim_stand(4), weight: 0.50, cycle: 0.00, order (1), aim (0)");
    EXPECT_EQ(lines[3], "-- (0), weight: 0.00, cycle: 0.00, order (0), aim (1)");
    EXPECT_EQ(lines[4], "aim_move(6), weight: 0.50, cycle: 0.00, order (3), aim (2)");
    EXPECT_EQ(lines[5], "-- (0), weight: 0.00, cycle: 0.00, order (0), aim (3)");
    EXPECT_EQ(lines[6], "vel: 50.00, time: 30.00, max: 100.00, animspeed: 100.00");
    EXPECT_EQ(lines[7], "ent yaw: 0.00, body_yaw: 0.00, move_yaw: 0.00, gait_yaw: 0.00, body_pitch: 0.00");
}

TEST_F(AnimStateTest, SelectionByIndexOrByTheLocalPlayer) {
    const struct {
        int32_t chosen;
        int32_t observerMode;
        int32_t firstLine;  // -1: nothing shown
    } cases[] = {
        {-1, 0, -1},
        {0, 0, -1},  // the world
        {kPlayerIndex + 1, 0, -1},
        {kPlayerIndex, 0, 5},
        {-2, 0, 6},  // the local player itself
        {-2, 4, 6},  // spectating nobody: still itself
        {-3, 0, -1},
    };
    for (const auto& c : cases) {
        MakeState(kLegAnimMoveXY);
        cl_showanimstate.SetIntValue(c.chosen);
        player->m_iObserverMode = c.observerMode;
        // Both fakes collect what they are given, so they are emptied before each case to keep a
        // case that shows nothing from seeing the previous output.
        engine.engineClient.ClearNotifyLines();
        engine.debugOverlay.Forget();
        Frame(0.0f);
        int32_t firstLine = -1;
        const std::vector<std::string> lines = ScreenLines(&firstLine);
        EXPECT_EQ(firstLine, c.firstLine) << c.chosen;
        EXPECT_EQ(engine.debugOverlay.Triangles().size(), c.firstLine < 0 ? 0u : 2u) << c.chosen;
    }
    // Shown through another local player: not this one.
    C_BasePlayer other;
    C_BasePlayer::SetLocalPlayer(&other);
    cl_showanimstate.SetIntValue(-2);
    engine.engineClient.ClearNotifyLines();
    Frame(0.0f);
    EXPECT_TRUE(engine.engineClient.NotifyLines().empty());
    // The other player is destroyed at the end of this body, before TearDown runs, so the local
    // player pointer must stop naming it here.
    C_BasePlayer::SetLocalPlayer(player.get());
}

TEST_F(AnimStateTest, LocalSpectatorShowsThePlayerItWatchesInEyeOrChase) {
    MakeState(kLegAnimMoveXY);
    // The observer target is a handle, so the watched player has to be registered in the entity
    // list to be found through it.
    const EHandle watched = ClientEntityList().AddNetworkableEntity(player.get(), kPlayerIndex);
    C_BaseAnimatingOverlay prop;
    // A valid handle to an entity that is not a player, to check that the target's type matters
    // and not merely that it resolves.
    const EHandle notAPlayer = ClientEntityList().AddNetworkableEntity(&prop, kPlayerIndex + 1);
    C_BasePlayer spectator;
    C_BasePlayer::SetLocalPlayer(&spectator);
    cl_showanimstate.SetIntValue(-2);
    const struct {
        int32_t observerMode;
        bool player;  // watching the player, else the prop
        bool shown;
    } cases[] = {
        {C_BasePlayer::kObserverInEye, true, true},    {C_BasePlayer::kObserverChase, true, true},
        {C_BasePlayer::kObserverRoaming, true, false}, {C_BasePlayer::kObserverNone, true, false},
        {C_BasePlayer::kObserverChase, false, false},
    };
    for (const auto& c : cases) {
        spectator.m_iObserverMode = c.observerMode;
        spectator.m_hObserverTarget = c.player ? watched : notAPlayer;
        engine.engineClient.ClearNotifyLines();
        Frame(0.0f);
        int32_t firstLine = -1;
        ScreenLines(&firstLine);
        EXPECT_EQ(firstLine, c.shown ? 6 : -1) << c.observerMode << " " << c.player;
    }
    C_BasePlayer::SetLocalPlayer(player.get());
    // The entity list is shared and the prop lives on this stack frame, so both entries are
    // removed before the objects go away.
    ClientEntityList().RemoveEntityByHandle(notAPlayer);
    ClientEntityList().RemoveEntityByHandle(watched);
}

TEST_F(AnimStateTest, LogSettingsSendTheLinesToConsoleFileOrBothAndAlwaysToTheScreen) {
    // The setting works as two bits: 1 sends the lines to the console, 2 to the file, and 3 to
    // both.
    const struct {
        int32_t log;
        bool console, file;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const auto& c : cases) {
        // The file stays open between frames, so it is closed before being deleted; the next case
        // then starts with a new, empty file.
        AnimStateLog_CloseFile();
        std::filesystem::remove(m_root / "AnimStateClient.log");
        MakeState(kLegAnimMoveXY);
        cl_showanimstate.SetIntValue(kPlayerIndex);
        cl_showanimstate_log.SetIntValue(c.log);
        engine.engineClient.ClearNotifyLines();
        qmtest::SpewCapture spew;
        Frame(0.0f);
        Frame(0.0f);

        // Seven lines for each of the two frames, whatever the log setting.
        EXPECT_EQ(engine.engineClient.NotifyLines().size(), 14u) << c.log;
        const std::string console = spew.Text(SpewType::Message);
        EXPECT_EQ(console.empty(), !c.console) << c.log;
        const bool exists = std::filesystem::exists(m_root / "AnimStateClient.log");
        EXPECT_EQ(exists, c.file) << c.log;
        if (c.file) {
            // Flushed line by line: all there while the file is still open.
            const std::string text = LogFileText();
            EXPECT_EQ(text.rfind("----------------- frame 77 -----------------\nmain: idle(0)", 0), 0u)
                << text;
            // Both frames write blocks of equal length, so the second begins at the middle of the
            // text. The first block ends with 44 dashes and two line breaks, 46 characters, which
            // puts the start of its footer 46 before the middle.
            EXPECT_EQ(text.find("--------------------------------------------\n\n----------------- frame 77"),
                      text.size() / 2 - 46)
                << text;
            if (c.console) {
                EXPECT_EQ(text, console);
            }
        }
    }
    EXPECT_EQ(engine.fileSystem.OpenFiles(), 1);
    AnimStateLog_CloseFile();
    EXPECT_EQ(engine.fileSystem.OpenFiles(), 0);
}

TEST_F(AnimStateTest, UnopenableLogFileLeavesScreenAndConsoleAndIsNotAskedAgain) {
    // A folder in the file's place: the file system cannot open it.
    std::filesystem::create_directories(m_root / "AnimStateClient.log");
    MakeState(kLegAnimMoveXY);
    cl_showanimstate.SetIntValue(kPlayerIndex);
    cl_showanimstate_log.SetIntValue(3);
    qmtest::SpewCapture spew;
    // Compares against a count taken beforehand, so requests made earlier do not matter.
    const int opensBefore = engine.fileSystem.OpenRequests();
    Frame(0.0f);
    Frame(0.0f);
    // Two frames ask for the file just once: the failure is remembered, so the warning is not
    // repeated each frame, while the screen still gets its 2 * 7 lines.
    EXPECT_EQ(engine.fileSystem.OpenRequests() - opensBefore, 1);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_NE(spew.Text(SpewType::Warning).find("AnimStateClient.log"), std::string::npos);
    EXPECT_NE(spew.Text(SpewType::Message).find("main: idle(0)"), std::string::npos);
    EXPECT_EQ(engine.engineClient.NotifyLines().size(), 14u);
    EXPECT_EQ(engine.fileSystem.OpenFiles(), 0);
}

}  // namespace
