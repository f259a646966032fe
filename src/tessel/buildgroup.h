// The build group: the layout owner of an editable panel, referred to by a
// 32-bit handle of the module's build-group table so that a panel holding
// the handle sees no group once the group is gone. It records the panels
// that join it, loads resource layout files (".res": one section per control
// name) and applies them to its members by name, makes missing controls
// through the build factories, writes the layout back in the form it was
// read, and switches build mode on and off. The editing itself (mouse, keys,
// rulers, the editor window) is not here yet: those operations keep their
// place in the table and use no input.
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

    // The names other parts of the module use.
    void SetEnabled(bool state) { SetBuildModeEnabled(state); }
    bool IsEnabled() { return IsBuildModeEnabled(); }
    void RecordPanel(Panel* panel) { AddPanel(panel); }
    const CUtlVector<ToolkitHandle>& GetSelectedControls() { return *GetControlGroup(); }
    void ApplyScheme(IScheme* scheme) { ApplySchemeSettings(scheme); }

    // The handle table's size, for tests of slot reuse.
    static int32_t HandleTableSlots();

private:
    // Makes the control a section names and no member has, as a child of
    // the parent panel; null when no one makes its class.
    Panel* CreateControl(KeyValues* section);
    // The member a section name selects: the first to join, without case.
    Panel* FindMember(const char* name);
    bool IsRulerLabel(Panel* panel) const;

    // Members in the order of the group's data model.
    BuildGroupHandle m_hHandle = kInvalidBuildGroupHandle;
    bool m_bBuildModeEnabled = false;
    // The snap grid, cursor shapes and drag state are kept for the editor,
    // which reads them once it is in the module.
    [[maybe_unused]] int32_t m_nSnapX = 1, m_nSnapY = 1;  // pixels; build-mode drags snap to these
    // Cursor shapes build mode shows over a control: moving, and resizing
    // by the four edge and corner kinds.
    [[maybe_unused]] int32_t m_nCursorMove = 8, m_nCursorSizeNWSE = 9, m_nCursorSizeNESW = 10,
                             m_nCursorSizeWE = 11, m_nCursorSizeNS = 12;
    [[maybe_unused]] bool m_bDragging = false;
    [[maybe_unused]] int32_t m_nDragMouseCode = 0;
    [[maybe_unused]] int32_t m_nDragStartPanelX = 0, m_nDragStartPanelY = 0;   // parent-relative pixels
    [[maybe_unused]] int32_t m_nDragStartCursorX = 0, m_nDragStartCursorY = 0;  // screen pixels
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
