// The tree view, as far as the folder dialog needs it: nodes with their data
// ("Text", "Image", "SelectedImage", "Expand"), a parent and ordered
// children, a selection, opened nodes, and an image set. Opening a node whose
// "Expand" is 1 and which has no children yet asks the class to generate
// them (GenerateChildrenOfNode). Selecting tells the listeners
// "TreeViewItemSelected". It paints the opened part of the tree as indented
// lines of "Text"; scrolling, images and mouse or key handling are not here
// yet.
#pragma once
#include <cstdint>
#include <memory>

#include "lattice/utlvector.h"
#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class ImageSet;
class TextImage;

class TreeView : public Panel {
public:
    TreeView(Panel* parent, const char* name);
    ~TreeView() override;

    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void Paint() override;

    // Adds a node with a copy of the data under a parent node, or as the
    // root with parent -1 (replacing the whole tree). Answers the node's
    // index, or -1 for an unknown parent.
    virtual int32_t AddItem(const KeyValues* data, int32_t parentIndex);
    // -1 for an empty tree.
    virtual int32_t GetRootItemIndex();
    virtual int32_t GetNumChildren(int32_t itemIndex);
    // The n-th child, or -1.
    virtual int32_t GetChild(int32_t itemIndex, int32_t n);
    // Owned by the tree; null for an unknown node.
    virtual KeyValues* GetItemData(int32_t itemIndex);
    // -1 at the root and for an unknown node.
    virtual int32_t GetItemParent(int32_t itemIndex);
    virtual void RemoveAll();
    virtual bool IsItemIndexValid(int32_t itemIndex);
    // Selects a node (clearing the others when asked) and tells the
    // listeners; with requestFocus the tree takes the keyboard focus.
    virtual void AddSelectedItem(int32_t itemIndex, bool clearOthers, bool requestFocus = true);
    virtual void ClearSelection();
    // -1 when nothing is selected.
    virtual int32_t GetFirstSelectedItem();
    virtual bool IsItemSelected(int32_t itemIndex);
    // Opens or closes a node; opening asks for the children as said above.
    virtual void ExpandItem(int32_t itemIndex, bool expand);
    virtual bool IsItemExpanded(int32_t itemIndex);
    // The image set; with deleteWhenDone the tree deletes it when replaced
    // or destroyed.
    virtual void SetImageList(ImageSet* images, bool deleteWhenDone);
    ImageSet* GetImageList() const { return m_pImages; }
    // Asked to fill a node opened for the first time; nothing here.
    virtual void GenerateChildrenOfNode(int32_t itemIndex) {}

    // Nodes added since the last RemoveAll (indexes are 0..count-1).
    int32_t GetItemCount() const { return m_Nodes.Count(); }

private:
    struct Node {
        KeyValues* data;  // owned
        int32_t parent;
        bool expanded;
        bool selected;
    };
    // Paints a node's line and, when it is open, its children's; returns
    // the next line's y.
    int32_t PaintNode(ISurfaceService* surface, int32_t node, int32_t depth, int32_t y, int32_t wide,
                      int32_t tall);

    HFont m_hFont = 0;
    // A node's children are the nodes naming it as parent, in index order,
    // which is the order they were added in.
    CUtlVector<Node> m_Nodes;
    int32_t m_nRoot = -1;
    ImageSet* m_pImages = nullptr;
    bool m_bOwnsImages = false;
    // Draws each line's text in turn; one for the tree, so painting reuses
    // its buffer.
    std::unique_ptr<TextImage> m_pLineText;
};

}  // namespace tessel
