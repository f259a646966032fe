// The scroll bar and its slider: the nob placed from the value and the value
// taken back from a dragged nob, clamping, page clicks, drags past the ends,
// the arrow buttons' repeat on the system clock, the relayed messages, the
// layout and the scheme's width.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/fakeengine.h"
#include "host/guitestscheme.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
#include "tessel/button.h"
#include "tessel/editablepanel.h"
#include "tessel/html.h"
#include "tessel/listpanel.h"
#include "tessel/richtext.h"
#include "tessel/scrollbar.h"
#include "tessel/scrollbarslider.h"
#include "tessel/textentry.h"

namespace {

using tessel::ScrollBar;
using tessel::ScrollBarSlider;
using Kind = host::GuiEvent::Kind;

// Records the "position" of every "ScrollBarSliderMoved" that reaches it.
class PositionListener : public tessel::Panel {
public:
    explicit PositionListener(Panel* parent) : Panel(parent, "listener") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        KeyValues* m = const_cast<KeyValues*>(message);
        if (std::string(m->GetName()) == "ScrollBarSliderMoved") positions.push_back(m->GetInt("position", -999));
        Panel::OnMessage(message, from);
    }
    std::vector<int32_t> positions;
};

class ScrollBarTest : public ::testing::Test {
protected:
    ScrollBarTest() {
        m_engine.surface.SetScreenSize(640, 480);
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 640, 480);
    }
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    void Frame(uint32_t ms = 16) { m_engine.guiPump.RunFrame(ms); }
    void Queue(Kind kind, int32_t a, int32_t b = 0) { m_engine.guiPump.Queue({kind, a, b}); }
    // A slider of the given paint size at the dialog's corner.
    ScrollBarSlider* NewSlider(bool vertical, int32_t wide, int32_t tall) {
        auto* slider = new ScrollBarSlider(&m_dialog, "slider", vertical);
        slider->SetPosition(0, 0);
        slider->SetSize(wide, tall);
        return slider;
    }
    static void Nob(ScrollBarSlider* slider, int32_t& start, int32_t& end) { slider->GetNobPosition(start, end); }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::EditablePanel m_dialog{nullptr, "dialog"};
};

// ---- Slider: nob from value ----

TEST_F(ScrollBarTest, NobIsPlacedFromTheValueInFloatArithmetic) {
    struct Case {
        bool vertical;
        int32_t wide, tall, minimum, maximum, span, value;
        int32_t start, end;
    };
    const Case cases[] = {
        // L = 200, T = 16: nob 20 long, 180 free, half way.
        {true, 17, 201, 0, 100, 10, 45, 90, 110},
        {false, 201, 17, 0, 100, 10, 45, 90, 110},
        // A nob never shorter than the slider is thick.
        {true, 17, 201, 0, 1000, 1, 0, 0, 16},
        {true, 17, 201, 0, 1000, 1, 999, 184, 200},
        // At the far end the nob ends at L.
        {true, 17, 201, 0, 100, 10, 90, 180, 200},
        // An offset range places the same way.
        {true, 17, 201, -50, 50, 10, -5, 90, 110},
        // A third of 150 free pixels, the float products truncated.
        {true, 17, 201, 0, 40, 10, 10, 50, 100},
    };
    for (const Case& c : cases) {
        ScrollBarSlider* slider = NewSlider(c.vertical, c.wide, c.tall);
        slider->SetVisibleSpan(c.span);
        slider->SetRange(c.minimum, c.maximum);
        slider->SetValue(c.value);
        int32_t start, end;
        Nob(slider, start, end);
        EXPECT_EQ(start, c.start) << c.minimum << ".." << c.maximum << " span " << c.span << " value " << c.value;
        EXPECT_EQ(end, c.end) << c.minimum << ".." << c.maximum << " span " << c.span << " value " << c.value;
    }
}

TEST_F(ScrollBarTest, SetValueAndSetRangeClampAndOnlyAChangePosts) {
    struct Case {
        int32_t minimum, maximum, span, asked, stored;
    };
    const Case cases[] = {
        {0, 100, 10, 95, 90},    // past the end: max - span
        {0, 100, 10, -7, 0},     // before the start: min
        {0, 10, 30, 5, 0},       // span beyond the range: min wins
        {20, 30, 0, 31, 30},     // no span: max itself
        {0, 100, 10, 37, 37},
    };
    for (const Case& c : cases) {
        ScrollBarSlider* slider = NewSlider(true, 17, 201);
        slider->SetVisibleSpan(c.span);
        slider->SetRange(c.minimum, c.maximum);
        slider->SetValue(c.asked);
        EXPECT_EQ(slider->GetValue(), c.stored) << c.minimum << ".." << c.maximum << " asked " << c.asked;
    }

    ScrollBarSlider* slider = NewSlider(true, 17, 201);
    slider->SetRange(10, 5);
    int32_t minimum, maximum;
    slider->GetRange(minimum, maximum);
    EXPECT_EQ(minimum, 10);
    EXPECT_EQ(maximum, 10);
    EXPECT_EQ(slider->GetValue(), 10);  // re-clamped into the new range

    PositionListener listener(&m_dialog);
    slider->AddActionTarget(&listener);
    slider->SetRange(0, 100);
    slider->SetValue(40);
    slider->SetValue(40);
    slider->SetValue(-5);
    slider->SetValue(0);
    Deliver();
    EXPECT_EQ(listener.positions, (std::vector<int32_t>{40, 0}));
}

TEST_F(ScrollBarTest, SetVisibleSpanAloneLeavesTheNobUntilTheNextPlacement) {
    ScrollBarSlider* slider = NewSlider(true, 17, 201);
    slider->SetVisibleSpan(10);
    slider->SetRange(0, 100);
    slider->SetValue(45);
    slider->SetVisibleSpan(50);
    int32_t start, end;
    Nob(slider, start, end);
    EXPECT_EQ(start, 90);
    EXPECT_EQ(end, 110);
    slider->DoLayout();
    // 50 of 100: a nob of 100 pixels, 100 free, value 45 of 50.
    Nob(slider, start, end);
    EXPECT_EQ(start, 90);
    EXPECT_EQ(end, 190);
}

TEST_F(ScrollBarTest, SpanFitsLengthCountsTheButtons) {
    ScrollBarSlider* slider = NewSlider(true, 17, 100);
    slider->SetVisibleSpan(120);
    EXPECT_FALSE(slider->SpanFitsLength());
    slider->SetButtonSpace(20);
    EXPECT_TRUE(slider->SpanFitsLength());
    slider->SetVisibleSpan(0);
    EXPECT_FALSE(slider->SpanFitsLength());
}

// ---- Slider: mouse ----

TEST_F(ScrollBarTest, ATrackClickPagesByExactlyTheSpanAndClamps) {
    ScrollBarSlider* slider = NewSlider(true, 17, 201);
    slider->SetVisibleSpan(10);
    slider->SetRange(0, 100);
    slider->SetValue(45);  // nob 90 to 110
    auto clickAt = [&](int32_t y) {
        Queue(Kind::CursorMove, 5, y);
        Frame();
        slider->HandleMousePressed(0);
        slider->HandleMouseReleased(0);
    };
    clickAt(20);
    EXPECT_EQ(slider->GetValue(), 35);
    clickAt(190);
    EXPECT_EQ(slider->GetValue(), 45);
    slider->SetValue(85);
    clickAt(5);  // above the nob at 170
    EXPECT_EQ(slider->GetValue(), 75);
    clickAt(199);
    clickAt(200);
    EXPECT_EQ(slider->GetValue(), 90);  // 85 + 10 held at max - span
    EXPECT_FALSE(slider->IsDragging());
}

TEST_F(ScrollBarTest, DraggingPastEitherEndHoldsTheNobThereWithTheEndValue) {
    for (bool vertical : {true, false}) {
        ScrollBarSlider* slider = vertical ? NewSlider(true, 17, 201) : NewSlider(false, 201, 17);
        slider->SetVisibleSpan(10);
        slider->SetRange(0, 100);
        slider->SetValue(45);
        PositionListener listener(&m_dialog);
        slider->AddActionTarget(&listener);
        // Press inside the nob (90 to 110).
        Queue(Kind::CursorMove, vertical ? 5 : 100, vertical ? 100 : 5);
        Frame();
        slider->HandleMousePressed(0);
        ASSERT_TRUE(slider->IsDragging());
        auto dragTo = [&](int32_t along) {
            if (vertical)
                slider->OnCursorMoved(5, along);
            else
                slider->OnCursorMoved(along, 5);
        };
        dragTo(400);
        int32_t start, end;
        Nob(slider, start, end);
        EXPECT_EQ(slider->GetValue(), 90) << vertical;
        EXPECT_GE(end, 200) << vertical;
        EXPECT_LE(end, 201) << vertical;
        EXPECT_EQ(end - start, 20) << vertical;

        dragTo(-400);
        Nob(slider, start, end);
        EXPECT_EQ(slider->GetValue(), 0) << vertical;
        EXPECT_EQ(start, 0) << vertical;
        EXPECT_EQ(end, 20) << vertical;

        // A move that changes nothing still reports.
        Deliver();
        const size_t before = listener.positions.size();
        dragTo(-300);
        Deliver();
        EXPECT_EQ(listener.positions.size(), before + 1) << vertical;
        EXPECT_EQ(listener.positions.back(), 0) << vertical;

        slider->HandleMouseReleased(0);
        EXPECT_FALSE(slider->IsDragging());
        dragTo(100);
        EXPECT_EQ(slider->GetValue(), 0) << vertical;  // no drag: moves do nothing
    }
}

TEST_F(ScrollBarTest, ADragInTheMiddleTakesTheValueFromTheNobAndSnapsNearTheEnd) {
    ScrollBarSlider* slider = NewSlider(true, 17, 201);
    slider->SetVisibleSpan(10);
    slider->SetRange(0, 100);
    slider->SetValue(45);
    Queue(Kind::CursorMove, 5, 100);
    Frame();
    slider->HandleMousePressed(0);
    slider->OnCursorMoved(5, 100 - 30);  // nob start 60 of 180 free
    EXPECT_EQ(slider->GetValue(), 30);
    slider->OnCursorMoved(5, 100 + 89);  // nob start 179: within 1 % of the end
    EXPECT_EQ(slider->GetValue(), 90);
}

// The nob fills the whole track, so there is no travel to divide by: the
// drag keeps the value rather than inventing one.
TEST_F(ScrollBarTest, ADragWhenTheNobFillsTheTrackKeepsTheValue) {
    for (int32_t span : {10, 15}) {
        ScrollBarSlider* slider = NewSlider(true, 17, 201);
        slider->SetVisibleSpan(span);
        slider->SetRange(10, 20);
        ASSERT_EQ(slider->GetValue(), 10);
        Queue(Kind::CursorMove, 5, 50);
        Frame();
        slider->HandleMousePressed(0);
        ASSERT_TRUE(slider->IsDragging()) << span;
        for (int32_t y : {60, 30, 250})
            slider->OnCursorMoved(5, y);
        EXPECT_EQ(slider->GetValue(), 10) << span;
        slider->HandleMouseReleased(0);
    }
}

TEST_F(ScrollBarTest, TheNobIsPaintedOnlyWhenTheSpanIsShorterThanTheRange) {
    host::GuiSchemeService& schemes = m_engine.schemes;
    const tessel::SchemeHandle scheme = schemes.AddIdentityScheme("ScrollTest", host::kToolkitTestScheme);
    struct Case {
        int32_t span;
        bool nob;
    };
    for (const Case& c : {Case{10, true}, Case{100, false}, Case{150, false}}) {
        ScrollBarSlider* slider = NewSlider(true, 17, 201);
        slider->SetSchemeHandle(scheme);
        slider->ApplyScheme(schemes.GetIScheme(scheme));
        slider->SetVisibleSpan(c.span);
        slider->SetRange(0, 100);
        slider->SetValue(45);
        m_engine.surface.BeginFrame();
        m_engine.panels.PaintTraverse(slider->GetHandle(), true, true);
        bool track = false, nob = false;
        for (const host::SurfaceOp& op : m_engine.surface.Log()) {
            if (op.kind != host::SurfaceOp::Kind::Fill) continue;
            if (op.colour.r == 40 && op.colour.g == 40 && op.colour.b == 48) track = true;
            if (op.colour.r == 120 && op.colour.g == 120 && op.colour.b == 130) {
                nob = true;
                EXPECT_EQ(op.y1 - op.y0, 20);
            }
        }
        EXPECT_TRUE(track) << c.span;
        EXPECT_EQ(nob, c.nob) << c.span;
        delete slider;
    }
}

// ---- Scroll bar ----

TEST_F(ScrollBarTest, FactoriesGiveTheOrientationsAndDefaultSizes) {
    struct Case {
        const char* name;
        bool vertical;
        int32_t wide, tall;
    };
    for (const Case& c : {Case{"ScrollBar", false, 64, 17}, Case{"ScrollBar_Horizontal", false, 64, 17},
                          Case{"ScrollBar_Vertical", true, 17, 64}}) {
        auto* bar = dynamic_cast<ScrollBar*>(CBuildFactoryHelper::CreateControl(c.name));
        ASSERT_NE(bar, nullptr) << c.name;
        EXPECT_EQ(bar->RunsVertically(), c.vertical) << c.name;
        EXPECT_EQ(bar->GetWidth(), c.wide) << c.name;
        EXPECT_EQ(bar->GetHeight(), c.tall) << c.name;
        EXPECT_EQ(bar->GetButtonStep(), 20) << c.name;
        ASSERT_NE(bar->GetButton(0), nullptr);
        ASSERT_NE(bar->GetButton(1), nullptr);
        char16_t back[4], on[4];
        bar->GetButton(0)->GetText(back, sizeof(back));
        bar->GetButton(1)->GetText(on, sizeof(on));
        EXPECT_EQ(std::u16string(back), c.vertical ? u"t" : u"w");
        EXPECT_EQ(std::u16string(on), c.vertical ? u"u" : u"4");
        delete bar;
    }
}

TEST_F(ScrollBarTest, LayoutPlacesTheArrowsAndTheSliderAlongTheLength) {
    struct Case {
        bool vertical;
        int32_t wide, tall;
        int32_t slider[4], back[4], on[4];
    };
    const Case cases[] = {
        {true, 17, 100, {0, 17, 17, 67}, {0, 0, 16, 17}, {0, 83, 16, 17}},
        {false, 100, 17, {17, -1, 67, 18}, {0, 0, 17, 17}, {83, 0, 17, 17}},
    };
    for (const Case& c : cases) {
        ScrollBar bar(&m_dialog, "bar", c.vertical);
        bar.SetDimensions(c.wide, c.tall);
        bar.DoLayout();
        auto check = [&](tessel::Panel* panel, const int32_t (&r)[4], const char* what) {
            int32_t x, y, w, t;
            panel->GetRect(x, y, w, t);
            EXPECT_EQ(x, r[0]) << what << c.vertical;
            EXPECT_EQ(y, r[1]) << what << c.vertical;
            EXPECT_EQ(w, r[2]) << what << c.vertical;
            EXPECT_EQ(t, r[3]) << what << c.vertical;
        };
        check(bar.GetSlider(), c.slider, "slider ");
        check(bar.GetButton(0), c.back, "back ");
        check(bar.GetButton(1), c.on, "on ");
        // The arrows' combined length is the slider's button space.
        bar.UpdateButtonSpace();
        EXPECT_EQ(bar.GetSlider()->GetButtonSpace(), 34) << c.vertical;
    }
}

TEST_F(ScrollBarTest, TheSchemesWidthSetsAVerticalBarsWidthAndItsChildren) {
    const tessel::SchemeHandle scheme = m_engine.schemes.AddIdentityScheme("ScrollTest", host::kToolkitTestScheme);
    ScrollBar vertical(&m_dialog, "v", true);
    ScrollBar horizontal(&m_dialog, "h", false);
    vertical.SetDimensions(17, 120);
    horizontal.SetDimensions(120, 17);
    for (ScrollBar* bar : {&vertical, &horizontal}) {
        bar->SetSchemeHandle(scheme);
        bar->ApplyScheme(m_engine.schemes.GetIScheme(scheme));
    }
    EXPECT_EQ(vertical.GetWidth(), 24);
    EXPECT_EQ(vertical.GetHeight(), 120);
    EXPECT_EQ(horizontal.GetWidth(), 120);
    EXPECT_EQ(horizontal.GetHeight(), 24);
    vertical.DoLayout();
    int32_t x, y, w, t;
    vertical.GetButton(0)->GetRect(x, y, w, t);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, t}), (std::vector<int32_t>{0, 0, 23, 24}));
    vertical.GetButton(1)->GetRect(x, y, w, t);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, t}), (std::vector<int32_t>{0, 96, 23, 24}));
    vertical.GetSlider()->GetRect(x, y, w, t);
    // Starting at 24 and overlapping the lower arrow by one pixel.
    EXPECT_EQ((std::vector<int32_t>{x, y, w, t}), (std::vector<int32_t>{0, 24, 24, 73}));
}

// The list panel, rich text, text entry and HTML view leave their vertical
// bar's width to the bar's scheme ("ScrollBar.Wide", else the bar's own 17)
// and lay out against it from their first frame on, also where the bar is
// hidden until the owner's layout shows it, so that the frame's scheme pass
// has not reached it yet. A later scheme pass keeps the width.
TEST_F(ScrollBarTest, OwnersLayOutAgainstTheWidthTheirVerticalBarsSchemeGives) {
    const tessel::SchemeHandle wide =
        m_engine.schemes.AddIdentityScheme("ScrollTest", host::kToolkitTestScheme);
    const tessel::SchemeHandle plain = m_engine.schemes.AddIdentityScheme("PlainTest", R"("Scheme" { })");
    struct Case {
        tessel::SchemeHandle scheme;
        int32_t bar;
    } cases[] = {{wide, 24}, {plain, ScrollBar::kDefaultThickness}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        const int32_t b = c.bar;
        tessel::Panel owners(&m_dialog, "owners");
        owners.SetSchemeHandle(c.scheme);
        owners.SetRect(0, 0, 640, 480);

        tessel::ListPanel list(&owners, "list");
        list.SetRect(10, 10, 300, 150);
        list.AddColumn(0, "a", "A", 100, 0);
        list.AddColumn(1, "b", "B", 80, 0);
        for (const char* name : {"one", "two", "three"}) {
            KeyValues* data = new KeyValues("item", "a", name);
            list.AddItem(data, 0, false, false);
            data->Destroy();
        }
        tessel::RichText rich(&owners, "rich");
        rich.SetRect(320, 10, 200, 100);
        rich.AppendTextAnsi("a few words of chat");
        tessel::TextEntry entry(&owners, "entry");
        entry.SetRect(10, 170, 200, 100);
        entry.SetMultiline(true);
        entry.SetText("a few words typed");
        tessel::HTML html(&owners, "html");
        html.SetRect(320, 170, 200, 100);
        host::FakeWebView* view = m_engine.surface.WebViewOf(html.GetHandle());
        ASSERT_NE(view, nullptr);
        Frame();
        // The page grows past the view and the entry wants its bar once
        // both have been on screen.
        view->SetContentSize(400, 400);
        view->Update();
        entry.ShowVerticalScrollBar(true);

        const auto rect = [](tessel::Panel* panel) {
            int32_t x, y, w, t;
            panel->GetRect(x, y, w, t);
            return std::vector<int32_t>{x, y, w, t};
        };
        tessel::Panel* const all[] = {&list, &rich, &entry, &html};
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            if (pass == 1)
                for (tessel::Panel* owner : all) owner->ScheduleLayout(false, true);
            // One frame: every owner lays out in it, and what it shows then
            // must already be right.
            Frame();

            // The list: the bar along the right edge, headers and handles as
            // tall as it is wide, the last column up to the bar.
            const int32_t available = 300 - b - 2;
            EXPECT_EQ(rect(list.GetVerticalScrollBar()), (std::vector<int32_t>{available, 0, b, 148}));
            EXPECT_EQ(rect(list.ColumnHeader(0)), (std::vector<int32_t>{-1, 0, 100, b}));
            EXPECT_EQ(rect(list.ColumnHeader(1)), (std::vector<int32_t>{99, 0, available - 99, b}));
            EXPECT_EQ(rect(list.ColumnDragger(0))[3], b);
            int32_t cx, cy, cw, ch;
            ASSERT_TRUE(list.CellBounds(0, 1, cx, cy, cw, ch));
            EXPECT_EQ(cw, available - 99);

            // The rich text: the bar inside the right inset, the text area
            // left of it.
            int32_t left, top, right, bottom;
            rich.GetInsets(left, top, right, bottom);
            EXPECT_EQ(rect(rich.VerticalScrollBar()),
                      (std::vector<int32_t>{200 - right - b - 1, top - 1, b, 100 - top - bottom}));
            EXPECT_EQ(rich.Interior()->GetWidth(), 200 - b);

            entry.GetInsets(left, top, right, bottom);
            EXPECT_EQ(rect(entry.VerticalScrollBar()),
                      (std::vector<int32_t>{200 - right - b, 0, b, 100 - top - bottom}));

            // The HTML view: both bars as thick as the vertical one is wide.
            EXPECT_EQ(rect(html.GetVerticalScrollBar()),
                      (std::vector<int32_t>{200 - b - 1, 1, b, 100 - b - 2}));
            EXPECT_EQ(rect(html.GetHorizontalScrollBar()),
                      (std::vector<int32_t>{1, 100 - b - 1, 200 - b - 1, b}));
            Deliver();
        }
    }
}

TEST_F(ScrollBarTest, PaintSwitchesReachTheSliderOnly) {
    ScrollBar bar(&m_dialog, "bar", true);
    const uint16_t own = bar.GetFlags();
    const uint16_t paint = tessel::Panel::PAINT_BORDER | tessel::Panel::PAINT_BACKGROUND | tessel::Panel::PAINT;
    EXPECT_EQ(own & paint, tessel::Panel::PAINT_BORDER | tessel::Panel::PAINT);
    bar.SetBorderPainted(false);
    bar.SetBackgroundPainted(true);
    bar.SetContentPainted(false);
    EXPECT_EQ(bar.GetFlags(), own);
    EXPECT_EQ(bar.GetSlider()->GetFlags() & paint, tessel::Panel::PAINT_BACKGROUND);
}

TEST_F(ScrollBarTest, AnArrowStepPostsTheComputedValueThenTheRelayedClampedOne) {
    ScrollBar bar(&m_dialog, "bar", true);
    PositionListener listener(&m_dialog);
    bar.AddActionTarget(&listener);
    bar.SetVisibleSpan(10);
    bar.SetRange(0, 100);
    bar.SetValue(80);
    Deliver();
    listener.positions.clear();

    bar.StepByButton(1);
    EXPECT_EQ(bar.GetValue(), 90);
    Deliver();
    EXPECT_EQ(listener.positions, (std::vector<int32_t>{100, 90}));

    // At the end the slider's value does not change: only the first.
    listener.positions.clear();
    bar.StepByButton(1);
    Deliver();
    EXPECT_EQ(listener.positions, (std::vector<int32_t>{110}));
}

// The arrow's focus ticks reach the bar through the button; times are the
// system clock's, stepped by the frames.
TEST_F(ScrollBarTest, AHeldArrowStepsAtOnceThenAfter400MsThenEvery50AndStopsWhileThePointerIsOff) {
    auto* bar = new ScrollBar(&m_dialog, "bar", true);
    bar->SetRect(100, 100, 17, 201);
    bar->SetVisibleSpan(1);
    bar->SetRange(0, 100000);
    bar->SetButtonStep(1);
    // The down arrow covers 100..115 x 284..300 on the screen.
    Queue(Kind::CursorMove, 105, 290);
    for (int32_t i = 0; i < 5; ++i) Frame();
    ASSERT_TRUE(bar->GetButton(1)->IsArmedState());
    ASSERT_EQ(bar->GetValue(), 0);

    std::vector<int64_t> steps;  // ms since the press
    int64_t elapsed = 0;
    int32_t last = 0;
    Queue(Kind::MousePress, 0);
    for (int32_t i = 0; i < 40; ++i, elapsed += 16) {
        Frame();
        if (bar->GetValue() != last) {
            EXPECT_EQ(bar->GetValue(), last + 1);
            last = bar->GetValue();
            steps.push_back(elapsed);
        }
    }
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0], 0);  // the press frame
    EXPECT_GE(steps[1] - steps[0], 400);
    EXPECT_LE(steps[1] - steps[0], 432);
    for (size_t i = 2; i < steps.size(); ++i) {
        EXPECT_GE(steps[i] - steps[i - 1], 50);
        EXPECT_LE(steps[i] - steps[i - 1], 70);
    }

    // Off the held arrow: no steps; back on: it steps again at once.
    Queue(Kind::CursorMove, 300, 300);
    Frame();
    const int32_t off = bar->GetValue();
    for (int32_t i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(bar->GetValue(), off);
    EXPECT_FALSE(bar->GetButton(1)->IsDepressed());
    Queue(Kind::CursorMove, 105, 290);
    Frame();
    EXPECT_EQ(bar->GetValue(), off + 1);

    Queue(Kind::MouseRelease, 0);
    Frame();
    const int32_t released = bar->GetValue();
    for (int32_t i = 0; i < 40; ++i) Frame();
    EXPECT_EQ(bar->GetValue(), released);
}

TEST_F(ScrollBarTest, ReplacedPartsAreDetachedNotDeleted) {
    ScrollBar bar(&m_dialog, "bar", true);
    tessel::Button* old = bar.GetButton(0);
    ScrollBarSlider* oldSlider = bar.GetSlider();
    auto* button = new tessel::Button(nullptr, "b", "x");
    bar.SetButton(button, 0);
    EXPECT_EQ(old->GetParent(), nullptr);
    EXPECT_EQ(button->GetParent(), &bar);
    KeyValues* command = button->CommandMessage();
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->GetName(), "ScrollButtonPressed");
    EXPECT_EQ(command->GetInt("index", -1), 0);
    auto* slider = new ScrollBarSlider(nullptr, nullptr, true);
    bar.SetSlider(slider);
    EXPECT_EQ(oldSlider->GetParent(), nullptr);
    EXPECT_EQ(slider->GetParent(), &bar);
    delete old;
    delete oldSlider;
}

}  // namespace
