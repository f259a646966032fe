// The build group: the layout owner of an editable panel, referred to by a
// 32-bit handle of the module's build-group table so that a panel holding
// the handle sees no group once the group is gone. It records the panels
// that join it, loads resource layout files (".res": one section per control
// name) and applies them to its members by name, makes missing controls
// through the build factories, writes the layout back in the form it was
// read. In build mode it also edits the layout in place: while its editor
// window is open it takes the mouse and keys of every member panel, selects
// controls (one, or a group with shift), drags and resizes them, nudges them
// with the arrow keys, snaps them to its grid, draws rulers to the context
// panel's borders and hands copy, paste, undo and delete to the editor,
// which owns the editing state.
#pragma once
#include <cstdint>

#include "engine/tessel.h"
#include "lattice/ownedstring.h"
#include "lattice/utlsymbol.h"
#include "lattice/utlvector.h"

class KeyValues;

namespace tessel {

class IScheme;
class Panel;

// Low 20 bits index the table, bits 20-30 hold the slot's serial.
using BuildGroupHandle = uint32_t;
constexpr BuildGroupHandle kInvalidBuildGroupHandle = 0xFFFFFFFFu;

class BuildGroup {
public:
    // `contextPanel` is asked for missing controls ("ControlFactory");
    // controls made from a file become children of `parent`.
    BuildGroup(Panel* contextPanel, Panel* parent);
    virtual ~BuildGroup();
    BuildGroup(const BuildGroup&) = delete;
    BuildGroup& operator=(const BuildGroup&) = delete;

    // ---- Operations, in table order ----
    virtual void SetBuildModeEnabled(bool state);
    virtual bool IsBuildModeEnabled();
    // The panel build mode edits; the context panel after a load.
    virtual Panel* GetCurrentPanel();
    // Registers the file, reads it unless `preloaded` is given (under
    // `pathId` only when one is given; else under "SKIN", then every search
    // path), deletes the controls an earlier load made, and applies the
    // tree. A file that cannot be read applies nothing, silently.
    virtual void LoadSettingsFile(const char* fileName, const char* pathId = nullptr, KeyValues* preloaded = nullptr);
    // Writes the layout to the file and path id of the last load; false
    // before any load (silently) and when the file cannot be written (a
    // modal message box says so).
    virtual bool SaveSettingsFile();
    // Applies each section of `root` to the member panel of that name (the
    // first to join among equal names), making a missing one from its
    // "ControlName"; plain values and unknown classes are skipped.
    virtual void ReadSettings(KeyValues* root);
    // One section per named member, found or made under `root`.
    virtual void WriteSettings(KeyValues* root);
    virtual void DeleteSelectedControls();
    virtual void SetContextPanel(Panel* panel);
    virtual Panel* GetContextPanel();
    // The file of the last load; null before one.
    virtual const char* GetSettingsFileName();
    // Appends the panel to the members (once); a panel does this when its
    // build group is set.
    virtual void AddPanel(Panel* panel);
    virtual bool MousePressed(int32_t code, Panel* panel);
    virtual bool MouseReleased(int32_t code, Panel* panel);
    // Toolkit handles of the controls selected for editing.
    virtual CUtlVector<ToolkitHandle>* GetControlGroup();
    virtual void ToggleRulers();
    virtual void SetRulerLabelsShown(bool state);
    virtual bool RulersShown();
    virtual void DrawRulers();
    virtual bool CursorMoved(int32_t x, int32_t y, Panel* panel);
    virtual bool MouseDoublePressed(int32_t code, Panel* panel);
    virtual bool KeyCodeTyped(int32_t code, Panel* panel);
    virtual bool KeyCodeReleased(int32_t code, Panel* panel);
    virtual void ApplySchemeSettings(IScheme* scheme);
    virtual bool KeyTyped(int32_t unichar, Panel* panel);
    virtual int32_t CursorForPanel(Panel* panel);

    // ---- Not in the table ----
    BuildGroupHandle GetHandle() const { return m_hHandle; }
    // Null for -1, a slot out of range or a serial that is not the slot's.
    static BuildGroup* FromHandle(BuildGroupHandle handle);
    // Whether the pointer is a group that still exists (never followed).
    static bool IsLive(const BuildGroup* group);
    Panel* GetParentPanel() const { return m_pParentPanel; }
    // The path id of the last load that gave one; null before.
    const char* GetSettingsPathId();
    const CUtlVector<ToolkitHandle>& GetPanelList() const { return m_PanelList; }
    // Adds the name unless present (names compare as global symbols);
    // answers its index in the list.
    int32_t RegisterSettingsFile(const char* fileName);
    int32_t GetRegisteredFileCount() const { return m_RegisteredFiles.Count(); }
    const char* GetRegisteredFile(int32_t index) const;
    // The panel under the cursor should repaint at once (build mode only).
    bool WantsImmediateRepaint() const { return false; }

    // ---- What the editor window uses ----
    // Drops the editor, deletes the controls the file made, loads the file
    // again through the parent panel and opens a fresh editor.
    void RevertToSaved();
    // Loads another registered file into the parent panel, keeping the path id.
    void SwitchSettingsFile(const char* fileName);
    // The first member of that name, compared without case; null when none.
    Panel* FindPanelByName(const char* name) { return name ? FindMember(name) : nullptr; }
    // The panel's class name (at most 24 characters) and the smallest number
    // from 1 that no member's name has taken.
    void MakeUniqueFieldName(char* buffer, int32_t bytes, Panel* panel);
    // A control of the class made by the parent panel, joined to the group
    // at (x, y) under a unique name; null when no one makes the class.
    Panel* AddNewControl(const char* className, int32_t x, int32_t y);
    // The parent editable panel's dialog variables; null when it has none.
    KeyValues* GetDialogVariables();
    const char* GetRegisteredFileName(int32_t index) const { return GetRegisteredFile(index); }
    // The open editor window; null when none.
    Panel* GetBuildDialog();
    void SetSnapGrid(int32_t x, int32_t y);
    bool IsDragging() const { return m_bDragging; }

    // The names other parts of the module use.
    void SetEnabled(bool state) { SetBuildModeEnabled(state); }
    bool IsEnabled() { return IsBuildModeEnabled(); }
    void RecordPanel(Panel* panel) { AddPanel(panel); }
    const CUtlVector<ToolkitHandle>& GetSelectedControls() { return *GetControlGroup(); }
    void ApplyScheme(IScheme* scheme) { ApplySchemeSettings(scheme); }

    // The handle table's size, for tests of slot reuse.
    static int32_t HandleTableSlots();

private:
    // Deletes from the list every panel build mode may delete, except the
    // group's own parent and context panel; handles of gone panels leave too.
    void DeleteDeletablePanels(CUtlVector<ToolkitHandle>& panels);
    // Without an editor the event belongs to the group of the panel's parent
    // when that is another editable panel's: it gets the event and false is
    // answered.
    BuildGroup* GroupToForwardTo(Panel* panel);
    bool HasEditor() { return GetBuildDialog() != nullptr; }
    // Posts to the editor, when it is open; the message is released either way.
    void PostToEditor(KeyValues* message);
    void PostActiveControl();
    void SnapToGrid(Panel* panel);
    // Sends the context panel "BuildDialog"; the editor it answers with.
    void OpenEditor();
    // Move and resize from the cursor's screen position during a drag.
    void ApplyDrag(int32_t cursorX, int32_t cursorY, Panel* panel);
    void DragFollowsCursor(Panel* panel);
    void CreateRulerLabels();
    // Makes the control a section names and no member has, as a child of
    // the parent panel; null when no one makes its class.
    Panel* CreateControl(KeyValues* section);
    // The member a section name selects: the first to join, without case.
    Panel* FindMember(const char* name);
    bool IsRulerLabel(Panel* panel) const;

    // Members in the order of the group's data model.
    BuildGroupHandle m_hHandle = kInvalidBuildGroupHandle;
    bool m_bBuildModeEnabled = false;
    int32_t m_nSnapX = 1, m_nSnapY = 1;  // pixels; 1 = no snapping
    // Cursor shapes over a control in build mode, the toolkit's numbering.
    int32_t m_nCursor[5] = {8, 9, 10, 11, 12};
    bool m_bDragging = false;
    int32_t m_nDragMouseCode = 0;                                 // 1 resizes, any other moves
    int32_t m_nDragStartPanelX = 0, m_nDragStartPanelY = 0;      // parent-relative pixels
    int32_t m_nDragStartCursorX = 0, m_nDragStartCursorY = 0;    // screen pixels
    int32_t m_nDragStartPanelWide = 0, m_nDragStartPanelTall = 0;  // pixels
    ToolkitHandle m_hCurrentPanel = kInvalidToolkitHandle;
    CUtlVector<ToolkitHandle> m_PanelList;  // joining order
    CUtlOwnedString m_SettingsFileName;     // empty until the first load
    CUtlOwnedString m_SettingsPathId;       // empty until a load gives one
    ToolkitHandle m_hBuildDialog = kInvalidToolkitHandle;  // the open editor window
    Panel* m_pContextPanel;  // borrowed
    Panel* m_pParentPanel;   // borrowed; owns this group
    CUtlVector<ToolkitHandle> m_ControlGroup;
    CUtlVector<int32_t> m_GroupDeltaX, m_GroupDeltaY;  // offsets to the dragged control
    ToolkitHandle m_hRulerNumber[4] = {kInvalidToolkitHandle, kInvalidToolkitHandle, kInvalidToolkitHandle,
                                       kInvalidToolkitHandle};
    bool m_bShowRulers = false;
    CUtlVector<UtlSymId_t> m_RegisteredFiles;  // global symbols, in order of registration
};

}  // namespace tessel
