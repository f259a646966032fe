// The full-screen popup that paints drag feedback: an outline under the
// cursor for each dragged panel, or the drop target's frame while one takes
// the drag. It is never hit by the cursor and takes no input; it deletes
// itself at the first paint after its last drag ended.
#pragma once
#include "lattice/utlvector.h"
#include "tessel/panel.h"

namespace tessel {

class CDragDropHelperPanel : public Panel {
public:
    CDragDropHelperPanel();

    PanelHandle FindPanelAtPoint(int32_t, int32_t, bool) override { return 0; }
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    ~CDragDropHelperPanel() override;
    void PaintAfterChildren() override;

    // Each dragged panel is listed once, by toolkit handle.
    void AddPanel(ToolkitHandle panel);
    void RemovePanel(ToolkitHandle panel);
    int32_t PanelCount() const { return m_Dragged.Count(); }

private:
    CUtlVector<ToolkitHandle> m_Dragged;
};

}  // namespace tessel
