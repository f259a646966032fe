// The combo box: a text entry with a drop-down list. Its items live in a
// menu that drops down below it, opened by a small arrow button at its right
// end. Choosing an item puts the item's text into the entry. An editable box
// also takes free typing; a non-editable one is a pick list in which a click
// anywhere opens the list and a typed letter jumps to the next item starting
// with it.
//
// Every item is a menu item whose command is "SetText" {"text"} aimed at the
// box, so choosing one is the same as the program setting that text.
#pragma once
#include <cstdint>

#include "tessel/button.h"
#include "tessel/textentry.h"

class KeyValues;

namespace tessel {

class Menu;

// The arrow button: the symbol font's "u" (a down arrow) on the scheme's
// combo box button colours.
class ComboBoxButton : public Button {
public:
    ComboBoxButton(Panel* parent, const char* name, const char* text);

    void ApplyScheme(IScheme* scheme) override;
    // While disabled, the scheme's disabled background instead of the
    // button's own.
    Color CurrentBgColor() override;
    // Tells the box: the box keeps its look while the list is open.
    void HandleCursorExited() override;

private:
    Color m_DisabledBg{0, 0, 0, 0};
};

class ComboBox : public TextEntry {
public:
    // The menu's placement numbering: below the box.
    static constexpr int32_t kOpenBelow = 3;
    // Item texts are compared over at most this many characters.
    static constexpr int32_t kMaxComparedChars = 254;
    // Bytes of the 8-bit menu label made from a wide item text.
    static constexpr int32_t kMaxLabelBytes = 128;

    // lines: items the drop-down shows at once; editable: whether the field
    // takes typing.
    ComboBox(Panel* parent, const char* name, int32_t lines, bool editable);
    ~ComboBox() override;

    // ---- Overridden operations ----
    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    void DoLayout() override;
    void Command(const char* command) override;
    void SetFocus() override;
    void KillFocus() override;
    void HandleCursorEntered() override;
    void HandleCursorExited() override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void HandleKeyTyped(int32_t unichar) override;
    void SetFont(HFont font) override;
    // The arrow button follows at once, not only at the next layout.
    void SetEnabled(bool state) override;
    // A "#" text is looked up as a localisation token. Only a change of
    // text posts "TextChanged" {"text"}; the drop-down closes either way.
    void SetText(const char16_t* text) override;
    using TextEntry::SetText;

    // ---- New virtual operations, in slot order ----
    // Hooks around the drop-down opening and closing.
    virtual void OnShowMenu() {}
    virtual void OnHideMenu() {}
    virtual void SetNumberOfVisibleItems(int32_t lines);
    // Adds an item and answers its id. The user data is copied; null keeps
    // none.
    virtual int32_t AddItem(const char16_t* text, const KeyValues* userData);
    virtual int32_t AddItem(const char* text, const KeyValues* userData);
    virtual int32_t GetItemCount();
    // New text and command for the item, and new user data when given.
    // False for an id that is not an item's.
    virtual bool UpdateItem(int32_t itemId, const char16_t* text, const KeyValues* userData);
    virtual bool UpdateItem(int32_t itemId, const char* text, const KeyValues* userData);
    virtual bool IsItemIDValid(int32_t itemId);
    virtual void SetItemEnabled(int32_t itemId, bool state);
    // By the item's name (its 8-bit text), without regard to case.
    virtual void SetItemEnabled(const char* itemName, bool state);
    // Keeps the later operations in their places in the table.
    virtual void ReservedSlot() {}
    virtual void SetDropDownButtonShown(bool state);
    virtual bool IsDropDownVisible();
    // The menu fires the item, whose "SetText" reaches the box.
    virtual void ActivateItem(int32_t itemId);
    // The previous menu is deleted later; the box becomes the new one's
    // parent.
    virtual void SetMenu(Menu* menu);
    virtual Menu* GetMenu() { return m_pDropDown; }
    // Hides the drop-down and opens it again, freshly laid out.
    virtual void ReopenMenu();
    virtual void HideMenu();
    // The menu closed itself: the focus and the button's look follow.
    virtual void OnMenuClose();
    // Opens the drop-down (the item matching the text highlighted), or
    // closes it when open.
    virtual void ToggleMenu();
    virtual void SetOpenDirection(int32_t direction) { m_nOpenDirection = direction; }
    virtual void OnMenuItemSelected();

    // ---- Forwarders to the menu ----
    void ActivateItemByRow(int32_t row);
    // -1 when no item is active.
    int32_t GetActiveItem();
    // The active item's data, owned by its menu item; null when none.
    KeyValues* GetActiveItemUserData();
    KeyValues* GetItemUserData(int32_t itemId);
    // The item's text, bounded and terminated; empty for an unknown id.
    void GetItemText(int32_t itemId, char* buffer, int32_t bytes);
    void GetItemText(int32_t itemId, char16_t* buffer, int32_t bytes);
    void DeleteAllItems();
    // The name the dialogs use.
    void RemoveAll() { DeleteAllItems(); }
    int32_t VisibleLines();
    ComboBoxButton* GetButton() { return m_pButton; }
    bool IsItemSelectedPending() const { return m_bItemSelected; }
    int32_t GetOpenDirection() const { return m_nOpenDirection; }

private:
    static const char* ComboBoxClassName() { return "ComboBox"; }
    // The "SetText" message: wide text, or 8-bit text widened on the way.
    void OnSetTextMessage(const char16_t* text) { SetText(text); }
    void OnActivateItemMessage(int32_t itemId) { ActivateItem(itemId); }
    // The row whose item text equals the entry's text; -1 when none.
    int32_t RowMatchingText();
    // Makes the item of the row the box's text and the menu's active item.
    void TakeRow(int32_t row);
    void PositionMenu();

    Menu* m_pDropDown = nullptr;          // child; marked for deletion with the box
    ComboBoxButton* m_pButton = nullptr;  // child; marked for deletion with the box
    bool m_bItemSelected = false;
    int32_t m_nOpenDirection = kOpenBelow;
    int32_t m_nOpenOffset = 0;
};

}  // namespace tessel
