/*
 * Runs the editor window of build mode: it shows the selected panel's settings as labelled rows
 * and writes edits back to that panel. SetActiveControl turns the panel's settings description
 * into rows, FillFields copies the panel's values into them, and Apply gathers the texts through
 * StoreSettings and hands them to the panel's ReadSettings. The records in m_Rows and the handle
 * m_hCurrentPanel are shared by these steps and must change together. Adding, deleting, selecting
 * and saving controls goes through the BuildGroup. Requests arrive as messages bound in
 * GetMessageMap or as strings passed to Command.
 */
#include "tessel/buildmodedialog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/buildfactory.h"
#include "tessel/buildgroup.h"
#include "tessel/button.h"
#include "tessel/divider.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/menu.h"
#include "tessel/menubutton.h"
#include "tessel/messagebox.h"
#include "tessel/panellistpanel.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

const char* SmallTextEntryClassName() { return "CSmallTextEntry"; }
const char* NavComboClassName() { return "CBuildModeNavCombo"; }
const char* BuildModeDialogClassName() { return "BuildModeDialog"; }

constexpr const char* kSmallFont = "DefaultVerySmall";
constexpr const char* kNoFile = "[ no resource file associated with dialog ]";
constexpr int32_t kRowTall = 18;                           // pixels, every row and small control
constexpr int32_t kCaptionWide = 96;                       // pixels
constexpr int32_t kSelectorWide = 116;                     // pixels, the new-control and navigation lists

// The position in the array must equal the digit that starts the text. FillFields picks an entry
// by number and StoreSettings reads the number back with atoi, so "2 - resize down" is entry 2 and
// is stored as 2. The same holds for kCorners.
const char* const kAutoResizes[] = {"0 - no auto-resize", "1 - resize right", "2 - resize down", "3 - down & right"};
const char* const kCorners[] = {"0 - top-left", "1 - top-right", "2 - bottom-left", "3 - bottom-right"};

// ShowHelp joins these lines, with a line break after each, in a 2048-byte buffer, so longer help
// text has to stay within that size.
const char* const kHelpLines[] = {
    "In the Build Mode Dialog Window:",
    "Delete button - deletes the currently selected panel if it is deletable.",
    "Apply button - applies changes to the Context Panel.",
    "Save button - saves all settings to file. ",
    "Revert to saved- reloads the last saved file.",
    "Auto Update - any changes apply instantly.",
    "Typing Enter in any text field applies changes.",
    "New Control menu - creates a new panel in the upper left corner.",
    "",
    "In the Context Panel:",
    "After selecting and moving a panel Ctrl-z will undo the move.",
    "Shift clicking panels allows multiple panels to be selected into a group.",
    "Ctrl-c copies the settings of the last selected panel.",
    "Ctrl-v creates a new panel with the copied settings at the location of the mouse pointer.",
    "Arrow keys slowly move panels, holding shift + arrow will slowly resize it.",
    "Holding right mouse button down opens a dropdown panel creation menu.",
    "  Panel will be created where the menu was opened.",
    "Delete key deletes the currently selected panel if it is deletable.",
    "  Does nothing to multiple selections.",
};

// Panels that may go away while the window is open are kept as handles. A null panel becomes the
// invalid handle, and code that looks a handle up tests the result for null.
ToolkitHandle HandleOf(Panel* panel) { return panel ? Panel::ToolkitHandleOf(panel->GetHandle()) : kInvalidToolkitHandle; }

// Returns 0 without a scheme; callers take 0 to mean that the present font stays.
HFont SmallFont(IScheme* scheme) { return scheme ? scheme->GetFont(kSmallFont, false) : 0; }

// A choice of the window. A combo box's own scheme step gives it the entry's
// "Default" font, and it runs after the window set the small one (a row's
// combo gets its scheme on its first frame), so the combo keeps the small
// font itself.
class SmallFontComboBox final : public ComboBox {
public:
    using ComboBox::ComboBox;
    void ApplyScheme(IScheme* scheme) override {
        ComboBox::ApplyScheme(scheme);
        if (HFont font = SmallFont(scheme)) SetFont(font);
    }
};

}  // namespace

// ---- CSmallTextEntry ----

CSmallTextEntry::CSmallTextEntry(Panel* parent, const char* name) : TextEntry(parent, name) { GetMessageMap(); }

// The map is built once, on the first call, and shared by all instances. The constructor calls
// this so that the map exists before a message can reach the object. It links to the base class's
// map, so messages not bound here can still be found there.
MessageMap* CSmallTextEntry::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("CSmallTextEntry");
        LinkMessageMap(m, TextEntry::GetMessageMap(), &SmallTextEntryClassName);
        return m;
    }();
    return map;
}

// The base step runs first because it sets a font of its own, which would otherwise replace the
// small one.
void CSmallTextEntry::ApplyScheme(IScheme* scheme) {
    TextEntry::ApplyScheme(scheme);
    if (HFont font = SmallFont(scheme)) SetFont(font);
}

// AddRow makes the window an action target of the entry, so this message ends in OnTextKillFocus,
// which applies the edit when the user leaves the field.
void CSmallTextEntry::KillFocus() {
    TextEntry::KillFocus();
    PostActionMessage(new KeyValues("TextKillFocus"));
}

// ---- CBuildModeNavCombo ----

CBuildModeNavCombo::CBuildModeNavCombo(Panel* parent, const char* name, bool up, Panel* target)
    : ComboBox(parent, name, 15, false), m_bUp(up), m_hTarget(HandleOf(target)) {
    GetMessageMap();
}

MessageMap* CBuildModeNavCombo::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("CBuildModeNavCombo");
        LinkMessageMap(m, ComboBox::GetMessageMap(), &NavComboClassName);
        return m;
    }();
    return map;
}

void CBuildModeNavCombo::ApplyScheme(IScheme* scheme) {
    ComboBox::ApplyScheme(scheme);
    if (HFont font = SmallFont(scheme)) SetFont(font);
}

// Lists the panels the user can move the editor to. Upwards it walks the whole parent chain,
// nearest parent first; downwards it looks at direct children and skips hidden ones. In both
// directions a panel needs a build group to be listed. The output is cleared first, so it is empty
// when the target is gone.
void CBuildModeNavCombo::CollectTargets(CUtlVector<EditablePanel*>& out) {
    out.RemoveAll();
    Panel* target = FromToolkitHandle(m_hTarget);
    if (!target) return;
    if (m_bUp) {
        for (Panel* p = target->GetParent(); p; p = p->GetParent())
            if (auto* editable = dynamic_cast<EditablePanel*>(p); editable && editable->BuildGroupOf())
                out.Append(editable);
    } else {
        for (int32_t i = 0; i < target->GetChildCount(); ++i) {
            auto* editable = dynamic_cast<EditablePanel*>(target->GetChild(i));
            // The open editor is no panel of the layout.
            if (editable && editable->IsShown() && editable->BuildGroupOf() &&
                !dynamic_cast<BuildModeDialog*>(editable))
                out.Append(editable);
        }
    }
}

// The list is rebuilt at each opening, since panels may have been added, hidden or deleted since
// the last one. The item text is just for display: two panels may share a name or be "unnamed", so
// the pointer in the item's data tells them apart.
void CBuildModeNavCombo::OnShowMenu() {
    DeleteAllItems();
    CUtlVector<EditablePanel*> panels;
    CollectTargets(panels);
    for (int32_t i = 0; i < panels.Count(); ++i) {
        const char* name = panels[i]->GetName();
        if (!name || !*name) name = "unnamed";
        KeyValues* data = new KeyValues("Panel");
        data->SetPtr("ptr", panels[i]);
        AddItem(name, data);
        data->Destroy();
    }
}

// Returns null when no item is active, when the item has no pointer, or when its panel is no
// longer a valid target.
EditablePanel* CBuildModeNavCombo::ChosenPanel() {
    KeyValues* data = GetActiveItemUserData();
    void* chosen = data ? data->GetPtr("ptr") : nullptr;
    if (!chosen) return nullptr;
    // The pointer was taken when the list opened: it is followed only while
    // the panel is still one the list offers.
    CUtlVector<EditablePanel*> panels;
    // The stored pointer is compared with a fresh list and not dereferenced, so a stale value
    // simply finds no match.
    CollectTargets(panels);
    for (int32_t i = 0; i < panels.Count(); ++i)
        if (panels[i] == chosen) return panels[i];
    return nullptr;
}

// ---- BuildModeDialog: construction ----

BuildModeDialog::BuildModeDialog(BuildGroup* group)
    : Frame(group ? group->GetContextPanel() : nullptr, "BuildModeDialog"), m_pBuildGroup(group) {
    GetMessageMap();
    // At the minimum height of 256, with 18-pixel lines, DoLayout still leaves the field list 256
    // - 84 - 145 = 27 pixels.
    SetMinimumSize(300, 256);
    SetDimensions(300, 420);
    SetTitle("TESSEL Build Mode Editor", true);
    CreateControls();
    ReadUserConfig("BuildModeDialog");
}

BuildModeDialog::~BuildModeDialog() {
    // The window owns these KeyValues trees. The undo and copy data exist only after a StoreUndo
    // or Copy, hence the null tests.
    if (m_pPanelSettings) m_pPanelSettings->Destroy();
    // The rows' panels went with the window's children (or, deleted early,
    // before them); only the records are left.
    m_Rows.RemoveAll();
    if (m_pUndoData) m_pUndoData->Destroy();
    if (m_pCopyData) m_pCopyData->Destroy();
    if (Panel* menu = FromToolkitHandle(m_hContextMenu)) menu->MarkForDeletion();
}

// The message and parameter names must match those used by the senders: the menus here post
// "CreateNewControl" and "SetClipboardText" with a "text" string, and the text entries post
// "TextKillFocus". A changed name on one side leaves the handler uncalled.
MessageMap* BuildModeDialog::GetMessageMap() {
    static MessageMap* map = [this] {
        using T = MessageParamType;
        MessageMap* m = GetOrCreateMessageMap("BuildModeDialog");
        LinkMessageMap(m, Frame::GetMessageMap(), &BuildModeDialogClassName);
        AddMessageBinding<&BuildModeDialog::SetActiveControl>(m, "SetActiveControl", T::Pointer, "panelPtr");
        AddMessageBinding<&BuildModeDialog::OnUpdateControlData>(m, "UpdateControlData", T::Pointer, "panel");
        AddMessageBinding<&BuildModeDialog::StoreUndo>(m, "StoreUndo");
        AddMessageBinding<&BuildModeDialog::ShowNewControlMenu>(m, "ShowNewControlMenu");
        AddMessageBinding<&BuildModeDialog::ApplyDataToControls>(m, "ApplyDataToControls");
        AddMessageBinding<&BuildModeDialog::OnTextChanged>(m, "TextChanged", T::Pointer, "panel");
        AddMessageBinding<&BuildModeDialog::DeletePanels>(m, "DeletePanel");
        AddMessageBinding<&BuildModeDialog::Undo>(m, "Undo");
        AddMessageBinding<&BuildModeDialog::Copy>(m, "Copy");
        AddMessageBinding<&BuildModeDialog::Paste>(m, "Paste");
        AddMessageBinding<&BuildModeDialog::EnableSaveButton>(m, "EnableSaveButton");
        AddMessageBinding<&BuildModeDialog::OnPanelMoved>(m, "PanelMoved");
        AddMessageBinding<&BuildModeDialog::OnTextKillFocus>(m, "TextKillFocus");
        AddMessageBinding<&BuildModeDialog::ReloadLocalization>(m, "ReloadLocalization");
        AddMessageBinding<&BuildModeDialog::OnCreateNewControl>(m, "CreateNewControl", T::String, "text");
        AddMessageBinding<&BuildModeDialog::OnSetClipboardText>(m, "SetClipboardText", T::String, "text");
        return m;
    }();
    return map;
}

// strcmp orders by byte value, so upper-case names come before lower-case ones. Only the pointers
// are sorted; the strings stay with the factory list.
void BuildModeDialog::SortedFactoryNames(CUtlVector<const char*>& out) {
    CBuildFactoryHelper::ListNames(out);
    std::sort(out.begin(), out.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

void BuildModeDialog::CreateControls() {
    m_pPanelSettings = new KeyValues("BuildDialog");
    m_pFieldList = new PanelListPanel(this, "BuildModeControls");

    m_pFileSelection = new SmallFontComboBox(this, "FileSelectionCombo", 10, false);
    const int32_t files = m_pBuildGroup ? m_pBuildGroup->GetRegisteredFileCount() : 0;
    for (int32_t i = 0; i < files; ++i) m_pFileSelection->AddItem(m_pBuildGroup->GetRegisteredFileName(i), nullptr);
    // With fewer than two files there is nothing to choose, so the box just displays the current
    // file name.
    m_pFileSelection->SetEnabled(files >= 2);

    m_pStatusLabel = new Label(this, "StatusLabel", kNothingSelected);
    m_pStatusLabel->SetTextTone(1);
    m_pStatusLabel->SetHeight(kRowTall);
    m_pDivider = new Divider(this, "Divider");

    m_pAddNewControlCombo = new SmallFontComboBox(this, nullptr, 30, false);
    m_pAddNewControlCombo->SetDimensions(kSelectorWide, kRowTall);
    // "None" has to stay entry 0: OnTextChanged returns to entry 0 after creating a control and
    // ignores that text.
    m_pAddNewControlCombo->AddItem("None", nullptr);
    CUtlVector<const char*> names;
    SortedFactoryNames(names);
    for (int32_t i = 0; i < names.Count(); ++i) m_pAddNewControlCombo->AddItem(names[i], nullptr);
    m_pAddNewControlCombo->ActivateItemByRow(0);

    // The navigation lists start from the context panel, the one being edited, and not from this
    // window.
    Panel* context = m_pBuildGroup ? m_pBuildGroup->GetContextPanel() : nullptr;
    m_pNavUp = new CBuildModeNavCombo(this, nullptr, true, context);
    m_pNavUp->SetDimensions(kSelectorWide, kRowTall);
    m_pNavDown = new CBuildModeNavCombo(this, nullptr, false, context);
    m_pNavDown->SetDimensions(kSelectorWide, kRowTall);

    m_pExitButton = new Button(this, "ExitButton", "&Exit", this, "Exit");
    m_pExitButton->SetDimensions(64, kRowTall);
    m_pSaveButton = new Button(this, "SaveButton", "&Save", this, "Save");
    m_pSaveButton->SetDimensions(64, kRowTall);
    m_pApplyButton = new Button(this, "ApplyButton", "&Apply", this, "Apply");
    m_pApplyButton->SetDimensions(64, kRowTall);
    m_pReloadLocalization = new Button(this, "Localization", "&Reload Localization", this);
    // This button sends a message instead of a command string, so a click goes to
    // ReloadLocalization through the message map and not through Command.
    m_pReloadLocalization->SetCommand(new KeyValues("ReloadLocalization"));
    m_pReloadLocalization->SetDimensions(100, kRowTall);
    m_pDeleteButton = new Button(this, "DeletePanelButton", "Delete", this, "DeletePanel");
    m_pDeleteButton->SetDimensions(64, kRowTall);

    m_pVarsButton = new MenuButton(this, "VarsButton", "Variables");
    m_pVarsButton->SetDimensions(72, kRowTall);
    m_pVarsMenu = new Menu(m_pVarsButton, "VarsMenu");
    m_pVarsButton->SetMenu(m_pVarsMenu);
    m_pVarsButton->SetOpenDirection(2);
    KeyValues* variables = m_pBuildGroup ? m_pBuildGroup->GetDialogVariables() : nullptr;
    // Without variables the loop does not run and the button is disabled below. Choosing an item
    // puts the variable's name between percent signs on the clipboard, ready to paste into a text
    // field.
    for (KeyValues* v = variables ? variables->GetFirstChild() : nullptr; v; v = v->GetNextSibling()) {
        char quoted[kMaxFieldName + 2];
        // In the format, "%%" yields one percent sign, so a variable called score becomes
        // "%score%". The two extra bytes of the buffer are for those signs.
        V_FormatN(quoted, sizeof quoted, "%%%s%%", v->GetName());
        m_pVarsMenu->AddItem(v->GetName(), new KeyValues("SetClipboardText", "text", quoted), this);
    }
    m_pVarsButton->SetEnabled(variables && variables->GetFirstChild());

    m_pApplyButton->SetTabPosition(1);
    m_pFieldList->SetTabPosition(2);
    m_pVarsButton->SetTabPosition(3);
    m_pDeleteButton->SetTabPosition(4);
    m_pAddNewControlCombo->SetTabPosition(5);
    m_pSaveButton->SetTabPosition(6);
    m_pExitButton->SetTabPosition(7);
    m_pNavUp->SetTabPosition(8);
    m_pNavDown->SetTabPosition(9);
    m_pReloadLocalization->SetTabPosition(10);
}

// Gives the small font to the controls made so far; without such a font they keep what the base
// step gave them. Rows added later get it in AddRow.
void BuildModeDialog::ApplyScheme(IScheme* scheme) {
    Frame::ApplyScheme(scheme);
    const HFont font = SmallFont(scheme);
    if (!font) return;
    for (Label* label : {static_cast<Label*>(m_pStatusLabel), static_cast<Label*>(m_pSaveButton),
                         static_cast<Label*>(m_pApplyButton), static_cast<Label*>(m_pExitButton),
                         static_cast<Label*>(m_pDeleteButton), static_cast<Label*>(m_pReloadLocalization),
                         static_cast<Label*>(m_pVarsButton)})
        label->SetTextFont(font);
    for (ComboBox* combo : {m_pFileSelection, m_pAddNewControlCombo, static_cast<ComboBox*>(m_pNavUp),
                            static_cast<ComboBox*>(m_pNavDown)})
        combo->SetFont(font);
    // Text rows are left out because CSmallTextEntry sets the font in its own scheme step.
    for (int32_t i = 0; i < m_Rows.Count(); ++i) {
        if (m_Rows[i].label) m_Rows[i].label->SetTextFont(font);
        if (m_Rows[i].combo) m_Rows[i].combo->SetFont(font);
        if (m_Rows[i].button) m_Rows[i].button->SetTextFont(font);
    }
}

// Places the file list, status line and field list from the top down, and the button rows from the
// bottom up. The field list takes the height left between them, so it alone grows with the
// window's height.
void BuildModeDialog::DoLayout() {
    Frame::DoLayout();
    int32_t wide, tall;
    GetDimensions(wide, tall);
    const int32_t lineTall = m_pStatusLabel->GetHeight();

    m_pFileSelection->SetRect(16, 40, wide - 32, lineTall);
    m_pStatusLabel->SetRect(16, lineTall + 44, wide - 32, lineTall);
    // With 18-pixel lines the list starts at 2 * 18 + 48 = 84. In a window 420 tall it gets 420 -
    // 84 - 145 = 191 pixels, the 145 being kept for the button rows below.
    const int32_t listY = 2 * lineTall + 48;
    m_pFieldList->SetRect(16, listY, wide - 32, tall - listY - 145);

    const int32_t bottom = tall - 16 - m_pApplyButton->GetHeight();
    // This is the right edge of the top button row: the 28 is the left margin of 16 plus two gaps
    // of 6. With the widths from CreateControls it is 72 + 64 + 116 + 28 = 280, so Apply starts at
    // 280 - 64 = 216 and lines up with the new-control list above it.
    const int32_t right = m_pVarsButton->GetWidth() + m_pDeleteButton->GetWidth() + m_pAddNewControlCombo->GetWidth() + 28;
    m_pApplyButton->SetPosition(right - m_pApplyButton->GetWidth(), bottom);
    int32_t x, y;
    m_pApplyButton->GetPosition(x, y);
    // Exit and Save are placed leftwards from Apply with gaps of 6: from 216, Exit lands at 146
    // and Save at 76.
    m_pExitButton->SetPosition(x - 6 - m_pExitButton->GetWidth(), bottom);
    m_pExitButton->GetPosition(x, y);
    m_pSaveButton->SetPosition(x - 6 - m_pSaveButton->GetWidth(), bottom);

    const int32_t dividerY = bottom - 8 - m_pDivider->GetHeight();
    m_pDivider->SetRect(16, dividerY, wide - 32, 2);

    const int32_t navY = dividerY - 8 - m_pVarsButton->GetHeight();
    m_pNavUp->SetPosition(16, navY);
    m_pNavDown->SetPosition(166, navY);
    m_pReloadLocalization->SetPosition(16, navY - 26);

    // The rows stack upwards from the divider, so a changed height or gap in a lower row moves the
    // rows above it, and the 145 reserved for them must be adjusted to suit.
    const int32_t topRow = (navY - 26) - 8 - m_pVarsButton->GetHeight();
    m_pVarsButton->SetPosition(16, topRow);
    m_pDeleteButton->SetPosition(16 + m_pVarsButton->GetWidth() + 6, topRow);
    m_pAddNewControlCombo->SetPosition(16 + m_pVarsButton->GetWidth() + 6 + m_pDeleteButton->GetWidth() + 6, topRow);
}

// ---- Rows ----

void BuildModeDialog::RemoveAllRows() {
    // The list deletes the rows' labels and controls, which it holds.
    if (m_pFieldList) {
        m_pFieldList->DeleteAllItems();
        m_pFieldList->ScrollToTop();
    }
    // The records hold plain pointers to the deleted controls, so they must be dropped together
    // with them.
    m_Rows.RemoveAll();
}

// Builds one row from a type word and a field name. The name serves as caption, control name and
// settings key. Which pointers get set matters later: RowText tests button, then combo, and treats
// what is left as a text entry.
void BuildModeDialog::AddRow(const char* type, const char* name) {
    Row row;
    V_CopyN(row.name, name, sizeof row.name);
    row.label = new Label(this, nullptr, row.name);
    row.label->SetDimensions(kCaptionWide, kRowTall);
    row.label->SetContentAlignment(Label::a_east);

    auto makeChoice = [&](int32_t lines, const char* const* items, int32_t count) {
        row.combo = new SmallFontComboBox(this, row.name, lines, false);
        for (int32_t i = 0; i < count; ++i) row.combo->AddItem(items[i], nullptr);
        row.editor = row.combo;
    };
    if (V_CompareNoCase(type, "alignment") == 0) {
        row.type = TYPE_ALIGNMENT;
        makeChoice(9, Label::kAlignmentNames, 9);
    } else if (V_CompareNoCase(type, "autoresize") == 0) {
        row.type = TYPE_AUTORESIZE;
        makeChoice(4, kAutoResizes, 4);
    } else if (V_CompareNoCase(type, "corner") == 0) {
        row.type = TYPE_CORNER;
        makeChoice(4, kCorners, 4);
    } else if (V_CompareNoCase(type, "localize") == 0) {
        row.type = TYPE_LOCALIZE;
        row.button = new Button(this, row.name, "...");
        row.editor = row.button;
    } else {
        // Types not listed above end here as plain text. FillFields casts the editor to TextEntry
        // for this type, so it must stay a text control.
        row.type = TYPE_TEXT;
        row.editor = new CSmallTextEntry(this, row.name);
    }
    row.editor->SetHeight(kRowTall);
    // Makes this window receive the control's messages, such as "TextChanged" and "TextKillFocus";
    // without it edits would neither enable Apply nor be applied on leaving the field.
    row.editor->AddActionTarget(this);
    // The row is not yet in m_Rows, so the first row gets tab position 1.
    row.editor->SetTabPosition(m_Rows.Count() + 1);
    row.label->SetAssociate(row.editor);
    // Rows are made long after the window's own scheme step, so they are given the font here.
    if (IScheme* scheme = GetSchemeService() ? GetSchemeService()->GetIScheme(GetScheme()) : nullptr) {
        if (const HFont font = SmallFont(scheme)) {
            row.label->SetTextFont(font);
            if (row.combo) row.combo->SetFont(font);
            if (row.button) row.button->SetTextFont(font);
            if (row.type == TYPE_TEXT) static_cast<TextEntry*>(row.editor)->SetFont(font);
        }
    }
    m_pFieldList->AddItem(row.label, row.editor);
    m_Rows.Append(row);
}

const char* BuildModeDialog::RowFieldName(int32_t row) const {
    return m_Rows.IsValidIndex(row) ? m_Rows[row].name : nullptr;
}

int32_t BuildModeDialog::RowFieldType(int32_t row) const {
    return m_Rows.IsValidIndex(row) ? m_Rows[row].type : -1;
}

Panel* BuildModeDialog::RowControl(int32_t row) const {
    return m_Rows.IsValidIndex(row) ? m_Rows[row].editor : nullptr;
}

// The buffer is emptied before the row is checked, so a bad index yields an empty string and not
// old contents.
void BuildModeDialog::RowText(int32_t row, char* buffer, int32_t bytes) const {
    if (!buffer || bytes <= 0) return;
    buffer[0] = '\0';
    if (!m_Rows.IsValidIndex(row)) return;
    const Row& r = m_Rows[row];
    if (r.button)
        r.button->GetText(buffer, bytes);
    else if (r.combo)
        r.combo->GetText(buffer, bytes);
    else if (r.editor)
        static_cast<TextEntry*>(r.editor)->GetText(buffer, bytes);
}

// Null when nothing is selected or the panel no longer exists, so callers must test the result.
Panel* BuildModeDialog::GetCurrentPanel() const { return FromToolkitHandle(m_hCurrentPanel); }

Menu* BuildModeDialog::GetNewControlMenu() const { return static_cast<Menu*>(FromToolkitHandle(m_hContextMenu)); }

// ---- Selecting and showing a control ----

void BuildModeDialog::SetActiveControl(void* pointer) {
    // Posted some time ago: the panel is only taken while it is a live
    // member of the group (or its context panel).
    Panel* panel = nullptr;
    // The pointer is only compared until a match is found. If there is none, panel stays null and
    // the selection is cleared.
    if (pointer && m_pBuildGroup) {
        // The group's current panel may be a nested panel's control.
        if (pointer == m_pBuildGroup->GetCurrentPanel()) panel = m_pBuildGroup->GetCurrentPanel();
        const CUtlVector<ToolkitHandle>& members = m_pBuildGroup->GetPanelList();
        for (int32_t i = 0; i < members.Count() && !panel; ++i)
            if (FromToolkitHandle(members[i]) == pointer) panel = static_cast<Panel*>(pointer);
        if (!panel && pointer == m_pBuildGroup->GetContextPanel()) panel = m_pBuildGroup->GetContextPanel();
    }

    // Selecting the same panel again keeps its rows and just refreshes their values.
    if (panel == GetCurrentPanel()) {
        if (panel) FillFields();
        return;
    }
    m_hCurrentPanel = HandleOf(panel);
    RemoveAllRows();
    if (!panel) {
        m_pStatusLabel->SetText(kNothingSelected);
        m_pStatusLabel->SetTextTone(1);
        return;
    }

    // Words are runs of letters and digits; they come in pairs: type, name.
    const char* description = panel->DescribeSettings();
    // For example "corner pinCorner, string labelText" gives a corner row pinCorner and a text row
    // labelText. Since other characters end a word, a field name with an underscore would count as
    // two words and shift the pairs after it. A last word without a partner makes no row.
    char type[kMaxFieldName] = {}, word[kMaxFieldName] = {};
    bool haveType = false;
    for (const char* p = description ? description : ""; *p;) {
        if (!std::isalnum(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        int32_t length = 0;
        while (std::isalnum(static_cast<unsigned char>(*p))) {
            // Letters beyond the buffer are skipped but still consumed, so a long word is cut
            // short and not split into two.
            if (length < kMaxFieldName - 1) word[length++] = *p;
            ++p;
        }
        word[length] = '\0';
        if (!haveType) {
            V_CopyN(type, word, sizeof type);
            haveType = true;
        } else {
            AddRow(type, word);
            haveType = false;
        }
    }

    m_pDeleteButton->SetEnabled(panel->IsDeletableInBuildMode());
    // The rows must exist before they can be filled. Apply is disabled afterwards because the rows
    // now match the panel.
    FillFields();
    const char* file = m_pBuildGroup ? m_pBuildGroup->GetSettingsFileName() : nullptr;
    m_pFileSelection->SetText(file ? file : kNoFile);
    m_pApplyButton->SetEnabled(false);
    KeyValues* variables = m_pBuildGroup ? m_pBuildGroup->GetDialogVariables() : nullptr;
    m_pVarsButton->SetEnabled(variables && variables->GetFirstChild());
    ScheduleLayout();
    Repaint();
}

// Lets the panel write its settings into a section kept under its name, then copies them to the
// rows by field name. Edits not yet applied are overwritten.
void BuildModeDialog::FillFields() {
    Panel* panel = GetCurrentPanel();
    if (!panel) return;
    const char* panelName = panel->GetName();
    KeyValues* settings = m_pPanelSettings->FindKey(*panelName ? panelName : "unnamed", true);
    panel->WriteSettings(settings);

    for (int32_t i = 0; i < m_Rows.Count(); ++i) {
        Row& row = m_Rows[i];
        // A field the panel did not write reads as "". In a numbered list atoi turns that into 0,
        // the first entry.
        const char* value = settings->GetString(row.name, "");
        switch (row.type) {
            case TYPE_AUTORESIZE:
            case TYPE_CORNER: row.combo->ActivateItemByRow(std::atoi(value)); break;
            case TYPE_ALIGNMENT: row.combo->SetText(value); break;
            case TYPE_LOCALIZE: row.button->SetText(value); break;
            default: static_cast<TextEntry*>(row.editor)->SetText(value); break;
        }
    }
    char status[512];
    V_FormatN(status, sizeof status, "%s: '%s'", panel->GetClassName(), panelName);
    m_pStatusLabel->SetText(status);
    m_pStatusLabel->SetTextTone(0);
}

void BuildModeDialog::OnUpdateControlData(void*) { FillFields(); }

// Builds a new KeyValues from the texts in the rows, not from the panel itself, so it includes
// edits not yet applied. The caller owns the result and must destroy it.
KeyValues* BuildModeDialog::StoreSettings() {
    Panel* panel = GetCurrentPanel();
    KeyValues* values = new KeyValues(panel && *panel->GetName() ? panel->GetName() : "unnamed");
    for (int32_t i = 0; i < m_Rows.Count(); ++i) {
        char text[512];
        RowText(i, text, sizeof text);
        // Here atoi stops at the first non-digit, so "3 - bottom-right" is stored as the number 3.
        // Other rows are stored as their text, up to 511 characters.
        if (m_Rows[i].type == TYPE_AUTORESIZE || m_Rows[i].type == TYPE_CORNER)
            values->SetInt(m_Rows[i].name, std::atoi(text));
        else
            values->SetString(m_Rows[i].name, text);
    }
    return values;
}

// ---- Applying ----

bool BuildModeDialog::NameTakenByAnother(const char* name) {
    // The comparison ignores case, so "OkButton" and "okbutton" clash. The current panel is
    // skipped because keeping its own name is no clash, and so is this window.
    if (!m_pBuildGroup) return false;
    Panel* current = GetCurrentPanel();
    const CUtlVector<ToolkitHandle>& members = m_pBuildGroup->GetPanelList();
    for (int32_t i = 0; i < members.Count(); ++i) {
        Panel* member = FromToolkitHandle(members[i]);
        if (member && member != current && member != this && V_CompareNoCase(member->GetName(), name) == 0)
            return true;
    }
    return false;
}

void BuildModeDialog::Apply() {
    Panel* panel = GetCurrentPanel();
    if (!panel) return;
    if (m_Rows.Count() > 0) {
        char name[512];
        // Row 0 is taken to be the control's name, so a panel's settings description has to list
        // its name field first.
        RowText(0, name, sizeof name);
        if (NameTakenByAnother(name)) {
            char text[512];
            V_FormatN(text, sizeof text, "Fieldname is not unique: %s\nRename it and try again.", name);
            auto* box = new MessageBox("Cannot Apply", text);
            box->DoModal();
            // Nothing has been written to the panel yet, so refilling puts all rows back to its
            // present values, including edits to other fields.
            FillFields();
            m_pApplyButton->SetEnabled(false);
            return;
        }
    }
    KeyValues* values = StoreSettings();
    panel->ReadSettings(values);
    // The values were made just for this call, so they are freed once the panel has read them.
    values->Destroy();
    if (Panel* context = m_pBuildGroup ? m_pBuildGroup->GetContextPanel() : nullptr) context->Repaint();
    m_pApplyButton->SetEnabled(false);
    m_pSaveButton->SetEnabled(true);
}

void BuildModeDialog::ApplyDataToControls() {
    if (GetCurrentPanel()) Apply();
}

void BuildModeDialog::OnTextKillFocus() {
    if (GetCurrentPanel()) Apply();
}

void BuildModeDialog::OnPanelMoved() { m_pApplyButton->SetEnabled(true); }

void BuildModeDialog::EnableSaveButton() { m_pSaveButton->SetEnabled(true); }

void BuildModeDialog::OnTextChanged(void* sender) {
    if (sender == m_pFileSelection) {
        char file[512];
        m_pFileSelection->GetText(file, sizeof file);
        const char* current = m_pBuildGroup ? m_pBuildGroup->GetSettingsFileName() : nullptr;
        // The text is also set by SetActiveControl, to the current file or the no-file notice.
        // Both are ignored here, so showing a panel does not switch files.
        if (m_pBuildGroup && current && V_CompareNoCase(file, current) != 0 && V_CompareNoCase(file, kNoFile) != 0) {
            // The selection is cleared before the switch, so no row still refers to a control
            // while the group changes files.
            SetActiveControl(nullptr);
            m_pBuildGroup->SwitchSettingsFile(file);
        }
        return;
    }
    if (sender == m_pAddNewControlCombo) {
        char className[40];
        m_pAddNewControlCombo->GetText(className, sizeof className);
        if (V_CompareNoCase(className, "None") != 0) {
            // Chosen from this list, a control goes to the context panel's corner at 0, 0; from
            // the popup menu it goes where the menu was opened.
            CreateControl(className, 0, 0);
            m_pAddNewControlCombo->ActivateItemByRow(0);
        }
    } else if (sender == m_pNavUp || sender == m_pNavDown) {
        if (EditablePanel* chosen = static_cast<CBuildModeNavCombo*>(sender)->ChosenPanel()) chosen->EnableBuildMode();
    }
    // The two cases above also come through here; only the file list returns early. With
    // auto-apply on, a change reaches the panel at once.
    if (GetCurrentPanel()) {
        m_pApplyButton->SetEnabled(true);
        if (m_bAutoApply) Apply();
    }
}

// ---- New controls, undo, copy and paste ----

void BuildModeDialog::CreateControl(const char* className, int32_t x, int32_t y) {
    if (!m_pBuildGroup) return;
    Panel* control = m_pBuildGroup->AddNewControl(className, x, y);
    if (!control) return;
    // Selected as a left click on it would.
    m_pBuildGroup->MousePressed(0, control);
    m_pBuildGroup->MouseReleased(0, control);
    m_pSaveButton->SetEnabled(true);
}

void BuildModeDialog::OnCreateNewControl(const char* className) {
    if (!className || V_CompareNoCase(className, "None") == 0) return;
    CreateControl(className, m_nContextMenuX, m_nContextMenuY);
}

void BuildModeDialog::ShowNewControlMenu() {
    Panel* context = m_pBuildGroup ? m_pBuildGroup->GetContextPanel() : nullptr;
    if (!context) return;
    int32_t x = 0, y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
    context->ScreenToLocal(x, y);
    // The position is stored in the context panel's coordinates when the menu opens, because the
    // pointer has moved by the time an item is picked and OnCreateNewControl runs.
    m_nContextMenuX = x;
    m_nContextMenuY = y;

    // A menu left from an earlier call is removed first, so m_hContextMenu refers to a single
    // menu.
    if (Panel* old = FromToolkitHandle(m_hContextMenu)) old->DeletePanel();
    auto* menu = new Menu(this, "NewControls");
    m_hContextMenu = HandleOf(menu);
    menu->AddItem("None", new KeyValues("CreateNewControl", "text", "None"), this);
    CUtlVector<const char*> names;
    SortedFactoryNames(names);
    for (int32_t i = 0; i < names.Count(); ++i)
        menu->AddItem(names[i], new KeyValues("CreateNewControl", "text", names[i]), this);
    menu->PlaceNextTo(this, Menu::PLACE_AT_CURSOR, 0, true);
}

// Keeps one step: a new snapshot replaces the one before it.
void BuildModeDialog::StoreUndo() {
    if (m_pUndoData) m_pUndoData->Destroy();
    m_pUndoData = StoreSettings();
}

void BuildModeDialog::Undo() {
    if (m_pUndoData) {
        if (Panel* panel = GetCurrentPanel()) {
            panel->ReadSettings(m_pUndoData);
            FillFields();
        }
        // The snapshot is used up, so a second Undo without a new StoreUndo changes no panel.
        m_pUndoData->Destroy();
        m_pUndoData = nullptr;
    }
    m_pSaveButton->SetEnabled(true);
}

void BuildModeDialog::Copy() {
    Panel* panel = GetCurrentPanel();
    if (!panel) return;
    if (m_pCopyData) m_pCopyData->Destroy();
    m_pCopyData = StoreSettings();
    // The class name is kept with the values because Paste has to create a new control of that
    // class. The copy stays usable after the original is deleted, and can be pasted repeatedly.
    V_CopyN(m_szCopyClassName, panel->GetClassName(), sizeof m_szCopyClassName);
}

void BuildModeDialog::Paste() {
    if (!m_pCopyData || !m_pBuildGroup || !m_szCopyClassName[0]) return;
    Panel* context = m_pBuildGroup->GetContextPanel();
    if (!context) return;
    int32_t x = 0, y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
    context->ScreenToLocal(x, y);
    Panel* control = m_pBuildGroup->AddNewControl(m_szCopyClassName, x, y);
    if (!control) return;
    control->ReadSettings(m_pCopyData);
    // The copied settings may hold the original's position, so the pointer's position is set after
    // reading them.
    control->SetPosition(x, y);
    // The copy carries the original's name; the new control gets its own.
    control->SetName(nullptr);
    char name[kMaxFieldName];
    m_pBuildGroup->MakeUniqueFieldName(name, sizeof name, control);
    control->SetName(name);
    // Selected last, once the control has its final name and position.
    m_pBuildGroup->MousePressed(0, control);
    m_pBuildGroup->MouseReleased(0, control);
    m_pSaveButton->SetEnabled(true);
}

void BuildModeDialog::DeletePanels() {
    if (!m_pBuildGroup) return;
    m_pBuildGroup->DeleteSelectedControls();
    // The deleted panel may have been the one on show, so the rows are rebuilt for the group's
    // present selection, or cleared if there is none. The undo data is dropped because its values
    // may belong to a deleted control.
    SetActiveControl(m_pBuildGroup->GetCurrentPanel());
    if (m_pUndoData) m_pUndoData->Destroy();
    m_pUndoData = nullptr;
    m_pSaveButton->SetEnabled(true);
}

// ---- Services ----

void BuildModeDialog::ReloadLocalization() {
    if (ILocalizeService* localize = GetLocalizeService()) localize->ReloadLocalizationFiles(GetFileService());
}

void BuildModeDialog::OnSetClipboardText(const char* text) {
    ISystemService* system = GetSystemService();
    ILocalizeService* localize = GetLocalizeService();
    if (!system || !text) return;
    char16_t wide[256];
    if (localize) {
        // The size is given in bytes: 256 units of two bytes are 512.
        localize->ConvertNarrowToWide(text, wide, sizeof wide);
    } else {
        int32_t i = 0;
        // Stops at 255 to leave room for the terminator. The cast keeps bytes above 127 from being
        // sign-extended: 0xE9 becomes 0x00E9 and not 0xFFE9.
        for (; text[i] && i < 255; ++i) wide[i] = static_cast<unsigned char>(text[i]);
        wide[i] = 0;
    }
    int32_t length = 0;
    while (wide[length]) ++length;
    system->SetClipboardText(wide, length);
}

// ---- Commands, keys and closing ----

void BuildModeDialog::Command(const char* command) {
    if (!command) return;
    if (V_CompareNoCase(command, "Save") == 0) {
        // Edits still in the rows are applied first so that they reach the file. Apply enables
        // Save, so the button is disabled after it, and only when the file was written; after a
        // failure the user can try again.
        Apply();
        if (m_pBuildGroup && m_pBuildGroup->SaveSettingsFile()) m_pSaveButton->SetEnabled(false);
    } else if (V_CompareNoCase(command, "Exit") == 0) {
        if (m_pBuildGroup) {
            // The rulers are switched off while build mode is still on.
            if (m_pBuildGroup->RulersShown()) m_pBuildGroup->ToggleRulers();
            m_pBuildGroup->SetBuildModeEnabled(false);
        }
    } else if (V_CompareNoCase(command, "Apply") == 0) {
        Apply();
    } else if (V_CompareNoCase(command, "DeletePanel") == 0) {
        DeletePanels();
    } else if (V_CompareNoCase(command, "RevertToSaved") == 0) {
        if (ISurfaceService* surface = GetSurfaceService(); surface && GetHandle())
            surface->PrepareWindowRevert(GetHandle(), 0);
        // The group drops this window here: nothing of it is used after.
        if (m_pBuildGroup) m_pBuildGroup->RevertToSaved();
    } else if (V_CompareNoCase(command, "ShowHelp") == 0) {
        char text[2048] = {};
        for (const char* line : kHelpLines) {
            V_ConcatN(text, line, sizeof text);
            V_ConcatN(text, "\n", sizeof text);
        }
        auto* box = new MessageBox("Build Mode Help", text, this);
        box->AddActionTarget(this);
        box->DoModal();
    } else {
        // Other commands belong to the base window.
        Frame::Command(command);
    }
}

void BuildModeDialog::HandleKeyCodeTyped(int32_t code) {
    // Enter applies the edits and is not passed on to the base window.
    if (code == KEY_ENTER) {
        Apply();
        return;
    }
    Frame::HandleKeyCodeTyped(code);
}

// The rows go first, while the field list that holds their controls still exists.
void BuildModeDialog::ScheduleDeletion() {
    RemoveAllRows();
    Frame::ScheduleDeletion();
}

void BuildModeDialog::Close() {
    // While build mode is on for this window, closing just turns the mode off and returns; the
    // base close does not run in this call. Once the mode is off, or the group has another dialog,
    // the window closes and is marked for deletion.
    if (m_pBuildGroup && m_pBuildGroup->IsBuildModeEnabled() && m_pBuildGroup->GetBuildDialog() == this) {
        m_pBuildGroup->SetBuildModeEnabled(false);
        return;
    }
    Frame::Close();
    MarkForDeletion();
}

}  // namespace tessel
