/*
 * Joins a text entry with a drop-down menu and an arrow button, both children of the box. Each
 * item carries a "SetText" message aimed at the box, so choosing an item sets the text, which
 * posts "TextChanged" if it differs and then hides the menu. The arrow's command and, in a pick
 * list, a press on the box both end in ToggleMenu. The row to highlight or step from is found by
 * comparing the shown text with the items, while letter search starts from the menu's active item.
 * A flag set on selection tells OnMenuClose where the focus goes.
 */
#include "tessel/combobox.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "lattice/utlvector.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// The toolkit's cursor numbering: the text beam over an editable box, the
// arrow over a pick list.
constexpr int32_t kCursorTextBeam = 3;
constexpr int32_t kCursorArrow = 2;

// Folds only A to Z; accented and other letters compare as they are.
char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Compares at most the given number of characters, so texts that agree that far count as equal
// even if they differ later.
bool SameText(const char16_t* a, const char16_t* b, int32_t chars) {
    for (int32_t i = 0; i < chars; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == u'\0') return true;
    }
    return true;
}

}  // namespace

// ---- The arrow button ---------------------------------------------------------

ComboBoxButton::ComboBoxButton(Panel* parent, const char* name, const char* text) : Button(parent, name, text) {}

void ComboBoxButton::ApplyScheme(IScheme* scheme) {
    // The base goes first because it sets the plain button's borders and colours, which the lines
    // below replace.
    Button::ApplyScheme(scheme);
    if (scheme) {
        SetTextFont(scheme->GetFont("Marlett", IsProportional()));
        IBorder* border = scheme->GetBorder("ScrollBarButtonBorder");
        // One border for all three states: pressing or focusing the arrow changes its colours, not
        // its frame.
        SetNormalBorder(border);
        SetPressedBorder(border);
        SetFocusBorder(border);
    }
    SetContentAlignment(3);  // west
    SetTextInset(3, 0);
    const Color arrow = LookupSchemeColor("ComboBoxButton.ArrowColor", scheme);
    const Color armedArrow = LookupSchemeColor("ComboBoxButton.ArmedArrowColor", scheme);
    const Color background = LookupSchemeColor("ComboBoxButton.BgColor", scheme);
    SetNormalColors(arrow, background);
    SetArmedColors(armedArrow, background);
    SetDepressedColors(armedArrow, background);
    m_DisabledBg = LookupSchemeColor("ComboBoxButton.DisabledBgColor", scheme);
}

// Button has no disabled colour of its own, so the choice is made here, each time DoLayout asks.
Color ComboBoxButton::CurrentBgColor() { return IsEnabled() ? Button::CurrentBgColor() : m_DisabledBg; }

void ComboBoxButton::HandleCursorExited() {
    Button::HandleCursorExited();
    // Leaving the arrow can also mean leaving the box around it, so the box is told as well.
    if (Panel* box = GetParent()) PostMessage(box, new KeyValues("CursorExited"));
}

// ---- Construction ---------------------------------------------------------------

ComboBox::ComboBox(Panel* parent, const char* name, int32_t lines, bool editable) : TextEntry(parent, name) {
    GetMessageMap();
    SetEditable(editable);
    m_pDropDown = new Menu(this, nullptr);
    // The box listens to its menu; OnMenuItemSelected and OnMenuClose handle what it reports.
    m_pDropDown->AddActionTarget(this);
    m_pDropDown->SetVisibleItemLimit(lines);

    // In the Marlett symbol font, set in ApplyScheme, this letter is drawn as a down arrow.
    m_pButton = new ComboBoxButton(this, nullptr, "u");
    // The list opens on the press, without waiting for the release. The command arrives in Command
    // below.
    m_pButton->SetActivation(Button::ACTIVATE_ON_PRESSED);
    m_pButton->SetCommand("ButtonClicked");
    m_pButton->AddActionTarget(this);
}

ComboBox::~ComboBox() {
    // Deferred: a menu item may be in the middle of firing. A parent being
    // deleted may have deleted them already, children first: only those
    // still found among the children are touched.
    for (int32_t i = 0, n = GetChildCount(); i < n; ++i) {
        // The members are only compared as addresses until a match is found, so a child that is
        // already deleted is never touched.
        Panel* child = GetChild(i);
        if (child && (child == m_pDropDown || child == m_pButton)) child->MarkForDeletion();
    }
}

MessageMap* ComboBox::GetMessageMap() {
    static MessageMap* map = [this] {
        using T = MessageParamType;
        MessageMap* m = GetOrCreateMessageMap("ComboBox");
        LinkMessageMap(m, TextEntry::GetMessageMap(), &ComboBoxClassName);
        // Binds the messages that come from the menu and its items. Without "SetText", choosing an
        // item would close the list but leave the text unchanged.
        AddMessageBinding<&ComboBox::OnActivateItemMessage>(m, "ActivateItem", T::Int, "itemID");
        AddMessageBinding<&ComboBox::OnMenuClose>(m, "MenuClose");
        AddMessageBinding<&ComboBox::OnMenuItemSelected>(m, "MenuItemSelected");
        AddMessageBinding<&ComboBox::OnSetTextMessage>(m, "SetText", T::WideString, "text");
        return m;
    }();
    return map;
}

// ---- Items ------------------------------------------------------------------------

void ComboBox::SetNumberOfVisibleItems(int32_t lines) {
    if (m_pDropDown) m_pDropDown->SetVisibleItemLimit(lines);
}

int32_t ComboBox::VisibleLines() { return m_pDropDown ? m_pDropDown->GetVisibleItemLimit() : 0; }

int32_t ComboBox::AddItem(const char16_t* text, const KeyValues* userData) {
    if (!m_pDropDown) return Menu::kInvalidItemId;
    if (!text) text = u"";
    KeyValues* message = new KeyValues("SetText");
    // The message keeps the full wide text, while the label made below is converted and cut to
    // kMaxLabelBytes. Without a localisation service the label is empty, but the message still has
    // the text.
    message->SetWString("text", text);
    char label[kMaxLabelBytes] = {};
    if (ILocalizeService* localize = GetLocalizeService()) localize->ConvertWideToNarrow(text, label, sizeof label);
    label[sizeof label - 1] = '\0';
    return m_pDropDown->AddItem(label, message, this, userData);
}

int32_t ComboBox::AddItem(const char* text, const KeyValues* userData) {
    if (!m_pDropDown) return Menu::kInvalidItemId;
    if (!text) text = "";
    KeyValues* message = new KeyValues("SetText");
    message->SetString("text", text);
    return m_pDropDown->AddItem(text, message, this, userData);
}

int32_t ComboBox::GetItemCount() { return m_pDropDown ? m_pDropDown->GetItemCount() : 0; }

bool ComboBox::UpdateItem(int32_t itemId, const char16_t* text, const KeyValues* userData) {
    if (!IsItemIDValid(itemId)) return false;
    if (!text) text = u"";
    // The message is replaced along with the label; otherwise choosing the item would still put
    // the old text in the box.
    KeyValues* message = new KeyValues("SetText");
    message->SetWString("text", text);
    m_pDropDown->UpdateItem(itemId, text, message, userData);
    ScheduleLayout();
    return true;
}

bool ComboBox::UpdateItem(int32_t itemId, const char* text, const KeyValues* userData) {
    if (!IsItemIDValid(itemId)) return false;
    if (!text) text = "";
    KeyValues* message = new KeyValues("SetText");
    message->SetString("text", text);
    m_pDropDown->UpdateItem(itemId, text, message, userData);
    ScheduleLayout();
    return true;
}

// Also false without a menu, so callers that have tested an id may use m_pDropDown directly.
bool ComboBox::IsItemIDValid(int32_t itemId) { return m_pDropDown && m_pDropDown->IsValidItemId(itemId); }

void ComboBox::SetItemEnabled(int32_t itemId, bool state) {
    if (m_pDropDown) m_pDropDown->SetItemEnabled(itemId, state);
}

void ComboBox::SetItemEnabled(const char* itemName, bool state) {
    if (m_pDropDown) m_pDropDown->SetItemEnabledByName(itemName, state);
}

void ComboBox::ActivateItem(int32_t itemId) {
    if (m_pDropDown) m_pDropDown->ActivateItem(itemId);
}

void ComboBox::ActivateItemByRow(int32_t row) {
    if (m_pDropDown) m_pDropDown->ActivateRow(row);
}

int32_t ComboBox::GetActiveItem() {
    const int32_t id = m_pDropDown ? m_pDropDown->ActiveItemId() : Menu::kInvalidItemId;
    // An id that the menu does not know is reported as no item at all.
    return IsItemIDValid(id) ? id : Menu::kInvalidItemId;
}

KeyValues* ComboBox::GetActiveItemUserData() { return GetItemUserData(GetActiveItem()); }

KeyValues* ComboBox::GetItemUserData(int32_t itemId) {
    return IsItemIDValid(itemId) ? m_pDropDown->ItemUserData(itemId) : nullptr;
}

void ComboBox::GetItemText(int32_t itemId, char16_t* buffer, int32_t bytes) {
    // The size is in bytes, so less than one 16-bit character cannot even hold the terminator.
    if (!buffer || bytes < static_cast<int32_t>(sizeof(char16_t))) return;
    buffer[0] = u'\0';
    if (m_pDropDown) m_pDropDown->GetItemText(itemId, buffer, bytes);
}

void ComboBox::GetItemText(int32_t itemId, char* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return;
    buffer[0] = '\0';
    // Read as wide text first and then converted, so a text too long for this buffer is cut
    // whatever the caller's size is.
    char16_t wide[kMaxComparedChars + 2];
    GetItemText(itemId, wide, sizeof wide);
    if (ILocalizeService* localize = GetLocalizeService()) localize->ConvertWideToNarrow(wide, buffer, bytes);
    buffer[bytes - 1] = '\0';
}

void ComboBox::DeleteAllItems() {
    if (m_pDropDown) m_pDropDown->ClearItems();
}

// ---- The drop-down ------------------------------------------------------------------

void ComboBox::SetMenu(Menu* menu) {
    // Setting the current menu again must not delete it. A null menu is allowed, which is why most
    // methods here test for one.
    if (m_pDropDown && m_pDropDown != menu) m_pDropDown->MarkForDeletion();
    m_pDropDown = menu;
    // The menu must be a child of the box: the destructor finds it only among the children.
    if (menu) menu->Reparent(this);
}

void ComboBox::SetDropDownButtonShown(bool state) {
    if (m_pButton) m_pButton->SetShown(state);
}

bool ComboBox::IsDropDownVisible() { return m_pDropDown && m_pDropDown->IsShown(); }

void ComboBox::PositionMenu() {
    // Needs a menu; both callers test for it first.
    m_pDropDown->PlaceNextTo(this, m_nOpenDirection, m_nOpenOffset);
    m_pDropDown->FixWidth(GetWidth());
    m_pDropDown->RelayoutNow();
}

void ComboBox::ToggleMenu() {
    if (!m_pDropDown) return;
    if (m_pDropDown->IsShown()) {
        HideMenu();
        return;
    }
    // A disabled menu can't be opened, but the test comes after the hiding above, so an open one
    // can still be closed.
    if (!m_pDropDown->IsEnabled()) return;

    m_pDropDown->RelayoutNow();
    // Highlights the item whose text the box shows, so the list opens at the current choice. Text
    // that matches no item highlights nothing.
    const int32_t row = RowMatchingText();
    if (row >= 0) m_pDropDown->HighlightAndScrollTo(m_pDropDown->GetItemIdAtRow(row));

    PositionMenu();
    MoveToFront();
    // Called while the menu is still hidden, so an override can rebuild the items before they are
    // seen.
    OnShowMenu();
    m_pDropDown->SetShown(true);
    m_pDropDown->RequestFocus(0);

    ClearSelection();
    // The arrow stays lit while the list is open; HandleCursorExited leaves it alone until then.
    if (m_pButton) m_pButton->SetArmed(true);
    Repaint();
}

void ComboBox::HideMenu() {
    if (!m_pDropDown) return;
    m_pDropDown->SetShown(false);
    Repaint();
    // Runs on every call, even if the menu was hidden already, for example after each SetText. An
    // override must cope with calls that have no matching OnShowMenu.
    OnHideMenu();
}

void ComboBox::ReopenMenu() {
    // Hiding first makes ToggleMenu take its opening branch, so this opens a closed list as well.
    HideMenu();
    ToggleMenu();
}

// Leaves a note for OnMenuClose, which then gives the focus back to the box.
void ComboBox::OnMenuItemSelected() {
    // The item's own "SetText" brings the text.
    m_bItemSelected = true;
    Repaint();
}

void ComboBox::OnMenuClose() {
    HideMenu();
    // A box with the focus just selects its text. Otherwise a chosen item brings the focus back,
    // and so does a cursor resting over the box. In the remaining case the user has gone
    // elsewhere, so only the arrow is unlit.
    if (HasFocus()) {
        SelectAllText(false);
    } else if (m_bItemSelected) {
        m_bItemSelected = false;
        RequestFocus(0);
    } else if (ContainsCursor()) {
        SelectAllText(false);
        HandleCursorEntered();
        RequestFocus(0);
    } else if (m_pButton) {
        m_pButton->SetArmed(false);
    }
}

void ComboBox::Command(const char* command) {
    if (command && V_CompareNoCase(command, "ButtonClicked") == 0) {
        ToggleMenu();
        return;
    }
    TextEntry::Command(command);
}

// ---- Text -------------------------------------------------------------------------

void ComboBox::SetText(const char16_t* text) {
    if (!text) text = u"";
    if (text[0] == u'#') {
        // Token names are 8-bit; a longer name is cut and found by nobody.
        char token[256] = {};
        if (ILocalizeService* localize = GetLocalizeService()) {
            // The '#' is skipped: "#Ok" looks up "Ok". If nothing is found, the text is shown as
            // given, with its '#'.
            localize->ConvertWideToNarrow(text + 1, token, sizeof token);
            token[sizeof token - 1] = '\0';
            if (const char16_t* translated = localize->Find(token)) text = translated;
        }
    }

    const int32_t length = GetTextLength();
    CUtlVector<char16_t> current;
    // One more than the length, for the terminator that the comparison below relies on.
    current.InsertRunBefore(0, length + 1);
    GetText(current.Base(), (length + 1) * static_cast<int32_t>(sizeof(char16_t)));
    bool same = true;
    for (int32_t i = 0; i <= length; ++i) {
        // Stops at the first difference, so neither text is read past its end: with "ab" shown and
        // "abc" given, index 2 compares the terminator with 'c' and the loop ends.
        if (current[i] != text[i]) {
            same = false;
            break;
        }
        if (text[i] == u'\0') break;
    }
    // Targets hear "TextChanged" only for a real change, and it carries the translated text, not
    // the token.
    if (!same) {
        TextEntry::SetText(text);
        KeyValues* message = new KeyValues("TextChanged");
        message->SetWString("text", text);
        PostActionMessage(message);
        Repaint();
    }
    // Outside the test on purpose: choosing the item already shown must still close the list.
    HideMenu();
}

int32_t ComboBox::RowMatchingText() {
    if (!m_pDropDown) return -1;
    char16_t text[kMaxComparedChars + 1];
    GetText(text, sizeof text);
    char16_t item[kMaxComparedChars + 1];
    for (int32_t row = 0, rows = m_pDropDown->GetItemCount(); row < rows; ++row) {
        m_pDropDown->GetItemText(m_pDropDown->GetItemIdAtRow(row), item, sizeof item);
        // The first match wins, so of two items with the same text the upper one counts as
        // current. -1 means no match or no menu.
        if (SameText(text, item, kMaxComparedChars)) return row;
    }
    return -1;
}

// Needs a menu and a valid row. The active item is set last, so that GetActiveItem agrees with the
// text now shown.
void ComboBox::TakeRow(int32_t row) {
    const int32_t id = m_pDropDown->GetItemIdAtRow(row);
    char16_t text[kMaxComparedChars + 1];
    m_pDropDown->GetItemText(id, text, sizeof text);
    SetText(text);
    SelectAllText(false);
    m_pDropDown->SetActiveItemId(id);
}

// ---- Input ------------------------------------------------------------------------

void ComboBox::HandleKeyCodeTyped(int32_t code) {
    if (code != KEY_UP && code != KEY_DOWN) {
        TextEntry::HandleKeyCodeTyped(code);
        return;
    }
    const int32_t row = RowMatchingText();
    // Typed text that is no item gives no row to step from, so the arrow keys do nothing. This
    // also covers a missing menu.
    if (row < 0) return;
    const int32_t last = m_pDropDown->GetItemCount() - 1;
    // Steps stop at the ends without wrapping: in a list of 3, Down on row 2 gives 3, which is cut
    // back to 2. Taking the same row again posts no "TextChanged".
    int32_t next = row + (code == KEY_UP ? -1 : 1);
    if (next < 0) next = 0;
    if (next > last) next = last;
    TakeRow(next);
}

void ComboBox::HandleKeyTyped(int32_t unichar) {
    const int32_t rows = GetItemCount();
    // Control characters are no letters to search for.
    if (IsEditable() || rows == 0 || unichar < 32 || unichar > 0xFFFF) {
        TextEntry::HandleKeyTyped(unichar);
        return;
    }
    const char16_t wanted = LowerAscii(static_cast<char16_t>(unichar));
    // With no active item the search counts row 0 as the start.
    int32_t start = 0;
    if (const int32_t active = GetActiveItem(); active != Menu::kInvalidItemId) {
        for (int32_t row = 0; row < rows; ++row)
            if (m_pDropDown->GetItemIdAtRow(row) == active) start = row;
    }
    int32_t found = start;
    char16_t text[2];
    // Looks at the rows after the start, wrapping round: with 4 rows and start 2 it tries 3, 0, 1.
    // Repeating a letter thus steps through the items that begin with it. A single row ends the
    // loop at once.
    for (int32_t row = (start + 1) % rows; row != start; row = (row + 1) % rows) {
        // Only the first character matters.
        m_pDropDown->GetItemText(m_pDropDown->GetItemIdAtRow(row), text, sizeof text);
        if (LowerAscii(text[0]) == wanted && text[0] != u'\0') {
            found = row;
            break;
        }
    }
    // Without a match this is the starting row, which is taken again.
    TakeRow(found);
}

void ComboBox::HandleMousePressed(int32_t code) {
    if (!m_pDropDown || !IsEnabled()) return;
    // A press that reaches the box from outside its area only closes the list.
    if (!ContainsCursor()) {
        HideMenu();
        return;
    }
    if (IsEditable()) {
        TextEntry::HandleMousePressed(code);
        // In an editable box a press places the caret, so only the arrow opens the list; in a pick
        // list the whole box does.
        HideMenu();
    } else {
        RequestFocus(0);
        ToggleMenu();
    }
}

void ComboBox::HandleMouseDoublePressed(int32_t code) {
    if (IsEditable())
        TextEntry::HandleMouseDoublePressed(code);
    else
        HandleMousePressed(code);
}

void ComboBox::HandleCursorEntered() {
    if (m_pButton) m_pButton->SetArmed(true);
    TextEntry::HandleCursorEntered();
}

void ComboBox::HandleCursorExited() {
    // With the list open the arrow stays lit, and OnMenuClose settles it later.
    if (!IsDropDownVisible() && m_pButton) m_pButton->SetArmed(false);
    TextEntry::HandleCursorExited();
}

void ComboBox::SetFocus() {
    TextEntry::SetFocus();
    // Selecting the text here also covers OnMenuClose, whose focus request after a choice ends up
    // in this method.
    SelectAllText(false);
}

void ComboBox::KillFocus() {
    TextEntry::KillFocus();
    ClearSelection();
}

// ---- Look and layout ----------------------------------------------------------------

void ComboBox::ApplyScheme(IScheme* scheme) {
    TextEntry::ApplyScheme(scheme);
    if (scheme) SetBorder(scheme->GetBorder("ComboBoxBorder"));
}

void ComboBox::SetFont(HFont font) {
    TextEntry::SetFont(font);
    // The items use the same font as the box.
    if (m_pDropDown) m_pDropDown->SetFont(font);
}

void ComboBox::SetEnabled(bool state) {
    TextEntry::SetEnabled(state);
    if (m_pButton) m_pButton->SetEnabled(state);
    ScheduleLayout();
}

void ComboBox::NotifySizeChanged(int32_t wide, int32_t tall) {
    TextEntry::NotifySizeChanged(wide, tall);
    // Keeps the text from running under the arrow: a box 100 wide with a button 16 wide leaves 84
    // for the text.
    SetTextAreaWidth(wide - (m_pButton ? m_pButton->GetWidth() : 0));
}

void ComboBox::DoLayout() {
    TextEntry::DoLayout();
    int32_t wide = 0, tall = 0;
    GetPaintSize(wide, tall);
    if (m_pButton) {
        ISurfaceService* surface = GetSurfaceService();
        const int32_t fontTall = surface ? surface->GetFontTall(m_pButton->GetTextFont()) : 0;
        // The arrow is a square as tall as its font, or as the box if that is lower. A box of 120
        // by 24 with a 16-pixel font gives side 16 at x = 120 - 16 - 4 = 100 and y = (24 - 16 - 1)
        // / 2 = 3. Without a surface the side is 0.
        const int32_t side = tall < fontTall ? tall : fontTall;
        m_pButton->SetRect(wide - side - 4, (tall - side - 1) / 2, side, side);
        m_pButton->SetEnabled(IsEnabled());
    }
    SetCursorShape(IsEditable() ? kCursorTextBeam : kCursorArrow);
    // Done even while the menu is hidden, so it follows the box when that moves or changes width.
    if (m_pDropDown) PositionMenu();
}

}  // namespace tessel
