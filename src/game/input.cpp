#include "game/input.h"

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "frame/input_camera.h"
#include "game/player/qm_player.h"
#include "game/angle_curves.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "plinth/dbg.h"
#include "render/viewrender.h"

KeyButtonState in_stick;

ConVar cl_followsurface("cl_followsurface", "0", 0x80, "Player view follow the surface angle");

namespace {

// The surface frame and the view's roll ease at this rate (degrees per
// second) and may go the long way round by at most a full turn.
constexpr float kSurfaceEaseSpeed = 90.0f;
constexpr float kSurfaceEaseLimit = 360.0f;

// Damage effects under which the player's controls reach the server inverted.
constexpr int32_t kDamageEffectInvertedA = 1;
constexpr int32_t kDamageEffectInvertedB = 2;

bool HeldOrPressed(const KeyButtonState& button) {
    return (button.state & (KEYBUTTON_HELD | KEYBUTTON_PRESSED)) != 0;
}

// Like every key button the stick takes the key that ran the command, so
// that a tap shorter than a command still reaches the next one.
void StickDown() { KeyButton_Down(&in_stick, false); }
void StickUp() { KeyButton_Up(&in_stick, false); }
ConCommand startstick_command("+stick", StickDown);
ConCommand endstick_command("-stick", StickUp);
ConCommand startshowscores_command("+show_scores", KeyButton_ScoreDown);
ConCommand endshowscores_command("-show_scores", KeyButton_ScoreUp);

qm::input::input g_GameInput;

// The surface the local player walks on; the floor without one.
Vector SurfaceNormal() {
    c_qm_player* player = c_qm_player::get_local_player();
    return player ? player->surface_normal() : Vector(0.0f, 0.0f, 1.0f);
}

float HeldPitch(float pitch) {
    if (pitch > cl_pitchdown.GetFloat()) pitch = cl_pitchdown.GetFloat();
    if (pitch < -cl_pitchup.GetFloat()) pitch = -cl_pitchup.GetFloat();
    return pitch;
}

}  // namespace

CInput* input = &g_GameInput;

namespace qm::input {

input::input() {
    m_fJoystickSteers = false;
    for (int32_t& number : m_inverted_numbers) number = -1;
}

int32_t input::CollectButtonBits(bool reset) {
    // Read before the base's collection, which clears the speed key's press.
    int32_t game = 0;
    if (HeldOrPressed(in_speed)) game |= BTN_SPEED;
    if (HeldOrPressed(in_stick)) game |= BTN_STICK;
    const int32_t bits = CInput::CollectButtonBits(reset);
    if (reset) in_stick.state &= ~KEYBUTTON_PRESSED;
    return bits | game;
}

bool input::WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to, bool) {
    const int32_t startBit = writer->currentBit;
    const CUserCmd empty;
    const CUserCmd* fromCmd = &empty;
    if (from != -1) {
        if (const CUserCmd* found = FindUserCommand(from)) fromCmd = found;
    }
    const CUserCmd* toCmd = FindUserCommand(to);
    if (!toCmd) toCmd = &empty;

    const c_qm_player* player = c_qm_player::get_local_player();
    const bool inverted = player && (player->m_damage_effect == kDamageEffectInvertedA ||
                                     player->m_damage_effect == kDamageEffectInvertedB);
    if (inverted) {
        UserCmd_WriteDeltaInverted(writer, toCmd, fromCmd);
        if (to >= 0) m_inverted_numbers[to % MULTIPLAYER_BACKUP] = to;
    } else if (from >= 0 && m_inverted_numbers[from % MULTIPLAYER_BACKUP] == from) {
        // The effect has just worn off: the receiver holds the reference's
        // moves negated, so an unchanged move must go out all the same.
        UserCmd_WriteDeltaAfterInverted(writer, toCmd, fromCmd);
    } else {
        UserCmd_WriteDelta(writer, toCmd, fromCmd);
    }
    if (writer->overflowed) {
        Warning("WARNING! User command buffer overflow(%i %i), last cmd was %i bits long\n", from, to,
                writer->currentBit - startBit);
        return false;
    }
    return true;
}

void input::UpdateCamera() {
    m_camera.think();
    CInput::UpdateCamera();
}

void input::EnterThirdPerson() {
    m_camera.step_out(true);
    CInput::EnterThirdPerson();
}

void input::EnterFirstPerson() {
    m_camera.enter(false);
    CInput::EnterFirstPerson();
}

void input::BeginCameraMouseMove() {
    m_camera.start_orbit();
    CInput::BeginCameraMouseMove();
}

void input::EndCameraMouseMove() {
    m_camera.end_orbit();
    CInput::EndCameraMouseMove();
}

void input::BeginCameraDistance() {
    m_camera.start_distance_move();
    CInput::BeginCameraDistance();
}

void input::EndCameraDistance() {
    m_camera.end_move();
    CInput::EndCameraDistance();
}

void input::EnterOrthographic() {
    m_camera.enter(false);
    CInput::EnterOrthographic();
}

bool input::FollowsSurface() { return cl_followsurface.GetFloat() > 0.0f && !m_camera.is_active(); }

void input::TurnFromKeys(float frameTime) {
    float speed = frameTime;
    if (Held(in_speed)) speed *= cl_anglespeedkey.GetFloat();
    QAngle angles;
    g_pEngineClient->GetViewAngles(angles);
    if (FollowsSurface()) {
        SurfaceYawFromKeys(speed);
        SurfacePitchFromKeys(speed);
    } else {
        YawFromKeys(speed, angles);
        PitchFromKeys(speed, angles);
        // The game's own clamp slot holds nothing, so that the surface view
        // may roll with the wall; the keys' turn is held to the base's limits
        // before it reaches the server.
        CInput::ClampViewAngles(angles);
    }
    g_pEngineClient->SetViewAngles(angles);
}

void input::SurfaceYawFromKeys(float speed) {
    if (Held(in_strafe)) return;
    const float d = speed * cl_yawspeed.GetFloat() * (KeyFraction(&in_left) - KeyFraction(&in_right));
    if (SurfaceNormal().z >= 0.0f)
        m_surface_angles.y -= d;
    else
        m_surface_angles.y += d;
}

void input::SurfacePitchFromKeys(float speed) {
    if (cl_mouselook.GetInt() != 0) return;
    float pitch = 0.0f;
    if (Held(in_klook)) {
        View_StopPitchRecentring();
        pitch += speed * cl_pitchspeed.GetFloat() * (KeyFraction(&in_back) - KeyFraction(&in_forward));
    }
    const float up = KeyFraction(&in_lookup);
    const float down = KeyFraction(&in_lookdown);
    pitch += speed * cl_pitchspeed.GetFloat() * (down - up);
    m_surface_angles.x = HeldPitch(m_surface_angles.x + pitch);
    if (up != 0.0f || down != 0.0f) View_StopPitchRecentring();
}

void input::ApplyMouseDelta(QAngle& angles, CUserCmd* cmd, float dx, float dy) {
    const bool strafe = Held(in_strafe);
    const bool surface = FollowsSurface();
    if (strafe || lookstrafe.GetFloat() != 0.0f) {
        cmd->side_move += m_side.GetFloat() * dx;
    } else if (surface) {
        // Upside down on a ceiling the same motion turns the other way round.
        if (SurfaceNormal().z < 0.0f)
            m_surface_angles.y += m_yaw.GetFloat() * dx;
        else
            m_surface_angles.y -= m_yaw.GetFloat() * dx;
    } else {
        angles.y -= m_yaw.GetFloat() * dx;
    }

    if (strafe)
        cmd->forward_move -= m_forward.GetFloat() * dy;
    else if (surface)
        m_surface_angles.x = HeldPitch(m_surface_angles.x + m_pitch.GetFloat() * dy);
    else
        angles.x = HeldPitch(angles.x + m_pitch.GetFloat() * dy);

    cmd->mouse_dx = Input_TruncateToShort(dx);
    cmd->mouse_dy = Input_TruncateToShort(dy);

    if (cl_followsurface.GetFloat() != 1.0f || m_camera.is_active()) {
        m_surface_angles = angles;
        return;
    }
    ApplySurfaceView(angles);
}

void input::ApplySurfaceView(QAngle& angles) {
    const float frameTime = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    // The surface's frame: the up axis of the normal's own orientation,
    // turned back into angles.
    QAngle normalAngles;
    Vector_ToAngles(SurfaceNormal(), normalAngles);
    Vector forward, right, up;
    QAngle_ToBasis(normalAngles, &forward, &right, &up);
    QAngle target;
    Vector_ToAngles(up, target);
    for (int32_t i = 0; i < 3; ++i)
        Approach_AngleEased(target[i], kSurfaceEaseSpeed, kSurfaceEaseLimit, frameTime, &m_surface_frame[i]);
    const float relativeYaw = Angle_Normalize(m_surface_angles.y - m_surface_frame.y);
    Approach_AngleEased(0.0f, kSurfaceEaseSpeed, kSurfaceEaseLimit, frameTime, &m_surface_roll);

    Matrix3x4 frame, relative, view;
    QAngle_ToMatrix3x4(m_surface_frame, frame);
    QAngle_ToMatrix3x4(QAngle(m_surface_angles.x, relativeYaw, m_surface_roll), relative);
    Matrix3x4_Concat(frame, relative, view);
    Matrix3x4_ToAngles(view, angles);
}

}  // namespace qm::input
