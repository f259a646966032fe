// The list's columns, items, sort indexes and row sort, its headers and
// resize handles, and its control factory.
#include "tessel/listpanel.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "tessel/imageset.h"
#include "tessel/label.h"
#include "tessel/scrollbar.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"
#include "tessel/tooltip.h"

namespace tessel {

namespace {

// What the sort-index trees compare by. A tree's ordering is a plain
// function, so the list, column and comparison it stands for are set here
// before every insertion; everything runs on the main thread.
struct ComparisonState {
    // Handed to the sort function as its first argument, so a custom comparison can query the list
    // it is sorting.
    ListPanel* list = nullptr;
    const char* key = "";  // the column's name: the default comparison's key
    // True makes the default comparison work on integers or text, false makes it compare stored
    // pointers.
    bool textColumn = true;
    ListSortFunc func = nullptr;
};
ComparisonState s_Compare;

// Tie ids are shared by every list of the run; 0 means "none".
int32_t s_nNextTieId = 1;

// The empty string whose address stands in for a missing image-column value.
const char kNoPointer[] = "";

// Compares two items by the column key held in s_Compare, ignoring the list argument. The result
// is -1, 0 or 1, and an item without data ties with anything.
int32_t DefaultCompare(ListPanel*, const ListPanelItem& item1, const ListPanelItem& item2) {
    KeyValues* a = item1.data;
    KeyValues* b = item2.data;
    if (!a || !b) return 0;
    const char* key = s_Compare.key;
    // The type stored in the first item alone picks the comparison. With integers 9 and 10 the
    // result is -1, while the texts "9" and "10" compare as 1 because '9' sorts after '1'.
    if (s_Compare.textColumn) {
        // The first item gains the key (empty) when it has none.
        KeyValues* value = a->FindKey(key, true);
        // One operand is widened to 64 bits before the subtraction, so a large positive minus a
        // large negative value cannot overflow and flip the sign.
        if (value && value->GetValueType() == KeyValues::TYPE_INT)
            return SignOf(static_cast<int64_t>(a->GetInt(key, 0)) - b->GetInt(key, 0));
        return SignOf(V_CompareNoCase(a->GetString(key, ""), b->GetString(key, "")));
    }
    // Both reads share one fallback address, so two items without a pointer compare equal and land
    // in the same tie. A null fallback would not tell a missing value from a stored null.
    void* fallback = const_cast<char*>(kNoPointer);
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a->GetPtr(key, fallback));
    const uintptr_t pb = reinterpret_cast<uintptr_t>(b->GetPtr(key, fallback));
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// Entry a goes before b when its item compares greater, so the traversal
// runs from the greatest item to the least. Equal entries join one tie id.
bool SortIndexLess(const ListSortEntry& a, const ListSortEntry& b) {
    // A result of zero has a side effect here: the tie ids of both entries are updated even though
    // the entries are passed as const. Inserting a key is therefore what builds the groups that
    // SortItems later ranks.
    ListSortFunc func = s_Compare.func ? s_Compare.func : &DefaultCompare;
    const int32_t result = (a.item && b.item) ? func(s_Compare.list, *a.item, *b.item) : 0;
    if (result == 0) {
        // An id already present is passed on to the other entry, so a third equal item joins the
        // group of the first two. With a at 7 and b at 0, both end at 7; a new id is drawn when
        // both are 0.
        if (a.tieId != 0) {
            b.tieId = a.tieId;
        } else if (b.tieId != 0) {
            a.tieId = b.tieId;
        } else {
            const int32_t tie = ListPanel::NextTieId();
            a.tieId = tie;
            b.tieId = tie;
        }
    }
    // Strictly greater, so equal entries answer false in both directions, as a tree ordering
    // requires.
    return result > 0;
}

// Builds a new message on each call, so no two headers share one. The message carries the display
// position, which is why the commands are sent again when columns are added or dropped.
KeyValues* SortColumnCommand(int32_t position) { return new KeyValues("SetSortColumn", "column", position); }

}  // namespace

// ---- Factory, construction and maps ----

ListPanel::Column::Column() : sortIndex(0, 0, &SortIndexLess) {}

// Creates the child panels and the two text images that the list keeps for its whole life. The
// scroll bars and the cell label start hidden.
ListPanel::ListPanel(Panel* parent, const char* name) : Panel(parent, name) {
    // Called here so that the class's maps exist, linked to the base maps, as soon as the first
    // list is built. Later calls return the same static maps.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();

    m_pHorizScrollBar = new ScrollBar(this, "HorizScrollBar", false);
    m_pHorizScrollBar->SetShown(false);
    m_pVertScrollBar = new ScrollBar(this, "VertScrollBar", true);
    m_pVertScrollBar->SetShown(false);
    // Slider movement comes back as the "ScrollBarSliderMoved" message, which the message map
    // binds to OnSliderMoved.
    m_pVertScrollBar->AddActionTarget(this);
    // The handle is kept beside the raw pointer so the destructor can tell whether the scroll bar
    // still exists before touching it.
    m_hVertScrollBar = ToolkitHandleOf(m_pVertScrollBar->GetHandle());

    m_pCellLabel = new Label(this, nullptr, "");
    m_pCellLabel->SetShown(false);
    m_pCellLabel->SetBackgroundPainted(false);
    m_pCellLabel->SetContentAlignment(kCellAlignment);
    m_hCellLabel = ToolkitHandleOf(m_pCellLabel->GetHandle());

    m_pCellText = std::make_unique<TextImage>("");
    m_pEmptyText = std::make_unique<TextImage>("");
}

// Tears down in dependency order: items first, then the columns whose trees refer to them, then
// the label's link to the cell text, and the containers last.
ListPanel::~ListPanel() {
    // Must come before the column loop, because ClearItems walks m_Columns to empty the sort
    // trees.
    ClearItems();
    for (uint8_t i = m_Columns.Head(); i != m_Columns.InvalidIndex(); i = m_Columns.Next(i)) {
        Column* column = m_Columns[i];
        // The lookup goes through the handle and not column->header, since the child may already
        // be gone and the raw pointer would then dangle.
        if (Panel* header = FromToolkitHandle(column->headerHandle)) header->MarkForDeletion();
        if (Panel* resizer = FromToolkitHandle(column->resizerHandle)) resizer->MarkForDeletion();
        delete column;
    }
    m_Columns.ClearAndFree();
    // The label may still show the cell text image.
    if (FromToolkitHandle(m_hCellLabel)) m_pCellLabel->RemoveAllImages();
    // The images are detached above before the text image is freed below; the label's list holds
    // plain pointers and does not own what it shows.
    m_pCellLabel = nullptr;
    m_pCellText.reset();
    if (FromToolkitHandle(m_hVertScrollBar)) delete m_pVertScrollBar;
    m_pVertScrollBar = nullptr;
    m_pHorizScrollBar = nullptr;
    // The image set is freed here just when SetImageSet was told to hand over ownership; otherwise
    // it stays with the caller.
    if (m_bDeleteImageSet) delete m_pImageSet;
    m_pImageSet = nullptr;
    m_pEmptyText.reset();
    m_DisplayOrder.ClearAndFree();
    m_CreationOrder.ClearAndFree();
    m_ShownRows.ClearAndFree();
    m_Selection.ClearAndFree();
    m_SortKeys.ClearAndFree();
}

// The static is filled once, by the first call, and shared by later lists. Each binding names the
// message, then the type and key of each parameter, so these strings must match the ones the
// headers and draggers put in their messages.
MessageMap* ListPanel::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap(ClassName());
        // The base call is qualified, so it returns the map of Panel and not this one again, which
        // would re-enter the initialisation of the static.
        LinkMessageMap(m, Panel::GetMessageMap(), &ClassName);
        AddMessageBinding<&ListPanel::OnResizeColumnToContents>(m, "ResizeColumnToContents", MessageParamType::Int,
                                                                 "column");
        AddMessageBinding<&ListPanel::OnSliderMoved>(m, "ScrollBarSliderMoved");
        AddMessageBinding<&ListPanel::OnColumnResized>(m, "ColumnResized", MessageParamType::Int, "column",
                                                        MessageParamType::Int, "delta");
        AddMessageBinding<&ListPanel::OnSetSortColumn>(m, "SetSortColumn", MessageParamType::Int, "column");
        AddMessageBinding<&ListPanel::OnOpenColumnChoiceMenu>(m, "OpenColumnChoiceMenu");
        AddMessageBinding<&ListPanel::OnToggleColumnVisible>(m, "ToggleColumnVisible", MessageParamType::Int, "col");
        return m;
    }();
    return map;
}

AnimationVarMap* ListPanel::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap(ClassName());
        LinkAnimationMap(m, Panel::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* ListPanel::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap(ClassName());
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

void ListPanel::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    ScheduleLayout();
    Repaint();
}

bool ListPanel::HasUserValues() { return true; }

// Nothing is scrolled directly here; the next layout and painting pick up the new scroll position.
void ListPanel::OnSliderMoved() {
    ScheduleLayout();
    Repaint();
}

// ---- Tie ids ----

int32_t ListPanel::NextTieId() {
    // Hands out the current id and moves the counter on. After 2147483647 it returns to 1, so the
    // reserved value 0 is never produced and the signed counter never overflows.
    const int32_t tie = s_nNextTieId;
    s_nNextTieId = tie == std::numeric_limits<int32_t>::max() ? 1 : tie + 1;
    return tie;
}

// Zero and negative values become 1, which keeps the rule that 0 means no tie.
void ListPanel::SetTieCounterForTests(int32_t next) { s_nNextTieId = next > 0 ? next : 1; }

// ---- Column access ----

uint8_t ListPanel::ColumnAt(int32_t position) const {
    // A column is known by three numbers: its display position, which callers use and which shifts
    // as columns come and go; its 8-bit index in m_Columns; and its place in m_CreationOrder. This
    // turns the first into the second, or kNoColumn when the position is out of range.
    return m_DisplayOrder.IsValidIndex(position) ? m_DisplayOrder[position] : kNoColumn;
}

// The range check for the column accessors below: a bad position gives null here, and they turn
// that into null, false, 0 or the default alignment.
ListPanel::Column* ListPanel::ColumnRecord(int32_t position) {
    const uint8_t index = ColumnAt(position);
    return index == kNoColumn ? nullptr : m_Columns[index];
}

ColumnButton* ListPanel::ColumnHeader(int32_t position) {
    Column* column = ColumnRecord(position);
    return column ? column->header : nullptr;
}

Dragger* ListPanel::ColumnDragger(int32_t position) {
    Column* column = ColumnRecord(position);
    return column ? column->resizer : nullptr;
}

// An invalid position sets both limits to 0, so the outputs are defined on every path.
void ListPanel::GetColumnLimits(int32_t position, int32_t& minWidth, int32_t& maxWidth) {
    Column* column = ColumnRecord(position);
    minWidth = column ? column->minWidth : 0;
    maxWidth = column ? column->maxWidth : 0;
}

bool ListPanel::IsColumnShown(int32_t position) {
    Column* column = ColumnRecord(position);
    return column && !column->hidden;
}

bool ListPanel::IsTextColumn(int32_t position) {
    Column* column = ColumnRecord(position);
    return column && column->textColumn;
}

int32_t ListPanel::ColumnAlignment(int32_t position) {
    Column* column = ColumnRecord(position);
    return column ? column->alignment : kCellAlignment;
}

// Finds the slot that belongs to this column in every item's sortIndexRefs. DropColumn overwrites
// the slot of a dropped column, so a store index that is used again matches just its newer slot.
int32_t ListPanel::CreationPlace(uint8_t columnIndex) const {
    for (int32_t i = 0; i < m_CreationOrder.Count(); ++i)
        if (m_CreationOrder[i] == columnIndex) return i;
    return -1;
}

// Lists the entries in traversal order, from the greatest item to the least. The output is emptied
// first, so an invalid position leaves it empty.
void ListPanel::SortIndexEntries(int32_t position, CUtlVector<ListSortEntry>& out) {
    out.RemoveAll();
    Column* column = ColumnRecord(position);
    if (!column) return;
    const ListSortIndex& tree = column->sortIndex;
    for (int32_t node = tree.LeftmostNode(); node != tree.InvalidIndex(); node = tree.SuccessorOf(node))
        out.Append(tree[node]);
}

// ---- Columns ----

void ListPanel::AddColumn(int32_t position, const char* name, const char* text, int32_t width, int32_t flags) {
    int32_t minWidth = kDefaultMinWidth;
    int32_t maxWidth = kDefaultMaxWidth;
    // A fixed column gets both limits equal to its width, so a width of 80 gives limits of 80 and
    // 80. One that also resizes with the window keeps the default range, or the layout would have
    // no room to change it.
    if ((flags & COLUMN_FIXEDSIZE) && !(flags & COLUMN_RESIZEWITHWINDOW)) minWidth = maxWidth = width;
    AddColumnWithLimits(position, name, text, width, minWidth, maxWidth, flags);
}

// Registers the column, builds its header and resize handle, then indexes the items already
// present. The record must be in both order lists and have its header before RebuildSortIndex
// runs, since that looks up the position and takes the sort key from the header's name.
void ListPanel::AddColumnWithLimits(int32_t position, const char* name, const char* text, int32_t width,
                                    int32_t minWidth, int32_t maxWidth, int32_t flags) {
    // The store stops the program when its 8-bit index space is used up.
    const uint8_t index = m_Columns.AllocNode();
    // Allocating a node does not put it in the list's chain; without this link the loops from
    // Head() would miss the column.
    m_Columns.LinkToTail(index);
    auto* column = new Column;
    m_Columns[index] = column;

    // A position past the end appends.
    if (position < 0 || position > m_DisplayOrder.Count()) position = m_DisplayOrder.Count();
    // The creation order grows at its end even when the column is inserted in the middle of the
    // display. The slots that items already hold in sortIndexRefs therefore keep their meaning.
    m_CreationOrder.Append(index);
    m_DisplayOrder.InsertCopyAt(position, index);

    auto* header = new ColumnButton(this, name, text ? text : "");
    header->SetDragChainStop(true);
    header->ForceResolve();
    header->SetDimensions(width, kInitialHeaderTall);
    // Makes the list the receiver of the header's command, so a click ends in OnSetSortColumn.
    header->AddActionTarget(this);
    header->SetContentAlignment(kCellAlignment);
    header->SetTextInset(5, 0);
    column->header = header;
    column->headerHandle = ToolkitHandleOf(header->GetHandle());
    column->minWidth = minWidth;
    column->maxWidth = maxWidth;
    column->resizesWithWindow = (flags & COLUMN_RESIZEWITHWINDOW) != 0;
    column->textColumn = (flags & COLUMN_IMAGE) == 0;
    // Must be set before SetColumnShown below, which compares against it and does nothing when the
    // state already matches.
    column->hidden = false;
    column->cannotBeHidden = (flags & COLUMN_UNHIDABLE) != 0;
    column->alignment = kCellAlignment;

    auto* resizer = new Dragger(position);
    resizer->SetDragChainStop(true);
    resizer->Reparent(this);
    resizer->AddActionTarget(this);
    resizer->MoveToFront();
    // A fixed column that resizes with the window still has a range between its limits, so the
    // flag is tested as well as the equality.
    if (minWidth == maxWidth || (flags & COLUMN_FIXEDSIZE)) resizer->SetMovable(false);
    column->resizer = resizer;
    column->resizerHandle = ToolkitHandleOf(resizer->GetHandle());

    // Inserting shifts the columns to the right by one, so their headers need commands with the
    // new positions.
    ResendHeaderCommands();
    RebuildSortIndex(position);
    m_pVertScrollBar->MoveToFront();
    // A column with both COLUMN_HIDDEN and COLUMN_UNHIDABLE stays visible, because SetColumnShown
    // refuses to change one that cannot be hidden.
    SetColumnShown(position, (flags & COLUMN_HIDDEN) == 0);
    ScheduleLayout();
}

void ListPanel::DropColumn(int32_t position) {
    const uint8_t index = ColumnAt(position);
    if (index == kNoColumn) return;
    Column* column = m_Columns[index];
    m_DisplayOrder.RemoveAt(position);
    const int32_t place = CreationPlace(index);
    // The slot is blanked and not removed. Removing it would shift every later slot, and the
    // sortIndexRefs of all items would then point into the wrong trees.
    if (place >= 0) m_CreationOrder[place] = kNoColumn;
    column->sortIndex.ClearNodes();
    // The header and handle are deleted later, by the toolkit, so a command that the header itself
    // sent can still unwind through it.
    column->header->MarkForDeletion();
    column->resizer->MarkForDeletion();
    delete column;
    m_Columns.ReleaseNode(index);
    ResendHeaderCommands();
    ScheduleLayout();
}

void ListPanel::ResendHeaderCommands() {
    for (int32_t i = 0; i < m_DisplayOrder.Count(); ++i) m_Columns[m_DisplayOrder[i]]->header->SetCommand(SortColumnCommand(i));
}

// Returns the display position of the first header whose name matches without regard to case, or
// -1. The name is the data key of the column, not its visible text.
int32_t ListPanel::ColumnByName(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < m_DisplayOrder.Count(); ++i) {
        const char* headerName = m_Columns[m_DisplayOrder[i]]->header->GetName();
        if (headerName && V_CompareNoCase(headerName, name) == 0) return i;
    }
    return -1;
}

void ListPanel::SetHeaderHeight(int32_t height) { m_iHeaderHeight = height; }

void ListPanel::SetHeaderText(int32_t position, const char16_t* text) {
    if (ColumnButton* header = ColumnHeader(position)) header->SetText(text);
}

void ListPanel::SetHeaderText(int32_t position, const char* text) {
    if (ColumnButton* header = ColumnHeader(position)) header->SetText(text);
}

// Needs an image set; without one the header keeps its text.
void ListPanel::SetHeaderImage(int32_t position, int32_t imageIndex) {
    ColumnButton* header = ColumnHeader(position);
    if (!header || !m_pImageSet) return;
    // Takes the text image out of the header's list, so slot 0 is free for the picture and the
    // text is no longer drawn.
    header->SetTextImageIndex(-1);
    header->SetImageAtIndex(0, m_pImageSet->GetImage(imageIndex), 0);
}

void ListPanel::SetHeaderTooltip(int32_t position, const char* text) {
    ColumnButton* header = ColumnHeader(position);
    if (!header) return;
    Tooltip* tooltip = header->GetTooltip();
    if (!tooltip) return;
    tooltip->SetText(text);
    tooltip->SetSingleLineForm(true);
    tooltip->SetTooltipDelay(0);
}

void ListPanel::SetColumnAlignment(int32_t position, int32_t alignment) {
    if (Column* column = ColumnRecord(position)) column->alignment = alignment;
}

int32_t ListPanel::GetColumnCount() { return m_DisplayOrder.Count(); }

// The size counts bytes, including the terminator. The buffer is terminated before and after the
// read, so it holds a valid string even if the text is empty or cut short.
bool ListPanel::CopyHeaderText(int32_t position, char* buffer, int32_t size) {
    ColumnButton* header = ColumnHeader(position);
    if (!header || !buffer || size <= 0) return false;
    buffer[0] = '\0';
    header->GetText(buffer, size);
    buffer[size - 1] = '\0';
    return true;
}

// A null function returns the column to the default comparison. The tree must be rebuilt at once,
// because its nodes are still arranged by the previous function.
void ListPanel::SetColumnSortFunction(int32_t position, ListSortFunc func) {
    Column* column = ColumnRecord(position);
    if (!column) return;
    // A custom function gives an image column an order worth clicking for, so its header starts to
    // accept the left button.
    if (!column->textColumn && func) column->header->SetClickButton(MOUSE_LEFT, true);
    column->sortFunc = func;
    RebuildSortIndex(position);
}

// Just records the position; the rows keep their order until SortItems runs.
void ListPanel::SetPrimarySortColumn(int32_t position) { m_iSortColumn = position; }

// Disabling does not touch the sort index. It swaps the header's message for one that has no
// binding in this class's message map, so a click no longer reaches OnSetSortColumn.
void ListPanel::EnableColumnSort(int32_t position, bool state) {
    ColumnButton* header = ColumnHeader(position);
    if (!header) return;
    if (state)
        header->SetCommand(SortColumnCommand(position));
    else
        header->SetCommand(new KeyValues("Command", "command", ""));
}

void ListPanel::SetColumnShown(int32_t position, bool shown) {
    Column* column = ColumnRecord(position);
    // Nothing happens for a bad position, for a state that already holds, or for a column marked
    // as impossible to hide.
    if (!column || column->hidden == !shown || column->cannotBeHidden) return;
    column->hidden = !shown;
    column->header->SetShown(shown);
    column->resizer->SetShown(shown);
    ScheduleLayout();
}

void ListPanel::SetColumnMenuEnabled(bool state) { m_bColumnMenuEnabled = state; }

// ---- Sort indexes ----

void ListPanel::SetComparisonState(Column& column) {
    s_Compare.list = this;
    const char* name = column.header ? column.header->GetName() : nullptr;
    s_Compare.key = name ? name : "";
    s_Compare.textColumn = column.textColumn;
    s_Compare.func = column.sortFunc ? column.sortFunc : &DefaultCompare;
}

// Removes the item's node from the tree of each live column, found through the node number stored
// at the column's creation place. Setting the reference to -1 makes a second call harmless.
void ListPanel::UnindexItem(ListPanelItem& item) {
    // An item may hold fewer references than there are places when a column is still being added,
    // so the shorter length bounds the loop.
    const int32_t refs = std::min(item.sortIndexRefs.Count(), m_CreationOrder.Count());
    for (int32_t place = 0; place < refs; ++place) {
        const uint8_t index = m_CreationOrder[place];
        const int32_t node = item.sortIndexRefs[place];
        item.sortIndexRefs[place] = -1;
        // A dropped column has already emptied its own tree, so the old node number left in the
        // item must not be used.
        if (index == kNoColumn || node < 0) continue;
        m_Columns[index]->sortIndex.RemoveAt(node);
    }
}

void ListPanel::IndexItem(ListPanelItem& item) {
    // Leaving the trees first keeps one entry per item in each tree, so the same call serves both
    // new items and items whose data changed.
    UnindexItem(item);
    const int32_t places = m_CreationOrder.Count();
    while (item.sortIndexRefs.Count() < places) item.sortIndexRefs.Append(-1);
    for (int32_t place = 0; place < places; ++place) {
        const uint8_t index = m_CreationOrder[place];
        if (index == kNoColumn) continue;
        Column& column = *m_Columns[index];
        // The comparison state is shared, so it has to be switched for every column inside this
        // loop.
        SetComparisonState(column);
        ListSortEntry entry;
        entry.item = &item;
        item.sortIndexRefs[place] = column.sortIndex.InsertKey(entry);
    }
}

// Refills one column's tree from all items, hidden ones included. Clearing it invalidates the node
// numbers the items hold for this place, and the loop overwrites each of them.
void ListPanel::RebuildSortIndex(int32_t position) {
    const uint8_t index = ColumnAt(position);
    if (index == kNoColumn) return;
    const int32_t place = CreationPlace(index);
    if (place < 0) return;
    Column& column = *m_Columns[index];
    column.sortIndex.ClearNodes();
    SetComparisonState(column);
    for (int32_t id = m_Items.Head(); id != m_Items.InvalidIndex(); id = m_Items.Next(id)) {
        ListPanelItem& item = *m_Items[id];
        // A new column adds one slot; an item can never be shorter than that.
        while (item.sortIndexRefs.Count() <= place) item.sortIndexRefs.Append(-1);
        ListSortEntry entry;
        entry.item = &item;
        item.sortIndexRefs[place] = column.sortIndex.InsertKey(entry);
    }
}

// ---- Items ----

int32_t ListPanel::AddItem(const KeyValues* data, uint32_t userData, bool scrollToItem, bool sortSoon) {
    // Adds an item and returns its id, which stays the same while sorting moves its row. The
    // caller's data is cloned, so the caller still owns what it passed in; null data gives an
    // empty "Item".
    auto* item = new ListPanelItem;
    item->data = data ? data->Clone() : new KeyValues("Item");
    item->userData = userData;
    KeyValues* copy = item->data;
    item->image = copy->GetInt("image", 0);
    item->hasImage = item->image != 0;
    item->selectedImage = copy->GetInt("imageSelected", 0);
    // The type is checked first, so an "iconImage" stored as a number or text is not taken for a
    // pointer.
    if (copy->GetValueType("iconImage") == KeyValues::TYPE_PTR)
        item->icon = static_cast<IImage*>(copy->GetPtr("iconImage", nullptr));

    const int32_t id = m_Items.Append(item);
    item->id = id;
    const int32_t row = m_ShownRows.Append(id);
    item->shown = true;
    // Comes after the data is in place, since the comparisons read their keys from it.
    IndexItem(*item);
    // The sort is left for later, so adding many items in a row does not sort once for each.
    if (sortSoon) m_bNeedsSort = true;
    ScheduleLayout();
    // The row is the one just appended, before any pending sort moves it.
    if (scrollToItem) m_pVertScrollBar->SetValue(row);
    return id;
}

// Counts the shown rows; items hidden by SetItemShown still exist but are not included.
int32_t ListPanel::GetItemCount() { return m_ShownRows.Count(); }

bool ListPanel::ItemIDExists(int32_t itemID) { return m_Items.IsValidIndex(itemID); }

ListPanelItem* ListPanel::GetItemRecord(int32_t itemID) {
    return m_Items.IsValidIndex(itemID) ? m_Items[itemID] : nullptr;
}

KeyValues* ListPanel::ItemData(int32_t itemID) {
    ListPanelItem* item = GetItemRecord(itemID);
    return item ? item->data : nullptr;
}

int32_t ListPanel::FindItemByName(const char* name) {
    if (!name) return -1;
    for (int32_t id = m_Items.Head(); id != m_Items.InvalidIndex(); id = m_Items.Next(id)) {
        const char* itemName = m_Items[id]->data->GetName();
        if (itemName && V_CompareNoCase(itemName, name) == 0) return id;
    }
    return -1;
}

int32_t ListPanel::GetItemRow(int32_t itemID) { return m_ShownRows.FindIndexOf(itemID); }

int32_t ListPanel::GetItemIDAtRow(int32_t row) { return m_ShownRows.IsValidIndex(row) ? m_ShownRows[row] : -1; }

uint32_t ListPanel::ItemUserData(int32_t itemID) {
    ListPanelItem* item = GetItemRecord(itemID);
    return item ? item->userData : 0;
}

void ListPanel::SetItemUserData(int32_t itemID, uint32_t userData) {
    if (ListPanelItem* item = GetItemRecord(itemID)) item->userData = userData;
}

int32_t ListPanel::FindItemByUserData(uint32_t userData) {
    for (int32_t id = m_Items.Head(); id != m_Items.InvalidIndex(); id = m_Items.Next(id))
        if (m_Items[id]->userData == userData) return id;
    return NoItemID();
}

// To be called after an item's data changes. The trees do not notice such changes, and an entry
// left at its old place would break their order.
void ListPanel::ReindexItem(int32_t itemID) {
    ListPanelItem* item = GetItemRecord(itemID);
    if (!item) return;
    IndexItem(*item);
    ScheduleLayout();
}

// Frees the record and its data but touches no tree, so the caller must first remove every sort
// entry that points to the item.
void ListPanel::FreeItem(ListPanelItem* item) {
    if (item->data) item->data->Destroy();
    if (item->dragData) item->dragData->Destroy();
    item->sortIndexRefs.ClearAndFree();
    delete item;
}

// The item leaves the trees, the selection and the rows while its id is still valid, because
// SelectionRemove looks the record up by id. The memory is released last.
void ListPanel::RemoveItem(int32_t itemID) {
    ListPanelItem* item = GetItemRecord(itemID);
    if (!item) return;
    UnindexItem(*item);
    SelectionRemove(itemID);
    m_ShownRows.RemoveFirstEqual(itemID);
    m_Items.ReleaseNode(itemID);
    FreeItem(item);
    ScheduleLayout();
}

void ListPanel::RequestRelayout() { ScheduleLayout(); }

// Empties the trees before freeing the items, so no entry is left pointing at freed memory.
void ListPanel::ClearItems() {
    for (uint8_t i = m_Columns.Head(); i != m_Columns.InvalidIndex(); i = m_Columns.Next(i))
        m_Columns[i]->sortIndex.ClearNodes();
    for (int32_t id = m_Items.Head(); id != m_Items.InvalidIndex(); id = m_Items.Next(id)) FreeItem(m_Items[id]);
    m_Items.ClearAllNodes();
    m_ShownRows.RemoveAll();
    // Runs after the nodes are cleared, so the old ids find no record and the freed items are not
    // written to.
    SelectionClear();
    ClearSelection();
    ScheduleLayout();
}

void ListPanel::RemoveAllItems() { ClearItems(); }

// Copies the displayed text of a cell, cut to fit and terminated. The size is in bytes: 128 bytes
// hold 64 characters, so at most 63 are copied. A missing item, column or key name gives an empty
// string.
void ListPanel::CellText(int32_t itemID, int32_t position, char16_t* buffer, int32_t bufferBytes) {
    const int32_t chars = bufferBytes / 2;
    if (!buffer || chars <= 0) return;
    buffer[0] = u'\0';
    ListPanelItem* item = GetItemRecord(itemID);
    Column* column = ColumnRecord(position);
    if (!item || !column) return;
    const char* key = column->header->GetName();
    if (!key || !key[0]) return;

    // A read stores the value again in the form asked for. A number read as
    // text would then compare as text at the next indexing, so numbers are
    // formatted without touching the data; wide text is copied as it is
    // (reading it as 8-bit text first would copy it twice per paint).
    KeyValues* value = item->data->FindKey(key);
    const KeyValues::types_t type = value ? value->GetValueType() : KeyValues::TYPE_NONE;
    const char16_t* text = nullptr;
    char16_t number[64];
    if (type == KeyValues::TYPE_INT || type == KeyValues::TYPE_FLOAT || type == KeyValues::TYPE_UINT64 ||
        type == KeyValues::TYPE_PTR) {
        char narrow[64];
        value->FormatNumber(narrow, sizeof narrow);
        int32_t n = 0;
        // Both arrays have 64 elements, so the widened copy and its terminator fit.
        for (; narrow[n]; ++n) number[n] = static_cast<char16_t>(narrow[n]);
        number[n] = u'\0';
        text = number;
    } else if (type == KeyValues::TYPE_WSTRING && value->GetWString()[0] != u'#') {
        text = value->GetWString();
    } else {
        // Reached by 8-bit text, by wide text that starts with '#', and by a missing key. A token
        // is looked up without its '#'; when no translation is found, the stored text is shown as
        // it is.
        const char* narrow = item->data->GetString(key, "");
        if (narrow[0] == '#')
            if (ILocalizeService* localize = GetLocalizeService()) text = localize->Find(narrow + 1);
        if (!text) text = item->data->GetWString(key, u"");
    }
    int32_t n = 0;
    for (; n < chars - 1 && text[n]; ++n) buffer[n] = text[n];
    buffer[n] = u'\0';
}

IImage* ListPanel::CellImage(int32_t itemID, int32_t position) {
    ListPanelItem* item = GetItemRecord(itemID);
    Column* column = ColumnRecord(position);
    if (!item || !column || !m_pImageSet) return nullptr;
    const char* key = column->header->GetName();
    if (!key || !key[0]) return nullptr;
    const int32_t index = item->data->GetInt(key, 0);
    // Index 0 means no image, matching the default for a missing key, so it is rejected together
    // with negative and unknown indexes.
    return index > 0 && m_pImageSet->IsValidIndex(index) ? m_pImageSet->GetImage(index) : nullptr;
}

int32_t ListPanel::FirstItemID() { return m_Items.Head(); }

int32_t ListPanel::NextItemID(int32_t itemID) {
    return m_Items.IsValidIndex(itemID) ? m_Items.Next(itemID) : m_Items.InvalidIndex();
}

int32_t ListPanel::NoItemID() { return -1; }

// Hiding takes the item out of the selection and the rows but leaves it in the sort trees, where
// SortItems skips it.
void ListPanel::SetItemShown(int32_t itemID, bool shown) {
    ListPanelItem* item = GetItemRecord(itemID);
    if (!item || item->shown == shown) return;
    m_bNeedsSort = true;
    item->shown = shown;
    if (shown) {
        // The item joins at the end, and the sort flag set above makes the next sort move it to
        // its proper row.
        m_ShownRows.Append(itemID);
        return;
    }
    SelectionRemove(itemID);
    m_ShownRows.RemoveFirstEqual(itemID);
    ScheduleLayout();
}

void ListPanel::MarkItemDisabled(int32_t itemID, bool disabled) {
    if (ListPanelItem* item = GetItemRecord(itemID)) item->data->SetInt("disabled", disabled ? 1 : 0);
}

void ListPanel::SetImageSet(ImageSet* imageSet, bool deleteWhenDone) {
    // Passing the current set again does not delete it; such a call just changes who owns it.
    if (m_bDeleteImageSet && m_pImageSet != imageSet) delete m_pImageSet;
    m_pImageSet = imageSet;
    m_bDeleteImageSet = deleteWhenDone;
}

// Every selected item except the last is added as a child clone, while the last one's keys are
// merged straight into the message. With items A, B and C selected, the message holds clones of A
// and B beside the keys of C. An item without drag data is skipped.
void ListPanel::FillDragData(KeyValues* message) {
    if (!message) return;
    const int32_t count = m_Selection.Count();
    for (int32_t i = 0; i < count; ++i) {
        ListPanelItem* item = GetItemRecord(m_Selection[i]);
        if (!item || !item->dragData) continue;
        if (i + 1 < count)
            message->AppendChild(item->dragData->Clone());
        else
            item->dragData->CopyChildrenTo(message);
    }
}

// ---- Selection membership ----

bool ListPanel::IsItemSelected(int32_t itemID) {
    ListPanelItem* item = GetItemRecord(itemID);
    return item && item->selectedCount > 0;
}

// Does not look for duplicates: selectedCount counts how often the id occurs in the selection, and
// IsItemSelected tests it for being above zero.
void ListPanel::SelectionAppend(int32_t itemID) {
    ListPanelItem* item = GetItemRecord(itemID);
    if (!item) return;
    m_Selection.Append(itemID);
    ++item->selectedCount;
}

void ListPanel::SelectionRemove(int32_t itemID) {
    ListPanelItem* item = GetItemRecord(itemID);
    if (!item || item->selectedCount == 0) return;
    // Compacts in place and drops every copy while keeping the order of the rest. Removing 4 from
    // 4, 7, 4, 9 leaves 7, 9 with kept at 2, and the two stale slots at the end are cut off.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_Selection.Count(); ++i)
        if (m_Selection[i] != itemID) m_Selection[kept++] = m_Selection[i];
    m_Selection.RemoveRunAt(kept, m_Selection.Count() - kept);
    item->selectedCount = 0;
}

void ListPanel::SelectionClear() {
    // The counts are reset while the ids are still listed; emptying the list first would leave
    // items marked as selected.
    for (int32_t id : m_Selection)
        if (ListPanelItem* item = GetItemRecord(id)) item->selectedCount = 0;
    m_Selection.RemoveAll();
}

// ---- Sorting ----

void ListPanel::SortItems() {
    // Cleared before the early return, so a list with fewer than two rows also counts as sorted.
    m_bNeedsSort = false;
    if (m_ShownRows.Count() < 2) return;

    // The last selected item keeps its place on screen when it is on the page.
    const int32_t first = GetFirstShownRow();
    const int32_t page = static_cast<int32_t>(RowsPerPage());
    // Stays -1 when there is no selected row to hold in place.
    int32_t offset = -1;
    if (m_iLastSelectedItem != -1 && m_Selection.Count() > 0) {
        const int32_t row = GetItemRow(m_iLastSelectedItem);
        if (row >= 0 && row >= first && row <= first + page) offset = row - first;
    }

    // Ranks: equal items (one tie id) share one; the first rank given is 2.
    auto rank = [this](int32_t position, bool primary) {
        Column* column = ColumnRecord(position);
        if (!column) return;
        const ListSortIndex& tree = column->sortIndex;
        // Entries with tie ids 0, 7, 7, 0 get ranks 2, 3, 3, 4: an id of 0 means the entry has no
        // equal, so it starts a new rank.
        int32_t counter = 1;
        int32_t previousTie = 0;
        for (int32_t node = tree.LeftmostNode(); node != tree.InvalidIndex(); node = tree.SuccessorOf(node)) {
            const ListSortEntry& entry = tree[node];
            // Hidden items use up no rank, and previousTie stays as it was, so a hidden item in
            // the middle of a group does not split it.
            if (!entry.item->shown) continue;
            if (previousTie == 0 || previousTie != entry.tieId) ++counter;
            (primary ? entry.item->primaryRank : entry.item->secondaryRank) = counter;
            previousTie = entry.tieId;
        }
    };
    // The ranks are stored in the items. A position without a column returns early and leaves the
    // ranks from before.
    rank(m_iSortColumn, true);
    rank(m_iSortColumnSecondary, false);

    SortShownRows();

    if (offset >= 0) {
        const int32_t row = GetItemRow(m_iLastSelectedItem);
        // With the first row at 10 and the selected item at row 13 the offset is 3. If the item
        // moves to row 40 the list scrolls to 37; if it moves to row 2 it scrolls to 0.
        m_pVertScrollBar->SetValue(row > offset ? row - offset : 0);
    }
    ScheduleLayout();
    Repaint();
}

// Copies ranks and ids into a flat array first, so the comparisons do not have to look up items.
// Every id in m_ShownRows must be valid here, which RemoveItem ensures by taking the row out
// before releasing the node.
void ListPanel::SortShownRows() {
    const int32_t count = m_ShownRows.Count();
    m_SortKeys.RemoveAll();
    m_SortKeys.ReserveCapacity(count);
    for (int32_t id : m_ShownRows) {
        const ListPanelItem* item = m_Items[id];
        m_SortKeys.Append(RowKey{item->primaryRank, item->secondaryRank, id});
    }
    // Ranks grow from the greatest item to the least, so ascending order
    // puts the higher rank first; remaining ties put the higher id first.
    // Descending is the exact reverse. The item id makes the order total.
    if (m_bSortAscending) {
        // For values 5, 9, 5 with ids 0, 1, 2 the item with 9 has rank 2 and the others rank 3.
        // With equal secondary ranks the rows become ids 2, 0, 1, so the smallest values are on
        // top.
        std::sort(m_SortKeys.begin(), m_SortKeys.end(), [](const RowKey& a, const RowKey& b) {
            if (a.primary != b.primary) return a.primary > b.primary;
            if (a.secondary != b.secondary) return a.secondary > b.secondary;
            return a.id > b.id;
        });
    } else {
        std::sort(m_SortKeys.begin(), m_SortKeys.end(), [](const RowKey& a, const RowKey& b) {
            if (a.primary != b.primary) return a.primary < b.primary;
            if (a.secondary != b.secondary) return a.secondary < b.secondary;
            return a.id < b.id;
        });
    }
    for (int32_t i = 0; i < count; ++i) m_ShownRows[i] = m_SortKeys[i].id;
}

// Handles a header click. The same column again reverses the direction; another column becomes the
// primary one, and the previous primary is kept as the tie breaker.
void ListPanel::OnSetSortColumn(int32_t column) {
    // The position arrives in a message: one outside the columns is ignored.
    if (column < 0 || column >= GetColumnCount()) return;
    if (column == m_iSortColumn) {
        m_bSortAscending = !m_bSortAscending;
    } else {
        // Must be saved before m_iSortColumn is overwritten below.
        m_iSortColumnSecondary = m_iSortColumn;
        m_bSortAscendingSecondary = m_bSortAscending;
    }
    m_iSortColumn = column;
    SortItems();
}

// ---- ColumnButton ----

ColumnButton::ColumnButton(ListPanel* list, const char* name, const char* text) : Button(list, name, text) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
}

MessageMap* ColumnButton::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap(ClassName());
        LinkMessageMap(m, Button::GetMessageMap(), &ClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* ColumnButton::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap(ClassName());
        LinkAnimationMap(m, Button::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* ColumnButton::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap(ClassName());
        LinkKeyBindingMap(m, Button::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

// The alignment and font are set after the button's own scheme step, so the list's choices replace
// whatever that step applied.
void ColumnButton::ApplyScheme(IScheme* scheme) {
    Button::ApplyScheme(scheme);
    SetContentAlignment(ListPanel::kCellAlignment);
    // Headers take the list's proportional mode, not their own.
    Panel* list = GetParent();
    if (scheme) SetTextFont(scheme->GetFont("DefaultSmall", list ? list->IsProportional() : IsProportional()));
}

// The right button asks the list for its column menu, and other buttons start a press. A disabled
// header ignores both.
void ColumnButton::HandleMousePressed(int32_t code) {
    if (!IsEnabled()) return;
    if (code == MOUSE_RIGHT) {
        SendToParent(new KeyValues("OpenColumnChoiceMenu"));
        return;
    }
    // The button's own press, without taking the focus from the list.
    if (!AcceptsClickButton(code) || !CapturesMouse() || ActivationMode() != ACTIVATE_ON_RELEASED) return;
    SetSelectedState(true);
    Repaint();
    // With the capture held, the release reaches this header even if the cursor has left it.
    if (IInputService* input = GetInputService()) input->SetMouseCapture(GetHandle());
}

// ---- Dragger ----

Dragger::Dragger(int32_t column) : m_iDragger(column) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetBackgroundPainted(false);
    SetContentPainted(false);
    SetBorderPainted(false);
    SetCursorShape(kResizeCursor);
}

MessageMap* Dragger::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap(ClassName());
        LinkMessageMap(m, Panel::GetMessageMap(), &ClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* Dragger::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap(ClassName());
        LinkAnimationMap(m, Panel::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* Dragger::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap(ClassName());
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

// The painting flags are set again after the base step, so the strip stays invisible over the
// headers whatever the scheme turned on.
void Dragger::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    SetBackgroundPainted(false);
    SetContentPainted(false);
    SetBorderPainted(false);
}

void Dragger::SetMovable(bool state) { m_bMovable = state; }

// Starts a drag from the cursor's current x. The dragging flag is set last, so without an input
// service no drag begins.
void Dragger::HandleMousePressed(int32_t) {
    if (!m_bMovable) return;
    IInputService* input = GetInputService();
    if (!input) return;
    input->SetMouseCapture(GetHandle());
    int32_t y = 0;
    input->GetCursorPos(m_iDragPos, y);
    m_bDragging = true;
}

// Asks the list to fit the column to its contents; the list receives this in
// OnResizeColumnToContents.
void Dragger::HandleMouseDoublePressed(int32_t) {
    if (!m_bMovable) return;
    PostMessage(GetParent(), new KeyValues("ResizeColumnToContents", "column", m_iDragger));
}

// Releases without a running drag are ignored, so a capture held by another panel is not dropped.
void Dragger::HandleMouseReleased(int32_t) {
    if (!m_bDragging) return;
    m_bDragging = false;
    if (IInputService* input = GetInputService()) input->SetMouseCapture(0);
}

// Sends the movement since the last event, not since the press. From 300 to 305 the delta is 5,
// and from there to 303 it is -2.
void Dragger::OnCursorMoved(int32_t, int32_t) {
    if (!m_bDragging) return;
    IInputService* input = GetInputService();
    if (!input) return;
    // Screen x: the strip itself moves as the column it resizes grows.
    int32_t x = 0, y = 0;
    input->GetCursorPos(x, y);
    PostMessage(GetParent(), new KeyValues("ColumnResized", "column", m_iDragger, "delta", x - m_iDragPos));
    // Moving the reference point on keeps the deltas from adding up twice, since the list is given
    // each step separately.
    m_iDragPos = x;
}

}  // namespace tessel
