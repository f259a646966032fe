// The row panels of the tree view. Every item is a TreeNode on the tree
// view's canvas (TreeViewSubPanel): an expand box, an optional image
// (TreeNodeImage) and a label (TreeNodeText, a text entry that can be
// edited in place). The node keeps the item's data and its children, and
// turns mouse and keys into selection, expansion and collapse requests to
// the tree view. The canvas, the image and the label pass the mouse events
// they do not use to their parents, so a click anywhere on a row reaches the
// node and a click on empty space reaches the tree view.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "lattice/utlvector.h"
#include "tessel/imagepanel.h"
#include "tessel/panel.h"
#include "tessel/textentry.h"

class KeyValues;

namespace tessel {

class TextImage;
class TreeView;

// The label of a row. Idle, armed (a press on the only selected item's
// label), waiting (released: editing starts after kEditDelayMs unless a
// double press comes first) or editing.
class TreeNodeText : public TextEntry {
public:
    // A second click on a selected label opens the editor after this long,
    // so a double click is not taken for two single ones.
    static constexpr int64_t kEditDelayMs = 500;
    // Longest text kept and compared across an edit, bytes.
    static constexpr int32_t kMaxTextBytes = 1024;

    TreeNodeText(Panel* parent, const char* name, TreeView* tree);
    ~TreeNodeText() override;

    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void PaintBackground() override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseReleased(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void KillFocus() override;
    void Tick() override;
    bool DispatchKeyBinding(int32_t keyCode, int32_t modifiers) override;

    void StartEditing();
    void FinishEditing(bool cancel);
    void SetLabelEditable(bool state) { m_bLabelEditable = state; }
    bool IsLabelEditable() const { return m_bLabelEditable; }
    bool IsEditing() const { return m_bEditingInPlace; }
    bool IsWaiting() const { return m_bWaitingForRelease; }
    bool IsArmed() const { return m_bArmForEditing; }

private:
    static const char* TreeNodeTextClassName() { return "TreeNodeText"; }
    void OnTextChanged();
    void StopWaiting();
    bool NoDragRunning();

    bool m_bEditingInPlace = false;
    std::string m_OriginalText;  // the text before editing
    TreeView* m_pTree;           // borrowed: the tree view outlives its rows
    bool m_bLabelEditable = false;
    bool m_bWaitingForRelease = false;
    bool m_bArmForEditing = false;
    int64_t m_lArmingTime = 0;  // system clock, ms
};

// The image of a row; mouse events go on to the node.
class TreeNodeImage : public ImagePanel {
public:
    TreeNodeImage(Panel* parent, const char* name);
    MessageMap* GetMessageMap() override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;

private:
    static const char* TreeNodeImageClassName() { return "TreeNodeImage"; }
};

// The canvas that holds every row; clicks on it reach the tree view.
class TreeViewSubPanel : public Panel {
public:
    TreeViewSubPanel(Panel* parent);
    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;

private:
    static const char* TreeViewSubPanelClassName() { return "TreeViewSubPanel"; }
};

class TreeNode : public Panel {
public:
    // Where the parts of a row sit (pixels from the row's left).
    static constexpr int32_t kLabelXWithImage = 40;
    static constexpr int32_t kLabelXWithoutImage = 20;

    TreeNode(Panel* parent, TreeView* tree);
    ~TreeNode() override;

    // ---- Overrides ----
    void SetShown(bool shown) override;
    MessageMap* GetMessageMap() override;
    void SetBackgroundColor(Color colour) override;
    void SetForegroundColor(Color colour) override;
    void ApplyScheme(IScheme* scheme) override;
    void SetFocus() override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseReleased(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void PaintBackground() override;
    void Paint() override;
    void DoLayout() override;
    bool ShouldStartDrag(int32_t pressX, int32_t pressY, int32_t x, int32_t y) override;
    void CollectExtraDragPanels(CUtlVector<Panel*>& panels) override;
    void FillDragData(KeyValues* data) override;
    bool AcceptsDrop(CUtlVector<KeyValues*>& data) override;
    bool FillDropMenu(Menu* menu, CUtlVector<KeyValues*>& data) override;
    void HandleDrop(CUtlVector<KeyValues*>& data) override;

    // ---- New virtual operations, in slot order ----
    virtual void CollapseBehindSelection(TreeNode* node);
    virtual void SelectNextAndCollapse(bool collapse);
    virtual void SelectParentAndCollapse(bool collapse);
    virtual void SelectSiblingAndCollapse(bool collapse);
    virtual void OnLabelChanged(KeyValues* message);

    // ---- Data and children ----
    void SetData(KeyValues* data);
    KeyValues* GetData() const { return m_pData; }
    void SetItemIndex(int32_t index) { m_ItemIndex = index; }
    int32_t GetItemIndex() const { return m_ItemIndex; }
    void SetParentIndex(int32_t index) { m_ParentItemIndex = index; }
    int32_t GetParentIndex() const { return m_ParentItemIndex; }
    TreeNode* GetParentNode();
    int32_t GetChildrenCount() const { return m_Children.Count(); }
    TreeNode* GetChildNode(int32_t position) { return m_Children[position]; }
    CUtlVector<TreeNode*>& Children() { return m_Children; }
    int32_t FindChild(TreeNode* child) const { return m_Children.FindIndexOf(child); }
    void InsertChild(int32_t position, TreeNode* child);
    void RemoveChild(TreeNode* child);

    // ---- Expansion and rows ----
    void SetExpanded(bool expanded);
    bool IsExpanded() const { return m_bExpand; }
    bool IsExpandable() const { return m_bExpandableWithoutChildren; }
    int32_t CountVisibleRows();
    int32_t GetRowNumber();
    // Shows and places the rows of this subtree for the tree view's layout.
    struct PlaceState {
        int32_t skip;       // rows still to hide above the view
        int32_t remaining;  // rows still to place
        int32_t x, y;       // pixels: the row's left at depth 0 and the next row's top
        int32_t rowTall;
        CUtlVector<int32_t>* shownRows;  // item indexes of the shown rows, top first
    };
    void PlaceRows(PlaceState& state, int32_t depth);
    void UpdateSubtreeWidth();
    int32_t GetOwnWidth() const { return m_iNodeWidth; }
    int32_t GetSubtreeWidth() const { return m_iMaxVisibleWidth; }

    // ---- Selection steps ----
    void SelectPrevChild(TreeNode* child);
    void SelectNextChild(TreeNode* child);
    void SelectSelf();

    void SetFont(HFont font);
    void SetTreeFont(HFont font) { SetFont(font); }
    TreeNodeText* GetLabel() const { return m_pText; }
    TreeNodeImage* GetImagePanel() const { return m_pImagePanel; }
    TextImage* GetExpandImage() const { return m_pExpandImage.get(); }
    bool ShowsExpandBox();
    // The cursor in this row's coordinates.
    void CursorInRow(int32_t& x, int32_t& y);

private:
    static const char* TreeNodeClassName() { return "TreeNode"; }
    void HideSubtree();
    bool IsSelected();
    bool HasImage();

    int32_t m_ItemIndex = -1;
    int32_t m_ParentItemIndex = -1;
    KeyValues* m_pData = nullptr;  // owned copy
    CUtlVector<TreeNode*> m_Children;  // borrowed: the canvas owns the panels
    bool m_bExpand = false;
    int32_t m_iNodeWidth = 0;         // pixels
    int32_t m_iMaxVisibleWidth = 0;   // pixels, indent of the children included
    TreeNodeText* m_pText = nullptr;  // child
    std::unique_ptr<TextImage> m_pExpandImage;
    TreeNodeImage* m_pImagePanel = nullptr;  // child
    bool m_bExpandableWithoutChildren = false;
    TreeView* m_pTreeView;  // borrowed: the owner
    int32_t m_nClickedItem = -1;
    bool m_bClickedSelected = false;
    // Whether the last layout showed the row: rows that stay hidden cost the
    // engine no call.
    bool m_bRowShown = true;
    void ShowRow(bool shown);
};

}  // namespace tessel
