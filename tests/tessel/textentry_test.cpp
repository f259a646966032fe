// Text entries: typing under the limits and modes, selection and undo, the
// clipboard, keys and the messages to listeners and parent, settings and
// requests, and the outside-data bounds of the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/textentry.h"

namespace {

using tessel::TextEntry;
using Kind = host::GuiEvent::Kind;

// Hears its entries' messages and the input they pass up.
class Dialog : public tessel::EditablePanel {
public:
    Dialog() : EditablePanel(nullptr, "dialog") {}
    // The name is stored before the base class sees the message, so whatever EditablePanel does
    // with it, the message is counted. Codes are kept only for KeyCodeTyped, which lets a test
    // tell which key climbed from an entry to its parent.
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        // GetName and GetInt are called through a const_cast; the message is only read here and
        // goes on to the base class unchanged.
        const char* name = const_cast<KeyValues*>(message)->GetName();
        heard.emplace_back(name);
        if (std::string(name) == "KeyCodeTyped") keys.push_back(const_cast<KeyValues*>(message)->GetInt("code"));
        EditablePanel::OnMessage(message, from);
    }
    // Counts exact name matches since the dialog was built. No test clears the list, so later
    // checks expect the running total, as with TextNewLine going from 1 to 2 in the Enter test.
    int32_t Count(const char* name) const {
        int32_t n = 0;
        for (const auto& h : heard) n += h == name ? 1 : 0;
        return n;
    }
    std::vector<std::string> heard;
    std::vector<int32_t> keys;
};

}  // namespace

// The framework builds a new fixture for each test, so engine, dialog and entry start fresh and no
// setting carries over from one test to the next.
class TextEntryTest : public ::testing::Test {
protected:
    // Puts the dialog under the engine's root panel, so that input and painting can reach it, and
    // ends with a frame so that posts made during set-up are out of the way.
    TextEntryTest() {
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 600, 400);
        m_entry = MakeEntry("entry", 10, 10, 200, 24);
        Frame();
    }
    // The dialog is both parent and action target: as parent it gets the input an entry passes up,
    // as target it gets posts such as TextChanged. Tests keep the raw pointer and don't delete the
    // entry.
    TextEntry* MakeEntry(const char* name, int32_t x, int32_t y, int32_t wide, int32_t tall) {
        auto* entry = new TextEntry(&m_dialog, name);
        entry->SetPanelBounds(x, y, wide, tall);
        entry->AddActionTarget(&m_dialog);
        return entry;
    }
    // Queued input is handled in the frame and may post messages, so delivery comes second; the
    // other way round, a test would see the answer to its input one frame late.
    void Frame() {
        m_engine.guiPump.RunFrame(16);
        Deliver();
    }
    // The events of one list share a single frame. Keys that must stay down across frames need
    // separate calls, as Hold and Let make.
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        Frame();
    }
    // A delivered message may post another, hence the repeated rounds. The bound of eight ends the
    // helper even if two panels keep answering each other.
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    // The request is followed by a frame before the focus is checked. A failing ASSERT leaves just
    // this helper, not the test, so failures further down may stem from here.
    void Focus(TextEntry* entry) {
        entry->RequestFocus(0);
        Frame();
        ASSERT_EQ(m_engine.input.GetFocus(), entry->GetHandle());
    }
    // All characters go into one frame as Char events, without key presses. Key in turn queues no
    // Char event, so Backspace or a chord adds no typed character.
    void Type(const std::u16string& text) {
        for (char16_t c : text) m_engine.guiPump.Queue({Kind::Char, c, 0});
        Frame();
    }
    void Key(int32_t code) { Run({{Kind::KeyPress, code, 0}, {Kind::KeyRelease, code, 0}}); }
    void Hold(int32_t code) { Run({{Kind::KeyPress, code, 0}}); }
    void Let(int32_t code) { Run({{Kind::KeyRelease, code, 0}}); }
    // Takes three frames: modifier down, key down and up, modifier up. Without the last step the
    // modifier would still be held for the next key.
    void Chord(int32_t modifier, int32_t code) {
        Hold(modifier);
        Key(code);
        Let(modifier);
    }
    // TextData may be null; the empty literal then stands in, which is valid only with a length of
    // 0. The length comes from GetTextLength and not from a terminator.
    static std::u16string Text(TextEntry* entry) {
        return std::u16string(entry->TextData() ? entry->TextData() : u"",
                              static_cast<size_t>(entry->GetTextLength()));
    }
    const std::vector<std::string>& Sounds() { return m_engine.surface.Sounds(); }
    // Screen point of a character position inside the entry.
    void ScreenPoint(TextEntry* entry, int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
        // LocalToScreen rewrites its arguments in place, so the local point is copied into the
        // outputs first.
        sx = x;
        sy = y;
        entry->LocalToScreen(sx, sy);
    }
    // The characters the last frame drew for the entry, in order.
    std::u16string Drawn(TextEntry* entry) {
        // Only text operations tagged with this entry's handle count. After a change a frame has
        // to run before this is read, or it returns the old drawing.
        std::u16string out;
        for (const auto& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text && op.panel == entry->GetHandle())
                out += m_engine.surface.LogText(op);
        return out;
    }

    // The order of these members matters: the runtime takes the engine by reference, and the
    // dialog comes after both so that it is destroyed first, while the two still exist.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Dialog m_dialog;
    TextEntry* m_entry = nullptr;  // the dialog's child
};

// ---- Typing under limits and modes ----

TEST_F(TextEntryTest, TypedCharactersPassTheLimitAndModeRules) {
    // One row is typed in a single frame. A character refused by the limit or the numeric mode
    // costs one warning sound; a refused wide or control character costs none.
    struct Case {
        const char* what;
        int32_t limit;
        bool numeric;
        bool unicode;
        std::u16string typed;
        std::u16string expected;
        size_t warnings;
    };
    const Case cases[] = {
        {"limit refuses the sixth", 5, false, false, u"abcdef", u"abcde", 1},
        {"numeric takes digits and periods", -1, true, false, u"1.2a3", u"1.23", 1},
        {"ASCII-only refuses silently", -1, false, false, u"a\u00e9b", u"ab", 0},
        {"unicode takes wide characters", -1, false, true, u"a\u00e9\u4e2d", u"a\u00e9\u4e2d", 0},
        {"controls and tabs never go in", -1, false, false, u"a\tb\x01", u"ab", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One entry serves all rows, so each row empties it and sets every rule again; a rule left
        // from the row before would change the result.
        m_entry->SetText(u"");
        m_entry->SetCharLimit(c.limit);
        m_entry->SetNumericOnly(c.numeric);
        m_entry->SetAllowWideCharacters(c.unicode);
        Focus(m_entry);
        // The list of sounds keeps growing over the rows, so each one is judged by the difference.
        const size_t before = Sounds().size();
        Type(c.typed);
        EXPECT_EQ(Text(m_entry), c.expected);
        // For "abcdef" with limit 5 only the f is refused, for "1.2a3" only the a, so each gives
        // 1. The ASSERT also guards back() below, which needs a sound in the list.
        ASSERT_EQ(Sounds().size() - before, c.warnings);
        if (c.warnings) {
            EXPECT_EQ(Sounds().back(), "Resource\\warning.wav");
        }
    }
}

TEST_F(TextEntryTest, FullMultilineAppendEntryDropsItsFirstLineInstead) {
    m_entry->SetMultiline(true);
    m_entry->SetAppendMode(true);
    m_entry->SetCharLimit(5);
    // This fills the limit exactly: two letters, the break and two letters make five.
    m_entry->SetText(u"ab\ncd");
    Frame();
    Focus(m_entry);
    const size_t before = Sounds().size();
    // To make room the entry drops "ab" with its break, then x joins "cd", leaving the cursor at 3
    // behind it.
    Type(u"x");
    EXPECT_EQ(Text(m_entry), u"cdx");
    EXPECT_EQ(m_entry->CursorIndex(), 3);
    // With three characters of five in use, y and z fit without a drop. Only w, typed later, finds
    // the entry full and no break to cut at.
    Type(u"yz");
    // Without a break left the whole single line goes.
    EXPECT_LE(m_entry->GetTextLength(), 5);
    EXPECT_EQ(Text(m_entry), u"cdxyz");
    Type(u"w");
    EXPECT_EQ(Text(m_entry), u"w");
    // Dropping old text makes room for the new character, so nothing was refused and no warning
    // sounded.
    EXPECT_EQ(Sounds().size(), before);
}

TEST_F(TextEntryTest, AutoProgressMovesTheFocusWhenTypingFillsTheEntry) {
    auto* second = MakeEntry("second", 10, 50, 200, 24);
    // The tab positions decide which entry is next once the first one is full.
    m_entry->SetTabPosition(1);
    second->SetTabPosition(2);
    m_entry->SetCharLimit(3);
    m_entry->SetAdvanceWhenFull(true);
    Frame();
    Focus(m_entry);
    // The focus moves as the third character fills the entry, not when a fourth is refused, so the
    // d typed next lands in the second entry.
    Type(u"abc");
    EXPECT_EQ(m_engine.input.GetFocus(), second->GetHandle());
    Type(u"d");
    EXPECT_EQ(Text(m_entry), u"abc");
    EXPECT_EQ(Text(second), u"d");
}

// ---- Selection, undo and messages ----

TEST_F(TextEntryTest, TypingOverASelectionReplacesItAndUndoGoesBackToAfterTheRemoval) {
    m_entry->SetText(u"hello world");
    Focus(m_entry);
    Key(tessel::KEY_HOME);
    // Shift stays down while Right is pressed five times from the start, which selects "hello" as
    // the range 0 to 5, the end being exclusive.
    Hold(tessel::KEY_LSHIFT);
    for (int32_t i = 0; i < 5; ++i) Key(tessel::KEY_RIGHT);
    Let(tessel::KEY_LSHIFT);
    int32_t start = 0, end = 0;
    ASSERT_TRUE(m_entry->SelectionRange(start, end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5);
    Type(u"J");
    EXPECT_EQ(Text(m_entry), u"J world");
    // The snapshot dates from after the selection was removed and before J went in, so undo gives
    // " world" and doesn't bring "hello" back.
    Chord(tessel::KEY_LCONTROL, tessel::KEY_Z);
    EXPECT_EQ(Text(m_entry), u" world");
    EXPECT_EQ(m_entry->CursorIndex(), 0);
    // One snapshot: a second undo changes nothing.
    Chord(tessel::KEY_LCONTROL, tessel::KEY_Z);
    EXPECT_EQ(Text(m_entry), u" world");
}

TEST_F(TextEntryTest, SelectionByKeys) {
    Focus(m_entry);
    // Selecting all of an empty entry makes no selection; an anchor of -1 stands for none.
    Chord(tessel::KEY_LCONTROL, tessel::KEY_A);
    EXPECT_EQ(m_entry->SelectionAnchor(), -1);

    m_entry->SetText(u"abc");
    Focus(m_entry);
    Hold(tessel::KEY_RSHIFT);
    Key(tessel::KEY_RIGHT);
    Let(tessel::KEY_RSHIFT);
    int32_t start = 0, end = 0;
    ASSERT_TRUE(m_entry->SelectionRange(start, end));
    EXPECT_EQ(end - start, 1);
    // Without Shift the arrow drops the selection and still moves the cursor, here from 1 to 2.
    Key(tessel::KEY_RIGHT);
    EXPECT_FALSE(m_entry->SelectionRange(start, end));
    EXPECT_EQ(m_entry->CursorIndex(), 2);

    Chord(tessel::KEY_LCONTROL, tessel::KEY_A);
    EXPECT_TRUE(m_entry->AllTextSelected());
    EXPECT_EQ(m_entry->CursorIndex(), 3);
    // With everything selected, one Backspace removes the whole selection instead of a single
    // character.
    Key(tessel::KEY_BACKSPACE);
    EXPECT_EQ(Text(m_entry), u"");
}

TEST_F(TextEntryTest, WordAndLineMovement) {
    m_entry->SetText(u"one two  three");
    Focus(m_entry);
    Key(tessel::KEY_HOME);
    // The words start at 0, 4 and 9. Control with Right goes to the start of the next word, over
    // both spaces before "three"; control with Left from 9 goes back to 4.
    Chord(tessel::KEY_LCONTROL, tessel::KEY_RIGHT);
    EXPECT_EQ(m_entry->CursorIndex(), 4);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_RIGHT);
    EXPECT_EQ(m_entry->CursorIndex(), 9);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_LEFT);
    EXPECT_EQ(m_entry->CursorIndex(), 4);
    Key(tessel::KEY_END);
    EXPECT_EQ(m_entry->CursorIndex(), 14);
    Key(tessel::KEY_DELETE);  // nothing after the end
    // The cursor steps back from 14 to 13, where Delete takes the final e.
    Key(tessel::KEY_LEFT);
    Key(tessel::KEY_DELETE);
    EXPECT_EQ(Text(m_entry), u"one two  thre");
}

TEST_F(TextEntryTest, SetTextNeverPostsTextChanged) {
    Focus(m_entry);
    Type(u"a");
    EXPECT_EQ(m_dialog.Count("TextChanged"), 1);
    // Index 1 equals the length, so this appends and marks the text as changed. SetText must clear
    // that mark, or the frame or the loss of focus below could post a second TextChanged.
    m_entry->PutCharAt(u'b', 1);
    EXPECT_TRUE(m_entry->HasTextChanged());
    m_entry->SetText(u"fresh");
    EXPECT_FALSE(m_entry->HasTextChanged());
    Frame();
    m_entry->KillFocus();
    Deliver();
    EXPECT_EQ(m_dialog.Count("TextChanged"), 1);
    EXPECT_EQ(m_entry->CursorIndex(), 0);
}

TEST_F(TextEntryTest, EnterPostsNewLinesAndStillReachesTheParentOfASingleLine) {
    m_entry->SetReportsNewLines(true);
    Focus(m_entry);
    // On a single line Enter does two things: the target hears TextNewLine, and the key itself
    // goes up to the parent as KeyCodeTyped.
    Key(tessel::KEY_ENTER);
    EXPECT_EQ(m_dialog.Count("TextNewLine"), 1);
    ASSERT_FALSE(m_dialog.keys.empty());
    EXPECT_EQ(m_dialog.keys.back(), tessel::KEY_ENTER);

    // A multiline entry that keeps Enter takes it as a new line.
    auto* notes = MakeEntry("notes", 10, 60, 200, 80);
    notes->SetMultiline(true);
    notes->SetKeepsEnter(true);
    notes->SetReportsNewLines(true);
    Focus(notes);
    // Taken before typing into the notes entry. The number must not grow, because there Enter is
    // used up as a line break, although TextNewLine is still posted.
    const size_t keys = m_dialog.keys.size();
    Type(u"a");
    Key(tessel::KEY_ENTER);
    Type(u"b");
    EXPECT_EQ(Text(notes), u"a\nb");
    EXPECT_EQ(m_dialog.Count("TextNewLine"), 2);
    EXPECT_EQ(m_dialog.keys.size(), keys);
}

TEST_F(TextEntryTest, LosingTheFocusPostsKillFocusAndDropsTheSelection) {
    auto* other = MakeEntry("other", 10, 50, 200, 24);
    m_entry->SetText(u"abc");
    Focus(m_entry);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_A);
    Focus(other);
    EXPECT_EQ(m_dialog.Count("TextKillFocus"), 1);
    EXPECT_EQ(m_entry->SelectionAnchor(), -1);
}

TEST_F(TextEntryTest, TabbingInPutsTheCursorAtTheEnd) {
    auto* second = MakeEntry("second", 10, 50, 200, 24);
    m_entry->SetTabPosition(1);
    second->SetTabPosition(2);
    second->SetText(u"abc");
    // The selection is made beforehand so that the anchor of -1 checked after Tab shows that
    // tabbing in clears it.
    second->SelectEverything(true);
    Focus(m_entry);
    Key(tessel::KEY_TAB);
    ASSERT_EQ(m_engine.input.GetFocus(), second->GetHandle());
    EXPECT_EQ(second->CursorIndex(), 3);
    EXPECT_EQ(second->SelectionAnchor(), -1);
    // Focus given by other means leaves the cursor where it was.
    second->CursorTextStart();
    Focus(m_entry);
    Focus(second);
    EXPECT_EQ(second->CursorIndex(), 0);
}

TEST_F(TextEntryTest, NonEditableEntriesPassTypedCharactersOn) {
    m_entry->SetText(u"fixed");
    m_entry->SetEditable(false);
    Focus(m_entry);
    Type(u"x");
    Key(tessel::KEY_BACKSPACE);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_V);
    EXPECT_EQ(Text(m_entry), u"fixed");
    // The one KeyTyped is the x. Backspace and the paste chord queue no Char event, so they don't
    // add to the count.
    EXPECT_EQ(m_dialog.Count("KeyTyped"), 1);
}

// ---- Clipboard ----

TEST_F(TextEntryTest, CopyPutsCarriageReturnsBeforeNewLines) {
    m_entry->SetMultiline(true);
    m_entry->SetText(u"a\nb");
    Focus(m_entry);
    // The selection "a\nb" is copied as "a\r\nb"; End then drops the selection so that the paste
    // adds to the text.
    Chord(tessel::KEY_LCONTROL, tessel::KEY_A);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_C);
    EXPECT_EQ(m_engine.system.Clipboard(), u"a\r\nb");
    // Pasting drops the carriage returns again.
    Key(tessel::KEY_END);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_V);
    EXPECT_EQ(Text(m_entry), u"a\nba\nb");
}

TEST_F(TextEntryTest, HiddenTextIsNeverCopiedAndCutOnlyDeletes) {
    // A known clipboard content makes a stray copy visible: it must still read "before" after both
    // the copy and the cut.
    m_engine.system.SetClipboardText(u"before", 6);
    m_entry->SetMasked(true);
    m_entry->SetText(u"secret");
    Focus(m_entry);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_A);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_C);
    EXPECT_EQ(m_engine.system.Clipboard(), u"before");
    Chord(tessel::KEY_LCONTROL, tessel::KEY_X);
    EXPECT_EQ(Text(m_entry), u"");
    EXPECT_EQ(m_engine.system.Clipboard(), u"before");
    // Nor is hidden text pasted into.
    Chord(tessel::KEY_LCONTROL, tessel::KEY_V);
    EXPECT_EQ(Text(m_entry), u"");
    // Painted, it is stars only.
    m_entry->SetText(u"pw");
    Frame();
    // One star is drawn for each character, so "pw" gives two.
    EXPECT_EQ(Drawn(m_entry), u"**");
}

TEST_F(TextEntryTest, PasteKeepsTheRulesAndTheTextAfterTheCursor) {
    m_entry->SetText(u"[]");
    m_entry->SetNumericOnly(true);
    Focus(m_entry);
    Key(tessel::KEY_HOME);
    Key(tessel::KEY_RIGHT);
    const std::u16string clip = u"12a34";
    m_engine.system.SetClipboardText(clip.data(), static_cast<int32_t>(clip.size()));
    const size_t before = Sounds().size();
    // The cursor stands at 1, between the brackets. Four digits go in and the a is refused with
    // one sound, which leaves the cursor at 1 + 4 = 5 and the closing bracket behind it.
    Chord(tessel::KEY_LCONTROL, tessel::KEY_V);
    EXPECT_EQ(Text(m_entry), u"[1234]");
    EXPECT_EQ(m_entry->CursorIndex(), 5);
    EXPECT_EQ(Sounds().size() - before, 1u);
    // The limit counts the characters after the cursor too.
    m_entry->SetNumericOnly(false);
    // "[1234]" has six characters, so a limit of 8 leaves room for two: only "12" of the clip goes
    // in, still in front of the bracket.
    m_entry->SetCharLimit(8);
    Chord(tessel::KEY_LCONTROL, tessel::KEY_V);
    EXPECT_EQ(Text(m_entry), u"[123412]");

    // A long paste into the middle lands whole and in order.
    m_entry->SetCharLimit(-1);
    m_entry->SetText(u"<>");
    Focus(m_entry);
    Key(tessel::KEY_HOME);
    Key(tessel::KEY_RIGHT);
    std::u16string big;
    // Neighbouring characters differ, so a lost, doubled or reversed stretch of the paste would
    // show in the comparison.
    for (int32_t i = 0; i < 20000; ++i) big += static_cast<char16_t>(u'a' + i % 26);
    m_engine.system.SetClipboardText(big.data(), static_cast<int32_t>(big.size()));
    Chord(tessel::KEY_LCONTROL, tessel::KEY_V);
    EXPECT_EQ(Text(m_entry), u"<" + big + u">");
}

TEST_F(TextEntryTest, AutoProgressPasteSpillsIntoTheNextEntryAndRestoresTheClipboard) {
    auto* second = MakeEntry("second", 10, 50, 200, 24);
    m_entry->SetTabPosition(1);
    second->SetTabPosition(2);
    m_entry->SetCharLimit(3);
    m_entry->SetAdvanceWhenFull(true);
    Frame();
    Focus(m_entry);
    const std::u16string clip = u"12345";
    m_engine.system.SetClipboardText(clip.data(), static_cast<int32_t>(clip.size()));
    // The first entry takes "123" and is full, the focus moves on and the rest, "45", goes into
    // the second. Afterwards the clipboard holds all five characters again, not just the rest.
    Chord(tessel::KEY_LCONTROL, tessel::KEY_V);
    EXPECT_EQ(Text(m_entry), u"123");
    EXPECT_EQ(Text(second), u"45");
    EXPECT_EQ(m_engine.system.Clipboard(), clip);
    EXPECT_EQ(m_engine.input.GetFocus(), second->GetHandle());
}

// ---- Settings and requests ----

TEST_F(TextEntryTest, SettingsRoundTripAndDescription) {
    KeyValues* in = new KeyValues("entry");
    in->SetInt("textHidden", 1);
    in->SetInt("editable", 0);
    in->SetInt("maxchars", 12);
    in->SetInt("NumericInputOnly", 1);
    in->SetInt("unicode", 1);
    m_entry->ReadSettings(in);
    // The block is destroyed before the checks, so the entry must have taken over the values and
    // may not look back into it.
    in->Destroy();
    EXPECT_TRUE(m_entry->IsMasked());
    EXPECT_FALSE(m_entry->IsEditable());
    EXPECT_EQ(m_entry->CharLimit(), 12);
    EXPECT_TRUE(m_entry->IsNumericOnly());
    EXPECT_TRUE(m_entry->AllowsWideCharacters());

    KeyValues* out = new KeyValues("entry");
    m_entry->WriteSettings(out);
    EXPECT_EQ(out->GetInt("textHidden"), 1);
    // The default of 1 keeps a missing key from passing as the expected 0.
    EXPECT_EQ(out->GetInt("editable", 1), 0);
    EXPECT_EQ(out->GetInt("maxchars"), 12);
    EXPECT_EQ(out->GetInt("NumericInputOnly"), 1);
    EXPECT_EQ(out->GetInt("unicode"), 1);
    out->Destroy();

    // Defaults when a block names none of the keys.
    KeyValues* empty = new KeyValues("entry");
    // The entry still holds the values of the first block, so this shows that missing keys set the
    // defaults instead of leaving the old values.
    m_entry->ReadSettings(empty);
    empty->Destroy();
    EXPECT_FALSE(m_entry->IsMasked());
    EXPECT_TRUE(m_entry->IsEditable());
    EXPECT_EQ(m_entry->CharLimit(), -1);

    const std::string description = m_entry->DescribeSettings();
    const std::string tail = ", bool textHidden, bool editable, bool unicode, bool NumericInputOnly, int maxchars";
    // Only the end of the description is compared, as other settings come before it. The size
    // check keeps the subtraction below from wrapping around.
    ASSERT_GT(description.size(), tail.size());
    EXPECT_EQ(description.substr(description.size() - tail.size()), tail);

    // The factory builds the control from its class name. It is given no parent here, so the test
    // deletes it.
    tessel::Panel* made = CBuildFactoryHelper::CreateControl("TextEntry");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "TextEntry");
    delete made;
}

TEST_F(TextEntryTest, StateRequestReadsTheTextAsANumberHeldAtThe32BitEnds) {
    struct Case {
        std::u16string text;
        int32_t state;
    };
    // Reading stops at the first character that isn't a digit, so "-42x" gives -42. Numbers beyond
    // 32 bits are held at the nearest end, even with 70 digits, which no 64-bit integer could
    // hold.
    const Case cases[] = {
        {u"123", 123},
        {u"-42x", -42},
        {u"", 0},
        {u"99999999999", INT32_MAX},
        {u"-99999999999", INT32_MIN},
        {std::u16string(70, u'7'), INT32_MAX},
    };
    for (const Case& c : cases) {
        m_entry->SetText(c.text.c_str());
        KeyValues* request = new KeyValues("GetState");
        EXPECT_TRUE(m_entry->QueryValues(request));
        // No row expects 12345, so a request left without an answer fails the check.
        EXPECT_EQ(request->GetInt("state", 12345), c.state);
        request->Destroy();
    }
    m_entry->SetState(-17);
    EXPECT_EQ(Text(m_entry), u"-17");
    KeyValues* message = new KeyValues("SetState", "state", 88);
    m_entry->OnMessage(message, 0);
    message->Destroy();
    EXPECT_EQ(Text(m_entry), u"88");
}

TEST_F(TextEntryTest, TextConversionsAreBoundedAndTerminated) {
    std::u16string longText(300, u'x');
    m_entry->SetText(longText.c_str());
    KeyValues* request = new KeyValues("GetText");
    EXPECT_TRUE(m_entry->QueryValues(request));
    // The answer to the request is cut at 126 characters, although the entry holds 300.
    EXPECT_EQ(std::u16string(request->GetWString("text")), std::u16string(126, u'x'));
    request->Destroy();

    char16_t wide[4];
    // The size is given in bytes: 8 bytes are four 16-bit units, three characters and the
    // terminator.
    m_entry->GetText(wide, static_cast<int32_t>(sizeof(wide)));
    EXPECT_EQ(std::u16string(wide), u"xxx");

    // 8-bit: a character that does not fit whole is left out, a lone
    // surrogate becomes the replacement character.
    m_entry->SetText(u"a\u00e9\xd800z");
    char narrow[16];
    m_entry->GetText(narrow, 3);
    EXPECT_STREQ(narrow, "a");
    m_entry->GetText(narrow, static_cast<int32_t>(sizeof(narrow)));
    EXPECT_STREQ(narrow, "a\xc3\xa9\xef\xbf\xbdz");

    // 8-bit SetText takes at most 1023 characters.
    std::string big(5000, 'q');
    m_entry->SetText(big.c_str());
    EXPECT_EQ(m_entry->GetTextLength(), 1023);
    // The cast picks the 8-bit overload; null is taken as an empty text.
    m_entry->SetText(static_cast<const char*>(nullptr));
    EXPECT_EQ(m_entry->GetTextLength(), 0);
}

TEST_F(TextEntryTest, OutsideIndexesAndLengthsAreRefused) {
    m_entry->SetText(u"ab");
    // An index may run from 0 to the length. 10 and -1 are ignored, while 2, the length of "ab",
    // appends and 0 overwrites.
    m_entry->PutCharAt(u'z', 10);
    m_entry->PutCharAt(u'z', -1);
    EXPECT_EQ(Text(m_entry), u"ab");
    m_entry->PutCharAt(u'c', 2);
    m_entry->PutCharAt(u'A', 0);
    EXPECT_EQ(Text(m_entry), u"Abc");

    // The text stays below the line-break sentinel.
    std::u16string huge(static_cast<size_t>(TextEntry::kLineBreakSentinel) + 5, u'h');
    // SetText cuts the overlong text down to kMaxTextLength. Typing then counts as a refusal with
    // one sound, even with no character limit set, and PutCharAt can't append at the end either.
    m_entry->SetText(huge.c_str());
    EXPECT_EQ(m_entry->GetTextLength(), TextEntry::kMaxTextLength);
    Focus(m_entry);
    const size_t before = Sounds().size();
    Type(u"i");
    EXPECT_EQ(m_entry->GetTextLength(), TextEntry::kMaxTextLength);
    EXPECT_EQ(Sounds().size() - before, 1u);
    m_entry->PutCharAt(u'i', TextEntry::kMaxTextLength);
    EXPECT_EQ(m_entry->GetTextLength(), TextEntry::kMaxTextLength);
}

// ---- Blink ----

TEST_F(TextEntryTest, TheCursorBlinksWhileFocused) {
    Focus(m_entry);
    Type(u"a");
    EXPECT_FALSE(m_entry->IsBlinkHidden());
    // At 16 ms a frame this waits up to 480 ms; the bound ends the loop if the cursor never hides,
    // and the check after it then fails.
    for (int32_t i = 0; i < 30 && !m_entry->IsBlinkHidden(); ++i) Frame();
    EXPECT_TRUE(m_entry->IsBlinkHidden());
    // A keystroke shows it again.
    Type(u"b");
    EXPECT_FALSE(m_entry->IsBlinkHidden());
}
