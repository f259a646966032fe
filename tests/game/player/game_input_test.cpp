// The game's input: its command bits, the commands it writes inverted
// under the damage effects, the joystick it ignores, the view that can turn
// with the surface, and its third-person camera stepping, sweeping the
// world behind the eye and fading the player.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginetessel.h"
#include "entities/c_basecombatweapon.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/input_camera.h"
#include "frame/netclasses.h"
#include "frame/tracefilters.h"
#include "game/input.h"
#include "game/player/qm_player.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "hud/hudmanager.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "support/testsupport.h"
#include "tessel/toolkit.h"
#include "tests/entities/enginebinding.h"

extern ConVar cl_pitchdown;

namespace {

using qm::input::third_person_camera;

constexpr float kTick = 1.0f / 64.0f;

KeyButtonState* const kButtons[] = {
    &in_score,  &in_stick,  &in_speed,    &in_camin, &in_camout, &in_forward, &in_left,     &in_right,
    &in_strafe, &in_lookup, &in_lookdown, &in_klook, &in_back,   &in_jlook,   &in_joyspeed, &in_moveright};

class GameInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineTrace = &m_engine.trace;
        g_pEngineInputSystem = &m_engine.inputSystem;
        m_savedTextMode = g_bTextMode;
        g_bTextMode = false;
        m_savedEngineTessel = g_pEngineTessel;
        g_pEngineTessel = nullptr;
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        m_engine.engineClient.SetScreenSize(1024, 768);
        m_engine.cursor.locked = true;
        m_engine.globals.frametime = kTick;
        for (KeyButtonState* b : kButtons) *b = KeyButtonState{};
        // The game's own key commands, run by the console as a bound key
        // runs them.
        m_engine.engineClient.AttachConsole(&m_engine.console);
        for (ConCommandBase* c = ConCommandBase::ListHead(); c; c = c->GetNext()) {
            const std::string name = c->NameText();
            if (name == "+stick" || name == "-stick" || name == "+show_scores" || name == "-show_scores")
                m_engine.console.RegisterConCommandBase(c);
        }
        in = std::make_unique<qm::input::input>();
        in->Init();
    }
    void Type(const char* line) { ASSERT_TRUE(m_engine.console.Execute(line)) << line; }
    void TearDown() override {
        in->Shutdown();
        in.reset();
        for (KeyButtonState* b : kButtons) *b = KeyButtonState{};
        for (ConVar* v : {&cl_followsurface, &joystick, &cl_mouselook, &cam_command, &cl_forwardspeed})
            v->ResetToDefault();
        C_BasePlayer::SetLocalPlayer(nullptr);
        DataChangedQueue_Deliver();
        ClientEntityList().ReleaseAllEntities();
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        g_pEngineTessel = m_savedEngineTessel;
        g_bTextMode = m_savedTextMode;
        g_pCVar = nullptr;
        g_pEngineTrace = nullptr;
        g_pEngineInputSystem = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    c_qm_player* LocalPlayer() {
        if (!m_net)
            m_net = std::make_unique<host::ClientNetworkLayer>(ClientClassList_Head(), &ClientEntityList(),
                                                               &m_engine.globals);
        auto* p = dynamic_cast<c_qm_player*>(
            static_cast<C_BaseEntity*>(m_net->CreateEntity("qm_player", 1, 1, {})));
        DataChangedQueue_Deliver();
        C_BasePlayer::SetLocalPlayer(p);
        return p;
    }

    CUserCmd& Build(int32_t n) {
        m_engine.globals.tickcount = n;
        in->BuildUserCommand(n, kTick, true);
        return *in->FindUserCommand(n);
    }

    // What the receiver makes of the delta from `from` to `to`, read against
    // `held` (what it kept of the command before).
    CUserCmd Receive(int32_t from, int32_t to, const CUserCmd& held, bool* answered = nullptr) {
        unsigned char bytes[64] = {};
        CBitStreamWriter w(bytes, sizeof bytes);
        const bool ok = in->WriteUserCommandDelta(&w, from, to, true);
        if (answered) *answered = ok;
        CBitStreamReader r(bytes, sizeof bytes, w.currentBit);
        CUserCmd out;
        UserCmd_ReadDelta(&r, &out, &held);
        return out;
    }

    void Think(int32_t frames = 1) {
        for (int32_t i = 0; i < frames; ++i) in->UpdateCamera();
    }
    third_person_camera& Camera() { return in->camera(); }
    float CameraDistance() {
        Vector offset;
        in->CameraOffset(offset);
        return offset.z;
    }

    host::FakeEngine m_engine;
    std::unique_ptr<host::ClientNetworkLayer> m_net;
    std::unique_ptr<qm::input::input> in;

private:
    bool m_savedTextMode = false;
    IEngineTessel* m_savedEngineTessel = nullptr;
};

// ---------------------------------------------------------------------------
// Command bits

TEST_F(GameInputTest, StickIsSetUntilReleasedAndATapCountsOnce) {
    Type("+stick 17");
    EXPECT_EQ(Build(1).buttons & BTN_STICK, BTN_STICK);
    EXPECT_EQ(Build(2).buttons & BTN_STICK, BTN_STICK);
    Type("-stick 17");
    EXPECT_EQ(Build(3).buttons & BTN_STICK, 0);

    // Pressed and released between two commands.
    Type("+stick 17");
    Type("-stick 17");
    EXPECT_EQ(Build(4).buttons & BTN_STICK, BTN_STICK);
    EXPECT_EQ(Build(5).buttons & BTN_STICK, 0);

    // A query without reset leaves the tap for the next command.
    Type("+stick 17");
    Type("-stick 17");
    EXPECT_EQ(in->CollectButtonBits(false) & BTN_STICK, BTN_STICK);
    EXPECT_EQ(in->CollectButtonBits(true) & BTN_STICK, BTN_STICK);
    EXPECT_EQ(in->CollectButtonBits(true) & BTN_STICK, 0);

    // Two keys hold it until both are up; a release naming no key lets go
    // outright.
    Type("+stick 17");
    Type("+stick 18");
    Type("-stick 17");
    EXPECT_EQ(Build(6).buttons & BTN_STICK, BTN_STICK);
    Type("-stick");
    EXPECT_EQ(Build(7).buttons & BTN_STICK, 0);
}

TEST_F(GameInputTest, ShowScoresHoldsTheScoreButton) {
    Type("+show_scores 9");
    EXPECT_EQ(Build(1).buttons, BTN_SCORE);
    Type("-show_scores 9");
    EXPECT_EQ(Build(2).buttons, 0);
}

TEST_F(GameInputTest, SpeedKeySetsItsBitAlongsideTheBaseButtons) {
    KeyButton_Down(&in_speed, true);
    KeyButton_Down(&in_forward, true);
    const int32_t held = Build(1).buttons;
    EXPECT_EQ(held, BTN_SPEED | BTN_FORWARD);
    KeyButton_Up(&in_speed, true);
    EXPECT_EQ(Build(2).buttons, BTN_FORWARD);
}

// ---------------------------------------------------------------------------
// Commands on the wire

TEST_F(GameInputTest, DamageEffectsOneAndTwoSendMovesAndMouseNegated) {
    c_qm_player* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    CUserCmd* ring[3];
    for (int32_t n = 1; n <= 2; ++n) {
        ring[n] = &Build(n);
        ring[n]->forward_move = 450.0f;
        ring[n]->side_move = -200.0f;
        ring[n]->up_move = 160.0f;
        ring[n]->mouse_dx = -32768;
        ring[n]->mouse_dy = 12;
    }
    struct Case {
        int32_t effect;
        float sign;
    };
    for (const Case c : {Case{0, 1.0f}, Case{1, -1.0f}, Case{2, -1.0f}, Case{3, 1.0f}, Case{4, 1.0f}}) {
        player->m_damage_effect = c.effect;
        const CUserCmd first = Receive(-1, 1, CUserCmd());
        EXPECT_EQ(first.forward_move, 450.0f * c.sign) << c.effect;
        EXPECT_EQ(first.side_move, -200.0f * c.sign) << c.effect;
        EXPECT_EQ(first.up_move, 160.0f * c.sign) << c.effect;
        // -32768 has no positive 16-bit twin: it goes out at the end of the range.
        EXPECT_EQ(first.mouse_dx, c.sign < 0 ? 32767 : -32768) << c.effect;
        EXPECT_EQ(first.mouse_dy, 12 * c.sign) << c.effect;
        EXPECT_EQ(first.view_angles.y, ring[1]->view_angles.y) << "angles are never negated";
    }

    // The move stays 450: inverted it is sent again, so a receiver that
    // still holds the plain 450 of the command before learns -450.
    player->m_damage_effect = 1;
    CUserCmd plainBefore = *ring[1];
    const CUserCmd second = Receive(1, 2, plainBefore);
    EXPECT_EQ(second.forward_move, -450.0f);
    EXPECT_EQ(second.side_move, 200.0f);
    EXPECT_EQ(second.mouse_dx, 32767);
}

TEST_F(GameInputTest, InvertedMovesSurviveAReversalAndTheEffectsEnd) {
    c_qm_player* player = LocalPlayer();
    player->m_damage_effect = 1;
    Build(1).side_move = -200.0f;
    Build(2).side_move = 200.0f;  // strafing the other way at the same speed
    Build(3).side_move = 200.0f;
    const CUserCmd one = Receive(-1, 1, CUserCmd());
    EXPECT_EQ(one.side_move, 200.0f);
    const CUserCmd two = Receive(1, 2, one);
    EXPECT_EQ(two.side_move, -200.0f) << "a reversal must reach the receiver";

    // The effect wears off while the move stays the same.
    player->m_damage_effect = 0;
    const CUserCmd three = Receive(2, 3, two);
    EXPECT_EQ(three.side_move, 200.0f);
    Build(4).side_move = 200.0f;
    int32_t bitsPlain = 0;
    {
        unsigned char bytes[64] = {};
        CBitStreamWriter w(bytes, sizeof bytes);
        ASSERT_TRUE(in->WriteUserCommandDelta(&w, 3, 4, true));
        bitsPlain = w.currentBit;
    }
    EXPECT_EQ(bitsPlain, USERCMD_UNCHANGED_BITS) << "once plain on both sides, nothing unchanged is sent";
}

TEST_F(GameInputTest, AnOverflowIsReportedWithItsNumbersAndAnswersFalse) {
    c_qm_player* player = LocalPlayer();
    player->m_damage_effect = 2;
    Build(7).forward_move = 450.0f;
    for (const int32_t effect : {2, 0}) {
        player->m_damage_effect = effect;
        unsigned char bytes[2] = {};
        CBitStreamWriter w(bytes, sizeof bytes);
        qmtest::SpewCapture spew;
        EXPECT_FALSE(in->WriteUserCommandDelta(&w, -1, 7, true)) << effect;
        const std::string text = spew.Text(SpewType::Warning);
        EXPECT_EQ(text, "WARNING! User command buffer overflow(-1 7), last cmd was " +
                            std::to_string(w.currentBit) + " bits long\n")
            << effect;
    }
}

// ---------------------------------------------------------------------------
// Joystick and angle holding

TEST_F(GameInputTest, AJoystickNeverMovesThePlayerOrTheView) {
    joystick.SetString("1");
    m_engine.inputSystem.joystick.present = true;
    m_engine.inputSystem.joystick.readings[0] = 32767;   // turn
    m_engine.inputSystem.joystick.readings[1] = -32768;  // forward
    const QAngle before(10.0f, 20.0f, 0.0f);
    m_engine.engineClient.SetViewAngles(before);
    const CUserCmd& cmd = Build(1);
    EXPECT_EQ(cmd.forward_move, 0.0f);
    EXPECT_EQ(cmd.side_move, 0.0f);
    EXPECT_EQ(cmd.mouse_dx, 0);
    EXPECT_EQ(cmd.buttons, 0);
    EXPECT_EQ(m_engine.engineClient.ViewAngles(), before);

    // The base input, on the same stick, does move: the readings are live.
    CInput base;
    base.Init();
    base.BuildUserCommand(2, kTick, true);
    EXPECT_NE(base.FindUserCommand(2)->forward_move, 0.0f);
    base.Shutdown();
}

TEST_F(GameInputTest, TheKeysTurnIsHeldToThePitchAndRollLimitsBeforeItIsSent) {
    // The game's own clamp slot holds nothing.
    QAngle angles(120.0f, 400.0f, -70.0f);
    in->ClampViewAngles(angles);
    EXPECT_EQ(angles, QAngle(120.0f, 400.0f, -70.0f));

    struct Case {
        QAngle view;
        QAngle sent;
    } cases[] = {
        {QAngle(95.0f, 0.0f, 60.0f), QAngle(89.0f, 0.0f, 50.0f)},
        {QAngle(-95.0f, 10.0f, -60.0f), QAngle(-89.0f, 10.0f, -50.0f)},
        {QAngle(30.0f, 20.0f, 5.0f), QAngle(30.0f, 20.0f, 5.0f)},
    };
    int32_t n = 1;
    for (const Case& c : cases) {
        m_engine.engineClient.SetViewAngles(c.view);
        const CUserCmd& cmd = Build(n++);
        EXPECT_EQ(cmd.view_angles, c.sent);
        EXPECT_EQ(m_engine.engineClient.ViewAngles(), c.sent);
    }
    // The look-down key drives the pitch to "cl_pitchdown" and no further.
    cl_pitchdown.SetString("60");
    cl_mouselook.SetString("0");
    KeyButton_Down(&in_lookdown, true);
    m_engine.engineClient.SetViewAngles(QAngle(55.0f, 0.0f, 0.0f));
    for (int i = 0; i < 20; ++i) Build(n++);
    EXPECT_EQ(in->FindUserCommand(n - 1)->view_angles.x, 60.0f);
    KeyButton_Up(&in_lookdown, true);
    cl_pitchdown.ResetToDefault();

    // A view that follows the surface rolls with the wall.
    LocalPlayer();
    cl_followsurface.SetString("1");
    m_engine.engineClient.SetViewAngles(QAngle(0.0f, 0.0f, 90.0f));
    in->TurnFromKeys(kTick);
    EXPECT_EQ(m_engine.engineClient.ViewAngles(), QAngle(0.0f, 0.0f, 90.0f));
}

// ---------------------------------------------------------------------------
// The surface view

TEST_F(GameInputTest, WithoutSurfaceFollowingTheSurfaceAnglesMirrorTheView) {
    QAngle angles(5.0f, 30.0f, 2.0f);
    CUserCmd cmd;
    in->ApplyMouseDelta(angles, &cmd, 100.0f, 50.0f);
    // 0.022 degrees a count, yaw to the left for negative counts.
    EXPECT_NEAR(angles.y, 30.0f - 2.2f, 1e-4f);
    EXPECT_NEAR(angles.x, 5.0f + 1.1f, 1e-4f);
    EXPECT_EQ(in->surface_angles(), angles);
    EXPECT_EQ(cmd.mouse_dx, 100);
    EXPECT_EQ(cmd.mouse_dy, 50);

    // At a value other than exactly 1 the mouse steers the surface angles,
    // which the view then overwrites.
    cl_followsurface.SetString("0.5");
    QAngle view(0.0f, 0.0f, 0.0f);
    in->ApplyMouseDelta(view, &cmd, 100.0f, 0.0f);
    EXPECT_EQ(view, QAngle(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(in->surface_angles(), view);
}

TEST_F(GameInputTest, FollowingTheSurfaceTheMouseTurnsTheSurfaceAnglesAndTheViewFollows) {
    c_qm_player* player = LocalPlayer();
    cl_followsurface.SetString("1");
    QAngle angles;
    CUserCmd cmd;
    in->ApplyMouseDelta(angles, &cmd, 100.0f, 200.0f);
    EXPECT_NEAR(in->surface_angles().y, -2.2f, 1e-4f);
    EXPECT_NEAR(in->surface_angles().x, 4.4f, 1e-4f);
    // On the floor the surface's frame is the world's: the view is the
    // surface angles themselves.
    EXPECT_NEAR(angles.x, 4.4f, 1e-3f);
    EXPECT_NEAR(Angle_Normalize(angles.y), -2.2f, 1e-3f);

    // Upside down on a ceiling the same motion turns the other way.
    player->m_wall_normal = Vector(0.0f, 0.0f, -1.0f);
    const float yaw = in->surface_angles().y;
    in->ApplyMouseDelta(angles, &cmd, 100.0f, 0.0f);
    EXPECT_NEAR(in->surface_angles().y, yaw + 2.2f, 1e-4f);

    // Pitch is held within the player's limits.
    in->ApplyMouseDelta(angles, &cmd, 0.0f, 100000.0f);
    EXPECT_EQ(in->surface_angles().x, 89.0f);

    // On a wall the frame eases toward the wall's at 90 degrees a second.
    player->m_wall_normal = Vector(1.0f, 0.0f, 0.0f);
    const QAngle frameBefore = in->surface_frame();
    in->ApplyMouseDelta(angles, &cmd, 0.0f, 0.0f);
    const float moved = std::fabs(Angle_Normalize(in->surface_frame().x - frameBefore.x));
    EXPECT_GT(moved, 0.0f);
    EXPECT_LE(moved, 90.0f * kTick + 1e-4f);
}

TEST_F(GameInputTest, TheKeysTurnTheSurfaceAnglesOnlyInFirstPersonWithFollowingOn) {
    LocalPlayer();
    cl_followsurface.SetString("1");
    KeyButton_Down(&in_left, true);
    m_engine.engineClient.SetViewAngles(QAngle(0.0f, 10.0f, 0.0f));
    in->TurnFromKeys(kTick);
    // The pressed half of the first interval: 0.5 x 210 degrees/s.
    EXPECT_NEAR(in->surface_angles().y, -0.5f * 210.0f * kTick, 1e-4f);
    EXPECT_EQ(m_engine.engineClient.ViewAngles().y, 10.0f) << "the view waits for the mouse step";

    // With following off, the base's keys turn the view.
    cl_followsurface.SetString("0");
    in->TurnFromKeys(kTick);
    EXPECT_NEAR(m_engine.engineClient.ViewAngles().y, 10.0f + 210.0f * kTick, 1e-4f);

    // Keyboard look: the look keys pitch the surface angles, held at the limits.
    cl_followsurface.SetString("1");
    cl_mouselook.SetString("0");
    KeyButton_Up(&in_left, true);
    KeyButton_Down(&in_lookdown, true);
    for (int i = 0; i < 200; ++i) in->TurnFromKeys(0.1f);
    EXPECT_EQ(in->surface_angles().x, 89.0f);
}

// ---------------------------------------------------------------------------
// Third-person camera

class GameCameraTest : public GameInputTest {
protected:
    void SetUp() override {
        GameInputTest::SetUp();
        host::RegisterEngineCvars(m_engine.console);
        g_pCVar = &m_engine.console;
        m_engine.console.Execute("sv_cheats 1");
    }
    // A solid world box whose face lies `distance` units behind the eye
    // (along -x, the camera looking along +x), so that the camera's box,
    // 5 units each side, stops `distance` - 5 units back.
    void WallBehind(float distance) {
        const Vector eye = m_player->GetViewPoint();
        m_wall = m_engine.trace.AddWorldBox(Vector(eye.x - distance - 50.0f, eye.y - 500.0f, eye.z - 500.0f),
                                            Vector(eye.x - distance, eye.y + 500.0f, eye.z + 500.0f), 0x1);
        ASSERT_NE(m_wall, host::TraceWorld::kNoBox);
    }
    void StepOutTo(float ideal) {
        while (Camera().ideal_distance() < ideal) {
            KeyButton_Down(&in_camout, true);
            Think();
        }
    }

    c_qm_player* m_player = nullptr;
    host::TraceWorld::BoxId m_wall = host::TraceWorld::kNoBox;
};

TEST_F(GameCameraTest, CamoutStepsOutFromFirstPersonToTheFarthest) {
    KeyButton_Down(&in_camout, true);
    Think();
    EXPECT_TRUE(in->InThirdPerson()) << "the held key enters third person";
    EXPECT_EQ(Camera().ideal_distance(), 150.0f);
    const float expected[] = {200.0f, 250.0f, 300.0f, 300.0f};
    for (const float ideal : expected) {
        Think();
        EXPECT_EQ(Camera().ideal_distance(), ideal);
        EXPECT_EQ(in_camout.state & KEYBUTTON_HELD, 0) << "each step lets go of the key";
        KeyButton_Down(&in_camout, true);
    }
}

TEST_F(GameCameraTest, CaminFromTheFirstStepClosesInToFirstPerson) {
    KeyButton_Down(&in_camout, true);
    Think();  // entered
    KeyButton_Up(&in_camout, true);
    Think(60);  // settled at 150
    ASSERT_EQ(Camera().ideal_distance(), 150.0f);
    ASSERT_EQ(Camera().current_distance(), 150.0f);
    KeyButton_Down(&in_camin, true);
    Think();
    EXPECT_EQ(Camera().ideal_distance(), 0.0f);
    int32_t frames = 0;
    while (in->InThirdPerson() && frames < 500) {
        Think();
        ++frames;
    }
    EXPECT_FALSE(in->InThirdPerson());
    EXPECT_EQ(Camera().ideal_distance(), 150.0f) << "ready for the next step out";
    EXPECT_GT(frames, 10) << "the camera eases in rather than jumping";
}

TEST_F(GameCameraTest, StepsInByFiftyAndFromTheFirstStepToZero) {
    in->EnterThirdPerson();  // forced: straight to the farthest
    EXPECT_EQ(Camera().ideal_distance(), 300.0f);
    const float expected[] = {250.0f, 200.0f, 150.0f, 0.0f};
    for (const float ideal : expected) {
        Camera().step_in();
        EXPECT_EQ(Camera().ideal_distance(), ideal);
    }
}

TEST_F(GameCameraTest, AWallBehindTheEyeHoldsTheCameraAndFadesThePlayer) {
    m_player = LocalPlayer();
    WallBehind(45.0f);
    StepOutTo(300.0f);
    Think(200);
    // 0.95 of the 40 units free behind the eye (less the box's stop short).
    EXPECT_NEAR(CameraDistance(), 38.0f, 0.05f);
    EXPECT_EQ(m_player->m_nRenderMode, 1);
    EXPECT_EQ(m_player->m_clrRender[3], 89);

    // Without the wall the camera goes back out and the player is drawn whole.
    m_engine.trace.RemoveBox(m_wall);
    Think(200);
    EXPECT_NEAR(CameraDistance(), 285.0f, 0.01f);
    EXPECT_EQ(m_player->m_nRenderMode, 0);
}

TEST_F(GameCameraTest, APlayerBehindTheCameraDoesNotPullItIn) {
    m_player = LocalPlayer();
    auto* other =
        dynamic_cast<c_qm_player*>(static_cast<C_BaseEntity*>(m_net->CreateEntity("qm_player", 2, 1, {})));
    ASSERT_NE(other, nullptr);
    const Vector eye = m_player->GetViewPoint();
    m_engine.trace.AddEntityBox(other, Vector(eye.x - 80.0f, eye.y - 16.0f, eye.z - 36.0f),
                                Vector(eye.x - 60.0f, eye.y + 16.0f, eye.z + 36.0f), 0x2000000);
    StepOutTo(200.0f);
    Think(200);
    EXPECT_NEAR(CameraDistance(), 190.0f, 0.01f);
    EXPECT_EQ(m_player->m_nRenderMode, 0);

    // It does stand in the camera's way: the same sweep stops at it.
    RaySweep ray;
    ray.InitBox(eye, eye - Vector(190.0f, 0.0f, 0.0f), Vector(-5.0f, -5.0f, -5.0f), Vector(5.0f, 5.0f, 5.0f));
    CTraceFilterSimple filter(m_player, third_person_camera::kSweepCollisionGroup);
    TraceResult trace;
    m_engine.trace.TraceRay(ray, third_person_camera::kSweepMask, &filter, &trace);
    EXPECT_LT(trace.fraction, 1.0f);
    EXPECT_EQ(Trace_EntityOf(trace.entity), other);
    m_engine.trace.RemoveBoxesOf(other);
}

TEST_F(GameCameraTest, TheDistanceStaysInRangeWhenAWallCutsItShort) {
    m_player = LocalPlayer();
    StepOutTo(300.0f);
    Think(200);
    ASSERT_NEAR(CameraDistance(), 285.0f, 0.01f);
    WallBehind(55.0f);
    // Long frames first: the cut comes in one of them.
    for (const float frameTime : {0.5f, 2.0f, kTick}) {
        m_engine.globals.frametime = frameTime;
        for (int32_t i = 0; i < 3; ++i) {
            Think();
            const float d = CameraDistance();
            EXPECT_GE(d, third_person_camera::kNearest) << frameTime;
            EXPECT_LE(d, third_person_camera::kFarthest) << frameTime;
        }
    }
    EXPECT_NEAR(CameraDistance(), 0.95f * 50.0f, 0.1f);
}

TEST_F(GameCameraTest, ThirdPersonWithoutCheatsEndsAtTheNextThink) {
    m_engine.console.Execute("sv_cheats 0");
    in->EnterThirdPerson();
    EXPECT_TRUE(in->InThirdPerson());
    Think();
    EXPECT_FALSE(in->InThirdPerson());
    EXPECT_EQ(cam_command.GetInt(), 0);

    // Through the camera command variable alike; with cheats it stays.
    m_engine.console.Execute("sv_cheats 1");
    cam_command.SetString("1");
    Think();
    EXPECT_TRUE(in->InThirdPerson());
    Think();
    EXPECT_TRUE(in->InThirdPerson());
    in->EnterOrthographic();
    EXPECT_FALSE(in->InThirdPerson());
    EXPECT_TRUE(in->InOrthographic());
}

TEST_F(GameCameraTest, TheServersBurrowEventsShowTheLocalPlayerFromBehindOnlyUntilTheNextThink) {
    m_player = LocalPlayer();
    ASSERT_NE(m_player, nullptr);
    // The player reaches the camera through the module's input.
    struct ModuleInput {
        explicit ModuleInput(CInput* now) : saved(input) {
            input = now;
            C_BasePlayer::SetInputThirdPersonQuery([] { return input->InThirdPerson(); });
        }
        ~ModuleInput() {
            C_BasePlayer::SetInputThirdPersonQuery(nullptr);
            input = saved;
        }
        CInput* saved;
    } bound(in.get());
    m_engine.console.Execute("sv_cheats 0");
    const int32_t wireHandle = m_player->GetEntityIndex() | (1 << 11);
    for (const int32_t event : {5, 6}) {
        in->EnterFirstPerson();
        ASSERT_NE(m_net->FireTempEntity("CTEPlayerAnimEvent", {host::ServerProp::Int("m_hPlayer", wireHandle),
                                                                host::ServerProp::Int("m_iEvent", event)}),
                  nullptr);
        EXPECT_TRUE(in->InThirdPerson()) << event;
        Think();
        EXPECT_FALSE(in->InThirdPerson()) << event;
    }
    // Other events leave the camera alone.
    in->EnterFirstPerson();
    m_net->FireTempEntity("CTEPlayerAnimEvent",
                          {host::ServerProp::Int("m_hPlayer", wireHandle), host::ServerProp::Int("m_iEvent", 7)});
    EXPECT_FALSE(in->InThirdPerson());
}

TEST_F(GameCameraTest, TheMouseOrbitsTheCameraWithinItsLimits) {
    in->BeginCameraMouseMove();
    EXPECT_FALSE(Camera().orbiting()) << "no orbit in first person";
    in->EnterThirdPerson();
    in->BeginCameraMouseMove();
    EXPECT_TRUE(Camera().orbiting());
    EXPECT_TRUE(in->CameraHasMouse());

    struct Move {
        int32_t dx, dy;
        float yaw, pitch;
    };
    // Half the offset from the centre, halved as an integer, times 0.5.
    const Move moves[] = {{40, 0, 10.0f, 0.0f},
                          {41, 21, 20.0f, 5.0f},
                          {-3, -100, 19.5f, 0.0f},
                          {2000, 0, 135.0f, 0.0f},
                          {-2000, 2000, -135.0f, 90.0f}};
    for (const Move& m : moves) {
        m_engine.cursor.x = 512 + m.dx;
        m_engine.cursor.y = 384 + m.dy;
        Think();
        EXPECT_EQ(Camera().yaw_offset(), m.yaw) << m.dx;
        EXPECT_EQ(Camera().pitch_offset(), m.pitch) << m.dy;
        EXPECT_EQ(m_engine.cursor.x, 512) << "recentred";
        EXPECT_EQ(m_engine.cursor.y, 384);
    }
    in->EndCameraMouseMove();
    EXPECT_FALSE(Camera().orbiting());
    EXPECT_FALSE(in->CameraHasMouse());
}

TEST_F(GameCameraTest, TheMouseMovesTheDistanceWithinItsRange) {
    in->EnterThirdPerson();
    Think(200);
    const float settled = Camera().smoothed_distance();
    ASSERT_EQ(settled, 300.0f);
    in->BeginCameraDistance();
    ASSERT_TRUE(Camera().distance_moving());
    ASSERT_TRUE(Camera().orbiting());
    const float yawBefore = Camera().yaw_offset();
    m_engine.cursor.x = 512 + 200;  // sideways motion does not orbit meanwhile
    m_engine.cursor.y = 384 - 101;
    Think();
    EXPECT_EQ(Camera().yaw_offset(), yawBefore);
    // Half of the 101 pixels, as an integer, came off.
    EXPECT_NEAR(Camera().smoothed_distance(), 250.0f, 0.01f);
    m_engine.cursor.y = 384 - 2000;
    Think();
    EXPECT_EQ(Camera().smoothed_distance(), third_person_camera::kNearest);
    in->EndCameraDistance();
    EXPECT_FALSE(Camera().distance_moving());
    EXPECT_FALSE(Camera().orbiting());
}

// Counts the view-model refreshes the camera asks of the held weapon.
class RefreshCountingWeapon : public C_BaseCombatWeapon {
public:
    void SetHandViewModel(int32_t index) override {
        ++hands;
        C_BaseCombatWeapon::SetHandViewModel(index);
    }
    void ApplyViewModel() override { ++applies; }
    int32_t hands = 0;
    int32_t applies = 0;
};

TEST_F(GameCameraTest, EnteringAndLeavingRefreshTheHeldWeaponsViewModel) {
    m_player = LocalPlayer();
    auto* weapon = new RefreshCountingWeapon;  // released through the entity list
    ASSERT_TRUE(weapon->InitNetworked(10, 1));
    weapon->m_nViewModelIndex = 1;
    m_player->m_hActiveWeapon = weapon->GetOwnHandle();
    ASSERT_EQ(m_player->GetHeldWeapon(), weapon);

    in->EnterThirdPerson();
    EXPECT_EQ(weapon->hands, 1);
    EXPECT_EQ(weapon->applies, 1);
    EXPECT_EQ(weapon->m_nViewModelIndex, 1) << "the same hand, shown again";
    in->EnterFirstPerson();
    EXPECT_EQ(weapon->hands, 2);
    EXPECT_EQ(weapon->applies, 2);
    m_player->m_hActiveWeapon = EHandle();
}

TEST(CameraApproachAngle, TakesTheShorterWayAndStaysWithinATurn) {
    struct Case {
        float from, to, frameTime, expected;
    };
    const Case cases[] = {
        {10.0f, 50.0f, kTick, 20.0f},          // a quarter of the way at 64 frames a second
        {350.0f, 10.0f, kTick, 355.0f},        // through 360, not back across 180
        {10.0f, 350.0f, kTick, 5.0f},          // through 0
        {10.0f, 10.5f, kTick, 10.5f},          // within a degree: there
        {359.5f, 0.2f, kTick, 0.2f},           // within a degree across the wrap
        {0.0f, -90.0f, kTick, 337.5f},         // a goal below 0 is the same direction
        {0.0f, 720.0f + 40.0f, kTick, 10.0f},  // so is one turns beyond
    };
    for (const Case& c : cases)
        EXPECT_NEAR(qm::input::camera_approach_angle(c.from, c.to, c.frameTime), c.expected, 1e-3f)
            << c.from << " -> " << c.to;
}

}  // namespace
