// A button that drops a menu down below itself when pressed. The menu
// becomes the button's child and reports to it; when the menu hides, the
// button tells its own listeners "MenuClose".
//
// Only what the frame's system-menu button needs is here: the menu's
// direction, the open-menu look and keyboard opening come later.
#pragma once
#include <cstdint>

#include "tessel/button.h"

namespace tessel {

class Menu;

class MenuButton : public Button {
public:
    MenuButton(Panel* parent, const char* name, const char* text);
    ~MenuButton() override;

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    // A press the button accepts opens the menu; it never clicks.
    void HandleMousePressed(int32_t code) override;
    void HandleMouseReleased(int32_t) override {}

    // ---- New virtual operations, in slot order ----
    // Hides the menu, makes the button its listener and its parent. The
    // menu lives in the panel tree under the button from then on.
    virtual void SetMenu(Menu* menu);
    virtual Menu* GetMenu();
    virtual void OpenMenu();
    // The "MenuClose" handler.
    virtual void OnMenuClose();

private:
    static const char* MenuButtonClassName() { return "MenuButton"; }

    ToolkitHandle m_hMenu = kInvalidToolkitHandle;  // the menu may be deleted by its parent
};

}  // namespace tessel
