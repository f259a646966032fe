/*
 * Couples a text field with a drop-down menu of candidate names. The owner fills the menu through
 * ClearCompletions and AddCompletion, then calls OpenCompletions or HideCompletions; the field
 * hides the menu by itself on Escape and when it loses the focus. A "MenuItemHighlight" message
 * copies the item's text into the field, while an item's own command arrives as "SetText" and also
 * tells the owner that the text changed. The menu is held by handle and looked up again for each
 * use, so the methods must cope with a null menu.
 */
#include "tessel/filecompletionedit.h"

#include <cstring>

#include "lattice/keyvalues.h"
#include "tessel/keycode.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Below the reference panel (the menu's placement codes other than "above",
// "at the cursor" and "under the parent").
constexpr int32_t kPlaceBelow = 3;

// Bytes of an 8-bit name widened for a menu item, 259 characters: a name no
// folder listing can exceed.
constexpr int32_t kWideNameChars = 260;

// Each byte stands for itself, so a listed name reaches the menu as it is and
// is never looked up as a localisation token.
void WidenBytes(const char* text, char16_t* wide, int32_t chars) {
    int32_t n = 0;
    // The cast through unsigned char keeps high bytes positive: 0xE9 becomes 0x00E9, where a
    // signed char would widen to 0xFFE9. A null text gives an empty string, and a long one is cut
    // at chars - 1 to leave room for the terminator.
    for (; text && text[n] && n < chars - 1; ++n) wide[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
    wide[n] = u'\0';
}

}  // namespace

// ---- The menu ----

FileCompletionMenu::FileCompletionMenu(Panel* parent, const char* name) : Menu(parent, name) {}

void FileCompletionMenu::SetShown(bool shown) { Panel::SetShown(shown); }

// ---- The field ----

FileCompletionEdit::FileCompletionEdit(Panel* parent) : TextEntry(parent, nullptr) {
    // Called for their side effect: the first call of each builds this class's map and links it to
    // the one of TextEntry.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    auto* menu = new FileCompletionMenu(this, nullptr);
    menu->AddActionTarget(this);
    m_hMenu = ToolkitHandleOf(menu->GetHandle());
}

FileCompletionEdit::~FileCompletionEdit() = default;

MessageMap* FileCompletionEdit::GetMessageMap() {
    // Built once and shared by all fields. The lambda runs only during that first call, so the
    // captured pointer is not used later.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap(ClassName());
        LinkMessageMap(m, TextEntry::GetMessageMap(), &ClassName);
        AddMessageBinding<&FileCompletionEdit::OnMenuItemHighlight>(m, "MenuItemHighlight", MessageParamType::Int,
                                                                     "itemID");
        return m;
    }();
    return map;
}

AnimationVarMap* FileCompletionEdit::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap(ClassName());
        LinkAnimationMap(m, TextEntry::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* FileCompletionEdit::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap(ClassName());
        LinkKeyBindingMap(m, TextEntry::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

FileCompletionMenu* FileCompletionEdit::GetCompletionMenu() {
    return static_cast<FileCompletionMenu*>(FromToolkitHandle(m_hMenu));
}

void FileCompletionEdit::KillFocus() {
    HideCompletions();
    TextEntry::KillFocus();
}

void FileCompletionEdit::HandleKeyCodeTyped(int32_t code) {
    FileCompletionMenu* menu = GetCompletionMenu();
    if (menu && (code == KEY_DOWN || code == KEY_UP) && menu->GetItemCount() > 0) {
        const int32_t count = menu->GetItemCount();
        // Stays -1 when no row is highlighted. With 4 items, Down then goes to row 0 and Up to row
        // 3; from row 3 Down wraps to 0, and from row 0 Up wraps to 3.
        int32_t row = -1;
        for (int32_t r = 0; r < count; ++r)
            if (menu->GetItemIdAtRow(r) == menu->HighlightedItemId()) row = r;
        if (code == KEY_DOWN)
            row = row < 0 || row + 1 >= count ? 0 : row + 1;
        else
            row = row <= 0 ? count - 1 : row - 1;
        menu->HighlightAndScrollTo(menu->GetItemIdAtRow(row));
        return;
    }
    // Escape is consumed only while the menu is open; otherwise it falls through to the base
    // field.
    if (menu && code == KEY_ESCAPE && menu->IsShown()) {
        HideCompletions();
        return;
    }
    TextEntry::HandleKeyCodeTyped(code);
}

void FileCompletionEdit::DoLayout() {
    TextEntry::DoLayout();
    if (FileCompletionMenu* menu = GetCompletionMenu()) {
        menu->PositionRelativeTo(this, kPlaceBelow);
        menu->FixWidth(GetWidth());
        menu->RecalculateWidthAndLayout();
    }
}

void FileCompletionEdit::OnSetText(const char16_t* text) {
    if (!text) text = u"";
    char16_t current[kCompareTextBytes / sizeof(char16_t)];
    GetText(current, static_cast<int32_t>(sizeof(current)));
    int32_t i = 0;
    while (current[i] && current[i] == text[i]) ++i;
    // The loop stops at the first difference or at the end of the current text, so equality here
    // means both texts ended together.
    if (current[i] == text[i]) return;
    SetText(text);
    KeyValues* message = new KeyValues("TextChanged");
    message->SetWString("text", text);
    PostActionMessage(message);
    Repaint();
}

// If the menu is gone the text stays empty and the field is cleared. This goes straight to
// SetText, without the "TextChanged" message that OnSetText posts.
void FileCompletionEdit::OnMenuItemHighlight(int32_t itemID) {
    char16_t text[kItemTextBytes / sizeof(char16_t)] = {};
    if (FileCompletionMenu* menu = GetCompletionMenu()) menu->GetItemText(itemID, text, static_cast<int32_t>(sizeof(text)));
    SetText(text);
    RequestFocus(0);
    GotoRight();
}

void FileCompletionEdit::ClearCompletions() {
    if (FileCompletionMenu* menu = GetCompletionMenu()) menu->ClearItems();
}

int32_t FileCompletionEdit::AddCompletion(const char* name) {
    FileCompletionMenu* menu = GetCompletionMenu();
    if (!menu || !name) return Menu::kInvalidItemId;
    char16_t wide[kWideNameChars];
    WidenBytes(name, wide, kWideNameChars);
    // Carries the text back to this field, where OnSetText handles it.
    KeyValues* command = new KeyValues("SetText");
    command->SetWString("text", wide);
    return menu->AddItem("", wide, command, this);
}

int32_t FileCompletionEdit::CompletionCount() {
    FileCompletionMenu* menu = GetCompletionMenu();
    return menu ? menu->GetItemCount() : 0;
}

void FileCompletionEdit::OpenCompletions() {
    FileCompletionMenu* menu = GetCompletionMenu();
    if (!menu) return;
    menu->ScheduleLayout();
    MoveToFront();
    // Hiding keeps the highlight, so it is dropped here; the arrow keys then start afresh at an
    // end of the list.
    menu->ClearHighlight();
    menu->SetVisibleItemLimit(kVisibleCompletions);
    menu->SetShown(true);
    Repaint();
}

void FileCompletionEdit::HideCompletions() {
    if (FileCompletionMenu* menu = GetCompletionMenu()) menu->SetShown(false);
}

bool FileCompletionEdit::CompletionsShown() {
    FileCompletionMenu* menu = GetCompletionMenu();
    return menu && menu->IsShown();
}

}  // namespace tessel
