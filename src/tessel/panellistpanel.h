// A vertically scrolling list whose rows are arbitrary panels, each with an
// optional label panel in a fixed-width first column. Rows keep their own
// heights and stack with a fixed gap; the rows live on an interior panel
// that the scroll bar moves, so scrolling moves nothing else.
#pragma once
#include <cstdint>

#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"
#include "tessel/panel.h"

namespace tessel {

class EditablePanel;
class ScrollBar;

class PanelListPanel : public Panel {
public:
    static constexpr int32_t kDefaultFirstColumnWide = 100;  // pixels
    static constexpr int32_t kDefaultGap = 5;  // design pixels, scaled for a proportional list
    // Pixels one wheel notch scrolls.
    static constexpr int32_t kWheelStep = 24;

    PanelListPanel(Panel* parent, const char* name);
    ~PanelListPanel() override;

    // ---- Overrides ----
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void HandleMouseWheeled(int32_t delta) override;
    void DoLayout() override;

    // ---- New virtual operations, in slot order ----
    // The label (may be null) and the panel become the interior's children;
    // the list owns them from now on. Answers the item's id.
    virtual int32_t AddItem(Panel* label, Panel* panel);
    virtual int32_t GetItemCount();
    // Null for an id out of range or not in use.
    virtual Panel* GetItemLabel(int32_t itemId);
    virtual Panel* GetItemPanel(int32_t itemId);
    // Marks the row's panels for deletion and frees the id.
    virtual void RemoveItem(int32_t itemId);
    // Deletes every row's panels at once.
    virtual void DeleteAllItems();
    // Null outside 0 .. rows - 1.
    virtual Panel* GetPanelInRow(int32_t row);
    virtual void OnSliderMoved(int32_t position);

    // ---- Non-virtual ----
    // Forgets every row without touching its panels.
    void RemoveAllWithoutDeleting();
    void ScrollToTop();
    void SetFirstColumnWidth(int32_t wide) { m_iFirstColumnWidth = wide; }
    int32_t GetFirstColumnWidth() const { return m_iFirstColumnWidth; }
    int32_t GetGap() const { return m_iGap; }
    // The rows' height with every gap: what the scroll bar ranges over.
    int32_t ComputeTotalHeight();
    ScrollBar* GetScrollBar() const { return m_pScrollBar; }
    EditablePanel* GetInterior() const { return m_pPanelEmbedded; }

private:
    static const char* PanelListPanelClassName() { return "PanelListPanel"; }
    // Panels are named by toolkit handle as well: the engine may delete the
    // interior's children before the list when a whole tree goes.
    struct Item {
        Panel* panel;  // children of the interior
        Panel* label;  // may be null
        ToolkitHandle hPanel;
        ToolkitHandle hLabel;
    };
    bool IsItemInUse(int32_t itemId);
    // The panel, or null once it is gone.
    static Panel* Live(Panel* panel, ToolkitHandle handle);

    CUtlLinkedList<Item, int32_t> m_DataItems;
    CUtlVector<int32_t> m_SortedItems;  // display order: item ids in adding order
    ScrollBar* m_pScrollBar = nullptr;  // child
    EditablePanel* m_pPanelEmbedded = nullptr;  // child
    int32_t m_iFirstColumnWidth = kDefaultFirstColumnWide;  // pixels
    int32_t m_iGap = kDefaultGap;                           // pixels
};

}  // namespace tessel
