// The text entry's companions: the operating system's input methods (the
// composition string, the candidate menu, switching language and modes),
// the right-click edit menu, and text dragged from and dropped on the entry.
//
// Input-method records come from the platform: every name, code and
// candidate is copied into a buffer of its own size and terminated there,
// whatever the record holds.
#include <cstdio>
#include <cstring>
#include <vector>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/textentry.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Bounds of what the platform hands over, in wide characters.
constexpr int32_t kLanguageCodeChars = 4;
constexpr int32_t kMenuNameChars = 128;
// Buffers add one for the terminator, so a candidate takes 64 characters, and GetCandidate is told
// 128 bytes.
constexpr int32_t kCandidateChars = 63;
// A "#token" menu name is converted into this many bytes before lookup.
constexpr int32_t kTokenBytes = 512;
// Records asked of the input service at most; lists longer than a menu can
// show are cut.
constexpr int32_t kMaxImeRecords = 256;

// Copies at most `limit` characters of a possibly unterminated record field.
void CopyBounded(char16_t* out, const char16_t* in, int32_t limit) {
    // The limit is tested before the character is read, so in[limit] is never touched. The output
    // must have room for limit + 1 characters, because the terminator comes on top of the limit.
    int32_t n = 0;
    while (n < limit && in[n]) {
        out[n] = in[n];
        ++n;
    }
    out[n] = u'\0';
}

// A menu name as shown: "#token" names are looked up, others kept.
void LocalisedMenuName(const char16_t* raw, char16_t* out, int32_t outChars) {
    // Works on a bounded copy, since the raw field may lack a terminator and both the conversion
    // and the final copy need one. Without a localize service, or when the token is not found, the
    // name itself is shown, "#" included.
    char16_t name[kMenuNameChars + 1];
    CopyBounded(name, raw, kMenuNameChars);
    const char16_t* shown = name;
    ILocalizeService* localize = GetLocalizeService();
    if (name[0] == u'#' && localize) {
        char token[kTokenBytes];
        // Emptied first and closed at its last byte after the conversion, so Find gets a
        // terminated string whatever the conversion wrote.
        token[0] = '\0';
        localize->ConvertWideToNarrow(name, token, kTokenBytes);
        token[kTokenBytes - 1] = '\0';
        if (const char16_t* found = localize->Find(token)) shown = found;
    }
    CopyBounded(out, shown, outChars - 1);
}

// Appends the UTF-8 form of one code point; answers its length.
int32_t EncodeUtf8(uint32_t cp, char* out) {
    // Writes no terminator; the caller needs room for four bytes and uses the answered length. For
    // example U+00A0 gives C2 A0, and U+3000 gives E3 80 80. Surrogate halves are not filtered
    // here: FillDragData joins or replaces them before calling.
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// "%i %s" of a candidate row, as wide text.
void CandidateLabel(int32_t number, const char16_t* candidate, char16_t* out, int32_t outChars) {
    // Sixteen bytes hold the longest int with its sign, the space and the terminator. Both loops
    // stop at outChars - 1, which keeps the last place for the terminator; callers pass 79 places,
    // enough for the longest number and 63 candidate characters.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%i ", static_cast<int>(number));
    int32_t n = 0;
    for (int32_t i = 0; digits[i] && n < outChars - 1; ++i) out[n++] = static_cast<char16_t>(digits[i]);
    for (int32_t i = 0; candidate[i] && n < outChars - 1; ++i) out[n++] = candidate[i];
    out[n] = u'\0';
}

// Asks twice: a null buffer gets the count, then the records are filled in. Record must be plain
// data, because it is cleared with memset; a field the service leaves alone then reads as zero.
template <typename Record, typename Fetch>
std::vector<Record> FetchRecords(Fetch fetch) {
    std::vector<Record> records;
    int32_t count = fetch(nullptr, 0);
    if (count <= 0) return records;
    if (count > kMaxImeRecords) count = kMaxImeRecords;
    records.resize(static_cast<size_t>(count));
    std::memset(records.data(), 0, records.size() * sizeof(Record));
    int32_t written = fetch(records.data(), count);
    if (written < 0) written = 0;
    // The second answer may differ from the first, so it is held to what the buffer has. With 300
    // records announced, 256 are asked for, and an answer of 300 still yields 256; a negative
    // answer yields an empty list.
    if (written > count) written = count;
    records.resize(static_cast<size_t>(written));
    return records;
}

}  // namespace

// ---- Input methods -----------------------------------------------------------

void TextEntry::ChangeInputLanguage(int32_t handle) {
    // Without an input service the request is dropped silently, as in the mode switches below.
    if (IInputService* input = GetInputService()) input->OnChangeIMEByHandle(handle);
}

void TextEntry::ChangeConversionMode(int32_t handle) {
    if (IInputService* input = GetInputService()) input->OnChangeIMEConversionModeByHandle(handle);
}

void TextEntry::ChangeSentenceMode(int32_t handle) {
    if (IInputService* input = GetInputService()) input->OnChangeIMESentenceModeByHandle(handle);
}

void TextEntry::NextInputMethod(bool forward) {
    if (IInputService* input = GetInputService()) input->OnChangeIME(forward);
}

// The method in use is remembered only on the way to English. With method 7 active and English
// being 1, the first call stores 7 and asks for 1, and the next finds English active and asks for
// 7 again.
void TextEntry::ToggleEnglishInputMethod() {
    IInputService* input = GetInputService();
    if (!input) return;
    const int32_t current = input->GetCurrentIMEHandle();
    const int32_t english = input->GetEnglishIMEHandle();
    if (current == english) {
        input->OnChangeIMEByHandle(m_nReturnInputMethod);
    } else {
        m_nReturnInputMethod = current;
        input->OnChangeIMEByHandle(english);
    }
}

// The composition lives in its own buffer and is not part of m_Text, so neither the cursor nor the
// undo snapshot changes here. The repaint is needed because the string is drawn inline at the
// cursor.
void TextEntry::SetCompositionString(const char16_t* text) {
    if (!text) text = u"";
    CopyBounded(m_Composition, text, kMaxCompositionChars);
    Repaint();
}

// Callers must have checked that there is an input service and that the page size is above zero,
// since it is a divisor here.
int32_t TextEntry::CandidatePageStart(int32_t pageSize) {
    IInputService* input = GetInputService();
    int32_t start = input->GetCandidateListPageStart();
    const int32_t selected = input->GetCandidateListSelectedItem();
    // 64-bit: the end of the page may lie past the int range.
    if (selected < start || static_cast<int64_t>(selected) >= static_cast<int64_t>(start) + pageSize) {
        // Rounds the selection down to a multiple of the page size: item 20 with pages of 9 gives
        // 18. A negative selection goes to the first page. The new start is written back, so the
        // service and the menu agree on the page.
        start = selected >= 0 ? (selected / pageSize) * pageSize : 0;
        input->SetCandidateListPageStart(start);
    }
    return start;
}

void TextEntry::ShowCandidates() {
    // Removing the old menu before the checks means that an early return leaves no outdated list
    // on screen.
    HideCandidates();
    IInputService* input = GetInputService();
    if (!input) return;
    const int32_t count = input->GetCandidateListCount();
    const int32_t pageSize = input->GetCandidateListPageSize();
    if (count <= 0 || pageSize <= 0) return;

    m_pCandidateMenu = new Menu(this, "IMECandidatesMenu");
    const int32_t start = CandidatePageStart(pageSize);
    const int32_t selected = input->GetCandidateListSelectedItem();
    const int32_t first = input->CandidateListStartsAtOne() ? 1 : 0;
    int32_t selectedId = Menu::kInvalidItemId;
    // The loop ends at the page or at the end of the list, whichever comes first, so the last page
    // may make fewer items than the page size. The index is 64-bit because start + pageSize may
    // exceed an int.
    for (int64_t index = start; index < static_cast<int64_t>(start) + pageSize && index < count; ++index) {
        char16_t candidate[kCandidateChars + 1];
        candidate[0] = u'\0';
        // The size is passed in bytes, not characters. The buffer is emptied before the call and
        // closed after it, so the label is built from terminated text even if nothing was written.
        input->GetCandidate(static_cast<int32_t>(index), candidate, static_cast<int32_t>(sizeof(candidate)));
        candidate[kCandidateChars] = u'\0';
        char16_t label[kCandidateChars + 16];
        // Numbers restart on each page: the item at index 18 of a page starting at 18 is shown as
        // 1 or 0, depending on the service's first number.
        CandidateLabel(first + static_cast<int32_t>(index - start), candidate, label, kCandidateChars + 16);
        const int32_t id = m_pCandidateMenu->AddItem("Candidate", label, static_cast<const char*>(nullptr), this);
        if (index == selected) selectedId = id;
    }
    if (selectedId != Menu::kInvalidItemId) m_pCandidateMenu->HighlightAndScrollTo(selectedId);

    // Shown without the menu's focus request: the entry keeps the key focus
    // so that composing goes on while the list is open.
    m_pCandidateMenu->SetKeyboardInputAccepted(false);
    m_pCandidateMenu->Panel::SetShown(true);
    m_pCandidateMenu->MoveToFront();
    m_pCandidateMenu->AddActionTarget(this);
    // Laid out before it is placed, because PlaceCandidateMenu reads the menu's size to decide on
    // which side of the entry it fits.
    m_pCandidateMenu->RelayoutNow();
    PlaceCandidateMenu();
}

void TextEntry::PlaceCandidateMenu() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface || !m_pCandidateMenu) return;
    int32_t x = 0, y = 0;
    CharToPixel(m_nCursor, x, y);
    // Only the cursor's x is kept. The y becomes the entry's lower edge, so the list hangs below
    // the whole entry and does not cover the text.
    y = GetHeight();
    LocalToScreen(x, y);
    int32_t screenWide = 0, screenTall = 0;
    surface->GetScreenSize(screenWide, screenTall);
    int32_t menuWide = 0, menuTall = 0;
    m_pCandidateMenu->GetDimensions(menuWide, menuTall);
    const int32_t tall = GetHeight();
    const bool pastBottom = y >= screenTall - menuTall;
    // Moving up by the menu and the entry puts the menu's lower edge on the entry's upper one.
    // With a screen 1080 tall, a menu of 200 and a 24-pixel entry ending at 1000, the limit is
    // 880, so the menu goes to 776 and ends at 976.
    const int32_t placeY = pastBottom ? y - menuTall - tall : y;
    // When there is no room to the right, the menu ends at the cursor instead of starting there.
    if (x < screenWide - menuWide)
        m_pCandidateMenu->SetPosition(x, placeY);
    else
        m_pCandidateMenu->SetPosition(x - menuWide, placeY);
}

void TextEntry::HideCandidates() {
    if (!m_pCandidateMenu) return;
    Menu* menu = m_pCandidateMenu;
    // Cleared before the menu is hidden, so code that runs during SetShown already finds no
    // candidate menu, and a repeated call returns at once.
    m_pCandidateMenu = nullptr;
    menu->SetShown(false);
    // Deleted later: the menu may be the one whose message brought us here.
    menu->MarkForDeletion();
}

// Refreshes an open menu in place and never opens one where none exists; that is left to
// ShowCandidates.
void TextEntry::UpdateCandidates() {
    if (!m_pCandidateMenu) return;
    IInputService* input = GetInputService();
    if (!input) return;
    const int32_t count = input->GetCandidateListCount();
    const int32_t pageSize = input->GetCandidateListPageSize();
    if (count <= 0 || pageSize <= 0) {
        // The menu is only hidden here, not deleted, and m_pCandidateMenu keeps pointing to it.
        m_pCandidateMenu->Panel::SetShown(false);
        return;
    }
    // The rows below are addressed as 0 to pageSize - 1, so the menu must have exactly that many.
    // A menu built from a short page, say 5 candidates with a page size of 9, is therefore built
    // anew.
    if (m_pCandidateMenu->GetItemCount() != pageSize) {
        ShowCandidates();
        return;
    }
    const int32_t start = CandidatePageStart(pageSize);
    const int32_t selected = input->GetCandidateListSelectedItem();
    const int32_t first = input->CandidateListStartsAtOne() ? 1 : 0;
    for (int32_t row = 0; row < pageSize; ++row) {
        const int64_t index = static_cast<int64_t>(start) + row;
        // Rows past the end of the list are hidden rather than removed, which keeps the item count
        // equal to the page size. With 20 candidates and a page of 9 starting at 18, rows 0 and 1
        // show and 2 to 8 are hidden.
        if (index >= count) {
            m_pCandidateMenu->SetItemVisible(row, false);
            continue;
        }
        char16_t candidate[kCandidateChars + 1];
        candidate[0] = u'\0';
        input->GetCandidate(static_cast<int32_t>(index), candidate, static_cast<int32_t>(sizeof(candidate)));
        candidate[kCandidateChars] = u'\0';
        char16_t label[kCandidateChars + 16];
        CandidateLabel(first + row, candidate, label, kCandidateChars + 16);
        m_pCandidateMenu->UpdateItem(row, label, nullptr);
        m_pCandidateMenu->SetItemVisible(row, true);
        if (index == selected) m_pCandidateMenu->HighlightAndScrollTo(row);
    }
    m_pCandidateMenu->RelayoutNow();
}

// ---- The edit menu -------------------------------------------------------------

void TextEntry::BuildEditMenu() {
    // The previous menu is deleted at once, so a pointer obtained earlier from EditMenu() is no
    // longer valid after this call.
    delete m_pEditMenu;
    m_pEditMenu = new Menu(this, "EditMenu");
    // The entry deletes its menu itself; the panel tree must leave it.
    m_pEditMenu->SetAutoDelete(false);
    // Hidden text must not reach the clipboard, so a password entry offers neither cut nor copy.
    // Paste depends on the entry being editable alone.
    if (IsEditable() && !m_bHidden)
        m_pEditMenu->AddItem("#TextEntry_Cut", "#TextEntry_Cut", new KeyValues("DoCutSelected"), this);
    if (!m_bHidden) m_pEditMenu->AddItem("#TextEntry_Copy", "#TextEntry_Copy", new KeyValues("DoCopySelected"), this);
    if (IsEditable()) m_pEditMenu->AddItem("#TextEntry_Paste", "#TextEntry_Paste", new KeyValues("DoPaste"), this);

    // A null service here means no input-method sub-menus, whether because the entry takes only
    // ASCII or because there is no service.
    IInputService* input = m_bAllowNonAscii ? GetInputService() : nullptr;
    if (input) {
        auto addSubMenu = [this](const char* menuName, const char* itemName, const char* message, const char* text,
                                 auto& records) {
            // An empty list adds no cascading item, so the edit menu never opens onto an empty
            // sub-menu.
            if (records.empty()) return;
            auto* sub = new Menu(this, menuName);
            for (const auto& record : records) {
                char16_t shown[kMenuNameChars + 1];
                LocalisedMenuName(record.menuName, shown, kMenuNameChars + 1);
                // Each item's message carries its record's handle under "handle", which is what
                // the Change... methods take. More than one item can be checked, as the mark
                // follows each record's own active flag.
                const int32_t id =
                    sub->AddCheckableItem(itemName, shown, new KeyValues(message, "handle", record.handle), this);
                if (record.active) sub->SetItemChecked(id, true);
            }
            m_pEditMenu->AddCascadingItem(itemName, text, "", this, sub);
        };
        auto languages = FetchRecords<InputLanguageItem>(
            [input](InputLanguageItem* r, int32_t n) { return input->GetIMELanguageList(r, n); });
        auto conversions = FetchRecords<InputModeItem>(
            [input](InputModeItem* r, int32_t n) { return input->GetIMEConversionModes(r, n); });
        auto sentences = FetchRecords<InputModeItem>(
            [input](InputModeItem* r, int32_t n) { return input->GetIMESentenceModes(r, n); });
        addSubMenu("LanguageMenu", "Language", "DoLanguageChanged", "#TextEntry_Language", languages);
        addSubMenu("ConversionModeMenu", "ConversionMode", "DoConversionModeChanged", "#TextEntry_ConversionMode",
                   conversions);
        addSubMenu("SentenceModeMenu", "SentenceMode", "DoSentenceModeChanged", "#TextEntry_SentenceMode",
                   sentences);
    }
    // The finished menu stays hidden until ShowEditMenu has set the enabled items and shown it.
    m_pEditMenu->SetShown(false);
    m_pEditMenu->Reparent(this);
    m_pEditMenu->AddActionTarget(this);
}

void TextEntry::ShowEditMenu() {
    // BuildEditMenu must have run first; without a menu there is nothing to open.
    if (!m_pEditMenu) return;
    int32_t start = 0, end = 0;
    const bool selected = SelectionRange(start, end);
    m_pEditMenu->SetItemEnabledByName("#TextEntry_Cut", selected);
    m_pEditMenu->SetItemEnabledByName("#TextEntry_Copy", selected);
    m_pEditMenu->SetShown(true);
    m_pEditMenu->RequestFocus(0);
    // The layout comes before GetDimensions, so the placement below works with the size of the
    // current items.
    m_pEditMenu->RelayoutNow();

    int32_t x = 0, y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
    int32_t screenWide = 0, screenTall = 0;
    if (ISurfaceService* surface = GetSurfaceService()) surface->GetScreenSize(screenWide, screenTall);
    int32_t menuWide = 0, menuTall = 0;
    m_pEditMenu->GetDimensions(menuWide, menuTall);
    const bool pastRight = x + menuWide > screenWide;
    const bool pastBottom = y + menuTall > screenTall;
    // A menu that would cross the right or lower edge opens to the other side of the pointer. At x
    // = 1900 with a menu 100 wide on a 1920 screen, 2000 is past the edge, so it is placed at
    // 1800.
    const int32_t placeX = pastRight ? x - menuWide : x;
    const int32_t placeY = pastBottom ? y - menuTall : y;
    m_pEditMenu->SetPosition(placeX, placeY);
    m_pEditMenu->RequestFocus(0);
}

// ---- Text drops and drags ----------------------------------------------------------

bool TextEntry::FillDropMenu(Menu* menu, CUtlVector<KeyValues*>&) {
    if (!menu) return false;
    // The first string of each pair is both the item's name and the command HandleDrop compares;
    // the second is the label's token. A command changed here must be changed there too.
    static const char* const kCommands[3][2] = {
        {"replace", "#TextEntry_ReplaceText"},
        {"append", "#TextEntry_AppendText"},
        {"prepend", "#TextEntry_PrependText"},
    };
    for (const auto& entry : kCommands) {
        // The drop reads the chosen item's "command" from its data.
        auto* data = new KeyValues("data", "command", entry[0]);
        menu->AddItem(entry[0], entry[1], entry[0], this, data);
        data->Destroy();
    }
    return true;
}

bool TextEntry::AcceptsDrop(CUtlVector<KeyValues*>& data) {
    // Exactly one item can be dropped, and it must bring text that is not empty. HandleDrop
    // repeats the count, editable and text checks itself, so it does not depend on this having
    // been called.
    if (data.Count() != 1 || !data[0] || !IsEnabled() || !IsEditable()) return false;
    const char16_t* text = data[0]->GetWString("text");
    return text && text[0];
}

void TextEntry::HandleDrop(CUtlVector<KeyValues*>& data) {
    if (data.Count() != 1 || !data[0] || !IsEditable()) return;
    KeyValues* item = data[0];
    const char16_t* text = item->GetWString("text");
    if (!text || !text[0]) return;
    int32_t length = 0;
    while (text[length] && length < kMaxTextLength) ++length;
    // The tree may change under later reads: the text is kept aside.
    CUtlVector<char16_t> dropped;
    // The terminator appended next is not counted in length, so InsertPasted gets the text's own
    // characters only.
    dropped.InsertRunBefore(0, length, text);
    dropped.Append(u'\0');

    const char* command = item->GetString("command", "");
    // "default" is not among the menu's commands but acts as "replace". A missing command reads as
    // an empty string and matches no branch, so nothing is dropped.
    if (V_CompareNoCase(command, "replace") == 0 || V_CompareNoCase(command, "default") == 0) {
        // The snapshot must come before the text or cursor changes, or undo would return to the
        // changed state. It is taken inside each known branch, so an unknown command leaves the
        // earlier snapshot alone.
        TakeUndoSnapshot();
        SetText(u"");
    } else if (V_CompareNoCase(command, "append") == 0) {
        TakeUndoSnapshot();
        m_nCursor = m_Text.Count();
    } else if (V_CompareNoCase(command, "prepend") == 0) {
        TakeUndoSnapshot();
        m_nCursor = 0;
    } else {
        return;
    }
    // SetText has already dropped the selection for a replace, but append and prepend only move
    // the cursor. Setting the anchor to -1 ends the old selection before the new characters go in.
    m_nSelectAnchor = -1;
    // The characters go through InsertChar, so the limit and the numeric and ASCII rules apply and
    // fewer than length may arrive. Listeners are told once all of them are in.
    InsertPasted(dropped.Base(), length);
    m_bTextChanged = true;
    FireTextChanged();
}

void TextEntry::FillDragData(KeyValues* data) {
    if (!data || m_bHidden) return;
    int32_t start = 0, end = 0;
    if (!SelectionRange(start, end)) return;
    if (end > m_Text.Count()) end = m_Text.Count();
    // The whole text is measured as its 8-bit form from the start; only the
    // selected characters inside the first bytes are taken, whole.
    char out[kMaxDragTextBytes + 1];
    int32_t used = 0, taken = 0;
    // Starts at 0 rather than at the selection, because unselected text before it also uses up the
    // byte limit. If 300 ASCII letters come first, the loop stops before the selection and "text"
    // is set empty.
    for (int32_t i = 0; i < end; ++i) {
        uint32_t cp = m_Text[i];
        int32_t width = 1;
        // A pair counts only when both halves lie on the same side of each selection edge. With
        // start = 5 and a pair at 4 and 5, neither test on start holds, so the halves are treated
        // as lone ones and only the replacement for index 5 is taken.
        const bool pairHere = IsHighSurrogate(m_Text[i]) && i + 1 < end && IsLowSurrogate(m_Text[i + 1]) &&
                              (i >= start || i + 1 < start);
        if (pairHere) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((static_cast<uint32_t>(m_Text[i]) - 0xD800) << 10) +
                 (static_cast<uint32_t>(m_Text[i + 1]) - 0xDC00);
            width = 2;
        } else if (IsHighSurrogate(m_Text[i]) || IsLowSurrogate(m_Text[i])) {
            cp = 0xFFFD;
        }
        char bytes[4];
        const int32_t n = EncodeUtf8(cp, bytes);
        // Stops before a character that would not fit whole: with 254 bytes used, a three-byte
        // character ends the loop, so the output never holds part of a sequence.
        if (used + n > kMaxDragTextBytes) break;
        used += n;
        if (i >= start) {
            std::memcpy(out + taken, bytes, static_cast<size_t>(n));
            taken += n;
        }
        // A joined pair also steps over its low half; the loop's own increment accounts for the
        // other character.
        i += width - 1;
    }
    out[taken] = '\0';
    data->SetString("text", out);
}

Panel* TextEntry::DragOriginPanel() {
    IInputService* input = GetInputService();
    // Also asked when no button is down, and then no drag can start.
    if (!input || !input->IsMouseDown(MOUSE_LEFT)) return nullptr;
    int32_t start = 0, end = 0;
    if (!SelectionRange(start, end)) return nullptr;
    int32_t x = 0, y = 0;
    LocalCursorPos(x, y);
    // PixelToChar moves the "at end" request; a drag check must not.
    const bool atEnd = m_bPutCursorAtEnd;
    const int32_t index = PixelToChar(x, y);
    m_bPutCursorAtEnd = atEnd;
    // The end is exclusive: a selection from 2 to 5 can be dragged at 2, 3 and 4, while a press at
    // index 5 gives no drag.
    if (index < start || index >= end) return nullptr;
    return Panel::DragOriginPanel();
}

}  // namespace tessel
