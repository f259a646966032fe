// The build group: the layout owner of an editable panel, referred to by a
// 32-bit handle of the module's build-group table. It records the panels
// that join it, loads resource layout files (".res": one section per control
// name) and applies them to its members by name, making missing controls
// through the build factories, and switches build mode on and off. The
// editing itself (mouse, keys, overlay, the editing dialog) comes later.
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

// Low 20 bits index the table, bits 20-30 hold the entry's serial.
using BuildGroupHandle = uint32_t;
constexpr BuildGroupHandle kInvalidBuildGroupHandle = 0xFFFFFFFFu;

class BuildGroup {
public:
    BuildGroup(Panel* owner, Panel* parent);
    ~BuildGroup();
    BuildGroup(const BuildGroup&) = delete;
    BuildGroup& operator=(const BuildGroup&) = delete;

    BuildGroupHandle GetHandle() const { return m_hHandle; }
    Panel* GetOwner() const { return m_pOwner; }
    Panel* GetParentPanel() const { return m_pParent; }
    // Null for -1, a freed entry or a serial that no longer matches.
    static BuildGroup* FromHandle(BuildGroupHandle handle);

    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    bool IsEnabled() const { return m_bEnabled; }

    // Records the panel as one of the group's controls (once).
    void AddPanel(Panel* panel);
    void RecordPanel(Panel* panel) { AddPanel(panel); }
    const CUtlVector<ToolkitHandle>& GetPanelList() const { return m_Panels; }

    // ---- Layout files ----
    // Registers the file, reads it unless `preloaded` is given (under
    // `pathId` only when one is given; else under "SKIN", then under every
    // search path), deletes the controls an earlier load made, and applies
    // the tree. A file that cannot be read applies nothing, silently.
    void LoadSettingsFile(const char* fileName, const char* pathId, KeyValues* preloaded);
    // Applies each section of `root` to the member panel of that name (the
    // first to join among equal names), making a missing one from its
    // "ControlName"; plain values and unknown classes are skipped.
    void ReadSettings(KeyValues* root);
    // Adds the name as a global symbol unless present; answers its index.
    int32_t RegisterSettingsFile(const char* fileName);
    int32_t GetRegisteredFileCount() const { return m_RegisteredFiles.Count(); }
    const char* GetRegisteredFile(int32_t index) const;
    // The file and path id of the last load; null before one gives them.
    const char* GetSettingsFileName();
    const char* GetSettingsPathId();
    // The panel asked to make missing controls ("ControlFactory").
    void SetContextPanel(Panel* panel) { m_pOwner = panel; }
    Panel* GetContextPanel() const { return m_pOwner; }
    // The panel build mode edits; the context panel after a load.
    Panel* GetCurrentPanel() const;

    // Toolkit handles of the controls selected for editing.
    const CUtlVector<ToolkitHandle>& GetSelectedControls() const { return m_Selected; }
    void SelectControl(Panel* panel);
    void ClearSelection() { m_Selected.RemoveAll(); }

    // The editing overlay; it draws nothing until the editor exists.
    void PaintOverlay() {}
    void ApplyScheme(IScheme*) {}

    // Build-mode editing of the mouse and keys; true when the group used the
    // input. Until the editor exists the group uses none of it.
    bool MousePressed(int32_t, Panel*) { return false; }
    bool MouseDoublePressed(int32_t, Panel*) { return false; }
    bool MouseReleased(int32_t, Panel*) { return false; }
    bool CursorMoved(int32_t, int32_t, Panel*) { return false; }
    bool KeyCodeTyped(int32_t, Panel*) { return false; }
    bool KeyCodeReleased(int32_t, Panel*) { return false; }
    bool KeyTyped(int32_t, Panel*) { return false; }
    // The panel under the cursor should repaint at once.
    bool WantsImmediateRepaint() const { return false; }

private:
    BuildGroupHandle m_hHandle = kInvalidBuildGroupHandle;
    // Makes the control a section names and no member has, as a child of
    // the parent panel; null when no one makes its class.
    Panel* CreateControl(KeyValues* section);

    Panel* m_pOwner;   // borrowed; the context panel
    Panel* m_pParent;  // borrowed; made controls become its children
    bool m_bEnabled = false;
    CUtlVector<ToolkitHandle> m_Panels;  // joining order
    CUtlVector<ToolkitHandle> m_Selected;
    ToolkitHandle m_hCurrentPanel = kInvalidToolkitHandle;
    CUtlOwnedString m_SettingsFile;    // empty until the first load
    CUtlOwnedString m_SettingsPathId;  // empty until a load gives one
    CUtlVector<UtlSymId_t> m_RegisteredFiles;  // global symbols, in order of registration
};

}  // namespace tessel
