/*
 * Keeps the items of a tree, their selection and their scroll position, and lays their rows out on
 * one canvas. An item's index is its slot in the node table, while the tree's shape lives in the
 * nodes' child lists and parent indexes, walked from the root. A root therefore goes in first,
 * with parent index -1, and later items name one already present. Adding, changing or expanding an
 * item, or moving a slider, schedules a layout, which decides on the scroll bars, places the rows
 * and records them for the hit test. A mouse press runs through that hit test into the selection,
 * a list with the newest item in front, and changes to it are posted as action messages.
 */
#include "tessel/treeview.h"

#include "lattice/keyvalues.h"
#include "tessel/imageset.h"
#include "tessel/keycode.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"
#include "tessel/treenode.h"

namespace tessel {

namespace {
// Room the content keeps right of its widest row, pixels.
constexpr int32_t kContentRightGap = 10;
// Horizontal bar steps, pixels per arrow press.
constexpr int32_t kHorizontalButtonStep = 10;
}  // namespace

TreeView::TreeView(Panel* parent, const char* name) : Panel(parent, name) {
    // Called for its side effect: the first view constructed builds the class's message map, so
    // the slider binding exists before a bar can report.
    GetMessageMap();
    m_pSubPanel = new TreeViewSubPanel(this);
    m_pSubPanel->SetShown(true);
    m_pSubPanel->SetPosition(0, 0);
    m_pHorzScrollBar = new ScrollBar(this, "HorizScrollBar", false);
    // Makes the view a receiver of the bar's messages; the map routes "ScrollBarSliderMoved" from
    // either bar to OnSliderMoved.
    m_pHorzScrollBar->AddActionTarget(this);
    m_pHorzScrollBar->SetShown(false);
    m_pVertScrollBar = new ScrollBar(this, "VertScrollBar", true);
    m_pVertScrollBar->SetShown(false);
    m_pVertScrollBar->AddActionTarget(this);
}

TreeView::~TreeView() {
    // The image list is deleted only when SetImageList was told to hand it over; otherwise it
    // still belongs to the caller.
    if ((m_Flags & OWNS_IMAGE_LIST) && m_pImageList) delete m_pImageList;
    m_pImageList = nullptr;
    m_SelectedItems.ClearAndFree();
    // The rows go with the canvas; only the table is freed here.
    m_NodeList.ClearAndFree();
}

MessageMap* TreeView::GetMessageMap() {
    // A function-local static, so the lambda runs once for the class however many views exist. The
    // captured pointer serves only that first run, to reach the base class's map.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("TreeView");
        LinkMessageMap(m, Panel::GetMessageMap(), &TreeViewClassName);
        AddMessageBinding<&TreeView::OnSliderMoved>(m, "ScrollBarSliderMoved", MessageParamType::Int, "position");
        return m;
    }();
    return map;
}

// ---- Items ------------------------------------------------------------------

TreeNode* TreeView::GetNode(int32_t itemIndex) {
    // The cast loses nothing, because IsItemIndexValid has already confined the index to
    // 0..0xFFFE.
    return IsItemIndexValid(itemIndex) ? m_NodeList[static_cast<uint16_t>(itemIndex)] : nullptr;
}

bool TreeView::IsItemIndexValid(int32_t itemIndex) {
    // The range test has to come before the cast: 65536 cut to 16 bits would become 0 and pass for
    // another item. It also turns away -1, the "no item" value used throughout.
    return itemIndex >= 0 && itemIndex < 0xFFFF && m_NodeList.IsInList(static_cast<uint16_t>(itemIndex));
}

// Returns the new item's index, or -1 when the parent is refused. A parent index of -1 makes the
// node the root.
int32_t TreeView::AddItem(KeyValues* data, int32_t parentIndex) {
    // A parent that is not an item would put the node nowhere: refused.
    if (parentIndex != -1 && !IsItemIndexValid(parentIndex)) return -1;
    // Rows are children of the canvas whatever their depth in the tree; the hierarchy exists only
    // in the child lists and parent indexes set below.
    auto* node = new TreeNode(m_pSubPanel, this);
    node->SetDragEnabled((m_Flags & ITEMS_DRAGGABLE) != 0);
    const int32_t index = m_NodeList.Append(node);
    node->SetItemIndex(index);
    // Has to precede FindInsertPosition, which reads the node's data as its sort key.
    node->SetData(data);
    // SetFont reaches only the rows that exist when it is called, so a later row picks up the
    // current font here.
    if (m_hFont) node->SetFont(m_hFont);
    node->SetBackgroundColor(GetBackgroundColor());
    if (data && data->GetInt("droppable", 0) != 0) node->SetDropEnabled(true, data->GetFloat("drophoverdelay", 0.0f));
    if (parentIndex == -1) {
        m_pRootNode = node;
        node->SetParentIndex(-1);
    } else {
        TreeNode* parent = GetNode(parentIndex);
        node->SetParentIndex(parentIndex);
        // The search returns the position to insert behind, hence the +1. With no children it
        // returns -1 and the node lands at 0; unsorted it returns count - 1 and the node is
        // appended.
        parent->InsertChild(FindInsertPosition(parent, node) + 1, node);
    }
    node->ForceResolve();
    // A new row moves the rows below it whatever it does to the widths.
    ScheduleLayout();
    return index;
}

// Binary search for the last child that does not sort after the node, or -1 if there is none. The
// children must already be in the sort function's order. With keys 10, 20, 20, 30 and a new 20,
// mid 1 is equal, the scan moves on to 2 and stops before 30, so the caller inserts at 3.
int32_t TreeView::FindInsertPosition(TreeNode* parent, TreeNode* node) {
    const int32_t count = parent->GetChildrenCount();
    if (!m_pSortFunc) return count - 1;
    int32_t lo = 0, hi = count - 1;
    KeyValues* key = node->GetData();
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        KeyValues* other = parent->GetChildNode(mid)->GetData();
        // The sort function answers only "sorts before", so it is asked both ways round; two keys
        // of which neither comes first count as equal.
        if (m_pSortFunc(other, key))
            lo = mid + 1;
        else if (m_pSortFunc(key, other))
            hi = mid - 1;
        else {
            // Equal keys: after the last of them, so that they keep the
            // order they were added in.
            int32_t last = mid;
            while (last + 1 < count && !m_pSortFunc(key, parent->GetChildNode(last + 1)->GetData())) ++last;
            return last;
        }
    }
    // Without an equal key the bounds have crossed and hi is the last child sorting before the
    // node. For keys 10, 20, 30, a new 25 gives 1 and a new 5 gives -1.
    return hi;
}

int32_t TreeView::FindChildPosition(TreeNode* parent, TreeNode* node) {
    const int32_t count = parent->GetChildrenCount();
    // Without a sort function the order of the children says nothing about their keys, so only a
    // plain lookup works.
    if (!m_pSortFunc) return parent->FindChild(node);
    int32_t lo = 0, hi = count - 1;
    KeyValues* key = node->GetData();
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        TreeNode* child = parent->GetChildNode(mid);
        if (child == node) return mid;
        KeyValues* other = child->GetData();
        if (m_pSortFunc(other, key))
            lo = mid + 1;
        else if (m_pSortFunc(key, other))
            hi = mid - 1;
        else
            break;
    }
    // Among equal keys the node may lie either side of where the search
    // stopped: scan on while the node does not sort before the child.
    for (int32_t i = hi < 0 ? 0 : hi; i < count; ++i) {
        TreeNode* child = parent->GetChildNode(i);
        if (child == node) return i;
        if (m_pSortFunc(key, child->GetData())) break;
    }
    return -1;
}

// Replaces an item's data and, in a sorted tree, restores its place among its siblings. Returns
// false only when the index names no item.
bool TreeView::ModifyItem(int32_t itemIndex, KeyValues* data) {
    TreeNode* node = GetNode(itemIndex);
    if (!node) return false;
    TreeNode* parent = node->GetParentNode();
    const bool sorted = m_pSortFunc && parent;
    // Has to run before SetData: the search steers by the node's key, and the children are in
    // order only with regard to the old one.
    const int32_t oldPosition = sorted ? FindChildPosition(parent, node) : -1;
    node->SetData(data);
    if (sorted) {
        // A changed key may leave the node out of order: it moves only then.
        // The position is looked for again when the old search missed it.
        const int32_t position = oldPosition >= 0 ? oldPosition : parent->FindChild(node);
        // Comparing with the two neighbours is enough, since the other siblings' keys have not
        // changed and are still in order among themselves.
        const int32_t count = parent->GetChildrenCount();
        const bool beforePrevious =
            position > 0 && m_pSortFunc(node->GetData(), parent->GetChildNode(position - 1)->GetData());
        const bool nextBefore =
            position >= 0 && position + 1 < count &&
            m_pSortFunc(parent->GetChildNode(position + 1)->GetData(), node->GetData());
        if (beforePrevious || nextBefore) {
            // The node is taken out first so that the search sees an ordered list without it. With
            // 10, 20, 30 and the 20 changed to 40, the list becomes 10, 30, the search returns 1
            // and the node goes in at 2.
            parent->Children().RemoveAt(position);
            parent->InsertChild(FindInsertPosition(parent, node) + 1, node);
        }
    }
    ScheduleLayout();
    return true;
}

void TreeView::RemoveItem(int32_t itemIndex, bool promoteChildren, bool fullDelete) {
    // A negative index is shorthand for immediate deletion: -5 removes item 5 as if fullDelete
    // were set. Item 0 has no negative form and needs the flag itself.
    if (itemIndex < 0) {
        itemIndex = -itemIndex;
        fullDelete = true;
    }
    RemoveItemInternal(itemIndex, promoteChildren, fullDelete);
}

// Settles the children first, then unlinks the node from its parent, the root pointer, the table,
// the selection and the anchor, and only then gives up the panel. Nothing kept here may still
// point to the node by that time.
void TreeView::RemoveItemInternal(int32_t itemIndex, bool promoteChildren, bool fullDelete) {
    TreeNode* node = GetNode(itemIndex);
    if (!node) return;
    TreeNode* parent = node->GetParentNode();
    // Promotion needs a parent to receive the children. For a root the request has no effect and
    // the whole subtree is removed.
    if (promoteChildren && parent) {
        // The children take the removed node's place among its parent's
        // children, in their order, so none is left outside the tree.
        int32_t position = parent->FindChild(node);
        // The insert position advances with each child. If the parent holds A, B, C and B with
        // children X, Y is removed, X goes in at 2 and Y at 3, giving A, B, X, Y, C until B itself
        // is taken out below.
        for (int32_t i = 0; i < node->GetChildrenCount(); ++i) {
            TreeNode* child = node->GetChildNode(i);
            child->SetParentIndex(parent->GetItemIndex());
            parent->InsertChild(++position, child);
        }
        // The children now belong to the parent, so the node must stop listing them before it
        // goes.
        node->Children().RemoveAll();
    } else {
        // Each recursive call takes the child out of this node's list through RemoveChild, which
        // is what ends the loop. Taking the last child leaves the positions of the others alone.
        while (node->GetChildrenCount() > 0)
            RemoveItemInternal(node->GetChildNode(node->GetChildrenCount() - 1)->GetItemIndex(), false, fullDelete);
    }
    if (parent) parent->RemoveChild(node);
    if (m_pRootNode == node) m_pRootNode = nullptr;
    m_NodeList.ReleaseNode(static_cast<uint16_t>(itemIndex));
    // The selection holds bare pointers, so the entry must go before the panel does. No
    // deselection message is posted for a removed item.
    m_SelectedItems.RemoveFirstEqual(node);
    if (m_nAnchor == itemIndex) m_nAnchor = -1;
    if (fullDelete) {
        delete node;
    } else {
        // The qualified call goes straight to the base class, past TreeNode's own SetShown. The
        // row must be hidden here because it is out of the tree, where a later layout no longer
        // finds it, while its panel lives on until the deferred deletion.
        node->Panel::SetShown(false);
        node->MarkForDeletion();
    }
    // A pending layout also keeps FindItemUnderMouse from using the recorded rows, which may still
    // name the removed item.
    ScheduleLayout();
}

void TreeView::RemoveChildrenOfNode(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    if (!node) return;
    // Deferred, not at once: a collapse can come from a key or a click on
    // one of these very rows, which must outlive the handler it is in.
    while (node->GetChildrenCount() > 0)
        RemoveItemInternal(node->GetChildNode(node->GetChildrenCount() - 1)->GetItemIndex(), false, false);
}

void TreeView::RemoveAll() {
    // The table is the way to reach the nodes, so they are marked before it is cleared. Deletion
    // is deferred here too, which leaves a row whose handler led to this call alive until that
    // handler returns.
    for (uint16_t i = m_NodeList.Head(); i != m_NodeList.InvalidIndex(); i = m_NodeList.Next(i))
        m_NodeList[i]->MarkForDeletion();
    m_NodeList.ClearAllNodes();
    m_pRootNode = nullptr;
    // Drops the pointers to the marked rows along with the anchor, and tells the action targets.
    ClearSelection();
}

int32_t TreeView::GetRootItemIndex() { return m_pRootNode ? m_pRootNode->GetItemIndex() : -1; }

int32_t TreeView::GetNumChildren(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    return node ? node->GetChildrenCount() : 0;
}

int32_t TreeView::GetChild(int32_t itemIndex, int32_t childPosition) {
    TreeNode* node = GetNode(itemIndex);
    // The bounds are checked here because GetChildNode indexes the child vector directly.
    if (!node || childPosition < 0 || childPosition >= node->GetChildrenCount()) return -1;
    return node->GetChildNode(childPosition)->GetItemIndex();
}

int32_t TreeView::GetItemCount() { return m_NodeList.Count(); }

// Counts slots of the table, not items. Removal can leave gaps between indexes, so a caller
// stepping through them has to ask IsItemIndexValid.
int32_t TreeView::GetItemCapacity() { return m_NodeList.NumAllocated(); }

KeyValues* TreeView::GetItemData(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    return node ? node->GetData() : nullptr;
}

int32_t TreeView::GetItemParent(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    return node ? node->GetParentIndex() : -1;
}

// Gives -1 for an unknown item, for a root and for a first child alike.
int32_t TreeView::GetPrevChildItemIndex(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    TreeNode* parent = node ? node->GetParentNode() : nullptr;
    if (!parent) return -1;
    const int32_t position = parent->FindChild(node);
    return position > 0 ? parent->GetChildNode(position - 1)->GetItemIndex() : -1;
}

int32_t TreeView::GetNextChildItemIndex(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    TreeNode* parent = node ? node->GetParentNode() : nullptr;
    if (!parent) return -1;
    const int32_t position = parent->FindChild(node);
    // The test for position >= 0 matters: a failed lookup gives -1, and -1 + 1 would otherwise
    // pick the first child.
    return position >= 0 && position + 1 < parent->GetChildrenCount()
               ? parent->GetChildNode(position + 1)->GetItemIndex()
               : -1;
}

// ---- Looks --------------------------------------------------------------------

void TreeView::SetItemFgColor(int32_t itemIndex, Color colour) {
    if (TreeNode* node = GetNode(itemIndex)) node->SetForegroundColor(colour);
}

void TreeView::SetItemBgColor(int32_t itemIndex, Color colour) {
    if (TreeNode* node = GetNode(itemIndex)) node->SetBackgroundColor(colour);
}

void TreeView::SetItemSelectionTextColor(int32_t itemIndex, Color colour) {
    if (TreeNode* node = GetNode(itemIndex)) node->GetLabel()->SetSelectedTextColour(colour);
}

void TreeView::SetItemSelectionBgColor(int32_t itemIndex, Color colour) {
    if (TreeNode* node = GetNode(itemIndex)) node->GetLabel()->SetSelectedBackground(colour);
}

void TreeView::SetItemSelectionUnfocusedBgColor(int32_t itemIndex, Color colour) {
    if (TreeNode* node = GetNode(itemIndex)) node->GetLabel()->SetUnfocusedSelectionBackground(colour);
}

// A null font is ignored, so the previous font and row height stay in force.
void TreeView::SetFont(HFont font) {
    if (!font) return;
    m_hFont = font;
    // The row height is the font's height plus 2 pixels, for example 18 for a font 16 tall. Layout
    // and hit test both divide by it, so it must change together with the font.
    if (ISurfaceService* surface = GetSurfaceService()) m_nRowHeight = surface->GetFontTall(font) + 2;
    for (uint16_t i = m_NodeList.Head(); i != m_NodeList.InvalidIndex(); i = m_NodeList.Next(i))
        m_NodeList[i]->SetFont(font);
    ScheduleLayout();
}

HFont TreeView::GetFont() { return m_hFont; }

void TreeView::SetImageList(ImageSet* list, bool deleteImagesWhenDone) {
    // Tests the flag while it still describes the old list; it is rewritten below for the new one.
    // Passing the current list again deletes nothing and only changes who owns it.
    if ((m_Flags & OWNS_IMAGE_LIST) && m_pImageList && m_pImageList != list) delete m_pImageList;
    m_pImageList = list;
    if (deleteImagesWhenDone)
        m_Flags = static_cast<uint8_t>(m_Flags | OWNS_IMAGE_LIST);
    else
        m_Flags = static_cast<uint8_t>(m_Flags & ~OWNS_IMAGE_LIST);
}

void TreeView::SetBackgroundColor(Color colour) {
    Panel::SetBackgroundColor(colour);
    if (m_pSubPanel) m_pSubPanel->SetBackgroundColor(colour);
}

void TreeView::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    if (!scheme) return;
    SetBorder(scheme->GetBorder("ButtonDepressedBorder"));
    // The inner lookup supplies the fallback: a scheme without "TreeView.BgColor" gets the
    // disabled window colour instead.
    SetBackgroundColor(LookupSchemeColor("TreeView.BgColor", LookupSchemeColor("WindowDisabledBgColor", scheme), scheme));
    // Applying a scheme replaces a font set earlier through SetFont, on existing rows as well.
    SetFont(scheme->GetFont("Default", IsProportional()));
    m_pSubPanel->SetBackgroundColor(GetBackgroundColor());
}

// ---- Selection ----------------------------------------------------------------

void TreeView::ClearSelection() {
    m_SelectedItems.RemoveAll();
    // The anchor goes too, so a caller that still needs it has to save it first, as
    // RangeSelectItems does.
    m_nAnchor = -1;
    // Posted even when nothing was selected.
    PostActionMessage(new KeyValues("TreeViewItemSelectionCleared"));
}

// Puts an item at the front of the selection and brings it into view. The clearing happens before
// the index is checked, so an invalid index with clearCurrentSelection set leaves nothing
// selected.
void TreeView::AddSelectedItem(int32_t itemIndex, bool clearCurrentSelection, bool requestFocus) {
    if (clearCurrentSelection) ClearSelection();
    TreeNode* node = GetNode(itemIndex);
    if (!node) return;
    if (requestFocus) node->RequestFocus(0);
    // Removing before inserting prevents duplicates and makes a reselected item the newest: with
    // 3, 5 selected, adding 5 gives 5, 3. GetFirstSelectedItem relies on this order.
    m_SelectedItems.RemoveFirstEqual(node);
    m_SelectedItems.InsertCopyAt(0, node);
    MakeItemVisible(itemIndex);
    PostActionMessage(new KeyValues("TreeViewItemSelected", "itemIndex", itemIndex));
    ScheduleLayout();
    // Only a fresh selection sets the anchor; adding to one keeps the start of a later range where
    // it was. It is set this late because ClearSelection resets it.
    if (clearCurrentSelection) m_nAnchor = itemIndex;
}

void TreeView::RemoveSelectedItem(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    // The result of the removal tells whether the item was selected at all; if not, no message
    // goes out and the anchor stays.
    if (!node || !m_SelectedItems.RemoveFirstEqual(node)) return;
    PostActionMessage(new KeyValues("TreeViewItemDeselected", "itemIndex", itemIndex));
    m_nAnchor = itemIndex;
}

void TreeView::SelectAll() {
    m_SelectedItems.RemoveAll();
    // Follows the table, so items under collapsed parents are selected too, and the order is that
    // of the table rather than of the display.
    for (uint16_t i = m_NodeList.Head(); i != m_NodeList.InvalidIndex(); i = m_NodeList.Next(i))
        m_SelectedItems.Append(m_NodeList[i]);
    // One message stands for the whole selection and carries the root's index, or -1 when there is
    // no root.
    PostActionMessage(new KeyValues("TreeViewItemSelected", "itemIndex", GetRootItemIndex()));
    ScheduleLayout();
}

bool TreeView::IsItemSelected(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    return node && m_SelectedItems.Contains(node);
}

void TreeView::RangeSelectItems(int32_t endItemIndex) {
    // ClearSelection would lose the anchor, so it is carried across. AddSelectedItem without
    // clearing does not touch it, and a second range therefore starts from the same item as the
    // first.
    const int32_t anchor = m_nAnchor;
    ClearSelection();
    m_nAnchor = anchor;
    if (IsItemIndexValid(anchor) && m_pRootNode) {
        CUtlVector<int32_t> range;
        // The range is collected in full before anything is selected, because selecting an item
        // can expand its ancestors and so change the rows being walked.
        FindNodesInRange(anchor, endItemIndex, range);
        for (int32_t i = 0; i < range.Count(); ++i) AddSelectedItem(range[i], false, true);
    } else {
        AddSelectedItem(endItemIndex, false, true);
    }
}

// Appends the indexes from one end to the other in display order; either end may come first. With
// rows 4, 7, 2, 9, start 2 and end 7, the walk meets 7, then looks for 2 and yields 7, 2. Items
// under collapsed parents are not visited, so if the second end lies there the list runs on to the
// last row.
void TreeView::FindNodesInRange(int32_t startItemIndex, int32_t endItemIndex, CUtlVector<int32_t>& list) {
    if (!m_pRootNode) return;
    // Rows in display order without recursion: a deep tree must not run
    // out of stack.
    CUtlVector<TreeNode*> pending;
    pending.Append(m_pRootNode);
    bool collecting = false;
    int32_t other = -1;
    while (pending.Count() > 0) {
        TreeNode* node = pending[pending.Count() - 1];
        pending.RemoveAt(pending.Count() - 1);
        const int32_t index = node->GetItemIndex();
        if (!collecting && (index == startItemIndex || index == endItemIndex)) {
            collecting = true;
            other = index == startItemIndex ? endItemIndex : startItemIndex;
            list.Append(index);
            // With both ends the same the range is complete already; going on would look for an
            // index that has been passed.
            if (startItemIndex == endItemIndex) return;
        } else if (collecting) {
            list.Append(index);
            if (index == other) return;
        }
        // Children are pushed last to first so that the first is popped next. For a root with A
        // and B, where A holds A1, the stack yields A, A1, B, the order of the rows on screen.
        if (node->IsExpanded())
            for (int32_t i = node->GetChildrenCount() - 1; i >= 0; --i) pending.Append(node->GetChildNode(i));
    }
}

int32_t TreeView::GetSelectedItemCount() { return m_SelectedItems.Count(); }

int32_t TreeView::GetFirstSelectedItem() {
    return m_SelectedItems.Count() > 0 ? m_SelectedItems[0]->GetItemIndex() : -1;
}

void TreeView::GetSelectedItems(CUtlVector<int32_t>& list) {
    // Appends to the caller's list without clearing it, newest selection first.
    for (int32_t i = 0; i < m_SelectedItems.Count(); ++i) list.Append(m_SelectedItems[i]->GetItemIndex());
}

void TreeView::GetSelectedItemData(CUtlVector<KeyValues*>& list) {
    // Hands out the nodes' own data pointers, which remain the nodes' property.
    for (int32_t i = 0; i < m_SelectedItems.Count(); ++i) list.Append(m_SelectedItems[i]->GetData());
}

// ---- Expansion, editing, dragging ---------------------------------------------

void TreeView::ExpandItem(int32_t itemIndex, bool expand) {
    TreeNode* node = GetNode(itemIndex);
    if (!node) return;
    node->SetExpanded(expand);
    ScheduleLayout();
}

bool TreeView::IsItemExpanded(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    return node && node->IsExpanded();
}

void TreeView::SetDragEnabledItems(bool state) {
    // Changes only the flag, which AddItem reads for each new row; rows already present keep their
    // setting.
    m_Flags = static_cast<uint8_t>(state ? (m_Flags | ITEMS_DRAGGABLE) : (m_Flags & ~ITEMS_DRAGGABLE));
}

bool TreeView::IsLabelEditingAllowed() { return (m_Flags & LABEL_EDITING_ALLOWED) != 0; }

bool TreeView::IsLabelBeingEdited() { return (m_Flags & LABEL_BEING_EDITED) != 0; }

void TreeView::SetLabelBeingEdited(bool state) {
    m_Flags = static_cast<uint8_t>(state ? (m_Flags | LABEL_BEING_EDITED) : (m_Flags & ~LABEL_BEING_EDITED));
}

void TreeView::SetAllowLabelEditing(bool state) {
    m_Flags =
        static_cast<uint8_t>(state ? (m_Flags | LABEL_EDITING_ALLOWED) : (m_Flags & ~LABEL_EDITING_ALLOWED));
}

void TreeView::SetItemLabelEditable(int32_t itemIndex, bool state) {
    if (TreeNode* node = GetNode(itemIndex)) node->GetLabel()->SetLabelEditable(state);
}

void TreeView::StartEditingLabel(int32_t itemIndex) {
    if (TreeNode* node = GetNode(itemIndex)) node->GetLabel()->StartEditing();
}

// ---- Scrolling and layout -------------------------------------------------------

void TreeView::MakeItemVisible(int32_t itemIndex) {
    TreeNode* node = GetNode(itemIndex);
    if (!node) return;
    // A row is displayed only if its ancestors are all expanded, so the walk goes up to the root
    // and opens the collapsed ones.
    for (TreeNode* parent = node->GetParentNode(); parent; parent = parent->GetParentNode())
        if (!parent->IsExpanded()) parent->SetExpanded(true);
    // The bar is read right below, and its range and span must already count the rows just
    // expanded; hence the argument, which the other calls leave out.
    ScheduleLayout(true);
    if (m_pVertScrollBar->IsShown()) {
        const int32_t row = node->GetRowNumber();
        const int32_t top = m_pVertScrollBar->GetValue();
        const int32_t span = m_pVertScrollBar->GetVisibleSpan();
        // Row numbers count from 1 here and the bar's value from 0. With top 10 and span 5, rows
        // 11 to 15 are in view: row 4 sets the value to 3 and becomes the first, row 18 sets it to
        // 13 and becomes the last. A row already in view moves nothing.
        if (row - 1 < top)
            m_pVertScrollBar->SetValue(row - 1);
        else if (top + span < row)
            m_pVertScrollBar->SetValue(row - span);
    }
    ScheduleLayout();
}

void TreeView::GetScrollInfo(int32_t& topRow, int32_t& rowsVisible, bool& horizontalBarShown) {
    // Counts whole rows in the full height of the view, including the strip a horizontal bar
    // covers; horizontalBarShown lets the caller allow for that. Before a row height is known the
    // result is 0.
    rowsVisible = m_nRowHeight > 0 ? GetHeight() / m_nRowHeight : 0;
    topRow = m_pVertScrollBar->IsShown() ? m_pVertScrollBar->GetValue() : 0;
    horizontalBarShown = m_pHorzScrollBar->IsShown();
}

void TreeView::OnSliderMoved(int32_t) {
    // The reported position is not needed, since both bars arrive here and the layout reads their
    // values itself.
    ScheduleLayout();
    Repaint();
}

void TreeView::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    ScheduleLayout();
}

void TreeView::HandleMouseWheeled(int32_t delta) {
    if (!m_pVertScrollBar->IsShown()) return;
    // A positive delta lowers the value and so moves towards the first row. The rows follow when
    // the bar reports its new position.
    m_pVertScrollBar->SetValue(m_pVertScrollBar->GetValue() - kRowsPerWheelNotch * delta);
}

bool TreeView::ControlDown() {
    IInputService* input = GetInputService();
    return input && (input->IsKeyDown(KEY_LCONTROL) || input->IsKeyDown(KEY_RCONTROL));
}

bool TreeView::ShiftDown() {
    IInputService* input = GetInputService();
    return input && (input->IsKeyDown(KEY_LSHIFT) || input->IsKeyDown(KEY_RSHIFT));
}

void TreeView::HandleMousePressed(int32_t code) {
    if (code != MOUSE_LEFT || !m_pRootNode) return;
    int32_t x = 0, y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
    // The cursor position comes in screen coordinates, while the tests below expect the view's
    // own.
    ScreenToLocal(x, y);
    // Presses in the strip at the left edge, as wide as an expand box, leave the selection alone.
    if (x <= kExpandBoxWide - 1) return;
    const int32_t item = FindItemUnderMouse(x, y);
    if (item == -1) {
        ClearSelection();
        return;
    }
    // A press on a selected row keeps the whole selection, so several selected rows stay together.
    if (IsItemSelected(item)) return;
    // Control and Shift both add to the selection here; ranges are the business of
    // RangeSelectItems.
    AddSelectedItem(item, !(ControlDown() || ShiftDown()), true);
}

// Returns the item whose row lies at a point in view coordinates, or -1 in the left strip, below
// the last row or without a root.
int32_t TreeView::FindItemUnderMouse(int32_t x, int32_t y) {
    if (!m_pRootNode || m_nRowHeight <= 0) return -1;
    // A current layout knows the view's size and the shown rows, without
    // asking the engine anything.
    const bool current = !NeedsLayout() && m_nShownRowsTop >= 0;
    int32_t wide = m_nLaidOutWide, tall = m_nLaidOutTall;
    if (!current) GetDimensions(wide, tall);
    // Points outside count as the nearest edge: y = -5 is taken as 0, the first row in view. The
    // strip test comes after this, so a negative x ends up in the strip and gives -1.
    x = x < 0 ? 0 : (x > wide - 1 ? wide - 1 : x);
    y = y < 0 ? 0 : (y > tall - 1 ? tall - 1 : y);
    if (x <= kExpandBoxWide - 1) return -1;
    // Rows are evenly spaced from the first shown one: the row number is
    // found by arithmetic, then looked up in the layout's rows or, with a
    // layout pending, walked to in display order.
    const bool barShown = current ? m_bLaidOutWithBar : m_pVertScrollBar->IsShown();
    const int32_t top = barShown ? m_pVertScrollBar->GetValue() : 0;
    // With rows 18 tall, y = 40 falls on row 2 of the page; if the bar stands at 10, that is row
    // 12 of the tree, counted from 0.
    const int32_t onPage = y / m_nRowHeight;
    // The recorded rows start at the top the layout used, so they answer only while the bar still
    // has that value. Otherwise the walk below counts from the root.
    if (current && top == m_nShownRowsTop) {
        if (onPage < m_ShownRows.Count()) return m_ShownRows[onPage];
        // The layout placed every row from the top on: there is none below.
        if (m_nShownRowsTop + m_ShownRows.Count() >= m_nLaidOutTotal) return -1;
    }
    const int32_t wanted = top + onPage;
    int32_t row = 0;
    CUtlVector<TreeNode*> pending;
    pending.Append(m_pRootNode);
    while (pending.Count() > 0) {
        TreeNode* node = pending[pending.Count() - 1];
        pending.RemoveAt(pending.Count() - 1);
        if (row == wanted) return node->GetItemIndex();
        ++row;
        if (node->IsExpanded())
            for (int32_t i = node->GetChildrenCount() - 1; i >= 0; --i) pending.Append(node->GetChildNode(i));
    }
    return -1;
}

void TreeView::DoLayout() {
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    // Withdraws the row record until this layout has finished. With no root it stays withdrawn,
    // and the hit test does not rely on it.
    m_nShownRowsTop = -1;
    if (!m_pRootNode) {
        m_pSubPanel->SetDimensions(wide, tall);
        return;
    }
    // Without a font the row height may still be 0, which would divide by zero below.
    const int32_t rowTall = m_nRowHeight > 0 ? m_nRowHeight : 1;
    int32_t hw = 0, hh = 0, vw = 0, vh = 0;
    m_pHorzScrollBar->GetDimensions(hw, hh);
    m_pVertScrollBar->GetDimensions(vw, vh);

    int32_t rows = tall / rowTall;
    const int32_t total = m_pRootNode->CountVisibleRows();
    const int32_t contentWide = m_pRootNode->GetSubtreeWidth() + kContentRightGap;
    bool needV = total > rows;
    bool needH = false;
    // Each bar takes room from the other's direction, so the needs are settled in turn. Take a
    // view 200 by 100 with 5 rows of 20 and content 210 wide: the rows just fit, but the width
    // calls for a horizontal bar. If that is 18 tall, (100 - 18) / 20 leaves 4 rows, so a vertical
    // bar is needed after all.
    if (!needV) {
        needH = contentWide > wide;
        if (needH) {
            rows = (tall - hh) / rowTall;
            needV = total > rows;
        }
    }
    if (needV) {
        // Asked again because the vertical bar has narrowed the room: content that fitted the full
        // width may no longer fit.
        needH = contentWide > wide - vw - 2;
        if (needH) rows = (tall - hh) / rowTall;
    }

    m_pSubPanel->SetDimensions(needV ? wide - vw - 2 : wide, needH ? tall - hh - 2 : tall);

    int32_t v = 0;
    if (needV) {
        m_pVertScrollBar->SetShown(true);
        m_pVertScrollBar->SetEnabled(false);
        m_pVertScrollBar->SetVisibleSpan(rows);
        m_pVertScrollBar->SetRange(0, total);
        m_pVertScrollBar->SetButtonStep(1);
        m_pVertScrollBar->SetRect(wide - vw - 2, 0, vw, needH ? tall - hh - 2 : tall - 2);
        // Read after the span and range are set; the value is the number of rows scrolled off
        // above the view.
        v = m_pVertScrollBar->GetValue();
    } else {
        m_pVertScrollBar->SetShown(false);
        // Resetting the value means the list starts at its first row if the bar is needed again.
        m_pVertScrollBar->SetValue(0);
    }

    int32_t h = 0;
    if (needH) {
        const int32_t span = needV ? wide - vw : wide;
        m_pHorzScrollBar->SetShown(true);
        m_pHorzScrollBar->SetEnabled(false);
        m_pHorzScrollBar->SetVisibleSpan(span);
        // This bar counts pixels, whereas the vertical one counts rows.
        m_pHorzScrollBar->SetRange(0, contentWide);
        m_pHorzScrollBar->SetButtonStep(kHorizontalButtonStep);
        m_pHorzScrollBar->SetRect(0, tall - hh - 2, span - 2, hh);
        h = m_pHorzScrollBar->GetValue();
    } else {
        m_pHorzScrollBar->SetShown(false);
        m_pHorzScrollBar->SetValue(0);
    }

    // The list is refilled from empty, because its positions must match the rows on the page
    // counted from the top.
    m_ShownRows.RemoveAll();
    TreeNode::PlaceState state{v, total, -h, 0, rowTall, &m_ShownRows};
    m_pRootNode->PlaceRows(state, 0);
    // From here on the record is valid again. Size, bar state and total are kept with it so that
    // FindItemUnderMouse can work from the same figures as this layout.
    m_nShownRowsTop = v;
    m_nLaidOutWide = wide;
    m_nLaidOutTall = tall;
    m_bLaidOutWithBar = needV;
    m_nLaidOutTotal = total;
    Repaint();
}

}  // namespace tessel
