/*
 * Builds a group of panels from a layout file and lets them be rearranged on screen and written
 * back. Loading matches each section of the file to a member by name and makes a new control when
 * there is none. In build mode the input handlers select, drag, resize and nudge panels and tell
 * the editor window about it through posted messages; a group without an editor passes the event
 * to an enclosing group. Panels are remembered by toolkit handle and resolved at each use, so a
 * deleted panel reads as null and its entry is dropped or skipped.
 */
#include "tessel/buildgroup.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/editablepanel.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/messagebox.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace tessel {

// ---- The handle table ----

namespace {

// A handle packs a slot index into the low 20 bits and the slot's serial above it. Slot 5 with
// serial 3 gives (3 << 20) | 5, which is 0x300005.
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
// Bits 20-30; bit 31 stays clear, so no handle reads as -1.
constexpr uint32_t kSerialMask = 0x7FF;

struct HandleSlot {
    BuildGroup* group = nullptr;
    uint16_t serial = 0;  // advances each time the slot is freed
};

// Module-wide; both vectors free themselves at module exit.
struct HandleTable {
    CUtlVector<HandleSlot> slots;
    CUtlVector<int32_t> freeSlots;  // oldest freed first
};

// The table is made on the first call, so a group constructed by a static object of another file
// still finds it ready.
HandleTable& Table() {
    static HandleTable table;
    return table;
}

// Takes the slot that has been free the longest, which puts off the moment a serial repeats: an
// old handle matches again after its slot has been freed 2048 times.
BuildGroupHandle AllocateHandle(BuildGroup* group) {
    HandleTable& table = Table();
    int32_t index;
    if (table.freeSlots.Count() > 0) {
        index = table.freeSlots[0];
        table.freeSlots.RemoveAt(0);
    } else {
        // Index 1048575 is the last that fits in 20 bits. With that many slots in use the group
        // gets the invalid handle and has to live without a table entry.
        if (static_cast<uint32_t>(table.slots.Count()) > kIndexMask) return kInvalidBuildGroupHandle;
        index = table.slots.Append(HandleSlot{});
    }
    // The reference is taken after the append, because growing the vector can move the slots.
    HandleSlot& slot = table.slots[index];
    slot.group = group;
    return ((static_cast<uint32_t>(slot.serial) & kSerialMask) << kIndexBits) | static_cast<uint32_t>(index);
}

// The serial is not compared here, so the caller must pass a handle that is still in use, and pass
// it once. Freeing it twice would list the slot twice and later give it to two groups.
void FreeHandle(BuildGroupHandle handle) {
    HandleTable& table = Table();
    const int32_t index = static_cast<int32_t>(handle & kIndexMask);
    if (!table.slots.IsValidIndex(index)) return;
    HandleSlot& slot = table.slots[index];
    slot.group = nullptr;
    // Advancing the serial is what makes handles given out earlier stale. It wraps within 11 bits,
    // so 2047 is followed by 0.
    slot.serial = static_cast<uint16_t>((slot.serial + 1) & kSerialMask);
    table.freeSlots.Append(index);
}

ToolkitHandle ToolkitHandleOf(Panel* panel) { return Panel::ToolkitHandleOf(panel ? panel->GetHandle() : 0); }

}  // namespace

// Resolves a handle to its group, or to null once that group is gone. After slot 5 with serial 3
// is freed its serial is 4, so 0x300005 no longer matches, even when a new group has taken the
// slot.
BuildGroup* BuildGroup::FromHandle(BuildGroupHandle handle) {
    if (handle == kInvalidBuildGroupHandle) return nullptr;
    const HandleTable& table = Table();
    const int32_t index = static_cast<int32_t>(handle & kIndexMask);
    if (!table.slots.IsValidIndex(index)) return nullptr;
    const HandleSlot& slot = table.slots[index];
    if (slot.serial != ((handle >> kIndexBits) & kSerialMask)) return nullptr;
    return slot.group;
}

// The pointer is compared and not followed, so it may be asked about a group that has already been
// deleted. A new group at the same address counts as live, and a group that got no slot does not.
bool BuildGroup::IsLive(const BuildGroup* group) {
    if (!group) return false;
    const HandleTable& table = Table();
    for (int32_t i = 0; i < table.slots.Count(); ++i)
        if (table.slots[i].group == group) return true;
    return false;
}

int32_t BuildGroup::HandleTableSlots() { return Table().slots.Count(); }

// ---- Construction ----

BuildGroup::BuildGroup(Panel* contextPanel, Panel* parent) : m_pContextPanel(contextPanel), m_pParentPanel(parent) {
    m_hHandle = AllocateHandle(this);
}

BuildGroup::~BuildGroup() {
    // Deferred: the group can go while one of the editor's own handlers runs
    // (a nested panel deleted from the editor).
    if (Panel* dialog = Panel::FromToolkitHandle(m_hBuildDialog)) dialog->MarkForDeletion();
    // The labels are children of the context panel and may have gone with it, so they are reached
    // through their handles and not through kept pointers.
    for (ToolkitHandle ruler : m_hRulerNumber)
        if (Panel* label = Panel::FromToolkitHandle(ruler)) label->DeletePanel();
    if (m_hHandle != kInvalidBuildGroupHandle) FreeHandle(m_hHandle);
}

// ---- Members and settings ----

bool BuildGroup::IsBuildModeEnabled() { return m_bBuildModeEnabled; }

Panel* BuildGroup::GetCurrentPanel() { return Panel::FromToolkitHandle(m_hCurrentPanel); }

void BuildGroup::SetContextPanel(Panel* panel) { m_pContextPanel = panel; }

Panel* BuildGroup::GetContextPanel() { return m_pContextPanel; }

// Null stands for no file, which the callers test for. The pointer leads into the stored text and
// holds until the next load sets another name.
const char* BuildGroup::GetSettingsFileName() {
    return m_SettingsFileName.Length() ? m_SettingsFileName.Get() : nullptr;
}

const char* BuildGroup::GetSettingsPathId() { return m_SettingsPathId.Length() ? m_SettingsPathId.Get() : nullptr; }

// Null panels and repeats are left out. The order of adding matters: FindMember returns the first
// match, and RevertToSaved does not touch the first entry.
void BuildGroup::AddPanel(Panel* panel) {
    const ToolkitHandle handle = ToolkitHandleOf(panel);
    if (handle != kInvalidToolkitHandle && !m_PanelList.Contains(handle)) m_PanelList.Append(handle);
}

CUtlVector<ToolkitHandle>* BuildGroup::GetControlGroup() { return &m_ControlGroup; }

// The returned index is the one GetRegisteredFile takes. Registering a file again gives its first
// index, so repeated loads do not lengthen the list.
int32_t BuildGroup::RegisterSettingsFile(const char* fileName) {
    if (!fileName) return -1;
    const UtlSymId_t symbol = CUtlSymbolId(fileName).Id();
    for (int32_t i = 0; i < m_RegisteredFiles.Count(); ++i)
        if (m_RegisteredFiles[i] == symbol) return i;
    return m_RegisteredFiles.Append(symbol);
}

const char* BuildGroup::GetRegisteredFile(int32_t index) const {
    return m_RegisteredFiles.IsValidIndex(index) ? CUtlSymbolId::String(m_RegisteredFiles[index]) : nullptr;
}

// ---- Loading ----

namespace {

// A fresh tree named after the file, read under one path id; an empty one
// when the file cannot be read or parsed, so that a half-read file applies
// nothing.
KeyValues* ReadLayoutTree(const char* fileName, const char* pathId, bool& found) {
    // The result is never null and belongs to the caller, who must Destroy it. As a failed read
    // also gives a tree, `found` is the way to tell it from an empty file.
    KeyValues* tree = new KeyValues(fileName);
    found = tree->LoadFromFile(GetFileService(), fileName, pathId);
    if (!found) {
        tree->Destroy();
        tree = new KeyValues(fileName);
    }
    return tree;
}

}  // namespace

// Replaces the layout in a fixed order: read the tree, store the names, delete earlier controls,
// then apply the sections. A preloaded tree is applied instead of reading the file and stays the
// caller's; a tree read here is destroyed at the end.
void BuildGroup::LoadSettingsFile(const char* fileName, const char* pathId, KeyValues* preloaded) {
    if (!fileName) return;
    RegisterSettingsFile(fileName);

    KeyValues* created = nullptr;
    if (!preloaded) {
        bool found = false;
        if (pathId) {
            created = ReadLayoutTree(fileName, pathId, found);
        } else {
            // A skin's copy of a layout wins over the game's.
            created = ReadLayoutTree(fileName, "SKIN", found);
            if (!found) {
                created->Destroy();
                created = ReadLayoutTree(fileName, nullptr, found);
            }
        }
    }

    // The name is stored even when nothing could be read, so a later save still has a file to
    // write to.
    m_SettingsFileName.Set(fileName);
    if (pathId) m_SettingsPathId.Set(pathId);

    // Controls an earlier load made go, so that a second load leaves one of
    // each; controls the program made stay and only read their settings
    // again. The group's own panels are never deleted, whatever their flags:
    // a nested editable panel made from its parent's file is deletable in
    // the parent's group but is also a member of its own, and deleting it
    // here would delete this group under its own feet.
    DeleteDeletablePanels(m_PanelList);
    if (m_pContextPanel) {
        // The selected panel may have been among those just deleted, so the selection falls back
        // to the context panel.
        m_hCurrentPanel = ToolkitHandleOf(m_pContextPanel);
        m_pContextPanel->ScheduleLayout();
        m_pContextPanel->Repaint();
    }

    // This has to follow the deletion. A section whose control was just removed then finds no
    // member and makes a new one, instead of filling a control about to go.
    ReadSettings(preloaded ? preloaded : created);

    if (m_pParentPanel) {
        m_pParentPanel->ScheduleLayout();
        m_pParentPanel->Repaint();
    }
    if (created) created->Destroy();
}

// Finds a member by name without regard to case and drops dead handles on the way. The index stays
// put after a removal, because the next entry has moved into its place. Since the list can shrink
// here, an index into it must not be kept across a call.
Panel* BuildGroup::FindMember(const char* name) {
    for (int32_t i = 0; i < m_PanelList.Count();) {
        Panel* panel = Panel::FromToolkitHandle(m_PanelList[i]);
        if (!panel) {
            m_PanelList.RemoveAt(i);
            continue;
        }
        if (V_CompareNoCase(panel->GetName(), name) == 0) return panel;
        ++i;
    }
    return nullptr;
}

void BuildGroup::ReadSettings(KeyValues* root) {
    if (!root) return;
    for (KeyValues* section = root->GetFirstChild(); section; section = section->GetNextSibling()) {
        // A section with children has no value of its own. Plain keys directly under the root
        // carry a value and describe no control.
        if (section->GetValueType() != KeyValues::TYPE_NONE) continue;
        if (Panel* member = FindMember(section->GetName()))
            member->ReadSettings(section);
        else
            CreateControl(section);
    }
}

// Makes the control for a section no member answers to. The request carries the class name up and
// the new panel back under "PanelPtr"; when nobody sets that pointer, the section is skipped.
Panel* BuildGroup::CreateControl(KeyValues* section) {
    if (!m_pContextPanel) return nullptr;
    // The class name is only ever looked up: asked of the context panel, so
    // that a panel up the chain with classes of its own can answer what the
    // factories do not know.
    KeyValues* request = new KeyValues("ControlFactory", "ControlName", section->GetString("ControlName", ""));
    m_pContextPanel->AnswerRequest(request);
    auto* control = static_cast<Panel*>(request->GetPtr("PanelPtr"));
    request->Destroy();
    if (!control) return nullptr;

    control->Reparent(m_pParentPanel);
    // Group, position and name are set before the section is read, so anything the section sets
    // itself comes later and prevails.
    control->SetBuildGroup(this);
    control->SetPosition(0, 0);
    control->SetName(section->GetName());
    control->ReadSettings(section);
    if (m_pParentPanel) control->AddActionTarget(m_pParentPanel);
    control->SetEditableInBuildMode(true);
    // Set after the section is read, so the file cannot undo it. This mark is what lets the next
    // load or a revert remove the control; a control made by the program without it stays.
    control->SetDeletableInBuildMode(true);
    control->SetAutoDelete(true);
    return control;
}

// ---- Writing and saving ----

bool BuildGroup::IsRulerLabel(Panel* panel) const {
    const ToolkitHandle handle = ToolkitHandleOf(panel);
    // Ruler entries hold the invalid handle until the labels are made, so without this test a
    // panel that has no handle would pass for a ruler.
    if (handle == kInvalidToolkitHandle) return false;
    for (ToolkitHandle ruler : m_hRulerNumber)
        if (ruler == handle) return true;
    return false;
}

// Writes each named member into a section of its name, made when absent. Two members of one name
// would write into the same section, so names have to be unique within a group.
void BuildGroup::WriteSettings(KeyValues* root) {
    if (!root) return;
    for (int32_t i = 0; i < m_PanelList.Count(); ++i) {
        Panel* panel = Panel::FromToolkitHandle(m_PanelList[i]);
        if (!panel) continue;
        if (m_bShowRulers && IsRulerLabel(panel)) continue;
        // The open editor is a child of the context panel, not a control of
        // the layout.
        if (panel == GetBuildDialog()) continue;
        const char* name = panel->GetName();
        if (!name || !*name || V_CompareNoCase(name, "BuildDialog") == 0) continue;
        if (KeyValues* section = root->FindKey(name, true)) panel->WriteSettings(section);
    }
}

// The tree starts empty and is filled from the members alone, so anything in the old file that no
// member writes is gone after a save.
bool BuildGroup::SaveSettingsFile() {
    const char* fileName = GetSettingsFileName();
    if (!fileName) return false;
    KeyValues* tree = new KeyValues(fileName);
    WriteSettings(tree);
    const bool saved = tree->SaveToFile(GetFileService(), fileName, GetSettingsPathId());
    if (!saved) {
        auto* box = new MessageBox("BuildMode - Error saving file",
                                   "Error: Could not save changes.  File is most likely read only.");
        box->DoModal();
    }
    tree->Destroy();
    return saved;
}

// ---- Build mode ----

namespace {

bool KeyHeld(int32_t left, int32_t right) {
    IInputService* input = GetInputService();
    return input && (input->IsKeyDown(left) || input->IsKeyDown(right));
}
bool ShiftHeld() { return KeyHeld(KEY_LSHIFT, KEY_RSHIFT); }
bool ControlHeld() { return KeyHeld(KEY_LCONTROL, KEY_RCONTROL); }
bool AltHeld() { return KeyHeld(KEY_LALT, KEY_RALT); }

void CursorScreenPos(int32_t& x, int32_t& y) {
    x = y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
}

}  // namespace

Panel* BuildGroup::GetBuildDialog() { return Panel::FromToolkitHandle(m_hBuildDialog); }

void BuildGroup::SetSnapGrid(int32_t x, int32_t y) {
    // A grid below one pixel would divide by zero when snapping.
    m_nSnapX = x < 1 ? 1 : x;
    m_nSnapY = y < 1 ? 1 : y;
}

// Takes ownership of the message: it is either handed to the editor or destroyed. That is why
// callers can pass a new message straight in and need not check for an editor.
void BuildGroup::PostToEditor(KeyValues* message) {
    if (!message) return;
    if (Panel* editor = GetBuildDialog())
        editor->PostMessage(editor, message);
    else
        message->Destroy();
}

void BuildGroup::PostActiveControl() {
    KeyValues* message = new KeyValues("SetActiveControl");
    message->SetPtr("PanelPtr", GetCurrentPanel());
    PostToEditor(message);
}

// Asks the context panel, or whoever answers for it, to supply the editor window for this group.
// Without an answer the stored handle stays as it was, so callers look at GetBuildDialog
// afterwards.
void BuildGroup::OpenEditor() {
    if (!m_pContextPanel) return;
    KeyValues* request = new KeyValues("BuildDialog");
    request->SetPtr("BuildGroupPtr", this);
    if (m_pContextPanel->AnswerRequest(request)) {
        if (auto* editor = static_cast<Panel*>(request->GetPtr("PanelPtr"))) {
            m_hBuildDialog = ToolkitHandleOf(editor);
            // The editor must take input even when a modal panel held it.
            if (IInputService* input = GetInputService()) input->ReleaseAppModalSurface();
        }
    }
    request->Destroy();
}

void BuildGroup::SetBuildModeEnabled(bool state) {
    if (state == m_bBuildModeEnabled) return;
    m_bBuildModeEnabled = state;
    m_hCurrentPanel = kInvalidToolkitHandle;
    if (state) {
        // A window left from an earlier session is shown again if it still exists. The selection
        // is announced after this, since a message posted without an editor is just destroyed.
        if (!GetBuildDialog()) OpenEditor();
        if (Panel* editor = GetBuildDialog()) editor->SetShown(true);
        m_hCurrentPanel = ToolkitHandleOf(m_pParentPanel);
        PostActiveControl();
    } else {
        // Closing is posted to the editor as a command, so the window handles it itself, and its
        // handle is kept for the next time.
        if (Panel* editor = GetBuildDialog()) editor->PostMessage(editor, new KeyValues("Command", "command", "Close"));
        if (m_pParentPanel) m_pParentPanel->RequestFocus(0);
    }
}

// Finds the group that should get an event this one does not handle. For a button in panel A,
// whose group is this one, inside panel B with another group, the walk passes A and returns B's
// group. A parent that is not an editable panel ends the search with null.
BuildGroup* BuildGroup::GroupToForwardTo(Panel* panel) {
    // The pressed panel's parent is often the editable panel that owns this
    // group: the event then belongs to the group of the panel enclosing it.
    for (Panel* parent = panel ? panel->GetParent() : nullptr; parent; parent = parent->GetParent()) {
        auto* editable = dynamic_cast<EditablePanel*>(parent);
        if (!editable) return nullptr;
        if (editable->BuildGroupOf() != this) return editable->BuildGroupOf();
    }
    return nullptr;
}

// Snaps the top left corner, then the far edges, and derives the size from both. With a grid of 4,
// a panel at (10, 7) sized 21 by 10 moves to (8, 4); its right edge goes from 29 to 28 and its
// bottom from 14 to 12, so it becomes 20 by 8.
void BuildGroup::SnapToGrid(Panel* panel) {
    if (!panel) return;
    int32_t x, y, wide, tall;
    panel->GetRect(x, y, wide, tall);
    const int32_t snappedX = (x / m_nSnapX) * m_nSnapX;
    const int32_t snappedY = (y / m_nSnapY) * m_nSnapY;
    const int32_t snappedWide = ((snappedX + wide) / m_nSnapX) * m_nSnapX - snappedX;
    const int32_t snappedTall = ((snappedY + tall) / m_nSnapY) * m_nSnapY - snappedY;
    panel->SetRect(snappedX, snappedY, snappedWide, snappedTall);
}

// Selects the pressed panel and records what a drag starts from. False means that this group has
// no editor, even when an outer group took the press; the other mouse and key handlers follow the
// same rule.
bool BuildGroup::MousePressed(int32_t code, Panel* panel) {
    if (!HasEditor()) {
        if (BuildGroup* outer = GroupToForwardTo(panel)) outer->MousePressed(code, panel);
        return false;
    }
    if (!panel) return true;
    if (panel == GetBuildDialog()) {
        PostToEditor(new KeyValues("HideNewControlMenu"));
        return true;
    }
    if (!*panel->GetName()) return true;
    // Holding shift keeps the panels selected so far, so the pressed one joins them.
    if (!ShiftHeld()) m_ControlGroup.RemoveAll();
    if (code == 1 && panel == m_pContextPanel) {
        PostToEditor(new KeyValues("ShowNewControlMenu"));
        return true;
    }
    if (m_bShowRulers && IsRulerLabel(panel)) return true;

    m_bDragging = true;
    m_nDragMouseCode = code;
    PostToEditor(new KeyValues("HideNewControlMenu"));
    // Cursor and rectangle are recorded once, and each later move is worked out from them. Adding
    // up single moves instead would lose the part that snapping cuts off each time.
    CursorScreenPos(m_nDragStartCursorX, m_nDragStartCursorY);
    if (IInputService* input = GetInputService()) input->SetMouseCapture(panel->GetHandle());
    const ToolkitHandle pressed = ToolkitHandleOf(panel);
    if (pressed != kInvalidToolkitHandle && !m_ControlGroup.Contains(pressed)) m_ControlGroup.Append(pressed);
    panel->GetRect(m_nDragStartPanelX, m_nDragStartPanelY, m_nDragStartPanelWide, m_nDragStartPanelTall);
    m_GroupDeltaX.RemoveAll();
    m_GroupDeltaY.RemoveAll();
    // The offsets run parallel to the selection, so a dead panel still gets an entry to keep the
    // indexes in step. With the pressed panel at (100, 50), a member at (130, 40) gets (30, -10).
    for (int32_t i = 0; i < m_ControlGroup.Count(); ++i) {
        int32_t x = 0, y = 0;
        if (Panel* member = Panel::FromToolkitHandle(m_ControlGroup[i])) member->GetPosition(x, y);
        m_GroupDeltaX.Append(x - m_nDragStartPanelX);
        m_GroupDeltaY.Append(y - m_nDragStartPanelY);
    }

    if (panel != GetCurrentPanel()) {
        m_hCurrentPanel = pressed;
        PostActiveControl();
    }
    PostToEditor(new KeyValues("StoreUndo"));
    panel->RequestFocus(0);
    return true;
}

bool BuildGroup::MouseDoublePressed(int32_t code, Panel* panel) {
    if (!HasEditor()) {
        if (BuildGroup* outer = GroupToForwardTo(panel)) outer->MouseDoublePressed(code, panel);
        return false;
    }
    return MousePressed(code, panel);
}

// Ends the drag and frees the mouse but keeps the selection, so a later press with shift can
// extend it.
bool BuildGroup::MouseReleased(int32_t code, Panel* panel) {
    if (!HasEditor()) {
        if (BuildGroup* outer = GroupToForwardTo(panel)) outer->MouseReleased(code, panel);
        return false;
    }
    m_bDragging = false;
    if (IInputService* input = GetInputService()) input->SetMouseCapture(0);
    return true;
}

// Recomputes the drag from its start. `panel` should be the one that was pressed, as the recorded
// rectangle is that panel's.
void BuildGroup::ApplyDrag(int32_t cursorX, int32_t cursorY, Panel* panel) {
    const int32_t dx = cursorX - m_nDragStartCursorX;
    const int32_t dy = cursorY - m_nDragStartCursorY;
    // Code 1 resizes the pressed panel alone; other codes move the whole selection. From 80 by 20,
    // a cursor shift of (5, -8) gives 85 by 12 before snapping. Shift would hold the width at 80,
    // control the height at 20.
    if (m_nDragMouseCode == 1) {
        int32_t wide = m_nDragStartPanelWide + dx;
        int32_t tall = m_nDragStartPanelTall + dy;
        if (wide < 1) wide = 1;
        if (tall < 1) tall = 1;
        if (ShiftHeld()) wide = m_nDragStartPanelWide;
        if (ControlHeld()) tall = m_nDragStartPanelTall;
        panel->SetDimensions(wide, tall);
        SnapToGrid(panel);
    } else {
        for (int32_t i = 0; i < m_ControlGroup.Count(); ++i) {
            Panel* member = Panel::FromToolkitHandle(m_ControlGroup[i]);
            // GetControlGroup gives out the list itself, so it can have grown since the press; a
            // member without a recorded offset is not moved.
            if (!member || !m_GroupDeltaX.IsValidIndex(i)) continue;
            member->SetPosition(m_nDragStartPanelX + m_GroupDeltaX[i] + dx, m_nDragStartPanelY + m_GroupDeltaY[i] + dy);
            SnapToGrid(member);
        }
    }
    if (HasEditor()) {
        KeyValues* update = new KeyValues("UpdateControlData");
        update->SetPtr("panel", GetCurrentPanel());
        PostToEditor(update);
        PostToEditor(new KeyValues("EnableSaveButton"));
    }
    panel->Repaint();
    if (Panel* parent = panel->GetParent()) parent->Repaint();
}

// The position must be in screen coordinates, because ApplyDrag subtracts the screen position
// recorded at the press.
bool BuildGroup::CursorMoved(int32_t x, int32_t y, Panel* panel) {
    if (!HasEditor()) {
        if (BuildGroup* outer = GroupToForwardTo(panel)) outer->CursorMoved(x, y, panel);
        return false;
    }
    if (m_bDragging && panel) ApplyDrag(x, y, panel);
    return true;
}

// Applies a held drag again at the present cursor position, so a change of shift or control shows
// without moving the mouse. The context panel is left out, as it would otherwise take on the
// pressed panel's rectangle.
void BuildGroup::DragFollowsCursor(Panel* panel) {
    if (!m_bDragging || !panel || panel == m_pContextPanel) return;
    int32_t x, y;
    CursorScreenPos(x, y);
    CursorMoved(x, y, panel);
}

bool BuildGroup::KeyCodeTyped(int32_t code, Panel* panel) {
    if (!HasEditor()) {
        if (BuildGroup* outer = GroupToForwardTo(panel)) outer->KeyCodeTyped(code, panel);
        return false;
    }
    if (!panel) return true;
    const bool shift = ShiftHeld();
    const bool control = ControlHeld();
    // Control, alt, shift and B together start build mode on the panel itself when it is an
    // editable one, and do nothing else here.
    if (code == KEY_B && control && shift && AltHeld()) {
        if (auto* editable = dynamic_cast<EditablePanel*>(panel)) editable->EnableBuildMode();
        return true;
    }

    int32_t dx = 0, dy = 0;
    switch (code) {
        case KEY_DELETE: PostToEditor(new KeyValues("DeletePanel")); break;
        case KEY_UP: dy = -m_nSnapY; break;
        case KEY_DOWN: dy = m_nSnapY; break;
        case KEY_LEFT: dx = -m_nSnapX; break;
        case KEY_RIGHT: dx = m_nSnapX; break;
        default: break;
    }
    if (control) {
        if (code == KEY_C) PostToEditor(new KeyValues("Copy"));
        if (code == KEY_V) PostToEditor(new KeyValues("Paste"));
        if (code == KEY_Z) PostToEditor(new KeyValues("Undo"));
    }
    // Arrow keys go one grid step and then snap. With a grid of 4, a panel at x 10 goes right to
    // 14 and lands on 12, so an off-grid panel moves less than a full step. With shift held the
    // step changes the size instead.
    if (dx || dy) {
        int32_t x, y, wide, tall;
        panel->GetRect(x, y, wide, tall);
        if (shift)
            panel->SetDimensions(wide + dx, tall + dy);
        else
            panel->SetPosition(x + dx, y + dy);
        SnapToGrid(panel);
        panel->Repaint();
        if (Panel* parent = panel->GetParent()) parent->Repaint();
        if (HasEditor()) {
            PostActiveControl();
            PostToEditor(new KeyValues("PanelMoved"));
        }
    }
    // During a drag the rectangle is worked out anew from its start, which takes in a shift or
    // control key just pressed.
    DragFollowsCursor(panel);
    return true;
}

bool BuildGroup::KeyCodeReleased(int32_t code, Panel* panel) {
    if (!HasEditor()) {
        if (BuildGroup* outer = GroupToForwardTo(panel)) outer->KeyCodeReleased(code, panel);
        return false;
    }
    // Letting go of shift or control changes what a held resize keeps.
    DragFollowsCursor(panel);
    return true;
}

bool BuildGroup::KeyTyped(int32_t unichar, Panel* panel) {
    if (!HasEditor()) {
        if (BuildGroup* outer = GroupToForwardTo(panel)) outer->KeyTyped(unichar, panel);
        return false;
    }
    return true;
}

// Removes dead handles and deletable panels from the list it is given, which may be the members or
// the selection. The entry goes before the panel does, so the list does not name a panel while it
// is being destroyed.
void BuildGroup::DeleteDeletablePanels(CUtlVector<ToolkitHandle>& panels) {
    for (int32_t i = 0; i < panels.Count();) {
        Panel* panel = Panel::FromToolkitHandle(panels[i]);
        if (!panel) {
            panels.RemoveAt(i);
            continue;
        }
        // The group's own panels stay whatever their flags: deleting them
        // would delete this group under its own feet.
        if (panel->IsDeletableInBuildMode() && panel != m_pParentPanel && panel != m_pContextPanel) {
            panels.RemoveAt(i);
            panel->DeletePanel();
            continue;
        }
        ++i;
    }
}

void BuildGroup::DeleteSelectedControls() {
    DeleteDeletablePanels(m_ControlGroup);
    // The deletion above took the panels out of the selection list alone. Their handles in the
    // member list now resolve to null and are cleared here.
    for (int32_t i = 0; i < m_PanelList.Count();) {
        if (!Panel::FromToolkitHandle(m_PanelList[i]))
            m_PanelList.RemoveAt(i);
        else
            ++i;
    }
    m_hCurrentPanel = ToolkitHandleOf(m_pContextPanel);
    if (m_pContextPanel) {
        m_pContextPanel->ScheduleLayout();
        m_pContextPanel->Repaint();
    }
}

int32_t BuildGroup::CursorForPanel(Panel* panel) {
    if (!panel) return kCursorDefault;
    int32_t x, y;
    CursorScreenPos(x, y);
    // Within the two leftmost pixel columns the height decides. For a panel 20 high, y 0 to 3
    // picks entry 0, 4 to 15 entry 2, and 16 onwards entry 1; further right it is entry 4.
    panel->ScreenToLocal(x, y);
    if (x >= 2) return m_nCursor[4];
    if (y < 4) return m_nCursor[0];
    if (y < panel->GetHeight() - 4) return m_nCursor[2];
    return m_nCursor[1];
}

// ---- Rulers ----

void BuildGroup::CreateRulerLabels() {
    // The first handle speaks for all of them, because the loop below makes the labels together.
    if (m_hRulerNumber[0] != kInvalidToolkitHandle || !m_pContextPanel) return;
    for (ToolkitHandle& ruler : m_hRulerNumber) {
        auto* label = new Label(m_pContextPanel, nullptr, "");
        label->SetShown(false);
        ruler = ToolkitHandleOf(label);
    }
}

void BuildGroup::SetRulerLabelsShown(bool state) {
    for (ToolkitHandle ruler : m_hRulerNumber)
        if (Panel* label = Panel::FromToolkitHandle(ruler)) label->SetShown(state);
}

void BuildGroup::ToggleRulers() {
    m_bShowRulers = !m_bShowRulers;
    CreateRulerLabels();
    SetRulerLabelsShown(m_bShowRulers);
    if (m_pContextPanel) m_pContextPanel->Repaint();
}

bool BuildGroup::RulersShown() { return m_bShowRulers; }

// Draws lines from the selected panel's edges to the context panel's borders and labels the four
// gaps. Without a selection, or with the context panel itself selected, there is no gap to measure
// and the labels are hidden.
void BuildGroup::DrawRulers() {
    if (!m_bShowRulers || !m_pContextPanel) return;
    Panel* current = GetCurrentPanel();
    if (!current || current == m_pContextPanel) {
        SetRulerLabelsShown(false);
        return;
    }
    SetRulerLabelsShown(true);
    int32_t x = 0, y = 0, wide, tall, contextWide, contextTall;
    // Going through screen coordinates gives the panel's corner within the context panel however
    // deeply it is nested.
    current->LocalToScreen(x, y);
    m_pContextPanel->ScreenToLocal(x, y);
    current->GetDimensions(wide, tall);
    m_pContextPanel->GetDimensions(contextWide, contextTall);
    const int32_t right = x + wide, bottom = y + tall;

    if (ISurfaceService* surface = GetSurfaceService(); surface && m_pContextPanel->GetHandle()) {
        // Makes the context panel the drawing target, so the coordinates below are its own. The
        // matching pop must follow.
        surface->PushMakeCurrent(m_pContextPanel->GetHandle(), false);
        surface->DrawSetColor(255, 255, 255, 255);
        // The top and bottom edges run out to the side borders, the left and
        // right edges to the top and bottom borders.
        for (int32_t edgeY : {y, bottom}) {
            surface->DrawLine(0, edgeY, x, edgeY);
            surface->DrawLine(right, edgeY, contextWide, edgeY);
        }
        for (int32_t edgeX : {x, right}) {
            surface->DrawLine(edgeX, 0, edgeX, y);
            surface->DrawLine(edgeX, bottom, edgeX, contextTall);
        }
        surface->PopMakeCurrent(m_pContextPanel->GetHandle());
    }

    // Left, top, right and bottom gap. In a context panel of 200 by 100, a panel at (30, 20) sized
    // 50 by 40 gives 30, 20, 120 and 40.
    const int32_t gaps[4] = {x, y, contextWide - right, contextTall - bottom};
    for (int32_t i = 0; i < 4; ++i) {
        auto* label = static_cast<Label*>(Panel::FromToolkitHandle(m_hRulerNumber[i]));
        if (!label) continue;
        char text[16];
        V_FormatN(text, sizeof text, "%d", gaps[i]);
        label->SetText(text);
        // The label has to fit its new number before it is measured, since the centring below uses
        // that size. A label 12 wide over a left gap of 30 goes to x (30 - 12) / 2 = 9.
        label->FitToContent();
        int32_t lw, lh;
        label->GetDimensions(lw, lh);
        switch (i) {
            case 0: label->SetPosition((x - lw) / 2, y + 3 - lh); break;                 // over the left part of the top line
            case 1: label->SetPosition(x - lw, (y - lh) / 2); break;                     // left of the upper part of the left line
            case 2: label->SetPosition(right + (gaps[2] - lw) / 2, bottom - 3); break;   // under the right part of the bottom line
            default: label->SetPosition(right, bottom + (gaps[3] - lh) / 2); break;     // right of the lower part of the right line
        }
    }
}

void BuildGroup::ApplySchemeSettings(IScheme*) { DrawRulers(); }

// ---- What the editor uses ----

void BuildGroup::RevertToSaved() {
    // Deferred, and forgotten at once: the editor asks for the revert from
    // one of its own handlers, which must not run on in a freed window.
    if (Panel* editor = GetBuildDialog()) {
        // Hidden at once because the deletion comes later; until then the old window would stand
        // beside the new one.
        editor->SetShown(false);
        editor->MarkForDeletion();
    }
    m_hBuildDialog = kInvalidToolkitHandle;
    // Starts at 1, so the first panel added to the group is kept without a look at its flags.
    for (int32_t i = 1; i < m_PanelList.Count();) {
        Panel* panel = Panel::FromToolkitHandle(m_PanelList[i]);
        if (!panel) {
            m_PanelList.RemoveAt(i);
            continue;
        }
        if (panel->IsDeletableInBuildMode() && panel != m_pParentPanel && panel != m_pContextPanel) {
            m_PanelList.RemoveAt(i);
            panel->DeletePanel();
            continue;
        }
        ++i;
    }
    if (auto* parent = dynamic_cast<EditablePanel*>(m_pParentPanel)) {
        // Copies are needed because the getters point into this group's stored names, which a load
        // that reaches LoadSettingsFile sets again.
        CUtlOwnedString fileName, pathId;
        fileName.Set(GetSettingsFileName() ? GetSettingsFileName() : "");
        pathId.Set(GetSettingsPathId() ? GetSettingsPathId() : "");
        if (fileName.Length()) parent->LoadSettingsFile(fileName.Get(), pathId.Length() ? pathId.Get() : nullptr);
    }
    m_ControlGroup.RemoveAll();
    OpenEditor();
    if (Panel* editor = GetBuildDialog()) editor->SetShown(true);
    m_hCurrentPanel = ToolkitHandleOf(m_pParentPanel);
    PostActiveControl();
}

// Loads another layout under the path id in use. Unsaved edits are not written first, and the
// selection is cleared beforehand because the load may delete the panels in it.
void BuildGroup::SwitchSettingsFile(const char* fileName) {
    if (!fileName) return;
    m_ControlGroup.RemoveAll();
    m_hCurrentPanel = ToolkitHandleOf(m_pParentPanel);
    if (auto* parent = dynamic_cast<EditablePanel*>(m_pParentPanel)) {
        CUtlOwnedString name;
        name.Set(fileName);
        parent->LoadSettingsFile(name.Get(), GetSettingsPathId());
    }
    PostActiveControl();
}

// Appends the first free number to the class name: with Button1 and Button2 present, a new Button
// becomes Button3. The class name is cut to 24 characters, so 35 bytes hold any result. A buffer
// too short for the number would keep producing the same text and the search might not end.
void BuildGroup::MakeUniqueFieldName(char* buffer, int32_t bytes, Panel* panel) {
    if (!buffer || bytes <= 0) return;
    buffer[0] = '\0';
    if (!panel) return;
    char base[25];
    V_CopyN(base, panel->GetClassName(), sizeof base);
    for (int32_t number = 1;; ++number) {
        V_FormatN(buffer, bytes, "%s%d", base, number);
        if (!FindMember(buffer)) return;
    }
}

// Adds a control while editing, with a generated name and no section to read. It gets the same
// marks as a control made from a file, so it too can be edited, deleted and replaced by a later
// load.
Panel* BuildGroup::AddNewControl(const char* className, int32_t x, int32_t y) {
    auto* parent = dynamic_cast<EditablePanel*>(m_pParentPanel);
    if (!parent || !className) return nullptr;
    Panel* control = parent->CreateControlByName(className);
    if (!control) return nullptr;
    control->Reparent(m_pParentPanel);
    control->SetBuildGroup(this);
    control->SetPosition(x, y);
    char name[64];
    MakeUniqueFieldName(name, sizeof name, control);
    control->SetName(name);
    control->AddActionTarget(m_pParentPanel);
    control->SetEditableInBuildMode(true);
    control->SetDeletableInBuildMode(true);
    control->SetAutoDelete(true);
    return control;
}

KeyValues* BuildGroup::GetDialogVariables() {
    auto* parent = dynamic_cast<EditablePanel*>(m_pParentPanel);
    return parent ? parent->DialogVariables() : nullptr;
}

}  // namespace tessel
