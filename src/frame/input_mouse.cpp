// The input object's mouse: motion read as the GUI cursor's offset from the
// screen centre, filtered, scaled and turned into view angles or moves;
// buttons passed on as key events; and the system mouse settings forced
// while the mouse is engaged, restored when it is let go.
#include <cmath>
#include <cstdio>

#include "engine/engineclient.h"
#include "engine/tessel.h"
#include "frame/clientmode.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/input.h"
#include "hud/hudcursor.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "os/os.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"
#include "render/viewrender.h"
#include "tessel/toolkit.h"

// MouseLook is the main path: it reads the engine's view angles, gathers the cursor's offset,
// passes it through filter, scale and the client mode's override, lets ApplyMouseDelta turn it
// into angles or moves, and hands the angles back. Putting the cursor back at the centre after a
// reading is what makes the next reading relative. InitMouse has to run first, because engaging,
// disengaging and syncing do nothing until it marks the mouse available. Those steps share the
// saved and forced parameter arrays, and m_fMouseParmsModified remembers that a restore is still
// owed.
ConVar sensitivity("sensitivity", "3", 0x80, "Mouse sensitivity.", true, 0.0001f, false, 0.0f);
ConVar m_pitch("m_pitch", "0.022", 0x80, "Mouse pitch factor.");
ConVar m_yaw("m_yaw", "0.022", 0x80, "Mouse yaw factor.");
ConVar m_side("m_side", "0.8", 0x80, "Mouse side factor.");
ConVar m_forward("m_forward", "1", 0x80, "Mouse forward factor.");
ConVar m_filter("m_filter", "0", 0x80, "Mouse filtering (set this to 1 to average the mouse over 2 frames).");
ConVar m_customaccel(
    "m_customaccel", "0", 0x80,
    "Custom mouse acceleration (0 disable, 1 to enable, 2 enable with separate yaw/pitch "
    "rescale).\nFormula: mousesensitivity = ( rawmousedelta^m_customaccel_exponent ) * "
    "m_customaccel_scale + sensitivity\nIf mode is 2, then x and y sensitivity are scaled by "
    "m_pitch and m_yaw respectively.",
    true, 0.0f, false, 0.0f);
ConVar m_customaccel_scale("m_customaccel_scale", "0.04", 0x80, "Custom mouse acceleration value.", true,
                           0.0f, false, 0.0f);
ConVar m_customaccel_max("m_customaccel_max", "0", 0x80, "Max mouse move scale factor, 0 for no limit");
ConVar m_customaccel_exponent("m_customaccel_exponent", "1", 0x80,
                              "Mouse move is raised to this power before being scaled by scale factor.");
ConVar m_mouseaccel1("m_mouseaccel1", "0", 0x80,
                     "Windows mouse acceleration initial threshold (2x movement).", true, 0.0f, false, 0.0f);
ConVar m_mouseaccel2("m_mouseaccel2", "0", 0x80,
                     "Windows mouse acceleration secondary threshold (4x movement).", true, 0.0f, false,
                     0.0f);
ConVar m_mousespeed("m_mousespeed", "1", 0x80, "Windows mouse speed factor (range 1 to 20).", true, 1.0f,
                    true, 20.0f);
ConVar cl_mouseenable("cl_mouseenable", "1", 0);
ConVar lookstrafe("lookstrafe", "0", 0x80);

namespace {

// The cursor shape the GUI gets back when the game lets the mouse go.
constexpr int32_t kReleasedCursorShape = 2;

// The service may be null, and both queries below then answer false: the cursor counts as hidden,
// but also as not locked, so no motion is gathered.
tessel::ISurfaceService* Surface() { return tessel::GetSurfaceService(); }
bool CursorVisible() { return Surface() && Surface()->IsCursorVisible(); }
bool CursorLocked() { return Surface() && Surface()->IsCursorLocked(); }

// Zeroing first gives a defined 0 by 0 size, and so a centre of (0, 0), when there is no engine
// client.
void EngineScreenSize(int32_t& w, int32_t& h) {
    w = 0;
    h = 0;
    if (g_pEngineClient) g_pEngineClient->GetScreenSize(w, h);
}

// A float into an integer the client mode's override can take; out-of-range
// and NaN values must not reach a plain conversion.
int32_t SaturateToInt(float value) {
    // NaN is the one value that differs from itself.
    if (!(value == value)) return 0;
    // This is the largest float below 2^31; the next one up no longer fits an int32_t, so the test
    // saturates from here.
    if (value >= 2147483520.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

// Clamps to the 16-bit range and drops the fraction towards zero: 12.9 gives 12, -12.9 gives -12,
// 40000 gives 32767 and NaN gives 0.
int16_t Input_TruncateToShort(float value) {
    if (!(value == value)) return 0;
    if (value >= 32767.0f) return 32767;
    if (value <= -32768.0f) return -32768;
    return static_cast<int16_t>(value);
}

// ---------------------------------------------------------------------------
// Set-up, engage and disengage

void CInput::InitMouse() {
    ICommandLine* commandLine = CommandLine_Plinth();
    // Leaves before availability is set, which is the flag EngageMouse tests.
    if (commandLine->CheckParm("-nomouse")) return;

    m_flPreviousMouseX = 0.0f;
    m_flPreviousMouseY = 0.0f;
    m_fMouseAvailable = true;
    m_fMouseParmsRead = false;
    m_fMouseParmsModified = false;

    // Without this switch m_fMouseParmsRead stays false, and neither EngageMouse nor
    // SyncMouseParameters writes to the system settings.
    if (commandLine->CheckParm("-useforcedmparms")) {
        // The values read here are what RestoreMouseParameters writes back later, so nothing is
        // forced unless this read succeeds.
        m_fMouseParmsRead = os::GetMouseParameters(m_rgSavedMouseParms);
        if (m_fMouseParmsRead) {
            // Slots 0 and 1 are the acceleration thresholds and slot 2 the speed, in the order
            // SyncMouseParameters uses. The whole array is written at once, so a setting that is
            // not to be forced gets the user's own value copied in and is written back unchanged.
            if (commandLine->CheckParm("-noforcemspd"))
                m_rgForcedMouseParms[2] = m_rgSavedMouseParms[2];
            else
                m_rgMouseParmsForce[2] = true;
            if (commandLine->CheckParm("-noforcemaccel")) {
                m_rgForcedMouseParms[0] = m_rgSavedMouseParms[0];
                m_rgForcedMouseParms[1] = m_rgSavedMouseParms[1];
            } else {
                m_rgMouseParmsForce[0] = true;
                m_rgMouseParmsForce[1] = true;
            }
        }
    }
    m_nMouseButtonCount = MOUSE_BUTTON_COUNT;
}

void CInput::EngageMouse() {
    if (m_fMouseActive || !m_fMouseAvailable) return;
    if (m_fMouseParmsRead) {
        m_fMouseParmsSet = os::SetMouseParameters(m_rgForcedMouseParms);
        if (m_fMouseParmsSet) m_fMouseParmsModified = true;
    }
    m_fMouseActive = true;
    // Moves the cursor before motion starts to count, so wherever it stood before engaging is not
    // read as a jump.
    RecentreCursor();
    m_flAccumulatedMouseX = 0.0f;
    m_flAccumulatedMouseY = 0.0f;
}

void CInput::RestoreMouseParameters() {
    // Any successful write counts, not only the last one: a failed write
    // after a good one leaves the forced settings on the system.
    if (!m_fMouseParmsModified) return;
    // The flag is cleared only on success, so a failed restore stays owed for the next call.
    if (os::SetMouseParameters(m_rgSavedMouseParms)) m_fMouseParmsModified = false;
}

void CInput::DisengageMouse() {
    if (!m_fMouseActive || !m_fMouseAvailable) return;
    // Depends on m_fMouseParmsModified, not m_fMouseParmsSet, so the user's settings are restored
    // even if the latest forced write failed.
    RestoreMouseParameters();
    m_fMouseParmsSet = false;
    m_fMouseActive = false;
    if (tessel::ISurfaceService* surface = Surface()) surface->SetCursorShape(kReleasedCursorShape);
    m_flAccumulatedMouseX = 0.0f;
    m_flAccumulatedMouseY = 0.0f;
}

// Carries console changes of the three variables to the system while the mouse is engaged. A
// failed write clears m_fMouseParmsSet, after which this returns at once until EngageMouse has
// written successfully again.
void CInput::SyncMouseParameters() {
    if (!m_fMouseActive || !m_fMouseAvailable || !m_fMouseParmsRead || !m_fMouseParmsSet) return;
    ConVar* const variables[3] = {&m_mouseaccel1, &m_mouseaccel2, &m_mousespeed};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if (!m_rgMouseParmsForce[i]) continue;
        const int32_t value = variables[i]->GetInt();
        // Comparing with the last forced value keeps the system call out of calls where nothing
        // changed.
        if (value == m_rgForcedMouseParms[i]) continue;
        m_rgForcedMouseParms[i] = value;
        changed = true;
        char text[256];
        std::snprintf(text, sizeof text, "Mouse parameter '%s' set to %i\n", variables[i]->NameText(), value);
        DevMsg("%s", text);
    }
    if (!changed) return;
    // One write after the loop covers all three slots, however many of them changed.
    m_fMouseParmsSet = os::SetMouseParameters(m_rgForcedMouseParms);
    if (m_fMouseParmsSet) m_fMouseParmsModified = true;
}

// ---------------------------------------------------------------------------
// Gathering motion and buttons

void CInput::GatherMouseMotion() {
    if (cl_mouseenable.GetInt() == 0 || cl_mouselook.GetInt() == 0) return;
    int32_t w, h;
    EngineScreenSize(w, h);
    if (CameraHasMouse() || !CursorLocked()) return;
    int32_t x, y;
    CursorPosition(&x, &y);
    // On a 1920x1080 screen the centre is (960, 540), so a cursor at (970, 535) adds +10 and -5.
    // The halving must round as ScreenCentre does, or a resting cursor on an odd-sized screen
    // would read as constant motion.
    m_flAccumulatedMouseX += static_cast<float>(x - (w >> 1));
    m_flAccumulatedMouseY += static_cast<float>(y - (h >> 1));
    // Without this the same offset would be added again on the next call.
    RecentreCursor();
}

// Compares the new mask with the stored one and sends a key event only for a button that changed,
// so repeating the same mask sends nothing.
void CInput::MouseButtonsEvent(int32_t buttonMask) {
    for (int32_t i = 0; i < m_nMouseButtonCount; ++i) {
        // The two main buttons belong to the GUI while its cursor shows and
        // to the camera while it holds the mouse.
        if (i < 2 && (CameraHasMouse() || CursorVisible())) continue;
        const int32_t bit = 1 << i;
        const bool now = (buttonMask & bit) != 0;
        const bool before = (m_nMouseButtonState & bit) != 0;
        if (now && !before) g_pEngineClient->KeyEvent(MOUSE_FIRST_KEY_CODE + i, 1);
        if (!now && before) g_pEngineClient->KeyEvent(MOUSE_FIRST_KEY_CODE + i, 0);
    }
    m_nMouseButtonState = buttonMask;
}

void CInput::ClearMouseStates() {
    if (!m_fMouseActive) return;
    m_flAccumulatedMouseX = 0.0f;
    m_flAccumulatedMouseY = 0.0f;
    // No release events are sent here; a button still down in the next mask counts as a fresh
    // press.
    m_nMouseButtonState = 0;
}

// ---------------------------------------------------------------------------
// Filtering, scaling and applying

void CInput::FilterMouseDelta(float x, float y, float* outX, float* outY) {
    // Averages this delta with the one before: 4 followed by 10 gives 7.
    if (m_filter.GetFloat() != 0.0f) {
        *outX = (x + m_flPreviousMouseX) * 0.5f;
        *outY = (y + m_flPreviousMouseY) * 0.5f;
    } else {
        *outX = x;
        *outY = y;
    }
    // The raw delta is kept, not the average, so a movement influences just one further call. It
    // is kept with the filter off too, so switching it on starts from real data.
    m_flPreviousMouseX = x;
    m_flPreviousMouseY = y;
}

void CInput::ScaleMouseDelta(float* x, float* y) {
    const float hudSensitivity = g_HudManager.GetMouseSensitivity();
    // A non-zero value from the HUD replaces the player's sensitivity; it does not multiply it.
    const float s = hudSensitivity != 0.0f ? hudSensitivity : sensitivity.GetFloat();
    if (m_customaccel.GetFloat() == 0.0f) {
        *x *= s;
        *y *= s;
        return;
    }
    // The factor grows with the length of the movement and applies to both axes, which keeps its
    // direction. With the default scale 0.04, exponent 1 and sensitivity 3, a delta of (3, 4) has
    // length 5, factor 5 * 0.04 + 3 = 3.2, and becomes (9.6, 12.8).
    const float raw = std::sqrt(*x * *x + *y * *y);
    float factor = std::pow(raw, m_customaccel_exponent.GetFloat()) * m_customaccel_scale.GetFloat() + s;
    const float limit = m_customaccel_max.GetFloat();
    // The cap covers the whole factor, sensitivity included: a limit of 2 with sensitivity 3 gives
    // 2.
    if (limit > 0.0001f && factor > limit) factor = limit;
    *x *= factor;
    *y *= factor;
    if (m_customaccel.GetFloat() == 2.0f) {
        *x *= m_yaw.GetFloat();
        *y *= m_pitch.GetFloat();
    }
}

void CInput::ApplyMouseDelta(QAngle& angles, CUserCmd* cmd, float dx, float dy) {
    const bool strafe = Held(in_strafe);
    // lookstrafe diverts only the horizontal part; the vertical part below looks at the strafe key
    // alone, so pitch still follows the mouse.
    if (strafe || lookstrafe.GetFloat() != 0.0f)
        cmd->side_move += m_side.GetFloat() * dx;
    else
        angles.y -= m_yaw.GetFloat() * dx;

    if (!strafe) {
        angles.x += m_pitch.GetFloat() * dy;
        // Positive pitch looks down, so cl_pitchdown is the upper bound and the negated cl_pitchup
        // the lower one.
        if (angles.x > cl_pitchdown.GetFloat()) angles.x = cl_pitchdown.GetFloat();
        if (angles.x < -cl_pitchup.GetFloat()) angles.x = -cl_pitchup.GetFloat();
    } else {
        cmd->forward_move -= m_forward.GetFloat() * dy;
    }
    // The command records the deltas after filter, scale and override, with the fraction dropped:
    // 6.7 is stored as 6.
    cmd->mouse_dx = Input_TruncateToShort(dx);
    cmd->mouse_dy = Input_TruncateToShort(dy);
}

void CInput::MouseLook(CUserCmd* cmd) {
    QAngle angles;
    g_pEngineClient->GetViewAngles(angles);
    // Done before the visibility test, so changed settings reach the system even while the GUI
    // shows its cursor.
    SyncMouseParameters();
    View_StopPitchRecentring();

    if (!CameraHasMouse() && !CursorVisible()) {
        GatherMouseMotion();
        float x = 0.0f, y = 0.0f;
        TakeMouseAccumulation(&x, &y);
        float dx = 0.0f, dy = 0.0f;
        FilterMouseDelta(x, y, &dx, &dy);
        ScaleMouseDelta(&dx, &dy);
        if (g_pClientMode) {
            // The override works in whole counts; only what it changes is
            // applied, so fractions of a count survive untouched deltas.
            const int32_t wholeX = SaturateToInt(dx), wholeY = SaturateToInt(dy);
            int32_t adjustedX = wholeX, adjustedY = wholeY;
            g_pClientMode->AdjustMouseDeltas(adjustedX, adjustedY);
            // With dx at 7.6 the override sees 7; if it leaves 7, the full 7.6 is applied, and if
            // it answers 5, exactly 5 is.
            if (adjustedX != wholeX) dx = static_cast<float>(adjustedX);
            if (adjustedY != wholeY) dy = static_cast<float>(adjustedY);
        }
        ApplyMouseDelta(angles, cmd, dx, dy);
        // GatherMouseMotion can return before its own recentring, for instance when mouse look is
        // off; this keeps the cursor at the centre in those cases too.
        RecentreCursor();
    }
    g_pEngineClient->SetViewAngles(angles);
}

// ---------------------------------------------------------------------------
// Cursor

void CInput::ScreenCentre(int32_t* x, int32_t* y) {
    int32_t w, h;
    EngineScreenSize(w, h);
    *x = w >> 1;
    *y = h >> 1;
}

void CInput::CursorPosition(int32_t* x, int32_t* y) { Get_CursorPos(*x, *y); }

void CInput::RecentreCursor() {
    int32_t x, y;
    ScreenCentre(&x, &y);
    Set_CursorPos(x, y);
}

void CInput::SetCursorScreenPosition(int32_t x, int32_t y) { Set_CursorPos(x, y); }

void CInput::CursorScreenPosition(int32_t* mx, int32_t* my, int32_t* ux, int32_t* uy) {
    // The outputs are left untouched when the cursor is hidden, so callers need to set them
    // beforehand. A visible cursor also proves the surface service exists for the call below.
    if (!CursorVisible()) return;
    int32_t cx, cy;
    CursorPosition(&cx, &cy);
    int32_t ew, eh;
    EngineScreenSize(ew, eh);
    int32_t sw = 0, sh = 0;
    Surface()->GetScreenSize(sw, sh);
    // Carries the offset from the engine's screen centre over to the surface's centre without
    // scaling it: cursor 1000 on a 1920-wide engine screen and a 1280-wide surface gives 1000 -
    // 960 + 640 = 680.
    int32_t x = cx - (ew >> 1) + sw / 2;
    int32_t y = cy - (eh >> 1) + sh / 2;
    // ux and uy get the position before clamping, so they can lie outside the screen; mx and my
    // get the clamped one. Any of the four pointers may be null.
    if (ux) *ux = x;
    if (uy) *uy = y;
    const int32_t maxX = Get_ScreenWidth(), maxY = Get_ScreenHeight();
    x = x < 0 ? 0 : (x > maxX ? maxX : x);
    y = y < 0 ? 0 : (y > maxY ? maxY : y);
    if (mx) *mx = x;
    if (my) *my = y;
}
