// Key buttons: press and release edges within and across commands, two keys
// on one button, fractions, button collection with suppression, turning and
// moves from keys, named keys and key events.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "frame/cdll_client_int.h"
#include "frame/input.h"
#include "frame/kbutton.h"
#include "hud/hudmanager.h"
#include "hud/voicestatus.h"
#include "inputtestenv.h"
#include "lattice/convar.h"
#include "support/testsupport.h"

namespace {

using qmtest::InputTest;

// Runs a CInput of its own against the global key buttons, so a press made through the console
// commands is seen by `in`. The base environment is set up first and torn down last, so Init and
// Shutdown both run while the console and engine client are in place.
struct KeyButtons : InputTest {
    void SetUp() override {
        InputTest::SetUp();
        in.Init();
    }
    void TearDown() override {
        in.Shutdown();
        InputTest::TearDown();
    }
    CInput in;
};

// A button has two slots for key codes. Releasing one key empties its slot but leaves the state
// alone while the other slot is filled; the release that empties the second slot drops the held
// bit and sets the released edge. The pressed edge stays throughout because nothing here counts
// the edges.
TEST_F(KeyButtons, TwoKeysHoldOneButtonUntilBothAreUp) {
    for (bool firstUpFirst : {true, false}) {
        SCOPED_TRACE(firstUpFirst ? "first key up first" : "second key up first");
        qmtest::ResetKeyButtons();
        Press(in_forward, "87");
        Press(in_forward, "88");
        EXPECT_EQ(in_forward.down[0], 87);
        EXPECT_EQ(in_forward.down[1], 88);
        EXPECT_EQ(in_forward.state, KEYBUTTON_HELD | KEYBUTTON_PRESSED);

        Release(in_forward, firstUpFirst ? "87" : "88");
        EXPECT_EQ(in_forward.state, KEYBUTTON_HELD | KEYBUTTON_PRESSED) << "still held by the other key";
        Release(in_forward, firstUpFirst ? "88" : "87");
        EXPECT_EQ(in_forward.state, KEYBUTTON_PRESSED | KEYBUTTON_RELEASED);
        EXPECT_EQ(in_forward.down[0], 0);
        EXPECT_EQ(in_forward.down[1], 0);
    }
}

TEST_F(KeyButtons, AutoRepeatAndUnmatchedReleasesChangeNothing) {
    Press(in_forward, "87");
    Press(in_forward, "87");
    EXPECT_EQ(in_forward.state, KEYBUTTON_HELD | KEYBUTTON_PRESSED);
    EXPECT_EQ(in_forward.down[1], 0);
    // KeyFraction clears the pressed edge. Without this call the edge would still be set from the
    // first press, and a repeat that wrongly set it again would go unnoticed.
    in.KeyFraction(&in_forward);  // edges counted
    Press(in_forward, "87");
    EXPECT_EQ(in_forward.state, KEYBUTTON_HELD) << "a repeat is no new press";

    Release(in_forward, "65");
    EXPECT_EQ(in_forward.state, KEYBUTTON_HELD);
    EXPECT_EQ(in_forward.down[0], 87);
    // Text that is no number stands for key 0, the code of a free slot.
    Release(in_forward, "w");
    // Key 0 must not be stored: a slot holding it would look free while the button was held.
    Press(in_forward, "w");
    EXPECT_EQ(in_forward.state, KEYBUTTON_HELD);
    EXPECT_EQ(in_forward.down[0], 87);
    EXPECT_EQ(in_forward.down[1], 0);
}

TEST_F(KeyButtons, AReleaseWithoutKeyLetsGoOutright) {
    Press(in_attack, "1");
    Press(in_attack, "2");
    // Counting the edges here clears the pressed bit, so the state after the release is the
    // released edge alone.
    in.CollectButtonBits(true);
    Release(in_attack);
    EXPECT_EQ(in_attack.down[0], 0);
    EXPECT_EQ(in_attack.down[1], 0);
    EXPECT_EQ(in_attack.state, KEYBUTTON_RELEASED);
    EXPECT_EQ(in.CollectButtonBits(true) & BTN_ATTACK, 0);

    // A press without a key holds the button as key -1.
    Press(in_attack);
    EXPECT_EQ(in_attack.down[0], KEYCODE_NONE);
    EXPECT_NE(in.CollectButtonBits(true) & BTN_ATTACK, 0);
}

TEST_F(KeyButtons, AThirdKeyIsRefusedWithADeveloperMessage) {
    qmtest::SpewCapture spew;
    Press(in_jump, "87");
    Press(in_jump, "88");
    // Clears the edge of the first two presses, so the exact comparison with the held bit below
    // shows that the third key set no new edge.
    in.KeyFraction(&in_jump);
    Press(in_jump, "89");
    EXPECT_EQ(in_jump.state, KEYBUTTON_HELD);
    EXPECT_EQ(in_jump.down[0], 87);
    EXPECT_EQ(in_jump.down[1], 88);
    // The message prints key codes as characters: 87, 88 and 89 come out as W, X and Y.
    EXPECT_EQ(spew.Text(SpewType::DevMessage), "Three keys down for a button 'W' 'X' 'Y'!\n");
    // The refused key's release frees nothing.
    Release(in_jump, "89");
    EXPECT_EQ(in_jump.state, KEYBUTTON_HELD);
}

// The fraction is the share of the interval for which the key counts as down. Held throughout
// gives 1, pressed and still down gives 0.5, a tap 0.25, and released then pressed again 0.75.
// Reading it uses up the edges, so a second read gives 1 for a held button and 0 otherwise.
TEST_F(KeyButtons, FractionsFollowTheEdgesAndClearThem) {
    const struct {
        int32_t state;
        float fraction;
    } cases[] = {
        {KEYBUTTON_PRESSED | KEYBUTTON_HELD, 0.5f},
        {KEYBUTTON_PRESSED, 0.0f},
        {KEYBUTTON_RELEASED, 0.0f},
        {KEYBUTTON_RELEASED | KEYBUTTON_HELD, 0.0f},
        {KEYBUTTON_HELD, 1.0f},
        {0, 0.0f},
        {KEYBUTTON_PRESSED | KEYBUTTON_RELEASED | KEYBUTTON_HELD, 0.75f},
        {KEYBUTTON_PRESSED | KEYBUTTON_RELEASED, 0.25f},
    };
    for (const auto& c : cases) {
        // Both key slots are empty even in the held cases, because the fraction depends on the
        // state bits alone.
        KeyButtonState b{{0, 0}, c.state};
        EXPECT_EQ(in.KeyFraction(&b), c.fraction) << "state " << c.state;
        EXPECT_EQ(b.state, c.state & KEYBUTTON_HELD) << "state " << c.state;
        EXPECT_EQ(in.KeyFraction(&b), (c.state & KEYBUTTON_HELD) ? 1.0f : 0.0f) << "next interval";
    }
    // A real press, release and press again within one interval.
    Press(in_back, "83");
    Release(in_back, "83");
    Press(in_back, "83");
    // The second press does not remove the released edge, so pressed, released and held are all
    // set, which is the 0.75 case.
    EXPECT_EQ(in.KeyFraction(&in_back), 0.75f);
}

// After the tap the button is no longer held, but its pressed edge still yields the bit. Passing
// false leaves the edge for a later call; passing true consumes it, so the next command no longer
// sees the jump.
TEST_F(KeyButtons, ATapBetweenCommandsCountsInExactlyOneCommand) {
    in.CollectButtonBits(true);
    Press(in_jump, "32");
    Release(in_jump, "32");
    EXPECT_EQ(in.CollectButtonBits(false) & BTN_JUMP, BTN_JUMP) << "a peek keeps the edge";
    EXPECT_EQ(in.CollectButtonBits(true) & BTN_JUMP, BTN_JUMP);
    EXPECT_EQ(in.CollectButtonBits(true) & BTN_JUMP, 0);
}

TEST_F(KeyButtons, ATappedMoveKeyMovesAQuarterButSetsNoBit) {
    Press(in_forward, "87");
    Release(in_forward, "87");
    CUserCmd cmd;
    // The tap leaves both edges without the held bit, a fraction of 0.25, so the move is 500 *
    // 0.25 = 125. Reading the fraction also clears the edges, which is why the collection below
    // finds no forward bit. Collecting first would use up the tap before the move was computed.
    in.ForwardMoveFromKeys(&cmd);
    EXPECT_EQ(cmd.forward_move, 500.0f * 0.25f);
    EXPECT_EQ(in.CollectButtonBits(true) & BTN_FORWARD, 0);
}

TEST_F(KeyButtons, EveryPairDrivesItsOwnBit) {
    const struct {
        KeyButtonState* button;
        int32_t bit;
    } pairs[] = {{&in_attack, BTN_ATTACK},       {&in_jump, BTN_JUMP},        {&in_duck, BTN_DUCK},
                 {&in_forward, BTN_FORWARD},     {&in_back, BTN_BACK},        {&in_use, BTN_USE},
                 {&in_left, BTN_LEFT},           {&in_right, BTN_RIGHT},      {&in_moveleft, BTN_MOVELEFT},
                 {&in_moveright, BTN_MOVERIGHT}, {&in_attack2, BTN_ATTACK2},  {&in_reload, BTN_RELOAD},
                 {&in_alt1, BTN_ALT1},           {&in_alt2, BTN_ALT2},        {&in_score, BTN_SCORE},
                 {&in_speed, BTN_SPEED},         {&in_walk, BTN_WALK},        {&in_zoom, BTN_ZOOM},
                 {&in_grenade1, BTN_GRENADE1},   {&in_grenade2, BTN_GRENADE2}};
    for (const auto& p : pairs) {
        Press(*p.button, "10");
        // The whole mask is compared, so a button that also set another pair's bit would fail.
        // Collecting with true clears the pressed edge too; otherwise the tap rule would still
        // report the bit after the release.
        EXPECT_EQ(in.CollectButtonBits(true), p.bit);
        Release(*p.button, "10");
        EXPECT_EQ(in.CollectButtonBits(true), 0);
    }
    // Buttons with no bit.
    for (KeyButtonState* b : {&in_moveup, &in_movedown, &in_lookup, &in_lookdown, &in_strafe, &in_klook,
                              &in_jlook, &in_graph, &in_break, &in_commandermousemove, &in_joyspeed}) {
        *b = KeyButtonState{{1, 0}, KEYBUTTON_HELD | KEYBUTTON_PRESSED};
        // Earlier buttons stay held as the loop goes on, so the later rounds also check them in
        // combination.
        EXPECT_EQ(in.CollectButtonBits(true), 0);
    }
}

// Suppression takes effect at the next collection with true: the bit is withheld, the held state
// is dropped and the mask is used up. The attack key is still down at that point, yet the bit
// stays away until the key has been released and pressed again.
TEST_F(KeyButtons, SuppressedButtonsDropTheirHoldUntilANewPress) {
    Press(in_attack, "1");
    Press(in_duck, "2");
    in.CollectButtonBits(true);
    in.SuppressButtons(BTN_ATTACK);
    // A peek withholds the bit but keeps the mask.
    EXPECT_EQ(in.CollectButtonBits(false), BTN_DUCK);
    EXPECT_EQ(in.CollectButtonBits(true), BTN_DUCK);
    EXPECT_EQ(in.CollectButtonBits(true), BTN_DUCK) << "the held state was dropped";
    Release(in_attack, "1");
    EXPECT_EQ(in.CollectButtonBits(true), BTN_DUCK);
    Press(in_attack, "1");
    EXPECT_EQ(in.CollectButtonBits(true), BTN_DUCK | BTN_ATTACK);

    // A suppressed HUD bit is withheld too, for one command.
    g_HudManager.m_iKeyBits = BTN_HUD1 | BTN_HUD2 | BTN_USE;
    in.SuppressButtons(BTN_HUD2);
    EXPECT_EQ(in.CollectButtonBits(true), BTN_DUCK | BTN_ATTACK | BTN_HUD1);
    EXPECT_EQ(in.CollectButtonBits(true), BTN_DUCK | BTN_ATTACK | BTN_HUD1 | BTN_HUD2);
}

TEST_F(KeyButtons, TurningKeysScaleWithFrameTimeSpeedKeyAndStrafe) {
    engineClient.SetViewAngles(QAngle(0.0f, 100.0f, 0.0f));
    Press(in_left, "1");
    in.KeyFraction(&in_left);  // held the whole interval from here
    in.TurnFromKeys(0.1f);
    // Turning left raises yaw by 210 degrees a second: 0.1 s adds 21, giving 121. With the speed
    // key the rate is multiplied by 0.67, so the next step adds 14.07.
    EXPECT_FLOAT_EQ(engineClient.ViewAngles().y, 100.0f + 0.1f * 210.0f);

    Press(in_speed, "2");
    in.TurnFromKeys(0.1f);
    EXPECT_FLOAT_EQ(engineClient.ViewAngles().y, 121.0f + 0.1f * 0.67f * 210.0f);
    Release(in_speed, "2");

    Press(in_strafe, "3");
    const float yaw = engineClient.ViewAngles().y;
    in.TurnFromKeys(0.1f);
    EXPECT_EQ(engineClient.ViewAngles().y, yaw) << "while strafing the turning keys move sideways";
    CUserCmd cmd;
    in.SideMoveFromKeys(&cmd);
    // Left is the negative side, and the key has been held for the whole interval, so it gives the
    // full side speed of 200.
    EXPECT_EQ(cmd.side_move, -200.0f);
}

TEST_F(KeyButtons, PitchKeysWorkOnlyWithoutMouseLookAndAreClamped) {
    Press(in_lookdown, "1");
    in.KeyFraction(&in_lookdown);
    in.TurnFromKeys(0.2f);
    EXPECT_EQ(engineClient.ViewAngles().x, 0.0f) << "mouse look is on by default";

    Set("cl_mouselook", "0");
    in.TurnFromKeys(0.2f);
    // Pitch grows downwards at 225 degrees a second, so 0.2 s gives 45. The full second that
    // follows would reach 270 and is cut to 89.
    EXPECT_FLOAT_EQ(engineClient.ViewAngles().x, 45.0f);
    in.TurnFromKeys(1.0f);
    EXPECT_EQ(engineClient.ViewAngles().x, 89.0f) << "held at cl_pitchdown";
    Release(in_lookdown, "1");

    // With "+klook" the forward key pitches instead of moving.
    Press(in_klook, "2");
    Press(in_forward, "3");
    in.KeyFraction(&in_forward);
    Set("cl_pitchup", "30");
    in.TurnFromKeys(1.0f);
    // One second of upward pitch would go from 89 to -136; the limit just set stops it at -30.
    // This part still needs cl_mouselook at 0 from above.
    EXPECT_EQ(engineClient.ViewAngles().x, -30.0f) << "held at minus cl_pitchup";
    CUserCmd cmd;
    in.ForwardMoveFromKeys(&cmd);
    // The forward key is still held with a fraction of 1, so the zero comes from "+klook" and not
    // from an edge that was used up.
    EXPECT_EQ(cmd.forward_move, 0.0f);

    // Roll is held within 50 degrees either way.
    QAngle a(0.0f, 0.0f, 75.0f);
    in.ClampViewAngles(a);
    EXPECT_EQ(a.z, 50.0f);
    a.z = -90.0f;
    in.ClampViewAngles(a);
    EXPECT_EQ(a.z, -50.0f);
}

TEST_F(KeyButtons, MoveKeysAddTheirSpeeds) {
    Press(in_forward, "1");
    Press(in_back, "2");
    Press(in_moveright, "3");
    Press(in_moveup, "4");
    // Turns each fresh press into a full hold. Without this the keys would count half, and forward
    // less back would be 250 - 200 = 50 instead of 100.
    for (KeyButtonState* b : {&in_forward, &in_back, &in_moveright, &in_moveup}) in.KeyFraction(b);
    CUserCmd cmd;
    in.ForwardMoveFromKeys(&cmd);
    in.SideMoveFromKeys(&cmd);
    in.UpMoveFromKeys(&cmd);
    EXPECT_EQ(cmd.forward_move, 500.0f - 400.0f);
    EXPECT_EQ(cmd.side_move, 200.0f);
    EXPECT_EQ(cmd.up_move, 320.0f);
    Set("cl_forwardspeed", "250");
    Release(in_back, "2");
    // Clears the released edge, leaving the back button with no state, so only forward at its new
    // speed counts.
    in.KeyFraction(&in_back);
    CUserCmd next;
    in.ForwardMoveFromKeys(&next);
    EXPECT_EQ(next.forward_move, 250.0f);
}

TEST_F(KeyButtons, TypedNumbersNeverOverflow) {
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"300", 300},
                 {"  -5", -5},
                 {"+7", 7},
                 {"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {"-", 0},
                 {"0x10", 0},
                 {"2147483647", INT32_MAX},
                 {"2147483648", INT32_MAX},
                 {"99999999999999999999", INT32_MAX},
                 {"-2147483648", INT32_MIN},
                 {"-99999999999", INT32_MIN}};
    // Parsing skips leading blanks, takes one sign and reads decimal digits up to the first other
    // character, so "12abc" gives 12 and "0x10" stops at the x with 0. Values out of range are
    // held at the nearest 32-bit limit instead of wrapping.
    for (const auto& c : cases) EXPECT_EQ(KeyButton_ParseInt(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(KeyButton_ParseInt(nullptr), 0);
}

TEST_F(KeyButtons, NamedKeysAreFoundIgnoringCase) {
    EXPECT_EQ(in.FindKeyButton("in_graph"), &in_graph);
    EXPECT_EQ(in.FindKeyButton("IN_JLook"), &in_jlook);
    // in_forward is a real button, but it is not on the named list, so the lookup fails just as it
    // does for an unknown name.
    EXPECT_EQ(in.FindKeyButton("in_forward"), nullptr);
    EXPECT_EQ(in.FindKeyButton("in_graphs"), nullptr);
    EXPECT_EQ(in.FindKeyButton(nullptr), nullptr);
    in.Shutdown();
    EXPECT_EQ(in.FindKeyButton("in_graph"), nullptr) << "the list goes with shutdown";
    in.Init();
    EXPECT_EQ(in.FindKeyButton("in_graph"), &in_graph);
}

TEST_F(KeyButtons, TheClientAnswersNamedButtonQueriesThroughTheModuleInput) {
    // The client asks the module's own input object, not the fixture's `in`, so that object needs
    // its named list built here and released at the end. Both lists lead to the same global
    // in_graph.
    input->Init();
    CQXClient* client = CQXClient_Get();
    int32_t state = -1;
    EXPECT_TRUE(client->IsNamedButtonDown("in_graph", &state));
    EXPECT_EQ(state, 0);
    Press(in_graph, "9");
    EXPECT_TRUE(client->IsNamedButtonDown("in_graph", &state));
    EXPECT_EQ(state, 1) << "only the held bit, not the press edge";
    state = -1;
    EXPECT_FALSE(client->IsNamedButtonDown("in_attack", &state));
    // On failure the output is left untouched, so a caller must test the return value before using
    // the state.
    EXPECT_EQ(state, -1);
    input->Shutdown();
}

TEST_F(KeyButtons, KeyEventsGoToTheClientModeOrToTheEngine) {
    EXPECT_EQ(in.HandleKeyEvent(1, 87, "+forward"), 1) << "no client mode: the engine handles it";
    g_pClientMode = &mode;
    mode.answer = 0;
    EXPECT_EQ(in.HandleKeyEvent(1, 87, "+forward"), 0);
    mode.answer = 1;
    EXPECT_EQ(in.HandleKeyEvent(0, 13, nullptr), 1);
    // The first call does not appear because no mode was installed yet. The missing binding
    // reaches the mode as null and is recorded as "-".
    EXPECT_EQ(mode.keys, (std::vector<std::string>{"1 87 +forward", "0 13 -"}));
}

// Counts what the voice status tells its helper.
class CountingVoiceHelper : public IVoiceStatusHelper {
public:
    void GetPlayerColor(int32_t, int32_t* red, int32_t* green, int32_t* blue) override {
        *red = *green = *blue = 0;
    }
    void OnStateChanged() override { ++stateChanges; }
    bool ShowsSpeakerLabels() override { return true; }
    int stateChanges = 0;
};

// "+score"/"-score", "+showscores"/"-showscores" and the game's
// "-show_scores" all run these two; the module's own command objects may
// already have been handed to another console by an earlier test.
ConCommand s_scoreDown("qm_test_score_down", KeyButton_ScoreDown, nullptr, CVFLAG_NOT_LINKED);
ConCommand s_scoreUp("qm_test_score_up", KeyButton_ScoreUp, nullptr, CVFLAG_NOT_LINKED);

// Releasing the score button has a side effect that pressing it lacks: it ends squelch mode and
// notifies the helper once. The second round shows that squelch can be entered again afterwards
// and that closing the board ends it each time.
TEST_F(KeyButtons, ClosingTheScoreBoardEndsVoiceSquelchAndTellsTheHelper) {
    console.RegisterConCommandBase(&s_scoreDown);
    console.RegisterConCommandBase(&s_scoreUp);
    VoiceStatus_Delete();
    CountingVoiceHelper helper;
    CVoiceStatus* voice = Get_VoiceStatus();
    voice->Init(&helper, 0);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        voice->SetSquelchMode(true);
        // Reset after squelch is switched on, so that only notifications caused by the two
        // commands are counted.
        helper.stateChanges = 0;
        ASSERT_TRUE(console.Execute("qm_test_score_down 9"));
        EXPECT_TRUE(voice->IsInSquelchMode()) << "opening the board changes nothing";
        EXPECT_EQ(helper.stateChanges, 0);
        EXPECT_EQ(in_score.state & KEYBUTTON_HELD, KEYBUTTON_HELD);
        ASSERT_TRUE(console.Execute("qm_test_score_up 9"));
        EXPECT_FALSE(voice->IsInSquelchMode());
        EXPECT_EQ(helper.stateChanges, 1);
        EXPECT_EQ(in_score.state & KEYBUTTON_HELD, 0);
    }
    // The voice status was given a pointer to the helper on this stack frame, so it has to go
    // before the helper does.
    VoiceStatus_Delete();
}

}  // namespace
