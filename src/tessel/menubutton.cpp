/*
 * Toggles an attached menu from a button. SetMenu hides the menu, adopts it and keeps its handle;
 * after that Click opens or closes it, and HideMenu is the closing path shared by a second press,
 * a lost focus and the "MenuClose" message. Opening moves the focus into the menu, and KillFocus
 * relies on that to leave the menu open. GetMenu can give null, so its callers test the result.
 */
#include "tessel/menubutton.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/toolkit.h"

namespace tessel {

MenuButton::MenuButton(Panel* parent, const char* name, const char* text) : Button(parent, name, text) {
    // Virtual calls in a constructor stop at this class, so a derived class has to build its own
    // maps in its own constructor.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetUseCaptureMouse(false);
    SetActivation(ACTIVATE_ON_PRESSED);
}

MenuButton::~MenuButton() = default;

MessageMap* MenuButton::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("MenuButton");
        // Runs once, on the first call; the map is then shared by all buttons. The Button:: prefix
        // must stay, as an unqualified call would re-enter this initialiser.
        LinkMessageMap(m, Button::GetMessageMap(), &MenuButtonClassName);
        AddMessageBinding<&MenuButton::OnMenuClose>(m, "MenuClose");
        return m;
    }();
    return map;
}

AnimationVarMap* MenuButton::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("MenuButton");
        LinkAnimationMap(m, Button::GetAnimationMap(), &MenuButtonClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* MenuButton::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("MenuButton");
        LinkKeyBindingMap(m, Button::GetKeyBindingMap(), &MenuButtonClassName);
        return m;
    }();
    return map;
}

bool MenuButton::QueryValues(KeyValues* outputData) {
    if (outputData && V_CompareNoCase(outputData->GetName(), "CanBeDefaultButton") == 0) {
        outputData->SetInt("result", 0);
        return true;
    }
    return Button::QueryValues(outputData);
}

void MenuButton::SetMenu(Menu* menu) {
    // Cleared first, so passing null leaves the button without a menu and Click does nothing.
    m_hMenu = kInvalidToolkitHandle;
    if (!menu) return;
    menu->SetShown(false);
    menu->AddActionTarget(this);
    menu->Reparent(this);
    m_hMenu = ToolkitHandleOf(menu->GetHandle());
}

Menu* MenuButton::GetMenu() { return dynamic_cast<Menu*>(FromToolkitHandle(m_hMenu)); }

void MenuButton::Click() {
    Menu* menu = GetMenu();
    if (!menu) return;
    // Tested before IsEnabled, so a menu disabled while open can still be closed.
    if (menu->IsShown()) {
        HideMenu();
        return;
    }
    if (!menu->IsEnabled()) return;
    menu->RelayoutNow();
    menu->PlaceNextTo(this, m_nOpenDirection, m_nOpenOffset, false);
    MoveToFront();
    // The hook runs with the menu placed but not yet visible.
    OnMenuShown(menu);
    ForceDepressed(true);
    menu->SetShown(true);
    menu->RequestFocus(0);
}

void MenuButton::HideMenu() {
    Menu* menu = GetMenu();
    if (!menu) return;
    menu->SetShown(false);
    ForceDepressed(false);
    Repaint();
    // Runs even when the menu was already hidden, as KillFocus does not check; an override must
    // cope without a prior OnMenuShown.
    OnMenuHidden(menu);
}

void MenuButton::OnMenuClose() {
    HideMenu();
    PostActionMessage(new KeyValues("MenuClose"));
}

void MenuButton::KillFocus() {
    if (Menu* menu = GetMenu(); menu && !menu->HasFocus()) HideMenu();
    Button::KillFocus();
}

void MenuButton::HandleCursorEntered() {
    Button::HandleCursorEntered();
    if (Panel* parent = GetParent()) {
        IToolkitService* toolkit = GetToolkitService();
        // Posted without a sender: nothing of the toolkit answers it.
        if (toolkit)
            toolkit->PostMessage(parent->GetHandle(),
                                 new KeyValues("CursorEnteredMenuButton", "VPanel", static_cast<int32_t>(GetHandle())),
                                 0, 0.0f);
    }
}

void MenuButton::HandleKeyCodeTyped(int32_t code) {
    if (code == KEY_ENTER) {
        IInputService* input = GetInputService();
        bool modified = false;
        // With no input service no modifier is seen, and Enter counts as plain.
        for (int32_t key : {KEY_LSHIFT, KEY_RSHIFT, KEY_LALT, KEY_RALT, KEY_LCONTROL, KEY_RCONTROL})
            if (input && input->IsKeyDown(key)) modified = true;
        if (!modified) Click();
    }
    // Every code goes on as from a plain panel.
    Panel::HandleKeyCodeTyped(code);
}

}  // namespace tessel
