/*
 * Runs one menu entry in one of three shapes: plain, checkable or cascading. Pointer events are
 * not acted on here but posted to the parent menu, and the bound "ArmItem" and "DisarmItem"
 * messages change the highlight. SendCommand branches on the shape: a cascading item can only open
 * its submenu, the others report the selection and send their command. The label's image list
 * holds plain pointers to an arrow or check box that the item owns, so they are put back at each
 * scheme change and taken out before the item dies.
 */
#include "tessel/menuitem.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/menu.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"

namespace tessel {

// The check box of a checkable item: in the symbol font "g" fills the box
// and "a" is the mark.
class MenuItemCheckImage : public TextImage {
public:
    // The box's size before the scheme gives it a font, in pixels.
    static constexpr int32_t kInitialWide = 20;
    static constexpr int32_t kInitialTall = 13;

    // Holds a reference to the item, which owns this image and so outlives it.
    explicit MenuItemCheckImage(MenuItem& item) : TextImage("g"), m_Item(item) {
        SetSize(kInitialWide, kInitialTall);
    }
    ~MenuItemCheckImage() override = default;

    // The item's state is read at each paint and never stored here, which is why SetChecked needs
    // nothing more than a repaint.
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
            // Drawn second so that it lies over the first copy, which shows one pixel to the right
            // and below: (1, 3) against (0, 2).
            PrintAt(surface, 0, 2, u'a', m_Item.GetDisabledFgColor2());
        }
    }

private:
    // Offsets count from the image's own position; the font must already be set on the surface.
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

// Shared by both constructors. The two fields must be set before PrepareImages, which reads them
// to choose the item's shape. As this runs during construction, a derived class's override of
// PrepareImages is not reached.
void MenuItem::Construct(Menu* cascade, bool checkable) {
    GetMessageMap();
    m_bCheckable = checkable;
    m_pCascade = cascade;
    SetActivation(ACTIVATE_ON_RELEASED_ANYWHERE);
    PrepareImages();
}

// The arrow and box are freed after this body but before Button's destructor runs, so without the
// removal the base would be left with dangling pointers.
MenuItem::~MenuItem() {
    // The label's list points at the arrow and the check box: empty it first.
    RemoveAllImages();
    if (m_pUserData) m_pUserData->Destroy();
}

MessageMap* MenuItem::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("MenuItem");
        LinkMessageMap(m, Button::GetMessageMap(), &MenuItemClassName);
        // PrepareImages makes the item a listener of its cascade, so a "MenuClose" from there
        // lands in KillFocus, which passes the matter to the parent menu.
        AddMessageBinding<&MenuItem::KillFocus>(m, "MenuClose");
        AddMessageBinding<&MenuItem::ArmItem>(m, "ArmItem");
        AddMessageBinding<&MenuItem::DisarmItem>(m, "DisarmItem");
        AddMessageBinding<&MenuItem::OnKeyModeSet>(m, "KeyModeSet");
        return m;
    }();
    return map;
}

void MenuItem::PrepareImages() {
    if (m_pCascade) {
        // A cascading item never carries a box, whatever it was made as.
        m_bCheckable = false;
        m_pCascade->Reparent(this);
        m_pCascadeArrow = std::make_unique<TextImage>(" 4");
        m_pCascade->AddActionTarget(this);
    } else if (m_bCheckable) {
        // Moves the text to place 1 to free place 0 for the box; ApplyScheme puts the box back at
        // the same place.
        SetTextImageIndex(1);
        m_pCheckImage = std::make_unique<MenuItemCheckImage>(*this);
        SetImageAtIndex(0, m_pCheckImage.get(), kCheckImageGap);
        m_bChecked = false;
    }
    SetBorderEnabled(false);
    SetUseCaptureMouse(false);
    SetContentAlignment(a_west);
}

void MenuItem::ApplyScheme(IScheme* scheme) {
    // Must come first: the colours read back below are the ones Button has just taken from the
    // scheme, and they stand in for missing menu colours.
    Button::ApplyScheme(scheme);
    const Color text = LookupSchemeColor("Menu.TextColor", GetForegroundColor(), scheme);
    const Color back = LookupSchemeColor("Menu.BgColor", GetBackgroundColor(), scheme);
    const Color armedText = LookupSchemeColor("Menu.ArmedTextColor", GetForegroundColor(), scheme);
    const Color armedBack = LookupSchemeColor("Menu.ArmedBgColor", GetBackgroundColor(), scheme);
    SetNormalColors(text, back);
    SetArmedColors(armedText, armedBack);
    SetDepressedColors(armedText, armedBack);
    const char* inset = scheme ? scheme->GetResourceString("Menu.TextInset") : nullptr;
    // A missing inset entry, or no scheme, gives an inset of 0.
    SetTextInset(inset ? V_ParseInt(inset) : 0, 0);
    if (m_pCascadeArrow) {
        if (scheme) m_pCascadeArrow->SetTextFont(scheme->GetFont("Marlett", IsProportional()));
        m_pCascadeArrow->ResizeToContent();
        // The label's scheme emptied the arrow's entry: fill the same one
        // again rather than adding another at each scheme change.
        if (m_nArrowImageIndex < 0)
            m_nArrowImageIndex = AddImage(m_pCascadeArrow.get(), 0);
        else
            SetImageAtIndex(m_nArrowImageIndex, m_pCascadeArrow.get(), 0);
    }
    if (m_pCheckImage) {
        if (scheme) m_pCheckImage->SetTextFont(scheme->GetFont("Marlett", IsProportional()));
        SetImageAtIndex(0, m_pCheckImage.get(), kCheckImageGap);
        m_pCheckImage->ResizeToContent();
    }
    // Fonts and inset may have changed the item's size, so the menu has to be laid out again.
    if (Menu* menu = GetParentMenu()) menu->RelayoutNow();
}

void MenuItem::DoLayout() {
    Button::DoLayout();
    // The arrow has a colour of its own, which has to be matched to the text's current state at
    // each layout.
    if (m_pCascadeArrow) m_pCascadeArrow->SetColor(GetStateFgColor());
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
    // Mode 1 is key mode; an item outside a menu is never in it.
    return menu && menu->GetMenuMode() == 1;
}

// ---- Pointer and keys ----

void MenuItem::HandleCursorEntered() {
    // Button's handler is deliberately not called, so entering does not arm the item by itself.
    if (Menu* menu = GetParentMenu())
        PostMessage(menu, new KeyValues("CursorEnteredMenuItem", "VPanel", static_cast<int32_t>(GetHandle())));
}

void MenuItem::HandleCursorExited() {
    if (Menu* menu = GetParentMenu())
        PostMessage(menu, new KeyValues("CursorExitedMenuItem", "VPanel", static_cast<int32_t>(GetHandle())));
}

void MenuItem::OnCursorMoved(int32_t x, int32_t y) {
    // In key mode the highlight sits elsewhere: the pointer takes it back.
    if (InKeyMode()) HandleCursorEntered();
    CallParent(new KeyValues("OnCursorMoved", "x", x, "y", y));
}

void MenuItem::HandleKeyCodeReleased(int32_t code) {
    // Stops the release before Button can act on it; items without a cascade pass it on in either
    // mode.
    if (InKeyMode() && m_pCascade) return;
    Button::HandleKeyCodeReleased(code);
}

void MenuItem::KillFocus() {
    if (Menu* menu = GetParentMenu()) menu->OnKillFocus();
}

void MenuItem::OnKeyModeSet() {
    if (Menu* menu = GetParentMenu()) PostMessage(menu, new KeyValues("KeyModeSet"));
}

// ---- Firing ----

void MenuItem::SendCommand() {
    if (m_pCascade) {
        // Outside key mode firing a cascading item does nothing, and no selection is reported.
        if (InKeyMode()) OpenCascadeMenu();
        return;
    }
    if (Menu* menu = GetParentMenu()) {
        KeyValues* message = new KeyValues("MenuItemSelected");
        message->SetPtr("panel", this);
        PostMessage(menu, message);
    }
    Button::SendCommand();
    // The flip comes last, so code that reads IsChecked while Button::SendCommand runs sees the
    // old state: an unchecked item still answers false there and turns true afterwards.
    if (m_bCheckable) SetChecked(!m_bChecked);
}

IBorder* MenuItem::PickBorder(bool, bool, bool, bool) { return nullptr; }

// ---- Arming and the cascade ----

void MenuItem::ArmItem() {
    Menu* menu = GetParentMenu();
    if (menu) menu->CloseOtherCascades(this);
    SetArmed(true);
    if (menu) menu->RelayoutNow();
    Repaint();
}

// Button's handler is named outright because the override here only posts to the menu. The test is
// for having a cascade, open or not; CloseCascadeMenu is what clears the highlight of such an
// item.
void MenuItem::DisarmItem() {
    // An item whose cascade is open stays lit.
    if (!m_pCascade) Button::HandleCursorExited();
    if (Menu* menu = GetParentMenu()) menu->RelayoutNow();
    Repaint();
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
    // Done even if the cascade was already hidden, so the highlight goes in both cases.
    SetArmed(false);
}

// ---- State ----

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
    // The call passes down through nested cascades until it reaches an item without one, and gives
    // null if some level has no active item. Data set on the cascading item itself is not
    // returned. The result stays owned by the item that holds it.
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
    // Before a font is set the box is 20 x 13, so the answer is 26 x 13.
    wide += kCheckImageGap;
}

}  // namespace tessel
