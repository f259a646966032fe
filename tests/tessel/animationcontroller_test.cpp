// The panel animation controller: script files, events, queued commands,
// running animations and the variables they write.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/fakeengine.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/animationcontroller.h"

namespace {

using tessel::AnimationController;
using tessel::Panel;

constexpr const char* kScript = "scripts/test_anims.txt";

// A root panel with the controller and a box as its children, on a 640 x 480
// screen whose proportional base is the same, so scaling leaves values alone.
class AnimationScripts : public ::testing::Test {
protected:
    AnimationScripts() {
        m_dir = std::filesystem::temp_directory_path() / ("qm_anim_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_dir / "scripts");
        m_engine.fileSystem.SetRoot(m_dir.string());
        EXPECT_TRUE(m_engine.surface.SetScreenSize(640, 480));
        m_engine.surface.SetProportionalBase(640, 480);
        m_box->SetPosition(10, 20);
    }
    ~AnimationScripts() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void Write(const std::string& text, const char* name = kScript) {
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    bool Load(const std::string& text) {
        Write(text);
        return m_ctl->UseScriptFile(0, kScript, true);
    }
    int32_t BoxX() {
        int32_t x = 0, y = 0;
        m_box->GetPosition(x, y);
        return x;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    std::filesystem::path m_dir;
    Panel m_root{nullptr, "root"};
    AnimationController* m_ctl = new AnimationController(&m_root);
    Panel* m_box = new Panel(&m_root, "Box");
};

TEST_F(AnimationScripts, PositionIsSymbolZeroAndNamesIgnoreCase) {
    EXPECT_EQ(AnimationController::FindSymbol("position"), 0);
    EXPECT_EQ(AnimationController::FindSymbol("POSITION"), 0);
    EXPECT_FALSE(m_ctl->IsShown());
    EXPECT_TRUE(m_ctl->IsProportional());
}

TEST_F(AnimationScripts, AnEmptyFileLoadsNoEvents) {
    EXPECT_TRUE(Load(""));
    EXPECT_EQ(m_ctl->EventCount(), 0);
    EXPECT_TRUE(Load("// only a comment\n/* and another */"));
    EXPECT_EQ(m_ctl->EventCount(), 0);
}

// Each failure prints its message; events read before it stay, and the
// event being read keeps the commands read before the error.
TEST_F(AnimationScripts, ParseFailuresReportAndKeepWhatWasRead) {
    struct Case {
        const char* text;
        const char* message;
        int32_t events;
        int32_t commandsOfLast;
    };
    const Case cases[] = {
        {"event A { animate Box xpos 1 Linear 0 1 } thing",
         "Couldn't parse script file: expected 'event', found 'thing'\n", 1, 1},
        {"event A { } event", "Couldn't parse script file: expected <event name>, found nothing\n", 1, 0},
        {"event A { } event B animate",
         "Couldn't parse script sequence 'B': expected '{', found 'animate'\n", 2, 0},
        {"event A { animate Box xpos 1 Linear 0 1 wobble Box 3 }",
         "Couldn't parse script sequence 'A': expected <anim command>, found 'wobble'\n", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qmtest::SpewCapture spew;
        EXPECT_FALSE(Load(c.text));
        EXPECT_EQ(spew.Text(SpewType::Warning), c.message);
        ASSERT_EQ(m_ctl->EventCount(), c.events);
        EXPECT_EQ(m_ctl->EventAt(c.events - 1)->commands.Count(), c.commandsOfLast);
    }

    qmtest::SpewCapture spew;
    EXPECT_FALSE(m_ctl->UseScriptFile(0, "scripts/none.txt", false));
    EXPECT_EQ(spew.Text(SpewType::Warning), "Couldn't find script file scripts/none.txt\n");
    EXPECT_EQ(m_ctl->EventCount(), 0);
}

// Outside text is cut to its buffers: a 600-character name keeps 511, a
// "position" y word keeps 31 characters; a file past the bound is refused.
TEST_F(AnimationScripts, LongTokensAreCutAndLargeFilesRefused) {
    const std::string longName(600, 'n');
    const std::string yWord = std::string(31, '0') + "7";
    EXPECT_TRUE(Load("event " + longName + " { animate Box position \"5 " + yWord + "\" Linear 0 1 }"));
    ASSERT_EQ(m_ctl->EventCount(), 1);
    EXPECT_EQ(std::strlen(m_ctl->SymbolText(m_ctl->EventAt(0)->name)), 511u);
    EXPECT_EQ(m_ctl->EventAt(0)->commands[0].target.a, 5.0f);
    EXPECT_EQ(m_ctl->EventAt(0)->commands[0].target.b, 0.0f) << "the 7 lies past the cut";

    qmtest::SpewCapture spew;
    EXPECT_FALSE(Load(std::string(AnimationController::kMaxScriptBytes + 1, ' ')));
    EXPECT_NE(spew.Text(SpewType::Warning).find("too large"), std::string::npos) << spew.AllText();
    EXPECT_EQ(m_ctl->EventCount(), 0);
}

// Position values: right- and centre-relative words, and anchors that are
// measured from a panel when the value is written.
TEST_F(AnimationScripts, PositionValuesAndAnchors) {
    ASSERT_TRUE(Load("event Go { animate Box position \"r20 c-10\" Linear 0 0 }"));
    const AnimationController::ScriptCommand& move = m_ctl->EventAt(0)->commands[0];
    EXPECT_EQ(move.target.a, 620.0f);
    EXPECT_EQ(move.target.b, 230.0f);
    EXPECT_FALSE(move.anchor.valid);

    AnimationController::AnchorSpec anchor;
    EXPECT_EQ(m_ctl->ParsePositionValue("(c:Box)12", 640, anchor), 12.0f);
    ASSERT_TRUE(anchor.valid);
    EXPECT_EQ(anchor.alignment, 4);
    EXPECT_STREQ(m_ctl->SymbolText(anchor.panel), "Box");
    AnimationController::AnchorSpec southEast;
    m_ctl->ParsePositionValue("(SouthEast:Box)0", 640, southEast);
    EXPECT_EQ(southEast.alignment, 8);
    AnimationController::AnchorSpec none;
    EXPECT_EQ(m_ctl->ParsePositionValue("(no colon)5", 640, none), 5.0f);
    EXPECT_FALSE(none.valid);

    // The middle of a panel at x 100, 50 wide, is (100 + 50) / 2.
    m_box->SetRect(100, 40, 50, 30);
    EXPECT_EQ(m_ctl->AnchorOffset(anchor, 0), 75);
    EXPECT_EQ(m_ctl->AnchorOffset(anchor, 1), 35);
    EXPECT_EQ(m_ctl->AnchorOffset(southEast, 0), 150);
    EXPECT_EQ(m_ctl->AnchorOffset(southEast, 1), 70);

    // An anchored xpos is written relative to its anchor's point.
    auto* other = new Panel(&m_root, "Other");
    ASSERT_TRUE(Load("event Go { animate Other xpos \"(e:Box)5\" Linear 0 0 }"));
    m_ctl->AdvanceTime(1.0f);
    ASSERT_TRUE(m_ctl->StartEvent("go"));
    m_ctl->AdvanceTime(1.0f);
    int32_t x = 0, y = 0;
    other->GetPosition(x, y);
    EXPECT_EQ(x, 155);
}

// Script numbers are outside data: an anchor point or an anchored value
// beyond the int range stops at its end instead of wrapping to the far side
// of the screen.
TEST_F(AnimationScripts, AnchoredPositionsStopAtTheEndsOfTheIntRange) {
    AnimationController::AnchorSpec southEast, centre;
    m_ctl->ParsePositionValue("(se:Box)0", 640, southEast);
    m_ctl->ParsePositionValue("(c:Box)0", 640, centre);
    m_box->SetRect(INT32_MAX - 10, INT32_MIN + 10, 100, 100);
    EXPECT_EQ(m_ctl->AnchorOffset(southEast, 0), INT32_MAX);
    EXPECT_EQ(m_ctl->AnchorOffset(southEast, 1), INT32_MIN + 110);
    EXPECT_EQ(m_ctl->AnchorOffset(centre, 0), 1073741868) << "(2147483637 + 100) / 2 without wrapping";

    auto* other = new Panel(&m_root, "Other");
    auto xOf = [other] {
        int32_t x = 0, y = 0;
        other->GetPosition(x, y);
        return x;
    };
    struct Case {
        int32_t boxX;
        const char* value;
        int32_t x;
    } const cases[] = {
        {1000, "(e:Box)2147483000", INT32_MAX},
        {-1000, "(w:Box)-2147483000", INT32_MIN},
        {1000, "(w:Box)-2147483000", -2147482008},
    };
    for (const Case& c : cases) {
        m_box->SetRect(c.boxX, 0, 100, 100);
        other->SetPosition(0, 0);
        ASSERT_TRUE(Load("event Go { animate Other xpos \"" + std::string(c.value) + "\" Linear 0 0 }"));
        m_ctl->AdvanceTime(1.0f);
        ASSERT_TRUE(m_ctl->StartEvent("go"));
        m_ctl->AdvanceTime(1.0f);
        EXPECT_EQ(xOf(), c.x) << c.value;
    }

    // The start value is read relative to the anchor as well.
    m_box->SetRect(-1000, 0, 100, 100);
    other->SetPosition(INT32_MAX, 0);
    ASSERT_TRUE(Load("event Go { animate Other xpos \"(w:Box)0\" Linear 0 2 }"));
    ASSERT_TRUE(m_ctl->StartEvent("go"));
    m_ctl->AdvanceTime(2.0f);
    EXPECT_EQ(xOf(), 1073741336) << "halfway from 2147484672 (2147484647 as a float) down to 0, less 1000";
}

TEST_F(AnimationScripts, PulseSwingsItsCountAndEndsOnTheTarget) {
    ASSERT_TRUE(Load("event Throb { animate Box xpos 110 Pulse 4 0 1 }"));
    m_ctl->AdvanceTime(0.0f);
    ASSERT_TRUE(m_ctl->StartEvent("Throb"));
    int32_t swings = 0;
    bool high = true;
    for (int32_t step = 0; step < 64; ++step) {
        m_ctl->AdvanceTime(static_cast<float>(step) / 64.0f);
        const int32_t x = BoxX();
        if (step == 0) {
            EXPECT_NEAR(x, 110, 1) << "a pulse begins on its target";
        }
        if (high && x <= 15) {
            ++swings;
            high = false;
        } else if (!high && x >= 105) {
            high = true;
        }
    }
    EXPECT_EQ(swings, 4);
    m_ctl->AdvanceTime(1.0f);
    EXPECT_EQ(BoxX(), 110);
    EXPECT_EQ(m_ctl->RunningCount(), 0);
}

TEST_F(AnimationScripts, CurvesAndColourTargets) {
    ASSERT_TRUE(Load(R"(
        event Curves
        {
            animate Box xpos 110 Accel 0 1
            animate Box fgcolor "300 20 30 40" Linear 0 0
            animate Box bgcolor "1 2 3 4" Spline 0 1
        })"));
    m_ctl->AdvanceTime(0.0f);
    ASSERT_TRUE(m_ctl->StartEvent("Curves"));
    m_ctl->AdvanceTime(0.0f);
    // Colour components keep the low 8 bits of the truncated value.
    EXPECT_EQ(m_box->GetForegroundColor(), Color(44, 20, 30, 40));
    m_ctl->AdvanceTime(0.5f);
    EXPECT_EQ(BoxX(), 10 + 25) << "accel: a quarter of the way at half time";
    m_ctl->AdvanceTime(2.0f);
    EXPECT_EQ(BoxX(), 110);
    EXPECT_EQ(m_box->GetBackgroundColor(), Color(1, 2, 3, 4));
}

// A "runevent" of itself with no delay restarts the event once in the next
// update; the command the restart posts again is dropped in that pass.
TEST_F(AnimationScripts, SelfRunningEventRestartsOnceAPass) {
    ASSERT_TRUE(Load("event Loop { runevent Loop 0 animate Box xpos 50 Linear 0 10 }"));
    m_ctl->AdvanceTime(0.0f);
    ASSERT_TRUE(m_ctl->StartEvent("Loop"));
    EXPECT_EQ(m_ctl->QueuedCount(), 1);
    m_ctl->AdvanceTime(0.25f);
    EXPECT_EQ(m_ctl->QueuedCount(), 0);
    ASSERT_EQ(m_ctl->RunningCount(), 1);
    EXPECT_EQ(m_ctl->RunningAt(0).startTime, 0.25f) << "restarted in this update";
    m_ctl->AdvanceTime(0.5f);
    EXPECT_EQ(m_ctl->RunningAt(0).startTime, 0.25f) << "and not again";
}

// Of two animations of one variable, the later in the list wins each frame.
TEST_F(AnimationScripts, TheLaterOfOverlappingAnimationsWins) {
    ASSERT_TRUE(Load("event Both { animate Box xpos 110 Linear 0 1 animate Box xpos 210 Linear 0 1 }"));
    m_ctl->AdvanceTime(0.0f);
    ASSERT_TRUE(m_ctl->StartEvent("Both"));
    m_ctl->AdvanceTime(0.0f);
    m_ctl->AdvanceTime(0.5f);
    EXPECT_EQ(m_ctl->RunningCount(), 2);
    EXPECT_EQ(BoxX(), 110);
    m_ctl->AdvanceTime(1.0f);
    EXPECT_EQ(BoxX(), 210);
}

// Stopping commands spare their own event's animations; another event's
// stop removes them; restarting removes what the event queued.
TEST_F(AnimationScripts, StopsAndRestarts) {
    ASSERT_TRUE(Load(R"(
        event Slide { animate Box xpos 110 Linear 0 1 stopanimation Box xpos 0 StopPanelAnimations Box 0 }
        event Halt  { stopanimation box XPOS 0 }
        event Later { runevent Halt 5 stopevent Nothing 6 }
    )"));
    m_ctl->AdvanceTime(0.0f);
    ASSERT_TRUE(m_ctl->StartEvent("Slide"));
    m_ctl->AdvanceTime(0.1f);
    EXPECT_EQ(m_ctl->RunningCount(), 1) << "its own stop commands spare it";
    ASSERT_TRUE(m_ctl->StartEvent("Halt"));
    m_ctl->AdvanceTime(0.2f);
    EXPECT_EQ(m_ctl->RunningCount(), 0);

    ASSERT_TRUE(m_ctl->StartEvent("Later"));
    ASSERT_TRUE(m_ctl->StartEvent("Later"));
    EXPECT_EQ(m_ctl->QueuedCount(), 2) << "the restart removed the first start's commands";
    EXPECT_FALSE(m_ctl->StartEvent("Unknown"));
    EXPECT_FALSE(m_ctl->StartEvent("Nothing")) << "a known name that is no event";
}

TEST_F(AnimationScripts, AnimationOfADeletedPanelIsDropped) {
    auto* doomed = new Panel(&m_root, "Doomed");
    ASSERT_TRUE(Load("event Go { animate Doomed xpos 100 Linear 0.5 1 animate Missing xpos 1 Linear 0 1 }"));
    m_ctl->AdvanceTime(0.0f);
    ASSERT_TRUE(m_ctl->StartEvent("Go"));
    EXPECT_EQ(m_ctl->RunningCount(), 1) << "a panel not found animates nothing";
    delete doomed;
    m_ctl->AdvanceTime(0.2f);
    EXPECT_EQ(m_ctl->RunningCount(), 1) << "its start time has not come";
    m_ctl->AdvanceTime(0.6f);
    EXPECT_EQ(m_ctl->RunningCount(), 0);
}

// A new screen completes what runs and reloads the script; a controller
// without a script only carries on.
TEST_F(AnimationScripts, AScreenChangeCompletesAndReloadsOnlyWithAScript) {
    ASSERT_TRUE(Load("event Go { animate Box xpos 110 Linear 0 10 stopevent Nothing 5 }"));
    m_ctl->AdvanceTime(0.0f);
    ASSERT_TRUE(m_ctl->StartEvent("Go"));
    m_ctl->AdvanceTime(1.0f);
    EXPECT_EQ(BoxX(), 20);
    Write("event Go { } event Two { }");
    ASSERT_TRUE(m_engine.surface.SetScreenSize(800, 600));
    m_ctl->AdvanceTime(2.0f);
    EXPECT_EQ(BoxX(), 110);
    EXPECT_EQ(m_ctl->RunningCount(), 0);
    EXPECT_EQ(m_ctl->QueuedCount(), 0);
    EXPECT_EQ(m_ctl->EventCount(), 2) << "the script was read again";

    AnimationController plain(&m_root);
    plain.AdvanceTime(0.0f);
    plain.AnimateVariable(m_box, "xpos", 10.0f, 0.0f, 10.0f, AnimationController::INTERPOLATOR_LINEAR);
    plain.AdvanceTime(1.0f);
    ASSERT_TRUE(m_engine.surface.SetScreenSize(640, 480));
    plain.AdvanceTime(5.0f);
    EXPECT_EQ(plain.RunningCount(), 1);
    EXPECT_EQ(BoxX(), 60);
}

// Code-started animations carry event symbol 0 and replace the panel's
// first animation of the variable; colours animate all four components.
TEST_F(AnimationScripts, CodeStartedAnimationsReplaceAndCarryEventZero) {
    m_ctl->AdvanceTime(0.0f);
    m_ctl->AnimateVariable(m_box, "bgcolor", Color(200, 100, 0, 255), 0.0f, 1.0f,
                           AnimationController::INTERPOLATOR_LINEAR);
    m_ctl->AnimateVariable(m_box, "BGCOLOR", Color(0, 0, 200, 255), 0.0f, 2.0f,
                           AnimationController::INTERPOLATOR_LINEAR);
    ASSERT_EQ(m_ctl->RunningCount(), 1);
    EXPECT_EQ(m_ctl->RunningAt(0).event, 0);
    m_box->SetBackgroundColor(Color(0, 0, 0, 255));
    m_ctl->AdvanceTime(0.0f);
    m_ctl->AdvanceTime(1.0f);
    EXPECT_EQ(m_box->GetBackgroundColor(), Color(0, 0, 100, 255));

    // Published float variables go through the panel's value messages.
    m_ctl->AnimateVariable(m_box, "alpha", 55.0f, 0.0f, 0.0f, AnimationController::INTERPOLATOR_LINEAR);
    m_ctl->FinishAll();
    EXPECT_EQ(m_box->GetOpacity(), 55);
    EXPECT_EQ(m_ctl->RunningCount(), 0);

    m_ctl->AnimateVariable(m_box, "xpos", 300.0f, 0.0f, 1.0f, AnimationController::INTERPOLATOR_LINEAR);
    m_ctl->CancelAll();
    m_ctl->AdvanceTime(5.0f);
    EXPECT_EQ(BoxX(), 10);
}

TEST(SharedAnimationController, WaitsForTheToolkitAndIsKept) {
    host::FakeEngine engine;
    qmtest::GuiRuntime gui{engine};
    AnimationController* shared = tessel::GetSharedAnimationController();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(tessel::GetSharedAnimationController(), shared);
    EXPECT_EQ(shared->GetParent(), nullptr);
}

}  // namespace
