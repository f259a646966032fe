// The slider: nob placement, track clicks, drags, keys, the range rules and
// their extremes, tick marks, captions and settings.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/textruns.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/slider.h"
#include "tessel/textimage.h"

namespace {

using tessel::Slider;
using Kind = host::GuiEvent::Kind;

// Hears the slider's "SliderMoved" messages.
class Listener : public tessel::EditablePanel {
public:
    // Built with no parent; the fixture hangs it under the engine's root panel afterwards.
    Listener() : EditablePanel(nullptr, "listener") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        // The fields are read through a non-const pointer, but nothing is written to the message.
        // The default of -12345 lies outside the positions these tests expect, so a message
        // without "position" shows up as a failed comparison. Every message still goes on to the
        // base class.
        auto* m = const_cast<KeyValues*>(message);
        if (std::string(m->GetName()) == "SliderMoved") positions.push_back(m->GetInt("position", -12345));
        EditablePanel::OnMessage(message, from);
    }
    std::vector<int32_t> positions;
};

}  // namespace

// The geometry makes the numbers easy to read: a slider 116 wide has a track of 108, and a nob 8
// wide leaves 100 pixels of travel. Over the range 0 to 100, one pixel is therefore one unit, and
// value v puts the nob at v to v + 8.
class SliderTest : public ::testing::Test {
protected:
    SliderTest() {
        m_listener.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_listener.SetPanelBounds(0, 0, 600, 400);
        m_slider = new Slider(&m_listener, "slider");
        m_slider->SetPanelBounds(10, 10, 116, 40);
        m_slider->AddActionTarget(&m_listener);
        m_slider->SetValueRange(0, 100);
        Frame();
        m_slider->SetBorder(nullptr);
        // Drops whatever the set-up itself announced, so each test compares only its own messages.
        m_listener.positions.clear();
    }
    // Runs one engine frame, then delivers posted messages. Delivering one message can post
    // another, hence the repeated rounds; the limit of 8 keeps panels that go on posting from
    // hanging the test.
    void Frame(uint32_t ms = 16) {
        m_engine.guiPump.RunFrame(ms);
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    // Queues all the events before running a single frame, so events that need a frame between
    // them must go in separate calls.
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        Frame();
    }
    // Press and release at a point inside the slider.
    void Click(int32_t x) {
        // The slider's left edge is at screen x 10, so x is moved by that much; screen y 20 is 10
        // pixels below its top edge. Press and release get a frame each.
        Run({{Kind::CursorMove, 10 + x, 20}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
        Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    }
    void Key(int32_t code) {
        // Focus has to come first, so that the queued key events reach the slider.
        m_slider->RequestFocus(0);
        Run({{Kind::KeyPress, code, 0}, {Kind::KeyRelease, code, 0}});
    }
    std::pair<int32_t, int32_t> Nob() {
        int32_t left = 0, right = 0;
        m_slider->NobSpan(left, right);
        return {left, right};
    }
    // The fills of one colour the last frame drew for the slider, as x0.
    std::vector<int32_t> MarksAt(int32_t y0) {
        // A mark is recognised by its panel, its top row and its width of one pixel. Subtracting
        // the slider's screen origin makes the results local, in the order they were drawn.
        std::vector<int32_t> xs;
        int32_t sx = 0, sy = 0;
        m_slider->LocalToScreen(sx, sy);
        for (const auto& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Fill && op.panel == m_slider->GetHandle() && op.y0 == sy + y0 &&
                op.x1 - op.x0 == 1)
                xs.push_back(op.x0 - sx);
        return xs;
    }

    // The order of these members matters: the runtime holds on to the engine, and the listener is
    // built last of the three, so it is destroyed while both still exist.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Listener m_listener;
    Slider* m_slider = nullptr;  // the listener's child
};

TEST_F(SliderTest, TheNobSitsAtTheValuesShareOfTheTrack) {
    struct Case {
        int32_t value, left, right;
    } cases[] = {{0, 0, 8}, {50, 50, 58}, {100, 100, 108}, {25, 25, 33}};
    for (const Case& c : cases) {
        m_slider->SetCurrentValue(c.value, false);
        EXPECT_EQ(Nob(), std::make_pair(c.left, c.right)) << c.value;
    }
    int32_t x, y, w, h;
    // The track is the panel's width less 8: 116 - 8 = 108.
    m_slider->TrackRectangle(x, y, w, h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(w, 108);
    EXPECT_EQ(h, 4);
}

TEST_F(SliderTest, ATrackClickJumpsAndAnnouncesTheValue) {
    m_slider->SetCurrentValue(50, false);
    // 107 is the last pixel of the track and lies outside the nob, which covers 50 to 58, so this
    // is a jump and not a grab. The nob then stands at 100 to 108, which leaves pixel 0 free for
    // the second click.
    Click(107);
    EXPECT_EQ(m_slider->GetCurrentValue(), 100);
    Click(0);
    EXPECT_EQ(m_slider->GetCurrentValue(), 0);
    EXPECT_EQ(m_listener.positions, (std::vector<int32_t>{100, 0}));
    EXPECT_FALSE(m_slider->IsDragging());
}

TEST_F(SliderTest, ADoubleClickActsAsOnePress) {
    m_slider->SetCurrentValue(50, false);
    Run({{Kind::CursorMove, 10 + 107, 20}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    // After the first jump the nob covers 100 to 108, so this press at 107 lands on the nob
    // itself. The value stays at 100 and no second message is posted.
    Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_EQ(m_slider->GetCurrentValue(), 100);
    EXPECT_EQ(m_listener.positions, (std::vector<int32_t>{100}));
}

TEST_F(SliderTest, DraggingTheNobFollowsThePointerWithinTheTrack) {
    m_slider->SetCurrentValue(50, false);
    // 54 is inside the nob's 50 to 58. Moving on to 64 shifts it by 10 pixels, so the value goes
    // from 50 to 60: the distance from the press counts, not the pointer's own position.
    Run({{Kind::CursorMove, 10 + 54, 20}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    EXPECT_TRUE(m_slider->IsDragging());
    Run({{Kind::CursorMove, 10 + 64, 20}});
    EXPECT_EQ(m_slider->GetCurrentValue(), 60);
    // A changed value is announced by the value and by the step.
    EXPECT_EQ(m_listener.positions, (std::vector<int32_t>{60, 60}));
    Run({{Kind::CursorMove, 10 + 500, 20}});
    EXPECT_EQ(m_slider->GetCurrentValue(), 100);
    EXPECT_EQ(Nob(), std::make_pair(100, 108));
    Run({{Kind::CursorMove, 10 - 300, 20}});
    EXPECT_EQ(m_slider->GetCurrentValue(), 0);
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_FALSE(m_slider->IsDragging());
}

TEST_F(SliderTest, ATrackClickDragsOnOnlyWhenAsked) {
    m_slider->SetDragsAfterJump(true);
    Run({{Kind::CursorMove, 10 + 20, 20}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    // Checked while the button is still down, because the release ends a drag.
    EXPECT_TRUE(m_slider->IsDragging());
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
}

TEST_F(SliderTest, ReversedRangesAreRaisedAndValuesClamped) {
    // Starts silently below the coming range, so that the clamp from 0 to 10 is a real change and
    // is announced once.
    m_slider->SetCurrentValue(0, false);
    m_slider->SetValueRange(10, 5);
    int32_t lo = 0, hi = 0;
    m_slider->GetRange(lo, hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 10);
    EXPECT_EQ(m_slider->GetCurrentValue(), 10);
    // The message is only posted by SetValueRange; it reaches the listener when the frame delivers
    // it.
    Frame();
    EXPECT_EQ(m_listener.positions, (std::vector<int32_t>{10}));
    // The same value again posts nothing; outside values are held at the ends.
    m_slider->SetCurrentValue(10);
    m_slider->SetCurrentValue(99);
    Frame();
    EXPECT_EQ(m_listener.positions, (std::vector<int32_t>{10}));
    // A range of zero width puts the nob at the left.
    EXPECT_EQ(Nob(), std::make_pair(0, 8));
}

// A page step is the range divided by the ticks in whole numbers: 100 / 10 = 10, but 5 / 10 = 0,
// which leaves the value where it was. Arrow keys step by 1 whatever the ticks.
TEST_F(SliderTest, KeysStepTheValue) {
    struct Case {
        int32_t key, ticks, lo, hi, from, to;
    } cases[] = {
        {tessel::KEY_HOME, 10, 0, 100, 50, 0},       {tessel::KEY_END, 10, 0, 100, 50, 100},
        {tessel::KEY_PAGEUP, 10, 0, 100, 50, 60},    {tessel::KEY_PAGEDOWN, 10, 0, 100, 50, 40},
        {tessel::KEY_UP, 10, 0, 100, 50, 51},        {tessel::KEY_RIGHT, 10, 0, 100, 50, 51},
        {tessel::KEY_DOWN, 10, 0, 100, 50, 49},      {tessel::KEY_LEFT, 10, 0, 100, 50, 49},
        {tessel::KEY_PAGEUP, 10, 0, 5, 0, 0},        // a step of 0
        {tessel::KEY_PAGEUP, 0, 0, 100, 0, 100},     // no ticks act as one
        {tessel::KEY_PAGEDOWN, -3, 0, 100, 100, 0},  // nor do negative ones
        {tessel::KEY_RIGHT, 10, 0, 100, 100, 100},   // held at the end
    };
    for (const Case& c : cases) {
        m_slider->SetTicks(c.ticks);
        m_slider->SetValueRange(c.lo, c.hi);
        // Set after the range, since a value is held within the range in force at that moment.
        m_slider->SetCurrentValue(c.from, false);
        Key(c.key);
        EXPECT_EQ(m_slider->GetCurrentValue(), c.to) << c.key << " ticks " << c.ticks;
    }
}

// The span here is 4294967295, more than an int32_t can hold, and a tenth of it is about 429
// million. Adding that to INT32_MAX - 1 in 32 bits would wrap to a negative value; the result must
// stop at the end instead.
TEST_F(SliderTest, TheWidestRangeNeitherOverflowsNorWraps) {
    m_slider->SetValueRange(INT32_MIN, INT32_MAX);
    m_slider->SetCurrentValue(INT32_MAX - 1, false);
    Key(tessel::KEY_PAGEUP);
    EXPECT_EQ(m_slider->GetCurrentValue(), INT32_MAX);
    Key(tessel::KEY_UP);
    EXPECT_EQ(m_slider->GetCurrentValue(), INT32_MAX);
    EXPECT_EQ(Nob(), std::make_pair(100, 108));
    m_slider->SetCurrentValue(INT32_MIN + 1, false);
    Key(tessel::KEY_PAGEDOWN);
    EXPECT_EQ(m_slider->GetCurrentValue(), INT32_MIN);
    EXPECT_EQ(Nob(), std::make_pair(0, 8));
    Click(107);
    EXPECT_EQ(m_slider->GetCurrentValue(), INT32_MAX);
    Click(0);
    EXPECT_EQ(m_slider->GetCurrentValue(), INT32_MIN);
    Frame();
}

TEST_F(SliderTest, ANarrowTrackIgnoresClicksAndAHugeNobStaysDefined) {
    m_slider->SetCurrentValue(50, false);
    m_slider->SetPanelBounds(10, 10, 9, 40);  // track 1 pixel wide
    Frame();
    // With so little track there is no travel to map a click onto, so the value must stay at 50.
    Click(8);
    EXPECT_EQ(m_slider->GetCurrentValue(), 50);

    m_slider->SetPanelBounds(10, 10, 116, 40);
    m_slider->SetThumbWidth(INT32_MAX);
    m_slider->SetCurrentValue(70, false);
    Frame();
    // Where this click leaves the value is not checked, only that it returns with a nob far wider
    // than the track. Home must then still reach the minimum.
    Click(50);
    Key(tessel::KEY_HOME);
    EXPECT_EQ(m_slider->GetCurrentValue(), 0);
}

TEST_F(SliderTest, ElevenTickMarksSpanTheTrack) {
    Frame();
    std::vector<int32_t> expected;
    // Each mark stands under the middle of the nob at one tenth of the range: half the nob's
    // width, 4, plus 10 pixels a step, from 4 to 104.
    for (int32_t i = 0; i <= 10; ++i) expected.push_back(4 + 10 * i);
    EXPECT_EQ(MarksAt(16), expected);

    // Disabled: a shadow row one pixel down and right, then the marks.
    m_slider->SetEnabled(false);
    Frame();
    EXPECT_EQ(MarksAt(16), expected);
    std::vector<int32_t> shadow;
    for (int32_t x : expected) shadow.push_back(x + 1);
    EXPECT_EQ(MarksAt(17), shadow);
}

TEST_F(SliderTest, CaptionsComeFromSettingsAndGoBackWithoutTheNobWidth) {
    auto* settings = new KeyValues("slider");
    settings->SetString("leftText", "Quiet");
    settings->SetString("rightText", "Loud");
    settings->SetInt("thumbwidth", 12);
    m_slider->ReadSettings(settings);
    // Destroyed before the captions are checked, so the slider has to keep what it read without
    // the settings tree.
    settings->Destroy();
    EXPECT_FLOAT_EQ(m_slider->NobWidth(), 12.0f);
    ASSERT_NE(m_slider->LeftCaption(), nullptr);
    ASSERT_NE(m_slider->RightCaption(), nullptr);

    // Absent keys and a zero width change nothing.
    auto* again = new KeyValues("slider");
    again->SetInt("thumbwidth", 0);
    m_slider->ReadSettings(again);
    again->Destroy();
    EXPECT_FLOAT_EQ(m_slider->NobWidth(), 12.0f);

    auto* out = new KeyValues("slider");
    m_slider->WriteSettings(out);
    EXPECT_STREQ(out->GetString("leftText"), "Quiet");
    EXPECT_STREQ(out->GetString("rightText"), "Loud");
    EXPECT_EQ(out->FindKey("thumbwidth"), nullptr);
    out->Destroy();
    EXPECT_NE(std::string(m_slider->DescribeSettings()).find(", string leftText, string rightText"),
              std::string::npos);

    Frame();
    // The separator after each run shows both the order and the split: two runs, left caption
    // first.
    std::u16string drawn;
    for (const qmtest::TextRun& run : qmtest::TextRuns(m_engine.surface))
        if (run.panel == m_slider->GetHandle()) drawn += run.text + u"|";
    EXPECT_EQ(drawn, u"Quiet|Loud|");
}

TEST_F(SliderTest, TheLeftEndOfANegativeRangeIsItsMinimum) {
    m_slider->SetValueRange(-100, 0);
    // The middle of the range puts the nob at 50 to 58, so both clicks below land on bare track.
    m_slider->SetCurrentValue(-50, false);
    Click(0);
    EXPECT_EQ(m_slider->GetCurrentValue(), -100);
    Click(107);
    EXPECT_EQ(m_slider->GetCurrentValue(), 0);
}

TEST_F(SliderTest, ADisabledSliderIgnoresPresses) {
    m_slider->SetCurrentValue(50, false);
    m_slider->SetEnabled(false);
    // On an enabled slider this same click jumps from 50 to 100.
    Click(107);
    EXPECT_EQ(m_slider->GetCurrentValue(), 50);
}
