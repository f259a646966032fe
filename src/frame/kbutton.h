// Key buttons: the held state behind each "+"/"-" command pair the engine
// binds keys to, and the button bits of the user command they drive. Every
// key button and command is a module-wide static object, read and written
// on the engine's main thread only.
#pragma once
#include <cstdint>

// One command pair's state.
struct KeyButtonState {
    int32_t down[2];  // codes of the (at most two) keys holding it; 0 = free
    int32_t state;    // KEYBUTTON_* bits
};

constexpr int32_t KEYBUTTON_HELD = 0x1;

// The button is held down by at least one key.
inline bool Held(const KeyButtonState& button) { return (button.state & KEYBUTTON_HELD) != 0; }
constexpr int32_t KEYBUTTON_PRESSED = 0x2;   // went down since last read
constexpr int32_t KEYBUTTON_RELEASED = 0x4;  // came up since last read

// A press or release that names no key: a command run without an argument,
// or one the client makes itself.
constexpr int32_t KEYCODE_NONE = -1;

// Button bits of the user command.
constexpr int32_t BTN_ATTACK = 0x1;
constexpr int32_t BTN_JUMP = 0x2;
constexpr int32_t BTN_DUCK = 0x4;
constexpr int32_t BTN_FORWARD = 0x8;
constexpr int32_t BTN_BACK = 0x10;
constexpr int32_t BTN_USE = 0x20;
constexpr int32_t BTN_LEFT = 0x80;
constexpr int32_t BTN_RIGHT = 0x100;
constexpr int32_t BTN_MOVELEFT = 0x200;
constexpr int32_t BTN_MOVERIGHT = 0x400;
constexpr int32_t BTN_ATTACK2 = 0x800;
constexpr int32_t BTN_RELOAD = 0x2000;
constexpr int32_t BTN_ALT1 = 0x4000;
constexpr int32_t BTN_ALT2 = 0x8000;
constexpr int32_t BTN_SCORE = 0x10000;
constexpr int32_t BTN_SPEED = 0x20000;
constexpr int32_t BTN_WALK = 0x40000;
constexpr int32_t BTN_ZOOM = 0x80000;
constexpr int32_t BTN_HUD1 = 0x100000;
constexpr int32_t BTN_HUD2 = 0x200000;
constexpr int32_t BTN_GRENADE1 = 0x800000;
constexpr int32_t BTN_GRENADE2 = 0x1000000;

// Press and release. Unless synthetic, the key code is the running command's
// first argument, read from the engine client.
void KeyButton_Down(KeyButtonState* button, bool synthetic);
void KeyButton_Up(KeyButtonState* button, bool synthetic);

// The score key's press and release: the button, and the viewport's
// scores panel shown while it is held.
void KeyButton_ScoreDown();
void KeyButton_ScoreUp();

// The integer a typed argument stands for: leading blanks and a sign
// accepted, decimal digits up to the first other character, 0 when there
// are none; values beyond 32 bits saturate.
int32_t KeyButton_ParseInt(const char* text);

// The key buttons, one per command pair.
extern KeyButtonState in_speed, in_walk, in_jlook, in_strafe, in_klook, in_left, in_right, in_forward,
    in_back, in_moveleft, in_moveright, in_moveup, in_movedown, in_lookup, in_lookdown, in_use, in_jump,
    in_attack, in_attack2, in_duck, in_reload, in_alt1, in_alt2, in_score, in_break, in_zoom, in_grenade1,
    in_grenade2, in_graph, in_commandermousemove;
// Pressed and released only by the joystick; it has no command.
extern KeyButtonState in_joyspeed;

// Set by "impulse"; the next user command takes its low byte and clears it.
extern int32_t g_nPendingImpulse;
// Bits withheld from the next button collection (`CInput::SuppressButtons`).
extern int32_t g_nSuppressedButtons;

class ConVar;
extern ConVar cl_anglespeedkey, cl_yawspeed, cl_pitchspeed, cl_pitchdown, cl_pitchup, cl_sidespeed,
    cl_upspeed, cl_forwardspeed, cl_backspeed;
