/*
 * Builds, lays out, places and drives a popup menu with cascades, separators and a scroll bar. An
 * item's id is its index in m_Items, while m_Order holds the ids in row order and m_Visible those
 * the last layout picked to place. Many changes only schedule a layout, and DoLayout then works
 * out scroll bar, rows, width and outer size from these lists. SetShown keeps a list of open menus
 * shared by all menus, which CloseMenusOnPress reads to close them on a press outside. Mouse and
 * key handlers move one highlight, and a choice in a cascade is passed up menu by menu.
 */
#include "tessel/menu.h"

#include <cwctype>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/keycode.h"
#include "tessel/menuitem.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

// Sections: the open-menu list; the separator; construction and maps;
// items; layout; placement; highlight and keys; messages and focus.

namespace tessel {

namespace {

// Pixels kept free below a menu: it never reaches the workspace's bottom.
constexpr int32_t kBottomMargin = 20;
// Items a menu may hold: ids are list indexes and must stay small.
constexpr int32_t kMaxItems = 4096;

const char* SeparatorClassName() { return "MenuSeparator"; }

// ---- The open-menu list ----

CUtlVector<PanelHandle>& OpenMenus() {
    // Made on first use and shared by every menu. It holds handles, not pointers, so an entry
    // whose panel is gone can be noticed at lookup. SetShown checks before it appends, so a menu
    // is listed once.
    static CUtlVector<PanelHandle> list;
    return list;
}

// Called on hiding and from the destructor. The walk runs backwards because removing an entry
// moves the later ones down, and a forward walk would step over one.
void ForgetOpenMenu(PanelHandle handle) {
    CUtlVector<PanelHandle>& list = OpenMenus();
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        if (list[i] == handle) list.RemoveRunAt(i, 1);
}

// A zero handle on either side gives false. Without that test, a cursor over no panel (0) would
// equal the parent handle of a menu without a parent (0) and count as a press inside it.
bool WithinOrSame(IPanelService* panels, PanelHandle panel, PanelHandle ancestor) {
    return panel && ancestor && (panel == ancestor || panels->HasParent(panel, ancestor));
}

}  // namespace

int32_t Menu::OpenMenuCount() { return OpenMenus().Count(); }

// Closes every open menu unless the press landed on one of them or on a menu's parent. One hit
// keeps them all open, so a press in a cascade does not close the menus it hangs from.
void Menu::CloseMenusOnPress(Panel*, int32_t) {
    CUtlVector<PanelHandle>& list = OpenMenus();
    if (list.Count() == 0) return;
    IInputService* input = GetInputService();
    IPanelService* panels = GetPanelService();
    ISurfaceService* surface = GetSurfaceService();
    if (!input || !panels || !surface) return;
    int32_t x = 0, y = 0;
    input->GetCursorPos(x, y);
    const PanelHandle root = surface->GetEmbeddedPanel();
    const PanelHandle under = root ? panels->IsWithinTraverse(root, x, y, true) : 0;
    bool hit = false;
    // Entries that no longer lead to a menu are dropped on the way, and going backwards keeps the
    // indexes still to be visited valid.
    for (int32_t i = list.Count() - 1; i >= 0; --i) {
        Menu* menu = dynamic_cast<Menu*>(Panel::FromHandle(list[i]));
        if (!menu) {
            list.RemoveRunAt(i, 1);
            continue;
        }
        // The parent counts as inside too, so a press on the panel that owns the menu is left for
        // that panel to handle and does not close the menu first.
        if (WithinOrSame(panels, under, menu->GetHandle()) || WithinOrSame(panels, under, menu->GetParentHandle()))
            hit = true;
    }
    if (hit) return;
    // Hiding takes each menu off the list; work on a copy.
    CUtlVector<PanelHandle> open;
    for (int32_t i = 0; i < list.Count(); ++i) open.Append(list[i]);
    // Emptied before the hiding starts, so the ForgetOpenMenu call made by each SetShown(false)
    // finds nothing left to remove.
    list.RemoveAll();
    // Each handle is looked up again at its turn, so one that no longer leads to a menu is passed
    // over.
    for (int32_t i = 0; i < open.Count(); ++i)
        if (Menu* menu = dynamic_cast<Menu*>(Panel::FromHandle(open[i]))) menu->SetShown(false);
}

// ---- The separator ----

MenuSeparator::MenuSeparator(Panel* parent, const char* name) : Panel(parent, name) {
    // The result is not needed here: the call makes sure the class's map exists from the first
    // separator on.
    GetMessageMap();
    SetContentPainted(true);
    SetBackgroundPainted(true);
    SetBorder(nullptr);
}

MessageMap* MenuSeparator::GetMessageMap() {
    // The lambda runs once, for the first separator made, and later calls return the same map. The
    // base map must be fetched with the Panel:: prefix: a plain call would enter this function
    // again while its static is still being set up.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("MenuSeparator");
        LinkMessageMap(m, Panel::GetMessageMap(), &SeparatorClassName);
        return m;
    }();
    return map;
}

// The base class goes first so that the menu colours set after it are the ones that stay.
void MenuSeparator::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    SetForegroundColor(LookupSchemeColor("Menu.SeparatorColor", Color(142, 142, 142, 255), scheme));
    SetBackgroundColor(LookupSchemeColor("Menu.BgColor", Color(0, 0, 0, 255), scheme));
}

void MenuSeparator::Paint() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    surface->DrawSetColor(GetForegroundColor());
    // A thin line that starts four pixels in from the left: a separator 100 wide gets the
    // rectangle from (4, 1) to (99, 2).
    surface->DrawFilledRect(4, 1, GetWidth() - 1, 2);
}

// ---- Construction and maps ----

Menu::Menu(Panel* parent, const char* name) : Panel(nullptr, name) {
    // These three calls build the class's maps when the first menu is made; for later menus they
    // just return what is there.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // The scroll bar has to exist before any layout or painting, since DoLayout, ShowScrollBar and
    // HideScrollBar use the pointer without a test. The menu registers as its action target, and
    // GetMessageMap binds the slider message to HandleSliderMoved.
    m_pScrollBar = new ScrollBar(this, "MenuScrollBar", true);
    m_pScrollBar->SetShown(false);
    m_pScrollBar->AddActionTarget(this);
    SetZOrder(1);
    SetShown(false);
    MakePopup(false, false);
    Reparent(parent);
    // The default height is scaled only for a proportional menu with a scheme service at hand.
    // SetFont replaces it later with a height taken from the font.
    m_nItemHeight = kDefaultItemHeight;
    if (IsProportional())
        if (ISchemeService* schemes = GetSchemeService())
            m_nItemHeight = schemes->GetProportionalScaledValueEx(GetScheme(), kDefaultItemHeight);
}

Menu::~Menu() {
    // Takes the handle off the shared list while it can still be asked for, as a menu may be
    // destroyed while open.
    ForgetOpenMenu(GetHandle());
    // The scroll bar, items and separators are children: the panel tree
    // deletes them.
}

MessageMap* Menu::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("Menu");
        LinkMessageMap(m, Panel::GetMessageMap(), &MenuClassName);
        using T = MessageParamType;
        // The message and parameter names must match what senders put in their KeyValues:
        // OnMenuItemSelected posts "MenuItemSelected" with a "panel" pointer, and
        // HandleKeyCodePressed posts "KeyModeSet".
        AddMessageBinding<&Menu::OnItemSelectedMessage>(m, "MenuItemSelected", T::Pointer, "panel");
        AddMessageBinding<&Menu::HandleSliderMoved>(m, "ScrollBarSliderMoved");
        AddMessageBinding<&Menu::HandleKeyModeSet>(m, "KeyModeSet");
        AddMessageBinding<&Menu::HandleItemEntered>(m, "CursorEnteredMenuItem", T::Int, "VPanel");
        AddMessageBinding<&Menu::HandleItemExited>(m, "CursorExitedMenuItem", T::Int, "VPanel");
        return m;
    }();
    return map;
}

AnimationVarMap* Menu::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("Menu");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &MenuClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* Menu::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("Menu");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &MenuClassName);
        return m;
    }();
    return map;
}

// ---- Items ----

int32_t Menu::AddItem(MenuItem* item) {
    if (!item || m_Items.Count() >= kMaxItems) return kInvalidItemId;
    item->Reparent(this);
    const int32_t id = m_Items.Append(item);
    m_Order.Append(id);
    ScheduleLayout();
    m_bWidthStale = true;
    item->SetContentAlignment(m_nItemAlignment);
    return id;
}

// The one place where all the text-based Add overloads end up. It takes charge of the message on
// every path: it is handed to the item, or destroyed here when the menu is full. A message wins
// over a command when both are given.
int32_t Menu::NewItem(const char* name, const char* text, const char16_t* wideText, KeyValues* message,
                      const char* command, Panel* target, Menu* cascade, bool checkable, const KeyValues* userData) {
    // Tested before the item is made, because AddItem would refuse it only after it had already
    // become a child of this menu.
    if (m_Items.Count() >= kMaxItems) {
        if (message) message->Destroy();
        return kInvalidItemId;
    }
    // A non-null wide text picks the wide constructor. That is why the wide overloads below turn
    // null into an empty string: passing null on would pick the narrow constructor, with a null
    // text as well.
    MenuItem* item = wideText ? new MenuItem(this, name, wideText, cascade, checkable)
                              : new MenuItem(this, name, text, cascade, checkable);
    if (m_hFont) item->SetTextFont(m_hFont);
    if (message)
        item->SetCommandMessage(message);
    else if (command)
        item->SetCommandText(command);
    if (target) item->AddActionTarget(target);
    if (userData) item->SetUserData(userData);
    return AddItem(item);
}

int32_t Menu::AddItem(const char* name, const char* text, const char* command, Panel* target,
                      const KeyValues* userData) {
    return NewItem(name, text, nullptr, nullptr, command, target, nullptr, false, userData);
}

int32_t Menu::AddItem(const char* name, const char16_t* text, const char* command, Panel* target,
                      const KeyValues* userData) {
    return NewItem(name, nullptr, text ? text : u"", nullptr, command, target, nullptr, false, userData);
}

int32_t Menu::AddItem(const char* name, const char* text, KeyValues* message, Panel* target,
                      const KeyValues* userData) {
    return NewItem(name, text, nullptr, message, nullptr, target, nullptr, false, userData);
}

int32_t Menu::AddItem(const char* name, const char16_t* text, KeyValues* message, Panel* target,
                      const KeyValues* userData) {
    return NewItem(name, nullptr, text ? text : u"", message, nullptr, target, nullptr, false, userData);
}

// Without a name of its own the item is named after its text, so the ByName methods find it by its
// label. The short checkable and cascading overloads do the same.
int32_t Menu::AddItem(const char* text, KeyValues* message, Panel* target, const KeyValues* userData) {
    return NewItem(text, text, nullptr, message, nullptr, target, nullptr, false, userData);
}

// The text serves three times here: as name, as label and as the command sent when the item is
// chosen.
int32_t Menu::AddItem(const char* text, Panel* target, const KeyValues* userData) {
    return NewItem(text, text, nullptr, nullptr, text, target, nullptr, false, userData);
}

int32_t Menu::AddItem(const char* text, const char* command, Panel* target, const KeyValues* userData) {
    return NewItem(text, text, nullptr, nullptr, command, target, nullptr, false, userData);
}

int32_t Menu::AddCheckableItem(const char* name, const char* text, const char* command, Panel* target,
                     const KeyValues* userData) {
    return NewItem(name, text, nullptr, nullptr, command, target, nullptr, true, userData);
}

int32_t Menu::AddCheckableItem(const char* name, const char16_t* text, const char* command, Panel* target,
                     const KeyValues* userData) {
    return NewItem(name, nullptr, text ? text : u"", nullptr, command, target, nullptr, true, userData);
}

int32_t Menu::AddCheckableItem(const char* name, const char* text, KeyValues* message, Panel* target,
                     const KeyValues* userData) {
    return NewItem(name, text, nullptr, message, nullptr, target, nullptr, true, userData);
}

int32_t Menu::AddCheckableItem(const char* name, const char16_t* text, KeyValues* message, Panel* target,
                     const KeyValues* userData) {
    return NewItem(name, nullptr, text ? text : u"", message, nullptr, target, nullptr, true, userData);
}

int32_t Menu::AddCheckableItem(const char* text, const char* command, Panel* target, const KeyValues* userData) {
    return NewItem(text, text, nullptr, nullptr, command, target, nullptr, true, userData);
}

int32_t Menu::AddCheckableItem(const char* text, KeyValues* message, Panel* target, const KeyValues* userData) {
    return NewItem(text, text, nullptr, message, nullptr, target, nullptr, true, userData);
}

int32_t Menu::AddCheckableItem(const char* text, Panel* target, const KeyValues* userData) {
    return NewItem(text, text, nullptr, nullptr, text, target, nullptr, true, userData);
}

int32_t Menu::AddCascadingItem(const char* name, const char* text, const char* command, Panel* target, Menu* cascade,
                     const KeyValues* userData) {
    return NewItem(name, text, nullptr, nullptr, command, target, cascade, false, userData);
}

int32_t Menu::AddCascadingItem(const char* name, const char16_t* text, const char* command, Panel* target, Menu* cascade,
                     const KeyValues* userData) {
    return NewItem(name, nullptr, text ? text : u"", nullptr, command, target, cascade, false, userData);
}

int32_t Menu::AddCascadingItem(const char* name, const char* text, KeyValues* message, Panel* target, Menu* cascade,
                     const KeyValues* userData) {
    return NewItem(name, text, nullptr, message, nullptr, target, cascade, false, userData);
}

int32_t Menu::AddCascadingItem(const char* name, const char16_t* text, KeyValues* message, Panel* target, Menu* cascade,
                     const KeyValues* userData) {
    return NewItem(name, nullptr, text ? text : u"", message, nullptr, target, cascade, false, userData);
}

int32_t Menu::AddCascadingItem(const char* text, const char* command, Panel* target, Menu* cascade, const KeyValues* userData) {
    return NewItem(text, text, nullptr, nullptr, command, target, cascade, false, userData);
}

int32_t Menu::AddCascadingItem(const char* text, KeyValues* message, Panel* target, Menu* cascade, const KeyValues* userData) {
    return NewItem(text, text, nullptr, message, nullptr, target, cascade, false, userData);
}

int32_t Menu::AddCascadingItem(const char* text, Panel* target, Menu* cascade, const KeyValues* userData) {
    return NewItem(text, text, nullptr, nullptr, text, target, cascade, false, userData);
}

// Takes charge of the message like NewItem does, so it is destroyed when the id is not valid. A
// null userData leaves the item's present data alone, while text and message are always passed on.
void Menu::UpdateItem(int32_t id, const char16_t* text, KeyValues* message, const KeyValues* userData) {
    MenuItem* item = GetItem(id);
    if (!item) {
        if (message) message->Destroy();
        return;
    }
    item->SetText(text);
    item->SetCommandMessage(message);
    if (userData) item->SetUserData(userData);
    m_bWidthStale = true;
}

void Menu::UpdateItem(int32_t id, const char* text, KeyValues* message, const KeyValues* userData) {
    MenuItem* item = GetItem(id);
    if (!item) {
        if (message) message->Destroy();
        return;
    }
    item->SetText(text);
    item->SetCommandMessage(message);
    if (userData) item->SetUserData(userData);
    m_bWidthStale = true;
}

// Anchors to the item added last, which need not be the last row once MoveItem has been used. In a
// menu without items the anchor is -1, which matches no row, so that separator is not shown.
void Menu::AddSeparator() { InsertSeparatorAfter(m_Items.Count() - 1); }

void Menu::InsertSeparatorAfter(int32_t id) {
    if (m_Separators.Count() >= kMaxItems) return;
    auto* separator = new MenuSeparator(this, "MenuSeparator");
    // The two lists run in parallel: entry n of one belongs to entry n of the other, so they must
    // grow and be cleared together. The anchor is an item id, not a row, so a separator follows
    // its item when rows are moved.
    m_SeparatorAnchors.Append(id);
    m_Separators.Append(separator);
}

void Menu::MoveItem(int32_t id, int32_t beforeId) {
    const int32_t from = RowOf(id);
    if (from < 0) return;
    // Taken out before the target row is looked up, so that row is already right for the shortened
    // list. With the order 0, 1, 2, 3, moving 0 before 3 leaves 1, 2, 3, finds row 2 and gives 1,
    // 2, 0, 3.
    m_Order.RemoveRunAt(from, 1);
    const int32_t to = RowOf(beforeId);
    // A "before" id not in the order would drop the item from the menu:
    // it goes to the end instead.
    if (to < 0)
        m_Order.Append(id);
    else
        m_Order.InsertCopyAt(to, id);
    ScheduleLayout();
}

// Every lookup by id goes through this test, so -1 or an id past the end turns into a null item
// and the setters below quietly do nothing.
bool Menu::IsValidItemId(int32_t id) { return id >= 0 && id < m_Items.Count() && m_Items[id]; }

MenuItem* Menu::GetItem(int32_t id) { return IsValidItemId(id) ? m_Items[id] : nullptr; }

void Menu::SetItemEnabled(int32_t id, bool state) {
    if (MenuItem* item = GetItem(id)) item->SetEnabled(state);
}

void Menu::SetItemVisible(int32_t id, bool state) {
    if (MenuItem* item = GetItem(id)) item->SetShown(state);
}

// Acts on every item with that name, ignoring case, and not just the first. A null name matches
// nothing.
void Menu::SetItemEnabledByName(const char* name, bool state) {
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i] && name && V_CompareNoCase(m_Items[i]->GetName(), name) == 0) m_Items[i]->SetEnabled(state);
}

void Menu::SetItemVisibleByName(const char* name, bool state) {
    for (int32_t i = 0; i < m_Items.Count(); ++i) {
        if (!m_Items[i] || !name || V_CompareNoCase(m_Items[i]->GetName(), name) != 0) continue;
        m_Items[i]->SetShown(state);
        ScheduleLayout();
    }
}

// A disabled item gives null, just as an unknown id does, so callers cannot tell the two apart.
KeyValues* Menu::ItemUserData(int32_t id) {
    MenuItem* item = GetItem(id);
    return item && item->IsEnabled() ? item->GetUserData() : nullptr;
}

// The size is in bytes, not characters. The buffer is emptied first, so an unknown id yields an
// empty string; a buffer too small for one character is left untouched.
void Menu::GetItemText(int32_t id, char16_t* buffer, int32_t bytes) {
    if (!buffer || bytes < static_cast<int32_t>(sizeof(char16_t))) return;
    buffer[0] = u'\0';
    if (MenuItem* item = GetItem(id)) item->GetText(buffer, bytes);
}

void Menu::SetItemChecked(int32_t id, bool state) {
    if (MenuItem* item = GetItem(id)) item->SetChecked(state);
}

void Menu::FixWidth(int32_t wide) {
    m_nFixedWidth = wide;
    ScheduleLayout();
}

void Menu::SetVisibleItemLimit(int32_t limit) {
    m_nVisibleLimit = limit;
    ScheduleLayout();
}

// Fires the item's action signal and then records it as the active item. Disabled items and
// unknown ids do nothing, which the Enter and Right keys rely on.
void Menu::ActivateItem(int32_t id) {
    MenuItem* item = GetItem(id);
    if (!item || !item->IsEnabled()) return;
    item->FireActionSignal();
    m_nActiveItem = id;
}

void Menu::ActivateRow(int32_t row) {
    if (row >= 0 && row < m_Order.Count()) ActivateItem(m_Order[row]);
}

int32_t Menu::GetItemIdAtRow(int32_t row) { return row >= 0 && row < m_Order.Count() ? m_Order[row] : -1; }

// The row height becomes the font's height plus two pixels, so a font 14 tall gives rows of 16. A
// null font keeps the height in use. Items already in the menu get the font at the next DoLayout.
void Menu::SetFont(HFont font) {
    m_hFont = font;
    if (font)
        if (ISurfaceService* surface = GetSurfaceService()) m_nItemHeight = surface->GetFontTall(font) + 2;
    ScheduleLayout();
}

// The panels are only marked for deletion, so the lists are emptied at once to keep later calls
// away from them. Ids start again from 0 afterwards, so an id kept from before may name a
// different item.
void Menu::ClearItems() {
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i]) m_Items[i]->MarkForDeletion();
    for (int32_t i = 0; i < m_Separators.Count(); ++i) m_Separators[i]->MarkForDeletion();
    m_Items.RemoveAll();
    m_Order.RemoveAll();
    m_Visible.RemoveAll();
    m_SeparatorAnchors.RemoveAll();
    m_Separators.RemoveAll();
    m_nHighlighted = kInvalidItemId;
    ScheduleLayout();
}

// Turns an id into its row, the reverse of GetItemIdAtRow. The result is -1 for an id that is not
// in the order, and MoveHighlight counts on that when nothing is highlighted.
int32_t Menu::RowOf(int32_t id) const {
    for (int32_t i = 0; i < m_Order.Count(); ++i)
        if (m_Order[i] == id) return i;
    return -1;
}

// Returns an index into m_Separators, not an id. When two separators share an anchor only the
// first is found, so the second stays hidden.
int32_t Menu::SeparatorAfter(int32_t id) const {
    for (int32_t i = 0; i < m_SeparatorAnchors.Count(); ++i)
        if (m_SeparatorAnchors[i] == id) return i;
    return -1;
}

int32_t Menu::IdOfHandle(PanelHandle handle) {
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i] && m_Items[i]->GetHandle() == handle) return i;
    return kInvalidItemId;
}

// A null keep closes the cascades of all items, as hiding the menu and moving the slider do.
void Menu::CloseOtherCascades(MenuItem* keep) {
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i] && m_Items[i] != keep) m_Items[i]->CloseCascadeMenu();
}

// A menu is a cascade exactly when its parent is a MenuItem. Placement, the Left key, selection
// and focus handling all branch on this.
bool Menu::IsSubMenu() { return dynamic_cast<MenuItem*>(GetParent()) != nullptr; }

// ---- Layout ----

void Menu::Workspace(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) {
    x = y = wide = tall = 0;
    if (ISurfaceService* surface = GetSurfaceService()) surface->GetWorkspaceBounds(x, y, wide, tall);
}

// The tallest a menu may be. A workspace 600 tall with insets of 2 at top and bottom leaves 600 -
// 2 - 2 - 20 = 576.
int32_t Menu::AvailableHeight() {
    int32_t wx, wy, ww, wh, left, top, right, bottom;
    Workspace(wx, wy, ww, wh);
    GetInsets(left, top, right, bottom);
    return wh - top - bottom - kBottomMargin;
}

// Does nothing until the width is marked stale. The widest item plus eight pixels counts, hidden
// items included: contents 90 and 120 wide give 128. With a fixed width the result stays 0 and
// DoLayout sets the real value.
void Menu::MeasureWidth() {
    if (!m_bWidthStale) return;
    m_nMenuWidth = 0;
    if (!m_nFixedWidth) {
        for (int32_t i = 0; i < m_Items.Count(); ++i) {
            if (!m_Items[i]) continue;
            int32_t wide = 0, tall = 0;
            m_Items[i]->MeasureContent(wide, tall);
            if (wide + 8 > m_nMenuWidth) m_nMenuWidth = wide + 8;
        }
    }
    m_bWidthStale = false;
}

// Lays out at once instead of scheduling it, so the size can be read straight after the call.
void Menu::RecalculateWidthAndLayout() {
    m_bWidthStale = true;
    MeasureWidth();
    DoLayout();
}

void Menu::ShowScrollBar() {
    m_pScrollBar->SetShown(true);
    // This flag, not the bar's own state, is what layout, painting and the key and wheel handlers
    // test, so both must change together.
    m_bScrollBarShown = true;
}

void Menu::HideScrollBar() {
    m_pScrollBar->SetShown(false);
    m_bScrollBarShown = false;
}

void Menu::ApplyMenuBorder() {
    ISchemeService* schemes = GetSchemeService();
    IScheme* scheme = schemes ? schemes->GetIScheme(GetScheme()) : nullptr;
    if (!scheme) return;
    if (IBorder* border = scheme->GetBorder("MenuBorder")) SetBorder(border);
}

// Picks the rows that fit from the scroll position down and stores their ids in m_Visible,
// stopping at the item limit (0 or less means none) or at the height. Placing them is left to
// DoLayout.
void Menu::FillVisibleItems(int32_t limit, int32_t height) {
    // Items are shrunk to nothing rather than hidden, because IsShown records whether the caller
    // wants the item. Rows that are not picked keep zero height; DoLayout gives the others their
    // height back.
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i]) m_Items[i]->SetRect(0, 0, 0, 0);
    for (int32_t i = 0; i < m_Separators.Count(); ++i) m_Separators[i]->SetShown(false);
    m_Visible.RemoveAll();
    int32_t sum = 0;
    // The scroll value is an index into m_Order, so hidden rows count as scroll positions even
    // though they take no space.
    for (int32_t row = m_pScrollBar->GetValue(); row >= 0 && row < m_Order.Count(); ++row) {
        MenuItem* item = GetItem(m_Order[row]);
        if (!item || !item->IsShown()) continue;
        sum += m_nItemHeight + (SeparatorAfter(m_Order[row]) >= 0 ? kSeparatorHeight : 0);
        // With rows of 22 and a height of 576, 26 rows add up to 572 and fit; the 27th would make
        // 594 and ends the list.
        if (sum > height || (limit > 0 && m_Visible.Count() >= limit)) break;
        m_Visible.Append(m_Order[row]);
    }
}

void Menu::DoLayout() {
    // The border first: the insets below are the scheme border's, so a menu
    // laid out for the first time is measured and placed at its final size.
    ApplyMenuBorder();
    int32_t left, top, right, bottom;
    GetInsets(left, top, right, bottom);
    int32_t wx, wy, ww, wh;
    Workspace(wx, wy, ww, wh);
    const int32_t available = wh - top - bottom - kBottomMargin;

    // Adds up what the menu would need with every shown row in place, which decides whether a
    // scroll bar is wanted. With 576 available, insets of 4 and rows of 22, 25 rows need 554 and
    // go without a bar; 26 need exactly 576 and get one.
    int32_t fullHeight = top + bottom, visibleCount = 0;
    for (int32_t row = 0; row < m_Order.Count(); ++row) {
        MenuItem* item = GetItem(m_Order[row]);
        if (!item || !item->IsShown()) continue;
        ++visibleCount;
        fullHeight += m_nItemHeight + (SeparatorAfter(m_Order[row]) >= 0 ? kSeparatorHeight : 0);
    }
    if ((m_nVisibleLimit > 0 && m_nVisibleLimit < visibleCount) || fullHeight >= available) {
        ShowScrollBar();
        // When only the item limit asked for the bar, all rows would fit and the limit alone cuts
        // the list. Otherwise the available height does.
        FillVisibleItems(m_nVisibleLimit, fullHeight < available ? fullHeight : available);
    } else {
        HideScrollBar();
        m_Visible.RemoveAll();
        for (int32_t row = 0; row < m_Order.Count(); ++row)
            if (MenuItem* item = GetItem(m_Order[row]); item && item->IsShown()) m_Visible.Append(m_Order[row]);
        for (int32_t i = 0; i < m_Separators.Count(); ++i) m_Separators[i]->SetShown(false);
    }
    const int32_t barWide = m_bScrollBarShown ? m_pScrollBar->GetWidth() : 0;
    const int32_t rowWide = GetWidth() - barWide;

    int32_t y = 0, used = top + bottom;
    // Stacks the picked rows from the top. y is the position inside the menu, while used also
    // counts the insets, so that the total can be held against the available height.
    for (int32_t i = 0; i < m_Visible.Count(); ++i) {
        MenuItem* item = GetItem(m_Visible[i]);
        if (!item || !item->IsShown()) continue;
        if (used >= available) break;
        if (m_hFont) item->SetTextFont(m_hFont);
        item->SetPosition(0, y);
        item->SetHeight(m_nItemHeight);
        y += m_nItemHeight;
        used += m_nItemHeight;
        // Without a check mark in the menu an item keeps the scheme's inset.
        if (!item->IsCheckable()) {
            // ApplyScheme has set this to the width of the widest check image, so plain items are
            // pushed in by that much.
            if (m_nCheckInset > 0) item->SetTextInset(m_nCheckInset, 0);
        } else {
            item->SetTextInset(0, 0);
        }
        const int32_t separator = SeparatorAfter(m_Visible[i]);
        if (separator >= 0) {
            m_Separators[separator]->SetShown(true);
            m_Separators[separator]->SetRect(0, y, rowWide, kSeparatorHeight);
            y += kSeparatorHeight;
            used += kSeparatorHeight;
        }
    }

    // A fixed width is the outer width, so the bar is taken out here and added again below. With
    // 200 fixed and a bar of 16, m_nMenuWidth is 184 and the menu ends up 200 wide. A measured
    // width works the other way: 128 grows to 144.
    if (m_nFixedWidth) {
        m_nMenuWidth = m_nFixedWidth - barWide;
    } else {
        m_bWidthStale = true;
        MeasureWidth();
    }
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i]) m_Items[i]->SetWidth(m_nMenuWidth - left - right);

    int32_t wide = m_nMenuWidth + barWide;
    if (wide > ww) wide = ww;
    int32_t tall = top + y + bottom;
    if (tall > available) tall = available;
    SetDimensions(wide, tall);

    // Has to follow SetDimensions, because the placement reads the menu's new size to see whether
    // it fits.
    if (IsSubMenu()) PositionAsSubMenu();
    if (m_bScrollBarShown) {
        m_pScrollBar->SetEnabled(false);
        // The bar counts in rows: its span is the number of rows picked and its range the number
        // of shown ones.
        m_pScrollBar->SetVisibleSpan(m_Visible.Count());
        m_pScrollBar->SetRange(0, visibleCount);
        m_pScrollBar->SetButtonStep(1);
        m_pScrollBar->SetPosition(GetWidth() - right - m_pScrollBar->GetWidth(), 1);
        m_pScrollBar->SetHeight(GetHeight() - top - bottom);
    }
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i]) m_Items[i]->ScheduleLayout();
    Repaint();
}

void Menu::Paint() {
    if (!m_bScrollBarShown) return;
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    // The divider runs along the left edge of the scroll bar: a menu 200 wide with a bar of 16
    // gets it at x 184.
    const int32_t x = GetWidth() - m_pScrollBar->GetWidth();
    surface->DrawSetColor(m_DividerColor);
    surface->DrawFilledRect(x, -1, x + 1, GetHeight());
}

// ---- Placement ----

void Menu::PositionRelativeTo(Panel* reference, int32_t direction, int32_t extraY, bool show) {
    int32_t rx = 0, ry = 0, rw = 0, rh = 0;
    if (direction == PLACE_AT_CURSOR) {
        if (IInputService* input = GetInputService()) input->GetCursorPos(rx, ry);
    } else if (!reference) {
        return;
    } else if (direction == PLACE_UNDER_PARENT && reference->GetParent()) {
        Panel* parent = reference->GetParent();
        int32_t px = 0, py = 0;
        parent->LocalToScreen(px, py);
        rx = px - 1;
        ry = py + reference->GetHeight() + extraY;
    } else {
        reference->LocalToScreen(rx, ry);
        reference->GetDimensions(rw, rh);
    }
    const int32_t available = AvailableHeight();
    int32_t mw = 0, mh = 0;
    GetDimensions(mw, mh);
    int32_t wx, wy, ww, wh;
    Workspace(wx, wy, ww, wh);

    int32_t x = rx, y = 0;
    // The last resort when neither above nor below has room: the menu is set against the bottom
    // limit, to the right of the reference or else to its left. In a workspace 800 wide, a
    // reference at 700, 100 wide, and a menu 150 wide give 950, so x becomes 700 - 150 = 550.
    auto beside = [&] {
        y = available - mh;
        x = rx + rw + mw > ww ? rx - mw : rx + rw;
    };
    const int32_t below = ry + rh + 1;
    if (direction == PLACE_ABOVE) {
        // Above is tried first and needs the top edge to stay on screen: a reference at y 300 and
        // a menu 200 tall give 100. The other directions try below first and then above.
        if (ry - mh >= 0)
            y = ry - mh;
        else if (mh < available - below)
            y = below;
        else
            beside();
    } else {
        if (below + mh < available)
            y = below;
        else if (mh < ry)
            y = ry - mh;
        else
            beside();
    }
    // The right edge is pulled in before the left is checked, so a menu wider than the workspace
    // starts at 0 and loses its right side.
    if (x + mw > ww) x = ww - mw;
    if (x < 0) x = 0;
    SetPosition(x, y);
    if (show) SetShown(true);
}

// Opens the cascade at the right of its item and flips it to the left when it would pass the
// workspace edge. It does nothing for a menu whose parent is not a MenuItem.
void Menu::PositionAsSubMenu() {
    auto* item = dynamic_cast<MenuItem*>(GetParent());
    if (!item) return;
    int32_t ix = 0, iy = 0;
    item->LocalToScreen(ix, iy);
    int32_t localX = 0, localY = 0;
    item->GetPosition(localX, localY);
    const int32_t itemWide = item->GetWidth();
    int32_t mw = 0, mh = 0;
    GetDimensions(mw, mh);
    int32_t wx, wy, ww, wh;
    Workspace(wx, wy, ww, wh);
    int32_t x = ix + localX + itemWide, y = iy;
    // With the item's right edge at 600, an item 100 wide, a menu 150 wide and an edge at 700, 750
    // is too far, so x is 600 - 150 - 100 - 2 = 348. With room to spare it would be 601.
    x = x + mw > wx + ww ? x - mw - itemWide - 2 : x + 1;
    // Near the bottom the cascade is moved up just enough: at y 560 with a height of 100 in a
    // workspace ending at 600 it goes to 498.
    y = y + mh > wy + wh ? wy + wh - mh - 2 : y - 1;
    SetPosition(x, y);
    MoveToFront();
}

// ---- Showing ----

void Menu::SetShown(bool shown) {
    // Leaving early when nothing changes keeps a second hide from posting "MenuClose" again.
    if (shown == IsShown()) return;
    if (shown) {
        MoveToFront();
        RequestFocus(0);
        const PanelHandle handle = GetHandle();
        if (handle && OpenMenus().FindIndexOf(handle) < 0) OpenMenus().Append(handle);
    } else {
        PostActionMessage(new KeyValues("MenuClose"));
        CloseOtherCascades(nullptr);
        // Disarms the highlighted item and resets the highlight, so the menu opens next time with
        // none. Listeners are told through a "MenuItemHighlight" message with itemID -1.
        HighlightItem(-1);
        ForgetOpenMenu(GetHandle());
    }
    Panel::SetShown(shown);
    // Cleared on showing as well as hiding; the next DoLayout decides afresh whether the bar is
    // needed.
    m_bScrollBarShown = false;
}

// ---- Highlight and keys ----

void Menu::HighlightItem(int32_t id) {
    if (id == m_nHighlighted) return;
    if (MenuItem* previous = GetItem(m_nHighlighted)) previous->DisarmItem();
    PostActionMessage(new KeyValues("MenuItemHighlight", "itemID", id));
    m_nHighlighted = id;
}

// Unlike HighlightItem(-1), this tells no listener.
void Menu::ClearHighlight() {
    if (MenuItem* item = GetItem(m_nHighlighted)) item->DisarmItem();
    m_nHighlighted = kInvalidItemId;
}

// The number of rows that count as one page: the caller's limit when there is one, otherwise what
// the last layout picked.
int32_t Menu::ScrollWindow() const { return m_nVisibleLimit > 0 ? m_nVisibleLimit : m_Visible.Count(); }

void Menu::HighlightAndScrollTo(int32_t id) {
    HighlightItem(id);
    const int32_t row = RowOf(id);
    if (m_bScrollBarShown && row >= 0) {
        const int32_t value = m_pScrollBar->GetValue();
        // With value 3 and a window of 5, rows 3 to 7 are in view. Row 9 is not, so it becomes the
        // new top row.
        if (row < value || row > value + ScrollWindow() - 1) m_pScrollBar->SetValue(row);
    }
    if (MenuItem* item = GetItem(m_nHighlighted); item && !item->IsArmedState()) item->ArmItem();
}

// Moves the highlight one row at a time and calls itself to pass over hidden items and items
// without text. The depth stops this after as many steps as there are items, so a menu with
// nothing to pick does not recurse for ever.
void Menu::MoveHighlight(int32_t step, int32_t depth) {
    const int32_t rows = m_Order.Count();
    // Without rows there is nowhere to move.
    if (rows == 0) return;
    // With no highlight RowOf gives -1, so Down lands on row 0, and Up gives -2, which is handled
    // below as past the top.
    int32_t row = RowOf(m_nHighlighted) + step;
    // Without a scroll bar the highlight wraps: in five rows, Down from row 4 gives 5 and goes to
    // 0. With one it stops at the last row, and past the top it takes the first row in view.
    if (row >= rows)
        row = m_bScrollBarShown ? rows - 1 : 0;
    else if (row < 0)
        row = m_bScrollBarShown ? m_pScrollBar->GetValue() : rows - 1;
    if (m_bScrollBarShown) {
        const int32_t window = ScrollWindow();
        int32_t value = m_pScrollBar->GetValue();
        if (row < value || row > value + window - 1) {
            // One step of scrolling normally brings the next row into view. If the row is still
            // outside after that, the bar jumps straight to it.
            m_pScrollBar->SetValue(value + step);
            ScheduleLayout();
            value = m_pScrollBar->GetValue();
            if (row < value || row > value + window - 1) m_pScrollBar->SetValue(row);
        }
    }
    HighlightItem(m_Order[row]);
    MenuItem* item = GetItem(m_nHighlighted);
    if (depth < m_Items.Count() && item) {
        // Room for one character and its terminator, which is enough to tell whether the item has
        // text. The size is passed in bytes.
        char16_t first[2];
        item->GetText(first, static_cast<int32_t>(sizeof(first)));
        if (first[0] == 0 || !item->IsShown()) MoveHighlight(step, depth + 1);
    }
}

void Menu::HandleKeyCodeTyped(int32_t code) {
    IInputService* input = GetInputService();
    if (input && (input->IsKeyDown(KEY_LALT) || input->IsKeyDown(KEY_RALT))) {
        Panel::HandleKeyCodeTyped(code);
        PostActionMessage(new KeyValues("MenuClose"));
    }
    switch (code) {
        case KEY_ENTER:
            if (IsValidItemId(m_nHighlighted))
                ActivateItem(m_nHighlighted);
            else
                Panel::HandleKeyCodeTyped(code);
            break;
        case KEY_ESCAPE: SetShown(false); break;
        case KEY_UP:
        case KEY_DOWN:
            // MoveHighlight leaves the item it lands on unarmed, so it is armed right after.
            MoveHighlight(code == KEY_UP ? -1 : 1, 0);
            if (MenuItem* item = GetItem(m_nHighlighted)) item->ArmItem();
            break;
        case KEY_LEFT:
            // Left only backs out of a cascade; in a top-level menu the key goes to the base
            // class. Right is the counterpart and opens a cascade by activating its item.
            if (IsSubMenu())
                SetShown(false);
            else
                Panel::HandleKeyCodeTyped(code);
            break;
        case KEY_RIGHT:
            if (MenuItem* item = GetItem(m_nHighlighted); item && item->HasCascadeMenu())
                ActivateItem(m_nHighlighted);
            else
                Panel::HandleKeyCodeTyped(code);
            break;
        default: break;
    }
}

// Any key press puts the menu in key mode, in which cursor enter and exit messages are ignored
// until the mouse really moves. The parent is told as well, so that menus above can follow.
void Menu::HandleKeyCodePressed(int32_t) {
    SetKeyboardMode(true);
    if (Panel* parent = GetParent()) PostMessage(parent, new KeyValues("KeyModeSet"));
}

void Menu::SetKeyboardMode(bool state) { m_bKeyMode = state; }

void Menu::HandleKeyModeSet() { m_bKeyMode = true; }

// Jumps to the next item whose text starts with the typed character, ignoring case. Typing the
// same letter again walks through all the matches, in id order rather than row order.
void Menu::HandleKeyTyped(int32_t unichar) {
    const int32_t count = m_Items.Count();
    if (count == 0) return;
    const int32_t start = IsValidItemId(m_nHighlighted) ? m_nHighlighted : 0;
    const wint_t wanted = std::towlower(static_cast<wint_t>(unichar));
    int32_t found = start;
    // Starts one past the highlight and checks the highlighted item last: with 4 items and 2
    // highlighted, the order is 3, 0, 1, 2. Without a match found stays at start.
    for (int32_t step = 1; step <= count; ++step) {
        const int32_t id = (start + step) % count;
        MenuItem* item = GetItem(id);
        if (!item) continue;
        char16_t first[2];
        item->GetText(first, static_cast<int32_t>(sizeof(first)));
        if (first[0] && std::towlower(static_cast<wint_t>(first[0])) == wanted) {
            found = id;
            break;
        }
    }
    HighlightAndScrollTo(found);
    ScheduleLayout();
}

void Menu::HandleMouseWheeled(int32_t delta) {
    if (!m_bScrollBarShown) return;
    // A positive delta lowers the value, which brings earlier rows into view.
    m_pScrollBar->SetValue(m_pScrollBar->GetValue() - delta);
    ScheduleLayout();
}

void Menu::OnCursorMoved(int32_t x, int32_t y) {
    // A moving mouse ends key mode, so HandleItemEntered and HandleItemExited act again.
    m_bKeyMode = false;
    KeyValues* message = new KeyValues("OnCursorMoved", "x", x);
    message->SetInt("y", y);
    CallParent(message);
    RequestFocus(0);
    ScheduleLayout();
}

// ---- Messages and focus ----

void Menu::HandleSliderMoved() {
    CloseOtherCascades(nullptr);
    ScheduleLayout();
    Repaint();
}

// In key mode this is ignored, because scrolling by key can slide an item under a resting cursor,
// which would then take the highlight. HighlightItem comes last and disarms the item highlighted
// before.
void Menu::HandleItemEntered(int32_t handle) {
    if (m_bKeyMode) return;
    const int32_t id = IdOfHandle(static_cast<PanelHandle>(handle));
    MenuItem* item = GetItem(id);
    if (!item) return;
    item->ArmItem();
    item->OpenCascadeMenu();
    HighlightItem(id);
}

// Only disarms the item. The highlight stays on it, so the arrow keys carry on from there.
void Menu::HandleItemExited(int32_t handle) {
    if (m_bKeyMode) return;
    if (MenuItem* item = GetItem(IdOfHandle(static_cast<PanelHandle>(handle)))) item->DisarmItem();
}

// Closes this menu and, when it is a cascade, posts the same message to the menu above, so a
// choice deep down closes the whole chain step by step. The dynamic_cast cannot give null there,
// as IsSubMenu has just made the same test.
void Menu::OnMenuItemSelected(Panel* item) {
    SetShown(false);
    HideScrollBar();
    if (IsSubMenu()) {
        if (Menu* above = dynamic_cast<MenuItem*>(GetParent())->GetParentMenu()) {
            KeyValues* message = new KeyValues("MenuItemSelected");
            message->SetPtr("panel", item);
            PostMessage(above, message);
        }
    }
    // Only an item of this menu becomes active. For a choice passed up from a cascade nothing
    // matches, and the active item stays as it was.
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i] && m_Items[i] == item) m_nActiveItem = i;
    if (Panel* parent = GetParent()) {
        KeyValues* message = new KeyValues("MenuItemSelected");
        message->SetPtr("panel", item);
        PostMessage(parent, message);
    }
}

// Closes the menu when focus has truly left it. Focus on the menu itself or on any panel below it,
// open cascades included, does not count as leaving.
void Menu::KillFocus() {
    IInputService* input = GetInputService();
    IPanelService* panels = GetPanelService();
    const PanelHandle focus = input ? input->GetFocus() : 0;
    if (panels && WithinOrSame(panels, focus, GetHandle())) return;
    if (!IsKeyboardInputAccepted() && !focus) return;
    // With the mouse in use, focus passing from a cascade to the menu right above it is normal, so
    // the cascade stays open and comes to the front.
    if (IsSubMenu() && !m_bKeyMode) {
        MenuItem* item = dynamic_cast<MenuItem*>(GetParent());
        Menu* above = item ? item->GetParentMenu() : nullptr;
        if (above && focus == above->GetHandle()) {
            MoveToFront();
            return;
        }
    }
    PostActionMessage(new KeyValues("MenuClose"));
    SetShown(false);
}

void Menu::Command(const char* command) {
    PostActionMessage(new KeyValues("Command", "command", command ? command : ""));
    Panel::Command(command);
}

// Passed on to the cascades of the items, and by them to their own. A cascade added later does not
// get the colour from this call.
void Menu::SetBackgroundColor(Color colour) {
    Panel::SetBackgroundColor(colour);
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i] && m_Items[i]->GetCascadeMenu()) m_Items[i]->GetCascadeMenu()->SetBackgroundColor(colour);
}

void Menu::SetForegroundColor(Color colour) {
    Panel::SetForegroundColor(colour);
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i] && m_Items[i]->GetCascadeMenu()) m_Items[i]->GetCascadeMenu()->SetForegroundColor(colour);
}

void Menu::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    SetForegroundColor(LookupSchemeColor("Menu.TextColor", scheme));
    SetBackgroundColor(LookupSchemeColor("Menu.BgColor", scheme));
    m_DividerColor = LookupSchemeColor("BorderDark", Color(255, 255, 255, 0), scheme);
    // Starts again from zero so that a scheme with smaller check images can bring the inset down
    // too. With no checkable item it stays 0, and DoLayout then leaves text insets alone.
    m_nCheckInset = 0;
    for (int32_t i = 0; i < m_Items.Count(); ++i) {
        if (!m_Items[i] || !m_Items[i]->IsCheckable()) continue;
        int32_t wide = 0, tall = 0;
        m_Items[i]->GetCheckImageSize(wide, tall);
        if (wide > m_nCheckInset) m_nCheckInset = wide;
    }
    m_bWidthStale = true;
    MeasureWidth();
    ScheduleLayout();
}

}  // namespace tessel
