// One entry of a menu: a button the menu arms while the pointer is over it,
// which fires when the mouse button is released over it, may carry a check
// box and may open a cascade menu beside it (marked by an arrow after its
// text). The item reports to its menu by messages: "CursorEnteredMenuItem"
// and "CursorExitedMenuItem" with "VPanel", "MenuItemSelected" with "panel"
// when it fires, "KeyModeSet"; the menu decides what is armed.
#pragma once
#include <cstdint>
#include <memory>

#include "tessel/button.h"

class KeyValues;

namespace tessel {

class Menu;
class MenuItemCheckImage;
class TextImage;

class MenuItem : public Button {
public:
    // Pixels between the check box and the item's left edge.
    static constexpr int32_t kCheckImageGap = 6;

    // The item is plain, checkable or cascading for its life; a cascading
    // item has no check box. The cascade menu becomes the item's child.
    MenuItem(Menu* parent, const char* name, const char* text, Menu* cascade = nullptr, bool checkable = false);
    MenuItem(Menu* parent, const char* name, const char16_t* text, Menu* cascade = nullptr,
             bool checkable = false);
    ~MenuItem() override;

    // ---- Overridden operations ----
    // Never a default button.
    bool QueryValues(KeyValues* outputData) override;
    MessageMap* GetMessageMap() override;
    // The menu's colours, the text inset, and the arrow or box in the
    // symbol font; then the menu lays itself out again.
    void ApplyScheme(IScheme* scheme) override;
    // The menu decides whether it closes.
    void KillFocus() override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleCursorEntered() override;
    void HandleCursorExited() override;
    void HandleKeyCodeReleased(int32_t code) override;
    void DoLayout() override;
    // Posts "MenuItemSelected" to the menu, sends the command and flips a
    // check mark; a cascading item only opens its menu, in key mode.
    void SendCommand() override;
    // No border in any state.
    IBorder* PickBorder(bool depressed, bool armed, bool selected, bool keyFocus) override;

    // ---- New virtual operations, in slot order ----
    virtual void ArmItem();
    virtual void DisarmItem();
    virtual void OnKeyModeSet();
    virtual void PrepareImages();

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
    // The arrow after a cascading item's text; null for other items.
    TextImage* GetCascadeArrow() const { return m_pCascadeArrow.get(); }

private:
    void Construct(Menu* cascade, bool checkable);
    static const char* MenuItemClassName() { return "MenuItem"; }
    // The menu's key mode.
    bool InKeyMode();

    Menu* m_pCascade = nullptr;  // a child panel: the panel tree deletes it with the item
    bool m_bCheckable = false;
    bool m_bChecked = false;
    std::unique_ptr<TextImage> m_pCascadeArrow;         // cascading items only
    std::unique_ptr<MenuItemCheckImage> m_pCheckImage;  // checkable items only
    KeyValues* m_pUserData = nullptr;                   // owned copy
    int32_t m_nArrowImageIndex = -1;                    // the arrow's place in the label's list
};

}  // namespace tessel
