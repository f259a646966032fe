/*
 * Gives the input tests their own console and engine objects, and works key buttons through
 * console commands. SetUp saves the global pointers and redirects them to the fixture; TearDown
 * restores them and clears the shared buttons and variables, so one test's state does not reach
 * the next. A press goes from Run through the console to a handler, which finds its button in a
 * file-level pointer set just before.
 */
#include "inputtestenv.h"

#include "frame/cdll_client_int.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"

namespace qmtest {

namespace {

// The handlers take no parameters, so Run leaves the button here for the length of one command.
KeyButtonState* g_target = nullptr;

void PressTarget() { KeyButton_Down(g_target, false); }
void ReleaseTarget() { KeyButton_Up(g_target, false); }

ConCommand s_press("qm_test_press", PressTarget, nullptr, CVFLAG_NOT_LINKED);
ConCommand s_release("qm_test_release", ReleaseTarget, nullptr, CVFLAG_NOT_LINKED);

ConVar* const kVariables[] = {&cl_anglespeedkey, &cl_yawspeed,  &cl_pitchspeed,        &cl_pitchdown,
                              &cl_pitchup,       &cl_sidespeed, &cl_upspeed,           &cl_forwardspeed,
                              &cl_backspeed,     &cl_mouselook, &sv_noclipduringpause, &joystick};

}  // namespace

void ResetKeyButtons() {
    KeyButtonState* const buttons[] = {
        &in_speed,    &in_walk,    &in_jlook,    &in_strafe,   &in_klook,     &in_left,
        &in_right,    &in_forward, &in_back,     &in_moveleft, &in_moveright, &in_moveup,
        &in_movedown, &in_lookup,  &in_lookdown, &in_use,      &in_jump,      &in_attack,
        &in_attack2,  &in_duck,    &in_reload,   &in_alt1,     &in_alt2,      &in_score,
        &in_break,    &in_zoom,    &in_grenade1, &in_grenade2, &in_graph,     &in_commandermousemove,
        &in_joyspeed};
    // Assigning a fresh state drops held keys as well as pending press and release edges.
    for (KeyButtonState* b : buttons) *b = KeyButtonState{};
}

void InputTest::SetUp() {
    m_savedEngineClient = g_pEngineClient;
    m_savedGlobals = g_pGlobals;
    m_savedMode = g_pClientMode;
    engineClient.AttachConsole(&console);
    console.RegisterConCommandBase(&s_press);
    console.RegisterConCommandBase(&s_release);
    for (ConVar* v : kVariables) {
        v->ResetToDefault();
        console.RegisterConCommandBase(v);
    }
    g_pEngineClient = &engineClient;
    g_pGlobals = &globals;
    g_pClientMode = nullptr;
    ResetKeyButtons();
    g_nPendingImpulse = 0;
    g_nSuppressedButtons = 0;
    g_HudManager.m_iKeyBits = 0;
}

void InputTest::TearDown() {
    ResetKeyButtons();
    for (ConVar* v : kVariables) v->ResetToDefault();
    g_nPendingImpulse = 0;
    g_nSuppressedButtons = 0;
    g_HudManager.m_iKeyBits = 0;
    g_pEngineClient = m_savedEngineClient;
    g_pGlobals = m_savedGlobals;
    g_pClientMode = m_savedMode;
}

void InputTest::Run(const char* command, KeyButtonState& button, const char* keyCode) {
    g_target = &button;
    std::string line = command;
    // With code "87" the console sees "qm_test_press 87"; a null code sends the bare command.
    if (keyCode) line += std::string(" ") + keyCode;
    ASSERT_TRUE(console.Execute(line.c_str()));
    g_target = nullptr;
}

void InputTest::Press(KeyButtonState& button, const char* keyCode) { Run("qm_test_press", button, keyCode); }
void InputTest::Release(KeyButtonState& button, const char* keyCode) {
    Run("qm_test_release", button, keyCode);
}

void InputTest::Set(const char* name, const char* value) {
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(console.Execute((std::string(name) + " " + value).c_str())) << name;
}

}  // namespace qmtest
