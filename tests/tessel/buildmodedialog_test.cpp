// The layout editor window: its controls and their places, the field rows a
// control's description gives, applying (and refusing) edits, the file and
// new-control selectors, undo, copy and paste, saving, variables, help and
// the navigation lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/buildgroup.h"
#include "tessel/buildmodedialog.h"
#include "tessel/button.h"
#include "tessel/combobox.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/menu.h"
#include "tessel/menubutton.h"
#include "tessel/messagebox.h"

namespace {

using tessel::BuildGroup;
using tessel::BuildModeDialog;
using tessel::EditablePanel;
using tessel::Panel;

// A 400 x 300 panel with a label "Title" and a panel "Other", in build mode
// with its editor open; the layout files live in a sandbox.
class EditorTest : public ::testing::Test {
protected:
    // The random number in the directory name keeps two runs at once from sharing layout files.
    EditorTest() {
        m_dir = std::filesystem::temp_directory_path() / ("qm_editor_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_dir / "ui");
        // With the engine's file system rooted here, a name such as "ui/one.res" means the same
        // file to Write and to the toolkit.
        m_engine.fileSystem.SetRoot(m_dir.string());
        m_panel = std::make_unique<EditablePanel>(nullptr, "dialog");
        m_panel->ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        // The offset (100, 50) matters to the tests that place controls by cursor: they add it to
        // the place they expect inside the panel.
        m_panel->SetRect(100, 50, 400, 300);
        m_title = new tessel::Label(m_panel.get(), "Title", "hello");
        m_title->SetRect(10, 10, 80, 20);
        m_other = new Panel(m_panel.get(), "Other");
        m_other->SetRect(10, 50, 80, 20);
        // The record of shown message boxes outlives a single test, so it is cleared here; the
        // tests compare ShownCount with absolute numbers.
        tessel::MessageBox::ResetShownRecord();
    }
    ~EditorTest() override {
        // The panel goes first, while the engine and the GUI runtime it was built on still exist
        // and before its files are removed.
        m_panel.reset();
        std::error_code ignored;
        // The overload with an error code reports a failed removal instead of throwing, which a
        // destructor must not let out.
        std::filesystem::remove_all(m_dir, ignored);
    }

    // Binary mode writes the text byte for byte. The stream is a temporary, closed at the end of
    // the statement, so the file can be read on the very next line. Only the "ui" folder exists in
    // the sandbox; a name in another folder would need it created first.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    // Enters build mode, fetches the window the group made and delivers the messages its opening
    // posted. Tests that leave build mode and come back call this again, because it also replaces
    // m_editor, which would otherwise point to the earlier window.
    void Open() {
        m_panel->EnableBuildMode();
        m_editor = static_cast<BuildModeDialog*>(Group()->GetBuildDialog());
        ASSERT_NE(m_editor, nullptr);
        Deliver();
    }
    BuildGroup* Group() { return m_panel->BuildGroupOf(); }
    // Delivering a message can post further ones, so this goes round until none are pending. The
    // limit of eight rounds ends the loop even if a post is not yet due or messages keep causing
    // new ones.
    void Deliver() {
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    // Selects a control as a click on it would.
    void Select(Panel* panel) {
        // The panel is handed to the group directly, so the cursor need not be over it. The
        // selection reaches the editor's rows only once the posted messages are delivered, hence
        // the Deliver after the release.
        Group()->MousePressed(tessel::MOUSE_LEFT, panel);
        Group()->MouseReleased(tessel::MOUSE_LEFT, panel);
        Deliver();
    }
    // Gives the first row with this field name, or -1 if there is none. Rows depend on the
    // selected control, so an index must be looked up again after each Select rather than kept.
    int32_t RowOf(const char* field) {
        for (int32_t i = 0; i < m_editor->RowCount(); ++i)
            if (std::string(m_editor->RowFieldName(i)) == field) return i;
        return -1;
    }
    // The field must be one the selected control has; RowOf's -1 would be passed straight on to
    // the editor.
    std::string RowText(const char* field) {
        char text[256];
        m_editor->RowText(RowOf(field), text, sizeof text);
        return text;
    }
    // Changes only the text in the row. Nothing reaches the control until the test applies it, by
    // a command, the Enter key, a change notice or a loss of focus. Choice rows pass the cast too,
    // since a combo box is a text entry.
    void SetRowText(const char* field, const char* text) {
        auto* entry = dynamic_cast<tessel::TextEntry*>(m_editor->RowControl(RowOf(field)));
        ASSERT_NE(entry, nullptr) << field;
        entry->SetText(text);
    }
    // Looks among the editor window's controls, not those of the panel being edited; for the
    // latter the tests ask m_panel or the group.
    Panel* Child(const char* name) { return m_editor->LookupChild(name, true); }
    bool Enabled(const char* name) { return Child(name)->IsEnabled(); }
    // Counts the children of the edited panel. Tests compare it with a count taken after Open, so
    // they don't depend on what else the panel holds by then.
    int32_t ChildCount() { return m_panel->GetChildCount(); }

    host::FakeEngine m_engine;
    // Built from m_engine, so it must be declared after it; members are destroyed in reverse
    // order, which ends the runtime before the engine.
    qmtest::GuiRuntime m_gui{m_engine};
    std::filesystem::path m_dir;
    std::unique_ptr<EditablePanel> m_panel;
    // Plain pointers to children of m_panel: the fixture never deletes them, and they must not be
    // used once the panel is gone.
    tessel::Label* m_title;
    Panel* m_other;
    // Null until Open, and stale once build mode has been left and the deferred deletes have run,
    // until the next Open sets it again.
    BuildModeDialog* m_editor = nullptr;
};

// ---- The window ----

TEST_F(EditorTest, WindowHoldsItsControlsInTheirPlaces) {
    Open();
    EXPECT_STREQ(m_editor->GetName(), "BuildModeDialog");
    int32_t minWide, minTall;
    m_editor->GetMinimumSize(minWide, minTall);
    EXPECT_EQ(minWide, 300);
    EXPECT_EQ(minTall, 256);
    EXPECT_EQ(m_editor->GetWidth(), 300);
    EXPECT_EQ(m_editor->GetHeight(), 420);
    // Forces the layout now, at 300 x 420, so the rectangles read below are settled without
    // running a frame.
    m_editor->DoLayout();

    // The places fit the 300 x 420 window: full-width controls are 300 - 2 * 16 = 268 wide, and
    // the bottom buttons stand 6 apart, as Save ends at 76 + 64 = 140 and Exit starts at 146. They
    // end at 386 + 18 = 404, 16 above the lower edge.
    struct Case {
        const char* name;
        int32_t x, y, wide, tall;
    } const cases[] = {
        {"FileSelectionCombo", 16, 40, 268, 18},
        {"StatusLabel", 16, 62, 268, 18},
        {"BuildModeControls", 16, 84, 268, 191},
        {"ApplyButton", 216, 386, 64, 18},
        {"ExitButton", 146, 386, 64, 18},
        {"SaveButton", 76, 386, 64, 18},
        {"Divider", 16, 376, 268, 2},
        {"Localization", 16, 324, 100, 18},
        {"VarsButton", 16, 298, 72, 18},
        {"DeletePanelButton", 94, 298, 64, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel* panel = Child(c.name);
        ASSERT_NE(panel, nullptr);
        int32_t x, y, wide, tall;
        panel->GetRect(x, y, wide, tall);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(wide, c.wide);
        EXPECT_EQ(tall, c.tall);
    }
    EXPECT_STREQ(m_editor->GetClassName(), "BuildModeDialog");
}

// ---- Rows ----

TEST_F(EditorTest, SelectingALabelListsTheBaseRowsThenTheLabels) {
    Open();
    // Before anything is clicked, the edited panel itself is the current one.
    EXPECT_EQ(m_editor->GetCurrentPanel(), m_panel.get());
    Select(m_title);
    ASSERT_EQ(m_editor->GetCurrentPanel(), m_title);
    // The order counts, as rows are compared by index. The first eleven, up to "tooltiptext", are
    // the base rows; the seven from "labelText" on are the label's own.
    struct Row {
        const char* name;
        int32_t type;
    } const expected[] = {
        {"fieldName", BuildModeDialog::TYPE_TEXT},   {"xpos", BuildModeDialog::TYPE_TEXT},
        {"ypos", BuildModeDialog::TYPE_TEXT},        {"wide", BuildModeDialog::TYPE_TEXT},
        {"tall", BuildModeDialog::TYPE_TEXT},        {"visible", BuildModeDialog::TYPE_TEXT},
        {"enabled", BuildModeDialog::TYPE_TEXT},     {"tabPosition", BuildModeDialog::TYPE_TEXT},
        {"pinCorner", BuildModeDialog::TYPE_CORNER}, {"autoResize", BuildModeDialog::TYPE_AUTORESIZE},
        {"tooltiptext", BuildModeDialog::TYPE_TEXT}, {"labelText", BuildModeDialog::TYPE_TEXT},
        {"associate", BuildModeDialog::TYPE_TEXT},   {"textAlignment", BuildModeDialog::TYPE_ALIGNMENT},
        {"wrap", BuildModeDialog::TYPE_TEXT},        {"dulltext", BuildModeDialog::TYPE_TEXT},
        {"brighttext", BuildModeDialog::TYPE_TEXT},  {"font", BuildModeDialog::TYPE_TEXT},
    };
    // This must stop the test on a mismatch: the loop below runs to RowCount and would read past
    // the end of the table if there were more rows than expected.
    ASSERT_EQ(m_editor->RowCount(), static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < m_editor->RowCount(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(m_editor->RowFieldName(i), expected[i].name);
        EXPECT_EQ(m_editor->RowFieldType(i), expected[i].type);
    }
    // The rows show the control's values; choices show their captions.
    EXPECT_EQ(RowText("fieldName"), "Title");
    EXPECT_EQ(RowText("xpos"), "10");
    EXPECT_EQ(RowText("wide"), "80");
    EXPECT_EQ(RowText("labelText"), "hello");
    EXPECT_EQ(RowText("pinCorner"), "0 - top-left");
    EXPECT_EQ(RowText("autoResize"), "0 - no auto-resize");
    char status[128];
    static_cast<tessel::Label*>(Child("StatusLabel"))->GetText(status, sizeof status);
    EXPECT_STREQ(status, "Label: 'Title'");

    // A plain panel has the base rows only; nothing selected, no rows.
    Select(m_other);
    // Eleven is the base part of the table above, 18 rows less the label's 7.
    EXPECT_EQ(m_editor->RowCount(), 11);
    m_editor->SetActiveControl(nullptr);
    EXPECT_EQ(m_editor->RowCount(), 0);
    static_cast<tessel::Label*>(Child("StatusLabel"))->GetText(status, sizeof status);
    EXPECT_STREQ(status, BuildModeDialog::kNothingSelected);
}

// Every text of the window is in the scheme's "DefaultVerySmall", the
// choices too once their own scheme step has run (a row's combo gets it on
// its first frame, after the window set its font).
TEST_F(EditorTest, EveryControlOfTheWindowKeepsTheSmallFontOnceSettled) {
    Open();
    Select(m_title);
    for (int frame = 0; frame < 3; ++frame) m_engine.guiPump.RunFrame(16);
    tessel::IScheme* scheme = m_engine.schemes.GetIScheme(m_editor->GetScheme());
    ASSERT_NE(scheme, nullptr);
    const auto small = scheme->GetFont("DefaultVerySmall", false);
    // These two checks give the later ones their meaning. If the small font were missing or the
    // same as "Default", a control that had fallen back to the default font would pass unnoticed.
    ASSERT_NE(small, 0u);
    ASSERT_NE(small, scheme->GetFont("Default", false));
    // Fonts are compared by name so that a failure prints readable names instead of handle
    // numbers; a handle without a name gives "(none)".
    const auto fontName = [this](uint32_t font) {
        const char* name = m_engine.surface.Fonts().Name(font);
        return std::string(name ? name : "(none)");
    };
    // Three choice rows and one plain text row, so both kinds of row control are covered.
    for (const char* field : {"pinCorner", "autoResize", "textAlignment", "xpos"}) {
        SCOPED_TRACE(field);
        auto* entry = dynamic_cast<tessel::TextEntry*>(m_editor->RowControl(RowOf(field)));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(fontName(entry->GetFont()), fontName(small));
    }
    auto* files = dynamic_cast<tessel::ComboBox*>(Child("FileSelectionCombo"));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(fontName(files->GetFont()), fontName(small));
    // Counting the combos proves the loop met them; without it a window with no combos among its
    // direct children would pass.
    int32_t combos = 0;
    for (int32_t i = 0; i < m_editor->GetChildCount(); ++i)
        if (auto* combo = dynamic_cast<tessel::ComboBox*>(m_editor->GetChild(i))) {
            ++combos;
            SCOPED_TRACE(combo->GetClassName());
            EXPECT_EQ(fontName(combo->GetFont()), fontName(small));
        }
    // The file, new-control and two navigation selectors; the rows' choices
    // sit in the field list, checked above.
    EXPECT_EQ(combos, 4);
}

// ---- Applying ----

TEST_F(EditorTest, ApplyWritesTheRowsIntoTheControlAndEnterApplies) {
    Open();
    Select(m_title);
    // Two rows are edited before a single Apply, which must write both; the width, left alone,
    // must come through unchanged.
    SetRowText("xpos", "33");
    SetRowText("labelText", "changed");
    m_editor->Command("Apply");
    EXPECT_EQ(m_title->GetWidth(), 80);
    int32_t x, y;
    m_title->GetPosition(x, y);
    EXPECT_EQ(x, 33);
    char text[32];
    m_title->GetText(text, sizeof text);
    EXPECT_STREQ(text, "changed");
    // Once applied there is nothing left to apply, but the layout now differs from what was saved,
    // so Save is offered.
    EXPECT_FALSE(Enabled("ApplyButton"));
    EXPECT_TRUE(Enabled("SaveButton"));

    SetRowText("ypos", "44");
    m_editor->HandleKeyCodeTyped(tessel::KEY_ENTER);
    m_title->GetPosition(x, y);
    EXPECT_EQ(y, 44);

    // A choice row applies its number.
    auto* corner = static_cast<tessel::ComboBox*>(m_editor->RowControl(RowOf("pinCorner")));
    // Rows count from 0, so this is the fourth corner, and the number applied equals the row. The
    // choice has to be delivered before Apply reads it.
    corner->ActivateItemByRow(3);
    Deliver();
    m_editor->Command("Apply");
    EXPECT_EQ(m_title->GetPinCorner(), 3);
}

TEST_F(EditorTest, ANameAnotherControlUsesIsRefusedAndChangesNothing) {
    Open();
    Select(m_title);
    // Differs from the panel "Other" only in case, so the clash is found without regard to case.
    SetRowText("fieldName", "OTHER");
    // A valid edit next to the bad name: it must be dropped as well, because a refusal covers the
    // whole set of rows, not just the name.
    SetRowText("xpos", "77");
    m_editor->Command("Apply");
    ASSERT_EQ(tessel::MessageBox::ShownCount(), 1);
    tessel::MessageBox* box = tessel::MessageBox::LastShown();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->TitleText(), "Cannot Apply");
    EXPECT_STREQ(box->MessageText(), "Fieldname is not unique: OTHER\nRename it and try again.");
    EXPECT_TRUE(box->WasShownModal());
    EXPECT_EQ(box->GetParent(), nullptr);
    EXPECT_STREQ(m_title->GetName(), "Title");
    int32_t x, y;
    m_title->GetPosition(x, y);
    EXPECT_EQ(x, 10);
    // The rows show the control as it is again.
    EXPECT_EQ(RowText("fieldName"), "Title");
    EXPECT_EQ(RowText("xpos"), "10");
    EXPECT_FALSE(Enabled("ApplyButton"));
    // The box has no parent that would take it down, so the test removes it itself.
    box->DeletePanel();

    // Its own name is no clash.
    SetRowText("xpos", "12");
    m_editor->Command("Apply");
    // The count still stands at 1 from the refusal above, so no further box was shown.
    EXPECT_EQ(tessel::MessageBox::ShownCount(), 1);
    m_title->GetPosition(x, y);
    EXPECT_EQ(x, 12);
}

// Typing in a field offers Apply; with auto apply on it applies at once;
// leaving a field applies.
TEST_F(EditorTest, EditsOfferApplyAndAutoApplyOrLeavingAFieldApplies) {
    Open();
    Select(m_title);
    // Applying once first puts the button in its disabled state, so the change below is what
    // enables it.
    m_editor->Command("Apply");
    EXPECT_FALSE(Enabled("ApplyButton"));
    // The pointer is used again after an apply, so the test relies on applying to leave the row
    // controls in place instead of rebuilding them.
    Panel* xpos = m_editor->RowControl(RowOf("xpos"));
    static_cast<tessel::TextEntry*>(xpos)->SetText("21");
    // Called by hand in place of the notice a typed change would bring. With auto apply off it
    // only enables the button, and the label stays at 10.
    m_editor->OnTextChanged(xpos);
    EXPECT_TRUE(Enabled("ApplyButton"));
    int32_t x, y;
    m_title->GetPosition(x, y);
    EXPECT_EQ(x, 10);

    m_editor->SetAutoApply(true);
    // The text is still "21" from before; the same notice now writes it because auto apply is on.
    m_editor->OnTextChanged(xpos);
    m_title->GetPosition(x, y);
    EXPECT_EQ(x, 21);

    m_editor->SetAutoApply(false);
    static_cast<tessel::TextEntry*>(xpos)->SetText("22");
    // No change notice is sent for "22" and auto apply is off, so the loss of focus alone must
    // bring it into the control, by way of a posted message.
    xpos->KillFocus();
    Deliver();
    m_title->GetPosition(x, y);
    EXPECT_EQ(x, 22);
}

// ---- Files ----

TEST_F(EditorTest, TheFileSelectorListsTheRegisteredFilesAndSwitchesBetweenThem) {
    // The files differ only in the title's xpos, so 31 or 62 tells which one has been loaded.
    Write("ui/one.res", R"("one" { "Title" { "xpos" "31" } })");
    Write("ui/two.res", R"("two" { "Title" { "xpos" "62" } })");
    m_panel->LoadSettingsFile("ui/one.res");
    Open();
    auto* files = static_cast<tessel::ComboBox*>(Child("FileSelectionCombo"));
    EXPECT_EQ(files->GetItemCount(), 1);
    // With a single file there is nothing to switch to, so the selector is disabled.
    EXPECT_FALSE(files->IsEnabled());
    char text[64];
    files->GetText(text, sizeof text);
    EXPECT_STREQ(text, "ui/one.res");
    // The old window must be really gone before Open is called again: leaving build mode posts its
    // closing, Deliver carries that out, and the deferred deletes then destroy it.
    Group()->SetBuildModeEnabled(false);
    Deliver();
    m_engine.toolkit.RunDeferredDeletes();

    m_panel->RegisterLayoutFile("ui/two.res", nullptr);
    Open();
    files = static_cast<tessel::ComboBox*>(Child("FileSelectionCombo"));
    EXPECT_EQ(files->GetItemCount(), 2);
    EXPECT_TRUE(files->IsEnabled());
    // Row 1 is the second file, the one registered last. The switch itself happens in
    // OnTextChanged, which reads the choice made here.
    files->ActivateItemByRow(1);
    Deliver();
    m_editor->OnTextChanged(files);
    EXPECT_STREQ(Group()->GetSettingsFileName(), "ui/two.res");
    int32_t x, y;
    m_title->GetPosition(x, y);
    EXPECT_EQ(x, 62);
    Deliver();
    EXPECT_EQ(m_editor->GetCurrentPanel(), m_panel.get());
}

TEST_F(EditorTest, WithoutAFileTheSelectorSaysSo) {
    Open();
    char text[64];
    static_cast<tessel::ComboBox*>(Child("FileSelectionCombo"))->GetText(text, sizeof text);
    EXPECT_STREQ(text, "[ no resource file associated with dialog ]");
}

TEST_F(EditorTest, SaveWritesTheFileOrShowsTheFailure) {
    Write("ui/save.res", R"("save" { "Title" { "xpos" "10" } })");
    m_panel->LoadSettingsFile("ui/save.res");
    Open();
    Select(m_title);
    // Not applied by the test, so Save has to apply pending rows before it writes; otherwise the
    // file would keep 10 instead of 55.
    SetRowText("xpos", "55");
    m_editor->Command("Save");
    EXPECT_FALSE(Enabled("SaveButton"));
    // Read back through the engine's file system into a fresh tree, so the check sees the file and
    // not the editor's memory. Such a tree is released with Destroy, not delete.
    KeyValues* saved = new KeyValues("saved");
    ASSERT_TRUE(saved->LoadFromFile(&m_engine.fileSystem, "ui/save.res"));
    EXPECT_EQ(saved->GetInt("Title/xpos"), 55);
    saved->Destroy();
    EXPECT_EQ(tessel::MessageBox::ShownCount(), 0);

    m_engine.fileSystem.SetReadOnly("ui/save.res", nullptr, true);
    SetRowText("xpos", "66");
    m_editor->Command("Save");
    ASSERT_EQ(tessel::MessageBox::ShownCount(), 1);
    EXPECT_STREQ(tessel::MessageBox::LastShown()->TitleText(), "BuildMode - Error saving file");
    // The failed save leaves the button enabled, so the edit can still be saved later.
    EXPECT_TRUE(Enabled("SaveButton"));
    tessel::MessageBox::LastShown()->DeletePanel();
}

// ---- New controls ----

TEST_F(EditorTest, TheNewControlSelectorAndMenuCreateByClassNameButNotNone) {
    Open();
    // Taken after Open, so that only controls made by the test change the count.
    const int32_t before = ChildCount();
    m_editor->OnCreateNewControl("None");
    EXPECT_EQ(ChildCount(), before);

    // The selector offers "None", then the factory names in byte order.
    tessel::ComboBox* selector = nullptr;
    for (int32_t i = 0; i < m_editor->GetChildCount() && !selector; ++i) {
        auto* combo = dynamic_cast<tessel::ComboBox*>(m_editor->GetChild(i));
        // The selector has no name to look it up by. It is the unnamed combo with more than two
        // items, which sets it apart from the navigation lists here.
        if (combo && !*combo->GetName() && combo->GetItemCount() > 2) selector = combo;
    }
    ASSERT_NE(selector, nullptr);
    std::vector<std::string> items;
    for (int32_t row = 0; row < selector->GetItemCount(); ++row) {
        char text[64];
        // Item texts are asked for by id, not by row, so the menu first turns the row into an id.
        selector->GetItemText(selector->GetMenu()->GetItemIdAtRow(row), text, sizeof text);
        items.emplace_back(text);
    }
    // Guards the sort check below, which skips "None" by starting at begin() + 1 and so needs a
    // list that is not empty.
    ASSERT_GT(items.size(), 3u);
    EXPECT_EQ(items[0], "None");
    EXPECT_TRUE(std::is_sorted(items.begin() + 1, items.end()));
    char text[64];
    selector->GetText(text, sizeof text);
    EXPECT_STREQ(text, "None");
    // A change notice while the text is "None" must create nothing. This matters because the
    // selector returns to "None" after each creation.
    m_editor->OnTextChanged(selector);
    EXPECT_EQ(ChildCount(), before);

    // Choosing a class makes one at (0, 0), selected, and the selector goes
    // back to "None".
    selector->SetText("Label");
    m_editor->OnTextChanged(selector);
    ASSERT_EQ(ChildCount(), before + 1);
    // A new control is named after its class with a number that makes it unique, here the first,
    // 1.
    Panel* made = Group()->FindPanelByName("Label1");
    ASSERT_NE(made, nullptr);
    int32_t x, y;
    made->GetPosition(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(Group()->GetCurrentPanel(), made);
    Deliver();
    selector->GetText(text, sizeof text);
    EXPECT_STREQ(text, "None");

    // The context menu's choice lands where the menu was opened.
    m_engine.input.SetCursorPos(100 + 150, 50 + 120);
    m_editor->ShowNewControlMenu();
    ASSERT_NE(m_editor->GetNewControlMenu(), nullptr);
    EXPECT_GT(m_editor->GetNewControlMenu()->GetItemCount(), 3);
    // Moving the cursor away before the choice shows that the place was kept when the menu opened;
    // reading the cursor now would put the button elsewhere.
    m_engine.input.SetCursorPos(0, 0);
    m_editor->OnCreateNewControl("Button");
    Panel* button = Group()->FindPanelByName("Button1");
    ASSERT_NE(button, nullptr);
    button->GetPosition(x, y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 120);
}

// ---- Undo, copy, paste, delete ----

TEST_F(EditorTest, PasteNeedsACopyAndMakesAUniquelyNamedTwinAtTheCursor) {
    Open();
    const int32_t before = ChildCount();
    m_engine.input.SetCursorPos(100 + 200, 50 + 150);
    // Nothing has been copied yet, so this paste must leave the panel as it is.
    m_editor->Paste();
    EXPECT_EQ(ChildCount(), before);

    Select(m_title);
    m_editor->Copy();
    m_editor->Paste();
    ASSERT_EQ(ChildCount(), before + 1);
    // The pasted control becomes the current one, which is how the test gets hold of it.
    Panel* twin = Group()->GetCurrentPanel();
    ASSERT_NE(twin, m_title);
    EXPECT_STREQ(twin->GetClassName(), "Label");
    // The twin's name comes from its class, not from "Title", so no two controls share a name.
    // Size and text are copied, while the position comes from the cursor: (300, 200) less (100,
    // 50) is (200, 150).
    EXPECT_STREQ(twin->GetName(), "Label1");
    EXPECT_STREQ(m_title->GetName(), "Title");
    int32_t x, y;
    twin->GetPosition(x, y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 150);
    EXPECT_EQ(twin->GetWidth(), 80);
    char text[32];
    static_cast<tessel::Label*>(twin)->GetText(text, sizeof text);
    EXPECT_STREQ(text, "hello");
}

TEST_F(EditorTest, DeleteRemovesOnlyDeletableControlsAndDropsTheUndo) {
    Open();
    Select(m_other);
    EXPECT_FALSE(Enabled("DeletePanelButton"));
    // Puts undo data in place first, so the check below shows that the command drops it even when
    // the control itself is not deletable and stays.
    m_editor->StoreUndo();
    m_editor->Command("DeletePanel");
    EXPECT_EQ(m_panel->LookupChild("Other"), m_other);
    EXPECT_FALSE(m_editor->HasUndoData());

    // A control added through the group is deletable, unlike "Other", which the fixture made in
    // code.
    Panel* made = Group()->AddNewControl("Label", 3, 3);
    Select(made);
    EXPECT_TRUE(Enabled("DeletePanelButton"));
    // The handle is taken before the deletion because the pointer is not usable afterwards; a
    // handle that resolves to null proves the control is gone. The selection then falls back to
    // the edited panel.
    const tessel::ToolkitHandle handle = Panel::ToolkitHandleOf(made->GetHandle());
    m_editor->Command("DeletePanel");
    EXPECT_EQ(Panel::FromToolkitHandle(handle), nullptr);
    EXPECT_EQ(m_editor->GetCurrentPanel(), m_panel.get());
    EXPECT_TRUE(Enabled("SaveButton"));
}

// ---- Variables, localisation, help ----

TEST_F(EditorTest, VariablesGoToTheClipboardBetweenPercentSigns) {
    Open();
    EXPECT_FALSE(Enabled("VarsButton"));
    // The window is closed and opened anew around setting the variable, so the second window is
    // built with the variable already present.
    Group()->SetBuildModeEnabled(false);
    Deliver();
    m_engine.toolkit.RunDeferredDeletes();

    m_panel->SetDialogVar("score", 3);
    Open();
    EXPECT_TRUE(Enabled("VarsButton"));
    auto* menu = static_cast<tessel::Menu*>(Child("VarsMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemCount(), 1);
    menu->ActivateItem(menu->GetItemIdAtRow(0));
    Deliver();
    // What is copied is the variable's name between the signs, as a layout text would use it, not
    // its value 3.
    EXPECT_EQ(m_engine.system.Clipboard(), u"%score%");
}

TEST_F(EditorTest, ReloadLocalizationRereadsTheTokenFiles) {
    Write("ui/tokens.txt", R"("lang" { "Tokens" { "Greeting" "one" } })");
    ASSERT_EQ(m_engine.localize.AddFile(&m_engine.fileSystem, "ui/tokens.txt"), 1);
    Open();
    // The file changes on disk while the table still holds "one", so finding "two" below is
    // possible only after a re-read.
    Write("ui/tokens.txt", R"("lang" { "Tokens" { "Greeting" "two" } })");
    static_cast<tessel::Button*>(Child("Localization"))->DoClick();
    Deliver();
    EXPECT_EQ(m_engine.localize.ReloadCount(), 1);
    EXPECT_EQ(std::u16string(m_engine.localize.Find("Greeting")), u"two");
}

TEST_F(EditorTest, HelpIsAModalBoxOverTheWindow) {
    Open();
    m_editor->Command("ShowHelp");
    ASSERT_EQ(tessel::MessageBox::ShownCount(), 1);
    tessel::MessageBox* box = tessel::MessageBox::LastShown();
    EXPECT_STREQ(box->TitleText(), "Build Mode Help");
    // Unlike the box for a refused name, this one belongs to the editor window, so the test does
    // not delete it.
    EXPECT_EQ(box->GetParent(), m_editor);
    EXPECT_TRUE(box->WasShownModal());
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // opening line and leaves the rest of the help text free to change.
    EXPECT_EQ(std::string(box->MessageText()).rfind("In the Build Mode Dialog Window:\n", 0), 0u);
}

// ---- Leaving ----

TEST_F(EditorTest, ExitAndClosingLeaveBuildModeAndRemoveTheRulers) {
    Open();
    // The rulers are turned on first, so that leaving build mode has something to remove.
    Group()->ToggleRulers();
    m_editor->Command("Exit");
    EXPECT_FALSE(Group()->IsBuildModeEnabled());
    EXPECT_FALSE(Group()->RulersShown());
    // The window still exists right after the command; it goes only with the messages and deferred
    // deletes below. The handle can be asked about it afterwards, which the raw pointer could not.
    const tessel::PanelHandle handle = m_editor->GetHandle();
    Deliver();
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(Panel::FromHandle(handle), nullptr);

    // Build mode can be entered again after an exit; this time it is left by closing the window,
    // which must have the same effect.
    Open();
    m_editor->Close();
    EXPECT_FALSE(Group()->IsBuildModeEnabled());
    Deliver();
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(Group()->GetBuildDialog(), nullptr);
}

// ---- Navigation lists ----

TEST_F(EditorTest, NavigationListsOfferNestedPanelsAndPutTheChosenOneInBuildMode) {
    // Of these three only two may be listed: the hidden one is left out, and the one without a
    // name appears as "unnamed". The fixture's label and plain panel are not offered either.
    auto* inner = new EditablePanel(m_panel.get(), "Inner");
    auto* hidden = new EditablePanel(m_panel.get(), "Hidden");
    hidden->SetShown(false);
    new EditablePanel(m_panel.get(), nullptr);
    Open();
    tessel::CBuildModeNavCombo* down = nullptr;
    // The window has navigation lists for both directions; the one that does not list ancestors is
    // the one for nested panels.
    for (int32_t i = 0; i < m_editor->GetChildCount(); ++i)
        if (auto* nav = dynamic_cast<tessel::CBuildModeNavCombo*>(m_editor->GetChild(i)); nav && !nav->ListsAncestors())
            down = nav;
    ASSERT_NE(down, nullptr);
    EXPECT_STREQ(down->GetClassName(), "CBuildModeNavCombo");
    // The list is filled when its menu is about to show, so this must come before the items are
    // counted.
    down->OnShowMenu();
    ASSERT_EQ(down->GetItemCount(), 2);
    char text[32];
    down->GetItemText(down->GetMenu()->GetItemIdAtRow(0), text, sizeof text);
    EXPECT_STREQ(text, "Inner");
    down->GetItemText(down->GetMenu()->GetItemIdAtRow(1), text, sizeof text);
    EXPECT_STREQ(text, "unnamed");

    down->ActivateItemByRow(0);
    EXPECT_EQ(down->ChosenPanel(), inner);
    // The choice alone changes nothing; this notice puts the chosen panel in build mode, with a
    // build group and editor window of its own.
    m_editor->OnTextChanged(down);
    EXPECT_TRUE(inner->BuildGroupOf()->IsBuildModeEnabled());
    EXPECT_NE(inner->BuildGroupOf()->GetBuildDialog(), nullptr);
    // Leaves the inner panel's build mode again and delivers the messages of its closing before
    // the fixture destroys the panels.
    inner->BuildGroupOf()->SetBuildModeEnabled(false);
    Deliver();
}

}  // namespace
