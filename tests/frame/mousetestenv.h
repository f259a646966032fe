// A fresh engine for the input object's mouse and joystick: the host's
// engine client, GUI surface, cursor and input system bound the way
// start-up binds them, the mouse and joystick variables at their defaults
// and the system mouse settings on the in-memory stand-in.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/enginetessel.h"
#include "frame/cdll_client_int.h"
#include "frame/engineinterfaces.h"
#include "frame/input.h"
#include "host/fakeengine.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "os/os.h"
#include "plinth/commandline.h"
#include "render/viewrender.h"
#include "tessel/toolkit.h"

namespace qmtest {

// Starts the view's pitch drift at a time after the last stop, so that a
// look input that stops it shows as PitchDriftStopped.
inline void StartPitchDrift(EngineGlobals& globals) {
    globals.curtime += 1.0f;
    view->BeginPitchDrift();
}

// Needs both the stop flag and a zero drift speed, so a view that is flagged as stopped but still
// has speed left does not pass. The cast is unchecked and relies on the global view being a
// CViewRender.
inline bool PitchDriftStopped() {
    const auto* renderer = static_cast<const CViewRender*>(view);
    return renderer->PitchDriftStopped() && renderer->PitchDriftSpeed() == 0.0f;
}

// The protected steps and state the tests look at.
class MouseTestInput : public CInput {
public:
    using CInput::ApplyJoystick;
    using CInput::FilterMouseDelta;
    using CInput::MouseLook;
    using CInput::ScaleMouseDelta;
    bool Active() const { return m_fMouseActive; }
    bool Available() const { return m_fMouseAvailable; }
    int32_t ButtonCount() const { return m_nMouseButtonCount; }
    // The index is passed straight to the array with no range check, so callers must stay within
    // the joystick axes.
    const JoystickAxis& Axis(int32_t i) const { return m_rgJoystickAxes[i]; }
    // Sets the flag directly, so a test can put the mouse in the camera's hands without running a
    // camera.
    void SetCameraHasMouse(bool holds) { m_fCameraInterceptingMouse = holds; }
};

// Fixture that swaps process-wide engine pointers for the members of one fake engine and puts them
// back afterwards. A test normally calls Start first, then MoveMouse and Build as often as it
// needs; Set changes a variable before the step that should read it.
class MouseTest : public ::testing::Test {
protected:
    // A failed ASSERT_TRUE leaves this method at once and the test body is skipped, but TearDown
    // still runs. The saved values are therefore taken at the top, before anything that can fail.
    void SetUp() override {
        m_savedCommandLine = CommandLine_Plinth()->GetCommandLine();
        m_savedTextMode = g_bTextMode;
        g_bTextMode = false;
        m_savedEngineTessel = g_pEngineTessel;
        g_pEngineTessel = nullptr;  // the HUD's size is the surface's
        g_pEngineClient = &engine.engineClient;
        g_pGlobals = &engine.globals;
        g_pEngineInputSystem = &engine.inputSystem;
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        // The console variables are globals, so a value left by an earlier test would otherwise
        // still apply here.
        ResetVariables();
        os::UseFakeMouseParameters(true);
        // Assigning a fresh store drops whatever system mouse settings an earlier test wrote into
        // the shared one.
        os::FakeMouseParameters() = os::FakeMouseParameterStore();
        // These accelerations and the key states below are globals outside the input object, so a
        // new fixture object alone would not clear them.
        g_rgJoystickLookAccel[0] = g_rgJoystickLookAccel[1] = 0.0f;
        for (KeyButtonState* b : {&in_strafe, &in_jlook, &in_joyspeed}) *b = KeyButtonState{};
        engine.cursor.locked = true;
        engine.cursor.visible = false;
    }
    // Undoes SetUp. The input object is shut down first, while the engine client, input system and
    // globals are still bound; after the pointers are nulled, a call made through them would fail.
    void TearDown() override {
        in.Shutdown();
        ResetVariables();
        for (KeyButtonState* b : {&in_strafe, &in_jlook, &in_joyspeed}) *b = KeyButtonState{};
        // The HUD manager is global too. A sensitivity of 0 and a scale of 1 are put back so that
        // a zoom set by one test does not change the mouse speed in the next.
        g_HudManager.m_flMouseSensitivity = 0.0f;
        g_HudManager.m_flFOVSensitivityScale = 1.0f;
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        g_pEngineInputSystem = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
        g_pEngineTessel = m_savedEngineTessel;
        g_bTextMode = m_savedTextMode;
        CommandLine_Plinth()->SetCommandLine(m_savedCommandLine.c_str());
    }

    // Init under this command line (switches after the program name).
    void Start(const char* switches = "") {
        // The command line must be in place before Init, which could not see switches added later.
        // Start("-x") gives "qmtest -x", and no argument gives just the program name and a space.
        CommandLine_Plinth()->SetCommandLine((std::string("qmtest ") + switches).c_str());
        in.Init();
    }
    // The cursor as the player left it: this far from the screen centre.
    void MoveMouse(int32_t dx, int32_t dy) {
        // Offsets count from 512, 384, the centre of a 1024 by 768 surface, so MoveMouse(10, -5)
        // puts the cursor at 522, 379. The position is set and not added to: a second call
        // replaces the first.
        engine.cursor.x = 512 + dx;
        engine.cursor.y = 384 + dy;
    }
    CUserCmd& Build(int32_t n, float frameTime = 0.015f, bool active = true) {
        // The command is built and then looked up under the same number. The result is
        // dereferenced unchecked, so n must be a number the input object can find again straight
        // after building it.
        in.BuildUserCommand(n, frameTime, active);
        return *in.FindUserCommand(n);
    }
    static void Set(ConVar& variable, const char* value) { variable.SetString(value); }

    // Declared before the input object, so it is destroyed after it and outlives anything there
    // that still refers to the engine.
    host::FakeEngine engine;
    MouseTestInput in;

private:
    // Runs both before and after each test. A test that sets a variable missing from this list
    // would leak its value into later tests, so add new variables here.
    static void ResetVariables() {
        ConVar* const variables[] = {&sensitivity,
                                     &m_pitch,
                                     &m_yaw,
                                     &m_side,
                                     &m_forward,
                                     &m_filter,
                                     &m_customaccel,
                                     &m_customaccel_scale,
                                     &m_customaccel_max,
                                     &m_customaccel_exponent,
                                     &m_mouseaccel1,
                                     &m_mouseaccel2,
                                     &m_mousespeed,
                                     &cl_mouseenable,
                                     &lookstrafe,
                                     &cl_mouselook,
                                     &joystick,
                                     &joy_name,
                                     &joy_advanced,
                                     &joy_advaxisx,
                                     &joy_advaxisy,
                                     &joy_advaxisz,
                                     &joy_advaxisr,
                                     &joy_advaxisu,
                                     &joy_advaxisv,
                                     &joy_forwardthreshold,
                                     &joy_sidethreshold,
                                     &joy_pitchthreshold,
                                     &joy_yawthreshold,
                                     &joy_forwardsensitivity,
                                     &joy_sidesensitivity,
                                     &joy_pitchsensitivity,
                                     &joy_yawsensitivity,
                                     &joy_response_move,
                                     &joy_lowend,
                                     &joy_lowmap,
                                     &joy_accelscale,
                                     &joy_display_input,
                                     &joy_wingmanwarrior_turnhack,
                                     &joy_autosprint,
                                     &lookspring,
                                     &cl_yawspeed,
                                     &cl_pitchspeed,
                                     &cl_forwardspeed,
                                     &cl_sidespeed};
        for (ConVar* v : variables) v->ResetToDefault();
    }

    // Kept as a copy of the text, because Start replaces the command line during the test.
    std::string m_savedCommandLine;
    bool m_savedTextMode = false;
    IEngineTessel* m_savedEngineTessel = nullptr;
};

}  // namespace qmtest
