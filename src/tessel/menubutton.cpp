#include "tessel/menubutton.h"

#include "lattice/keyvalues.h"
#include "tessel/menu.h"
#include "tessel/toolkit.h"

namespace tessel {

MenuButton::MenuButton(Panel* parent, const char* name, const char* text) : Button(parent, name, text) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
}

MenuButton::~MenuButton() = default;

MessageMap* MenuButton::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("MenuButton");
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

void MenuButton::SetMenu(Menu* menu) {
    m_hMenu = kInvalidToolkitHandle;
    if (!menu) return;
    menu->SetShown(false);
    menu->AddListener(this);
    menu->Reparent(this);
    m_hMenu = ToolkitHandleOf(menu->GetHandle());
}

Menu* MenuButton::GetMenu() { return static_cast<Menu*>(FromToolkitHandle(m_hMenu)); }

void MenuButton::OpenMenu() {
    Menu* menu = GetMenu();
    if (!menu) return;
    menu->PositionRelativeTo(this, 0, 0, true);
    SetSelectedState(true);
}

void MenuButton::HandleMousePressed(int32_t code) {
    if (!IsEnabled() || !AcceptsClickButton(code)) return;
    OpenMenu();
}

void MenuButton::OnMenuClose() {
    SetSelectedState(false);
    PostActionMessage(new KeyValues("MenuClose"));
}

}  // namespace tessel
