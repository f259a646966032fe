// One entry of a menu: a button the menu arms while the pointer is over it,
// which fires when the mouse button is released over it, may carry a check
// mark and may open a cascade menu beside it. The item reports to its menu
// by messages: "CursorEnteredMenuItem" and "CursorExitedMenuItem" with
// "VPanel", "MenuItemSelected" with "panel" when it fires, "KeyModeSet".
//
// What the menu calls is here, and the check box in the symbol font; the
// cascade arrow and the item's own scheme colours wait.
#pragma once
#include <cstdint>
#include <memory>

#include "tessel/button.h"

class KeyValues;

namespace tessel {

class Menu;

class MenuItem : public Button {
public:
    // The item is plain, checkable or cascading for its life; a cascading
    // item has no check box. The cascade menu becomes the item's child.
    MenuItem(Menu* parent, const char* name, const char* text, Menu* cascade = nullptr, bool checkable = false);
    MenuItem(Menu* parent, const char* name, const char16_t* text, Menu* cascade = nullptr,
             bool checkable = false);
    ~MenuItem() override;

    MessageMap* GetMessageMap() override;
    // The button's, then the check box takes the symbol font.
    void ApplyScheme(IScheme* scheme) override;
    // Never a default button.
    bool QueryValues(KeyValues* outputData) override;
    void HandleCursorEntered() override;
    void HandleCursorExited() override;
    // Posts "MenuItemSelected" to the menu, sends the command and flips a
    // check mark; a cascading item only opens its menu, in key mode.
    void SendCommand() override;
    // No border in any state.
    IBorder* PickBorder(bool depressed, bool armed, bool selected, bool keyFocus) override;

    virtual void ArmItem();
    virtual void DisarmItem();
    virtual void OnKeyModeSet();

    void OpenCascadeMenu();
    void CloseCascadeMenu();
    bool IsCheckable() const { return m_bCheckable; }
    bool IsChecked() const { return m_bChecked; }
    // Ignored unless checkable.
    void SetChecked(bool state);
    bool HasCascadeMenu() const { return m_pCascade != nullptr; }
    Menu* GetCascadeMenu() const { return m_pCascade; }
    Menu* GetParentMenu();
    // Keeps a copy; null clears.
    void SetUserData(const KeyValues* data);
    // A cascading item answers its menu's active item's data.
    KeyValues* GetUserData();
    // 0 x 0 without a check box; its content size, 6 wider, otherwise.
    void GetCheckImageSize(int32_t& wide, int32_t& tall);

private:
    void Construct(Menu* cascade, bool checkable);
    static const char* MenuItemClassName() { return "MenuItem"; }
    // The menu's key mode.
    bool InKeyMode();

    Menu* m_pCascade = nullptr;  // a child panel: the panel tree deletes it with the item
    bool m_bCheckable = false;
    bool m_bChecked = false;
    class CheckImage;
    std::unique_ptr<CheckImage> m_pCheckImage;  // checkable items only
    KeyValues* m_pUserData = nullptr;          // owned copy
};

}  // namespace tessel
