// The multi-column list: a row of clickable column headers over rows of
// items. Each item is the list's own copy of a key-value tree whose keys are
// named after the columns; a cell shows the item's value under its column's
// name, as text or as an image of the list's image set.
//
// Sorting does no item comparisons of its own: every column keeps a sort
// index (a tree of the items ordered by the column's comparison) that is
// brought up to date as items are added or changed. A sort walks the primary
// and secondary columns' indexes once to give each shown item a rank and
// then orders the shown rows by those ranks.
//
// Columns live in a store of at most 255 records (8-bit index, 255 none).
// Two sequences of column indexes describe them: the display order (a
// column's "position" everywhere in the list is its place there) and the
// creation order, which only grows and numbers the items' sort-index
// references; a dropped column leaves 255 behind in it.
//
// Item ids are node indexes of the item store and are handed out again once
// an item is removed. The shown rows and the selection are arrays of ids.
//
// listpanel.cpp holds columns, items and sorting; listpanel_view.cpp holds
// layout, painting, selection, input and the saved column settings.
#pragma once
#include <cstdint>
#include <memory>

#include "lattice/utllinkedlist.h"
#include "lattice/utlrbtree.h"
#include "lattice/utlvector.h"
#include "tessel/button.h"
#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class IImage;
class ImageSet;
class Label;
class ListPanel;
class ScrollBar;
class TextImage;
struct ListPanelItem;

// Compares two items for one column: negative when item1 sorts before item2
// in ascending order, 0 when they are equal, positive otherwise.
using ListSortFunc = int32_t (*)(ListPanel* list, const ListPanelItem& item1, const ListPanelItem& item2);

// One entry of a column's sort index. The tie id is shared by entries that
// compared equal when one of them was inserted (0 = none); the ranking walk
// gives such entries one rank. The tree's comparison writes it, hence
// mutable.
struct ListSortEntry {
    ListPanelItem* item = nullptr;  // borrowed from the item store
    mutable int32_t tieId = 0;
};

using ListSortLess = bool (*)(const ListSortEntry& a, const ListSortEntry& b);
using ListSortIndex = CUtlRedBlackTree<ListSortEntry, int32_t, ListSortLess>;

// An item of the list, owned by the list.
struct ListPanelItem {
    ListPanelItem() = default;
    ListPanelItem(const ListPanelItem&) = delete;
    ListPanelItem& operator=(const ListPanelItem&) = delete;

    KeyValues* data = nullptr;      // owned deep copy of the caller's tree
    uint32_t userData = 0;          // free for the owner
    KeyValues* dragData = nullptr;  // owned; no list operation sets it
    bool hasImage = false;          // the data's "image" was non-zero
    int32_t image = 0;              // image-set index ("image")
    int32_t selectedImage = 0;      // image-set index ("imageSelected")
    IImage* icon = nullptr;         // "iconImage"; wins over both indexes
    // Per creation-order column: this item's node in that column's sort
    // index, -1 for none.
    CUtlVector<int32_t> sortIndexRefs;
    bool shown = true;              // among the shown rows
    int32_t primaryRank = 0;        // written by each sort; 0 before the first
    int32_t secondaryRank = 0;      // written while a secondary column is set
    int32_t id = -1;                // the item's id in the store
    // How many times the id appears in the selection (which may repeat an
    // id): membership without a scan of the selection array.
    int32_t selectedCount = 0;
};

// A column's clickable header. A right press asks the list for the
// column-choice menu; other presses behave as the button's.
class ColumnButton : public Button {
public:
    ColumnButton(ListPanel* list, const char* name, const char* text);

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void HandleMousePressed(int32_t code) override;

private:
    static const char* ClassName() { return "ColumnButton"; }
};

// The 8-pixel grab strip at a header's right edge. It reports drags to the
// list as "ColumnResized" and double presses as "ResizeColumnToContents".
// It keeps the position it was created with: inserting or dropping columns
// renumbers the headers' commands, not the handles.
class Dragger : public Panel {
public:
    // Cursor shape of the strip: the horizontal resize arrows.
    static constexpr int32_t kResizeCursor = 10;

    explicit Dragger(int32_t column);

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseReleased(int32_t code) override;
    void OnCursorMoved(int32_t x, int32_t y) override;

    // ---- Own virtual operations, in slot order ----
    virtual void SetMovable(bool state);

    int32_t GetColumn() const { return m_iDragger; }
    bool IsMovable() const { return m_bMovable; }
    bool IsDragging() const { return m_bDragging; }

private:
    static const char* ClassName() { return "Dragger"; }

    int32_t m_iDragger;         // display position at creation
    bool m_bDragging = false;
    int32_t m_iDragPos = 0;     // screen x at the last report
    bool m_bMovable = true;
};

class ListPanel : public Panel {
public:
    // Column flag bits (the flags of AddColumn).
    enum : int32_t {
        COLUMN_FIXEDSIZE = 0x01,          // the resize handle does not move
        COLUMN_RESIZEWITHWINDOW = 0x02,   // takes a share of the list's width changes
        COLUMN_IMAGE = 0x04,              // cells show an image, not text
        COLUMN_HIDDEN = 0x08,             // hidden from the start
        COLUMN_UNHIDABLE = 0x10,          // the shown state never changes
    };

    // Column widths a plain AddColumn allows, in pixels.
    static constexpr int32_t kDefaultMinWidth = 20;
    static constexpr int32_t kDefaultMaxWidth = 10000;
    // The store's index is 8-bit with 255 for none.
    static constexpr uint8_t kNoColumn = 255;
    static constexpr int32_t kMaxColumns = 255;
    static constexpr int32_t kInitialHeaderHeight = 20;
    static constexpr int32_t kInitialRowHeight = 20;
    // A header is made this tall before the first layout places it.
    static constexpr int32_t kInitialHeaderTall = 24;
    // Content alignment of headers and, at creation, of cells: west.
    static constexpr int32_t kCellAlignment = 3;
    // Bytes of the buffer a cell's text is read into for painting.
    static constexpr int32_t kCellTextBytes = 256;
    // Bytes of a header's text copied into the column-choice menu.
    static constexpr int32_t kMenuTextBytes = 128;

    ListPanel(Panel* parent, const char* name);
    ~ListPanel() override;

    // ---- Overridden panel operations ----
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    void ApplyScheme(IScheme* scheme) override;
    void ApplyUserValues(KeyValues* values) override;
    void StoreUserValues(KeyValues* values) override;
    bool HasUserValues() override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void Paint() override;
    void DoLayout() override;
    void FillDragData(KeyValues* message) override;

    // ---- Own virtual operations, in slot order ----
    // Columns: positions count from 0 in display order and must be below
    // the column count unless an operation says otherwise.
    virtual void AddColumn(int32_t position, const char* name, const char* text, int32_t width, int32_t flags);
    virtual void AddColumnWithLimits(int32_t position, const char* name, const char* text, int32_t width,
                                     int32_t minWidth, int32_t maxWidth, int32_t flags);
    virtual void DropColumn(int32_t position);
    // First display position whose header name matches without case; -1.
    virtual int32_t ColumnByName(const char* name);
    virtual void SetHeaderHeight(int32_t height);
    virtual void SetHeaderText(int32_t position, const char16_t* text);
    // A "#" token is localised.
    virtual void SetHeaderText(int32_t position, const char* text);
    // Needs the image set.
    virtual void SetHeaderImage(int32_t position, int32_t imageIndex);
    virtual void SetHeaderTooltip(int32_t position, const char* text);
    virtual void SetColumnAlignment(int32_t position, int32_t alignment);
    virtual int32_t GetColumnCount();
    // False for a position outside the columns; the copy is cut to `size`
    // bytes and always terminated.
    virtual bool CopyHeaderText(int32_t position, char* buffer, int32_t size);
    // Null restores the default comparison.
    virtual void SetColumnSortFunction(int32_t position, ListSortFunc func);
    // Stores the column without sorting.
    virtual void SetPrimarySortColumn(int32_t position);
    virtual void SortItems();
    virtual void EnableColumnSort(int32_t position, bool state);
    virtual void SetColumnShown(int32_t position, bool shown);
    virtual void SetColumnMenuEnabled(bool state);

    // Items. Invalid ids are ignored (results -1, 0 or null).
    virtual int32_t AddItem(const KeyValues* data, uint32_t userData, bool scrollToItem, bool sortSoon);
    // The number of shown rows.
    virtual int32_t GetItemCount();
    virtual KeyValues* ItemData(int32_t itemID);
    virtual int32_t FindItemByName(const char* name);
    virtual int32_t GetItemRow(int32_t itemID);
    virtual int32_t GetItemIDAtRow(int32_t row);
    virtual uint32_t ItemUserData(int32_t itemID);
    virtual ListPanelItem* GetItemRecord(int32_t itemID);
    virtual void SetItemUserData(int32_t itemID, uint32_t userData);
    virtual int32_t FindItemByUserData(uint32_t userData);
    // After the item's data changed in place; does not ask for a sort.
    virtual void ReindexItem(int32_t itemID);
    virtual void RemoveItem(int32_t itemID);
    virtual void RequestRelayout();
    virtual void ClearItems();
    virtual void RemoveAllItems();
    virtual void CellText(int32_t itemID, int32_t position, char16_t* buffer, int32_t bufferBytes);
    virtual IImage* CellImage(int32_t itemID, int32_t position);
    virtual int32_t FirstItemID();
    // No validity check: pass a live id.
    virtual int32_t NextItemID(int32_t itemID);
    virtual int32_t NoItemID();
    virtual bool ItemIDExists(int32_t itemID);
    virtual void SetItemShown(int32_t itemID, bool shown);
    virtual void MarkItemDisabled(int32_t itemID, bool disabled);
    virtual void SetRowFont(HFont font);
    virtual void SetImageSet(ImageSet* imageSet, bool deleteWhenDone);

    // Selection.
    virtual int32_t GetSelectedCount();
    virtual int32_t GetSelectedItemID(int32_t index);
    virtual void ClearSelection();
    virtual void AddToSelection(int32_t itemID);
    virtual void SelectOnly(int32_t itemID);
    virtual int32_t SelectedColumn();
    virtual void SetCellSelectionMode(bool state);
    virtual void SelectCell(int32_t itemID, int32_t position);
    // Screen coordinates; on false both outputs are -1.
    virtual bool GetCellAtPosition(int32_t x, int32_t y, int32_t& row, int32_t& position);
    virtual bool CellBounds(int32_t row, int32_t position, int32_t& x, int32_t& y, int32_t& wide, int32_t& tall);
    virtual void SetEmptyText(const char16_t* text);
    virtual void SetEmptyText(const char* text);
    virtual void BeginCellEdit(int32_t itemID, int32_t position, Panel* editor);
    virtual void EndCellEdit();
    virtual bool IsEditingCell();
    // "ResizeColumnToContents" {"column"}
    virtual void OnResizeColumnToContents(int32_t column);
    virtual Label* PrepareCellLabel(int32_t itemID, int32_t position);
    // "ScrollBarSliderMoved"
    virtual void OnSliderMoved();
    // "ColumnResized" {"column", "delta"}
    virtual void OnColumnResized(int32_t column, int32_t delta);
    // "SetSortColumn" {"column"}
    virtual void OnSetSortColumn(int32_t column);
    // "OpenColumnChoiceMenu"
    virtual void OnOpenColumnChoiceMenu();
    // "ToggleColumnVisible" {"col"}: a display position.
    virtual void OnToggleColumnVisible(int32_t col);
    virtual float RowsPerPage();
    virtual int32_t GetFirstShownRow();

    // ---- Non-virtual access ----
    // The store index of the column at a display position, kNoColumn outside.
    uint8_t ColumnAt(int32_t position) const;
    ColumnButton* ColumnHeader(int32_t position);
    Dragger* ColumnDragger(int32_t position);
    void GetColumnLimits(int32_t position, int32_t& minWidth, int32_t& maxWidth);
    bool IsColumnShown(int32_t position);
    bool IsTextColumn(int32_t position);
    int32_t ColumnAlignment(int32_t position);
    // Entries of the column's sort index, in traversal order (greatest item
    // first), written into `out`.
    void SortIndexEntries(int32_t position, CUtlVector<ListSortEntry>& out);
    int32_t CreationOrderCount() const { return m_CreationOrder.Count(); }
    int32_t GetSortColumn() const { return m_iSortColumn; }
    int32_t GetSecondarySortColumn() const { return m_iSortColumnSecondary; }
    bool IsSortAscending() const { return m_bSortAscending; }
    bool IsSecondarySortAscending() const { return m_bSortAscendingSecondary; }
    bool NeedsSort() const { return m_bNeedsSort; }
    bool IsColumnMenuEnabled() const { return m_bColumnMenuEnabled; }
    int32_t GetHeaderHeight() const { return m_iHeaderHeight; }
    int32_t GetRowHeight() const { return m_iRowHeight; }
    ImageSet* GetImageSet() const { return m_pImageSet; }
    ScrollBar* GetVerticalScrollBar() const { return m_pVertScrollBar; }
    Label* GetCellLabel() const { return m_pCellLabel; }
    TextImage* GetEmptyListText() const { return m_pEmptyText.get(); }
    int32_t GetLastSelectedItem() const { return m_iLastSelectedItem; }
    bool IsCellSelectionMode() const { return m_bCellSelectionMode; }
    bool IsMultipleSelection() const { return m_bMultipleSelection; }
    // Membership without a scan: the item's count in the selection.
    bool IsItemSelected(int32_t itemID);

    // The shared tie-id counter (tests); it wraps from the largest value back
    // to 1, so 0 keeps meaning "none".
    static int32_t NextTieId();
    static void SetTieCounterForTests(int32_t next);

protected:
    // Appends to the selection array and the membership counts; no message.
    void SelectionAppend(int32_t itemID);
    // Removes every occurrence of the id from the selection; no message.
    void SelectionRemove(int32_t itemID);
    // Empties the selection array and the membership counts.
    void SelectionClear();

private:
    struct Column {
        Column();
        Column(const Column&) = delete;
        Column& operator=(const Column&) = delete;

        ColumnButton* header = nullptr;  // a child panel
        int32_t minWidth = kDefaultMinWidth;   // pixels
        int32_t maxWidth = kDefaultMaxWidth;   // pixels
        bool resizesWithWindow = false;
        Dragger* resizer = nullptr;      // a child panel
        ListSortFunc sortFunc = nullptr; // null: the default comparison
        bool textColumn = true;
        bool hidden = false;
        bool cannotBeHidden = false;
        ListSortIndex sortIndex;
        int32_t alignment = kCellAlignment;
        // The panel tree may free a dying list's children before the list's
        // own destructor runs; these tell whether they are still there.
        ToolkitHandle headerHandle = kInvalidToolkitHandle;
        ToolkitHandle resizerHandle = kInvalidToolkitHandle;
    };

    static const char* ClassName() { return "ListPanel"; }
    Column* ColumnRecord(int32_t position);
    // Creation-order place of a store index, -1 when it has none.
    int32_t CreationPlace(uint8_t columnIndex) const;
    // Every header at display position i gets "SetSortColumn" {"column" = i}.
    void ResendHeaderCommands();
    // Points the shared comparison state at a column of this list.
    void SetComparisonState(Column& column);
    void IndexItem(ListPanelItem& item);
    void UnindexItem(ListPanelItem& item);
    void RebuildSortIndex(int32_t position);
    void FreeItem(ListPanelItem* item);
    void SortShownRows();

    // Columns.
    CUtlLinkedList<Column*, uint8_t> m_Columns;  // owned records
    CUtlVector<uint8_t> m_DisplayOrder;
    CUtlVector<uint8_t> m_CreationOrder;          // never shortened; 255 = dropped
    // Items.
    CUtlLinkedList<ListPanelItem*, int32_t> m_Items;  // owned records; node index = id
    CUtlVector<int32_t> m_ShownRows;                  // display order
    CUtlVector<int32_t> m_Selection;                  // in the order selected
    // Sort state.
    int32_t m_iSortColumn = -1;           // display position
    int32_t m_iSortColumnSecondary = -1;  // display position
    bool m_bSortAscending = true;
    bool m_bSortAscendingSecondary = true;
    bool m_bNeedsSort = false;
    // {rank, rank, id} per shown row, kept between sorts.
    struct RowKey {
        int32_t primary;
        int32_t secondary;
        int32_t id;
    };
    CUtlVector<RowKey> m_SortKeys;
    ImageSet* m_pImageSet = nullptr;  // owned when m_bDeleteImageSet
    bool m_bDeleteImageSet = false;
    int32_t m_iColumnDragged = -1;  // display position being resized, -1 none
    int32_t m_iHeaderHeight = kInitialHeaderHeight;  // pixels
    int32_t m_iRowHeight = kInitialRowHeight;        // pixels

    // View state.
    int32_t m_iTableStartX = 0;  // pixels, recomputed by paint and layout
    int32_t m_iTableStartY = kInitialHeaderHeight + 1;
    int32_t m_iLastAvailableWidth = 0;  // pixels, at the previous layout
    int32_t m_iLastSelectedItem = -1;   // anchor of range selection
    int32_t m_iSelectedColumn = -1;     // cell mode only
    bool m_bMultipleSelection = true;
    bool m_bCellSelectionMode = false;
    bool m_bColumnMenuEnabled = false;
    ToolkitHandle m_hEditor = kInvalidToolkitHandle;  // cell editor
    int32_t m_iEditorItem = -1;
    int32_t m_iEditorColumn = -1;  // display position
    Color m_TextColor{0, 0, 0, 0};
    Color m_DisabledTextColor{0, 0, 0, 0};
    Color m_SelectedTextColor{0, 0, 0, 0};
    Color m_DisabledSelectedTextColor{0, 0, 0, 0};
    ScrollBar* m_pHorizScrollBar = nullptr;  // child panel, never shown
    ScrollBar* m_pVertScrollBar = nullptr;   // child panel
    Label* m_pCellLabel = nullptr;           // child panel drawn for every cell
    std::unique_ptr<TextImage> m_pCellText;  // the text of the cell being drawn
    std::unique_ptr<TextImage> m_pEmptyText; // drawn while no row is shown
    ToolkitHandle m_hVertScrollBar = kInvalidToolkitHandle;
    ToolkitHandle m_hCellLabel = kInvalidToolkitHandle;
    // Backgrounds of selected cells, read with the scheme so painting does
    // not look them up per cell.
    Color m_SelectedBgColor{0, 0, 0, 0};
    Color m_SelectedOutOfFocusBgColor{0, 0, 0, 0};
    // The column-choice menu last opened; a new one replaces it.
    ToolkitHandle m_hColumnMenu = kInvalidToolkitHandle;
};

}  // namespace tessel
