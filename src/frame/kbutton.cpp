/*
 * Console commands press and release KeyButtonState objects, which remember up to two holding keys
 * and the held, pressed and released flags. CollectButtonBits turns those states into a bit mask,
 * while KeyFraction turns them into the share of an interval a key was down, which the turn and
 * move methods scale into angles and speeds. Both can clear flags as they read, so their order
 * within a command matters: once KeyFraction has read a short tap, CollectButtonBits no longer
 * sees it. A small list of named keys lets a button be looked up by name.
 */
#include "frame/kbutton.h"

#include <cstring>

#include "engine/engineclient.h"
#include "frame/cdll_client_int.h"
#include "frame/clientmode.h"
#include "frame/input.h"
#include "frame/usercmd.h"
#include "hud/baseviewport.h"
#include "hud/hudmanager.h"
#include "hud/voicestatus.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "render/viewrender.h"

KeyButtonState in_speed, in_walk, in_jlook, in_strafe, in_klook, in_left, in_right, in_forward, in_back,
    in_moveleft, in_moveright, in_moveup, in_movedown, in_lookup, in_lookdown, in_use, in_jump, in_attack,
    in_attack2, in_duck, in_reload, in_alt1, in_alt2, in_score, in_break, in_zoom, in_grenade1, in_grenade2,
    in_graph, in_commandermousemove;
KeyButtonState in_joyspeed;

int32_t g_nPendingImpulse = 0;
// Bits withheld from the mask until the next collection that resets.
int32_t g_nSuppressedButtons = 0;

ConVar cl_anglespeedkey("cl_anglespeedkey", "0.67", 0);
ConVar cl_yawspeed("cl_yawspeed", "210", 0);
ConVar cl_pitchspeed("cl_pitchspeed", "225", 0);
ConVar cl_pitchdown("cl_pitchdown", "89", 0x4000);
ConVar cl_pitchup("cl_pitchup", "89", 0x4000);
ConVar cl_sidespeed("cl_sidespeed", "200", 0);
ConVar cl_upspeed("cl_upspeed", "320", 0x80);
ConVar cl_forwardspeed("cl_forwardspeed", "500", 0x80);
ConVar cl_backspeed("cl_backspeed", "400", 0x80);

// Reads an optional sign and decimal digits after leading white space and stops at the first other
// character: " -12abc" gives -12, while "abc" and null give 0.
int32_t KeyButton_ParseInt(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Saturate rather than overflow: whatever a player types stays defined.
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The cap is 2^31, one more than the largest int32_t, so that -2147483648 still comes out
        // exactly; the positive case is trimmed below.
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    return static_cast<int32_t>(value);
}

namespace {

// The running command's first argument; "" when there is none.
const char* FirstArgument() {
    if (!g_pEngineClient) return "";
    const char* text = g_pEngineClient->Cmd_Argv(1);
    return text ? text : "";
}

}  // namespace

void KeyButton_Down(KeyButtonState* button, bool synthetic) {
    // A synthetic press, or a command typed without a key number, goes under KEYCODE_NONE.
    int32_t key = KEYCODE_NONE;
    const char* text = "";
    if (!synthetic) {
        text = FirstArgument();
        if (text[0]) key = KeyButton_ParseInt(text);
    }
    // Auto-repeat of a key already holding the button.
    if (key == button->down[0] || key == button->down[1]) return;

    // Two slots let two keys bound to the same command overlap; 0 marks a free slot.
    if (!button->down[0]) {
        button->down[0] = key;
    } else if (!button->down[1]) {
        button->down[1] = key;
    } else {
        // A third key is dropped and not remembered, so its later release matches no slot and
        // changes nothing.
        if (text[0])
            DevMsg(1, "Three keys down for a button '%c' '%c' '%c'!\n", button->down[0], button->down[1],
                   key);
        return;
    }

    if (button->state & KEYBUTTON_HELD) return;  // another key holds it already
    // PRESSED marks the change from up to down and stays set until a reader clears it, which is
    // how a tap between two commands is noticed.
    button->state |= KEYBUTTON_HELD | KEYBUTTON_PRESSED;
}

void KeyButton_Up(KeyButtonState* button, bool synthetic) {
    const char* text = synthetic ? "" : FirstArgument();
    if (!text[0]) {
        // No key named: let go outright, whatever held it.
        button->down[0] = button->down[1] = 0;
        // An assignment, not a merge: HELD and PRESSED are wiped as well, so KeyFraction gives 0
        // for this interval.
        button->state = KEYBUTTON_RELEASED;
        return;
    }

    const int32_t key = KeyButton_ParseInt(text);
    // If keys 30 and 40 both hold the button, releasing 30 empties the first slot and the check
    // for the other key returns; releasing 40 then lets the button go.
    if (button->down[0] == key) {
        button->down[0] = 0;
    } else if (button->down[1] == key) {
        button->down[1] = 0;
        if (button->down[0]) return;
    } else {
        return;  // a release no press matches
    }
    if (button->down[1]) return;  // the other key still holds it
    if (!(button->state & KEYBUTTON_HELD)) return;
    button->state &= ~KEYBUTTON_HELD;
    // PRESSED is left alone, so a press and release within one interval shows both flags, which
    // KeyFraction counts as a quarter.
    button->state |= KEYBUTTON_RELEASED;
}

namespace {

// Makes a button's two handlers and the "+" and "-" console commands that call them. in_score is
// not in the list below; its own handlers also show and hide the scores panel.
#define KEY_BUTTON_COMMANDS(button, name)                      \
    void button##_Down() { KeyButton_Down(&button, false); }   \
    void button##_Up() { KeyButton_Up(&button, false); }       \
    ConCommand button##_down_command("+" name, button##_Down); \
    ConCommand button##_up_command("-" name, button##_Up);

KEY_BUTTON_COMMANDS(in_attack, "attack")
KEY_BUTTON_COMMANDS(in_attack2, "attack2")
KEY_BUTTON_COMMANDS(in_jump, "jump")
KEY_BUTTON_COMMANDS(in_duck, "duck")
KEY_BUTTON_COMMANDS(in_use, "use")
KEY_BUTTON_COMMANDS(in_reload, "reload")
KEY_BUTTON_COMMANDS(in_alt1, "alt1")
KEY_BUTTON_COMMANDS(in_alt2, "alt2")
KEY_BUTTON_COMMANDS(in_zoom, "zoom")
KEY_BUTTON_COMMANDS(in_grenade1, "grenade1")
KEY_BUTTON_COMMANDS(in_grenade2, "grenade2")
KEY_BUTTON_COMMANDS(in_walk, "walk")
KEY_BUTTON_COMMANDS(in_speed, "speed")
KEY_BUTTON_COMMANDS(in_forward, "forward")
KEY_BUTTON_COMMANDS(in_back, "back")
KEY_BUTTON_COMMANDS(in_moveleft, "moveleft")
KEY_BUTTON_COMMANDS(in_moveright, "moveright")
KEY_BUTTON_COMMANDS(in_left, "left")
KEY_BUTTON_COMMANDS(in_right, "right")
KEY_BUTTON_COMMANDS(in_moveup, "moveup")
KEY_BUTTON_COMMANDS(in_movedown, "movedown")
KEY_BUTTON_COMMANDS(in_lookup, "lookup")
KEY_BUTTON_COMMANDS(in_lookdown, "lookdown")
KEY_BUTTON_COMMANDS(in_strafe, "strafe")
KEY_BUTTON_COMMANDS(in_klook, "klook")
KEY_BUTTON_COMMANDS(in_jlook, "jlook")
KEY_BUTTON_COMMANDS(in_graph, "graph")
KEY_BUTTON_COMMANDS(in_break, "break")
KEY_BUTTON_COMMANDS(in_commandermousemove, "commandermousemove")

#undef KEY_BUTTON_COMMANDS

// The scores panel belongs to the viewport; before one exists (or after it
// is gone) there is no panel to show or hide.
void ScoresPanel_SetShown(bool shown) {
    if (CBaseViewport* viewport = Get_Viewport()) viewport->SetPanelShown("scores", shown);
}

}  // namespace

void KeyButton_ScoreDown() {
    KeyButton_Down(&in_score, false);
    ScoresPanel_SetShown(true);
}
void KeyButton_ScoreUp() {
    KeyButton_Up(&in_score, false);
    ScoresPanel_SetShown(false);
    // Muting players is done from the open score board; closing it ends that.
    CVoiceStatus* voice = Get_VoiceStatus();
    voice->SetSquelchMode(false);
    if (IVoiceStatusHelper* helper = voice->GetHelper()) helper->OnStateChanged();
}

namespace {

ConCommand startscore_command("+score", KeyButton_ScoreDown);
ConCommand endscore_command("-score", KeyButton_ScoreUp);
ConCommand startshowscores_command("+showscores", KeyButton_ScoreDown);
ConCommand endshowscores_command("-showscores", KeyButton_ScoreUp);

// Each run overwrites the pending number, and a missing argument stores 0.
void Impulse() { g_nPendingImpulse = KeyButton_ParseInt(FirstArgument()); }
ConCommand impulse_command("impulse", Impulse);

void ForceCentreView() {
    // Leaves the view alone while mouse look is on or the camera has the mouse, as the pitch is
    // then not the keyboard's to reset.
    if (cl_mouselook.GetInt() != 0 || !input || input->CameraHasMouse() || !g_pEngineClient) return;
    QAngle angles;
    g_pEngineClient->GetViewAngles(angles);
    // Only pitch is levelled; yaw and roll go back as they were read.
    angles.x = 0.0f;
    g_pEngineClient->SetViewAngles(angles);
}
ConCommand force_centerview_command("force_centerview", ForceCentreView);

void JoyAdvancedUpdate() {
    if (input) input->ApplyJoystickSettings();
}
ConCommand joyadvancedupdate_command("joyadvancedupdate", JoyAdvancedUpdate);

// The order in which buttons are collected into the command.
struct ButtonBit {
    KeyButtonState* button;
    int32_t bit;
};
// A button missing here, such as in_klook or in_lookup, contributes no bit to the mask and is not
// reset by CollectButtonBits.
const ButtonBit kButtonBits[] = {
    {&in_speed, BTN_SPEED},       {&in_walk, BTN_WALK},         {&in_attack, BTN_ATTACK},
    {&in_duck, BTN_DUCK},         {&in_jump, BTN_JUMP},         {&in_forward, BTN_FORWARD},
    {&in_back, BTN_BACK},         {&in_use, BTN_USE},           {&in_left, BTN_LEFT},
    {&in_right, BTN_RIGHT},       {&in_moveleft, BTN_MOVELEFT}, {&in_moveright, BTN_MOVERIGHT},
    {&in_attack2, BTN_ATTACK2},   {&in_reload, BTN_RELOAD},     {&in_alt1, BTN_ALT1},
    {&in_alt2, BTN_ALT2},         {&in_score, BTN_SCORE},       {&in_zoom, BTN_ZOOM},
    {&in_grenade1, BTN_GRENADE1}, {&in_grenade2, BTN_GRENADE2},
};

}  // namespace

// ---------------------------------------------------------------------------
// The input object's key operations.

struct CInput::NamedKey {
    char name[32];
    // Points at a state owned elsewhere; deleting the node leaves the button alone.
    KeyButtonState* button;
    NamedKey* next;
};

// Estimates from the flags alone how much of the time since the last call the button was down:
// held throughout gives 1, pressed and still held gives 0.5, and let go without a new press gives
// 0.
float CInput::KeyFraction(KeyButtonState* button) {
    const bool held = (button->state & KEYBUTTON_HELD) != 0;
    const bool pressed = (button->state & KEYBUTTON_PRESSED) != 0;
    const bool released = (button->state & KEYBUTTON_RELEASED) != 0;
    float fraction = 0.0f;
    if (pressed && !released) {
        fraction = held ? 0.5f : 0.0f;
    } else if (released && !pressed) {
        fraction = 0.0f;
    } else if (!pressed && !released) {
        fraction = held ? 1.0f : 0.0f;
    } else {
        // Both edges happened: held at the end means released and pressed again, 0.75; otherwise
        // it was a tap, 0.25.
        fraction = held ? 0.75f : 0.25f;
    }
    // Only HELD survives, so a second read in the same interval gives a different answer: a tap
    // returns 0.25 and then 0. Read each button once per pass.
    button->state &= KEYBUTTON_HELD;  // each interval counts once
    return fraction;
}

// With reset false this only looks: the flags and the suppression stay as they are for the next
// call.
int32_t CInput::CollectButtonBits(bool reset) {
    int32_t bits = 0;
    for (const ButtonBit& entry : kButtonBits) {
        // Held, or pressed since the last reset: a tap shorter than one
        // command still counts once.
        if (entry.button->state & (KEYBUTTON_HELD | KEYBUTTON_PRESSED)) bits |= entry.bit;
        if (reset) {
            entry.button->state &= ~KEYBUTTON_PRESSED;
            // Also drops the hold, so the button stays off after suppression ends. KeyButton_Down
            // ignores a key already in a slot, so that key has to be released and pressed again.
            if (g_nSuppressedButtons & entry.bit) entry.button->state &= ~KEYBUTTON_HELD;
        }
    }
    bits |= g_HudManager.m_iKeyBits & (BTN_HUD1 | BTN_HUD2);
    // Applied after the HUD's two bits are merged in, so suppression covers those as well.
    bits &= ~g_nSuppressedButtons;
    if (reset) g_nSuppressedButtons = 0;
    return bits;
}

// Requests add up until a resetting collection clears them.
void CInput::SuppressButtons(int32_t bits) { g_nSuppressedButtons |= bits; }

int32_t CInput::HandleKeyEvent(int32_t down, int32_t keyCode, const char* binding) {
    if (!g_pClientMode) return 1;
    return g_pClientMode->RouteKey(down, keyCode, binding);
}

void CInput::TurnFromKeys(float frameTime) {
    // The cl_ speeds are in degrees per second, so a 0.01 s frame with in_right held throughout
    // turns 210 * 0.01 = 2.1 degrees, or about 1.41 with the speed key's 0.67.
    float speed = frameTime;
    if (Held(in_speed)) speed *= cl_anglespeedkey.GetFloat();
    QAngle angles;
    g_pEngineClient->GetViewAngles(angles);
    YawFromKeys(speed, angles);
    PitchFromKeys(speed, angles);
    ClampViewAngles(angles);
    g_pEngineClient->SetViewAngles(angles);
}

void CInput::YawFromKeys(float speed, QAngle& angles) {
    // Returns without reading in_left and in_right, because SideMoveFromKeys uses them for
    // sideways movement while strafe is held and a read here would clear their edge flags.
    if (Held(in_strafe)) return;
    angles.y -= speed * cl_yawspeed.GetFloat() * KeyFraction(&in_right);
    angles.y += speed * cl_yawspeed.GetFloat() * KeyFraction(&in_left);
}

void CInput::PitchFromKeys(float speed, QAngle& angles) {
    if (cl_mouselook.GetInt() != 0) return;
    // Forward and back tilt the view here, and ForwardMoveFromKeys returns under the same
    // condition, so the two keys do not also move the player.
    if (Held(in_klook)) {
        View_StopPitchRecentring();
        angles.x -= speed * cl_pitchspeed.GetFloat() * KeyFraction(&in_forward);
        angles.x += speed * cl_pitchspeed.GetFloat() * KeyFraction(&in_back);
    }
    // Kept in locals because a second KeyFraction call would no longer see the edges, and the
    // values are needed again for the recentring test.
    const float up = KeyFraction(&in_lookup);
    const float down = KeyFraction(&in_lookdown);
    angles.x -= speed * cl_pitchspeed.GetFloat() * up;
    angles.x += speed * cl_pitchspeed.GetFloat() * down;
    if (up != 0.0f || down != 0.0f) View_StopPitchRecentring();
}

// Positive pitch looks down, so the defaults allow -89 to 89; roll is held within 50 degrees
// either way and yaw is left free.
void CInput::ClampViewAngles(QAngle& angles) {
    if (angles.x > cl_pitchdown.GetFloat()) angles.x = cl_pitchdown.GetFloat();
    if (angles.x < -cl_pitchup.GetFloat()) angles.x = -cl_pitchup.GetFloat();
    if (angles.z > 50.0f) angles.z = 50.0f;
    if (angles.z < -50.0f) angles.z = -50.0f;
}

void CInput::SideMoveFromKeys(CUserCmd* cmd) {
    if (Held(in_strafe)) {
        cmd->side_move += cl_sidespeed.GetFloat() * KeyFraction(&in_right);
        cmd->side_move -= cl_sidespeed.GetFloat() * KeyFraction(&in_left);
    }
    // Added on top of the strafe part: in_right under strafe together with in_moveright, both
    // fully held, gives 200 + 200 = 400.
    cmd->side_move += cl_sidespeed.GetFloat() * KeyFraction(&in_moveright);
    cmd->side_move -= cl_sidespeed.GetFloat() * KeyFraction(&in_moveleft);
}

void CInput::UpMoveFromKeys(CUserCmd* cmd) {
    cmd->up_move += cl_upspeed.GetFloat() * KeyFraction(&in_moveup);
    cmd->up_move -= cl_upspeed.GetFloat() * KeyFraction(&in_movedown);
}

void CInput::ForwardMoveFromKeys(CUserCmd* cmd) {
    if (Held(in_klook)) return;
    // Opposite keys subtract rather than cancel: with the defaults, both fully held leave 500 -
    // 400 = 100 forward.
    cmd->forward_move += cl_forwardspeed.GetFloat() * KeyFraction(&in_forward);
    cmd->forward_move -= cl_backspeed.GetFloat() * KeyFraction(&in_back);
}

void CInput::RegisterNamedKeys() {
    // Resets the head without deleting anything, so FreeNamedKeys must come first if the list
    // already has nodes.
    m_pKeys = nullptr;
    AddNamedKey("in_graph", &in_graph);
    AddNamedKey("in_jlook", &in_jlook);
}

void CInput::AddNamedKey(const char* name, KeyButtonState* button) {
    // The first registration of a name wins; a repeat is ignored.
    if (FindKeyButton(name)) return;
    NamedKey* key = new NamedKey;
    V_CopyN(key->name, name, static_cast<int32_t>(sizeof(key->name)));
    key->button = button;
    key->next = m_pKeys;
    m_pKeys = key;
}

void CInput::FreeNamedKeys() {
    while (m_pKeys) {
        // Read before the delete, since the node's link is gone afterwards.
        NamedKey* next = m_pKeys->next;
        delete m_pKeys;
        m_pKeys = next;
    }
}

// Ignores case, so "IN_GRAPH" finds in_graph; a null or unknown name gives null, which callers
// must check.
KeyButtonState* CInput::FindKeyButton(const char* name) {
    if (!name) return nullptr;
    for (NamedKey* key = m_pKeys; key; key = key->next)
        if (!V_CompareNoCase(key->name, name)) return key->button;
    return nullptr;
}
