// The build group: the layout owner of an editable panel, referred to by a
// 32-bit handle of the module's build-group table. This part holds what the
// panels use of it: recording panels, build mode on and off, the selected
// controls and the overlay. Layout files and the editing dialog come later.
#pragma once
#include <cstdint>

#include "engine/tessel.h"
#include "lattice/utlvector.h"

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
    Panel* m_pOwner;   // borrowed
    Panel* m_pParent;  // borrowed
    bool m_bEnabled = false;
    CUtlVector<ToolkitHandle> m_Panels;
    CUtlVector<ToolkitHandle> m_Selected;
};

}  // namespace tessel
