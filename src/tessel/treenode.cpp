/*
 * Runs one row of a tree view: an expand box, an image and a text label that can turn into an
 * in-place editor. Rows hold their children, their data and their expansion, while selection and
 * item lookup belong to the TreeView, which rows address by item index. Input that the image, or a
 * label not being edited, receives is sent to its parent as a message, so the row's handlers
 * decide what it means. A finished label edit travels as "LabelChanged" from the label to the row
 * and on to the tree. Rows measure themselves and pass width changes up through their ancestors;
 * PlaceRows then hands out positions in a depth-first walk. Expanding and collapsing may create or
 * remove child rows through the tree.
 */
#include "tessel/treenode.h"

#include "lattice/keyvalues.h"
#include "tessel/imageset.h"
#include "tessel/keycode.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"
#include "tessel/treeview.h"

namespace tessel {

namespace {
// Room a label keeps right of its text, pixels.
constexpr int32_t kLabelRightGap = 10;

// Takes both variants of a modifier key, so left and right count alike. Without an input service
// no key reads as down.
bool KeyDown(int32_t first, int32_t second) {
    IInputService* input = GetInputService();
    return input && (input->IsKeyDown(first) || input->IsKeyDown(second));
}
}  // namespace

// ============================================================================
// The label
// ============================================================================

TreeNodeText::TreeNodeText(Panel* parent, const char* name, TreeView* tree) : TextEntry(parent, name), m_pTree(tree) {
    // Called for its effect: the first label constructed builds the class's message map.
    GetMessageMap();
    SetDragEnabled(false);
    SetDropEnabled(false);
    AddActionTarget(this);
    SetKeyBindingChained(true);
}

// A label is registered for ticks only while it waits, so the signal is taken back only in that
// state.
TreeNodeText::~TreeNodeText() {
    if (m_bWaitingForRelease) StopWaiting();
}

MessageMap* TreeNodeText::GetMessageMap() {
    // The initializer runs once and later calls return the same map. The base call is qualified on
    // purpose: a virtual call would come back here while the static is still being initialized.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("TreeNodeText");
        LinkMessageMap(m, TextEntry::GetMessageMap(), &TreeNodeTextClassName);
        AddMessageBinding<&TreeNodeText::OnTextChanged>(m, "TextChanged");
        return m;
    }();
    return map;
}

// The row's width is derived from the label's text, so each change of text needs the row's
// DoLayout to measure again. During editing this makes the label grow and shrink with the typing.
void TreeNodeText::OnTextChanged() {
    if (Panel* node = GetParent()) node->ScheduleLayout();
}

void TreeNodeText::ApplyScheme(IScheme* scheme) {
    TextEntry::ApplyScheme(scheme);
    // Set after the base class has applied the scheme, so that these values are the ones that
    // stay.
    SetBorder(nullptr);
    SetCursorShape(kCursorDefault);
}

void TreeNodeText::PaintBackground() {
    TextEntry::PaintBackground();
    // The outline marks the label as an open editor; at rest the label looks like plain text.
    if (!m_bEditingInPlace || !IsEditable()) return;
    if (ISurfaceService* surface = GetSurfaceService()) {
        int32_t wide = 0, tall = 0;
        GetDimensions(wide, tall);
        surface->DrawSetColor(GetForegroundColor());
        surface->DrawOutlinedRect(0, 0, wide, tall);
    }
}

bool TreeNodeText::NoDragRunning() { return DraggedPanelHandle() == kInvalidToolkitHandle; }

// Ends the wait between the release and the editor. The flag and the tick registration go
// together; clearing just one would leave the label ticking for nothing or waiting for ticks that
// do not come.
void TreeNodeText::StopWaiting() {
    m_bWaitingForRelease = false;
    if (IToolkitService* toolkit = GetToolkitService(); toolkit && GetHandle()) toolkit->RemoveTickSignal(GetHandle());
}

// While the editor is open the press belongs to the text entry, which moves the caret. Otherwise
// the row gets it and does the selecting.
void TreeNodeText::HandleMousePressed(int32_t code) {
    if (m_bEditingInPlace) {
        TextEntry::HandleMousePressed(code);
        return;
    }
    // The cast relies on the label being created by a TreeNode with itself as the parent.
    auto* node = static_cast<TreeNode*>(GetParent());
    // A second press on the label of the one selected item arms the editor;
    // the selection shows as all of the label's text selected.
    if (node && m_bLabelEditable && !TreeView::ShiftDown() && !TreeView::ControlDown() && !m_bWaitingForRelease &&
        NoDragRunning() && m_pTree->GetSelectedItemCount() == 1 && m_pTree->IsItemSelected(node->GetItemIndex()) &&
        AllTextSelected())
        m_bArmForEditing = true;
    // Sent after the arming test, because the row changes the selection when it gets the press. A
    // first press on an unselected item therefore fails the test and merely selects; the next
    // press finds the item selected and arms the editor.
    CallParent(new KeyValues("MousePressed", "code", code));
}

void TreeNodeText::HandleMouseReleased(int32_t code) {
    if (m_bEditingInPlace) {
        TextEntry::HandleMouseReleased(code);
        return;
    }
    // The release turns the armed state into a timed wait, counted from now and polled by Tick. If
    // a drag is running, the release belongs to the drag and no wait begins.
    if (m_bArmForEditing && NoDragRunning()) {
        m_bArmForEditing = false;
        m_bWaitingForRelease = true;
        m_lArmingTime = NowMs();
        if (IToolkitService* toolkit = GetToolkitService(); toolkit && GetHandle())
            toolkit->AddTickSignal(GetHandle(), 0);
    }
    CallParent(new KeyValues("MouseReleased", "code", code));
}

// Opens the editor once more than kEditDelayMs has passed since the release. The delay leaves time
// for a second press to turn the click into a double click, which cancels the wait.
void TreeNodeText::Tick() {
    if (!m_bWaitingForRelease) return;
    if (NowMs() - m_lArmingTime > kEditDelayMs) {
        // The wait ends before the editor opens, so no further tick tries to open it again.
        StopWaiting();
        StartEditing();
    }
}

void TreeNodeText::HandleMouseDoublePressed(int32_t code) {
    if (m_bEditingInPlace) {
        TextEntry::HandleMouseDoublePressed(code);
        return;
    }
    // A double click is not a slow second click: no editor.
    if (m_bWaitingForRelease) StopWaiting();
    // Dropped as well as the wait, or the release that follows the double press would start a new
    // wait.
    m_bArmForEditing = false;
    CallParent(new KeyValues("MouseDoublePressed", "code", code));
}

void TreeNodeText::HandleMouseWheeled(int32_t delta) {
    if (m_bEditingInPlace) {
        TextEntry::HandleMouseWheeled(delta);
        return;
    }
    CallParent(new KeyValues("MouseWheeled", "delta", delta));
}

// While editing, Enter commits, Escape restores the old text and other keys go to the text entry.
// Otherwise Enter opens the editor if the label is editable, and the remaining keys go to the row,
// where they navigate the tree.
void TreeNodeText::HandleKeyCodeTyped(int32_t code) {
    if (m_bEditingInPlace) {
        if (code == KEY_ENTER)
            FinishEditing(false);
        else if (code == KEY_ESCAPE)
            FinishEditing(true);
        else
            TextEntry::HandleKeyCodeTyped(code);
        return;
    }
    if (code == KEY_ENTER && m_bLabelEditable) {
        StartEditing();
        return;
    }
    CallParent(new KeyValues("KeyCodeTyped", "code", code));
}

// Reports the key as not handled while editing, so a key bound to a command is not taken away from
// the typing.
bool TreeNodeText::DispatchKeyBinding(int32_t keyCode, int32_t modifiers) {
    if (m_bEditingInPlace) return false;
    return TextEntry::DispatchKeyBinding(keyCode, modifiers);
}

// Losing the focus commits the edit rather than cancelling it. After Enter or Escape the editor is
// already closed and nothing is committed twice.
void TreeNodeText::KillFocus() {
    if (m_bEditingInPlace) FinishEditing(false);
    TextEntry::KillFocus();
}

void TreeNodeText::StartEditing() {
    // A second start would overwrite the saved original with half-edited text, and Escape could no
    // longer bring the old label back.
    if (m_bEditingInPlace) return;
    m_bEditingInPlace = true;
    char text[kMaxTextBytes];
    GetText(text, sizeof text);
    // Kept both to restore the label on cancel and to tell whether anything changed. FinishEditing
    // reads the text through a buffer of the same size, so an untouched label compares equal.
    m_OriginalText = text;
    SetCursorShape(kCursorIBeam);
    SetEditable(true);
    CursorTextEnd();
    // With the whole text selected, the first character typed replaces the old label.
    SelectAllText(false);
    RequestFocus(0);
    m_pTree->SetLabelBeingEdited(true);
}

// Closes the editor in either case, then compares the text with the original. Unchanged text ends
// quietly, cancelled text is put back, and changed text is announced while the label keeps showing
// it.
void TreeNodeText::FinishEditing(bool cancel) {
    if (!m_bEditingInPlace) return;
    m_pTree->SetLabelBeingEdited(false);
    SetEditable(false);
    SetCursorShape(kCursorDefault);
    m_bEditingInPlace = false;
    char text[kMaxTextBytes];
    GetText(text, sizeof text);
    if (m_OriginalText == text) return;
    if (cancel) {
        SetText(m_OriginalText.c_str());
        // The row was widened or narrowed for the typed text and has to be measured again for the
        // restored one.
        if (Panel* node = GetParent()) node->ScheduleLayout();
        return;
    }
    // Reaches the row because its constructor adds itself to the label's action targets. Both
    // texts are sent, so the receiver can compare them or go back to the old one.
    KeyValues* message = new KeyValues("LabelChanged");
    message->SetString("original", m_OriginalText.c_str());
    message->SetString("changed", text);
    PostActionMessage(message);
}

// ============================================================================
// The image and the canvas: what they do not use goes to the parent
// ============================================================================

TreeNodeImage::TreeNodeImage(Panel* parent, const char* name) : ImagePanel(parent, name) { GetMessageMap(); }

// Built once like the label's map, but with no bindings of its own: it just links to the base
// class's map.
MessageMap* TreeNodeImage::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("TreeNodeImage");
        LinkMessageMap(m, ImagePanel::GetMessageMap(), &TreeNodeImageClassName);
        return m;
    }();
    return map;
}

void TreeNodeImage::OnCursorMoved(int32_t x, int32_t y) {
    CallParent(new KeyValues("OnCursorMoved", "x", x, "y", y));
}
void TreeNodeImage::HandleMousePressed(int32_t code) { CallParent(new KeyValues("MousePressed", "code", code)); }
void TreeNodeImage::HandleMouseDoublePressed(int32_t code) {
    CallParent(new KeyValues("MouseDoublePressed", "code", code));
}
void TreeNodeImage::HandleMouseWheeled(int32_t delta) { CallParent(new KeyValues("MouseWheeled", "delta", delta)); }

TreeViewSubPanel::TreeViewSubPanel(Panel* parent) : Panel(parent) { GetMessageMap(); }

MessageMap* TreeViewSubPanel::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("TreeViewSubPanel");
        LinkMessageMap(m, Panel::GetMessageMap(), &TreeViewSubPanelClassName);
        return m;
    }();
    return map;
}

void TreeViewSubPanel::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    SetBorder(nullptr);
}

void TreeViewSubPanel::OnCursorMoved(int32_t x, int32_t y) {
    CallParent(new KeyValues("OnCursorMoved", "x", x, "y", y));
}
// The canvas acts on no mouse input itself; presses, double presses and wheel turns go up to its
// parent.
void TreeViewSubPanel::HandleMousePressed(int32_t code) { CallParent(new KeyValues("MousePressed", "code", code)); }
void TreeViewSubPanel::HandleMouseDoublePressed(int32_t code) {
    CallParent(new KeyValues("MouseDoublePressed", "code", code));
}
void TreeViewSubPanel::HandleMouseWheeled(int32_t delta) {
    CallParent(new KeyValues("MouseWheeled", "delta", delta));
}

// ============================================================================
// The row
// ============================================================================

TreeNode::TreeNode(Panel* parent, TreeView* tree) : Panel(parent, "TreeNode"), m_pTreeView(tree) {
    GetMessageMap();
    // A text image, not a child panel: the row owns it and has to paint it itself in Paint.
    m_pExpandImage = std::make_unique<TextImage>("+");
    m_pExpandImage->SetPosition(3, 1);
    m_pImagePanel = new TreeNodeImage(this, "TreeImage");
    m_pImagePanel->SetPosition(20, 3);
    m_pImagePanel->SetDragChainBlocked(true);
    m_pText = new TreeNodeText(this, "TreeNodeText", tree);
    m_pText->SetMultiline(false);
    m_pText->SetEditable(false);
    m_pText->SetPosition(kLabelXWithImage, 0);
    // Lets the label's "LabelChanged" arrive at OnLabelChanged below.
    m_pText->AddActionTarget(this);
    // ShowRow skips its work when this flag already has the wanted value, so it must start out
    // equal to the panel's real state.
    m_bRowShown = IsShown();
}

TreeNode::~TreeNode() {
    // The data is the row's own clone, made in SetData, so the row destroys it.
    if (m_pData) m_pData->Destroy();
    m_Children.ClearAndFree();
}

MessageMap* TreeNode::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("TreeNode");
        LinkMessageMap(m, Panel::GetMessageMap(), &TreeNodeClassName);
        AddMessageBinding<&TreeNode::OnLabelChanged>(m, "LabelChanged", MessageParamType::KeyValues);
        return m;
    }();
    return map;
}

// Stores a clone, so the caller keeps its own data. Passing the pointer the row already holds
// skips the clone, which would otherwise be made from data just destroyed, yet the label and the
// expand flag are still read again. Null clears the row: empty label and no expand box without
// children.
void TreeNode::SetData(KeyValues* data) {
    if (data != m_pData) {
        if (m_pData) m_pData->Destroy();
        m_pData = data ? data->Clone() : nullptr;
    }
    m_pText->SetText(m_pData ? m_pData->GetString("Text", "") : "");
    m_bExpandableWithoutChildren = m_pData && m_pData->GetInt("Expand", 0) != 0;
    ScheduleLayout();
}

// The parent is held as an item index and looked up on each call. The callers here take null to
// mean a row at the top.
TreeNode* TreeNode::GetParentNode() { return m_pTreeView->GetNode(m_ParentItemIndex); }

// Out-of-range positions are clamped: with three children, -1 inserts at 0 and 9 appends at 3.
// Only the list changes; the child's parent index and the widths are not touched here.
void TreeNode::InsertChild(int32_t position, TreeNode* child) {
    if (position < 0) position = 0;
    if (position > m_Children.Count()) position = m_Children.Count();
    m_Children.InsertCopyAt(position, child);
}

void TreeNode::RemoveChild(TreeNode* child) { m_Children.RemoveFirstEqual(child); }

bool TreeNode::IsSelected() { return m_pTreeView->IsItemSelected(m_ItemIndex); }

// Either index being non-zero counts, whichever state the row is in, so the label does not jump
// sideways when selection switches between the two images.
bool TreeNode::HasImage() {
    return m_pData && (m_pData->GetInt("SelectedImage", 0) != 0 || m_pData->GetInt("Image", 0) != 0);
}

// A row without children still gets a box when its data asks for one, as its children may be
// generated when it is opened.
bool TreeNode::ShowsExpandBox() { return m_Children.Count() > 0 || m_bExpandableWithoutChildren; }

// Changes this row alone, unlike ApplyScheme, which hands the tree's font to the whole subtree.
void TreeNode::SetFont(HFont font) {
    m_pText->SetFont(font);
    m_pExpandImage->SetTextFont(font);
    ScheduleLayout();
}

// A child is shown only if this row is both shown and expanded, and each child applies the same
// rule to its own children. Showing a collapsed row therefore hides what lies beneath it.
void TreeNode::SetShown(bool shown) {
    m_bRowShown = shown;
    Panel::SetShown(shown);
    for (int32_t i = 0; i < m_Children.Count(); ++i) m_Children[i]->SetShown(shown && m_bExpand);
}

void TreeNode::SetBackgroundColor(Color colour) {
    Panel::SetBackgroundColor(colour);
    m_pText->SetBackgroundColor(colour);
}

void TreeNode::SetForegroundColor(Color colour) {
    Panel::SetForegroundColor(colour);
    m_pText->SetForegroundColor(colour);
}

void TreeNode::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    SetBorder(nullptr);
    SetForegroundColor(m_pTreeView->GetForegroundColor());
    SetBackgroundColor(m_pTreeView->GetBackgroundColor());
    // The tree's font for every row of the subtree, without recursion.
    if (const HFont font = m_pTreeView->GetFont()) {
        CUtlVector<TreeNode*> pending;
        pending.Append(this);
        while (pending.Count() > 0) {
            TreeNode* node = pending[pending.Count() - 1];
            pending.RemoveAt(pending.Count() - 1);
            node->m_pText->SetFont(font);
            node->m_pExpandImage->SetTextFont(font);
            for (int32_t i = 0; i < node->m_Children.Count(); ++i) pending.Append(node->m_Children[i]);
        }
    }
}

// The label takes the focus because keys arrive there first; it passes the ones it does not use
// back to the row.
void TreeNode::SetFocus() { m_pText->RequestFocus(0); }

// ---- Expansion ---------------------------------------------------------------

void TreeNode::SetExpanded(bool expanded) {
    TreeView* tree = m_pTreeView;
    m_bExpand = expanded;
    if (expanded) {
        // Children are asked for only when there are none yet. The second count tells whether the
        // tree supplied any; a plain leaf fails it and ends up collapsed again.
        if (m_Children.Count() == 0) tree->GenerateChildrenOfNode(m_ItemIndex);
        if (m_Children.Count() == 0) {
            // Nothing to open, now or later: the box goes.
            m_bExpand = false;
            m_bExpandableWithoutChildren = false;
            tree->ScheduleLayout();
            return;
        }
        m_pExpandImage->SetText("-");
    } else {
        m_pExpandImage->SetText("+");
        // Whether the first selected item is hidden by this collapse, asked
        // before generated children (which may hold it) are thrown away.
        bool holdsSelection = false;
        if (TreeNode* first = tree->GetNode(tree->GetFirstSelectedItem()))
            for (TreeNode* p = first->GetParentNode(); p && !holdsSelection; p = p->GetParentNode())
                holdsSelection = p == this;
        // Children of such a row are discarded on collapse, so the next expansion finds none and
        // has the tree generate them afresh.
        if (m_bExpandableWithoutChildren && m_Children.Count() > 0) tree->RemoveChildrenOfNode(m_ItemIndex);
        // Moves the selection up to this row, so that it does not stay on a row that is hidden or
        // gone.
        if (holdsSelection) tree->AddSelectedItem(m_ItemIndex, true, true);
    }
    // Done once the children are settled: an open row's width includes its children, a closed
    // one's does not.
    UpdateSubtreeWidth();
    tree->ScheduleLayout();
}

// Counts the row itself plus what is open beneath it. An open row with one closed child and one
// open child holding two leaves gives 1 + 1 + 3 = 5.
int32_t TreeNode::CountVisibleRows() {
    int32_t rows = 1;
    if (m_bExpand)
        for (int32_t i = 0; i < m_Children.Count(); ++i) rows += m_Children[i]->CountVisibleRows();
    return rows;
}

// One-based, with a top row being 1. The number is one, plus the visible rows of earlier siblings,
// plus the parent's number. If the parent is row 1 and the single earlier sibling spans three
// rows, this row is 1 + 3 + 1 = 5. Ancestors are taken to be open.
int32_t TreeNode::GetRowNumber() {
    TreeNode* parent = GetParentNode();
    if (!parent) return 1;
    int32_t row = 1;
    for (int32_t i = 0; i < parent->m_Children.Count() && parent->m_Children[i] != this; ++i)
        row += parent->m_Children[i]->CountVisibleRows();
    return row + parent->GetRowNumber();
}

// Unlike SetShown this leaves the children alone, since the placement walk decides about each row
// separately. The comparison spares the panel calls for rows whose state does not change between
// layouts.
void TreeNode::ShowRow(bool shown) {
    if (shown == m_bRowShown) return;
    m_bRowShown = shown;
    Panel::SetShown(shown);
}

// Uses its own stack instead of recursion and goes through closed rows too, so no descendant stays
// visible from an earlier layout.
void TreeNode::HideSubtree() {
    CUtlVector<TreeNode*> pending;
    pending.Append(this);
    while (pending.Count() > 0) {
        TreeNode* node = pending[pending.Count() - 1];
        pending.RemoveAt(pending.Count() - 1);
        node->ShowRow(false);
        for (int32_t i = 0; i < node->m_Children.Count(); ++i) pending.Append(node->m_Children[i]);
    }
}

// Walks the open rows top down, with the state shared by the whole walk. Skipped rows use up
// remaining as well, so it must count the rows scrolled past plus those that fit. With skip 2 and
// remaining 5, rows 1 and 2 are hidden, rows 3 to 5 are placed one row height apart, and from row
// 6 on whole subtrees are hidden.
void TreeNode::PlaceRows(PlaceState& state, int32_t depth) {
    if (state.remaining <= 0) {
        HideSubtree();
        return;
    }
    if (state.skip > 0) {
        --state.skip;
        ShowRow(false);
    } else {
        ShowRow(true);
        SetPosition(state.x + TreeView::kIndent * depth, state.y);
        // The list is optional; when given, it receives the item indices in order from top to
        // bottom.
        if (state.shownRows) state.shownRows->Append(m_ItemIndex);
        state.y += state.rowTall;
    }
    --state.remaining;
    for (int32_t i = 0; i < m_Children.Count(); ++i) {
        if (m_bExpand)
            m_Children[i]->PlaceRows(state, depth + 1);
        else
            m_Children[i]->HideSubtree();
    }
}

// Recomputes the widest extent of this row and its open children, then repeats for each ancestor.
// With a row 80 wide, a widest child of 100 and an indent of, say, 20, the result is 120. A closed
// row counts just its own width.
void TreeNode::UpdateSubtreeWidth() {
    TreeNode* node = this;
    while (node) {
        int32_t wide = node->m_iNodeWidth;
        if (node->m_bExpand) {
            int32_t widest = 0;
            for (int32_t i = 0; i < node->m_Children.Count(); ++i)
                if (node->m_Children[i]->m_iMaxVisibleWidth > widest) widest = node->m_Children[i]->m_iMaxVisibleWidth;
            if (widest + TreeView::kIndent > wide) wide = widest + TreeView::kIndent;
        }
        // An ancestor depends on this row through this one value, so if it did not change nothing
        // above can change either.
        if (wide == node->m_iMaxVisibleWidth) return;
        node->m_iMaxVisibleWidth = wide;
        node = node->GetParentNode();
    }
    // Reached only when the change went up past the top row; a change absorbed on the way does not
    // make the tree lay out again.
    m_pTreeView->ScheduleLayout();
}

// Sizes the label to its text first, to learn the natural width, then adds the gap and stretches
// it to the tree's row height. Text 50 wide gives a label of 60 and a row of textX + 60.
void TreeNode::DoLayout() {
    const int32_t textX = HasImage() ? kLabelXWithImage : kLabelXWithoutImage;
    const int32_t rowTall = m_pTreeView->GetRowHeight();
    m_pText->SetPosition(textX, 0);
    m_pText->SizeToText();
    const int32_t labelWide = m_pText->GetWidth() + kLabelRightGap;
    m_pText->SetDimensions(labelWide, rowTall);
    m_iNodeWidth = textX + labelWide;
    SetDimensions(m_iNodeWidth, rowTall);
    UpdateSubtreeWidth();
}

// ---- Painting ----------------------------------------------------------------

void TreeNode::PaintBackground() {
    // The selection shows through the label's own selection colours.
    if (!m_pText->IsEditing()) {
        // Renewed on each background paint. The label's press handler also relies on it: finding
        // the whole text selected is one of its conditions for arming the editor. During editing
        // the selection is left to the user.
        if (IsSelected())
            m_pText->SelectAllText(false);
        else
            m_pText->DropSelection();
    }
    Panel::PaintBackground();
}

void TreeNode::Paint() {
    if (ShowsExpandBox()) m_pExpandImage->Paint();
    // Picked on each paint, so a change of selection switches the image without a layout. Index 0
    // or a tree without an image list gives null, meaning no image.
    const int32_t imageIndex = m_pData ? m_pData->GetInt(IsSelected() ? "SelectedImage" : "Image", 0) : 0;
    ImageSet* images = m_pTreeView->GetImageList();
    IImage* image = imageIndex != 0 && images ? images->GetImage(imageIndex) : nullptr;
    m_pImagePanel->SetImage(image);
}

// ---- Mouse -------------------------------------------------------------------

void TreeNode::CursorInRow(int32_t& x, int32_t& y) {
    // The position is read from the input service because presses forwarded by the label and the
    // image carry just the button code.
    x = y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
    ScreenToLocal(x, y);
}

void TreeNode::HandleMousePressed(int32_t code) {
    int32_t x = 0, y = 0;
    CursorInRow(x, y);
    TreeView* tree = m_pTreeView;
    const int32_t index = m_ItemIndex;
    if (code == MOUSE_LEFT) {
        // A press in the box column never selects; it toggles the row if the tree's flags allow it
        // and otherwise does nothing.
        if (x < TreeView::kExpandBoxWide) {
            if (tree->GetFlags() & TreeView::CLICK_TOGGLES_EXPAND) SetExpanded(!m_bExpand);
            return;
        }
        m_nClickedItem = index;
        const bool control = TreeView::ControlDown();
        if (TreeView::ShiftDown()) {
            tree->RangeSelectItems(index);
        } else if (IsSelected()) {
            // A plain press on a selected row leaves the selection as it is, so that several items
            // can be dragged together. Narrowing it to this row waits for the release. With
            // Control the press takes the row out instead.
            if (control) tree->RemoveSelectedItem(index);
        } else {
            tree->AddSelectedItem(index, !control, true);
        }
        m_bClickedSelected = tree->IsItemSelected(index);
    } else if (code == MOUSE_RIGHT) {
        // A right press on a selected row keeps the whole selection for the menu; on another row
        // it selects that one first.
        if (!IsSelected()) tree->AddSelectedItem(index, true, true);
        // The position is read again because CursorInRow converted the first one to row
        // coordinates, while the menu is given screen coordinates.
        int32_t sx = 0, sy = 0;
        if (IInputService* input = GetInputService()) input->GetCursorPos(sx, sy);
        tree->GenerateContextMenu(index, sx, sy);
    }
}

void TreeNode::HandleMouseDoublePressed(int32_t code) {
    int32_t x = 0, y = 0;
    CursorInRow(x, y);
    // The box column is left out because its single presses already toggle; toggling here as well
    // would undo them. Elsewhere on the row this works whatever the tree's flags say.
    if (code == MOUSE_LEFT && x > TreeView::kExpandBoxWide) SetExpanded(!m_bExpand);
}

void TreeNode::HandleMouseReleased(int32_t) {
    int32_t x = 0, y = 0;
    CursorInRow(x, y);
    // Completes a plain click by reducing the selection to this row. With Shift or Control held,
    // what the press selected stands.
    if (x < TreeView::kExpandBoxWide || TreeView::ShiftDown() || TreeView::ControlDown()) return;
    m_pTreeView->AddSelectedItem(m_ItemIndex, true, true);
}

void TreeNode::HandleMouseWheeled(int32_t delta) { CallParent(new KeyValues("MouseWheeled", "delta", delta)); }

// ---- Keys --------------------------------------------------------------------

void TreeNode::HandleKeyCodeTyped(int32_t code) {
    TreeView* tree = m_pTreeView;
    const bool control = TreeView::ControlDown();
    TreeNode* parent = GetParentNode();
    switch (code) {
        case KEY_A:
            if (control)
                tree->SelectAll();
            else
                Panel::HandleKeyCodeTyped(code);
            return;
        case KEY_I:
            SelectNextAndCollapse(true);
            return;
        case KEY_O:
            SelectSiblingAndCollapse(true);
            return;
        case KEY_U:
            SelectParentAndCollapse(true);
            return;
        // Space offers the moves of U, O and I: Shift goes by the parent, Alt to the next sibling,
        // neither to the next row. Shift is tested first and wins over Alt. Holding Control passes
        // false, so the branches left behind stay open.
        case KEY_SPACE:
            if (TreeView::ShiftDown())
                SelectParentAndCollapse(!control);
            else if (KeyDown(KEY_LALT, KEY_RALT))
                SelectSiblingAndCollapse(!control);
            else
                SelectNextAndCollapse(!control);
            return;
        case KEY_ESCAPE:
            if (tree->GetSelectedItemCount() > 0)
                tree->ClearSelection();
            else
                Panel::HandleKeyCodeTyped(code);
            return;
        case KEY_UP:
            if (parent) parent->SelectPrevChild(this);
            return;
        // Works in two stages: the first press closes an open row, the next one moves to its
        // parent.
        case KEY_LEFT:
            if (m_bExpand && m_Children.Count() > 0)
                SetExpanded(false);
            else if (parent)
                tree->AddSelectedItem(parent->m_ItemIndex, true, true);
            return;
        case KEY_DOWN:
            if (m_bExpand && m_Children.Count() > 0)
                tree->AddSelectedItem(m_Children[0]->m_ItemIndex, true, true);
            else if (parent)
                parent->SelectNextChild(this);
            return;
        // The counterpart of Left: a closed row is opened first, and the next press enters its
        // first child. On a leaf SetExpanded undoes itself, so the selection stays put.
        case KEY_RIGHT:
            if (!m_bExpand)
                SetExpanded(true);
            else if (m_Children.Count() > 0)
                tree->AddSelectedItem(m_Children[0]->m_ItemIndex, true, true);
            return;
        default:
            Panel::HandleKeyCodeTyped(code);
    }
}

void TreeNode::SelectSelf() { m_pTreeView->AddSelectedItem(m_ItemIndex, true, true); }

// Selects the row displayed just above the child. For a first child, or one not in the list, that
// is this row itself. Otherwise it is the last open descendant of the previous sibling: if that
// sibling is open and its last child is open too, the last row under that child is taken.
void TreeNode::SelectPrevChild(TreeNode* child) {
    const int32_t position = FindChild(child);
    if (position <= 0) {
        SelectSelf();
        return;
    }
    TreeNode* row = m_Children[position - 1];
    while (row->m_bExpand && row->m_Children.Count() > 0) row = row->m_Children[row->m_Children.Count() - 1];
    row->SelectSelf();
}

void TreeNode::SelectNextChild(TreeNode* child) {
    // Up the tree without recursion until a level has a next sibling.
    TreeNode* parent = this;
    while (parent) {
        const int32_t position = parent->FindChild(child);
        if (position >= 0 && position + 1 < parent->m_Children.Count()) {
            parent->m_Children[position + 1]->SelectSelf();
            return;
        }
        // The level just finished becomes the child to look for one level up. After the last row
        // of the tree the loop runs out of parents and the selection does not change.
        child = parent;
        parent = parent->GetParentNode();
    }
}

// Collapsing may throw this very row away (generated children go with their
// parent): everything after a collapse works from locals only.
void TreeNode::CollapseBehindSelection(TreeNode* node) {
    // Closes the branches the selection has just left, going up from node. The limit is the item
    // index of the selected row's parent, and the walk goes on while indices are greater. With
    // ancestors 9, 5 and 2 and the selection now directly under 2, rows 9 and 5 are closed and 2
    // stays open. A selection at the top level has no parent, and nothing is closed.
    TreeView* tree = m_pTreeView;
    TreeNode* selected = tree->GetNode(tree->GetFirstSelectedItem());
    TreeNode* selectedParent = selected ? selected->GetParentNode() : nullptr;
    if (!selectedParent) return;
    const int32_t limit = selectedParent->m_ItemIndex;
    while (node && limit < node->m_ItemIndex) {
        TreeNode* up = node->GetParentNode();
        node->SetExpanded(false);
        node = up;
    }
}

void TreeNode::SelectNextAndCollapse(bool collapse) {
    // Also a test for children: a row that cannot be opened remains collapsed, and the move then
    // goes on to the next row after it.
    if (!m_bExpand) SetExpanded(true);
    if (m_bExpand && m_Children.Count() > 0) {
        m_Children[0]->SelectSelf();
        return;
    }
    TreeNode* parent = GetParentNode();
    if (!parent) return;
    parent->SelectNextChild(this);
    if (collapse) parent->CollapseBehindSelection(parent);
}

// Steps over this row's own children, open or not, to the next sibling or, failing that, the next
// one of an ancestor.
void TreeNode::SelectSiblingAndCollapse(bool collapse) {
    TreeNode* parent = GetParentNode();
    if (!parent) return;
    parent->SelectNextChild(this);
    if (collapse) parent->CollapseBehindSelection(parent);
}

void TreeNode::SelectParentAndCollapse(bool collapse) {
    TreeNode* parent = GetParentNode();
    if (!parent) return;
    TreeNode* grandparent = parent->GetParentNode();
    // Selected before the collapse, so SetExpanded finds no selection inside the subtree and need
    // not move it.
    parent->SelectSelf();
    parent->SetExpanded(false);  // may delete this row: only locals from here
    // Moves on to the row after the parent. If there is none, or the parent is a top row, the
    // selection stays on the parent.
    if (grandparent) grandparent->SelectNextChild(parent);
    if (collapse)
        parent->CollapseBehindSelection(parent);
    else
        parent->SetExpanded(true);
}

// The label's message does not say which item it belongs to, so the row adds its own index before
// passing it on.
void TreeNode::OnLabelChanged(KeyValues* message) {
    if (!message || !m_pTreeView->IsLabelEditingAllowed()) return;
    m_pTreeView->OnLabelChanged(m_ItemIndex, message->GetString("original"), message->GetString("changed"));
}

// ---- Drag and drop -------------------------------------------------------------

bool TreeNode::ShouldStartDrag(int32_t pressX, int32_t pressY, int32_t x, int32_t y) {
    // Copies are converted to row coordinates for the box test, because the base class is given
    // the original values. A drag does not start from the box column.
    int32_t localX = pressX, localY = pressY;
    ScreenToLocal(localX, localY);
    if (localX <= TreeView::kExpandBoxWide - 1 || !IsDragEnabled()) return false;
    return Panel::ShouldStartDrag(pressX, pressY, x, y);
}

void TreeNode::FillDragData(KeyValues* data) {
    // Adds the row to the selection without dropping the others, so the dragged item counts as
    // selected along with them.
    m_pTreeView->AddSelectedItem(m_ItemIndex, false, true);
    m_pTreeView->FillDragData(m_ItemIndex, data);
}

// Brings the other selected rows into the drag; this row is left out because it is the one being
// dragged already.
void TreeNode::CollectExtraDragPanels(CUtlVector<Panel*>& panels) {
    CUtlVector<int32_t> selected;
    m_pTreeView->GetSelectedItems(selected);
    for (int32_t i = 0; i < selected.Count(); ++i)
        if (TreeNode* node = m_pTreeView->GetNode(selected[i]); node && node != this) panels.Append(node);
}

// The row decides nothing about drops: this and the two methods below hand the question to the
// tree with the item index.
bool TreeNode::AcceptsDrop(CUtlVector<KeyValues*>& data) { return m_pTreeView->IsItemDroppable(m_ItemIndex, data); }

bool TreeNode::FillDropMenu(Menu* menu, CUtlVector<KeyValues*>& data) {
    return m_pTreeView->GetItemDropContextMenu(m_ItemIndex, menu, data);
}

void TreeNode::HandleDrop(CUtlVector<KeyValues*>& data) { m_pTreeView->OnItemDropped(m_ItemIndex, data); }

}  // namespace tessel
