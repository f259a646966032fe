/*
 * Shows records as rows grouped under section headers, with selection, keyboard paging, scrolling
 * and an edit panel laid over one cell. m_Items holds the rows by item ID, while m_SortedItems
 * holds them in display order and is rebuilt from the sections by SortAgain. Changes mark the
 * order as stale and schedule a layout; DoLayout then sorts, places the rows, decides on the
 * scroll bar and places them again if that matters. Moving the bar comes back as a message that
 * schedules the next layout, so scrolling and resizing share the same placement code.
 */
#include "tessel/sectionedlistpanel.h"

#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/imageset.h"
#include "tessel/keycode.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Pixels between the list's edges and its rows, and after each section.
constexpr int32_t kListInset = 5;
constexpr int32_t kSectionGap = 8;
// The header row is this much taller than its font; without a font it is
// the default row height.
constexpr int32_t kHeaderPadding = 7;
// Pixels scrolled per wheel notch.
constexpr int32_t kWheelStep = 60;

// The destination needs room for one more than the given number of characters, for the terminator.
// Longer text is cut and a null source gives an empty string.
void CopyWide(char16_t* destination, const char16_t* from, int32_t characters) {
    int32_t i = 0;
    if (from)
        for (; i < characters && from[i]; ++i) destination[i] = from[i];
    destination[i] = u'\0';
}

// The rows and headers are handed a clone, so the caller keeps its own record and may change or
// destroy it afterwards. Null stays null.
KeyValues* CopyOfRecord(KeyValues* data) { return data ? data->Clone() : nullptr; }

}  // namespace

// Lets a smart pointer free a record through Destroy instead of delete.
void KeyValuesDestroyer::operator()(KeyValues* values) const {
    if (values) values->Destroy();
}

// ---- Construction and maps ----

SectionedListPanel::SectionedListPanel(Panel* parent, const char* name) : Panel(parent, name) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    m_pScrollBar = new ScrollBar(this, "SectionedScrollBar", true);
    // Hidden until DoLayout finds the content taller than the panel.
    m_pScrollBar->SetShown(false);
    // Being a listener is what brings the bar's "ScrollBarSliderMoved" to HandleSliderMoved
    // through the message map.
    m_pScrollBar->AddActionTarget(this);
}

SectionedListPanel::~SectionedListPanel() {
    // Rows, headers and the scroll bar are children: the panel tree frees
    // them after this.
    m_SortedItems.ClearAndFree();
    m_Items.ClearAndFree();
    m_FreeItems.ClearAndFree();
    m_Sections.ClearAndFree();
}

MessageMap* SectionedListPanel::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap(ClassName());
        LinkMessageMap(m, Panel::GetMessageMap(), &ClassName);
        // Bound without a parameter: the handler doesn't take the position, as the placement asks
        // the bar for its value.
        AddMessageBinding<&SectionedListPanel::HandleSliderMoved>(m, "ScrollBarSliderMoved");
        return m;
    }();
    return map;
}

AnimationVarMap* SectionedListPanel::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap(ClassName());
        LinkAnimationMap(m, Panel::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* SectionedListPanel::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap(ClassName());
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

// ---- Sections and columns ----

void SectionedListPanel::AppendSection(int32_t sectionID, CSectionHeader* header, SectionSortFunc sortFunc) {
    // New sections go to the end, and sections are shown in this order whatever their IDs are.
    const int32_t index = m_Sections.InsertEmptyAt(m_Sections.Count());
    Section& section = m_Sections[index];
    section.id = sectionID;
    section.alwaysVisible = false;
    section.header = header;
    section.sortFunc = sortFunc;
    // Items may already carry the new section's ID (sections cleared and
    // made again); the layout also hides the header of an empty section.
    m_bSortNeeded = true;
    ScheduleLayout();
}

void SectionedListPanel::CreateSection(int32_t sectionID, const char16_t* name, SectionSortFunc sortFunc) {
    AppendSection(sectionID, new CSectionHeader(this, name, sectionID), sortFunc);
}

void SectionedListPanel::CreateSection(int32_t sectionID, const char* name, SectionSortFunc sortFunc) {
    AppendSection(sectionID, new CSectionHeader(this, name, sectionID), sortFunc);
}

// Removes the sections but keeps the items. With no section left to match, SortAgain empties the
// display order, and the rows return once a section with their ID is made again.
void SectionedListPanel::ClearSections() {
    for (Section& section : m_Sections) {
        // Hidden at once because the deletion may come later, and the header should not be painted
        // until then.
        section.header->SetShown(false);
        section.header->MarkForDeletion();
    }
    m_Sections.RemoveAll();
    SortAgain();
    ScheduleLayout();
}

// Takes the section's position, not its ID, as do the two methods after it; the column methods
// take the ID.
CSectionHeader* SectionedListPanel::SectionHeader(int32_t sectionIndex) {
    return m_Sections.IsValidIndex(sectionIndex) ? m_Sections[sectionIndex].header : nullptr;
}

void SectionedListPanel::SetSectionTextColour(int32_t sectionIndex, Color colour) {
    if (!m_Sections.IsValidIndex(sectionIndex)) return;
    CSectionHeader* header = m_Sections[sectionIndex].header;
    header->SetDividerColor(colour);
    header->SetForegroundColor(colour);
}

// Takes effect at the next layout; none is scheduled here.
void SectionedListPanel::KeepSectionVisible(int32_t sectionIndex, bool visible) {
    if (m_Sections.IsValidIndex(sectionIndex)) m_Sections[sectionIndex].alwaysVisible = visible;
}

// The first section with the ID wins. IDs should be unique, because SortAgain would list the rows
// once for each section that shares theirs.
int32_t SectionedListPanel::FindSectionIndex(int32_t sectionID) const {
    for (int32_t i = 0; i < m_Sections.Count(); ++i)
        if (m_Sections[i].id == sectionID) return i;
    return -1;
}

bool SectionedListPanel::AddSectionColumn(int32_t sectionID, const char* columnName, const char16_t* columnText,
                                          int32_t flags, int32_t width) {
    const int32_t index = FindSectionIndex(sectionID);
    if (index < 0) return false;
    // Columns are kept in the order they are added, and that position is the column number the
    // other methods take.
    CUtlVector<Column>& columns = m_Sections[index].columns;
    Column& column = columns[columns.InsertEmptyAt(columns.Count())];
    // A name longer than the field is cut, and a null name is stored as an empty one.
    V_CopyN(column.name, columnName ? columnName : "", static_cast<int32_t>(sizeof(column.name)));
    CopyWide(column.text, columnText, kColumnTextChars);
    column.flags = flags;
    column.width = width;
    return true;
}

bool SectionedListPanel::AddSectionColumn(int32_t sectionID, const char* columnName, const char* columnText,
                                          int32_t flags, int32_t width) {
    if (!columnText) columnText = "";
    ILocalizeService* localize = GetLocalizeService();
    // The text is tried as a localization token first and used as plain text only when there is no
    // entry for it.
    const char16_t* text = localize ? localize->Find(columnText) : nullptr;
    char16_t converted[kColumnTextChars + 1];
    if (!text) {
        converted[0] = u'\0';
        if (localize) {
            // The size is given in bytes, not in characters.
            localize->ConvertNarrowToWide(columnText, converted, static_cast<int32_t>(sizeof(converted)));
        } else {
            // Without the service the bytes pass as Latin-1.
            int32_t i = 0;
            for (; i < kColumnTextChars && columnText[i]; ++i)
                converted[i] = static_cast<char16_t>(static_cast<unsigned char>(columnText[i]));
            converted[i] = u'\0';
        }
        text = converted;
    }
    return AddSectionColumn(sectionID, columnName, text, flags, width);
}

// Finds the column by name, ignoring case, and changes the first match only. The header is laid
// out again to show the new text; the rows are left alone.
bool SectionedListPanel::ChangeColumn(int32_t sectionID, const char* columnName, const char16_t* columnText) {
    const int32_t index = FindSectionIndex(sectionID);
    if (index < 0 || !columnName) return false;
    Section& section = m_Sections[index];
    for (Column& column : section.columns) {
        if (V_CompareNoCase(column.name, columnName) != 0) continue;
        CopyWide(column.text, columnText, kColumnTextChars);
        section.header->ScheduleLayout();
        return true;
    }
    return false;
}

bool SectionedListPanel::SetSectionHeaderData(int32_t sectionID, KeyValues* data) {
    const int32_t index = FindSectionIndex(sectionID);
    if (index < 0) return false;
    ScheduleLayout();
    CSectionHeader* header = m_Sections[index].header;
    header->SetHeaderData(CopyOfRecord(data));
    header->ScheduleLayout();
    return true;
}

// Looks the section up by ID and the column by position. The pointer leads into the section's own
// vector, so it must not be kept while sections or columns are added or removed.
const SectionedListPanel::Column* SectionedListPanel::FindColumn(int32_t sectionID, int32_t column) const {
    const int32_t index = FindSectionIndex(sectionID);
    if (index < 0 || !m_Sections[index].columns.IsValidIndex(column)) return nullptr;
    return &m_Sections[index].columns[column];
}

int32_t SectionedListPanel::SectionColumnCount(int32_t sectionID) {
    const int32_t index = FindSectionIndex(sectionID);
    return index < 0 ? 0 : m_Sections[index].columns.Count();
}

// Null stands for an unknown section or column; the flags and width methods below answer 0
// instead, which a real column may also have.
const char* SectionedListPanel::SectionColumnName(int32_t sectionID, int32_t column) {
    const Column* found = FindColumn(sectionID, column);
    return found ? found->name : nullptr;
}

const char16_t* SectionedListPanel::SectionColumnText(int32_t sectionID, int32_t column) {
    const Column* found = FindColumn(sectionID, column);
    return found ? found->text : nullptr;
}

int32_t SectionedListPanel::SectionColumnFlags(int32_t sectionID, int32_t column) {
    const Column* found = FindColumn(sectionID, column);
    return found ? found->flags : 0;
}

int32_t SectionedListPanel::SectionColumnWidth(int32_t sectionID, int32_t column) {
    const Column* found = FindColumn(sectionID, column);
    return found ? found->width : 0;
}

// ---- Items ----

CItemButton* SectionedListPanel::Row(int32_t itemID) {
    // An item ID is the index of its node in m_Items, so the lookup needs no search.
    return m_Items.IsValidIndex(itemID) ? m_Items[itemID] : nullptr;
}

int32_t SectionedListPanel::CreateItemRow() {
    // The node is added empty first because its index is the ID the row has to be given.
    const int32_t itemID = m_Items.Append(nullptr);
    CItemButton* row = nullptr;
    // Rows put aside by RemoveAll are used again before new ones are made, the longest waiting
    // first. Such a row only needs its new ID and to be shown again.
    if (m_FreeItems.Count() > 0) {
        const int32_t spare = m_FreeItems.Head();
        row = m_FreeItems[spare];
        m_FreeItems.ReleaseNode(spare);
        row->SetID(itemID);
        row->SetShown(true);
    } else {
        row = new CItemButton(this, itemID);
        row->ForceResolve();
    }
    m_Items[itemID] = row;
    return itemID;
}

int32_t SectionedListPanel::AddItem(int32_t sectionID, KeyValues* data) {
    const int32_t itemID = CreateItemRow();
    ChangeItem(itemID, sectionID, data);
    // The end of the list is a provisional place, which lets GetItemCount count the item right
    // away. The next SortAgain moves it to its section, or leaves it out if no section has its ID.
    m_SortedItems.Append(m_Items[itemID]);
    m_bSortNeeded = true;
    return itemID;
}

// Replaces both the section and the whole record; the fields of the old one are not merged. The
// order is marked stale because either may change where the row belongs.
bool SectionedListPanel::ChangeItem(int32_t itemID, int32_t sectionID, KeyValues* data) {
    CItemButton* row = Row(itemID);
    if (!row) return false;
    ScheduleLayout();
    row->AssignSection(sectionID);
    row->SetData(CopyOfRecord(data));
    row->ScheduleLayout();
    m_bSortNeeded = true;
    return true;
}

bool SectionedListPanel::RemoveItem(int32_t itemID) {
    CItemButton* row = Row(itemID);
    if (!row) return false;
    // A removed item cannot stay selected: its ID is handed out again, and
    // the row itself is about to go.
    if (SelectedRow() == row) m_hSelectedItem = kInvalidToolkitHandle;
    // Taken out of the display order before the row is marked for deletion, as the pointer there
    // would outlive it otherwise.
    m_SortedItems.RemoveFirstEqual(row);
    m_bSortNeeded = true;
    m_Items.ReleaseNode(itemID);
    // Without a running toolkit this deletes the row at once.
    row->MarkForDeletion();
    ScheduleLayout();
    return true;
}

void SectionedListPanel::ClearItems() { RemoveAll(); }

// Keeps the row panels for CreateItemRow instead of deleting them, which spares a list that is
// often refilled from building them anew. Each row is hidden and stripped of its selection look,
// colours, images and section, so the next item doesn't inherit them.
void SectionedListPanel::RemoveAll() {
    for (int32_t i = m_Items.Head(); i != m_Items.InvalidIndex(); i = m_Items.Next(i)) {
        CItemButton* row = m_Items[i];
        row->SetShown(false);
        row->SetRowColours(false);
        row->SetOverrideColors(false);
        row->AssignSection(-1);
        row->SetBackgroundPainted(false);
        row->MoveTextImage(-1);
        row->RemoveAllImages();
        m_FreeItems.Append(row);
    }
    // Emptied rather than released one by one, so IDs start again from 0.
    m_Items.ClearAllNodes();
    m_SortedItems.RemoveAll();
    // The selection is dropped without an "ItemSelected" message, unlike a change made through
    // SelectRow.
    m_hSelectedItem = kInvalidToolkitHandle;
    ScheduleLayout();
    m_bSortNeeded = true;
}

void SectionedListPanel::SetItemTextColour(int32_t itemID, Color colour) {
    CItemButton* row = Row(itemID);
    if (!row) return;
    row->SetForegroundColor(colour);
    row->SetOverrideColors(true);
    row->ScheduleLayout();
}

KeyValues* SectionedListPanel::ItemData(int32_t itemID) {
    CItemButton* row = Row(itemID);
    return row ? row->GetData() : nullptr;
}

// Gives -1 for an unknown item.
int32_t SectionedListPanel::SectionOfItem(int32_t itemID) {
    CItemButton* row = Row(itemID);
    return row ? row->GetSectionID() : -1;
}

void SectionedListPanel::RefreshItem(int32_t itemID) {
    if (CItemButton* row = Row(itemID)) {
        row->ScheduleLayout();
        row->Repaint();
    }
}

bool SectionedListPanel::ItemExists(int32_t itemID) { return m_Items.IsValidIndex(itemID) && m_Items.IsInList(itemID); }

// The number of nodes allocated, so a bound for a walk over the IDs and not the ID of a present
// item. Removed items leave gaps, which ItemExists tells apart.
int32_t SectionedListPanel::LastItemId() { return m_Items.NumAllocated(); }

int32_t SectionedListPanel::GetItemCount() { return m_SortedItems.Count(); }

// Turns a display position into an item ID, or -1 outside the list. After a change the positions
// are the old ones until the next sort.
int32_t SectionedListPanel::ItemAtRow(int32_t row) {
    return m_SortedItems.IsValidIndex(row) ? m_SortedItems[row]->GetID() : -1;
}

bool SectionedListPanel::CellBounds(int32_t itemID, int32_t column, int32_t& x, int32_t& y, int32_t& wide,
                                    int32_t& tall) {
    CItemButton* row = Row(itemID);
    if (!row || !row->IsShown()) {
        x = y = wide = tall = 0;
        return false;
    }
    // The row gives all four numbers, then the column replaces x and the width; y and the height
    // stay those of the row. A hidden or unknown row gives zeros and false.
    row->GetRect(x, y, wide, tall);
    row->ColumnRectangle(column, x, wide);
    return true;
}

void SectionedListPanel::SetImageSet(ImageSet* imageSet, bool deleteOnDestroy) {
    m_pImageSet = imageSet;
    m_bDeleteImageSet = deleteOnDestroy;
}

// ---- Selection ----

CItemButton* SectionedListPanel::SelectedRow() {
    // The selection is kept as a handle and resolved on each call, so callers must expect null at
    // any time.
    return static_cast<CItemButton*>(Panel::FromToolkitHandle(m_hSelectedItem));
}

int32_t SectionedListPanel::GetSelectedItem() {
    CItemButton* row = SelectedRow();
    return row ? row->GetID() : -1;
}

void SectionedListPanel::SetSelectedItem(int32_t itemID) {
    // An unknown ID leaves the selection as it is, so passing -1 does not clear it.
    if (CItemButton* row = Row(itemID)) SelectRow(row);
}

// The one place where a selection is made and announced. A null row clears it and is posted as
// item -1; choosing the selected row again does nothing.
void SectionedListPanel::SelectRow(CItemButton* row) {
    CItemButton* previous = SelectedRow();
    if (previous == row) return;
    if (previous && previous->IsSelected()) previous->SetRowColours(false);
    // Stored before the row is given the focus, so a nested call for the same row ends at the test
    // above instead of posting twice.
    m_hSelectedItem = row ? Panel::ToolkitHandleOf(row->GetHandle()) : kInvalidToolkitHandle;
    if (row && !row->IsSelected()) {
        row->RequestFocus(0);
        row->SetRowColours(true);
    }
    Repaint();
    NotifyListeners(new KeyValues("ItemSelected", "itemID", row ? row->GetID() : -1));
}

// The place in display order, which the arrow and page keys count from, or -1 if there is no
// selection or its row is in no section.
int32_t SectionedListPanel::SelectedPosition() {
    CItemButton* row = SelectedRow();
    return row ? m_SortedItems.FindIndexOf(row) : -1;
}

// ---- Edit mode ----

void SectionedListPanel::BeginCellEdit(int32_t itemID, int32_t column, Panel* editPanel) {
    if (!editPanel) return;
    // The list remembers the panel by handle and the cell by item ID and column. PlaceRows puts
    // the panel over the cell at the next layout, and again each time the rows move.
    m_hEditModePanel = Panel::ToolkitHandleOf(editPanel->GetHandle());
    m_iEditModeColumn = column;
    m_iEditModeItemID = itemID;
    editPanel->Reparent(this);
    editPanel->SetShown(true);
    editPanel->RequestFocus(0);
    editPanel->MoveToFront();
    ScheduleLayout();
}

// Hides the edit panel and detaches it from the list without deleting it, so it goes back to the
// caller. If the panel is already gone there is nothing to undo.
void SectionedListPanel::EndCellEdit() {
    Panel* editPanel = Panel::FromToolkitHandle(m_hEditModePanel);
    if (!editPanel) return;
    RefreshItem(m_iEditModeItemID);
    editPanel->SetShown(false);
    editPanel->Reparent(nullptr);
    m_hEditModePanel = kInvalidToolkitHandle;
}

// While this holds, the mouse wheel and typed keys go to the parent and the list neither scrolls
// nor moves its selection.
bool SectionedListPanel::EditingCell() { return Panel::FromToolkitHandle(m_hEditModePanel) != nullptr; }

// ---- Sorting and layout ----

void SectionedListPanel::SortAgain() {
    // Rebuilds the order from nothing by inserting the rows one at a time, section by section.
    // Sorting items 0, 1 and 2 with keys 5, 3 and 5 in rising order places 0, then puts 1 before
    // it, then puts 2 at the end, as it beats neither. The sort function is called for up to every
    // pair in a section, so it should be cheap.
    m_SortedItems.RemoveAll();
    for (Section& section : m_Sections) {
        const int32_t sectionStart = m_SortedItems.Count();
        // Item-list order is adding order, and a new item goes before the
        // first placed one it beats only: equal items keep that order.
        for (int32_t i = m_Items.Head(); i != m_Items.InvalidIndex(); i = m_Items.Next(i)) {
            CItemButton* row = m_Items[i];
            // A row whose ID matches no section is not listed at all, though it stays in m_Items.
            if (row->GetSectionID() != section.id) continue;
            int32_t at = m_SortedItems.Count();
            if (section.sortFunc) {
                // Starts at the section's first row, so the sort function only compares items of
                // the same section.
                for (int32_t j = sectionStart; j < m_SortedItems.Count(); ++j) {
                    if (section.sortFunc(this, row->GetID(), m_SortedItems[j]->GetID())) {
                        at = j;
                        break;
                    }
                }
            }
            m_SortedItems.InsertCopyAt(at, row);
        }
    }
    m_bSortNeeded = false;
}

// One height for all headers, taken from the font of the first: a font 13 pixels tall gives 20.
// Paging and BringItemIntoView use it as their row height too.
int32_t SectionedListPanel::HeaderHeight() {
    if (m_Sections.Count() == 0) return kDefaultLineSpacing;
    const HFont font = m_Sections[0].header->GetTextFont();
    ISurfaceService* surface = GetSurfaceService();
    if (!font || !surface) return kDefaultLineSpacing;
    return surface->GetFontTall(font) + kHeaderPadding;
}

// Places headers and rows from the top down, moved up by the scroll value. It relies on SortAgain
// having put the rows of a section next to each other in section order, so a stale order has to be
// sorted first.
void SectionedListPanel::PlaceRows() {
    const int32_t headerTall = HeaderHeight();
    int32_t wide = GetWidth() - 2 * kListInset;
    int32_t y = kListInset;
    const bool barShown = m_pScrollBar->IsShown();
    // The bar counts only while shown. That is why DoLayout shows or hides it before the placement
    // that is to last.
    const int32_t scroll = barShown ? m_pScrollBar->GetValue() : 0;
    if (barShown) {
        y -= scroll;
        wide -= m_pScrollBar->GetWidth();
    }
    Panel* editPanel = Panel::FromToolkitHandle(m_hEditModePanel);
    int32_t position = 0;  // rows of earlier sections are already behind
    for (Section& section : m_Sections) {
        int32_t first = -1, last = -1;
        for (int32_t i = position; i < m_SortedItems.Count(); ++i) {
            if (m_SortedItems[i]->GetSectionID() != section.id) continue;
            if (first < 0) first = i;
            last = i;
        }
        // An empty section hides its header and takes up no room, unless it is to be kept visible.
        if (first < 0 && !section.alwaysVisible) {
            section.header->SetShown(false);
            continue;
        }
        section.header->SetRect(kListInset, y, wide, headerTall);
        section.header->SetShown(true);
        y += headerTall;
        if (first >= 0) {
            for (int32_t i = first; i <= last; ++i) {
                CItemButton* row = m_SortedItems[i];
                row->SetRect(kListInset, y, wide, m_iLineSpacing);
                // The edit panel follows its cell, so it scrolls and resizes with the row.
                if (editPanel && row->GetID() == m_iEditModeItemID) {
                    int32_t cellX = 0, cellWide = 0;
                    row->ColumnRectangle(m_iEditModeColumn, cellX, cellWide);
                    editPanel->SetRect(cellX, y, cellWide, headerTall);
                }
                y += m_iLineSpacing;
            }
            position = last + 1;
        }
        y += kSectionGap;
    }
    // Adding the scroll back makes the height independent of it. A header of 20, three rows of 20,
    // the inset of 5 and the gap of 8 make 93; scrolled by 30, y runs from -25 to 63, and 63 + 30
    // is 93 again.
    m_iContentHeight = y + scroll;
    // Kept so that BringItemIntoView can turn a row's position back into content pixels.
    m_iPlacedScroll = scroll;
}

void SectionedListPanel::DoLayout() {
    if (m_bSortNeeded) SortAgain();
    // This first placement is needed to learn the content height, on which the choice about the
    // bar depends.
    PlaceRows();
    const int32_t wide = GetWidth(), tall = GetHeight();
    if (tall >= m_iContentHeight || !m_bVerticalScrollbarAllowed) {
        const bool wasShown = m_pScrollBar->IsShown();
        // Back to the top, so a bar shown again later doesn't start at an old position.
        m_pScrollBar->SetValue(0);
        m_pScrollBar->SetShown(false);
        // Rows placed beside the bar and scrolled with it take the full
        // width and their own place again.
        if (wasShown) PlaceRows();
        return;
    }
    // Shown before the second placement, which then makes the rows narrower by the bar's width.
    m_pScrollBar->SetShown(true);
    m_pScrollBar->MoveToFront();
    const int32_t barWide = m_pScrollBar->GetWidth();
    m_pScrollBar->SetPosition(wide - barWide - 2, 0);
    m_pScrollBar->SetDimensions(barWide, tall - 2);
    // The span goes in before the range because it is only stored, while setting the range clamps
    // the value against both. Content of 93 in a view of 60 leaves a top value of 33.
    m_pScrollBar->SetRangeWindow(tall);
    m_pScrollBar->SetRange(0, m_iContentHeight);
    m_pScrollBar->ScheduleLayout();
    m_pScrollBar->Repaint();
    // Uses the value as clamped above. If the clamping moved it, the bar's message schedules one
    // more layout, which finds the value unchanged and posts nothing.
    PlaceRows();
}

// Brings the height up to date by sorting and placing when a layout is pending. It doesn't touch
// the bar, so the pending layout still has to run.
void SectionedListPanel::GetContentSize(int32_t& wide, int32_t& tall) {
    if (NeedsLayout()) {
        if (m_bSortNeeded) SortAgain();
        PlaceRows();
    }
    wide = GetWidth();
    tall = m_iContentHeight;
}

void SectionedListPanel::ShowVerticalScrollBar(bool allowed) { m_bVerticalScrollbarAllowed = allowed; }

// Scrolls no further than needed. A row above the view is put at its top and one too low at its
// bottom; a row already in view leaves the scroll alone. With a view of 60 and a header height of
// 20, a row at 65 is too low at scroll 0, as 65 exceeds 40, and the scroll becomes 25, which puts
// the row at 40.
void SectionedListPanel::BringItemIntoView(int32_t itemID) {
    CItemButton* row = Row(itemID);
    if (!row) return;
    const int32_t scroll = m_pScrollBar->GetValue();
    int32_t x = 0, y = 0;
    row->GetPosition(x, y);
    // Rows sit where the last placement put them, which may predate the
    // current value (a second key in the same frame).
    const int32_t rowTop = y + m_iPlacedScroll;  // in content pixels
    const int32_t tall = GetHeight();
    const int32_t headerTall = HeaderHeight();
    if (m_iContentHeight <= tall)
        m_pScrollBar->SetValue(0);
    else if (rowTop < scroll)
        m_pScrollBar->SetValue(rowTop);
    else if (rowTop > tall - headerTall + scroll)
        m_pScrollBar->SetValue(rowTop - tall + headerTall);
    Repaint();
}

// The rows are not moved here. The next layout reads the bar's value, so several messages before
// it cost a single placement.
void SectionedListPanel::HandleSliderMoved() {
    ScheduleLayout();
    Repaint();
}

// ---- Panel overrides ----

void SectionedListPanel::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    // A resize returns the list to the top.
    m_pScrollBar->SetValue(0);
    ScheduleLayout();
    Repaint();
}

void SectionedListPanel::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    // The present background colour is passed as the fallback for a scheme without this entry.
    SetBackgroundColor(LookupSchemeColor("SectionedListPanel.BgColor", GetBackgroundColor(), scheme));
    SetBorder(scheme ? scheme->GetBorder("ButtonDepressedBorder") : nullptr);
}

void SectionedListPanel::ReadSettings(KeyValues* settings) {
    Panel::ReadSettings(settings);
    if (!settings) return;
    int32_t spacing = settings->GetInt("linespacing", 0);
    // A missing or zero setting means the default. It is replaced before the scaling, so the
    // default is scaled as well.
    if (spacing == 0) spacing = kDefaultLineSpacing;
    if (IsProportional())
        if (ISchemeService* schemes = GetSchemeService())
            spacing = schemes->GetProportionalScaledValueEx(GetScheme(), spacing);
    m_iLineSpacing = spacing;
}

void SectionedListPanel::SetFocus() {
    // Focus given to the list goes on to the selected row, and to the list itself only without a
    // selection.
    if (CItemButton* row = SelectedRow())
        row->RequestFocus(0);
    else
        Panel::SetFocus();
}

void SectionedListPanel::SetProportionalMode(bool state) {
    Panel::SetProportionalMode(state);
    for (Section& section : m_Sections) section.header->SetProportionalMode(state);
    for (int32_t i = m_Items.Head(); i != m_Items.InvalidIndex(); i = m_Items.Next(i))
        m_Items[i]->SetProportionalMode(state);
}

// A press between or beside the rows reports nothing: only a row knows
// which item was pressed, and display positions are not item IDs.
void SectionedListPanel::HandleMousePressed(int32_t) {}

void SectionedListPanel::HandleMouseWheeled(int32_t delta) {
    if (EditingCell()) {
        SendToParent(new KeyValues("MouseWheeled", "delta", delta));
        return;
    }
    // A positive delta scrolls up: one notch from 100 goes to 40. The slider clamps the result, so
    // the ends need no test here.
    m_pScrollBar->SetValue(m_pScrollBar->GetValue() - kWheelStep * delta);
}

// Moves the selection by about a page, one row at a time. The start must be a valid display
// position, which the key handler ensures by returning early on an empty list. Direction is -1 or
// 1.
void SectionedListPanel::PageSelection(int32_t start, int32_t direction) {
    const int32_t headerTall = HeaderHeight();
    // The number of header heights that fit into the view: 200 pixels at 20 each make 10. A page
    // that crosses into one other section then moves 9 rows.
    const int32_t page = headerTall > 0 ? GetHeight() / headerTall : 0;
    const int32_t count = m_SortedItems.Count();
    int32_t position = start;
    int32_t section = m_SortedItems[start]->GetSectionID();
    bool passedEnd = false;
    // A section change costs a row of its own: the header takes room.
    for (int32_t moved = 0; moved < page;) {
        const int32_t next = position + direction;
        if (next < 0 || next >= count) {
            passedEnd = true;
            break;
        }
        position = next;
        ++moved;
        if (m_SortedItems[position]->GetSectionID() != section) {
            section = m_SortedItems[position]->GetSectionID();
            ++moved;
        }
    }
    CItemButton* row = m_SortedItems[position];
    SelectRow(row);
    // Paging up past the first row scrolls to the very top, which also shows the header above it.
    // BringItemIntoView would stop at the row and leave that header out of view.
    if (passedEnd && direction < 0)
        m_pScrollBar->SetValue(0);
    else
        BringItemIntoView(row->GetID());
}

void SectionedListPanel::HandleKeyCodeTyped(int32_t code) {
    if (EditingCell()) {
        SendToParent(new KeyValues("KeyCodeTyped", "code", code));
        return;
    }
    const int32_t count = m_SortedItems.Count();
    // The position is looked up again for each key, so it follows a sort that moved the selected
    // row.
    const int32_t selected = SelectedPosition();
    switch (code) {
        case KEY_UP: {
            if (count == 0) return;
            // With nothing selected Up starts from below the list, so it picks the last item: of 5
            // items, the one at position 4. At the first item it stops without wrapping round.
            const int32_t position = selected < 0 ? count : selected;
            if (position == 0) return;
            SelectRow(m_SortedItems[position - 1]);
            BringItemIntoView(m_SortedItems[position - 1]->GetID());
            return;
        }
        case KEY_DOWN: {
            if (count == 0) return;
            // With nothing selected the first item in display order is the
            // step down from above the list.
            const int32_t position = selected < 0 ? 0 : selected + 1;
            // Down stops at the last item in the same way.
            if (position >= count) return;
            SelectRow(m_SortedItems[position]);
            BringItemIntoView(m_SortedItems[position]->GetID());
            return;
        }
        case KEY_PAGEUP:
        case KEY_PAGEDOWN:
            if (count == 0) return;
            // With nothing selected paging starts from the first item.
            PageSelection(selected < 0 ? 0 : selected, code == KEY_PAGEUP ? -1 : 1);
            return;
        // Taken and ignored, so these two keys don't reach the base panel's handling.
        case KEY_LEFT:
        case KEY_RIGHT:
            return;
        default:
            Panel::HandleKeyCodeTyped(code);
            return;
    }
}

}  // namespace tessel
