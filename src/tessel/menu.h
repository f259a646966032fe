// The toolkit's pop-up menu: a list of items (plain, checkable, cascading)
// with separators, a scroll bar when they do not fit, keyboard navigation
// with a key mode and type-ahead, cascades beside their items, and placement
// next to a reference panel, kept inside the workspace. Shown menus are on a
// module-wide list; a press outside all of them closes them all.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"
#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class MenuItem;
class ScrollBar;

// The thin line between two items.
class MenuSeparator : public Panel {
public:
    MenuSeparator(Panel* parent, const char* name);
    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void Paint() override;
};

class Menu : public Panel {
public:
    // Direction codes of PositionRelativeTo; any other places below.
    enum : int32_t { PLACE_ABOVE = 2, PLACE_AT_CURSOR = 4, PLACE_UNDER_PARENT = 5 };
    static constexpr int32_t kInvalidItemId = -1;
    static constexpr int32_t kDefaultItemHeight = 22;  // pixels, before proportional scaling
    static constexpr int32_t kSeparatorHeight = 3;     // pixels

    Menu(Panel* parent, const char* name);
    ~Menu() override;

    // ---- Panel overrides ----
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void SetShown(bool shown) override;
    void SetBackgroundColor(Color colour) override;
    void SetForegroundColor(Color colour) override;
    void ApplyScheme(IScheme* scheme) override;
    void Command(const char* command) override;
    void KillFocus() override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleMouseWheeled(int32_t delta) override;
    void HandleKeyCodePressed(int32_t code) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void HandleKeyTyped(int32_t unichar) override;
    void Paint() override;
    void DoLayout() override;

    // ---- The menu's operations ----
    virtual void PositionRelativeTo(Panel* reference, int32_t direction, int32_t extraY = 0, bool show = false);
    // Adopts a ready item; answers its id.
    virtual int32_t AddItem(MenuItem* item);
    int32_t AddItem(const char* name, const char* text, const char* command, Panel* target,
                    const KeyValues* userData = nullptr);
    int32_t AddItem(const char* name, const char16_t* text, const char* command, Panel* target,
                    const KeyValues* userData = nullptr);
    int32_t AddItem(const char* name, const char* text, KeyValues* message, Panel* target,
                    const KeyValues* userData = nullptr);
    int32_t AddItem(const char* name, const char16_t* text, KeyValues* message, Panel* target,
                    const KeyValues* userData = nullptr);
    int32_t AddItem(const char* text, const char* command, Panel* target, const KeyValues* userData = nullptr);
    int32_t AddItem(const char* text, KeyValues* message, Panel* target, const KeyValues* userData = nullptr);
    // The text is also the command.
    int32_t AddItem(const char* text, Panel* target, const KeyValues* userData = nullptr);
    int32_t AddCheckableItem(const char* name, const char* text, const char* command, Panel* target,
                             const KeyValues* userData = nullptr);
    int32_t AddCheckableItem(const char* name, const char16_t* text, const char* command, Panel* target,
                             const KeyValues* userData = nullptr);
    int32_t AddCheckableItem(const char* name, const char* text, KeyValues* message, Panel* target,
                             const KeyValues* userData = nullptr);
    int32_t AddCheckableItem(const char* name, const char16_t* text, KeyValues* message, Panel* target,
                             const KeyValues* userData = nullptr);
    int32_t AddCheckableItem(const char* text, const char* command, Panel* target,
                             const KeyValues* userData = nullptr);
    int32_t AddCheckableItem(const char* text, KeyValues* message, Panel* target, const KeyValues* userData = nullptr);
    int32_t AddCheckableItem(const char* text, Panel* target, const KeyValues* userData = nullptr);
    int32_t AddCascadingItem(const char* name, const char* text, const char* command, Panel* target, Menu* cascade,
                             const KeyValues* userData = nullptr);
    int32_t AddCascadingItem(const char* name, const char16_t* text, const char* command, Panel* target,
                             Menu* cascade, const KeyValues* userData = nullptr);
    int32_t AddCascadingItem(const char* name, const char* text, KeyValues* message, Panel* target, Menu* cascade,
                             const KeyValues* userData = nullptr);
    int32_t AddCascadingItem(const char* name, const char16_t* text, KeyValues* message, Panel* target,
                             Menu* cascade, const KeyValues* userData = nullptr);
    int32_t AddCascadingItem(const char* text, const char* command, Panel* target, Menu* cascade,
                             const KeyValues* userData = nullptr);
    int32_t AddCascadingItem(const char* text, KeyValues* message, Panel* target, Menu* cascade,
                             const KeyValues* userData = nullptr);
    int32_t AddCascadingItem(const char* text, Panel* target, Menu* cascade, const KeyValues* userData = nullptr);
    // New text and command message (owned by the item), and new user data
    // when given; an invalid id is ignored and the message released.
    virtual void UpdateItem(int32_t id, const char16_t* text, KeyValues* message, const KeyValues* userData = nullptr);
    virtual void UpdateItem(int32_t id, const char* text, KeyValues* message, const KeyValues* userData = nullptr);
    virtual void AddSeparator();
    virtual void InsertSeparatorAfter(int32_t id);
    // An id outside the display order, or a "before" id outside it, leaves
    // the item at the end of the order rather than dropping it.
    virtual void MoveItem(int32_t id, int32_t beforeId);
    virtual bool IsValidItemId(int32_t id);
    virtual int32_t GetInvalidItemId() { return kInvalidItemId; }
    virtual void SetItemEnabled(int32_t id, bool state);
    virtual void SetItemVisible(int32_t id, bool state);
    // Every item of that name (without case).
    virtual void SetItemEnabledByName(const char* name, bool state);
    virtual void SetItemVisibleByName(const char* name, bool state);
    virtual void FixWidth(int32_t wide);
    virtual void SetItemHeight(int32_t tall) { m_nItemHeight = tall; }
    virtual int32_t GetItemHeight() { return m_nItemHeight; }
    virtual void SetVisibleItemLimit(int32_t limit);
    virtual void ActivateItem(int32_t id);
    virtual void ActivateRow(int32_t row);
    virtual int32_t ActiveItemId() { return m_nActiveItem; }
    // Makes a valid item the active one without firing it.
    void SetActiveItemId(int32_t id) {
        if (IsValidItemId(id)) m_nActiveItem = id;
    }
    // -1 when no limit is set.
    int32_t GetVisibleItemLimit() const { return m_nVisibleLimit; }
    virtual int32_t GetItemCount() { return m_Items.Count(); }
    virtual int32_t GetItemIdAtRow(int32_t row);
    virtual void SetFont(HFont font);
    virtual void OnMenuItemSelected(Panel* item);
    virtual void ShowScrollBar();
    virtual void HideScrollBar();
    virtual void HandleSliderMoved();
    virtual void ApplyMenuBorder();
    virtual void FillVisibleItems(int32_t limit, int32_t height);
    virtual void HandleKeyModeSet();
    virtual void HandleItemEntered(int32_t handle);
    virtual void HandleItemExited(int32_t handle);

    MenuItem* GetItem(int32_t id);
    // A valid, enabled item's data (a cascading item's: its menu's active
    // item's); null otherwise.
    KeyValues* ItemUserData(int32_t id);
    // Empty for an invalid id.
    void GetItemText(int32_t id, char16_t* buffer, int32_t bytes);
    void SetItemChecked(int32_t id, bool state);
    void ClearItems();
    void HighlightItem(int32_t id);
    void HighlightAndScrollTo(int32_t id);
    void ClearHighlight();
    void MoveHighlight(int32_t step, int32_t depth = 0);
    void MeasureWidth();
    void RecalculateWidthAndLayout();
    // Closes every item's cascade but the one of `keep` (null: all).
    void CloseOtherCascades(MenuItem* keep);
    bool IsKeyMode() const { return m_bKeyMode; }
    // 1 in key mode, 0 in pointer mode.
    int32_t GetMenuMode() const { return m_bKeyMode ? 1 : 0; }
    // Turning key mode on tells the item above (a cascade's parent).
    void SetKeyboardMode(bool state);
    bool IsSubMenu();
    int32_t HighlightedItemId() const { return m_nHighlighted; }
    bool IsScrollBarShown() const { return m_bScrollBarShown; }
    ScrollBar* GetScrollBar() { return m_pScrollBar; }
    int32_t GetVisibleRowCount() const { return m_Visible.Count(); }
    int32_t GetMenuWidth() const { return m_nMenuWidth; }

    // The names other parts of the module use.
    void PlaceNextTo(Panel* reference, int32_t direction, int32_t extraY = 0, bool show = false) {
        PositionRelativeTo(reference, direction, extraY, show);
    }
    void OnKillFocus() { KillFocus(); }
    void RelayoutNow() { RecalculateWidthAndLayout(); }

    // Hides every open menu unless the press at the pointer lies in one of
    // them or in its parent; every panel's press handling calls this.
    static void CloseMenusOnPress(Panel* panel, int32_t code);
    static int32_t OpenMenuCount();

private:
    static const char* MenuClassName() { return "Menu"; }
    // The pointer came in a posted message and may be stale: it is only
    // compared with this menu's items and passed on, never followed.
    void OnItemSelectedMessage(void* item) { OnMenuItemSelected(static_cast<Panel*>(item)); }
    int32_t NewItem(const char* name, const char* text, const char16_t* wideText, KeyValues* message,
                    const char* command, Panel* target, Menu* cascade, bool checkable, const KeyValues* userData);
    int32_t RowOf(int32_t id) const;
    int32_t SeparatorAfter(int32_t id) const;
    int32_t IdOfHandle(PanelHandle handle);
    // The rows the scroll window covers: the limit when set, else the rows
    // shown now.
    int32_t ScrollWindow() const;
    void PositionAsSubMenu();
    void Workspace(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall);
    int32_t AvailableHeight();

    CUtlVector<MenuItem*> m_Items;  // children; the index is the item id
    CUtlVector<int32_t> m_Order;    // ids in display order
    CUtlVector<int32_t> m_Visible;  // ids laid out in the scroll window
    CUtlVector<int32_t> m_SeparatorAnchors;
    CUtlVector<MenuSeparator*> m_Separators;  // children, parallel to the anchors
    ScrollBar* m_pScrollBar = nullptr;        // child
    bool m_bScrollBarShown = false;
    int32_t m_nItemHeight = kDefaultItemHeight;
    int32_t m_nFixedWidth = 0;  // 0: from the items
    int32_t m_nVisibleLimit = -1;
    int32_t m_nMenuWidth = 0;
    bool m_bWidthStale = true;
    int32_t m_nHighlighted = kInvalidItemId;
    int32_t m_nActiveItem = 0;
    bool m_bKeyMode = false;
    int32_t m_nCheckInset = 0;
    int32_t m_nItemAlignment = 3;
    Color m_DividerColor{0, 0, 0, 0};
    HFont m_hFont = 0;
};

}  // namespace tessel
