// The input object's mouse: motion from the cursor's offset, filtering,
// scaling, applying, buttons as key events, the cursor operations and the
// forced system mouse settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "frame/clientmode.h"
#include "mousetestenv.h"
#include "render/viewrender.h"
#include "support/testsupport.h"

namespace {

using qmtest::MouseTest;
using Event = host::KeyEventLog::Event;

// ---------------------------------------------------------------------------
// Filtering and scaling

TEST_F(MouseTest, FilterAveragesEachSampleWithThePreviousOne) {
    Start();
    float x = 0, y = 0;
    Set(m_filter, "1");
    // The previous sample is still zero here, so (10, -4) averages to (5, -2). The zero sample
    // that follows gives (5, -2) again because the raw input is what gets remembered; remembering
    // the filtered output would give (2.5, -1).
    in.FilterMouseDelta(10.0f, -4.0f, &x, &y);
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_FLOAT_EQ(y, -2.0f);
    in.FilterMouseDelta(0.0f, 0.0f, &x, &y);
    EXPECT_FLOAT_EQ(x, 5.0f) << "the motion's second half arrives with the next sample";
    EXPECT_FLOAT_EQ(y, -2.0f);

    // Unfiltered samples pass through but are still remembered.
    Set(m_filter, "0");
    // With the filter off, (8, 6) comes out as it went in. Once the filter is back on, the zero
    // sample averages with it to (4, 3), which shows that the history is updated in both modes.
    in.FilterMouseDelta(8.0f, 6.0f, &x, &y);
    EXPECT_FLOAT_EQ(x, 8.0f);
    Set(m_filter, "1");
    in.FilterMouseDelta(0.0f, 0.0f, &x, &y);
    EXPECT_FLOAT_EQ(x, 4.0f);
    EXPECT_FLOAT_EQ(y, 3.0f);
}

TEST_F(MouseTest, ScalingBySensitivityOrTheCustomAccelerationCurve) {
    Start();
    struct Case {
        const char* accel;
        const char* max;
        // Zero means no override, so the first row scales by the sensitivity of 3. The 2 in the
        // second row replaces that factor and gives (6, 8).
        float hudSensitivity;
        float x, y;
    };
    // Motion (3, 4): raw length 5; factor 5 * 0.04 + 3 = 3.2.
    const Case cases[] = {
        {"0", "0", 0.0f, 9.0f, 12.0f},                    // plain "sensitivity" 3
        {"0", "0", 2.0f, 6.0f, 8.0f},                     // the HUD's override wins
        {"1", "0", 0.0f, 9.6f, 12.8f},                    // the curve
        {"1", "2", 0.0f, 6.0f, 8.0f},                     // capped by "m_customaccel_max"
        {"2", "0", 0.0f, 9.6f * 0.022f, 12.8f * 0.022f},  // rescaled by "m_yaw" and "m_pitch"
    };
    for (const Case& c : cases) {
        // Every row sets both variables and the HUD value, so no row depends on the one before it.
        // The motion is also redeclared each time because scaling works in place. In the fourth
        // row the curve's factor of 3.2 is cut to 2, so (3, 4) becomes (6, 8).
        Set(m_customaccel, c.accel);
        Set(m_customaccel_max, c.max);
        g_HudManager.m_flMouseSensitivity = c.hudSensitivity;
        float x = 3.0f, y = 4.0f;
        in.ScaleMouseDelta(&x, &y);
        EXPECT_NEAR(x, c.x, 1e-4f) << "accel " << c.accel << " max " << c.max;
        EXPECT_NEAR(y, c.y, 1e-4f) << "accel " << c.accel << " max " << c.max;
    }
}

// ---------------------------------------------------------------------------
// Mouse look through the command

TEST_F(MouseTest, CursorOffsetTurnsTheViewAndIsRecentred) {
    Start();
    // Engaging centres the cursor on the 1024 x 768 screen, and later motion is measured as an
    // offset from that point.
    in.EngageMouse();
    ASSERT_TRUE(in.Active());
    EXPECT_EQ(engine.cursor.x, 512);
    EXPECT_EQ(engine.cursor.y, 384);
    // The drift is started by hand so that the last check of this command means something: only a
    // drift that was running can be seen to stop when the mouse moves the view.
    qmtest::StartPitchDrift(engine.globals);
    ASSERT_FALSE(qmtest::PitchDriftStopped());

    MoveMouse(10, -5);
    // Moving right lowers yaw: 10 counts become 30, and 30 * 0.022 is taken off. Moving up gives a
    // negative y, so pitch falls by 15 * 0.022.
    const CUserCmd& cmd = Build(1);
    // Sensitivity 3: deltas (30, -15); yaw and pitch by 0.022 per count.
    EXPECT_NEAR(cmd.view_angles.y, -0.66f, 1e-5f);
    EXPECT_NEAR(cmd.view_angles.x, -0.33f, 1e-5f);
    EXPECT_EQ(cmd.mouse_dx, 30);
    EXPECT_EQ(cmd.mouse_dy, -15);
    EXPECT_EQ(cmd.forward_move, 0.0f);
    EXPECT_EQ(engine.cursor.x, 512);
    EXPECT_EQ(engine.cursor.y, 384);
    EXPECT_TRUE(qmtest::PitchDriftStopped());

    // Nothing moved since: no turn.
    const CUserCmd& still = Build(2);
    // The view keeps its yaw from one command to the next, while the mouse fields hold just the
    // motion of their own command. A cursor that had not been put back would have produced a
    // second turn here.
    EXPECT_NEAR(still.view_angles.y, -0.66f, 1e-5f);
    EXPECT_EQ(still.mouse_dx, 0);
}

TEST_F(MouseTest, StrafeAndLookstrafeTurnMotionIntoMoves) {
    Start();
    in.EngageMouse();
    // The held bit is written straight into the button, without a key event. Strafing sends both
    // axes to movement: 10 counts become 30 and then 24 sideways, and 5 counts upward become 15
    // forward, so neither angle changes.
    in_strafe.state = KEYBUTTON_HELD;
    MoveMouse(10, -5);
    const CUserCmd& strafing = Build(1);
    EXPECT_FLOAT_EQ(strafing.side_move, 0.8f * 30.0f);
    EXPECT_FLOAT_EQ(strafing.forward_move, 15.0f) << "moving the mouse up walks forward";
    EXPECT_EQ(strafing.view_angles.x, 0.0f);
    EXPECT_EQ(strafing.view_angles.y, 0.0f);

    // With the strafe key up, lookstrafe diverts the x axis alone. The same motion gives 24
    // sideways again, but y now reaches pitch as -15 * 0.022. The earlier command left pitch at 0,
    // so the expected angle is this motion's share and nothing else.
    in_strafe.state = 0;
    Set(lookstrafe, "1");
    MoveMouse(10, -5);
    const CUserCmd& looking = Build(2);
    EXPECT_FLOAT_EQ(looking.side_move, 24.0f);
    EXPECT_EQ(looking.forward_move, 0.0f);
    EXPECT_NEAR(looking.view_angles.x, -0.33f, 1e-5f) << "pitch still follows the mouse";
}

TEST_F(MouseTest, ModeTwoAppliesTheYawFactorTwice) {
    Start();
    in.EngageMouse();
    // Mode 2 multiplies by 0.022 while scaling, and applying the delta to the view multiplies by
    // it again. For x, 3 becomes 9.6, then 0.2112, then a yaw change of about -0.00465.
    Set(m_customaccel, "2");
    MoveMouse(3, 4);
    const CUserCmd& cmd = Build(1);
    EXPECT_NEAR(cmd.view_angles.y, -0.022f * (9.6f * 0.022f), 1e-6f);
    EXPECT_NEAR(cmd.view_angles.x, 0.022f * (12.8f * 0.022f), 1e-6f);
}

TEST_F(MouseTest, PitchIsClampedAndHugeDeltasSaturateTheCommandFields) {
    Start();
    in.EngageMouse();
    // A sensitivity this high takes both deltas far outside 16 bits and pitch far past its limit.
    // The command fields must stop at their end values, since wrapping could turn a hard move left
    // into a small one or even one to the right.
    Set(sensitivity, "100000");
    MoveMouse(-400, 300);
    const CUserCmd& cmd = Build(1);
    EXPECT_FLOAT_EQ(cmd.view_angles.x, 89.0f);
    EXPECT_EQ(cmd.mouse_dx, -32768);
    EXPECT_EQ(cmd.mouse_dy, 32767);

    struct Case {
        float in;
        int16_t out;
    };
    // The fraction is dropped toward zero, so 3.7 gives 3 and -3.7 gives -3. Converting a float
    // that is out of range, or not a number, straight to an integer is undefined in C++, so the
    // remaining rows pin down a defined answer for each of those inputs.
    const Case cases[] = {{3.7f, 3},
                          {-3.7f, -3},
                          {32767.9f, 32767},
                          {1e9f, 32767},
                          {-1e9f, -32768},
                          {-32768.5f, -32768},
                          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {std::numeric_limits<float>::infinity(), 32767}};
    for (const Case& c : cases) EXPECT_EQ(Input_TruncateToShort(c.in), c.out) << c.in;
}

TEST_F(MouseTest, NoMotionIsTakenWhileTheCursorShowsIsFreeOrMouseLookIsOff) {
    Start();
    in.EngageMouse();
    struct Case {
        const char* what;
        bool visible, locked;
        const char* mouseenable;
        const char* mouselook;
        bool recentred;  // the command still puts the cursor back
    };
    const Case cases[] = {
        {"cursor visible", true, true, "1", "1", false},
        {"cursor free", false, false, "1", "1", true},
        {"cl_mouseenable 0", false, true, "0", "1", true},
        {"cl_mouselook 0", false, true, "1", "0", true},
    };
    // Each case builds its own command number, counting up from 1.
    int32_t n = 0;
    for (const Case& c : cases) {
        engine.cursor.visible = c.visible;
        engine.cursor.locked = c.locked;
        Set(cl_mouseenable, c.mouseenable);
        Set(cl_mouselook, c.mouselook);
        // In all four cases the motion must not reach the command. The yaw check also covers
        // earlier rows, because angles persist: motion that one case merely postponed would turn
        // the view in a later one.
        MoveMouse(50, 50);
        const CUserCmd& cmd = Build(++n);
        EXPECT_EQ(cmd.view_angles.y, 0.0f) << c.what;
        EXPECT_EQ(cmd.mouse_dx, 0) << c.what;
        // Comparing two booleans checks both directions at once: the cursor must return to 512 in
        // the last three rows and must stay off it in the first, where a visible pointer would
        // otherwise be pulled away from the user.
        EXPECT_EQ(engine.cursor.x == 512, c.recentred) << c.what;
    }
}

TEST_F(MouseTest, MotionWhileTheGameIsInactiveIsDropped) {
    Start();
    in.EngageMouse();
    MoveMouse(20, 0);
    // Gathering moves the offset of 20 from the cursor into the input object and recentres the
    // cursor. Recentring alone would therefore not lose this motion; the inactive command has to
    // discard what was accumulated, or the next active one would turn by it.
    in.GatherMouseMotion();  // the engine samples between frames
    Build(1, 0.015f, false);
    EXPECT_EQ(engine.cursor.x, 512);
    const CUserCmd& cmd = Build(2);
    EXPECT_EQ(cmd.mouse_dx, 0);
    EXPECT_EQ(cmd.view_angles.y, 0.0f);
}

// The client mode works in whole counts; what it changes replaces the delta.
class HalvingMode : public ClientModeShared {
public:
    // The value is recorded before it is halved, so the test can see what the input object passed
    // in as well as what it did with the answer.
    void AdjustMouseDeltas(int32_t& x, int32_t& y) override {
        seen.push_back(x);
        x /= 2;
        (void)y;
    }
    // Left empty so that the command shows the effect of the mouse deltas and nothing else.
    void ShapeUserCommand(float, CUserCmd*) override {}
    std::vector<int32_t> seen;
};

TEST_F(MouseTest, ClientModeMayChangeTheDeltasAndUntouchedFractionsSurvive) {
    Start();
    in.EngageMouse();
    HalvingMode mode;
    // The mode lives on this test's stack, so the global pointer must be put back before the test
    // returns. Only EXPECT checks stand in between, and these do not leave the function when they
    // fail.
    IClientMode* saved = g_pClientMode;
    g_pClientMode = &mode;
    MoveMouse(10, 0);
    const CUserCmd& halved = Build(1);
    // Ten counts at sensitivity 3 reach the mode as 30, and its answer of 15 is what the command
    // stores.
    EXPECT_EQ(mode.seen, std::vector<int32_t>{30});
    EXPECT_EQ(halved.mouse_dx, 15);

    // Sensitivity 0.25 on 1 count: 0.25, which the mode sees as 0 and leaves.
    Set(sensitivity, "0.25");
    // The mode receives 0.25 truncated to 0. Since it hands back the same integer, the original
    // float must be kept, giving a pitch of 0.0055; writing the integer back regardless would
    // swallow slow, precise motion.
    MoveMouse(0, 1);
    const CUserCmd& fine = Build(2);
    EXPECT_NEAR(fine.view_angles.x, 0.022f * 0.25f, 1e-7f);
    g_pClientMode = saved;
}

// ---------------------------------------------------------------------------
// Buttons

TEST_F(MouseTest, ButtonsSendKeyEventsOnEdges) {
    Start();
    auto& log = engine.engineClient.KeyEvents();
    // The argument is a mask of the buttons now down, and events come from its difference with the
    // stored mask. Button n is reported as key 241 + n, with 1 for down and 0 for up, in rising
    // button order: going from 0x5 to 0x14 releases 241 and then presses 245.
    in.MouseButtonsEvent(0x5);   // buttons 0 and 2
    in.MouseButtonsEvent(0x5);   // no change, no events
    in.MouseButtonsEvent(0x14);  // 0 up, 4 down, 2 still held
    in.MouseButtonsEvent(0x0);
    EXPECT_EQ(log.Events(), (std::vector<Event>{{241, 1}, {243, 1}, {241, 0}, {245, 1}, {243, 0}, {245, 0}}));
}

TEST_F(MouseTest, MainButtonsAreWithheldWhileTheGuiOrCameraHasTheMouseButStillStored) {
    Start();
    auto& log = engine.engineClient.KeyEvents();
    engine.cursor.visible = true;
    // Buttons 0 and 1 are held back while the cursor shows, yet the whole mask 0x7 is stored. That
    // is why the later 0x0 counts as a change for all three buttons.
    in.MouseButtonsEvent(0x7);
    EXPECT_EQ(log.Events(), (std::vector<Event>{{243, 1}})) << "only button 2 goes through";
    engine.cursor.visible = false;
    in.MouseButtonsEvent(0x0);
    EXPECT_EQ(log.Events(), (std::vector<Event>{{243, 1}, {241, 0}, {242, 0}, {243, 0}}))
        << "the releases are sent because the stored state took the presses";

    log.Forget();
    // The cursor is hidden by now, so the camera's claim on the mouse is the sole reason for
    // button 0 to be withheld.
    in.SetCameraHasMouse(true);
    in.MouseButtonsEvent(0x1);
    EXPECT_TRUE(log.Events().empty());
    in.SetCameraHasMouse(false);
}

TEST_F(MouseTest, ClearingForgetsHeldButtonsOnlyWhileActive) {
    Start();
    auto& log = engine.engineClient.KeyEvents();
    in.MouseButtonsEvent(0x1);
    // Since the stored mask survives this call, repeating 0x1 is no edge and the log stays at one
    // event.
    in.ClearMouseStates();  // inactive: nothing cleared
    in.MouseButtonsEvent(0x1);
    EXPECT_EQ(log.Events().size(), 1u);

    in.EngageMouse();
    // Once the mouse is engaged the mask is really dropped, so the same 0x1 counts as a new press.
    // The log then shows two presses of 241 with no release between them.
    in.ClearMouseStates();
    in.MouseButtonsEvent(0x1);
    EXPECT_EQ(log.Events(), (std::vector<Event>{{241, 1}, {241, 1}}));
}

TEST_F(MouseTest, NoMouseSwitchLeavesTheMouseUnavailable) {
    Start("-nomouse");
    EXPECT_FALSE(in.Available());
    EXPECT_EQ(in.ButtonCount(), 0);
    in.EngageMouse();
    EXPECT_FALSE(in.Active());
    // Five bits are set, but with a button count of 0 none of them may become an event.
    in.MouseButtonsEvent(0x1f);
    EXPECT_TRUE(engine.engineClient.KeyEvents().Events().empty());
    // Gathering has no such test of its own.
    MoveMouse(7, 0);
    // The cursor is 7 pixels off centre and is still put back, although the mouse is unavailable.
    in.GatherMouseMotion();
    EXPECT_EQ(engine.cursor.x, 512);
}

// ---------------------------------------------------------------------------
// Cursor

TEST_F(MouseTest, CursorScreenPositionMapsEngineToHudPixelsAndClamps) {
    Start();
    engine.surface.SetScreenSize(800, 600);  // the HUD's size; the engine's is 1024 x 768
    // No clamped result can be -1, so finding it afterwards proves that the outputs were not
    // written.
    int32_t x = -1, y = -1, ux = -1, uy = -1;
    engine.cursor.x = 600;
    engine.cursor.y = 100;
    engine.cursor.visible = false;
    in.CursorScreenPosition(&x, &y, &ux, &uy);
    EXPECT_EQ(x, -1) << "a hidden cursor writes nothing";
    EXPECT_EQ(ux, -1);

    engine.cursor.visible = true;
    // The offset from the engine's centre is carried over to the HUD's centre without scaling: 600
    // - 512 + 400 = 488 and 100 - 384 + 300 = 16.
    in.CursorScreenPosition(&x, &y, &ux, &uy);
    EXPECT_EQ(x, 600 - 512 + 400);
    EXPECT_EQ(y, 100 - 384 + 300);
    EXPECT_EQ(ux, x);

    engine.cursor.x = 2000;
    engine.cursor.y = -500;
    // The second pair of outputs keeps the raw mapping, 2000 - 512 + 400 = 1888 and -500 - 384 +
    // 300 = -584. The first pair is limited to the HUD, and its upper limit is the full width of
    // 800, not 799.
    in.CursorScreenPosition(&x, &y, &ux, &uy);
    EXPECT_EQ(ux, 1888);
    EXPECT_EQ(uy, -584);
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 0);
    in.CursorScreenPosition(&x, &y, nullptr, nullptr);  // the unclamped outputs are optional
    EXPECT_EQ(x, 800);

    // Setting takes engine pixels as they are; the HUD mapping used for reading is not reversed
    // here.
    in.SetCursorScreenPosition(5, 6);
    EXPECT_EQ(engine.cursor.x, 5);
    EXPECT_EQ(engine.cursor.y, 6);
    g_bTextMode = true;  // text mode never moves the cursor
    in.RecentreCursor();
    EXPECT_EQ(engine.cursor.x, 5);
}

TEST_F(MouseTest, DisengagingHandsTheCursorBackToTheGui) {
    Start();
    in.EngageMouse();
    MoveMouse(30, 30);
    // This takes the motion off the cursor and into the input object, so the final check covers
    // the accumulated delta and not just the cursor's offset.
    in.GatherMouseMotion();
    in.DisengageMouse();
    EXPECT_FALSE(in.Active());
    EXPECT_EQ(engine.surface.CursorShape(), 2);
    in.EngageMouse();
    const CUserCmd& cmd = Build(1);
    EXPECT_EQ(cmd.mouse_dx, 0) << "motion gathered before disengaging is gone";
}

// ---------------------------------------------------------------------------
// System mouse settings

TEST_F(MouseTest, WithoutTheSwitchTheSystemSettingsAreNeverTouched) {
    Start();
    in.EngageMouse();
    // The variables change while the mouse is engaged, so there would be something to write if the
    // switch were not required. Shutdown is included because it, too, can write settings when it
    // restores them.
    Set(m_mouseaccel1, "7");
    Set(m_mousespeed, "15");
    MoveMouse(1, 1);
    Build(1);
    in.DisengageMouse();
    in.Shutdown();
    EXPECT_EQ(os::FakeMouseParameters().gets, 0);
    EXPECT_EQ(os::FakeMouseParameters().sets, 0);
}

TEST_F(MouseTest, ForcedSettingsAreWrittenWhileEngagedAndRestoredAfter) {
    // Slots 0 and 1 follow m_mouseaccel1 and m_mouseaccel2, and slot 2 follows m_mousespeed. The
    // starting values differ from the forced 0, 0 and 1, so a restore can be told from a write.
    os::FakeMouseParameters().values[0] = 6;
    os::FakeMouseParameters().values[1] = 10;
    os::FakeMouseParameters().values[2] = 4;
    Start("-useforcedmparms");
    EXPECT_EQ(os::FakeMouseParameters().gets, 1);
    EXPECT_EQ(os::FakeMouseParameters().sets, 0) << "nothing is written before the mouse is engaged";

    in.EngageMouse();
    EXPECT_EQ(os::FakeMouseParameters().values[0], 0);
    EXPECT_EQ(os::FakeMouseParameters().values[1], 0);
    EXPECT_EQ(os::FakeMouseParameters().values[2], 1);

    qmtest::SpewCapture spew;
    Set(m_mousespeed, "30");
    EXPECT_EQ(m_mousespeed.GetInt(), 20) << "stored at the variable's maximum";
    Set(m_mouseaccel1, "-5");
    EXPECT_EQ(m_mouseaccel1.GetInt(), 0) << "thresholds stay at least 0";
    // Changing a variable writes nothing by itself; building a command compares the values and
    // passes on what differs. The threshold went from 0 to -5 and was stored as 0, so only the
    // speed is reported.
    Build(1);
    EXPECT_EQ(os::FakeMouseParameters().values[2], 20);
    EXPECT_EQ(os::FakeMouseParameters().values[0], 0);
    EXPECT_EQ(spew.Text(SpewType::DevMessage), "Mouse parameter 'm_mousespeed' set to 20\n");
    const int32_t sets = os::FakeMouseParameters().sets;
    Build(2);
    EXPECT_EQ(os::FakeMouseParameters().sets, sets) << "unchanged values are not written again";

    in.DisengageMouse();
    EXPECT_EQ(os::FakeMouseParameters().values[0], 6);
    EXPECT_EQ(os::FakeMouseParameters().values[1], 10);
    EXPECT_EQ(os::FakeMouseParameters().values[2], 4);
    Set(m_mousespeed, "5");
    // The variable now says 5, but the system must keep the user's 4 until the mouse is engaged
    // again.
    Build(3);
    EXPECT_EQ(os::FakeMouseParameters().values[2], 4) << "nothing is written while disengaged";
}

TEST_F(MouseTest, NoForceSwitchesKeepTheUsersOwnValues) {
    os::FakeMouseParameters().values[0] = 6;
    os::FakeMouseParameters().values[1] = 10;
    os::FakeMouseParameters().values[2] = 4;
    // The first switch turns forcing on, and the other two exempt the speed and both thresholds
    // from it. The exemption has to hold on engaging as well as for later changes to the
    // variables.
    Start("-useforcedmparms -noforcemspd -noforcemaccel");
    in.EngageMouse();
    EXPECT_EQ(os::FakeMouseParameters().values[0], 6);
    EXPECT_EQ(os::FakeMouseParameters().values[2], 4);
    Set(m_mousespeed, "12");
    Set(m_mouseaccel2, "3");
    Build(1);
    EXPECT_EQ(os::FakeMouseParameters().values[1], 10);
    EXPECT_EQ(os::FakeMouseParameters().values[2], 4);
}

TEST_F(MouseTest, AFailedWriteAfterAGoodOneStillRestoresAndShutdownRetries) {
    os::FakeMouseParameters().values[2] = 4;
    Start("-useforcedmparms");
    in.EngageMouse();
    ASSERT_EQ(os::FakeMouseParameters().values[2], 1);

    // From here writes fail, so the system keeps the 1 written on engaging. The failure must not
    // erase the knowledge that an earlier write succeeded, or the user's 4 would never come back.
    os::FakeMouseParameters().failSet = true;
    Set(m_mousespeed, "9");
    Build(1);  // this write fails
    os::FakeMouseParameters().failSet = false;
    in.DisengageMouse();
    EXPECT_EQ(os::FakeMouseParameters().values[2], 4) << "the earlier good write is undone";

    // A restore that fails on disengaging is tried again at shutdown.
    in.EngageMouse();
    // The variable still holds 9, so engaging again writes the value that failed before.
    ASSERT_EQ(os::FakeMouseParameters().values[2], 9);
    os::FakeMouseParameters().failSet = true;
    in.DisengageMouse();
    EXPECT_EQ(os::FakeMouseParameters().values[2], 9);
    os::FakeMouseParameters().failSet = false;
    in.Shutdown();
    EXPECT_EQ(os::FakeMouseParameters().values[2], 4);
}

TEST_F(MouseTest, AFailedReadLeavesTheSettingsAloneForTheRun) {
    // Without a successful read there are no original values to restore later, so engaging,
    // building and disengaging must all refrain from writing.
    os::FakeMouseParameters().failGet = true;
    Start("-useforcedmparms");
    in.EngageMouse();
    Set(m_mousespeed, "9");
    Build(1);
    in.DisengageMouse();
    EXPECT_EQ(os::FakeMouseParameters().sets, 0);
}

}  // namespace
