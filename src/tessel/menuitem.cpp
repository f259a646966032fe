#include "tessel/menuitem.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/menu.h"
#include "tessel/toolkit.h"

namespace tessel {

// The check box: in the symbol font "g" fills the box and "a" is the mark.
class MenuItem::CheckImage : public TextImage {
public:
    explicit CheckImage(MenuItem& item) : TextImage("g"), m_Item(item) {}
    void Paint() override {
        ISurfaceService* surface = GetSurfaceService();
        HFont font = GetTextFont();
        if (!surface || !font) return;
        surface->DrawSetTextFont(font);
        PrintAt(surface, 0, 0, u'g', m_Item.GetBackgroundColor());
        if (!m_Item.IsChecked()) return;
        if (m_Item.IsEnabled()) {
            PrintAt(surface, 0, 2, u'a', m_Item.GetStateFgColor());
        } else {
            // Etched, as the label's disabled text.
            PrintAt(surface, 1, 3, u'a', m_Item.GetDisabledFgColor1());
            PrintAt(surface, 0, 2, u'a', m_Item.GetDisabledFgColor2());
        }
    }

private:
    void PrintAt(ISurfaceService* surface, int32_t x, int32_t y, char16_t c, Color colour) {
        surface->DrawSetTextColor(colour);
        surface->DrawSetTextPos(m_nX + x, m_nY + y);
        surface->DrawUnicodeChar(c);
    }
    MenuItem& m_Item;
};

MenuItem::MenuItem(Menu* parent, const char* name, const char* text, Menu* cascade, bool checkable)
    : Button(parent, name, text) {
    Construct(cascade, checkable);
}

MenuItem::MenuItem(Menu* parent, const char* name, const char16_t* text, Menu* cascade, bool checkable)
    : Button(parent, name, text) {
    Construct(cascade, checkable);
}

void MenuItem::Construct(Menu* cascade, bool checkable) {
    GetMessageMap();
    m_pCascade = cascade;
    m_bCheckable = checkable && !cascade;
    SetActivation(ACTIVATE_ON_RELEASED_ANYWHERE);
    if (m_pCascade) {
        m_pCascade->Reparent(this);
        m_pCascade->AddActionTarget(this);
    } else if (m_bCheckable) {
        SetTextImageIndex(1);
        m_pCheckImage = std::make_unique<CheckImage>(*this);
        m_pCheckImage->SetSize(20, 13);
        SetImageAtIndex(0, m_pCheckImage.get(), 6);
    }
    SetUseCaptureMouse(false);
    SetContentAlignment(a_west);
}

MenuItem::~MenuItem() {
    // The label's list points at the check image: empty it first.
    RemoveAllImages();
    if (m_pUserData) m_pUserData->Destroy();
}

MessageMap* MenuItem::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("MenuItem");
        LinkMessageMap(m, Button::GetMessageMap(), &MenuItemClassName);
        AddMessageBinding<&MenuItem::ArmItem>(m, "ArmItem");
        AddMessageBinding<&MenuItem::DisarmItem>(m, "DisarmItem");
        AddMessageBinding<&MenuItem::OnKeyModeSet>(m, "KeyModeSet");
        return m;
    }();
    return map;
}

void MenuItem::ApplyScheme(IScheme* scheme) {
    Button::ApplyScheme(scheme);
    if (!m_pCheckImage) return;
    if (scheme) m_pCheckImage->SetTextFont(scheme->GetFont("Marlett", IsProportional()));
    // The label's scheme drops every image but the text: the box goes back.
    SetImageAtIndex(0, m_pCheckImage.get(), 6);
}

bool MenuItem::QueryValues(KeyValues* outputData) {
    if (outputData && V_CompareNoCase(outputData->GetName(), "CanBeDefaultButton") == 0) {
        outputData->SetInt("result", 0);
        return true;
    }
    return Button::QueryValues(outputData);
}

Menu* MenuItem::GetParentMenu() { return dynamic_cast<Menu*>(GetParent()); }

bool MenuItem::InKeyMode() {
    Menu* menu = GetParentMenu();
    return menu && menu->GetMenuMode() == 1;
}

void MenuItem::HandleCursorEntered() {
    if (Menu* menu = GetParentMenu())
        PostMessage(menu, new KeyValues("CursorEnteredMenuItem", "VPanel", static_cast<int32_t>(GetHandle())));
}

void MenuItem::HandleCursorExited() {
    if (Menu* menu = GetParentMenu())
        PostMessage(menu, new KeyValues("CursorExitedMenuItem", "VPanel", static_cast<int32_t>(GetHandle())));
}

void MenuItem::SendCommand() {
    if (m_pCascade) {
        if (InKeyMode()) OpenCascadeMenu();
        return;
    }
    if (Menu* menu = GetParentMenu()) {
        KeyValues* message = new KeyValues("MenuItemSelected");
        message->SetPtr("panel", this);
        PostMessage(menu, message);
    }
    Button::SendCommand();
    if (m_bCheckable) SetChecked(!m_bChecked);
}

IBorder* MenuItem::PickBorder(bool, bool, bool, bool) { return nullptr; }

void MenuItem::ArmItem() {
    Menu* menu = GetParentMenu();
    if (menu) menu->CloseOtherCascades(this);
    SetArmed(true);
    if (menu) menu->RelayoutNow();
    Repaint();
}

void MenuItem::DisarmItem() {
    // An item whose cascade is open stays lit.
    if (!m_pCascade) Button::HandleCursorExited();
    if (Menu* menu = GetParentMenu()) menu->RelayoutNow();
    Repaint();
}

void MenuItem::OnKeyModeSet() {
    if (Menu* menu = GetParentMenu()) PostMessage(menu, new KeyValues("KeyModeSet"));
}

void MenuItem::OpenCascadeMenu() {
    if (!m_pCascade) return;
    m_pCascade->RelayoutNow();
    m_pCascade->SetShown(true);
    ArmItem();
}

void MenuItem::CloseCascadeMenu() {
    if (!m_pCascade) return;
    if (m_pCascade->IsShown()) m_pCascade->SetShown(false);
    SetArmed(false);
}

void MenuItem::SetChecked(bool state) {
    if (!m_bCheckable) return;
    m_bChecked = state;
    Repaint();
}

void MenuItem::SetUserData(const KeyValues* data) {
    if (m_pUserData) m_pUserData->Destroy();
    m_pUserData = data ? data->Clone() : nullptr;
}

KeyValues* MenuItem::GetUserData() {
    if (m_pCascade) {
        MenuItem* active = m_pCascade->GetItem(m_pCascade->ActiveItemId());
        return active ? active->GetUserData() : nullptr;
    }
    return m_pUserData;
}

void MenuItem::GetCheckImageSize(int32_t& wide, int32_t& tall) {
    wide = tall = 0;
    if (!m_pCheckImage) return;
    // Until the scheme gives it a font the box keeps its made size.
    if (m_pCheckImage->GetTextFont()) m_pCheckImage->ResizeToContent();
    m_pCheckImage->GetSize(wide, tall);
    wide += 6;
}

}  // namespace tessel
