// The list's layout, painting, selection, mouse and key handling, column
// resizing and hiding, scheme values and saved column settings.
//
// Every cell is drawn through one label: painting configures it for a
// cell, places it, has the surface paint it and moves on, so a list of any
// length owns one child for its cells and a steady paint allocates nothing.
//
// Sections: geometry and paging; selection; cells and the cell editor;
// layout; painting; mouse and keys; column resizing and the column-choice
// menu; scheme and saved settings.
#include "tessel/listpanel.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/imageset.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/menu.h"
#include "tessel/scrollbar.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Pixels between a cell's left edge and its label, and between the label's
// left edge and its text.
constexpr int32_t kCellInsetX = 2;
constexpr int32_t kCellTextGap = 3;
// A cell's text is cut this much short of its column's width.
constexpr int32_t kCellTextMargin = 5;
// The resize handle: pixels wide, and how far it reaches left of the edge.
constexpr int32_t kHandleWide = 8;
constexpr int32_t kHandleReach = 4;
// The empty-list text sits this far inside the table's corner.
constexpr int32_t kEmptyTextX = 8;
constexpr int32_t kEmptyTextY = 4;
// Painting stops at the first row whose label is clipped shorter than the
// row less this.
constexpr int32_t kRowClipSlack = 3;
// Fitting a column to its contents leaves this much room.
constexpr int32_t kFitPadding = 4;
// Each step of width redistribution gives up this much extra width.
constexpr int32_t kExtraStep = 5;
// Rows the wheel scrolls per notch.
constexpr int32_t kWheelRows = 3;
// Bytes of a user-configuration key ("%d_hidden", "%d_width").
constexpr int32_t kUserKeyBytes = 64;

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// A missing input service reads as no key held, so callers can pass the result of
// GetInputService() unchecked.
bool ControlDown(IInputService* input) {
    return input && (input->IsKeyDown(KEY_LCONTROL) || input->IsKeyDown(KEY_RCONTROL));
}

bool ShiftDown(IInputService* input) {
    return input && (input->IsKeyDown(KEY_LSHIFT) || input->IsKeyDown(KEY_RSHIFT));
}

}  // namespace

// ---- Geometry and paging ----

float ListPanel::RowsPerPage() {
    // A row height below 1 counts as 1, which keeps the division defined. The result keeps its
    // fraction: a 230-pixel list with a 20-pixel header and 20-pixel rows gives 10.5.
    const int32_t rowHeight = m_iRowHeight > 0 ? m_iRowHeight : 1;
    return static_cast<float>(GetHeight() - m_iHeaderHeight) / static_cast<float>(rowHeight);
}

int32_t ListPanel::GetFirstShownRow() {
    // The comparison uses the fractional page: at 10.5 rows per page, 11 shown rows take their
    // first row from the scroll bar, while 10 rows start at 0 whatever the bar holds.
    if (RowsPerPage() < static_cast<float>(m_ShownRows.Count())) return m_pVertScrollBar->GetValue();
    return 0;
}

void ListPanel::SetRowFont(HFont font) {
    // A null font leaves both the cell text's font and the row height as they were.
    if (!font) return;
    m_pCellText->SetTextFont(font);
    ISurfaceService* surface = GetSurfaceService();
    // Two pixels are added to the font's height, so a 14-pixel font gives 16-pixel rows; without a
    // surface service the height is 2.
    m_iRowHeight = (surface ? surface->GetFontTall(font) : 0) + 2;
}

// ---- Selection ----

int32_t ListPanel::GetSelectedCount() { return m_Selection.Count(); }

int32_t ListPanel::GetSelectedItemID(int32_t index) {
    return m_Selection.IsValidIndex(index) ? m_Selection[index] : -1;
}

// Besides the array, this forgets the range anchor and the selected column. It neither posts a
// message nor repaints, so callers that stop here repaint themselves.
void ListPanel::ClearSelection() {
    SelectionClear();
    m_iLastSelectedItem = -1;
    m_iSelectedColumn = -1;
}

// Makes the item the new range anchor and posts one "ItemSelected" per call. An id that is already
// selected is appended again, so callers that must not repeat an id test IsItemSelected first.
void ListPanel::AddToSelection(int32_t itemID) {
    if (!ItemIDExists(itemID)) return;
    m_iLastSelectedItem = itemID;
    SelectionAppend(itemID);
    PostActionMessage(new KeyValues("ItemSelected"));
    Repaint();
}

// The clearing comes first, so an id that does not exist leaves an empty selection.
void ListPanel::SelectOnly(int32_t itemID) {
    ClearSelection();
    AddToSelection(itemID);
}

int32_t ListPanel::SelectedColumn() { return m_iSelectedColumn; }

void ListPanel::SetCellSelectionMode(bool state) { m_bCellSelectionMode = state; }

// Outside cell mode the position is ignored and the whole row is selected, which is why the key
// handler can pass a column of -1 there. In cell mode an invalid id or position leaves the
// selection as it was.
void ListPanel::SelectCell(int32_t itemID, int32_t position) {
    if (!m_bCellSelectionMode) {
        SelectOnly(itemID);
        return;
    }
    if (!ItemIDExists(itemID) || position < 0 || position >= GetColumnCount()) return;
    SelectOnly(itemID);
    // The column is set after SelectOnly because ClearSelection, which that runs, resets it to -1.
    m_iSelectedColumn = position;
}

// ---- Cells and the cell editor ----

bool ListPanel::GetCellAtPosition(int32_t x, int32_t y, int32_t& row, int32_t& position) {
    // Both outputs are set before the early returns, so a miss leaves -1 in each.
    row = position = -1;
    ScreenToLocal(x, y);
    x -= m_iTableStartX;
    y -= m_iTableStartY;
    // Points left of the table or above its first row, such as those on the headers, are misses.
    if (x < 0 || y < 0) return false;

    const int32_t count = m_ShownRows.Count();
    const int32_t first = GetFirstShownRow();
    // Walks down from the top row on view. With first = 4, 20-pixel rows and y = 45, the limits 20
    // and 40 are passed and 60 is not, so r ends at 6, the third row on view.
    int32_t r = first;
    while (r < count && y >= (r - first + 1) * m_iRowHeight) ++r;

    // Hidden columns keep their widths here: hit testing runs over every
    // header, shown or not.
    const int32_t columns = GetColumnCount();
    int32_t p = 0, right = 0;
    for (; p < columns; ++p) {
        right += ColumnHeader(p)->GetWidth();
        if (x < right) break;
    }
    // A loop that ran to its end leaves r at the row count or p at the column count, meaning the
    // point lies below the last row or right of the last header.
    if (r < 0 || r >= count || p >= columns) return false;
    row = r;
    position = p;
    return true;
}

bool ListPanel::CellBounds(int32_t row, int32_t position, int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) {
    // The outputs are zeroed first, so a false result comes with an empty rectangle.
    x = y = wide = tall = 0;
    ColumnButton* header = ColumnHeader(position);
    if (!header || row < 0 || row >= m_ShownRows.Count()) return false;
    const int32_t first = GetFirstShownRow();
    // A partly visible last row counts as on view: with first = 4 and 10.5 rows per page, row 14
    // is accepted and row 15 is refused.
    if (row < first || static_cast<float>(row) >= static_cast<float>(first) + RowsPerPage()) return false;
    y = m_iTableStartY + (row - first) * m_iRowHeight;
    tall = m_iRowHeight;
    x = m_iTableStartX;
    // The left edge is the sum of the widths of all headers before this one, the same sum
    // GetCellAtPosition walks, so the two agree about where a cell lies.
    for (int32_t p = 0; p < position; ++p) x += ColumnHeader(p)->GetWidth();
    wide = header->GetWidth();
    return true;
}

void ListPanel::SetEmptyText(const char16_t* text) {
    m_pEmptyText->SetText(text);
    Repaint();
}

void ListPanel::SetEmptyText(const char* text) {
    m_pEmptyText->SetText(text);
    Repaint();
}

// Takes the editor in as a child and records its cell; the scheduled layout then places it over
// that cell. Until EndCellEdit clears the handle, wheel and key input goes to the list's parent
// instead of moving the list.
void ListPanel::BeginCellEdit(int32_t itemID, int32_t position, Panel* editor) {
    if (!editor) return;
    // The editor is kept as a handle rather than a pointer, and each use resolves it again and
    // tests for null.
    m_hEditor = ToolkitHandleOf(editor->GetHandle());
    m_iEditorItem = itemID;
    m_iEditorColumn = position;
    editor->Reparent(this);
    editor->SetShown(true);
    editor->RequestFocus(0);
    editor->MoveToFront();
    ScheduleLayout();
}

void ListPanel::EndCellEdit() {
    if (m_hEditor == kInvalidToolkitHandle) return;
    if (Panel* editor = FromToolkitHandle(m_hEditor)) {
        editor->SetShown(false);
        // The editor is hidden and detached from the list but not deleted here. The handle is
        // cleared afterwards even when it no longer resolved to a panel.
        editor->ReparentToHandle(0);
    }
    m_hEditor = kInvalidToolkitHandle;
}

bool ListPanel::IsEditingCell() { return m_hEditor != kInvalidToolkitHandle; }

// Sets up the one shared label for a cell and returns it, so the result holds only until the next
// call. It settles alignment, background, images and text colour; placing and painting are left to
// the caller.
Label* ListPanel::PrepareCellLabel(int32_t itemID, int32_t position) {
    Label* label = m_pCellLabel;
    Column* column = ColumnRecord(position);
    ListPanelItem* item = GetItemRecord(itemID);
    label->SetContentAlignment(column ? column->alignment : kCellAlignment);
    // The previous cell may have left an icon and a text in the label, and a cell with fewer
    // images would otherwise still show them.
    label->RemoveAllImages();
    // An invalid column or item yields an empty label without a background rather than null.
    if (!column || !item) {
        label->SetBackgroundPainted(false);
        return label;
    }

    // In cell mode just the cell in the selected column is highlighted; otherwise every cell of a
    // selected row is.
    const bool selected =
        IsItemSelected(itemID) && (!m_bCellSelectionMode || position == m_iSelectedColumn);
    if (selected) {
        bool focused = HasFocus();
        // Focus on a descendant, such as a cell editor, counts as the list's own, so the selection
        // keeps its focused colour while a cell is edited.
        if (!focused) {
            IInputService* input = GetInputService();
            IPanelService* panels = GetPanelService();
            const PanelHandle focus = input ? input->GetFocus() : 0;
            focused = focus && panels && GetHandle() && panels->HasParent(focus, GetHandle());
        }
        label->SetBackgroundColor(focused ? m_SelectedBgColor : m_SelectedOutOfFocusBgColor);
    }
    label->SetBackgroundPainted(selected);

    // Image columns end here: text, text colours and the item's icon apply to text columns alone.
    if (!column->textColumn) {
        label->SetImageAtIndex(0, CellImage(itemID, position), 0);
        return label;
    }

    // The constant counts bytes, so the array has half as many 16-bit units, 128. CellText takes
    // its size in bytes too, hence sizeof rather than the element count.
    char16_t text[kCellTextBytes / 2];
    CellText(itemID, position, text, static_cast<int32_t>(sizeof(text)));
    TextImage* cellText = m_pCellText.get();
    cellText->SetText(text);
    int32_t textWide = 0, textTall = 0;
    cellText->GetTextSize(textWide, textTall);
    // In a 100-pixel column a text 120 pixels wide is cut to 95, while one 40 pixels wide keeps
    // its 40.
    cellText->SetImageSize(Min(textWide, column->header->GetWidth() - kCellTextMargin), textTall);

    KeyValues* data = item->data;
    Color colour;
    // A "cellcolor" in the item's data wins over the disabled and the selected text colours alike.
    if (data->FindKey("cellcolor")) {
        colour = data->GetColor("cellcolor");
    } else {
        const bool disabled = data->GetInt("disabled", 0) != 0;
        if (selected)
            colour = disabled ? m_DisabledSelectedTextColor : m_SelectedTextColor;
        else
            colour = disabled ? m_DisabledTextColor : m_TextColor;
    }
    cellText->SetImageColor(colour);

    IImage* icon = nullptr;
    // The item's image appears in the first display position whatever column stands there. An
    // image set is required even when the item brings its own icon.
    if (position == 0 && item->hasImage && m_pImageSet) {
        icon = item->icon;
        const int32_t index = selected ? item->selectedImage : item->image;
        // The item's own icon comes first; failing that, an index outside the image set leaves the
        // cell with text alone.
        if (!icon && m_pImageSet->IsValidIndex(index)) icon = m_pImageSet->GetImage(index);
    }
    if (icon) {
        // The icon takes the first image slot and pushes the text to the second; without an icon
        // the text has the first slot itself.
        label->SetImageAtIndex(0, icon, 0);
        label->SetImageAtIndex(1, cellText, kCellTextGap);
    } else {
        label->SetImageAtIndex(0, cellText, kCellTextGap);
    }
    return label;
}

// ---- Layout ----

void ListPanel::DoLayout() {
    // Sorts if needed, sizes the scroll bar, works out how much width each resizing column gains
    // or loses, places the headers in one or more passes, and finally puts the cell editor over
    // its cell.
    const int32_t columns = GetColumnCount();
    if (columns == 0) return;
    // The sort comes before the shown rows are read, since the editor's place below depends on
    // their order.
    if (m_bNeedsSort) SortItems();

    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    const int32_t count = m_ShownRows.Count();
    ScrollBar* bar = m_pVertScrollBar;
    bar->SetShown(true);
    bar->SetEnabled(false);
    // The window is in whole rows, so 10.5 rows per page become 10.
    bar->SetRangeWindow(static_cast<int32_t>(RowsPerPage()));
    bar->SetRange(0, count);
    bar->SetButtonStep(1);
    // The bar was hidden until now, so the frame's scheme pass passed it
    // by: its width, which the headers and columns are measured against,
    // comes with its scheme.
    bar->ApplyPendingScheme();
    const int32_t barWide = bar->GetWidth();
    bar->SetRect(wide - barWide - 2, 0, barWide, tall - 2);
    bar->ScheduleLayout();

    // This is the width the columns share: a 400-pixel list with an 18-pixel bar leaves 380.
    const int32_t available = wide - barWide - 2;

    int32_t resizeCount = 0;
    // During a drag the dragged column alone takes up a change in width, whatever the other
    // columns' flags say.
    if (m_iColumnDragged != -1) {
        resizeCount = 1;
    } else {
        for (int32_t i = 0; i < columns; ++i) {
            Column* column = ColumnRecord(i);
            if (!column->hidden && column->resizesWithWindow) ++resizeCount;
        }
    }

    // The last shown column takes the width that is left over, so it must be known before placing.
    // If every column is hidden this stays at the last one, which keeps the lookup below valid.
    int32_t lastShown = columns - 1;
    for (int32_t i = columns - 1; i >= 0; --i) {
        if (!ColumnRecord(i)->hidden) {
            lastShown = i;
            break;
        }
    }
    // This x is still the one from the previous layout, and 0 is taken to mean that there was
    // none. A single shown column passes the test too, since placing puts the first header at -1.
    int32_t lastX = 0, lastY = 0;
    ColumnRecord(lastShown)->header->GetPosition(lastX, lastY);

    int32_t extra = 0;
    bool shrink = false;
    // With no column to resize, widths change only when the minimums do not fit. Three shown
    // columns needing 400 pixels in 340 get an extra of -60 / 3 = -20 each, and shrink lets them
    // go below their minimums.
    if (resizeCount == 0) {
        int32_t minimums = 0;
        for (int32_t i = 0; i < columns; ++i)
            if (!ColumnRecord(i)->hidden) minimums += ColumnRecord(i)->minWidth;
        if (minimums > available) {
            extra = (available - minimums) / columns;
            shrink = true;
        }
    } else if (lastX != 0) {
        // Later layouts hand out the change since the last one: growing from 380 to 440 with two
        // resizing columns adds 30 to each. After a drag in a list of unchanged width this is 0,
        // because OnColumnResized has already set the dragged header's width.
        extra = (available - m_iLastAvailableWidth) / resizeCount;
    } else {
        // First layout: the headers still have the widths they were made with.
        int32_t widths = 0;
        for (int32_t i = 0; i < columns; ++i)
            if (!ColumnRecord(i)->hidden) widths += ColumnRecord(i)->header->GetWidth();
        // The first layout has no earlier width to compare with, so the whole gap is shared:
        // headers totalling 300 in 380 pixels give one resizing column 80.
        extra = (available - widths) / resizeCount;
    }
    // Stored after extra is computed, because the next layout measures its change from this value.
    m_iLastAvailableWidth = available;

    // Placing stops at a column that cannot get its minimum; the columns
    // then give up width from the right and placing runs again. Each pass
    // settles at least one column, so the passes are bounded by the count.
    for (int32_t pass = 0; pass <= columns + 1; ++pass) {
        bool stoppedEarly = false;
        int32_t x = -1;  // the first header starts one pixel left of the edge
        for (int32_t i = 0; i < columns; ++i) {
            Column* column = ColumnRecord(i);
            ColumnButton* header = column->header;
            if (column->hidden) {
                header->SetShown(false);
                continue;
            }
            header->SetPosition(x, 0);
            header->SetShown(true);
            // With x = 330, a minimum of 60 and 380 available, 390 does not fit and the pass
            // stops. When shrinking, the test is skipped, as minimums no longer hold.
            if (x + column->minWidth >= available && !shrink) {
                stoppedEarly = true;
                break;
            }
            // The last shown column takes what remains, including pixels lost to the integer
            // division of extra. Its maximum still applies below, so space can stay empty to its
            // right.
            int32_t w = header->GetWidth();
            if (i == lastShown)
                w = available - x;
            else if (i == m_iColumnDragged ||
                     (m_iColumnDragged == -1 && (column->resizesWithWindow || shrink)))
                w += extra;
            if (w < column->minWidth && !shrink) w = column->minWidth;
            if (w > column->maxWidth) w = column->maxWidth;
            // The header's height is taken from the scroll bar's width; m_iHeaderHeight separately
            // decides where the rows begin.
            header->SetDimensions(w, barWide);
            x += w;

            Dragger* handle = column->resizer;
            // The last shown column has no handle, since its width follows from the others.
            if (i == lastShown) {
                handle->SetShown(false);
            } else {
                handle->SetShown(true);
                // The handle overlaps the next header, so it has to lie in front to receive
                // presses. For an edge at x = 150 it covers 146 to 154.
                handle->MoveToFront();
                handle->SetRect(x - kHandleReach, 0, kHandleWide, barWide);
            }
        }
        if (!stoppedEarly) break;

        // Takes width back from the right until the sum fits. With 300 available, minimums of 50
        // and widths 200, 100 and 80, the third column drops to 50 (sum 350), then the second gets
        // 300 - 250 = 50 and the search ends.
        int32_t sum = 0;
        for (int32_t i = 0; i < columns; ++i)
            if (!ColumnRecord(i)->hidden) sum += ColumnRecord(i)->header->GetWidth();
        bool found = false;
        for (int32_t i = columns - 1; i >= 0; --i) {
            Column* column = ColumnRecord(i);
            if (column->hidden) continue;
            const int32_t others = sum - column->header->GetWidth();
            if (column->minWidth + others > available) {
                column->header->SetWidth(column->minWidth);
                sum = others + column->minWidth;
            } else {
                column->header->SetWidth(available - others);
                found = true;
                break;
            }
        }
        // The next pass adds extra to the resizing columns again, so it is reduced by a step each
        // time; a negative value becomes 0.
        extra = Max(extra - kExtraStep, 0);
        // Every shown column is now at its minimum, so another pass could gain nothing.
        if (!found) break;
    }

    // The handle resolves to null when no editor is open. The table's origin is set again here
    // because a layout may run before the first paint.
    if (Panel* editor = FromToolkitHandle(m_hEditor)) {
        m_iTableStartX = 0;
        m_iTableStartY = m_iHeaderHeight + 1;
        const int32_t first = GetFirstShownRow();
        for (int32_t row = Max(first, 0), drawn = 0; row < count; ++row, ++drawn) {
            // If the edited item is hidden or lies above the first row on view, no row matches and
            // the editor keeps its rectangle.
            if (m_ShownRows[row] != m_iEditorItem) continue;
            ColumnButton* header = ColumnHeader(m_iEditorColumn);
            if (!header) break;
            int32_t x = 0;
            // Hidden columns take no room here, just as in painting, so the editor lines up with
            // the drawn cell.
            for (int32_t p = 0; p < m_iEditorColumn; ++p)
                if (!ColumnRecord(p)->hidden) x += ColumnHeader(p)->GetWidth();
            editor->SetRect(m_iTableStartX + x + kCellInsetX, m_iTableStartY + drawn * m_iRowHeight,
                            header->GetWidth(), m_iRowHeight - 1);
            break;
        }
    }

    Repaint();
    // The drag mark lasts for one layout; OnColumnResized sets it again with each report.
    m_iColumnDragged = -1;
}

// ---- Painting ----

void ListPanel::Paint() {
    // Rows must be in their final order before any is drawn, as the first row and the ids are read
    // from the shown rows next.
    if (m_bNeedsSort) SortItems();

    m_iTableStartX = 0;
    m_iTableStartY = m_iHeaderHeight + 1;
    const int32_t count = m_ShownRows.Count();
    int32_t first = static_cast<int32_t>(RowsPerPage()) <= count ? m_pVertScrollBar->GetValue() : 0;
    if (first < 0) first = 0;
    const int32_t wide = GetWidth();
    // Cells end 8 pixels short of the scroll bar. In a 400-pixel list with an 18-pixel bar the
    // limit is 374, so a 100-pixel cell at x = 300 is cut to 74.
    const int32_t rightLimit = wide - (m_pVertScrollBar->IsShown() ? m_pVertScrollBar->GetWidth() : 0) - 8;
    const int32_t columns = GetColumnCount();
    ISurfaceService* surface = GetSurfaceService();
    Label* label = m_pCellLabel;

    bool stopped = false;
    for (int32_t row = first, drawn = 0; row < count && !stopped; ++row, ++drawn) {
        const int32_t itemID = m_ShownRows[row];
        int32_t x = 0;
        for (int32_t position = 0; position < columns; ++position) {
            PrepareCellLabel(itemID, position);
            ColumnButton* header = ColumnHeader(position);
            // DoLayout sets the headers' shown state. A hidden column is skipped before x advances
            // and so takes no room.
            if (!header->IsShown()) continue;
            const int32_t columnWide = header->GetWidth();
            const int32_t cellWide = Min(columnWide + x, rightLimit) - x;
            if (cellWide > 0) {
                if (label->GetParent() != this) label->Reparent(this);
                label->SetShown(true);
                label->SetRect(m_iTableStartX + x + kCellInsetX, m_iTableStartY + drawn * m_iRowHeight, cellWide,
                               m_iRowHeight - 1);
                label->Repaint();
                // The label has just been moved, so its placement is resolved before the clip
                // rectangle is read; otherwise the test below could see the previous cell's.
                label->ForceResolve();
                int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                label->GetClipRectangle(x0, y0, x1, y1);
                // With 20-pixel rows the label is 19 tall and is still drawn with 17 pixels
                // visible; at 16 painting ends. The break leaves the columns and the flag leaves
                // the rows.
                if (y1 - y0 < m_iRowHeight - kRowClipSlack) {
                    stopped = true;
                    break;
                }
                // The label is painted at once because the next cell sets it up anew.
                if (surface) surface->PaintTraverse(label->GetHandle());
            }
            x += columnWide;
        }
    }
    // The label is hidden after the last cell so that it does not stay on display as an ordinary
    // child.
    label->SetShown(false);

    if (count == 0) {
        TextImage* empty = m_pEmptyText.get();
        empty->SetImagePosition(m_iTableStartX + kEmptyTextX, m_iTableStartY + kEmptyTextY);
        empty->SetImageSize(wide - kEmptyTextX, m_iRowHeight);
        empty->Paint();
    }
}

// ---- Mouse and keys ----

void ListPanel::HandleMousePressed(int32_t code) {
    // Other buttons are ignored entirely and do not even take the focus.
    if (code != MOUSE_LEFT && code != MOUSE_RIGHT) return;
    IInputService* input = GetInputService();
    const int32_t count = m_ShownRows.Count();
    // Without shown rows the selection is left alone, but the focus request and the context-menu
    // message below still happen.
    if (count > 0) {
        int32_t cursorX = 0, cursorY = 0;
        if (input) input->GetCursorPos(cursorX, cursorY);
        int32_t row = -1, position = -1;
        GetCellAtPosition(cursorX, cursorY, row, position);
        // A press that hits no cell, below the rows or right of the columns, clears the selection.
        if (row < 0 || row >= count) {
            ClearSelection();
            Repaint();
        } else {
            const int32_t itemID = m_ShownRows[row];
            const bool control = ControlDown(input);
            if (code == MOUSE_RIGHT && IsItemSelected(itemID)) {
                // A right press keeps the selection it lands in.
            } else if (m_bCellSelectionMode) {
                // A control press on the one selected cell deselects it; any other press in cell
                // mode selects just the pressed cell.
                if (control && m_Selection.Count() == 1 && m_Selection[0] == itemID &&
                    m_iSelectedColumn == position) {
                    ClearSelection();
                    Repaint();
                } else {
                    SelectCell(itemID, position);
                }
            } else if (m_bMultipleSelection && ShiftDown(input)) {
                // The anchor is the last selected item's row. It may have
                // been hidden or removed since; the pressed row stands in.
                int32_t anchor = ItemIDExists(m_iLastSelectedItem) ? GetItemRow(m_iLastSelectedItem) : -1;
                if (anchor < 0 || anchor >= count) anchor = row;
                // This must follow the reading of the anchor, because ClearSelection resets
                // m_iLastSelectedItem to -1.
                if (!control) ClearSelection();
                const int32_t top = Min(anchor, row), bottom = Max(anchor, row);
                // Rows are added from top to bottom, so the last one added becomes the next
                // anchor. With the anchor at row 5 and a press on row 2 in a cleared selection,
                // rows 2 to 5 are added and row 5 is the anchor again.
                for (int32_t r = top; r <= bottom; ++r) {
                    const int32_t id = m_ShownRows[r];
                    // With control held the old selection remains, and this test keeps its ids
                    // from being repeated and reported a second time.
                    if (!IsItemSelected(id)) AddToSelection(id);
                }
            } else if (m_bMultipleSelection && control) {
                if (IsItemSelected(itemID)) {
                    // Deselecting posts no "ItemSelected", yet the item still becomes the anchor
                    // for the next shift press.
                    SelectionRemove(itemID);
                    m_iLastSelectedItem = itemID;
                    Repaint();
                } else {
                    AddToSelection(itemID);
                }
            } else {
                SelectOnly(itemID);
            }
        }
    }
    RequestFocus(0);
    // Posted once the selection is settled. The message carries the first selected id, which need
    // not be the pressed one when several are selected, or -1 when none is.
    if (code == MOUSE_RIGHT)
        PostActionMessage(new KeyValues("OpenContextMenu", "itemID", m_Selection.Count() > 0 ? m_Selection[0] : -1));
}

void ListPanel::HandleMouseDoublePressed(int32_t code) {
    // The press settles the selection first, so the Enter that follows from a left double press
    // applies to the item under the cursor.
    HandleMousePressed(code);
    if (code == MOUSE_LEFT && m_ShownRows.Count() > 0) HandleKeyCodeTyped(KEY_ENTER);
}

void ListPanel::HandleMouseWheeled(int32_t delta) {
    if (IsEditingCell()) {
        SendToParent(new KeyValues("MouseWheeled", "delta", delta));
        return;
    }
    // A positive delta scrolls towards the top: one notch at value 10 gives 7.
    m_pVertScrollBar->SetValue(m_pVertScrollBar->GetValue() - kWheelRows * delta);
}

void ListPanel::HandleKeyCodeTyped(int32_t code) {
    if (IsEditingCell()) {
        SendToParent(new KeyValues("KeyCodeTyped", "code", code));
        return;
    }
    const int32_t count = m_ShownRows.Count();
    if (count == 0) return;

    const int32_t first = GetFirstShownRow();
    const int32_t page = static_cast<int32_t>(RowsPerPage());
    // Movement starts from the last selected item's row, or from row 0 when there is no such item.
    int32_t selected = ItemIDExists(m_iLastSelectedItem) ? GetItemRow(m_iLastSelectedItem) : 0;
    if (selected < 0) selected = 0;  // selected but no longer shown
    int32_t column = m_iSelectedColumn;
    int32_t row = selected;

    switch (code) {
        case KEY_HOME:
            row = 0;
            break;
        case KEY_END:
            row = count - 1;
            break;
        case KEY_PAGEUP:
            // The first press goes to the top row on view, the next one a page further. With first
            // = 10 and page = 5, row 12 moves to 10, and row 10 moves to 6.
            row = selected <= first ? selected + 1 - page : first;
            break;
        case KEY_PAGEDOWN:
            // Mirrors page up: with first = 10 and page = 5, row 12 moves to 14, the last full row
            // on view, and row 14 moves on to 18.
            row = first + page - 1;
            if (row <= selected) row = selected + page - 1;
            break;
        case KEY_UP:
            row = selected - 1;
            break;
        case KEY_DOWN:
            row = selected + 1;
            break;
        case KEY_LEFT:
        case KEY_RIGHT:
            // Moving sideways needs a single selected cell to start from; otherwise the base class
            // gets the key.
            if (!m_bCellSelectionMode || m_Selection.Count() != 1 || column == -1) {
                Panel::HandleKeyCodeTyped(code);
                return;
            }
            column = code == KEY_LEFT ? Max(column - 1, 0) : Min(column + 1, GetColumnCount() - 1);
            break;
        default:
            Panel::HandleKeyCodeTyped(code);
            return;
    }

    // The cases above may overshoot either end, as when moving up from row 0 gives -1; the clamp
    // turns that into the nearest row.
    row = Max(0, Min(row, count - 1));
    const int32_t itemID = m_ShownRows[row];
    // Reselecting the same cell would post another "ItemSelected", so it is skipped unless a
    // selection of several items has to shrink to one.
    if (itemID != m_iLastSelectedItem || column != m_iSelectedColumn || m_Selection.Count() > 1)
        SelectCell(itemID, column);

    // Scrolls just far enough to show the row. With top = 10 and page = 5, row 8 sets the bar to
    // 8, and row 17 sets it to 13, which shows rows 13 to 17.
    if (RowsPerPage() < static_cast<float>(count)) {
        const int32_t top = m_pVertScrollBar->GetValue();
        if (row < top)
            m_pVertScrollBar->SetValue(row);
        else if (row >= top + page)
            m_pVertScrollBar->SetValue(row - page + 1);
    }
    ScheduleLayout();
}

// ---- Column resizing and the column-choice menu ----

void ListPanel::OnColumnResized(int32_t column, int32_t delta) {
    // The position arrives in a message: one outside the columns is ignored.
    Column* record = ColumnRecord(column);
    if (!record) return;
    // Tells the next layout to give any change in width to this column alone and to leave the
    // resizing columns as they are.
    m_iColumnDragged = column;
    ColumnButton* header = record->header;
    int32_t wide = header->GetWidth() + delta;
    wide = Max(record->minWidth, Min(wide, record->maxWidth));

    // The columns after it keep at least their minimums.
    int32_t minimumsAfter = 0;
    for (int32_t i = column + 1; i < GetColumnCount(); ++i) minimumsAfter += ColumnRecord(i)->minWidth;
    int32_t headerX = 0, headerY = 0;
    header->GetPosition(headerX, headerY);
    // For a 400-pixel list, a header at x = 100, 40 pixels of minimums after it and an 18-pixel
    // bar, the limit is 400 - 2 - 40 - 100 - 18 = 240. It is applied last and so wins over the
    // column's own minimum.
    const int32_t limit = GetWidth() - 2 - minimumsAfter - headerX - m_pVertScrollBar->GetWidth();
    if (wide > limit) wide = limit;

    header->SetWidth(wide);
    header->ScheduleLayout();
    ScheduleLayout();
    Repaint();
}

// Takes the widest of the header's content and the shown rows' texts, and passes the difference on
// as if it were a drag, so the limits of OnColumnResized hold here too. A widest text of 90 in a
// 60-pixel column gives a delta of 94 - 60 = 34. Image columns are ignored.
void ListPanel::OnResizeColumnToContents(int32_t column) {
    Column* record = ColumnRecord(column);
    if (!record || !record->textColumn) return;
    int32_t wide = 0, tall = 0;
    record->header->MeasureContent(wide, tall);
    char16_t text[kCellTextBytes / 2];
    // Borrows the text image used for painting, which is possible because PrepareCellLabel sets
    // its text anew for each text cell.
    TextImage* cellText = m_pCellText.get();
    for (int32_t row = 0; row < m_ShownRows.Count(); ++row) {
        CellText(m_ShownRows[row], column, text, static_cast<int32_t>(sizeof(text)));
        cellText->SetText(text);
        int32_t textWide = 0, textTall = 0;
        cellText->GetTextSize(textWide, textTall);
        wide = Max(wide, textWide);
    }
    wide += kFitPadding;
    OnColumnResized(column, wide - record->header->GetWidth());
}

void ListPanel::OnOpenColumnChoiceMenu() {
    if (!m_bColumnMenuEnabled) return;
    // One menu at a time: opening again replaces the last one rather than
    // leaving it among the list's children for good.
    if (Panel* previous = FromToolkitHandle(m_hColumnMenu)) previous->MarkForDeletion();

    auto* menu = new Menu(this, "ContextMenu");
    m_hColumnMenu = ToolkitHandleOf(menu->GetHandle());
    int32_t x = 0, y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
    menu->SetPosition(x, y);

    // Items carry display positions, which is what the toggle reads.
    char text[kMenuTextBytes];
    for (int32_t i = 0; i < GetColumnCount(); ++i) {
        // The buffer is reused for every column, so it is emptied first; a failed copy then gives
        // a blank entry rather than the previous column's name.
        text[0] = '\0';
        CopyHeaderText(i, text, static_cast<int32_t>(sizeof(text)));
        // The list itself is the target, so choosing an entry comes back as OnToggleColumnVisible
        // with this position.
        const int32_t id = menu->AddCheckableItem(text, new KeyValues("ToggleColumnVisible", "col", i), this);
        Column* column = ColumnRecord(i);
        if (!column->hidden) menu->SetItemChecked(id, true);
        if (column->cannotBeHidden) menu->SetItemEnabled(id, false);
    }
    menu->SetShown(true);
}

void ListPanel::OnToggleColumnVisible(int32_t col) {
    // The position arrives in a message: one outside the columns is ignored.
    if (col < 0 || col >= GetColumnCount()) return;
    SetColumnShown(col, !IsColumnShown(col));
}

// ---- Scheme and saved settings ----

void ListPanel::ApplyScheme(IScheme* scheme) {
    // The base class runs first so that the background and border set below are the ones that
    // remain.
    Panel::ApplyScheme(scheme);
    // The label's own scheme first, so the list's colours below stay.
    m_pCellLabel->ApplyPendingScheme();
    m_pCellLabel->ScheduleLayout(true);

    const Color background = LookupSchemeColor("ListPanel.BgColor", scheme);
    SetBackgroundColor(background);
    if (scheme) SetBorder(scheme->GetBorder("ButtonDepressedBorder"));
    m_pCellLabel->SetBackgroundColor(background);

    // Read before the three colours that follow, because they pass it to their own lookups.
    m_TextColor = LookupSchemeColor("ListPanel.TextColor", scheme);
    m_DisabledTextColor = LookupSchemeColor("ListPanel.DisabledTextColor", m_TextColor, scheme);
    m_SelectedTextColor = LookupSchemeColor("ListPanel.SelectedTextColor", m_TextColor, scheme);
    m_DisabledSelectedTextColor = LookupSchemeColor("ListPanel.DisabledSelectedTextColor", m_TextColor, scheme);
    m_SelectedBgColor = LookupSchemeColor("ListPanel.SelectedBgColor", scheme);
    m_SelectedOutOfFocusBgColor = LookupSchemeColor("ListPanel.SelectedOutOfFocusBgColor", scheme);
    m_pEmptyText->SetImageColor(LookupSchemeColor("ListPanel.EmptyListInfoTextColor", scheme));

    if (scheme) {
        const HFont font = scheme->GetFont("Default", IsProportional());
        // This also recomputes the row height. Without a scheme the fonts, the row height and the
        // border stay as they are.
        SetRowFont(font);
        m_pEmptyText->SetTextFont(font);
    }
}

// Restores what StoreUserValues wrote. Keys are built from display positions, so a saved setting
// belongs to a place in the order and not to a column's name.
void ListPanel::ApplyUserValues(KeyValues* values) {
    if (!values) return;
    char key[kUserKeyBytes];
    for (int32_t i = 0; i < GetColumnCount(); ++i) {
        // The record is a file the user can edit: only 0 and 1 switch a
        // column, and a width stays within the column's limits.
        V_FormatN(key, static_cast<int32_t>(sizeof(key)), "%d_hidden", static_cast<int>(i));
        // The default of -1 marks a missing key, which leaves the column's shown state unchanged.
        const int32_t hidden = values->GetInt(key, -1);
        if (hidden == 0)
            SetColumnShown(i, true);
        else if (hidden == 1)
            SetColumnShown(i, false);

        V_FormatN(key, static_cast<int32_t>(sizeof(key)), "%d_width", static_cast<int>(i));
        const int32_t width = values->GetInt(key, -1);
        // A missing or negative width is skipped. Others are clamped: with limits of 20 and 10000,
        // a saved 5 becomes 20.
        if (width >= 0) {
            Column* column = ColumnRecord(i);
            column->header->SetWidth(Max(column->minWidth, Min(width, column->maxWidth)));
        }
    }
    ScheduleLayout();
}

// Writes both keys for every column, hidden ones included, so a hidden column's width is kept for
// when it is shown again.
void ListPanel::StoreUserValues(KeyValues* values) {
    if (!values) return;
    char key[kUserKeyBytes];
    for (int32_t i = 0; i < GetColumnCount(); ++i) {
        Column* column = ColumnRecord(i);
        V_FormatN(key, static_cast<int32_t>(sizeof(key)), "%d_hidden", static_cast<int>(i));
        values->SetInt(key, column->hidden ? 1 : 0);
        V_FormatN(key, static_cast<int32_t>(sizeof(key)), "%d_width", static_cast<int>(i));
        values->SetInt(key, column->header->GetWidth());
    }
}

}  // namespace tessel
