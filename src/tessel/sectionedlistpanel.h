// The sectioned list: rows of items grouped into sections, each section with
// a header row and columns of its own. An item is a key-value record whose
// values, looked up by column name, fill the row's cells with text or with
// images from an image set. Items are ordered within their section by the
// section's comparison function, one item can be selected, the keys move the
// selection, and a vertical scroll bar appears when the rows do not fit. The
// owner may lay an edit panel of its own over one cell.
//
// Item IDs are node indexes of the item list, so an ID is handed out again
// once its item is removed. Rows are child panels: `RemoveAll` keeps them as
// spares and the next items reuse them.
#pragma once
#include <cstdint>
#include <memory>

#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"
#include "tessel/label.h"
#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class ImageSet;
class ScrollBar;
class SectionedListPanel;
class TextImage;

// Frees a key-value tree the list or a row owns.
struct KeyValuesDestroyer {
    void operator()(KeyValues* values) const;
};
using OwnedKeyValues = std::unique_ptr<KeyValues, KeyValuesDestroyer>;

// True when item a goes before item b.
using SectionSortFunc = bool (*)(SectionedListPanel* list, int32_t itemID1, int32_t itemID2);

// Column flags.
enum : int32_t {
    // The header shows, in this column, the image set's entry numbered by
    // the header record's int value under the column name.
    ColumnHeaderImage = 1,
    // Item cells show the image set's entry numbered by the item record's
    // int value under the column name; otherwise cells show text.
    ColumnImage = 2,
    // Unselected text uses the bright text colour.
    ColumnBright = 4,
    // The content starts half its own width right of the column's left edge.
    ColumnHalfIndent = 8,
    // The content is flush with the column's right edge; in the header it
    // also keeps the header text from spanning later columns.
    ColumnRightAligned = 16,
};

// A section's header row: one image per column, text or from the image set.
// The label's own text image takes no slot.
class CSectionHeader : public Label {
public:
    CSectionHeader(SectionedListPanel* list, const char* name, int32_t sectionID);
    CSectionHeader(SectionedListPanel* list, const char16_t* name, int32_t sectionID);
    ~CSectionHeader() override;

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void Paint() override;
    void DoLayout() override;

    // Takes ownership of the copy; null clears the record.
    void SetHeaderData(KeyValues* copy);
    KeyValues* GetHeaderData() const { return m_pData.get(); }
    void SetDividerColor(Color colour) { m_DividerColor = colour; }
    Color GetDividerColor() const { return m_DividerColor; }
    int32_t GetSectionID() const { return m_iSectionID; }

private:
    static const char* ClassName() { return "CSectionHeader"; }
    void Construct();
    void FreeTextImages();
    TextImage* OwnedTextImage(IImage* image);

    int32_t m_iSectionID;
    SectionedListPanel* m_pList;  // the parent
    OwnedKeyValues m_pData;
    Color m_DividerColor{0, 0, 0, 0};
    CUtlVector<TextImage*> m_TextImages;  // owned; the text columns' images
};

// One item's row.
class CItemButton : public Label {
public:
    CItemButton(SectionedListPanel* list, int32_t itemID);
    ~CItemButton() override;

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void SetFocus() override;
    void KillFocus() override;
    void PaintBackground() override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void DoLayout() override;

    // Marks the row selected or not; a selected row paints its background.
    virtual void SetRowColours(bool selected);

    // A new section drops the row's cell images; they are rebuilt by the
    // next layout.
    void AssignSection(int32_t sectionID);
    // Offset and width inside the row of a column's cell; columns without an
    // image take no room, and asking for one answers width 0.
    void ColumnRectangle(int32_t column, int32_t& x, int32_t& wide);

    // Takes ownership of the copy; null clears the record.
    void SetData(KeyValues* copy);
    KeyValues* GetData() const { return m_pData.get(); }
    int32_t GetID() const { return m_iID; }
    void SetID(int32_t id) { m_iID = id; }
    int32_t GetSectionID() const { return m_iSectionID; }
    bool IsSelected() const { return m_bSelected; }
    void SetOverrideColors(bool state) { m_bOverrideColors = state; }
    bool HasOverrideColors() const { return m_bOverrideColors; }

private:
    static const char* ClassName() { return "CItemButton"; }
    void FreeTextImages();
    TextImage* OwnedTextImage(IImage* image);
    // The row or a panel inside it holds the keyboard focus.
    bool FocusInside();

    SectionedListPanel* m_pList;  // the parent
    int32_t m_iID;
    int32_t m_iSectionID = -1;
    OwnedKeyValues m_pData;
    Color m_TextColor{0, 0, 0, 0};
    Color m_BgColor{0, 0, 0, 0};
    Color m_BrightTextColor{0, 0, 0, 0};
    Color m_SelectedTextColor{0, 0, 0, 0};
    Color m_OutOfFocusSelectedTextColor{0, 0, 0, 0};
    Color m_SelectedBgColor{0, 0, 0, 0};
    Color m_OutOfFocusSelectedBgColor{0, 0, 0, 0};
    CUtlVector<TextImage*> m_TextImages;  // owned; the text cells' images
    bool m_bSelected = false;
    bool m_bOverrideColors = false;  // the foreground colour set for this item wins
};

class SectionedListPanel : public Panel {
public:
    // Characters a column name and a header text keep, terminator excluded.
    static constexpr int32_t kColumnNameChars = 31;
    static constexpr int32_t kColumnTextChars = 63;
    // Rows of the default line spacing, in pixels.
    static constexpr int32_t kDefaultLineSpacing = 20;

    SectionedListPanel(Panel* parent, const char* name);
    ~SectionedListPanel() override;

    // ---- Own virtual operations, in slot order ----
    virtual void CreateSection(int32_t sectionID, const char16_t* name, SectionSortFunc sortFunc = nullptr);
    virtual void CreateSection(int32_t sectionID, const char* name, SectionSortFunc sortFunc = nullptr);
    virtual void ClearSections();
    // By position in the order the sections were added, not by ID.
    virtual void SetSectionTextColour(int32_t sectionIndex, Color colour);
    virtual void KeepSectionVisible(int32_t sectionIndex, bool visible);
    virtual bool AddSectionColumn(int32_t sectionID, const char* columnName, const char16_t* columnText,
                                  int32_t flags, int32_t width);
    // The text is tried as a localisation token first.
    virtual bool AddSectionColumn(int32_t sectionID, const char* columnName, const char* columnText, int32_t flags,
                                  int32_t width);
    virtual bool ChangeColumn(int32_t sectionID, const char* columnName, const char16_t* columnText);
    virtual bool SetSectionHeaderData(int32_t sectionID, KeyValues* data);
    virtual int32_t AddItem(int32_t sectionID, KeyValues* data);
    virtual bool ChangeItem(int32_t itemID, int32_t sectionID, KeyValues* data);
    virtual bool RemoveItem(int32_t itemID);
    virtual void ClearItems();
    virtual void RemoveAll();
    virtual void SetItemTextColour(int32_t itemID, Color colour);
    virtual int32_t SectionColumnCount(int32_t sectionID);
    virtual const char* SectionColumnName(int32_t sectionID, int32_t column);
    virtual const char16_t* SectionColumnText(int32_t sectionID, int32_t column);
    virtual int32_t SectionColumnFlags(int32_t sectionID, int32_t column);
    virtual int32_t SectionColumnWidth(int32_t sectionID, int32_t column);
    virtual int32_t GetSelectedItem();
    virtual void SetSelectedItem(int32_t itemID);
    virtual KeyValues* ItemData(int32_t itemID);
    virtual int32_t SectionOfItem(int32_t itemID);
    virtual void RefreshItem(int32_t itemID);
    virtual bool ItemExists(int32_t itemID);
    virtual int32_t LastItemId();
    virtual int32_t GetItemCount();
    virtual int32_t ItemAtRow(int32_t row);
    virtual bool CellBounds(int32_t itemID, int32_t column, int32_t& x, int32_t& y, int32_t& wide, int32_t& tall);
    virtual void BeginCellEdit(int32_t itemID, int32_t column, Panel* editPanel);
    virtual void EndCellEdit();
    virtual bool EditingCell();
    virtual void ShowVerticalScrollBar(bool allowed);
    virtual void GetContentSize(int32_t& wide, int32_t& tall);
    // The list never frees the set; the flag is kept for the owner.
    virtual void SetImageSet(ImageSet* imageSet, bool deleteOnDestroy);
    virtual void BringItemIntoView(int32_t itemID);
    virtual void HandleSliderMoved();

    // ---- Overridden panel operations ----
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    void ApplyScheme(IScheme* scheme) override;
    void ReadSettings(KeyValues* settings) override;
    void SetFocus() override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void DoLayout() override;
    void SetProportionalMode(bool state) override;

    // For the rows and headers.
    ImageSet* GetImageSet() const { return m_pImageSet; }
    bool ImageSetDeletedWithList() const { return m_bDeleteImageSet; }
    int32_t GetLineSpacing() const { return m_iLineSpacing; }
    ScrollBar* GetScrollBar() const { return m_pScrollBar; }
    // The header row's height, also the row estimate for paging.
    int32_t HeaderHeight();
    // Selects the row (null clears the selection) and reports the change.
    void SelectRow(CItemButton* row);
    CSectionHeader* SectionHeader(int32_t sectionIndex);
    int32_t SectionCount() const { return m_Sections.Count(); }

private:
    struct Column {
        char name[kColumnNameChars + 1];
        char16_t text[kColumnTextChars + 1];
        int32_t flags;
        int32_t width;  // pixels; negative: each cell's content width
    };
    struct Section {
        int32_t id;
        bool alwaysVisible;
        CSectionHeader* header;  // a child panel; goes with the panel tree
        CUtlVector<Column> columns;
        SectionSortFunc sortFunc;  // may be null: the adding order stands
    };

    static const char* ClassName() { return "SectionedListPanel"; }
    void AppendSection(int32_t sectionID, CSectionHeader* header, SectionSortFunc sortFunc);
    int32_t FindSectionIndex(int32_t sectionID) const;
    const Column* FindColumn(int32_t sectionID, int32_t column) const;
    CItemButton* Row(int32_t itemID);
    CItemButton* SelectedRow();
    // Position of the selected row in display order; -1 when nothing is
    // selected or the row is not shown in any section.
    int32_t SelectedPosition();
    int32_t CreateItemRow();
    void SortAgain();
    void PlaceRows();
    // Moves the selection by a page's worth of rows (direction -1 or +1).
    void PageSelection(int32_t start, int32_t direction);

    ToolkitHandle m_hSelectedItem = kInvalidToolkitHandle;
    CUtlVector<Section> m_Sections;
    CUtlLinkedList<CItemButton*, int32_t> m_Items;      // node index = item ID
    CUtlLinkedList<CItemButton*, int32_t> m_FreeItems;  // hidden rows for reuse
    CUtlVector<CItemButton*> m_SortedItems;              // display order
    ToolkitHandle m_hEditModePanel = kInvalidToolkitHandle;
    int32_t m_iEditModeItemID = 0;
    int32_t m_iEditModeColumn = 0;
    int32_t m_iContentHeight = 0;  // pixels, from the last row placement
    int32_t m_iPlacedScroll = 0;   // pixels scrolled at the last row placement
    int32_t m_iLineSpacing = kDefaultLineSpacing;  // pixels per item row
    ScrollBar* m_pScrollBar;  // a child panel; scrolls by pixels
    ImageSet* m_pImageSet = nullptr;  // borrowed
    bool m_bDeleteImageSet = false;
    bool m_bSortNeeded = false;
    bool m_bVerticalScrollbarAllowed = true;
};

}  // namespace tessel
