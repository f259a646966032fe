// Rich text: appending under the character limit, format runs, the
// line-break pass, following the bottom, painting, mouse selection, keys,
// copying and the edit menu, settings with their text file, and clickable
// runs with their outside-data bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "support/testsupport.h"
#include "tessel/buildfactory.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/richtext.h"
#include "tessel/scrollbar.h"

namespace {

using tessel::RichText;
using Kind = host::GuiEvent::Kind;

// Hears the rich text's messages and the keys it passes up.
class Dialog : public tessel::EditablePanel {
public:
    // The dialog starts without a parent; the fixture places it under the engine's panel root once
    // the toolkit is running.
    Dialog() : EditablePanel(nullptr, "dialog") {}
    // The message is noted before the base class handles it, so a name is recorded whatever the
    // base then does with it. Codes and clicked texts go into their own lists, because a test
    // needs their values and not just the fact that a message came.
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        auto* m = const_cast<KeyValues*>(message);
        heard.emplace_back(m->GetName());
        if (heard.back() == "KeyCodeTyped") keys.push_back(m->GetInt("code"));
        if (heard.back() == "TextClicked") {
            // A null text is recorded as an empty string, so every TextClicked adds exactly one
            // entry and the size of the list counts the clicks.
            const char16_t* text = m->GetWString("text", u"");
            clicked.emplace_back(text ? text : u"");
        }
        EditablePanel::OnMessage(message, from);
    }
    int32_t Count(const char* name) const {
        int32_t n = 0;
        for (const auto& h : heard) n += h == name ? 1 : 0;
        return n;
    }
    std::vector<std::string> heard;
    std::vector<int32_t> keys;
    std::vector<std::u16string> clicked;
};

// Glyphs of the stock "Default" font in the host's metrics mode.
constexpr int32_t kCharWide = 8;
constexpr int32_t kFontTall = 16;
constexpr int32_t kLineTall = kFontTall + 1;  // plus the top offset
// Text starts this far from the panel's edge. Tests aim at glyph n with kLeft + n * kCharWide + 1,
// a pixel in its left half, which puts the cursor before it: for n = 2 that is 3 + 16 + 1 = 20,
// giving index 2.
constexpr int32_t kLeft = 3;
// The stock scheme's "ButtonDepressedBorder" is a pixel wide: the text is
// painted inside it, while pixel and cursor positions count from the
// panel's edge.
constexpr int32_t kBorder = 1;

}  // namespace

// Drives one rich text inside a dialog through a fake engine. Tests change the control directly or
// queue input, run a frame so that layout, painting and posted messages catch up, and then read
// the control, the surface log or what the dialog heard.
class RichTextTest : public ::testing::Test {
protected:
    // The dialog is attached and sized before the child is made, and the closing frame does the
    // first layout, so each test begins with a control that is already laid out. The dialog is
    // also an action target, which lets it hear TextClicked.
    RichTextTest() {
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 800, 600);
        m_text = new RichText(&m_dialog, "log");
        m_text->SetPanelBounds(10, 20, 300, 200);
        m_text->AddActionTarget(&m_dialog);
        Frame();
    }
    // One turn of the host: input, layout and painting first, then the messages these posted. A
    // test that changes text must call this before it reads breaks, scroll positions or drawn
    // pieces.
    void Frame() {
        m_engine.guiPump.RunFrame(16);
        Deliver();
    }
    // Delivering a message can post another, so this goes on until nothing is pending. The bound
    // of 8 rounds keeps messages that answer each other from hanging the test.
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    // All the events are queued before a single frame runs, so a press and release passed together
    // fall into the same frame, while separate calls give each its own.
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        Frame();
    }
    void Key(int32_t code) { Run({{Kind::KeyPress, code, 0}, {Kind::KeyRelease, code, 0}}); }
    // The modifier goes down in an earlier frame and comes up in a later one, so it counts as held
    // during the whole frame that handles the key.
    void Chord(int32_t modifier, int32_t code) {
        Run({{Kind::KeyPress, modifier, 0}});
        Key(code);
        Run({{Kind::KeyRelease, modifier, 0}});
    }
    // Local pixel of the rich text to screen.
    void MoveTo(int32_t x, int32_t y) {
        // The conversion writes the screen position back into x and y, and the cursor event then
        // uses those values.
        m_text->LocalToScreen(x, y);
        Run({{Kind::CursorMove, x, y}});
    }
    void Press(int32_t code) { Run({{Kind::MousePress, code, 0}}); }
    void Release(int32_t code) { Run({{Kind::MouseRelease, code, 0}}); }
    void Click(int32_t x, int32_t y) {
        MoveTo(x, y);
        Press(tessel::MOUSE_LEFT);
        Release(tessel::MOUSE_LEFT);
    }
    // The length comes from the control and not from a search for a terminator, so a wrong length
    // shows up as a wrong string. A null buffer is read as empty, which relies on the length then
    // being zero.
    std::u16string Text() const {
        return std::u16string(m_text->TextData() ? m_text->TextData() : u"",
                              static_cast<size_t>(m_text->GetTextLength()));
    }
    // One entry per line. The last line ends in RichText::kLineBreakSentinel, so a text that fits
    // on one line gives just that value.
    std::vector<int32_t> Breaks() const {
        std::vector<int32_t> breaks;
        for (int32_t i = 0; i < m_text->GetNumLines(); ++i) breaks.push_back(m_text->LineBreakAt(i));
        return breaks;
    }
    // The texts the last frame printed for the rich text, with their local x
    // and y and colour.
    struct Printed {
        std::u16string text;
        int32_t x, y;
        host::Rgba colour;
    };
    // Keeps only text operations that belong to the rich text's own handle, in the order they were
    // logged, and subtracts the panel's screen origin. The positions therefore count from the
    // panel's outer edge and include the border.
    std::vector<Printed> Drawn() {
        std::vector<Printed> out;
        int32_t sx = 0, sy = 0;
        m_text->LocalToScreen(sx, sy);
        for (const auto& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text && op.panel == m_text->GetHandle())
                out.push_back({m_engine.surface.LogText(op), op.x0 - sx, op.y0 - sy, op.colour});
        return out;
    }
    std::u16string DrawnText() {
        std::u16string all;
        for (const auto& p : Drawn()) all += p.text;
        return all;
    }
    // A panel as wide as `chars` glyphs past the left offset, without the
    // scroll bar, laid out now.
    void NarrowTo(int32_t wide) {
        // The argument is the panel's full width in pixels and not a number of glyphs: 43 leaves
        // room for four. The bar is hidden first so that it takes nothing from the width the text
        // wraps in.
        m_text->ShowVerticalScrollBar(false);
        m_text->SetPanelBounds(10, 20, wide, 200);
        Frame();
    }

    // The order of these members matters: the runtime is built on the engine and the dialog needs
    // both, and destruction runs the other way, so the dialog goes while the engine still exists.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Dialog m_dialog;
    RichText* m_text = nullptr;  // the dialog's child
};

// ---- Appending and the character limit ----

TEST_F(RichTextTest, PastTheLimitAppendingDropsTheOlderHalfFirst) {
    // The text is cut only when it is already over the limit as more arrives. Ten characters are
    // not over 10, so "a" makes eleven; before "b" goes in, 11 / 2 = 5 are dropped, leaving
    // "56789a".
    m_text->SetMaxCharacters(10);
    m_text->AppendText(u"0123456789");
    m_text->AppendText(u"a");
    EXPECT_EQ(Text(), u"0123456789a");
    m_text->AppendText(u"b");
    EXPECT_EQ(Text(), u"56789ab");

    // A limit of one still keeps the text bounded.
    m_text->ReplaceText(u"");
    m_text->SetMaxCharacters(1);
    m_text->AppendText(u"abcdefgh");
    // All eight characters come in one call, so the limit has to act while they go in. A check
    // made once before the call would leave all eight.
    EXPECT_LE(m_text->GetTextLength(), 2);
    EXPECT_EQ(Text().back(), u'h');
}

TEST_F(RichTextTest, TruncationKeepsTheRunThatHeldTheCutAsTheFirst) {
    const Color red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255);
    m_text->SetMaxCharacters(8);
    m_text->BeginColorRun(red);
    m_text->AppendText(u"rrr");
    m_text->BeginColorRun(green);
    m_text->AppendText(u"ggg");
    m_text->BeginColorRun(blue);
    m_text->AppendText(u"bbb");
    // Three runs and not four: red began at index 0, where no text stood yet, so it took over the
    // initial run instead of adding one.
    ASSERT_EQ(m_text->GetRunCount(), 3);
    // 9 characters over a limit of 8: the next drops 4, inside the green run.
    m_text->AppendText(u"x");
    EXPECT_EQ(Text(), u"ggbbbx");
    ASSERT_EQ(m_text->GetRunCount(), 2);
    // The cut falls at index 4. Green began at 3, before the cut, so its start becomes 0; blue
    // began at 6 and moves down to 6 - 4 = 2. The runs must move with the text or the colours
    // would slide onto other characters.
    EXPECT_EQ(m_text->GetRun(0).start, 0);
    EXPECT_EQ(m_text->GetRun(0).colour, green);
    EXPECT_EQ(m_text->GetRun(1).start, 2);
    EXPECT_EQ(m_text->GetRun(1).colour, blue);
}

TEST_F(RichTextTest, WithoutALimitTheTextStaysBelowTheSentinel) {
    // Zero turns the limit off, yet the length stays bounded: the sentinel stands for the end of
    // the last line, so no real text index may reach that value.
    m_text->SetMaxCharacters(0);
    std::u16string big(RichText::kLineBreakSentinel + 5, u'a');
    big.back() = u'z';
    // The text is five characters longer than the sentinel. Appending has to give up older
    // characters for newer ones, which the surviving final "z" shows; for replacing, only the
    // length is checked.
    m_text->AppendText(big.c_str());
    EXPECT_LT(m_text->GetTextLength(), RichText::kLineBreakSentinel);
    EXPECT_EQ(Text().back(), u'z');
    m_text->ReplaceText(big.c_str());
    EXPECT_LT(m_text->GetTextLength(), RichText::kLineBreakSentinel);
}

TEST_F(RichTextTest, CarriageReturnsAreKeptByReplacingAndDroppedByAppending) {
    m_text->ReplaceText(u"a\rb");
    EXPECT_EQ(Text(), u"a\rb");
    Frame();
    // The carriage return kept at index 1 breaks the line just as a line feed does and prints
    // nothing, so "a" and "b" are drawn from two lines.
    EXPECT_EQ(Breaks(), (std::vector<int32_t>{1, RichText::kLineBreakSentinel}));
    EXPECT_EQ(DrawnText(), u"ab");
    // Of "\r\n" only the line feed gets in, while the carriage return already in the text stays
    // where it is.
    m_text->AppendText(u"c\r\nd");
    EXPECT_EQ(Text(), u"a\rbc\nd");
}

TEST_F(RichTextTest, ColourRunsBeginOnlyWhereTextFollows) {
    const Color red(255, 0, 0, 255), green(0, 255, 0, 255);
    m_text->AppendText(u"ab");
    m_text->BeginColorRun(red);
    // No text came after red began at index 2, so green recolours that run instead of starting
    // another at the same index. An empty run would break the rule that starts ascend.
    m_text->BeginColorRun(green);
    ASSERT_EQ(m_text->GetRunCount(), 2);
    EXPECT_EQ(m_text->GetRun(1).colour, green);
    EXPECT_EQ(m_text->GetRun(1).start, 2);
    // The same colour again changes nothing.
    m_text->AppendText(u"c");
    m_text->BeginColorRun(green);
    EXPECT_EQ(m_text->GetRunCount(), 2);
    // Replacing leaves one run in the foreground colour.
    m_text->ReplaceText(u"new");
    ASSERT_EQ(m_text->GetRunCount(), 1);
    EXPECT_EQ(m_text->GetRun(0).colour, m_text->GetForegroundColor());
}

TEST_F(RichTextTest, EightBitTextIsLocalisedOrConvertedWithinItsBounds) {
    m_engine.localize.AddString("Chat_Hello", u"Hello there", "");
    m_text->ReplaceTextAnsi("#Chat_Hello");
    EXPECT_EQ(Text(), u"Hello there");
    // The '#' stands inside the text here and comes through as an ordinary character.
    m_text->AppendTextAnsi(" and #more");
    EXPECT_EQ(Text(), u"Hello there and #more");
    // A null string clears the text instead of being ignored.
    m_text->ReplaceTextAnsi(nullptr);
    EXPECT_EQ(Text(), u"");
    // Replacing converts at most 1023 characters; appending takes them all.
    const std::string longText(3000, 'q');
    m_text->ReplaceTextAnsi(longText.c_str());
    EXPECT_EQ(m_text->GetTextLength(), 1023);
    m_text->ReplaceText(u"");
    m_text->AppendTextAnsi(longText.c_str());
    EXPECT_EQ(m_text->GetTextLength(), 3000);
}

TEST_F(RichTextTest, GetTextIsBoundedAndTerminated) {
    m_text->ReplaceText(u"abcdef");
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    // The third argument counts bytes, not characters. The buffer's 8 bytes hold four 16-bit
    // units, so three characters from index 1 fit beside the terminator.
    m_text->GetText(1, buffer, static_cast<int32_t>(sizeof(buffer)));
    EXPECT_EQ(std::u16string(buffer), u"bcd");
    // Two bytes have room for the terminator alone, so the result is an empty string.
    m_text->GetText(0, buffer, 2);
    EXPECT_EQ(buffer[0], u'\0');
    m_text->GetText(0, nullptr, 100);  // nothing happens

    std::u16string longer(700, u'k');
    m_text->ReplaceText(longer.c_str());
    // The caller owns the request: QueryValues fills in "text" and the test destroys the block
    // afterwards. The answer stops at 511 characters of the 700.
    KeyValues* request = new KeyValues("gettext");
    ASSERT_TRUE(m_text->QueryValues(request));
    EXPECT_EQ(std::u16string(request->GetWString("text", u"")).size(), 511u);
    request->Destroy();
}

// ---- Line breaks ----

TEST_F(RichTextTest, WordsWrapByTheRulesOfTheLineBreakPass) {
    // Width 43: four 8-pixel glyphs fit after the 3-pixel offset (3 + 32 + 8
    // reaches the edge).
    NarrowTo(43);
    const int32_t S = RichText::kLineBreakSentinel;
    struct Case {
        const char* what;
        std::u16string text;
        std::vector<int32_t> breaks;
    };
    // A break is the index of the character that begins the next line, or of the line feed itself.
    // In "ab cdef" the "d" would end at 3 + 5 * 8 = 43, the edge, so the whole word goes down and
    // the break is at 3. In "abcdefghij" the word fills the line from its start, so it is cut at 4
    // and again at 8.
    const Case cases[] = {
        {"a long word breaks at the overflowing character", u"abcdefghij", {4, 8, S}},
        {"a shorter word moves whole", u"ab cdef", {3, S}},
        {"overflowing white space begins the next line", u"abcd efg", {4, S}},
        {"a line feed begins a line", u"ab\ncd", {2, S}},
        {"a leading line feed is not a break", u"\nab", {S}},
        {"empty lines from two line feeds", u"a\n\nb", {1, 2, S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_text->ReplaceText(c.text.c_str());
        Frame();
        EXPECT_EQ(Breaks(), c.breaks);
    }
    // Narrower than one glyph: one character a line, breaks still ascending.
    NarrowTo(5);
    // Even the first glyph ends at 3 + 8 = 11, past the width of 5. Each line must still take one
    // character, or the pass would never advance; five characters give breaks at 1 to 4.
    m_text->ReplaceText(u"ab cd");
    Frame();
    EXPECT_EQ(Breaks(), (std::vector<int32_t>{1, 2, 3, 4, S}));
}

TEST_F(RichTextTest, AppendingBreaksFromTheLastLineOnAndAFontChangeFromTheStart) {
    NarrowTo(43);
    m_text->AppendText(u"abcd efgh ij");
    Frame();
    const std::vector<int32_t> once = Breaks();
    m_text->ReplaceText(u"");
    // A frame after each character makes the break pass run twelve times, each time resuming from
    // what it had. The result must equal that of a single pass over the whole text, even when a
    // word already placed has to move down as it grows.
    for (char16_t c : std::u16string(u"abcd efgh ij")) {
        const char16_t one[2] = {c, 0};
        m_text->AppendText(one);
        Frame();
    }
    EXPECT_EQ(Breaks(), once);

    // A wider font: every line is measured again, not only the last.
    const HFont wide = m_engine.surface.Fonts().Add("RichWide", "Default", 16);
    ASSERT_NE(wide, 0u);
    m_engine.surface.Fonts().SetMetrics(wide, {16, 0, 15, 1});
    // The text itself does not change here, so a pass that resumed at the last line would leave
    // the first break at 4. With the wider glyphs two end at 3 + 32 = 35, and a third would reach
    // 51, past the edge at 43.
    m_text->SetTextFont(wide);
    Frame();
    // Two 16-pixel glyphs fit a line now.
    EXPECT_EQ(Breaks().front(), 2);
    EXPECT_GT(m_text->GetNumLines(), static_cast<int32_t>(once.size()));
}

// ---- Painting ----

TEST_F(RichTextTest, PaintDrawsRunsInTheirColoursAndTabsToTheirStops) {
    const Color red(255, 0, 0, 255), green(0, 255, 0, 255);
    m_text->BeginColorRun(red);
    m_text->AppendText(u"ab");
    m_text->BeginColorRun(green);
    m_text->AppendText(u"c\td\ne");
    Frame();
    // A printed piece ends at a change of run, a tab or a line break, which gives "ab", "c", "d"
    // and "e".
    const std::vector<Printed> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0].text, u"ab");
    EXPECT_EQ(drawn[0].x, kBorder + kLeft);
    EXPECT_EQ(drawn[0].y, kBorder + 1);
    EXPECT_EQ(drawn[0].colour.r, 255);
    EXPECT_EQ(drawn[1].text, u"c");
    EXPECT_EQ(drawn[1].x, kBorder + kLeft + 2 * kCharWide);
    EXPECT_EQ(drawn[1].colour.g, 255);
    // A tab stop every 8 space widths, from the panel's left edge.
    EXPECT_EQ(drawn[2].text, u"d");
    // "c" ends at 3 + 3 * 8 = 27, so the next stop is at 64. The stop does not include kLeft, only
    // the border added in painting, so "d" is drawn at 65.
    EXPECT_EQ(drawn[2].x, kBorder + 8 * kCharWide);
    EXPECT_EQ(drawn[3].text, u"e");
    EXPECT_EQ(drawn[3].x, kBorder + kLeft);
    // The second line is one line height lower: 1 + 1 + 17 = 19.
    EXPECT_EQ(drawn[3].y, kBorder + 1 + kLineTall);
}

TEST_F(RichTextTest, TheSelectionSplitsRunsAndDrawsInItsOwnColours) {
    // The first argument colours the selected text, which is why "cd" is later expected with a red
    // value of 1.
    m_text->SetSelectionColours(Color(1, 2, 3, 255), Color(200, 100, 50, 255));
    m_text->ReplaceText(u"abcdef");
    Frame();
    // The pixels are 3 + 16 + 1 = 20 and 3 + 32 + 1 = 36, each in the left half of its glyph, so
    // the drag runs from index 2 to index 4.
    MoveTo(kLeft + kCharWide * 2 + 1, 5);
    Press(tessel::MOUSE_LEFT);
    MoveTo(kLeft + kCharWide * 4 + 1, 5);
    Release(tessel::MOUSE_LEFT);
    EXPECT_EQ(m_text->SelectionAnchor(), 2);
    EXPECT_EQ(m_text->SelectionEnd(), 4);
    Frame();
    const std::vector<Printed> drawn = Drawn();
    // One format run is printed in three pieces, since the colour changes where the selection
    // starts and again where it ends.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1].text, u"cd");
    EXPECT_EQ(drawn[1].colour.r, 1);
    EXPECT_EQ(drawn[2].text, u"ef");
}

TEST_F(RichTextTest, AnEmptyTextPaintsOnlyTheBackground) {
    m_text->ReplaceText(u"");
    // There must be no text operation at all, not even one with an empty string.
    Frame();
    EXPECT_TRUE(Drawn().empty());
}

// ---- Scrolling ----

TEST_F(RichTextTest, ShowingTheLastLineTheViewFollowsAppendedText) {
    // 200 / 17: 11 lines visible.
    tessel::ScrollBar* bar = m_text->VerticalScrollBar();
    // The line feed goes before each line but the first, so thirty appends make exactly thirty
    // lines with no empty one at the end. A frame after each append makes the view follow line by
    // line.
    for (int32_t i = 0; i < 30; ++i) {
        m_text->AppendText(i == 0 ? u"line" : u"\nline");
        Frame();
    }
    EXPECT_EQ(m_text->GetNumLines(), 30);
    // The bar counts lines and its value is the first visible one: 30 - 11 = 19.
    EXPECT_EQ(bar->GetValue(), 30 - 200 / kLineTall);
    EXPECT_TRUE(bar->IsEnabled());
    // The drawn lines are the last ones.
    Frame();
    // The eleventh visible line is drawn 10 * 17 pixels below the first, at 1 + 1 + 170 = 172.
    EXPECT_EQ(Drawn().back().y, kBorder + 1 + (200 / kLineTall - 1) * kLineTall);

    // Scrolled up, the view stays where the user put it.
    MoveTo(50, 50);
    Run({{Kind::Wheel, 2, 0}});
    const int32_t scrolled = bar->GetValue();
    // A wheel step of 2 moves six lines, three for each, from 19 up to 13.
    EXPECT_EQ(scrolled, 30 - 200 / kLineTall - 6);
    m_text->AppendText(u"\nmore");
    Frame();
    // The bottom is now at 31 - 11 = 20, but the value stays at 13: the view follows only if it
    // showed the last line before the append.
    EXPECT_EQ(bar->GetValue(), scrolled);
    // Control-End goes back to the bottom, and following resumes.
    m_text->RequestFocus(0);
    Frame();
    Chord(tessel::KEY_LCONTROL, tessel::KEY_END);
    m_text->AppendText(u"\nlast");
    Frame();
    EXPECT_EQ(bar->GetValue(), m_text->GetNumLines() - 200 / kLineTall);
}

TEST_F(RichTextTest, WhenAllLinesFitTheBarIsDisabledAtZero) {
    m_text->AppendText(u"one\ntwo");
    Frame();
    tessel::ScrollBar* bar = m_text->VerticalScrollBar();
    EXPECT_FALSE(bar->IsEnabled());
    EXPECT_EQ(bar->GetValue(), 0);
    int32_t lo = 0, hi = 0;
    bar->GetRange(lo, hi);
    // The upper end of the range is the number of lines, here two, even though nothing can be
    // scrolled.
    EXPECT_EQ(hi, 2);
    // The bar stands at the right edge, inside the insets.
    int32_t x = 0, y = 0;
    bar->GetPosition(x, y);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    m_text->GetInsets(left, top, right, bottom);
    // The bar's right edge stays one pixel clear of the right inset, which the subtracted 1
    // accounts for.
    EXPECT_EQ(x, 300 - right - bar->GetWidth() - 1);
}

// ---- Mouse selection ----

TEST_F(RichTextTest, AClickWithoutMovementSelectsNothingAndADragSelects) {
    m_text->ReplaceText(u"hello world");
    Frame();
    // The press lands on pixel 28, in the left half of glyph 3, so the cursor goes to index 3. An
    // anchor of -1 means that nothing is selected, and a press and release on the same spot must
    // leave it so.
    Click(kLeft + 3 * kCharWide + 1, 5);
    EXPECT_EQ(m_text->SelectionAnchor(), -1);
    EXPECT_EQ(m_text->CursorIndex(), 3);
    EXPECT_EQ(m_engine.input.GetFocus(), m_text->GetHandle());

    MoveTo(kLeft + 1, 5);
    Press(tessel::MOUSE_LEFT);
    // Past the right half of a glyph the cursor goes after it.
    MoveTo(kLeft + 4 * kCharWide + 5, 5);
    Release(tessel::MOUSE_LEFT);
    // The drag ended on pixel 3 + 32 + 5 = 40, five pixels into the 8-pixel glyph 4 and past its
    // middle, so the selection reaches index 5 and takes in that glyph.
    EXPECT_EQ(m_text->SelectionAnchor(), 0);
    EXPECT_EQ(m_text->SelectionEnd(), 5);
    EXPECT_FALSE(m_text->IsMouseSelecting());
}

TEST_F(RichTextTest, ADoubleClickSelectsTheWordWithoutTheSpace) {
    m_text->ReplaceText(u"ab cd");
    Frame();
    // The cursor stays put and the two presses are only frames apart, which is what makes the
    // second one a double click. The word covers indexes 0 to 2, with the space at index 2 left
    // out.
    MoveTo(kLeft + 1, 5);
    Press(tessel::MOUSE_LEFT);
    Release(tessel::MOUSE_LEFT);
    Press(tessel::MOUSE_LEFT);
    Release(tessel::MOUSE_LEFT);
    EXPECT_EQ(m_text->SelectionAnchor(), 0);
    EXPECT_EQ(m_text->SelectionEnd(), 2);
}

TEST_F(RichTextTest, PixelsAndIndexesMapBothWays) {
    NarrowTo(43);
    m_text->ReplaceText(u"abcdefgh");  // two lines of four
    Frame();
    int32_t x = 0, y = 0;
    m_text->CursorToPixel(5, x, y);
    // Index 5 is the second character of the second line, so its pixel is 3 + 8 = 11 across and 1
    // + 17 = 18 down. One pixel further in, the way back gives the same index.
    EXPECT_EQ(x, kLeft + kCharWide);
    EXPECT_EQ(y, 1 + kLineTall);
    EXPECT_EQ(m_text->PixelToCursor(x + 1, y + 1), 5);
    // Past the end of the first line: the start of the second.
    EXPECT_EQ(m_text->PixelToCursor(42, 5), 4);
    // Above the text: its first character; below it: its end.
    EXPECT_EQ(m_text->PixelToCursor(20, 0), 0);
    // The two lines end at 1 + 2 * 17 = 35, so 150 lies below them and gives the text's length,
    // whatever x is.
    EXPECT_EQ(m_text->PixelToCursor(20, 150), 8);
}

// ---- Keys, copying and the edit menu ----

TEST_F(RichTextTest, CopyingTurnsLineFeedsIntoCarriageReturnLineFeeds) {
    m_text->ReplaceText(u"a\nb");
    Frame();
    MoveTo(kLeft + 1, 5);
    Press(tessel::MOUSE_LEFT);
    // Pixel 12 on the second line is just past "b", which spans 3 to 11, so the selection ends at
    // 3 and takes in the line feed and "b".
    MoveTo(kLeft + kCharWide + 1, 5 + kLineTall);
    Release(tessel::MOUSE_LEFT);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_C);
    EXPECT_EQ(m_engine.system.Clipboard(), u"a\r\nb");
}

TEST_F(RichTextTest, CopyKeysWithoutASelectionCopyNothingButTakeTheFocus) {
    // The clipboard holds a known text first, so that an empty copy overwriting it would be
    // noticed.
    m_engine.system.SetClipboardText(u"before", 6);
    m_text->ReplaceText(u"text");
    Frame();
    for (int32_t code : {tessel::KEY_C, tessel::KEY_X, tessel::KEY_INSERT}) {
        // The focus goes back to the dialog in each round; otherwise the first key would have
        // brought it to the text and the later checks would prove nothing.
        m_dialog.RequestFocus(0);
        Frame();
        ASSERT_NE(m_engine.input.GetFocus(), m_text->GetHandle());
        m_text->HandleKeyCodeTyped(code);  // as typed: control is not held
        // Control is pressed through the engine because the handler takes only the key code, so
        // the modifier has to be held in the input state.
        Run({{Kind::KeyPress, tessel::KEY_LCONTROL, 0}});
        m_text->HandleKeyCodeTyped(code);
        Run({{Kind::KeyRelease, tessel::KEY_LCONTROL, 0}});
        EXPECT_EQ(m_engine.system.Clipboard(), u"before");
        EXPECT_EQ(m_engine.input.GetFocus(), m_text->GetHandle());
    }
}

TEST_F(RichTextTest, KeysWithoutAMeaningAreIgnoredAndNavigationKeysPassOn) {
    m_text->ReplaceText(u"text");
    m_text->RequestFocus(0);
    Frame();
    ASSERT_EQ(m_engine.input.GetFocus(), m_text->GetHandle());
    struct Case {
        int32_t code;
        bool passedOn;
    };
    const Case cases[] = {{tessel::KEY_A, false}, {tessel::KEY_DELETE, false}, {tessel::KEY_ENTER, true},
                          {tessel::KEY_ESCAPE, true}, {tessel::KEY_LEFT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        m_dialog.keys.clear();
        Key(c.code);
        // A key that is passed up reaches the dialog as KeyCodeTyped. The list is cleared for each
        // case, so its last entry can only come from this round.
        EXPECT_EQ(!m_dialog.keys.empty() && m_dialog.keys.back() == c.code, c.passedOn);
    }
    // Alt passes every key on.
    m_dialog.keys.clear();
    Run({{Kind::KeyPress, tessel::KEY_LALT, 0}});
    Key(tessel::KEY_A);
    Run({{Kind::KeyRelease, tessel::KEY_LALT, 0}});
    EXPECT_FALSE(m_dialog.keys.empty());
    // Home and End move the cursor.
    Key(tessel::KEY_END);
    // The cursor stands between characters, so End puts it at 4, after the last one, and not at 3.
    EXPECT_EQ(m_text->CursorIndex(), 4);
    Key(tessel::KEY_HOME);
    EXPECT_EQ(m_text->CursorIndex(), 0);
}

TEST_F(RichTextTest, TheEditMenuOffersCopyOnlyWithASelectionAndKeepsIt) {
    m_text->ReplaceText(u"copy me");
    Frame();
    MoveTo(kLeft + 30, 5);
    Press(tessel::MOUSE_RIGHT);
    Release(tessel::MOUSE_RIGHT);
    tessel::Menu* menu = m_text->EditMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "EditMenu");
    // The menu appears even with nothing selected. Its single item is then present but disabled,
    // not left out.
    ASSERT_EQ(menu->GetItemCount(), 1);
    EXPECT_FALSE(menu->GetItem(0)->IsEnabled());

    // Select "copy", then a right press over the selection: it survives
    // the focus moving to the menu, and the item copies it.
    MoveTo(kLeft + 1, 5);
    Press(tessel::MOUSE_LEFT);
    MoveTo(kLeft + 4 * kCharWide + 1, 5);
    Release(tessel::MOUSE_LEFT);
    // The right press lands on index 2, inside the selection from 0 to 4.
    MoveTo(kLeft + 2 * kCharWide, 8);
    Press(tessel::MOUSE_RIGHT);
    Release(tessel::MOUSE_RIGHT);
    // The menu is fetched again after the second right press, so the checks do not depend on the
    // earlier pointer still being the current menu.
    menu = m_text->EditMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsShown());
    EXPECT_TRUE(menu->GetItem(0)->IsEnabled());
    EXPECT_EQ(m_text->SelectionAnchor(), 0);
    EXPECT_EQ(m_text->SelectionEnd(), 4);
    // Firing the item posts its command, so the clipboard is filled only once the following frame
    // has delivered it.
    menu->GetItem(0)->FireActionSignal();
    Frame();
    EXPECT_EQ(m_engine.system.Clipboard(), u"copy");

    // Focus lost any other way drops the selection.
    m_dialog.RequestFocus(0);
    Frame();
    // The focus goes to the dialog, back to the text and away again, so the loss being checked is
    // an ordinary one from the text itself and not part of the menu closing.
    m_text->RequestFocus(0);
    Frame();
    m_dialog.RequestFocus(0);
    Frame();
    EXPECT_EQ(m_text->SelectionAnchor(), -1);
}

// ---- Settings ----

class RichTextSettingsTest : public RichTextTest {
protected:
    RichTextSettingsTest() {
        // The random part of the name keeps test processes that run at the same time from sharing
        // or deleting each other's files.
        m_dir = std::filesystem::temp_directory_path() / ("qm_richtext_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_dir / "resource");
        m_engine.fileSystem.SetRoot(m_dir.string());
    }
    ~RichTextSettingsTest() override {
        // With an error code the removal reports failure instead of throwing, which would end the
        // program if it happened in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    void Write(const std::string& name, const std::string& text) {
        // Binary mode keeps "\n" as one byte on every platform, so the file's contents and size
        // are exactly what the test passed.
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    // A null key gives an empty settings block. The block is destroyed as soon as the control has
    // read it, so later checks see only what the control kept.
    void Read(const char* key, const char* value) {
        KeyValues* settings = new KeyValues("log");
        if (key) settings->SetString(key, value);
        m_text->ReadSettings(settings);
        settings->Destroy();
    }
    std::filesystem::path m_dir;
};

TEST_F(RichTextSettingsTest, AbsentMaxCharsMeansNoLimitAndSettingsWriteBack) {
    EXPECT_EQ(m_text->GetMaxCharacters(), RichText::kDefaultMaxChars);
    // Reading a block without "maxchars" is not the same as reading none: it replaces the default
    // limit with -1.
    Read(nullptr, nullptr);
    EXPECT_EQ(m_text->GetMaxCharacters(), -1);
    Read("maxchars", "40");
    EXPECT_EQ(m_text->GetMaxCharacters(), 40);

    m_engine.localize.AddString("Info_Title", u"Welcome", "");
    Read("text", "#Info_Title");
    EXPECT_EQ(Text(), u"Welcome");
    KeyValues* out = new KeyValues("log");
    m_text->WriteSettings(out);
    // The last block read held only "text", so the earlier 40 went back to -1. The text is written
    // as the token it came in as, not as its translation, so the settings stay independent of the
    // language.
    EXPECT_EQ(out->GetInt("maxchars", 0), -1);
    EXPECT_STREQ(out->GetString("text", ""), "#Info_Title");
    out->Destroy();
    const std::string description = m_text->DescribeSettings();
    // The compared ending is 13 characters long, and that is where the offset comes from.
    EXPECT_EQ(description.substr(description.size() - 13), ", string text");
}

TEST_F(RichTextSettingsTest, TextFileComesThroughTheEngineFileSystemOnly) {
    Write("resource/motd.txt", "Welcome to the colony.\nDig well.");
    Read("textfile", "resource/motd.txt");
    EXPECT_EQ(Text(), u"Welcome to the colony.\nDig well.");
    EXPECT_STREQ(m_text->InitialText(), "Welcome to the colony.\nDig well.");

    struct Case {
        const char* name;
    };
    const Case refused[] = {{"resource/missing.txt"}, {"../outside.txt"}, {"resource/../../x.txt"},
                            {"/etc/passwd"},           {"C:\\boot.ini"},   {"\\\\server\\share"}};
    // Each name must give a warning and leave the earlier text in place. Of the two that start
    // with "resource/", the missing file has 'm' at index 9 and is looked up once, while the other
    // has '.' there and is turned down before any lookup. The names that do not start with 'r'
    // expect no lookup either.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        // The capture lives for one round, so the warning compared is this name's alone.
        qmtest::SpewCapture spew;
        const size_t opens = m_engine.fileSystem.OpenQueries().size();
        Read("textfile", c.name);
        EXPECT_EQ(spew.Text(SpewType::Warning), std::string("RichText: textfile parameter '") + c.name + "' not found.\n");
        EXPECT_EQ(Text(), u"Welcome to the colony.\nDig well.");
        // Only a plain game path is asked of the file system.
        EXPECT_EQ(m_engine.fileSystem.OpenQueries().size() - opens, c.name[0] == 'r' && c.name[9] != '.' ? 1u : 0u);
    }
}

TEST_F(RichTextSettingsTest, ATextFileIsReadUpTo64KiB) {
    // The file has 102400 bytes, more than the 65536 that are read, so the kept text must be cut
    // exactly at that size.
    Write("resource/huge.txt", std::string(100 * 1024, 'h'));
    Read("textfile", "resource/huge.txt");
    // Checked first because building a std::string from a null pointer is undefined.
    ASSERT_NE(m_text->InitialText(), nullptr);
    EXPECT_EQ(std::string(m_text->InitialText()).size(), static_cast<size_t>(RichText::kMaxTextFileBytes));
    // Shown through the 8-bit conversion's 1023 characters.
    EXPECT_EQ(m_text->GetTextLength(), 1023);
}

TEST_F(RichTextTest, TheSchemeColoursTheFirstRunUntilTextBringsItsOwn) {
    const Color scheme(10, 20, 30, 255);
    m_text->SetForegroundColor(scheme);
    // The text is still empty, so its single run takes the new foreground colour directly.
    ASSERT_EQ(m_text->GetRunCount(), 1);
    EXPECT_EQ(m_text->GetRun(0).colour, scheme);
    m_text->AppendText(u"a");
    m_text->BeginColorRun(Color(1, 1, 1, 255));
    m_text->AppendText(u"b");
    // Text now stands in run 0 and a second run follows, so a new foreground must leave the first
    // run in the colour it already has.
    m_text->SetForegroundColor(Color(99, 99, 99, 255));
    EXPECT_EQ(m_text->GetRun(0).colour, scheme);
}

TEST_F(RichTextTest, TheFactoryMakesOneAndTheClassesRegisterTheirMaps) {
    tessel::Panel* made = CBuildFactoryHelper::CreateControl("RichText");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "RichText");
    // The factory's panel was given no parent, so the test deletes it itself.
    delete made;
    EXPECT_STREQ(m_text->Interior()->GetClassName(), "RichTextInterior");
    // The interior lies over the text area. Because it declines mouse input, presses reach the
    // rich text, which does the selecting.
    EXPECT_FALSE(m_text->Interior()->IsMouseInputAccepted());
    // The interior covers the text area, the bar's width less.
    int32_t wide = 0, tall = 0;
    m_text->Interior()->GetDimensions(wide, tall);
    EXPECT_EQ(wide, 300 - m_text->VerticalScrollBar()->GetWidth());
    EXPECT_EQ(tall, 200);
}

// ---- Clickable runs ----

TEST_F(RichTextTest, AClickedWebAddressIsReportedAndOpened) {
    m_text->AppendText(u"see ");
    // With a null action, the run's own text is what a click reports and what may be opened.
    m_text->BeginClickableRun(nullptr);
    m_text->AppendText(u"https://example.invalid/x");
    m_text->EndClickableRun();
    m_text->AppendText(u" now");
    Frame();
    ASSERT_GE(m_text->ClickPanelCount(), 1);
    tessel::ClickPanel* hot = m_text->GetClickPanel(0);
    EXPECT_TRUE(hot->IsShown());
    EXPECT_EQ(hot->GetTextIndex(), 4);
    int32_t x = 0, y = 0, wide = 0, tall = 0;
    hot->GetRect(x, y, wide, tall);
    EXPECT_EQ(x, kLeft + 4 * kCharWide);
    // The run's 25 characters take 200 pixels from x = 35, so it fits on one line and needs a
    // single hot spot. Its rectangle is in the rich text's coordinates, which Click can use as
    // they are.
    EXPECT_EQ(wide, 25 * kCharWide);
    EXPECT_EQ(tall, kFontTall);

    Click(x + 5, y + 5);
    ASSERT_EQ(m_dialog.clicked.size(), 1u);
    EXPECT_EQ(m_dialog.clicked[0], u"https://example.invalid/x");
    ASSERT_EQ(m_engine.system.ShellOpens().size(), 1u);
    EXPECT_EQ(m_engine.system.ShellOpens()[0].first, "open");
    EXPECT_EQ(m_engine.system.ShellOpens()[0].second, "https://example.invalid/x");
}

TEST_F(RichTextTest, OnlyWholeWebAddressesAreOpened) {
    struct Case {
        const char* what;
        std::u16string text;
        bool opened;
    };
    // A text is opened only if it starts as a web address and is no longer than 511 characters.
    // The prefix is 18 long, so 18 + 493 just fits, while 18 + 600 = 618 would be cut and is not
    // opened at all, since a shortened address could lead somewhere else.
    const Case cases[] = {
        {"http", u"http://a.invalid/", true},
        {"a local file", u"file:///c:/windows/system32/calc.exe", false},
        {"a program", u"calc.exe", false},
        {"cut at 511 bytes", u"https://a.invalid/" + std::u16string(600, u'a'), false},
        {"fits exactly", u"https://a.invalid/" + std::u16string(511 - 18, u'b'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialog.clicked.clear();
        const size_t opens = m_engine.system.ShellOpens().size();
        m_text->ReplaceText(u"");
        m_text->BeginClickableRun(nullptr);
        m_text->AppendText(c.text.c_str());
        // The handler is called by text index without a frame, so no hot spot has to be laid out
        // first.
        m_text->HandleRunClicked(0);
        Deliver();
        // Reported to the listeners whatever becomes of it.
        ASSERT_EQ(m_dialog.clicked.size(), 1u);
        // The report has the larger bound: even the longest case, at 618 characters, arrives whole
        // although it is not opened.
        EXPECT_EQ(m_dialog.clicked[0], c.text.substr(0, 1023));
        EXPECT_EQ(m_engine.system.ShellOpens().size() - opens, c.opened ? 1u : 0u);
    }
    // An index outside the text reports nothing.
    m_dialog.clicked.clear();
    m_text->HandleRunClicked(100000);
    m_text->HandleRunClicked(-1);
    Deliver();
    EXPECT_TRUE(m_dialog.clicked.empty());
}

TEST_F(RichTextTest, AClickableRunHasAHotSpotPerLineAndReportsItsAction) {
    NarrowTo(43);
    m_text->AppendText(u"ab ");
    m_text->BeginClickableRun("vote yes");
    m_text->AppendText(u"cdefghij");
    m_text->EndClickableRun();
    m_text->AppendText(u" k");
    Frame();
    // "ab " then "cdef", "ghij", " k": the run covers two lines.
    ASSERT_EQ(Breaks(), (std::vector<int32_t>{3, 7, 11, RichText::kLineBreakSentinel}));
    int32_t shown = 0;
    for (int32_t i = 0; i < m_text->ClickPanelCount(); ++i) {
        tessel::ClickPanel* hot = m_text->GetClickPanel(i);
        // The panels may include hidden ones, so only the shown ones are counted and measured.
        if (!hot->IsShown()) continue;
        ++shown;
        // Both hot spots carry the index where the run starts, not where their own line starts, so
        // a click on either finds the same action.
        EXPECT_EQ(hot->GetTextIndex(), 3);
        int32_t x = 0, y = 0;
        hot->GetPosition(x, y);
        EXPECT_EQ(x, kLeft);
        // The count was raised just before, so the first hot spot is expected at 1 + 17 = 18 and
        // the second at 1 + 34 = 35.
        EXPECT_EQ(y, 1 + shown * kLineTall);
    }
    EXPECT_EQ(shown, 2);
    m_text->HandleRunClicked(3);
    Deliver();
    ASSERT_EQ(m_dialog.clicked.size(), 1u);
    // The given action is reported in place of the visible text, and as it is no web address
    // nothing is opened.
    EXPECT_EQ(m_dialog.clicked[0], u"vote yes");
    EXPECT_TRUE(m_engine.system.ShellOpens().empty());
}

TEST_F(RichTextTest, PageKeysMoveByAWindowAndTheWheelNeedsTheBar) {
    for (int32_t i = 0; i < 40; ++i) m_text->AppendText(u"row\n");
    Frame();
    tessel::ScrollBar* bar = m_text->VerticalScrollBar();
    const int32_t window = bar->GetVisibleSpan();
    const int32_t bottom = bar->GetValue();
    ASSERT_EQ(window, 200 / kLineTall);
    ASSERT_EQ(bottom, m_text->GetNumLines() - window);
    m_text->RequestFocus(0);
    Frame();
    Key(tessel::KEY_PAGEUP);
    // A page is one line more than the window: with 11 lines visible the view moves by 12, and
    // paging down by the same amount lands on the bottom again.
    EXPECT_EQ(bar->GetValue(), bottom - window - 1);
    Key(tessel::KEY_PAGEDOWN);
    EXPECT_EQ(bar->GetValue(), bottom);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_HOME);
    EXPECT_EQ(bar->GetValue(), 0);
    // The first drawn line follows the bar at once.
    Frame();
    EXPECT_EQ(Drawn().front().y, kBorder + 1);

    // With the bar hidden, neither the wheel nor the page keys scroll.
    m_text->ShowVerticalScrollBar(false);
    Frame();
    const int32_t value = bar->GetValue();
    MoveTo(50, 50);
    // The view is at the top, and both the wheel step and Page Down would scroll down, so there is
    // room to move and an unchanged value shows they were ignored.
    Run({{Kind::Wheel, -2, 0}});
    Key(tessel::KEY_PAGEDOWN);
    EXPECT_EQ(bar->GetValue(), value);
}

TEST_F(RichTextTest, BoundMessagesReplaceTheTextAndCopy) {
    // Both messages are handed over to PostMessage, so unlike the settings blocks they are not
    // destroyed by the test.
    KeyValues* set = new KeyValues("SetText", "text", u"from a message");
    m_engine.toolkit.PostMessage(m_text->GetHandle(), set, 0, 0.0f);
    Deliver();
    EXPECT_EQ(Text(), u"from a message");
    Frame();
    MoveTo(kLeft + 1, 5);
    Press(tessel::MOUSE_LEFT);
    // Pixel 3 + 32 + 1 = 36 is in the left half of glyph 4, so the selection is 0 to 4, the word
    // "from".
    MoveTo(kLeft + 4 * kCharWide + 1, 5);
    Release(tessel::MOUSE_LEFT);
    m_engine.toolkit.PostMessage(m_text->GetHandle(), new KeyValues("DoCutSelected"), 0, 0.0f);
    Deliver();
    // The text is read-only: a cut copies and leaves it.
    EXPECT_EQ(m_engine.system.Clipboard(), u"from");
    EXPECT_EQ(Text(), u"from a message");
}
