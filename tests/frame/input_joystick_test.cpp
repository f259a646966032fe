// The input object's joystick: axis mapping and its messages, the dead zone
// and response curves, the look curve's acceleration, and the step that
// adds moves and turns to the command.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mousetestenv.h"
#include "render/viewrender.h"
#include "support/testsupport.h"

namespace {

using qmtest::MouseTest;

// Axis readings by name, X to V.
enum { kX, kY, kZ, kR, kU, kV };

// Puts a present, enabled joystick on top of the mouse fixture. A test sets variables and axis
// readings, and Build(n) then makes command n, which includes the joystick step. The axis mapping
// is read from the variables once, at the first Build or by a direct ApplyJoystickSettings call,
// so joy_adv settings must be made before that.
struct JoystickTest : MouseTest {
    void SetUp() override {
        MouseTest::SetUp();
        Start();
        Set(joystick, "1");
        engine.inputSystem.joystick.present = true;
    }
    // A reading stays until it is overwritten, so each further Build applies the same deflection
    // again.
    void Read(int axis, int32_t value) { engine.inputSystem.joystick.readings[axis] = value; }
};

// ---------------------------------------------------------------------------
// Curves

TEST(JoystickCurves, DeadZoneAndResponse) {
    // The dead zone is 4915.2 units wide on each side and its edge still counts as inside. Beyond
    // it the rest is stretched to reach 1 at full deflection, so there is no jump at the edge:
    // (16384 - 4915.2) / (32768 - 4915.2) = 0.411765.
    const float threshold = 0.15f * 32768.0f;
    struct Fraction {
        float value, expected;
    };
    const Fraction fractions[] = {{0.0f, 0.0f},          {4915.0f, 0.0f},        {4915.2f, 0.0f},
                                  {-4915.2f, 0.0f},      {32768.0f, 1.0f},       {-32768.0f, -1.0f},
                                  {16384.0f, 0.411765f}, {-16384.0f, -0.411765f}};
    for (const Fraction& f : fractions)
        EXPECT_NEAR(Joystick_AxisFraction(f.value, threshold), f.expected, 1e-5f) << f.value;

    struct Response {
        int32_t mode;
        float in, out;
    };
    // All modes keep the sign. Mode 1 squares, mode 2 cubes, and mode 3 squares but multiplies by
    // 1.5 from 0.95 on, bound included, so its result can exceed 1: 0.96 gives 1.3824. An unknown
    // mode such as 9 leaves the value as it is.
    const Response responses[] = {{0, -0.5f, -0.5f},
                                  {1, -0.5f, -0.25f},
                                  {1, 0.5f, 0.25f},
                                  {2, -0.5f, -0.125f},
                                  {3, -0.5f, -0.25f},
                                  {3, 0.96f, 0.96f * 0.96f * 1.5f},
                                  {3, -0.95f, -0.95f * 0.95f * 1.5f},
                                  {9, 0.3f, 0.3f}};
    for (const Response& r : responses)
        EXPECT_FLOAT_EQ(Joystick_ResponseCurve(r.mode, r.in), r.out) << "mode " << r.mode << " in " << r.in;
}

// The first argument selects the axis, 0 for pitch and 1 for yaw.
TEST_F(JoystickTest, LookCurveIsLinearByDefaultAndZeroForACentredStick) {
    EXPECT_FLOAT_EQ(Joystick_LookCurve(0, -0.4f), -0.4f);
    EXPECT_FLOAT_EQ(Joystick_LookCurve(1, 0.7f), 0.7f);

    // With no low range at all a centred stick would divide 0 by 0.
    Set(joy_lowend, "0");
    Set(joy_lowmap, "0");
    EXPECT_EQ(Joystick_LookCurve(0, 0.0f), 0.0f);
    EXPECT_EQ(Joystick_LookCurve(1, -0.0f), 0.0f);
}

// At full stick the result is lowmap + (1 - lowmap) * state, and the state grows after it is used:
// the calls see 0, 0.3, 0.6, 0.9 and then 1, where it is capped. The second call therefore gives
// 0.25 + 0.75 * 0.3 = 0.475. A value inside the low range clears the state, so the next full push
// begins at 0.25 again.
TEST_F(JoystickTest, LookCurveAcceleratesPastTheLowEndAndResetsInside) {
    Set(joy_lowend, "0.5");
    Set(joy_lowmap, "0.25");
    Set(joy_accelscale, "0.6");
    engine.globals.frametime = 0.5f;  // the state grows by 0.3 per call
    const float ramp[] = {0.25f, 0.475f, 0.7f, 0.925f, 1.0f, 1.0f};
    for (float expected : ramp) EXPECT_NEAR(Joystick_LookCurve(0, -1.0f), -expected, 1e-5f);
    EXPECT_EQ(g_rgJoystickLookAccel[0], 1.0f);
    EXPECT_EQ(g_rgJoystickLookAccel[1], 0.0f) << "yaw keeps its own state";

    EXPECT_NEAR(Joystick_LookCurve(0, 0.2f), 0.1f, 1e-6f);  // low range: 0.2 / 0.5 * 0.25
    EXPECT_EQ(g_rgJoystickLookAccel[0], 0.0f);
    EXPECT_NEAR(Joystick_LookCurve(0, 1.0f), 0.25f, 1e-6f) << "starts over";
}

// Three calls but one line: neither the yaw axis nor a centred pitch stick prints anything.
TEST_F(JoystickTest, DisplayInputPrintsThePitchCurve) {
    Set(joy_display_input, "1");
    qmtest::SpewCapture spew;
    Joystick_LookCurve(0, 0.5f);
    Joystick_LookCurve(1, 0.5f);
    Joystick_LookCurve(0, 0.0f);
    EXPECT_EQ(spew.Text(SpewType::Message), "In:0.500000 Out:0.500000\n");
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(JoystickTest, DefaultMappingIsTurnOnXAndForwardOnY) {
    // With joy_advanced off the joy_advaxis variables play no part: 4 is turn, 1 is forward and 0
    // is unmapped.
    in.ApplyJoystickSettings();
    EXPECT_EQ(in.Axis(kX).mapping, 4);
    EXPECT_EQ(in.Axis(kY).mapping, 1);
    for (int axis = kZ; axis <= kV; ++axis) EXPECT_EQ(in.Axis(axis).mapping, 0);
    for (int axis = kX; axis <= kV; ++axis) EXPECT_EQ(in.Axis(axis).relative, 0);
}

// A setting packs two things: the game axis in the low bits and 16 for relative. So 20 is 16 + 4,
// a relative turn, and 18 is 16 + 2, a relative look. A value such as 7 is reported as Unknown,
// not rejected.
TEST_F(JoystickTest, AdvancedMappingPrintsEachAxis) {
    Set(joy_advanced, "1");
    Set(joy_name, "Pad");
    Set(joy_advaxisx, "20");
    Set(joy_advaxisy, "1");
    Set(joy_advaxisz, "7");
    Set(joy_advaxisu, "18");
    qmtest::SpewCapture spew;
    in.ApplyJoystickSettings();
    EXPECT_EQ(spew.Text(SpewType::Message),
              "Using joystick 'Pad' configuration\n"
              "JOY_AXIS_X:  mapped to Turn (relative)\n"
              "JOY_AXIS_Y:  mapped to Forward (absolute)\n"
              "JOY_AXIS_Z:  mapped to Unknown (absolute)\n"
              "JOY_AXIS_R:  unmapped\n"
              "JOY_AXIS_U:  mapped to Look (relative)\n"
              "JOY_AXIS_V:  unmapped\n"
              "Advanced Joystick settings initialized\n");
    EXPECT_EQ(in.Axis(kX).mapping, 4);
    EXPECT_EQ(in.Axis(kX).relative, 16);

    spew.Clear();
    Set(joy_name, "JOYSTICK");  // the default name, in any case, is not announced
    in.ApplyJoystickSettings();
    EXPECT_EQ(spew.Text(SpewType::Message).find("Using joystick"), std::string::npos);
}

TEST_F(JoystickTest, SettingsAreAppliedOnceBeforeTheFirstStepEvenWithoutAJoystick) {
    // With no joystick the step has nothing to read, yet the mapping must still be made, so the
    // settings have to be applied ahead of the check for a present stick.
    engine.inputSystem.joystick.present = false;
    Set(joy_advanced, "1");
    Set(joy_advaxisy, "3");
    qmtest::SpewCapture spew;
    Build(1);
    EXPECT_EQ(in.Axis(kY).mapping, 3);
    const std::string first = spew.AllText();
    EXPECT_NE(first.find("Advanced Joystick settings initialized"), std::string::npos);
    Set(joy_advaxisy, "1");
    Build(2);
    EXPECT_EQ(in.Axis(kY).mapping, 3) << "later changes wait for the update command";
    EXPECT_EQ(spew.AllText(), first);
}

// ---------------------------------------------------------------------------
// The step

TEST_F(JoystickTest, DefaultsMoveWithYAndTurnWithX) {
    // View angles add up from one command to the next while moves start from zero, which is why
    // the yaw stays at -3.14989 in the dead zone below and the forward move drops to 0. The mouse
    // fields take the turn cut to a whole number, -3.14989 to -3.
    Read(kY, 32767);
    Read(kX, 32767);
    const CUserCmd& cmd = Build(1);
    EXPECT_NEAR(cmd.forward_move, -499.964f, 1e-3f) << "pushed forward walks backward by default";
    EXPECT_TRUE(cmd.buttons & BTN_BACK);
    EXPECT_NEAR(cmd.view_angles.y, -3.14989f, 1e-4f);
    EXPECT_EQ(cmd.mouse_dx, -3);
    EXPECT_EQ(cmd.mouse_dy, 0) << "no pitch without +jlook";

    // Inside the dead zone, bounds included, nothing moves.
    const int32_t dead[] = {4915, -4915, 1, 0};
    int32_t n = 1;
    for (int32_t reading : dead) {
        Read(kY, reading);
        Read(kX, reading);
        const CUserCmd& still = Build(++n);
        EXPECT_EQ(still.forward_move, 0.0f) << reading;
        EXPECT_NEAR(still.view_angles.y, -3.14989f, 1e-4f) << reading;
    }
}

TEST_F(JoystickTest, NothingHappensWithoutAJoystickOrWithTheSwitchOff) {
    // The stick stays fully pushed throughout, so the zero moves come from the missing device
    // first and from the switch second.
    Read(kY, 32767);
    Read(kX, 32767);
    engine.inputSystem.joystick.present = false;
    EXPECT_EQ(Build(1).forward_move, 0.0f);
    engine.inputSystem.joystick.present = true;
    Set(joystick, "0");
    const CUserCmd& off = Build(2);
    EXPECT_EQ(off.forward_move, 0.0f);
    EXPECT_EQ(off.view_angles.y, 0.0f);
    EXPECT_EQ(in_joyspeed.state, 0);
}

// A relative axis turns by a fixed 180 instead of the yaw speed. The zoomed command adds half of
// the first turn to the angle already reached, hence the factor 1.5.
TEST_F(JoystickTest, RelativeTurnAxisScalesTheFractionByHalfATurn) {
    Set(joy_advanced, "1");
    Set(joy_advaxisx, "20");
    Read(kX, 16384);
    qmtest::SpewCapture spew;
    const CUserCmd& cmd = Build(1);
    EXPECT_NEAR(cmd.view_angles.y, -1.11176f, 1e-4f);  // 0.015 * -1 * 0.41176 * 180
    EXPECT_EQ(cmd.mouse_dx, -1);

    g_HudManager.m_flFOVSensitivityScale = 0.5f;  // zoomed in: half as fast
    const CUserCmd& zoomed = Build(2);
    EXPECT_NEAR(zoomed.view_angles.y, -1.11176f * 1.5f, 1e-4f);
}

// Game axes end at 4, so 5 is the first value past them. Full deflection on all six axes makes
// sure that a mapping wrongly accepted would show up as a move or a turn.
TEST_F(JoystickTest, MappingsBeyondTheGameAxesAreIgnored) {
    Set(joy_advanced, "1");
    for (ConVar* v :
         {&joy_advaxisx, &joy_advaxisy, &joy_advaxisz, &joy_advaxisr, &joy_advaxisu, &joy_advaxisv})
        Set(*v, "15");
    Set(joy_advaxisr, "5");
    for (int axis = kX; axis <= kV; ++axis) Read(axis, -32768);
    qmtest::SpewCapture spew;
    const CUserCmd& cmd = Build(1);
    EXPECT_NE(spew.AllText().find("JOY_AXIS_R:  mapped to Unknown (absolute)\n"), std::string::npos);
    EXPECT_EQ(cmd.forward_move, 0.0f);
    EXPECT_EQ(cmd.side_move, 0.0f);
    EXPECT_EQ(cmd.view_angles.y, 0.0f);
}

TEST_F(JoystickTest, JlookTurnsTheForwardStickIntoPitch) {
    in_jlook.state = KEYBUTTON_HELD;
    Read(kY, 32767);
    // The drift is started by hand so that its stop can be observed. A deflected stick stops it,
    // and so does a centred one while lookspring is off.
    qmtest::StartPitchDrift(engine.globals);
    const CUserCmd& cmd = Build(1);
    EXPECT_EQ(cmd.forward_move, 0.0f);
    EXPECT_NEAR(cmd.view_angles.x, 3.37488f, 1e-4f);
    EXPECT_EQ(cmd.mouse_dy, 3);
    EXPECT_TRUE(qmtest::PitchDriftStopped());

    Set(m_pitch, "-0.022");  // inverted mouse inverts the stick too
    const CUserCmd& inverted = Build(2);
    EXPECT_NEAR(inverted.view_angles.x, 0.0f, 1e-4f);

    Read(kY, 0);  // centred, no lookspring: the drift stays stopped
    qmtest::StartPitchDrift(engine.globals);
    Build(3);
    EXPECT_TRUE(qmtest::PitchDriftStopped());
}

// The same push that turns right by default becomes a positive side move, and the view must not
// turn as well.
TEST_F(JoystickTest, StrafeTurnsTheTurnStickIntoSideMoves) {
    in_strafe.state = KEYBUTTON_HELD;
    Read(kX, 32767);
    const CUserCmd& cmd = Build(1);
    EXPECT_NEAR(cmd.side_move, 199.986f, 1e-3f);
    EXPECT_EQ(cmd.view_angles.y, 0.0f);
}

// Unshaped, 8000 would give a fraction of 0.1108 and a turn of about -0.349; the reshaped reading
// turns roughly a third of that. The opposite reading brings the yaw back to 0, so the shaping is
// symmetric.
TEST_F(JoystickTest, TurnHackReshapesRawReadings) {
    Set(joy_wingmanwarrior_turnhack, "1");
    Read(kX, 8000);
    EXPECT_NEAR(Build(1).view_angles.y, -0.121078f, 1e-5f);
    Read(kX, -8000);
    EXPECT_NEAR(Build(2).view_angles.y, 0.0f, 1e-5f);
}

// The reading gives a fraction of 0.7746, whose square is 0.6, and 0.6 * 500 is the expected 300.
// Sprint is driven like a real key: the first push leaves it held and pressed, the return to rest
// leaves only the released flag.
TEST_F(JoystickTest, AutoSprintPressesAndReleasesTheSprintButton) {
    Set(joy_autosprint, "0.5");
    Read(kY, -26489);
    const CUserCmd& pushed = Build(1);
    ASSERT_NEAR(pushed.forward_move, 300.0f, 0.1f);
    EXPECT_EQ(in_joyspeed.state, KEYBUTTON_HELD | KEYBUTTON_PRESSED);
    Read(kY, 0);
    Build(2);
    EXPECT_EQ(in_joyspeed.state, KEYBUTTON_RELEASED);

    Set(joy_autosprint, "0");  // a zero threshold holds it at rest too
    Build(3);
    EXPECT_TRUE(in_joyspeed.state & KEYBUTTON_HELD);
}

// At these speeds one command turns by about 150000 degrees, more than the 16-bit mouse fields can
// hold, so they stop at 32767. The pitch is limited to 89 separately; mouse_dy reports the turn
// before that limit.
TEST_F(JoystickTest, HugeTurnsSaturateTheCommandFieldsAndThePitchIsClamped) {
    Set(cl_yawspeed, "10000000");
    Set(cl_pitchspeed, "10000000");
    in_jlook.state = KEYBUTTON_HELD;
    Read(kX, -32768);
    Read(kY, 32767);
    const CUserCmd& cmd = Build(1);
    EXPECT_EQ(cmd.mouse_dx, 32767);
    EXPECT_EQ(cmd.mouse_dy, 32767);
    EXPECT_FLOAT_EQ(cmd.view_angles.x, 89.0f);
}

// The fraction is cut, not rounded, so 2.7 counts as 2.
TEST_F(JoystickTest, LookSpringValueIsTheIntegerOfTheVariable) {
    Set(lookspring, "2.7");
    EXPECT_EQ(in.LookSpringValue(), 2.0f);
}

}  // namespace
