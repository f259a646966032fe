// The tree view: one row per item, indented by depth, each with an expand
// box, an optional image and a label. Items are made from KeyValues data and
// live in an item table under stable indexes (slots are reused after
// removal); siblings stay sorted when the owner gives a sort function;
// children can be generated when a node is first opened; the selection is
// single, additive or by range; labels can be edited in place. The rows
// are TreeNode panels on an inner canvas, scrolled by two bars.
//
// Selection messages go to the action targets: "TreeViewItemSelected"
// {"itemIndex"}, "TreeViewItemDeselected" {"itemIndex"} and
// "TreeViewItemSelectionCleared".
#pragma once
#include <cstdint>

#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"
#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class ImageSet;
class Menu;
class ScrollBar;
class TreeNode;
class TreeViewSubPanel;

class TreeView : public Panel {
public:
    // Answers whether the first item sorts before the second.
    using SortFunc = bool (*)(KeyValues* first, KeyValues* second);

    // Flag bits.
    enum : uint8_t {
        LABEL_EDITING_ALLOWED = 0x01,
        ITEMS_DRAGGABLE = 0x02,
        OWNS_IMAGE_LIST = 0x04,
        CLICK_TOGGLES_EXPAND = 0x08,
        LABEL_BEING_EDITED = 0x10,
        DRAG_SELECTING = 0x20,
    };
    static constexpr int32_t kInitialRowTall = 20;  // pixels, until a font is set
    // Pixels of indent per depth, and the strip at a row's left that holds
    // the expand box: clicks there select nothing.
    static constexpr int32_t kIndent = 20;
    static constexpr int32_t kExpandBoxWide = 20;
    static constexpr int32_t kRowsPerWheelNotch = 3;

    TreeView(Panel* parent, const char* name);
    ~TreeView() override;

    // ---- Overrides ----
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    MessageMap* GetMessageMap() override;
    void SetBackgroundColor(Color colour) override;
    void ApplyScheme(IScheme* scheme) override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;
    void DoLayout() override;

    // ---- New virtual operations, in slot order ----
    // parentIndex -1 makes the new item the root. An invalid parent adds
    // nothing and answers -1.
    virtual int32_t AddItem(KeyValues* data, int32_t parentIndex);
    virtual int32_t GetRootItemIndex();
    // 0 for an invalid index.
    virtual int32_t GetNumChildren(int32_t itemIndex);
    // -1 for an invalid index or position.
    virtual int32_t GetChild(int32_t itemIndex, int32_t childPosition);
    virtual int32_t GetItemCount();
    virtual KeyValues* GetItemData(int32_t itemIndex);
    // A negative index stands for the item of the opposite index and means
    // full delete. With promoteChildren the children move up to the removed
    // item's parent.
    virtual void RemoveItem(int32_t itemIndex, bool promoteChildren, bool fullDelete = false);
    virtual void RemoveAll();
    virtual bool ModifyItem(int32_t itemIndex, KeyValues* data);
    // -1 for the root and for an invalid index.
    virtual int32_t GetItemParent(int32_t itemIndex);
    virtual void SetFont(HFont font);
    virtual void SetImageList(ImageSet* list, bool deleteImagesWhenDone);
    virtual void ClearSelection();
    virtual void AddSelectedItem(int32_t itemIndex, bool clearCurrentSelection, bool requestFocus = true);
    virtual void RemoveSelectedItem(int32_t itemIndex);
    virtual void SelectAll();
    virtual bool IsItemSelected(int32_t itemIndex);
    virtual void RangeSelectItems(int32_t endItemIndex);
    virtual void FindNodesInRange(int32_t startItemIndex, int32_t endItemIndex, CUtlVector<int32_t>& list);
    virtual int32_t GetSelectedItemCount();
    virtual int32_t GetFirstSelectedItem();
    virtual void GetSelectedItems(CUtlVector<int32_t>& list);
    virtual void GetSelectedItemData(CUtlVector<KeyValues*>& list);
    virtual void SetItemFgColor(int32_t itemIndex, Color colour);
    virtual void SetItemBgColor(int32_t itemIndex, Color colour);
    virtual void SetItemSelectionTextColor(int32_t itemIndex, Color colour);
    virtual void SetItemSelectionBgColor(int32_t itemIndex, Color colour);
    virtual void SetItemSelectionUnfocusedBgColor(int32_t itemIndex, Color colour);
    virtual bool IsItemIndexValid(int32_t itemIndex);
    virtual int32_t GetItemCapacity();
    virtual void ExpandItem(int32_t itemIndex, bool expand);
    virtual bool IsItemExpanded(int32_t itemIndex);
    virtual void MakeItemVisible(int32_t itemIndex);
    virtual void GetScrollInfo(int32_t& topRow, int32_t& rowsVisible, bool& horizontalBarShown);
    virtual HFont GetFont();
    // Hooks a subclass fills. The item's drag hook comes beside the panel's.
    using Panel::FillDragData;
    virtual void FillDragData(int32_t, KeyValues*) {}
    virtual void SetDragEnabledItems(bool state);
    virtual void OnLabelChanged(int32_t, const char*, const char*) {}
    virtual bool IsLabelEditingAllowed();
    virtual bool IsLabelBeingEdited();
    virtual void SetAllowLabelEditing(bool state);
    virtual void SetItemLabelEditable(int32_t itemIndex, bool state);
    virtual void StartEditingLabel(int32_t itemIndex);
    virtual bool IsItemDroppable(int32_t, CUtlVector<KeyValues*>&) { return false; }
    virtual void OnItemDropped(int32_t, CUtlVector<KeyValues*>&) {}
    virtual bool GetItemDropContextMenu(int32_t, Menu*, CUtlVector<KeyValues*>&) { return false; }
    virtual int32_t GetPrevChildItemIndex(int32_t itemIndex);
    virtual int32_t GetNextChildItemIndex(int32_t itemIndex);
    virtual void GenerateChildrenOfNode(int32_t) {}
    virtual void GenerateContextMenu(int32_t, int32_t, int32_t) {}
    virtual void OnSliderMoved(int32_t position);
    virtual void RemoveChildrenOfNode(int32_t itemIndex);

    // ---- Non-virtual ----
    void SetSortFunc(SortFunc sort) { m_pSortFunc = sort; }
    SortFunc GetSortFunc() const { return m_pSortFunc; }
    // The item under a point of the tree view (clamped into it); -1 for
    // none and for the expand-box strip.
    int32_t FindItemUnderMouse(int32_t x, int32_t y);
    // Where a node goes among a parent's children: the position it follows
    // (the last child's without a sort function).
    int32_t FindInsertPosition(TreeNode* parent, TreeNode* node);
    // The node's position among the parent's children; -1 when not found.
    int32_t FindChildPosition(TreeNode* parent, TreeNode* node);
    int32_t GetRowHeight() const { return m_nRowHeight; }
    uint8_t GetFlags() const { return m_Flags; }
    void SetLabelBeingEdited(bool state);
    TreeNode* GetNode(int32_t itemIndex);
    TreeNode* GetRootNode() const { return m_pRootNode; }
    ImageSet* GetImageList() const { return m_pImageList; }
    ScrollBar* GetHorizontalScrollBar() const { return m_pHorzScrollBar; }
    ScrollBar* GetVerticalScrollBar() const { return m_pVertScrollBar; }
    TreeViewSubPanel* GetCanvas() const { return m_pSubPanel; }
    int32_t GetAnchor() const { return m_nAnchor; }
    // Whether a control or shift key is held now.
    static bool ControlDown();
    static bool ShiftDown();

private:
    static const char* TreeViewClassName() { return "TreeView"; }
    void RemoveItemInternal(int32_t itemIndex, bool promoteChildren, bool fullDelete);

    uint8_t m_Flags = CLICK_TOGGLES_EXPAND;
    // Slot number = item index. Nodes are children of the canvas, which
    // deletes them.
    CUtlLinkedList<TreeNode*> m_NodeList;
    ScrollBar* m_pHorzScrollBar = nullptr;  // children
    ScrollBar* m_pVertScrollBar = nullptr;
    int32_t m_nRowHeight = kInitialRowTall;  // pixels
    ImageSet* m_pImageList = nullptr;        // owned with OWNS_IMAGE_LIST
    TreeNode* m_pRootNode = nullptr;
    SortFunc m_pSortFunc = nullptr;
    HFont m_hFont = 0;
    CUtlVector<TreeNode*> m_SelectedItems;  // most recently added first
    TreeViewSubPanel* m_pSubPanel = nullptr;  // child
    int32_t m_nAnchor = -1;                   // item index
    // The rows the last layout showed, top first, and the bar value it used:
    // while no layout is pending they answer FindItemUnderMouse directly.
    CUtlVector<int32_t> m_ShownRows;
    int32_t m_nShownRowsTop = -1;     // -1: no layout to answer from
    int32_t m_nLaidOutWide = 0, m_nLaidOutTall = 0;  // pixels, at that layout
    bool m_bLaidOutWithBar = false;   // the vertical bar was shown
    int32_t m_nLaidOutTotal = 0;      // visible rows of the whole tree
};

}  // namespace tessel
