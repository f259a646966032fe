// Text entry layout: word wrap, the character and pixel mapping, sideways
// and vertical scrolling, the dots cut, sizing, painting and mouse
// selection. The host's fonts are in metrics mode: "Default" is 16 pixels
// tall and every character 8 wide, so a line is 17 pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/scrollbar.h"
#include "tessel/textentry.h"

namespace {

using tessel::TextEntry;
using Kind = host::GuiEvent::Kind;

constexpr int32_t kCharWide = 8;
constexpr int32_t kLine = 17;

}  // namespace

class TextEntryLayoutTest : public ::testing::Test {
protected:
    TextEntryLayoutTest() {
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 600, 400);
    }
    TextEntry* Make(int32_t wide, int32_t tall, bool multiline, const char16_t* text) {
        auto* entry = new TextEntry(&m_dialog, "entry");
        entry->SetPanelBounds(10, 10, wide, tall);
        entry->SetMultiline(multiline);
        Frame();
        entry->SetText(text);
        Frame();
        return entry;
    }
    void Frame() {
        m_engine.guiPump.RunFrame(16);
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        Frame();
    }
    void Key(int32_t code) { Run({{Kind::KeyPress, code, 0}, {Kind::KeyRelease, code, 0}}); }
    void Focus(TextEntry* entry) {
        entry->RequestFocus(0);
        Frame();
        ASSERT_EQ(m_engine.input.GetFocus(), entry->GetHandle());
    }
    // Moves the pointer to a point of the entry, in its own pixels.
    void PointAt(TextEntry* entry, int32_t x, int32_t y) {
        entry->LocalToScreen(x, y);
        Run({{Kind::CursorMove, x, y}});
    }
    static std::vector<int32_t> Breaks(TextEntry* entry) {
        std::vector<int32_t> breaks;
        for (int32_t i = 0; i < entry->LineCount(); ++i) breaks.push_back(entry->LineBreakAt(i));
        return breaks;
    }
    // The text ops the last frame drew for the entry.
    std::vector<host::SurfaceOp> TextOps(TextEntry* entry) {
        std::vector<host::SurfaceOp> ops;
        for (const auto& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text && op.panel == entry->GetHandle()) ops.push_back(op);
        return ops;
    }
    std::u16string Drawn(TextEntry* entry) {
        std::u16string out;
        for (const auto& op : TextOps(entry)) out += m_engine.surface.LogText(op);
        return out;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    tessel::EditablePanel m_dialog{nullptr, "dialog"};
};

constexpr int32_t S = TextEntry::kLineBreakSentinel;

TEST_F(TextEntryLayoutTest, LineBreaksWrapWordsAndFollowNewLines) {
    struct Case {
        const char* what;
        int32_t wide;
        std::u16string text;
        std::vector<int32_t> breaks;
    };
    // Width 50 leaves 48: five characters from x = 3 fit, a sixth reaches it.
    const Case cases[] = {
        {"a word longer than a line is cut where it overflows", 50, u"abcdefghij", {5, S}},
        {"a word that overflows moves down whole", 50, u"aa bbbb", {3, S}},
        {"a moved word is measured from its first character", 50, u"aa bbbbb", {3, S}},
        {"a moved word longer than a line is cut again", 50, u"aa bbbbbb", {3, 8, S}},
        {"a new line breaks a short line", 200, u"ab\ncd", {2, S}},
        {"empty lines between new lines", 200, u"a\n\nb", {1, 2, S}},
        {"a new line at the start leaves an empty first line", 200, u"\nab", {0, S}},
        {"white space that overflows starts the next line", 50, u"abcde fg", {5, S}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextEntry* entry = Make(c.wide, 80, true, c.text.c_str());
        EXPECT_EQ(Breaks(entry), c.breaks);
        delete entry;
    }
    // Hidden text and single lines are one line.
    TextEntry* hidden = Make(50, 80, true, u"abcdefghij");
    hidden->SetMasked(true);
    Frame();
    EXPECT_EQ(Breaks(hidden), (std::vector<int32_t>{S}));
    TextEntry* single = Make(50, 24, false, u"ab\ncd");
    EXPECT_EQ(Breaks(single), (std::vector<int32_t>{S}));
}

TEST_F(TextEntryLayoutTest, NewLinesStartALineAndAreNotDrawn) {
    TextEntry* entry = Make(200, 80, true, u"ab\ncd");
    EXPECT_EQ(Drawn(entry), u"abcd");
    // One text per line, the second a line lower at the same left edge.
    const auto ops = TextOps(entry);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(m_engine.surface.LogText(ops[0]), u"ab");
    EXPECT_EQ(ops[1].y0 - ops[0].y0, kLine);
    EXPECT_EQ(ops[1].x0, ops[0].x0);
    EXPECT_EQ(ops[0].x1 - ops[0].x0, 2 * kCharWide);
}

TEST_F(TextEntryLayoutTest, PixelsAndCharactersMapBothWays) {
    TextEntry* entry = Make(50, 80, true, u"aa bbbb");
    Focus(entry);
    // Right of the first line's last character: that line's end, shown there.
    PointAt(entry, 45, 1 + 5);
    Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}, {Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_EQ(entry->CursorIndex(), 3);
    EXPECT_TRUE(entry->IsCursorShownAtEnd());
    EXPECT_EQ(entry->CursorLine(), 0);
    int32_t x = 0, y = 0;
    entry->CharToPixel(3, x, y);
    EXPECT_EQ(x, 3 + 3 * kCharWide);
    EXPECT_EQ(y, 1);

    // Left and right halves of a character on the second line.
    struct Case {
        int32_t x, y, index;
    };
    const Case cases[] = {
        {3 + 1, 1 + kLine + 5, 3},
        {3 + kCharWide + 5, 1 + kLine + 5, 5},
        {3 + kCharWide + 2, 1 + kLine + 5, 4},
        {1, 1 + kLine + 5, 3},      // left of the text
        {49, 79, 7},                // below the last line: the end
        {3 + 2 * kCharWide + 1, 0, 0},  // above the first line: its first character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(entry->PixelToChar(c.x, c.y), c.index);
    }
    entry->CharToPixel(5, x, y);
    EXPECT_EQ(x, 3 + 2 * kCharWide);
    EXPECT_EQ(y, 1 + kLine);
}

TEST_F(TextEntryLayoutTest, UpAndDownKeepThePixelColumn) {
    TextEntry* entry = Make(200, 80, true, u"abc\ndef\ngh");
    Focus(entry);
    entry->SetText(u"abc\ndef\ngh");
    Frame();
    Key(tessel::KEY_RIGHT);
    EXPECT_EQ(entry->CursorIndex(), 1);
    Key(tessel::KEY_DOWN);
    EXPECT_EQ(entry->CursorIndex(), 5);
    EXPECT_EQ(entry->CursorLine(), 1);
    Key(tessel::KEY_DOWN);
    EXPECT_EQ(entry->CursorIndex(), 9);
    Key(tessel::KEY_DOWN);  // no line below: stays on the last line
    EXPECT_EQ(entry->CursorLine(), 2);
    Key(tessel::KEY_UP);
    Key(tessel::KEY_UP);
    EXPECT_EQ(entry->CursorIndex(), 1);
    // End shows the cursor at the end of its line, before the new line.
    Key(tessel::KEY_END);
    EXPECT_EQ(entry->CursorIndex(), 3);
    EXPECT_TRUE(entry->IsCursorShownAtEnd());
    EXPECT_EQ(entry->CursorLine(), 0);
    Key(tessel::KEY_HOME);
    EXPECT_EQ(entry->CursorIndex(), 0);
}

TEST_F(TextEntryLayoutTest, ASingleLineScrollsWithTheCursorAndHomeReturns) {
    TextEntry* entry = Make(60, 24, false, u"");
    Focus(entry);
    for (char16_t c = u'a'; c < u'a' + 20; ++c) Run({{Kind::Char, c, 0}});
    EXPECT_GT(entry->HorizontalStart(), 0);
    int32_t x = 0, y = 0;
    entry->CharToPixel(entry->CursorIndex(), x, y);
    EXPECT_LT(x, 60 - 1);
    EXPECT_EQ(Drawn(entry).back(), u't');
    Key(tessel::KEY_HOME);
    EXPECT_EQ(entry->HorizontalStart(), 0);
    EXPECT_EQ(Drawn(entry).front(), u'a');
    // Backspace at the first shown character brings six back into view.
    Key(tessel::KEY_END);
    const int32_t start = entry->HorizontalStart();
    for (int32_t i = entry->CursorIndex(); i > start; --i) Key(tessel::KEY_LEFT);
    Key(tessel::KEY_BACKSPACE);
    EXPECT_EQ(entry->HorizontalStart(), start - 6);
}

// A single line that does not scroll sideways: without the focus a text
// wider than the draw width is cut and ends in three dots; with the focus
// every character is drawn and the surface's clip does the cutting.
TEST_F(TextEntryLayoutTest, AnUnfocusedCutLineEndsInDotsAndFocusedShowsItAll) {
    const struct {
        const char16_t* text;
        bool focused;
        const char16_t* drawn;
    } cases[] = {
        {u"abcdefghijkl", false, u"abcd..."},
        {u"abcdefghijkl", true, u"abcdefghijkl"},
        {u"abcdefghijklmnopqrstuvwxyz", true, u"abcdefghijklmnopqrstuvwxyz"},
        {u"abc", false, u"abc"},  // a text that fits is not cut
        {u"abc", true, u"abc"},
    };
    for (const auto& c : cases) {
        TextEntry* entry = Make(60, 24, false, c.text);
        entry->AllowHorizontalScroll(false);
        if (c.focused) Focus(entry);
        Frame();
        EXPECT_EQ(entry->DrawWidth(), 60);
        EXPECT_EQ(entry->HorizontalStart(), 0);
        EXPECT_EQ(Drawn(entry), c.drawn) << (c.focused ? "focused" : "unfocused");
        m_engine.input.SetKeyFocus(0);
        delete entry;
    }
}

TEST_F(TextEntryLayoutTest, FocusedEntriesPaintSelectionAndCursor) {
    TextEntry* entry = Make(200, 24, false, u"abcd");
    entry->SetSelectedBackground(Color(0, 0, 200, 255));
    entry->SetUnfocusedSelectionBackground(Color(90, 90, 90, 255));
    Focus(entry);
    Key(tessel::KEY_END);
    Run({{Kind::KeyPress, tessel::KEY_LSHIFT, 0}, {Kind::KeyPress, tessel::KEY_LEFT, 0}});
    Run({{Kind::KeyRelease, tessel::KEY_LEFT, 0}, {Kind::KeyPress, tessel::KEY_LEFT, 0}});
    Run({{Kind::KeyRelease, tessel::KEY_LEFT, 0}, {Kind::KeyRelease, tessel::KEY_LSHIFT, 0}});
    int32_t ex = 0, ey = 0;
    entry->LocalToScreen(ex, ey);
    const int32_t top = ey + 24 / 2 - 16 / 2;
    bool selectionFilled = false, cursorDrawn = false;
    for (const auto& op : m_engine.surface.Log()) {
        if (op.kind != host::SurfaceOp::Kind::Fill || op.panel != entry->GetHandle()) continue;
        if (op.x0 == ex + 3 + 2 * kCharWide && op.x1 == op.x0 + kCharWide && op.y1 - op.y0 == kLine &&
            op.colour.b == 200)
            selectionFilled = true;
        if (op.x1 - op.x0 == 1 && op.x0 == ex + 3 + 2 * kCharWide && op.y0 == top && op.y1 - op.y0 == 16)
            cursorDrawn = true;
    }
    EXPECT_TRUE(selectionFilled);
    EXPECT_TRUE(cursorDrawn);
}

TEST_F(TextEntryLayoutTest, SizingFitsTheText) {
    TextEntry* notes = Make(200, 30, true, u"a\nb\nc");
    notes->FitHeightToText();
    EXPECT_EQ(notes->GetHeight(), 3 * kLine + 3);
    TextEntry* line = Make(200, 30, false, u"abcd");
    line->SizeToText();
    EXPECT_EQ(line->GetWidth(), 6 + 4 * kCharWide);
    EXPECT_EQ(line->GetHeight(), 16 + 4);
    // Multiline entries keep their width.
    notes->FitWidthToText();
    EXPECT_EQ(notes->GetWidth(), 200);
}

TEST_F(TextEntryLayoutTest, TheScrollBarFollowsTheCursorAndTheWheel) {
    TextEntry* entry = Make(100, 3 * kLine + 1, true, u"");
    entry->ShowVerticalScrollBar(true);
    entry->SetText(u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    Frame();
    tessel::ScrollBar* bar = entry->VerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    int32_t lo = 0, hi = 0;
    bar->GetRange(lo, hi);
    EXPECT_EQ(hi, 10);
    EXPECT_EQ(bar->GetVisibleSpan(), 3);
    EXPECT_TRUE(bar->IsEnabled());
    EXPECT_EQ(bar->GetValue(), 0);
    Focus(entry);
    Run({{Kind::KeyPress, tessel::KEY_LCONTROL, 0}, {Kind::KeyPress, tessel::KEY_END, 0}});
    Run({{Kind::KeyRelease, tessel::KEY_END, 0}, {Kind::KeyRelease, tessel::KEY_LCONTROL, 0}});
    EXPECT_EQ(bar->GetValue(), 7);
    EXPECT_EQ(Drawn(entry), u"789");
    PointAt(entry, 20, 20);
    Run({{Kind::Wheel, 1, 0}});
    EXPECT_EQ(bar->GetValue(), 4);
    EXPECT_EQ(Drawn(entry), u"456");
    // Few lines: the bar has nothing to scroll.
    entry->SetText(u"short");
    Frame();
    EXPECT_FALSE(bar->IsEnabled());
    EXPECT_EQ(bar->GetValue(), 0);
}

TEST_F(TextEntryLayoutTest, WithoutAScrollBarTheViewFollowsTheCursorLine) {
    TextEntry* entry = Make(100, 3 * kLine + 1, true, u"0\n1\n2\n3\n4\n5");
    Focus(entry);
    for (int32_t i = 0; i < 4; ++i) Key(tessel::KEY_DOWN);
    EXPECT_EQ(entry->CursorLine(), 4);
    EXPECT_EQ(entry->StartLine(), 2);
    EXPECT_EQ(Drawn(entry), u"234");
    // Page up moves a page of lines.
    Key(tessel::KEY_PAGEUP);
    EXPECT_EQ(entry->CursorLine(), 1);
}

TEST_F(TextEntryLayoutTest, MouseSelectsByDragWordAndWholeText) {
    TextEntry* entry = Make(200, 24, false, u"hello world");
    const int32_t y = 12;
    PointAt(entry, 3 + kCharWide + 1, y);
    Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    EXPECT_TRUE(entry->IsMouseSelecting());
    EXPECT_EQ(m_engine.input.GetFocus(), entry->GetHandle());
    PointAt(entry, 3 + 5 * kCharWide + 1, y);
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    int32_t start = 0, end = 0;
    ASSERT_TRUE(entry->SelectionRange(start, end));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 5);
    EXPECT_FALSE(entry->IsMouseSelecting());

    // A click without a drag leaves no selection (late enough not to pair
    // with the press before as a double press).
    for (int32_t i = 0; i < 40; ++i) Frame();
    PointAt(entry, 3 + 2 * kCharWide + 1, y);
    Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}, {Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_FALSE(entry->SelectionRange(start, end));

    // A double press selects the word, without the space after it.
    for (int32_t i = 0; i < 40; ++i) Frame();
    PointAt(entry, 3 + kCharWide + 1, y);
    Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}, {Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}, {Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    ASSERT_TRUE(entry->SelectionRange(start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    // A third press right after selects everything.
    Run({{Kind::MousePress, tessel::MOUSE_LEFT, 0}, {Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    EXPECT_TRUE(entry->AllTextSelected());
}

TEST_F(TextEntryLayoutTest, EditingRewrapsAsAFreshLayoutWould) {
    // Ten characters fit a line: "aa bb cc " / "dd ee ff " / "gg hh ii " / "jj kk".
    TextEntry* entry = Make(90, 200, true, u"aa bb cc dd ee ff gg hh ii jj kk");
    TextEntry* fresh = Make(90, 200, true, u"");
    Focus(entry);
    struct Edit {
        const char* what;
        int32_t cursor;  // characters from the start; past the end = the end
        char16_t typed;  // 0 = backspace
    };
    const Edit edits[] = {
        {"a shorter first word on the last line moves up", 29, 0},
        {"it grows again and moves back down", 28, u'j'},
        {"a new line inside a later line", 20, u'\n'},
        {"the new line goes again", 21, 0},
        {"a space splits a word that then fits above", 19, u' '},
        {"an edit at the very end", 99, u'x'},
        {"an edit on the first line", 1, 0},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        Run({{Kind::KeyPress, tessel::KEY_LCONTROL, 0}, {Kind::KeyPress, tessel::KEY_HOME, 0}});
        Run({{Kind::KeyRelease, tessel::KEY_HOME, 0}, {Kind::KeyRelease, tessel::KEY_LCONTROL, 0}});
        // A break takes two presses: to the end of the upper line, then on.
        const int32_t target = e.cursor < entry->GetTextLength() ? e.cursor : entry->GetTextLength();
        for (int32_t guard = 0; guard < 80 && entry->CursorIndex() < target; ++guard) Key(tessel::KEY_RIGHT);
        ASSERT_EQ(entry->CursorIndex(), target);
        if (e.typed)
            Run({{Kind::Char, e.typed, 0}});
        else
            Key(tessel::KEY_BACKSPACE);
        const std::u16string text(entry->TextData(), static_cast<size_t>(entry->GetTextLength()));
        fresh->SetText(text.c_str());
        Frame();
        EXPECT_EQ(Breaks(entry), Breaks(fresh));
    }
}
