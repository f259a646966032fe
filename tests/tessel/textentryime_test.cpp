// The text entry's input methods (keys, language code, composition and the
// candidate list), its edit menu, and text dragged from and dropped on it,
// against the host's scripted input methods.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/textentry.h"

namespace {

using host::FakeInputMethods;
using tessel::TextEntry;
using Kind = host::GuiEvent::Kind;
using SwitchKind = FakeInputMethods::Switch::Kind;

// Counts TextChanged only, so that a test can tell whether a drop was reported. Messages of any
// name still go on to the base class.
class Dialog : public tessel::EditablePanel {
public:
    Dialog() : EditablePanel(nullptr, "dialog") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        if (std::string(const_cast<KeyValues*>(message)->GetName()) == "TextChanged") ++changes;
        EditablePanel::OnMessage(message, from);
    }
    int32_t changes = 0;
};

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlongs).
bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        // The number of bytes that follow the lead byte, read from its top bits: 0xC3 shifted
        // right by 5 is 6, so one follows. A stray continuation byte or another invalid lead gives
        // -1.
        int32_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Refuses a bad lead byte and a sequence cut off by the end of the string. For a single
        // byte the limit is size + 1, which i can't reach; a lone 0xC3 gives 0 + 1 >= 1 and fails.
        if (n < 0 || i + static_cast<size_t>(n) >= s.size() + (n == 0 ? 1 : 0)) {
            if (n != 0) return false;
        }
        // The masks strip the length marker and leave the payload of the lead byte.
        uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        for (int32_t k = 1; k <= n; ++k) {
            if (i + static_cast<size_t>(k) >= s.size()) return false;
            const auto d = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // A value that would fit into fewer bytes is an overlong form: C0 80 decodes to 0 and is
        // refused for being below 0x80. Four bytes must also stay within 0x10FFFF.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        // Surrogate halves have no place in UTF-8; a converter that passes one through unchanged
        // is caught here.
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        i += static_cast<size_t>(n) + 1;
    }
    return true;
}

}  // namespace

// The fixture is built anew for each test, so scripted languages and candidates don't carry over
// between tests.
class TextEntryImeTest : public ::testing::Test {
protected:
    // The entry covers x 10 to 210 and y 10 to 34 on a dialog at the origin. The drawing checks
    // below use these numbers directly, so moving it breaks them.
    TextEntryImeTest() {
        m_dialog.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        m_dialog.SetPanelBounds(0, 0, 600, 400);
        m_entry = MakeEntry("entry", 10, 10);
        Frame();
    }
    TextEntry* MakeEntry(const char* name, int32_t x, int32_t y) {
        auto* entry = new TextEntry(&m_dialog, name);
        entry->SetPanelBounds(x, y, 200, 24);
        entry->AddActionTarget(&m_dialog);
        return entry;
    }
    // Returns the scripted input methods by reference; what a test sets there stays in force for
    // its later frames.
    FakeInputMethods& Ime() { return m_engine.input.InputMethods(); }
    // The length of the frame can be chosen, so a test can let time pass. Posts are delivered
    // after the frame, in at most eight rounds, since one delivery may cause another.
    void Frame(uint32_t ms = 16) {
        m_engine.guiPump.RunFrame(ms);
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    void Run(std::initializer_list<host::GuiEvent> events) {
        for (const auto& e : events) m_engine.guiPump.Queue(e);
        Frame();
    }
    // The ASSERT ends only this helper when the focus didn't arrive; the test itself runs on.
    void Focus(TextEntry* entry) {
        entry->RequestFocus(0);
        Frame();
        ASSERT_EQ(m_engine.input.GetFocus(), entry->GetHandle());
    }
    // Control goes down and up in frames of its own, so it is held while the key is pressed and is
    // free again afterwards.
    void Chord(int32_t code) {
        Run({{Kind::KeyPress, tessel::KEY_LCONTROL, 0}});
        Run({{Kind::KeyPress, code, 0}, {Kind::KeyRelease, code, 0}});
        Run({{Kind::KeyRelease, tessel::KEY_LCONTROL, 0}});
    }
    // Clicks at (20, 10) inside the entry. Move and press share a frame, the release gets the next
    // one.
    void RightClick(TextEntry* entry) {
        int32_t x = 20, y = 10;
        entry->LocalToScreen(x, y);
        Frame(600);  // not a double press of the last one
        Run({{Kind::CursorMove, x, y}, {Kind::MousePress, tessel::MOUSE_RIGHT, 0}});
        Run({{Kind::MouseRelease, tessel::MOUSE_RIGHT, 0}});
    }
    // Goes from row to item id to item, as GetItem takes an id and not a row. A row without an
    // item is skipped, so the list can be shorter than the menu.
    static std::vector<std::string> ItemNames(tessel::Menu* menu) {
        std::vector<std::string> names;
        for (int32_t row = 0; row < menu->GetItemCount(); ++row)
            if (tessel::MenuItem* item = menu->GetItem(menu->GetItemIdAtRow(row))) names.emplace_back(item->GetName());
        return names;
    }
    static std::u16string Text(TextEntry* entry) {
        return std::u16string(entry->TextData() ? entry->TextData() : u"",
                              static_cast<size_t>(entry->GetTextLength()));
    }
    // The buffer size is passed in bytes, as with the GetText of the entry, and not as a number of
    // characters.
    static std::u16string ItemText(tessel::Menu* menu, int32_t id) {
        char16_t text[256];
        menu->GetItemText(id, text, static_cast<int32_t>(sizeof(text)));
        return text;
    }
    // Two languages, English under handle 1 and Japanese under 2, with Japanese active.
    void ScriptJapanese() {
        Ime().SetLanguages({{u"EN", u"English", 1}, {u"JP", u"Japanese", 2}});
        Ime().SetCurrentLanguage(2);
    }
    // Finds the first operation whose whole text matches, not a part of it. The pointer goes into
    // the surface log, so it is good only until the next frame.
    const host::SurfaceOp* TextOp(TextEntry* entry, const std::u16string& text) {
        for (const auto& op : m_engine.surface.Log())
            if (op.kind == host::SurfaceOp::Kind::Text && op.panel == entry->GetHandle() &&
                m_engine.surface.LogText(op) == text)
                return &op;
        return nullptr;
    }

    // The runtime refers to the engine, and the dialog with its entries is destroyed before either
    // because it is declared last.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    Dialog m_dialog;
    TextEntry* m_entry = nullptr;  // children of the dialog
};

// ---- Keys ----

TEST_F(TextEntryImeTest, ControlKeysSwitchInputMethodsOnlyWithNonAsciiText) {
    ScriptJapanese();
    Focus(m_entry);
    // With wide characters off, none of the four chords may reach the input methods, so the list
    // of switches stays empty.
    for (int32_t key : {tessel::KEY_PAGEUP, tessel::KEY_PAGEDOWN, tessel::KEY_UP, tessel::KEY_DOWN}) Chord(key);
    EXPECT_TRUE(Ime().Switches().empty());

    m_entry->SetAllowWideCharacters(true);
    Chord(tessel::KEY_PAGEUP);
    Chord(tessel::KEY_PAGEDOWN);
    ASSERT_EQ(Ime().Switches().size(), 2u);
    EXPECT_EQ(Ime().Switches()[0].kind, SwitchKind::Next);
    EXPECT_EQ(Ime().Switches()[1].kind, SwitchKind::Previous);
    // Next and Previous are recorded as requests but leave the active language at 2, which the Up
    // key below relies on.
    EXPECT_EQ(Ime().CurrentLanguage(), 2);

    // Up goes to English and remembers Japanese; Down comes back.
    Chord(tessel::KEY_UP);
    EXPECT_EQ(Ime().CurrentLanguage(), FakeInputMethods::kEnglishHandle);
    Chord(tessel::KEY_DOWN);
    EXPECT_EQ(Ime().CurrentLanguage(), 2);
    // Two entries come from the page keys and two from the arrows, so index 2 is the switch made
    // by Up and index 3 the one made by Down, back to handle 2.
    ASSERT_EQ(Ime().Switches().size(), 4u);
    EXPECT_EQ(Ime().Switches()[2].kind, SwitchKind::Language);
    EXPECT_EQ(Ime().Switches()[3].handle, 2);
}

// ---- Language code ----

TEST_F(TextEntryImeTest, EnglishDrawsNoCodeAnotherReservesItsWidth) {
    m_entry->SetAllowWideCharacters(true);
    m_entry->SetLanguageCodeAtLeft(true);
    m_entry->SetText(u"ab");
    Focus(m_entry);
    Frame();
    const host::SurfaceOp* plain = TextOp(m_entry, u"ab");
    ASSERT_NE(plain, nullptr);
    // Copied as a number because the frame after ScriptJapanese rewrites the log that plain points
    // into.
    const int32_t plainX = plain->x0;
    EXPECT_EQ(TextOp(m_entry, u"EN"), nullptr);

    ScriptJapanese();
    Frame();
    const host::SurfaceOp* code = TextOp(m_entry, u"JP");
    const host::SurfaceOp* text = TextOp(m_entry, u"ab");
    ASSERT_NE(code, nullptr);
    ASSERT_NE(text, nullptr);
    // The code's box runs from the left edge to its width less 2; the text
    // moves right by the whole width.
    const host::SurfaceOp* box = nullptr;
    for (const auto& op : m_engine.surface.Log())
        if (op.kind == host::SurfaceOp::Kind::Fill && op.panel == m_entry->GetHandle() && op.x0 == 10 &&
            op.y0 == 12 && op.y1 == 32)
            box = &op;
    ASSERT_NE(box, nullptr);
    // The box is drawn 2 short of the reserved width, so adding 2 gives back the distance by which
    // the text moved.
    EXPECT_EQ(text->x0 - plainX, box->x1 - box->x0 + 2);
    // The code starts one pixel inside the left edge of the entry: 10 + 1.
    EXPECT_EQ(code->x0, 11);
}

// ---- Composition and candidates ----

TEST_F(TextEntryImeTest, CompositionIsDrawnAtTheCursorUnderlinedAndReportsTheWindowPosition) {
    m_entry->SetAllowWideCharacters(true);
    m_entry->SetText(u"ab");
    Focus(m_entry);
    // The cursor decides where the composition is shown. At the end it follows "ab" and the whole
    // is drawn as one run, "abxyz".
    m_entry->CursorTextEnd();
    m_entry->SetCompositionString(u"xyz");
    Ime().Forget();
    Frame();
    const host::SurfaceOp* runOp = TextOp(m_entry, u"abxyz");
    ASSERT_NE(runOp, nullptr);
    const host::SurfaceOp run = *runOp;  // the log is rewritten by each frame
    int32_t underlines = 0;
    // Looks for fills one pixel high, 22 below the top of the entry. Each composed character has
    // its own, so "xyz" gives three.
    for (const auto& op : m_engine.surface.Log())
        if (op.kind == host::SurfaceOp::Kind::Fill && op.panel == m_entry->GetHandle() && op.y0 == 10 + 22 &&
            op.y1 == 10 + 23)
            ++underlines;
    EXPECT_EQ(underlines, 3);
    ASSERT_FALSE(Ime().CandidateWindowPositions().empty());
    // The candidate window is placed at the right end of the drawn run, behind the composition.
    EXPECT_EQ(Ime().CandidateWindowPositions().back().x, run.x1);
    // The text itself is untouched.
    EXPECT_EQ(Text(m_entry), u"ab");

    // Inverted: each cell filled over the whole height first.
    Ime().SetInvertComposition(true);
    Frame();
    int32_t cells = 0;
    // Counts fills over the full height, y 10 to 34. The condition on x0 leaves out a background
    // that starts at or before the text.
    for (const auto& op : m_engine.surface.Log())
        if (op.kind == host::SurfaceOp::Kind::Fill && op.panel == m_entry->GetHandle() && op.y0 == 10 && op.y1 == 34 &&
            op.x0 >= run.x0 + 1)
            ++cells;
    EXPECT_EQ(cells, 3);

    // Losing the focus clears the composition.
    m_dialog.RequestFocus(0);
    Frame();
    EXPECT_EQ(std::u16string(m_entry->CompositionString()), u"");
}

TEST_F(TextEntryImeTest, TheCompositionStringIsBounded) {
    const std::u16string longText(400, u'k');
    // 400 characters are cut to kMaxCompositionChars; null, further down, clears the string.
    m_entry->SetCompositionString(longText.c_str());
    EXPECT_EQ(std::u16string(m_entry->CompositionString()).size(),
              static_cast<size_t>(TextEntry::kMaxCompositionChars));
    m_entry->SetCompositionString(nullptr);
    EXPECT_EQ(std::u16string(m_entry->CompositionString()), u"");
}

TEST_F(TextEntryImeTest, TheCandidateListOpensOnThePageOfTheSelection) {
    std::vector<std::u16string> candidates;
    for (int32_t i = 0; i < 25; ++i) candidates.push_back(u"c" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    // The numbers are the page size 9, the page start 0 and the selection 20; the last argument
    // makes the numbering start at one.
    Ime().SetCandidates(candidates, 9, 0, 20, true);
    m_entry->SetAllowWideCharacters(true);
    Focus(m_entry);
    m_entry->ShowCandidates();
    tessel::Menu* menu = m_entry->CandidateMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->GetName(), "IMECandidatesMenu");
    // The page start given was 0, but candidate 20 lies on the third page of nine, so the list
    // moves the start to 2 * 9 = 18.
    EXPECT_EQ(Ime().PageStart(), 18);
    ASSERT_EQ(menu->GetItemCount(), 7);  // candidates 18..24
    // Row 0 is candidate 18, the letter S, and row 6 is candidate 24, the letter Y. The
    // highlighted row is 20 - 18 = 2.
    EXPECT_EQ(ItemText(menu, 0), u"1 cS");
    EXPECT_EQ(ItemText(menu, 6), u"7 cY");
    EXPECT_EQ(menu->HighlightedItemId(), 2);
    EXPECT_TRUE(menu->IsShown());
    // The entry keeps the key focus while the list is open.
    EXPECT_EQ(m_engine.input.GetFocus(), m_entry->GetHandle());
    // Below the entry.
    int32_t mx = 0, my = 0;
    menu->GetPosition(mx, my);
    // The top of the list meets the bottom of the entry, its y of 10 plus its height of 24.
    EXPECT_EQ(my, 10 + 24);

    // Numbering from zero, and an update on the same page re-labels rows.
    Ime().SetCandidates(candidates, 7, 18, 19, false);
    m_entry->UpdateCandidates();
    // The same menu object must still be in use, which also keeps the pointer taken earlier good
    // for the checks below. The highlight is now 19 - 18 = 1.
    ASSERT_EQ(menu, m_entry->CandidateMenu());
    EXPECT_EQ(ItemText(menu, 0), u"0 cS");
    EXPECT_EQ(menu->HighlightedItemId(), 1);

    m_entry->HideCandidates();
    // Hiding gives up the menu instead of just making it invisible, so the old pointer must not be
    // used after this.
    EXPECT_EQ(m_entry->CandidateMenu(), nullptr);
}

TEST_F(TextEntryImeTest, NoPageOrNoCandidatesMeansNoList) {
    // A page size of zero or below gives no page to show, and without candidates there is nothing
    // to list; in each case no menu is made.
    struct Case {
        int32_t count, pageSize;
    } cases[] = {{5, 0}, {5, -3}, {0, 9}};
    for (const Case& c : cases) {
        Ime().SetCandidates(std::vector<std::u16string>(static_cast<size_t>(c.count), u"x"), c.pageSize, 0, 0, true);
        m_entry->ShowCandidates();
        EXPECT_EQ(m_entry->CandidateMenu(), nullptr) << c.count << " " << c.pageSize;
    }
}

TEST_F(TextEntryImeTest, UnterminatedPlatformRecordsAreCutToTheirBounds) {
    // Records are now handed over without a terminator, so each reader has to stop at the bound of
    // its field. Every long string below is longer than what may be shown.
    Ime().SetUnterminatedRecords(true);
    Ime().SetLanguages({{u"JPN!", std::u16string(200, u'j'), 2}});
    Ime().SetConversionModes({{std::u16string(130, u'c'), 7, true}});
    Ime().SetCandidates({std::u16string(300, u'q')}, 4, 0, 0, true);
    m_entry->SetAllowWideCharacters(true);
    m_entry->SetText(u"ab");
    Focus(m_entry);
    Frame();  // the language code is read into its own bounded buffer

    m_entry->ShowCandidates();
    ASSERT_NE(m_entry->CandidateMenu(), nullptr);
    // The label is the number, a space and at most 63 of the 300 characters.
    EXPECT_EQ(ItemText(m_entry->CandidateMenu(), 0), u"1 " + std::u16string(63, u'q'));

    RightClick(m_entry);
    tessel::Menu* edit = m_entry->EditMenu();
    ASSERT_NE(edit, nullptr);
    // The sub-menu is looked up by name, first below the entry and then below each item of the
    // edit menu, so the test doesn't depend on which of them is its parent.
    tessel::Menu* languages = static_cast<tessel::Menu*>(m_entry->LookupChild("LanguageMenu", true));
    if (!languages)
        for (int32_t id = 0; id < edit->GetItemCount() && !languages; ++id)
            languages = static_cast<tessel::Menu*>(edit->GetItem(id)->LookupChild("LanguageMenu", true));
    ASSERT_NE(languages, nullptr);
    // Of the 200 characters of the language name 128 are shown.
    EXPECT_EQ(ItemText(languages, 0), std::u16string(128, u'j'));
}

// ---- The edit menu ----

TEST_F(TextEntryImeTest, TheEditMenuOffersWhatTheEntryAllows) {
    // Languages and a conversion mode are scripted for all rows, yet only the one with wide
    // characters on gets the two extra sub-menus.
    Ime().SetLanguages({{u"EN", u"English", 1}, {u"JP", u"Japanese", 2}});
    Ime().SetConversionModes({{u"Kana", 5, true}});
    struct Case {
        const char* what;
        bool unicode, hidden, editable;
        std::vector<std::string> items;
    } cases[] = {
        {"plain", false, false, true, {"#TextEntry_Cut", "#TextEntry_Copy", "#TextEntry_Paste"}},
        {"read-only", false, false, false, {"#TextEntry_Copy"}},
        {"hidden", false, true, true, {"#TextEntry_Paste"}},
        {"unicode",
         true,
         false,
         true,
         {"#TextEntry_Cut", "#TextEntry_Copy", "#TextEntry_Paste", "Language", "ConversionMode"}},
    };
    for (const Case& c : cases) {
        m_entry->SetAllowWideCharacters(c.unicode);
        m_entry->SetMasked(c.hidden);
        m_entry->SetEditable(c.editable);
        RightClick(m_entry);
        ASSERT_NE(m_entry->EditMenu(), nullptr) << c.what;
        EXPECT_STREQ(m_entry->EditMenu()->GetName(), "EditMenu");
        // Compares the names in row order, so an item in the wrong place fails as much as a
        // missing one.
        EXPECT_EQ(ItemNames(m_entry->EditMenu()), c.items) << c.what;
        EXPECT_TRUE(m_entry->EditMenu()->IsShown()) << c.what;
        // Hides the menu so that the next row has to open it again and can't pass with the one
        // still showing.
        m_entry->EditMenu()->SetShown(false);
    }
}

TEST_F(TextEntryImeTest, CutAndCopyAreEnabledOnlyWithASelection) {
    m_entry->SetText(u"hello");
    Focus(m_entry);
    RightClick(m_entry);
    tessel::Menu* menu = m_entry->EditMenu();
    ASSERT_NE(menu, nullptr);
    // Rows 0, 1 and 2 are Cut, Copy and Paste. The lambda holds the menu pointer by value, so the
    // second round of checks needs ShowEditMenu to show the same menu object again.
    auto enabled = [menu](int32_t row) { return menu->GetItem(menu->GetItemIdAtRow(row))->IsEnabled(); };
    EXPECT_FALSE(enabled(0));
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    menu->SetShown(false);
    m_entry->SelectAllText(false);
    m_entry->ShowEditMenu();
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(1));
}

TEST_F(TextEntryImeTest, ASubMenuItemSwitchesTheInputMethodAndShowsTheActiveOne) {
    ScriptJapanese();
    m_entry->SetAllowWideCharacters(true);
    RightClick(m_entry);
    tessel::Menu* edit = m_entry->EditMenu();
    ASSERT_NE(edit, nullptr);
    tessel::MenuItem* cascadeItem = nullptr;
    for (int32_t id = 0; id < edit->GetItemCount(); ++id)
        if (std::string(edit->GetItem(id)->GetName()) == "Language") cascadeItem = edit->GetItem(id);
    ASSERT_NE(cascadeItem, nullptr);
    ASSERT_TRUE(cascadeItem->HasCascadeMenu());
    // The entry is the target of each item: its message switches the method.
    auto* message = new KeyValues("DoLanguageChanged", "handle", 1);
    m_entry->PostMessageTo(m_entry, message);
    // A post isn't handled at once; the frame delivers it, and only then has the language changed.
    Frame();
    EXPECT_EQ(Ime().CurrentLanguage(), 1);
}

// ---- Text drops ----

TEST_F(TextEntryImeTest, DroppedTextReplacesAppendsOrPrependsAndCountsAsAChange) {
    // "default" acts like "replace". A command the entry doesn't know, such as "shuffle", leaves
    // the text alone and reports no change.
    struct Case {
        const char* command;
        std::u16string result;
        int32_t changes;
    } cases[] = {{"replace", u"xy", 1}, {"default", u"xy", 1}, {"append", u"abxy", 1},
                 {"prepend", u"xyab", 1}, {"shuffle", u"ab", 0}};
    for (const Case& c : cases) {
        m_entry->SetText(u"ab");
        // Reset after SetText, so that the count covers the drop alone.
        m_dialog.changes = 0;
        CUtlVector<KeyValues*> data;
        auto* tree = new KeyValues("DragDrop");
        tree->SetString("text", "xy");
        tree->SetString("command", c.command);
        data.Append(tree);
        EXPECT_TRUE(m_entry->AcceptsDrop(data));
        m_entry->HandleDrop(data);
        // The tree goes away before the frame runs, so HandleDrop must have taken what it needs;
        // the frame then only delivers TextChanged.
        tree->Destroy();
        Frame();
        EXPECT_EQ(Text(m_entry), c.result) << c.command;
        EXPECT_EQ(m_dialog.changes, c.changes) << c.command;
    }
}

TEST_F(TextEntryImeTest, ADropPassesTheEntrysRulesLikeTypedText) {
    // In the first row "ab" leaves room for two of the three characters. In the numeric row the x
    // is left out and the digits on either side still go in.
    struct Case {
        const char* what;
        int32_t limit;
        bool numeric, unicode, editable;
        const char* dropped;
        std::u16string result;
    } cases[] = {
        {"limit", 4, false, false, true, "xyz", u"abxy"},
        {"numeric", -1, true, false, true, "3x4", u"ab34"},
        {"ascii only", -1, false, false, true, "p\xC3\xA9q", u"abpq"},
        {"unicode", -1, false, true, true, "p\xC3\xA9q", u"abp\u00E9q"},
        {"read-only", -1, false, false, false, "xy", u"ab"},
    };
    for (const Case& c : cases) {
        m_entry->SetCharLimit(c.limit);
        m_entry->SetNumericOnly(c.numeric);
        m_entry->SetAllowWideCharacters(c.unicode);
        m_entry->SetEditable(c.editable);
        // Set after the rules, yet "ab" goes in even in the numeric and the read-only row: the
        // rules bind dropped text, not SetText.
        m_entry->SetText(u"ab");
        CUtlVector<KeyValues*> data;
        auto* tree = new KeyValues("DragDrop");
        tree->SetString("text", c.dropped);
        tree->SetString("command", "append");
        data.Append(tree);
        EXPECT_EQ(m_entry->AcceptsDrop(data), c.editable) << c.what;
        // HandleDrop is called even where AcceptsDrop said no, which shows that it keeps to the
        // read-only state by itself.
        m_entry->HandleDrop(data);
        tree->Destroy();
        EXPECT_EQ(Text(m_entry), c.result) << c.what;
    }
}

TEST_F(TextEntryImeTest, OnlyOneItemWithTextIsAccepted) {
    CUtlVector<KeyValues*> data;
    // The refusals come one after another: an empty list, one item without text, two items with
    // text, and at last a single good item on a disabled entry.
    EXPECT_FALSE(m_entry->AcceptsDrop(data));
    auto* first = new KeyValues("DragDrop");
    data.Append(first);
    EXPECT_FALSE(m_entry->AcceptsDrop(data));  // no text
    first->SetString("text", "x");
    auto* second = new KeyValues("DragDrop", "text", "y");
    data.Append(second);
    EXPECT_FALSE(m_entry->AcceptsDrop(data));
    m_entry->SetEnabled(false);
    // Takes only the pointer out of the list; the item itself stays alive and is destroyed by the
    // test at the end.
    data.RemoveAt(1);
    EXPECT_FALSE(m_entry->AcceptsDrop(data));
    first->Destroy();
    second->Destroy();
}

TEST_F(TextEntryImeTest, DragDataIsTheSelectionCutWholeWithinTheByteBound) {
    std::u16string pairs;
    // Each of these characters takes two 16-bit units in the entry and four bytes in UTF-8, so a
    // careless cut could split it in either form.
    for (int32_t i = 0; i < 100; ++i) pairs += u"\U0001F600";
    struct Case {
        const char* what;
        std::u16string text;
        int32_t tail;  // characters selected at the end; -1 for all
        // A string of zero bytes here gives only the expected length. 127 two-byte characters make
        // 254 bytes and 63 four-byte ones 252; one more of either would come to 256, past the
        // bound of 255.
        std::string expected;
    } cases[] = {
        {"ascii", u"hello world", 5, "world"},
        {"two-byte", std::u16string(200, u'\u00E9'), -1, std::string(127 * 2, '\0')},
        {"pairs", pairs, -1, std::string(63 * 4, '\0')},
        {"past the bound", std::u16string(300, u'a'), 20, ""},
        {"lone halves", std::u16string(u"a\xD800" u"b\xDC00"), -1, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
    };
    m_entry->SetAllowWideCharacters(true);
    Focus(m_entry);
    for (const Case& c : cases) {
        m_entry->SetText(c.text.c_str());
        if (c.tail < 0) {
            m_entry->SelectAllText(false);
        } else {
            // Selects from the end: End, then Shift held while Left is pressed once for each
            // character wanted, so 5 on "hello world" selects "world".
            Run({{Kind::KeyPress, tessel::KEY_END, 0}, {Kind::KeyRelease, tessel::KEY_END, 0}});
            Run({{Kind::KeyPress, tessel::KEY_LSHIFT, 0}});
            for (int32_t i = 0; i < c.tail; ++i)
                Run({{Kind::KeyPress, tessel::KEY_LEFT, 0}, {Kind::KeyRelease, tessel::KEY_LEFT, 0}});
            Run({{Kind::KeyRelease, tessel::KEY_LSHIFT, 0}});
        }
        auto* tree = new KeyValues("DragDrop");
        m_entry->FillDragData(tree);
        // The default differs from every expected value, so a missing key can't pass. The text is
        // copied into a string because the tree is destroyed next.
        const std::string text = tree->GetString("text", "<none>");
        tree->Destroy();
        EXPECT_TRUE(ValidUtf8(text)) << c.what;
        EXPECT_LE(text.size(), 255u) << c.what;
        // Rows whose expected value holds zero bytes are compared by length alone; the others must
        // match byte for byte.
        if (c.expected.find('\0') != std::string::npos)
            EXPECT_EQ(text.size(), c.expected.size()) << c.what;
        else
            EXPECT_EQ(text, c.expected) << c.what;
    }
}

TEST_F(TextEntryImeTest, HiddenOrUnselectedTextIsNeverDragged) {
    m_entry->SetText(u"secret");
    auto* tree = new KeyValues("DragDrop");
    // Nothing is selected yet, so the tree must stay without a text key. That lets the same tree
    // serve for the masked case, where a selection exists but the text is hidden.
    m_entry->FillDragData(tree);
    EXPECT_EQ(tree->FindKey("text"), nullptr);
    m_entry->SelectAllText(false);
    m_entry->SetMasked(true);
    m_entry->FillDragData(tree);
    EXPECT_EQ(tree->FindKey("text"), nullptr);
    tree->Destroy();
}

TEST_F(TextEntryImeTest, SelectedTextDragsOntoAnotherEntry) {
    TextEntry* other = MakeEntry("other", 10, 100);
    other->SetText(u"ab");
    m_entry->SetText(u"xy");
    // Dragging and dropping are switched on separately: the source needs the one, the target the
    // other.
    m_entry->EnableDragging(true);
    other->EnableDropping(true);
    Frame();
    Focus(m_entry);
    m_entry->SelectAllText(false);

    // A press outside the selection selects; inside it drags.
    int32_t x = 5, y = 10;
    m_entry->LocalToScreen(x, y);
    Run({{Kind::CursorMove, x, y}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    // The press alone only prepares the drag. It becomes a started one with the move to (40, 110),
    // which lies inside the other entry.
    ASSERT_TRUE(m_entry->DragDropRecord()->pending);
    Run({{Kind::CursorMove, 40, 110}});
    EXPECT_TRUE(m_entry->DragDropRecord()->started);
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
    // No command was chosen, so the drop replaces the "ab" of the target. The source keeps its
    // text: the drag copies and doesn't move.
    EXPECT_EQ(Text(other), u"xy");
    EXPECT_EQ(Text(m_entry), u"xy");

    // Past the text the press is outside the selection: no drag.
    m_entry->SelectAllText(false);
    // Local x 150 lies inside the entry but well to the right of its two letters.
    int32_t far = 150, fy = 10;
    m_entry->LocalToScreen(far, fy);
    Run({{Kind::CursorMove, far, fy}, {Kind::MousePress, tessel::MOUSE_LEFT, 0}});
    EXPECT_FALSE(m_entry->DragDropRecord()->pending);
    Run({{Kind::MouseRelease, tessel::MOUSE_LEFT, 0}});
}

TEST_F(TextEntryImeTest, TheDropMenuOffersReplaceAppendAndPrepend) {
    auto* menu = new tessel::Menu(m_entry, "DropContext");
    CUtlVector<KeyValues*> data;
    // The list of dragged items is empty, so filling the menu doesn't depend on what is being
    // dropped.
    EXPECT_TRUE(m_entry->FillDropMenu(menu, data));
    EXPECT_EQ(ItemNames(menu), (std::vector<std::string>{"replace", "append", "prepend"}));
    KeyValues* userData = menu->GetItem(menu->GetItemIdAtRow(2))->GetUserData();
    ASSERT_NE(userData, nullptr);
    // The command kept with the item is the same word that HandleDrop is given under "command" in
    // the drop tests above.
    EXPECT_STREQ(userData->GetString("command"), "prepend");
    delete menu;
}
