// A button that owns a menu and shows it beside itself when pressed: below
// by default (above when the screen has no room), or above. A second press,
// a selection or the menu losing the focus closes it; while it is open the
// button looks pressed. The button does not hold the mouse, so the release
// that follows the opening press can fire the item under the pointer. When
// the menu closes the button tells its own listeners "MenuClose".
#pragma once
#include <cstdint>

#include "tessel/button.h"

namespace tessel {

class Menu;

class MenuButton : public Button {
public:
    // Placement codes of the menu, as the menu's own placement takes them.
    enum : int32_t { OPEN_ABOVE = 2, OPEN_BELOW = 3 };

    MenuButton(Panel* parent, const char* name, const char* text);
    ~MenuButton() override;

    // ---- Overridden operations ----
    // Never a default button.
    bool QueryValues(KeyValues* outputData) override;
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    // Closes the menu unless the focus went into it.
    void KillFocus() override;
    void HandleCursorEntered() override;
    // Enter with no shift, alt or control key held opens or closes the menu.
    void HandleKeyCodeTyped(int32_t code) override;
    // Opens the menu, or closes an open one; the button's own command is
    // never sent.
    void Click() override;

    // ---- New virtual operations, in slot order ----
    virtual void OnMenuShown(Menu*) {}
    virtual void OnMenuHidden(Menu*) {}
    // Whether a separate drop arrow is drawn: this button has none.
    virtual bool HasDropArrow() { return false; }
    // Hides the menu, makes the button its listener and its parent. The
    // menu lives in the panel tree under the button from then on.
    virtual void SetMenu(Menu* menu);
    virtual void HideMenu();
    // The "MenuClose" handler.
    virtual void OnMenuClose();
    // Pixels handed to the menu's placement with the direction.
    virtual void SetOpenOffset(int32_t offset) { m_nOpenOffset = offset; }
    virtual void SetOpenDirection(int32_t direction) { m_nOpenDirection = direction; }

    Menu* GetMenu();
    int32_t GetOpenDirection() const { return m_nOpenDirection; }
    int32_t GetOpenOffset() const { return m_nOpenOffset; }

private:
    static const char* MenuButtonClassName() { return "MenuButton"; }

    // A handle rather than a pointer: whoever gave the menu may still delete it.
    ToolkitHandle m_hMenu = kInvalidToolkitHandle;
    int32_t m_nOpenDirection = OPEN_BELOW;
    int32_t m_nOpenOffset = 0;  // pixels
};

}  // namespace tessel
