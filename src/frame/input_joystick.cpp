// The input object's joystick: up to six analog axes mapped onto forward,
// look, side and turn, each past a dead zone and through a response curve,
// added to the command's moves and the view angles.
#include <cmath>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "engine/inputsystem.h"
#include "frame/engineinterfaces.h"
#include "frame/input.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "render/viewrender.h"

// Each command, ApplyJoystick reads the mapped axes into a small table indexed by game axis,
// reroutes entries for the look and strafe buttons, then turns them into moves on the command and
// a change to the engine's view angles. Its axis map comes from ApplyJoystickSettings, which
// caches the "joy_advanced" and "joy_advaxis" variables in the input object. The other variables
// are read afresh at each use. Two accelerations, one for pitch and one for yaw, persist between
// calls and make a held look speed up over time.
ConVar joy_name("joy_name", "joystick", 0x80);
ConVar joy_advanced("joy_advanced", "0", 0);
ConVar joy_advaxisx("joy_advaxisx", "0", 0);
ConVar joy_advaxisy("joy_advaxisy", "0", 0);
ConVar joy_advaxisz("joy_advaxisz", "0", 0);
ConVar joy_advaxisr("joy_advaxisr", "0", 0);
ConVar joy_advaxisu("joy_advaxisu", "0", 0);
ConVar joy_advaxisv("joy_advaxisv", "0", 0);
ConVar joy_forwardthreshold("joy_forwardthreshold", "0.15", 0x80);
ConVar joy_sidethreshold("joy_sidethreshold", "0.15", 0x80);
ConVar joy_pitchthreshold("joy_pitchthreshold", "0.15", 0x80);
ConVar joy_yawthreshold("joy_yawthreshold", "0.15", 0x80);
ConVar joy_forwardsensitivity("joy_forwardsensitivity", "-1", 0x80);
ConVar joy_sidesensitivity("joy_sidesensitivity", "1", 0x80);
ConVar joy_pitchsensitivity("joy_pitchsensitivity", "1", 0x80);
ConVar joy_yawsensitivity("joy_yawsensitivity", "-1", 0x80);
ConVar joy_response_move(
    "joy_response_move", "1", 0x80,
    "'Movement' stick response mode: 0=Linear, 1=quadratic, 2=cubic, 3=quadratic extreme");
ConVar joy_response_look("joy_response_look", "0", 0x80,
                         "DISABLED - 'Look' stick response mode: 0=Linear, 1=quadratic, 2=cubic, 3=quadratic "
                         "extreme, 4=custom");
// At the defaults of 1 and 1 the look curve is linear: every fraction falls in the low range and
// comes out as a / 1 * 1.
ConVar joy_lowend("joy_lowend", "1", 0x80);
ConVar joy_lowmap("joy_lowmap", "1", 0x80);
ConVar joy_accelscale("joy_accelscale", "0.6", 0x80);
ConVar joy_autoaimdampenrange("joy_autoaimdampenrange", "0", 0x80,
                              "The stick range where autoaim dampening is applied. 0 = off");
ConVar joy_autoaimdampen("joy_autoaimdampen", "0", 0x80,
                         "How much to scale user stick input when the gun is pointing at a valid target.");
ConVar joy_diagonalpov("joy_diagonalpov", "0", 0x80, "POV manipulator operates on diagonal axes, too.");
ConVar joy_display_input("joy_display_input", "0", 0x80);
ConVar joy_wingmanwarrior_turnhack("joy_wingmanwarrior_turnhack", "0", 0x80,
                                   "Wingman warrior hack related to turn axes.");
ConVar joy_autosprint("joy_autosprint", "0", 0, "Automatically sprint when moving with an analog joystick");
ConVar lookspring("lookspring", "0", 0x80);

float g_rgJoystickLookAccel[2] = {0.0f, 0.0f};

namespace {

// Game axes a mapping can name; 0 collects nothing.
enum GameAxis : int32_t { kAxisNone = 0, kAxisForward = 1, kAxisLook = 2, kAxisSide = 3, kAxisTurn = 4 };
// Counts slot 0 too, so a mapping indexes the table directly.
constexpr int32_t kGameAxisCount = 5;

// Half the travel of an axis in raw units: thresholds are fractions of it.
constexpr float kAxisHalfTravel = 32768.0f;
// The advanced variables: low four bits name the game axis, this bit makes
// the axis relative.
constexpr int32_t kMappingMask = 15;
constexpr int32_t kRelativeBit = 16;

// One game axis's input for a single step: the value is in raw stick units, and any non-zero
// relative marks a delta.
struct GameAxisValue {
    float value;
    int32_t relative;
};

// Entry i here, name i below and key code JOYSTICK_FIRST_AXIS_CODE + i must all mean the same
// physical axis, so keep the orders matched.
ConVar* const kAdvancedAxisVars[JOYSTICK_AXIS_COUNT] = {&joy_advaxisx, &joy_advaxisy, &joy_advaxisz,
                                                        &joy_advaxisr, &joy_advaxisu, &joy_advaxisv};
const char* const kAxisNames[JOYSTICK_AXIS_COUNT] = {"JOY_AXIS_X", "JOY_AXIS_Y", "JOY_AXIS_Z",
                                                     "JOY_AXIS_R", "JOY_AXIS_U", "JOY_AXIS_V"};

const char* GameAxisName(int32_t mapping) {
    switch (mapping) {
        case kAxisForward:
            return "Forward";
        case kAxisLook:
            return "Look";
        case kAxisSide:
            return "Side";
        case kAxisTurn:
            return "Turn";
        default:
            return "Unknown";
    }
}

// Gives back the sign that squaring or fabs removed; the magnitude is expected to be non-negative.
float Signed(float magnitude, float like) { return like < 0.0f ? -magnitude : magnitude; }

}  // namespace

// ---------------------------------------------------------------------------
// Curves

float Joystick_AxisFraction(float value, float threshold) {
    // Subtracting the threshold makes the output start from 0 at the edge of the dead zone instead
    // of jumping. With a threshold of 0.15 * 32768 = 4915.2, a reading of 20000 gives 15084.8 /
    // 27852.8, about 0.54.
    if (value < -threshold) return (value + threshold) / (kAxisHalfTravel - threshold);
    if (value > threshold) return (value - threshold) / (kAxisHalfTravel - threshold);
    return 0.0f;
}

// Half travel gives 0.25 in mode 1 and 0.125 in mode 2, while full travel stays 1 in both.
float Joystick_ResponseCurve(int32_t mode, float x) {
    switch (mode) {
        case 1:
            return Signed(x * x, x);
        case 2:
            return x * x * x;
        case 3: {
            // The boost takes the result past 1: 0.95 gives about 1.35 and full travel 1.5, so
            // moves can exceed the configured speed by half.
            const float squared = std::fabs(x) >= 0.95f ? x * x * 1.5f : x * x;
            return Signed(squared, x);
        }
        default:
            return x;
    }
}

float Joystick_LookCurve(int32_t index, float x) {
    // A centred stick turns nothing, whatever the curve's settings: with
    // "joy_lowend" 0 the low range would otherwise divide 0 by 0.
    if (x == 0.0f) return 0.0f;
    // A reference, so the changes below carry over to the next call for the same angle.
    float& accel = g_rgJoystickLookAccel[index != 0 ? 1 : 0];
    const float a = std::fabs(x);
    const float lowEnd = joy_lowend.GetFloat();
    const float lowMap = joy_lowmap.GetFloat();
    float out;
    if (a > lowEnd) {
        // Maps the travel beyond lowEnd onto lowMap to 1. With lowEnd 0.5 and lowMap 0.2, a = 0.75
        // aims for 0.2 + 0.5 * 0.8 = 0.6.
        out = lowMap + (a - lowEnd) / (1.0f - lowEnd) * (1.0f - lowMap);
        if (accel < 1.0f) {
            // The acceleration is applied before it grows, so from 0 the first step gives just
            // lowMap; at 0.5 the example above gives 0.4. A scale of 0.6 per second takes about
            // 1.7 seconds to reach the full value.
            out = lowMap + accel * (out - lowMap);
            const float frameTime = g_pGlobals ? g_pGlobals->frametime : 0.0f;
            accel += joy_accelscale.GetFloat() * frameTime;
            if (accel > 1.0f) accel = 1.0f;
        }
    } else {
        // Back in the low range the ramp starts over, so the next push past lowEnd begins at
        // lowMap again.
        accel = 0.0f;
        out = a / lowEnd * lowMap;
    }
    if (index == 0 && joy_display_input.GetInt() != 0) Msg("In:%f Out:%f\n", x, out);
    return Signed(out, x);
}

// ---------------------------------------------------------------------------
// Settings

void CInput::ApplyJoystickSettings() {
    // Clears old mappings first, because the simple layout below sets just two axes and the rest
    // must stay unmapped.
    for (JoystickAxis& axis : m_rgJoystickAxes) axis = JoystickAxis();

    if (joy_advanced.GetInt() == 0) {
        m_rgJoystickAxes[0].mapping = kAxisTurn;
        m_rgJoystickAxes[1].mapping = kAxisForward;
        return;
    }

    // The name is only reported; it does not affect the mapping.
    if (V_CompareNoCase(joy_name.GetString(), "joystick") != 0)
        Msg("Using joystick '%s' configuration\n", joy_name.GetString());
    for (int32_t i = 0; i < JOYSTICK_AXIS_COUNT; ++i) {
        const int32_t value = kAdvancedAxisVars[i]->GetInt();
        JoystickAxis& axis = m_rgJoystickAxes[i];
        // A setting of 19 is 16 + 3: the low bits give 3, side, and the remaining bit marks the
        // axis relative.
        axis.mapping = value & kMappingMask;
        axis.relative = value & kRelativeBit;
        if (axis.mapping == kAxisNone)
            Msg("%s:  unmapped\n", kAxisNames[i]);
        else
            Msg("%s:  mapped to %s (%s)\n", kAxisNames[i], GameAxisName(axis.mapping),
                axis.relative ? "relative" : "absolute");
    }
    Msg("Advanced Joystick settings initialized\n");
}

float CInput::LookSpringValue() { return static_cast<float>(lookspring.GetInt()); }

// ---------------------------------------------------------------------------
// The joystick step

void CInput::ApplyJoystick(CUserCmd* cmd, float frameTime) {
    if (!m_fJoystickSteers) return;
    // Loaded once, before the presence test, so this happens even with the joystick off. Later
    // changes to the axis variables wait until ApplyJoystickSettings runs again.
    if (!m_fJoystickSettingsApplied) {
        ApplyJoystickSettings();
        m_fJoystickSettingsApplied = true;
    }
    if (joystick.GetInt() == 0 || !g_pEngineInputSystem || !g_pEngineInputSystem->IsJoystickPresent()) return;

    QAngle angles;
    g_pEngineClient->GetViewAngles(angles);

    // Zeroed so that a game axis with no stick axis mapped to it reads as centred.
    GameAxisValue game[kGameAxisCount] = {};
    for (int32_t i = 0; i < JOYSTICK_AXIS_COUNT; ++i) {
        const JoystickAxis& axis = m_rgJoystickAxes[i];
        // Mappings 5 to 15 name no game axis; they would index past the table.
        if (axis.mapping <= kAxisNone || axis.mapping >= kGameAxisCount) continue;
        int32_t reading = g_pEngineInputSystem->GetAnalogValue(JOYSTICK_FIRST_AXIS_CODE + i);
        // Holding the reading to 16 bits keeps the fraction computed later within -1 to 1.
        if (reading > 32767) reading = 32767;
        if (reading < -32768) reading = -32768;
        float raw = static_cast<float>(reading);
        if (joy_wingmanwarrior_turnhack.GetInt() != 0) {
            // The power needs fabs, since a negative base with a fractional exponent gives NaN;
            // the sign returns below. A reading of 8000 becomes 10^1.3 * 300, about 5986, and
            // 16000 hits the cap.
            float shaped = std::pow(std::fabs(raw) * 0.00125f, 1.3f) * 300.0f;
            if (shaped > 14000.0f) shaped = 14000.0f;
            raw = reading > 0 ? shaped : -shaped;
        }
        // Assigned, not summed: if two stick axes map to the same game axis, the later one wins.
        game[axis.mapping].value = raw;
        game[axis.mapping].relative = axis.relative;
    }

    const bool jlook = Held(in_jlook);
    // In the simple layout the forward axis doubles as look while the button is held; zeroing
    // forward keeps the player from walking at the same time.
    if (joy_advanced.GetInt() == 0 && jlook) {
        game[kAxisLook] = game[kAxisForward];
        game[kAxisForward].value = 0.0f;
        if (m_pitch.GetFloat() < 0.0f) game[kAxisLook].value = -game[kAxisLook].value;
    }
    // Turn replaces whatever the side axis held, and is zeroed so the stick strafes without
    // turning.
    if (Held(in_strafe) || (lookstrafe.GetFloat() != 0.0f && jlook)) {
        game[kAxisSide] = game[kAxisTurn];
        game[kAxisTurn].value = 0.0f;
    }

    const float pitch =
        Joystick_AxisFraction(game[kAxisLook].value, joy_pitchthreshold.GetFloat() * kAxisHalfTravel);
    const float yaw =
        Joystick_AxisFraction(game[kAxisTurn].value, joy_yawthreshold.GetFloat() * kAxisHalfTravel);
    // Scales look rates to this frame: half travel on a linear curve at 200 degrees per second,
    // sensitivity -1, 0.01 seconds and a scale of 1 turns -1 degree. The moves below are speeds,
    // so they leave it out.
    const float aspeed = frameTime * g_HudManager.GetFOVSensitivityScale();

    const int32_t response = joy_response_move.GetInt();
    const float forward =
        Joystick_ResponseCurve(response,
                               Joystick_AxisFraction(game[kAxisForward].value,
                                                     joy_forwardthreshold.GetFloat() * kAxisHalfTravel)) *
        cl_forwardspeed.GetFloat() * joy_forwardsensitivity.GetFloat();
    const float side = Joystick_ResponseCurve(
                           response, Joystick_AxisFraction(game[kAxisSide].value,
                                                           joy_sidethreshold.GetFloat() * kAxisHalfTravel)) *
                       cl_sidespeed.GetFloat() * joy_sidesensitivity.GetFloat();

    float yawChange;
    if (game[kAxisTurn].relative == 0)
        yawChange =
            Joystick_LookCurve(1, yaw) * cl_yawspeed.GetFloat() * joy_yawsensitivity.GetFloat() * aspeed;
    else
        yawChange = aspeed * joy_yawsensitivity.GetFloat() * yaw * 180.0f;
    angles.y += yawChange;
    // Overwrites the field rather than adding to it. The fraction is dropped here, so 0.7 is
    // stored as 0, but the view angle keeps it.
    cmd->mouse_dx = Input_TruncateToShort(yawChange);

    // Pitch responds only while the look button is held, even with an axis mapped to look in the
    // advanced layout.
    if (jlook) {
        float pitchChange;
        if (game[kAxisLook].relative == 0)
            pitchChange = Joystick_LookCurve(0, pitch) * cl_pitchspeed.GetFloat() *
                          joy_pitchsensitivity.GetFloat() * aspeed;
        else
            pitchChange = aspeed * joy_pitchsensitivity.GetFloat() * pitch * 180.0f;
        angles.x += pitchChange;
        cmd->mouse_dy = Input_TruncateToShort(pitchChange);
        View_StopPitchRecentring();
        if (pitch == 0.0f && lookspring.GetFloat() == 0.0f) View_StopPitchRecentring();
    }

    // Added, so moves already in the command are kept; the sum is not limited here.
    cmd->forward_move += forward;
    cmd->side_move += side;

    // Compared with the finished moves, after speed and sensitivity, not with a stick fraction.
    // Either direction on either axis can reach it.
    const float sprintAt = joy_autosprint.GetFloat();
    if (std::fabs(forward) >= sprintAt || std::fabs(side) >= sprintAt)
        KeyButton_Down(&in_joyspeed, true);
    else
        KeyButton_Up(&in_joyspeed, true);

    // Looking up is negative pitch, hence the negated limit; yaw is not limited here.
    if (angles.x > cl_pitchdown.GetFloat()) angles.x = cl_pitchdown.GetFloat();
    if (angles.x < -cl_pitchup.GetFloat()) angles.x = -cl_pitchup.GetFloat();
    g_pEngineClient->SetViewAngles(angles);
}
