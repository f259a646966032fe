// The text entry's buffer and editing: construction and maps, the text,
// selection and cursor movement, inserting and deleting, the clipboard,
// undo, keys, focus, blink and settings. Layout and painting are in
// textentrylayout.cpp.
#include "tessel/textentry.h"

#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

constexpr const char* kWarningSound = "Resource\\warning.wav";
// Characters that 8-bit SetText converts; the buffer of 1024 wide characters
// keeps one for the terminator.
constexpr int32_t kNarrowSetTextChars = 1023;
// Bounds of the information requests.
constexpr int32_t kTextEntryRequestChars = 126;
constexpr int32_t kGetStateRequestChars = 63;

}  // namespace

// ---- Construction and maps ----

TextEntry::TextEntry(Panel* parent, const char* name) : Panel(parent, name) {
    // These calls build the three maps if this is the first entry, so they are registered before a
    // message or key can reach the object. Inside the constructor they resolve to TextEntry's own
    // overrides.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // The break array must hold at least the sentinel from the start: IsLineBreak treats the last
    // element as a stopper and searches the ones before it.
    m_LineBreaks.Append(kLineBreakSentinel);
    AllowTriplePress(true);
    SetCursorShape(kCursorIBeam);
    m_nNextBlinkMs = NowMs() + m_nBlinkPeriodMs;
    if (IInputService* input = GetInputService()) m_nReturnInputMethod = input->GetEnglishIMEHandle();
    // This runs last because it goes through AnchorSelection and FinishMovement, which use the
    // break list and the blink period. With no text yet the cursor stays at 0.
    CursorTextEnd();
}

TextEntry::~TextEntry() {
    // The pointer is cleared after the delete so that nothing reached while the base class is torn
    // down finds a dangling menu. Deleting null is harmless if no menu was made.
    delete m_pEditMenu;
    m_pEditMenu = nullptr;
    // The scroll bar is a child: the panel tree deletes it.
}

MessageMap* TextEntry::GetMessageMap() {
    // The static is filled once, by the first entry that asks, and is then shared by the whole
    // class. The captured this serves that first call and must not be kept in the map. The
    // animation and key binding maps below follow the same pattern.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("TextEntry");
        LinkMessageMap(m, Panel::GetMessageMap(), &TextEntryClassName);
        using T = MessageParamType;
        AddMessageBinding<&TextEntry::CutSelection>(m, "DoCutSelected");
        AddMessageBinding<&TextEntry::CopySelection>(m, "DoCopySelected");
        AddMessageBinding<&TextEntry::Paste>(m, "DoPaste");
        // The last two arguments give the type of the parameter and the key under which it is
        // found in the message, so a sender must use the same key and type.
        AddMessageBinding<&TextEntry::ChangeInputLanguage>(m, "DoLanguageChanged", T::Int, "handle");
        AddMessageBinding<&TextEntry::ChangeConversionMode>(m, "DoConversionModeChanged", T::Int, "handle");
        AddMessageBinding<&TextEntry::ChangeSentenceMode>(m, "DoSentenceModeChanged", T::Int, "handle");
        AddMessageBinding<&TextEntry::SetCompositionString>(m, "DoCompositionString", T::WideString, "string");
        AddMessageBinding<&TextEntry::ShowCandidates>(m, "DoShowIMECandidates");
        AddMessageBinding<&TextEntry::HideCandidates>(m, "DoHideIMECandidates");
        AddMessageBinding<&TextEntry::UpdateCandidates>(m, "DoUpdateIMECandidates");
        AddMessageBinding<&TextEntry::OnSetText>(m, "SetText", T::WideString, "text");
        // The scroll bar sends this to its action targets; ShowVerticalScrollBar adds the entry as
        // one when it creates the bar.
        AddMessageBinding<&TextEntry::HandleSliderMoved>(m, "ScrollBarSliderMoved");
        AddMessageBinding<&TextEntry::SetState>(m, "SetState", T::Int, "state");
        return m;
    }();
    return map;
}

AnimationVarMap* TextEntry::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("TextEntry");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &TextEntryClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* TextEntry::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("TextEntry");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &TextEntryClassName);
        return m;
    }();
    return map;
}

// ---- Text ----

void TextEntry::SetText(const char* text) {
    // The converted text lives on the stack for the length of the call. That is enough because
    // SetTextInternal copies the characters into m_Text.
    char16_t wide[kNarrowSetTextChars + 1];
    SetText(NarrowTextToWide(text, wide, kNarrowSetTextChars));
}

void TextEntry::SetText(const char16_t* text) {
    // Null counts as empty text and so clears the entry. The length is then capped at
    // kMaxTextLength, which keeps the indexes below the line break sentinel.
    if (!text) text = u"";
    int32_t length = 0;
    while (text[length] && length < kMaxTextLength) ++length;
    SetTextInternal(text, length);
}

void TextEntry::SetTextInternal(const char16_t* text, int32_t length) {
    // Replaces the whole buffer without going through InsertChar, so the character limit and the
    // numeric and ASCII filters do not apply here. Carriage returns are skipped: "a", CR, LF, "b"
    // is stored as three characters.
    m_Text.RemoveAll();
    for (int32_t i = 0; i < length; ++i)
        if (text[i] != u'\r') m_Text.Append(text[i]);
    m_nCursor = 0;
    m_bPutCursorAtEnd = m_bCursorWasAtEnd = false;
    m_nHorizStart = 0;
    m_nStartLine = 0;
    m_nSelectAnchor = -1;
    m_nSelectEnd = -1;
    // Text set by the program is not reported as an edit. Clearing the flag also drops a change
    // that was still waiting to be announced.
    m_bTextChanged = false;
    ResetLineBreaks();
    ScheduleLayout();
    Repaint();
}

void TextEntry::OnSetText(const char16_t* text) { SetText(text); }

void TextEntry::SetState(int32_t state) {
    // The longest result, "-2147483648", takes 11 characters and a terminator, so 16 bytes are
    // enough. A GetState request reads the number back from the text.
    char text[16];
    V_FormatN(text, static_cast<int32_t>(sizeof(text)), "%d", static_cast<int>(state));
    SetText(static_cast<const char*>(text));
}

void TextEntry::GetText(char16_t* buffer, int32_t bytes) {
    if (!buffer || bytes < static_cast<int32_t>(sizeof(char16_t))) return;
    // The size is in bytes, not characters, and one place is kept for the terminator: 10 bytes
    // hold 4 characters, and an odd size such as 5 rounds down to 1.
    const int32_t capacity = bytes / static_cast<int32_t>(sizeof(char16_t)) - 1;
    const int32_t n = m_Text.Count() < capacity ? m_Text.Count() : capacity;
    if (n > 0) std::memcpy(buffer, m_Text.Base(), static_cast<size_t>(n) * sizeof(char16_t));
    buffer[n] = u'\0';
}

void TextEntry::GetText(char* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return;
    buffer[0] = '\0';
    // A terminated copy, pairs kept and lone halves replaced, so the
    // conversion never meets half a character. Only what can fit is copied:
    // no 8-bit form is shorter than one byte per character.
    const int32_t n = m_Text.Count() < bytes ? m_Text.Count() : bytes - 1;
    CUtlVector<char16_t> wide;
    wide.ReserveCapacity(n + 1);
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = m_Text[i];
        // The second half must also lie below n. When the cut at n falls inside a pair, the first
        // half stands alone and becomes U+FFFD in the branch below.
        if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(m_Text[i + 1])) {
            wide.Append(c);
            wide.Append(m_Text[++i]);
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            wide.Append(u'\uFFFD');
        } else {
            wide.Append(c);
        }
    }
    wide.Append(u'\0');
    if (ILocalizeService* localize = GetLocalizeService()) {
        localize->ConvertWideToNarrow(wide.Base(), buffer, bytes);
        // The terminator is written again after the conversion, so the buffer ends inside its size
        // however much the service filled.
        buffer[bytes - 1] = '\0';
        return;
    }
    int32_t out = 0;
    // Without the localize service ASCII is kept and other units become a question mark, so a
    // surrogate pair gives two of them. The copy stops at a null stored in the text as well as at
    // the final one.
    for (int32_t i = 0; wide[i] && out < bytes - 1; ++i) buffer[out++] = wide[i] < 128 ? static_cast<char>(wide[i]) : '?';
    buffer[out] = '\0';
}

int32_t TextEntry::GetTextLength() { return m_Text.Count(); }

// The answer is written into the request itself, whose name, compared without regard to case, says
// what is wanted. Names not handled here go to Panel.
bool TextEntry::QueryValues(KeyValues* outputData) {
    if (!outputData) return false;
    const char* name = outputData->GetName();
    if (V_CompareNoCase(name, "GetText") == 0) {
        // The reply is cut to kTextEntryRequestChars characters; GetText terminates it within the
        // array.
        char16_t text[kTextEntryRequestChars + 1];
        GetText(text, static_cast<int32_t>(sizeof(text)));
        outputData->SetWString("text", text);
        return true;
    }
    if (V_CompareNoCase(name, "GetState") == 0) {
        // Read as a decimal number from the first characters; a value
        // outside 32 bits is held at its ends.
        const int32_t n = m_Text.Count() < kGetStateRequestChars ? m_Text.Count() : kGetStateRequestChars;
        int32_t i = 0;
        while (i < n && (m_Text[i] == u' ' || m_Text[i] == u'\t')) ++i;
        bool negative = false;
        // The sign is consumed here whichever it is. Reading then stops at the first character
        // that is not a digit, so "12abc" gives 12 and "abc" gives 0.
        if (i < n && (m_Text[i] == u'-' || m_Text[i] == u'+')) negative = m_Text[i++] == u'-';
        int64_t value = 0;
        for (; i < n && m_Text[i] >= u'0' && m_Text[i] <= u'9'; ++i) {
            value = value * 10 + (m_Text[i] - u'0');
            // Holding the value at 2147483648 after each digit keeps the next multiplication by
            // ten far inside 64 bits, however many digits follow.
            if (value > INT64_C(2147483648)) value = INT64_C(2147483648);
        }
        if (negative) value = -value;
        // Only the positive side needs this: "3000000000" was held at 2147483648 and becomes
        // 2147483647, while the same bound negated is exactly the smallest 32-bit value.
        if (value > INT32_MAX) value = INT32_MAX;
        outputData->SetInt("state", static_cast<int32_t>(value));
        return true;
    }
    return Panel::QueryValues(outputData);
}

void TextEntry::PutCharAt(char16_t character, int32_t index) {
    // Outside data may name any index: only the characters there are and
    // the end may be written, so the text never grows a hole.
    if (index < 0 || index > m_Text.Count()) return;
    if (index == m_Text.Count()) {
        if (m_Text.Count() >= kMaxTextLength) return;
        m_Text.Append(character);
    } else {
        m_Text[index] = character;
    }
    if (character == u'\n' || character == u'\0') ResetLineBreaks();
    // The change is only marked here. It is announced when a later path, such as a handled key or
    // the loss of focus, finds the flag and calls FireTextChanged.
    m_bTextChanged = true;
}

void TextEntry::FireTextChanged() {
    // The flag is cleared before the message goes out. If it were cleared afterwards, an edit made
    // in response to the message would lose its own announcement.
    m_bTextChanged = false;
    PostToListeners("TextChanged");
    ScheduleLayout();
}

void TextEntry::PostToListeners(const char* message) {
    // No message is made for nobody.
    if (GetListeners().Count() == 0) return;
    NotifyListeners(new KeyValues(message));
}

// ---- Selection ----

bool TextEntry::SelectionRange(int32_t& start, int32_t& end) {
    // A negative anchor means that there is no selection, whatever m_nSelectEnd holds. A true
    // result may still be an empty range, so callers compare start with end before using it.
    if (m_nSelectAnchor < 0) return false;
    // The anchor stays where selecting began and the end follows the cursor, so either may be the
    // larger. Anchor 7 and end 3 give 3 to 7; with only 5 characters left this is trimmed to 3 to
    // 5. The end is exclusive.
    start = m_nSelectAnchor < m_nSelectEnd ? m_nSelectAnchor : m_nSelectEnd;
    end = m_nSelectAnchor < m_nSelectEnd ? m_nSelectEnd : m_nSelectAnchor;
    const int32_t length = m_Text.Count();
    if (start < 0) start = 0;
    if (end > length) end = length;
    if (start > end) start = end;
    return true;
}

bool TextEntry::AllTextSelected() { return m_nSelectAnchor == 0 && m_nSelectEnd == m_Text.Count(); }

void TextEntry::ClearSelection() {
    m_nSelectAnchor = -1;
    Repaint();
}

void TextEntry::SelectEverything(bool resetCursor) {
    if (resetCursor) m_nCursor = 0;
    // Empty text gets no anchor, so selecting everything in it leaves no selection instead of an
    // empty one.
    m_nSelectAnchor = m_Text.Count() > 0 ? 0 : -1;
    m_nSelectEnd = m_Text.Count();
    Repaint();
}

void TextEntry::DropSelection() {
    // Unlike ClearSelection this does not repaint, so the caller has to if the highlight was
    // visible.
    m_nSelectAnchor = -1;
    m_nSelectEnd = 0;
}

bool TextEntry::ShiftDown() {
    IInputService* input = GetInputService();
    return input && (input->IsKeyDown(KEY_LSHIFT) || input->IsKeyDown(KEY_RSHIFT));
}

bool TextEntry::AnchorSelection(bool fromMouse) {
    // Must run before the cursor moves, since a new selection is anchored at the old position.
    // With the cursor at 4, two Shift+Right presses leave the anchor at 4, and HandleKeyCodeTyped
    // sets the end to 5 and then 6.
    if (HasFocus() && ShiftDown()) {
        if (m_nSelectAnchor < 0) m_nSelectAnchor = m_nCursor;
        return true;
    }
    if (fromMouse && IsDragEnabled()) {
        int32_t start = 0, end = 0, x = 0, y = 0;
        LocalCursorPos(x, y);
        // PixelToChar moves the "at end" request; the press decides it later.
        const bool atEnd = m_bPutCursorAtEnd;
        const int32_t index = PixelToChar(x, y);
        m_bPutCursorAtEnd = atEnd;
        // False tells the caller that the press landed inside the selection while dragging is
        // enabled, so the selection is kept. In the other cases it has been extended or dropped
        // and the result is true.
        if (SelectionRange(start, end) && index >= start && index < end) return false;
    }
    m_nSelectAnchor = -1;
    return true;
}

// ---- Cursor movement ----

bool TextEntry::IsLineBreak(int32_t index) const {
    // The sentinel closes the array, so a binary search over the real
    // breaks is enough.
    int32_t lo = 0, hi = m_LineBreaks.Count() - 1;
    // Finds the first break not below the index, which needs the breaks in ascending order. With
    // breaks 5 and 12 before the sentinel, index 12 ends at position 1 and matches; index 20 ends
    // on the sentinel's position and is rejected.
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (m_LineBreaks[mid] < index) lo = mid + 1;
        else hi = mid;
    }
    return lo < m_LineBreaks.Count() - 1 && m_LineBreaks[lo] == index;
}

void TextEntry::FinishMovement() {
    // Only a single-line entry with horizontal scrolling moves its view to the cursor here.
    // Restarting the blink afterwards makes the cursor visible at once at its new place.
    if (!m_bMultiline && m_bHorizScroll) {
        ScrollLeftToCursor();
        ScrollRightToCursor();
    }
    PlaceScrollBar();
    RestartBlink();
    Repaint();
}

void TextEntry::GotoLeft() {
    AnchorSelection(false);
    // An index on a line break has two places on screen: the end of the upper line and the start
    // of the lower one. With a break at 5 and the cursor at the start of the lower line, Left
    // keeps index 5 and switches to the upper line's end; the next Left goes to 4.
    if (IsLineBreak(m_nCursor) && !m_bCursorWasAtEnd) {
        m_bPutCursorAtEnd = true;
    } else {
        m_bPutCursorAtEnd = false;
        if (m_nCursor > 0) --m_nCursor;
    }
    FinishMovement();
}

void TextEntry::GotoRight() {
    AnchorSelection(false);
    // The mirror of GotoLeft. With a break at 5, Right from 4 gives 5 at the end of the upper
    // line, the next press keeps 5 but shows it at the start of the lower line, and the third
    // gives 6.
    if (IsLineBreak(m_nCursor) && m_bCursorWasAtEnd) {
        m_bPutCursorAtEnd = false;
    } else {
        if (m_nCursor < m_Text.Count()) ++m_nCursor;
        m_bPutCursorAtEnd = IsLineBreak(m_nCursor);
    }
    FinishMovement();
}

int32_t TextEntry::WordRightOf(int32_t index) const {
    // Passes the rest of the current word and then the spaces after it, so it stops at the start
    // of the next word or at the end of the text. In "ab  cd" index 0 leads to 4. WordLeftOf first
    // passes spaces and then the word, so 4 leads back to 0.
    const int32_t length = m_Text.Count();
    while (index < length && !IsSpace(m_Text[index])) ++index;
    while (index < length && IsSpace(m_Text[index])) ++index;
    return index;
}

int32_t TextEntry::WordLeftOf(int32_t index) const {
    while (index > 0 && IsSpace(m_Text[index - 1])) --index;
    while (index > 0 && !IsSpace(m_Text[index - 1])) --index;
    return index;
}

void TextEntry::CursorWordRight() {
    AnchorSelection(false);
    m_nCursor = WordRightOf(m_nCursor);
    m_bPutCursorAtEnd = false;
    FinishMovement();
}

void TextEntry::CursorWordLeft() {
    AnchorSelection(false);
    m_nCursor = WordLeftOf(m_nCursor);
    m_bPutCursorAtEnd = false;
    FinishMovement();
}

void TextEntry::CursorTextStart() {
    AnchorSelection(false);
    m_nCursor = 0;
    m_bPutCursorAtEnd = false;
    m_nHorizStart = 0;
    FinishMovement();
}

void TextEntry::CursorTextEnd() {
    AnchorSelection(false);
    m_nCursor = m_Text.Count();
    m_bPutCursorAtEnd = true;
    FinishMovement();
}

void TextEntry::CursorLineStart() {
    AnchorSelection(false);
    // For a cursor on a line break, the saved flag tells which of the two lines it was shown on.
    // m_bPutCursorAtEnd cannot serve here because the key handler has already cleared it.
    m_nCursor = LineStartIndex(m_bCursorWasAtEnd);
    m_bPutCursorAtEnd = false;
    FinishMovement();
}

void TextEntry::CursorLineEnd() {
    AnchorSelection(false);
    m_nCursor = LineEndIndex(m_bCursorWasAtEnd);
    m_bPutCursorAtEnd = true;
    FinishMovement();
}

void TextEntry::RestartBlink() {
    m_bBlinkHidden = false;
    m_nNextBlinkMs = NowMs() + m_nBlinkPeriodMs;
}

// ---- Inserting and deleting ----

void TextEntry::PlayWarning() {
    if (ISurfaceService* surface = GetSurfaceService()) surface->PlaySound(kWarningSound);
}

void TextEntry::DropFirstLines() {
    // Lines go until the new character fits, so the text never passes the
    // limit even by one.
    while (m_Text.Count() > 0 && m_Text.Count() >= m_nMaxChars) {
        // The first break is about to decide how much is removed, so the breaks are computed now
        // if a restart is pending or only the sentinel is present.
        if (m_nRestartLine != 0 || m_LineBreaks.Count() < 2) ComputeLineBreaks();
        // The first line runs up to its break; without one the whole text
        // is a single line and goes.
        int32_t removed = m_LineBreaks.Count() >= 2 ? m_LineBreaks[0] : m_Text.Count();
        if (removed > m_Text.Count()) removed = m_Text.Count();
        // A break at a new line leaves the new line starting the next
        // line: it goes with the first line.
        if (removed < m_Text.Count() && m_Text[removed] == u'\n') ++removed;
        // At least one character goes in each round; otherwise the loop could not end.
        if (removed <= 0) removed = 1;
        m_Text.RemoveRunAt(0, removed);
        // The remaining indexes move down with the text. Removing the first line of "one\ntwo"
        // takes 4 characters, so a cursor at 6 moves to 2, and one inside the removed line goes to
        // 0.
        m_nCursor = m_nCursor > removed ? m_nCursor - removed : 0;
        m_nSelectEnd = m_nSelectEnd > removed ? m_nSelectEnd - removed : 0;
        m_nSelectAnchor -= removed;
        // An anchor inside the removed lines ends the selection. An anchor that was already -1 has
        // just become more negative and is set back to -1 here.
        if (m_nSelectAnchor <= 0) m_nSelectAnchor = -1;
        ResetLineBreaks();
        ComputeLineBreaks();
    }
}

void TextEntry::InsertChar(char16_t character) {
    // Carriage returns are dropped silently, which turns a pasted CR LF pair into the single
    // newline that the buffer uses. This method checks neither IsEditable nor the selection and
    // takes no undo snapshot; callers do that first.
    if (character == u'\r' || character == u'\t') return;
    if (character == u'\n' && !m_bMultiline) return;
    // Digits and the point pass. Other characters, a minus sign included, are refused with the
    // warning sound, whereas the ASCII filter below refuses silently.
    if (m_bNumericOnly && !(character >= u'0' && character <= u'9') && character != u'.') {
        PlayWarning();
        return;
    }
    if (!m_bAllowNonAscii && character > 127) return;
    // During a paste the characters after the cursor are kept outside m_Text but still count. With
    // 3 in the buffer, 4 held and a limit of 7, the next character is refused.
    const int32_t length = m_Text.Count() + m_nHeldTail;
    if (m_nMaxChars >= 0 && length >= m_nMaxChars) {
        // An entry that appends lines makes room by dropping its oldest lines instead of refusing.
        // A limit of 0 is left out because no removal could make room for a character.
        if (m_bMultiline && m_bAppendMode && m_nMaxChars >= 1 && m_nHeldTail == 0) {
            DropFirstLines();
        } else {
            PlayWarning();
            return;
        }
    }
    // The sentinel must stay above every index.
    if (m_Text.Count() + m_nHeldTail >= kMaxTextLength) {
        PlayWarning();
        return;
    }
    if (m_nCursor > m_Text.Count()) m_nCursor = m_Text.Count();
    // In append mode new characters go to the end wherever the cursor stands, and the cursor then
    // follows them.
    const int32_t at = m_bAppendMode ? m_Text.Count() : m_nCursor;
    m_Text.InsertCopyAt(at, character);
    m_nCursor = at + 1;
    m_bTextChanged = true;
    if (m_bBatchInsert) {
        // A paste settles breaks, focus and view once at its end.
        if (character == u'\n') m_bBatchNewLine = true;
        return;
    }
    // The breaks need recomputing only from the insertion point. A newline changes the lines at
    // once, so it has them computed right away.
    RestartLineBreaksAt(at);
    if (character == u'\n') ComputeLineBreaks();
    // Equality makes the focus move when the text has just reached its limit. An unlimited entry
    // has -1 here, which a count cannot equal.
    if (m_bAutoProgress && m_Text.Count() == m_nMaxChars) RequestNextFocus(GetHandle());
    if (!m_bMultiline && m_bHorizScroll) ScrollRightToCursor();
    PlaceScrollBar();
    RestartBlink();
    Repaint();
}

void TextEntry::InsertString(const char16_t* text) {
    if (!text) return;
    // The characters pass one at a time through the filters and limits of InsertChar, and
    // listeners then get one message for the whole string.
    for (const char16_t* p = text; *p; ++p) InsertChar(*p);
    if (m_bTextChanged) FireTextChanged();
}

void TextEntry::InsertString(const char* text) {
    if (!text) return;
    char16_t wide[kNarrowSetTextChars + 1];
    InsertString(NarrowTextToWide(text, wide, kNarrowSetTextChars));
}

void TextEntry::Backspace() {
    if (!IsEditable() || m_nCursor <= 0 || m_Text.Count() == 0) return;
    // The snapshot has to come before the text or the cursor changes, since Undo puts back both.
    TakeUndoSnapshot();
    if (m_nCursor > m_Text.Count()) m_nCursor = m_Text.Count();
    m_Text.RemoveAt(m_nCursor - 1);
    // With the cursor at the left edge of the view, the characters before it would be hidden. The
    // view steps back by 6: a start and cursor of 10 become a start of 4 and a cursor of 9.
    if (m_nCursor == m_nHorizStart) {
        m_nHorizStart -= 6;
        if (m_nHorizStart < 0) m_nHorizStart = 0;
    }
    --m_nCursor;
    // A selection that reached the old end must not point past the new one.
    if (m_nSelectAnchor > m_Text.Count()) m_nSelectAnchor = m_Text.Count();
    if (m_nSelectEnd > m_Text.Count()) m_nSelectEnd = m_Text.Count();
    m_bTextChanged = true;
    RestartLineBreaksAt(m_nCursor);
    PlaceScrollBar();
    RestartBlink();
    Repaint();
}

// Expects start below end and both within the text, which both callers check. The cursor ends at
// start, and the horizontal view is pulled back if it began beyond that point.
void TextEntry::RemoveRange(int32_t start, int32_t end) {
    TakeUndoSnapshot();
    RestartLineBreaksAt(start);
    m_Text.RemoveRunAt(start, end - start);
    RestartBlink();
    m_nSelectAnchor = -1;
    if (m_nSelectEnd > m_Text.Count()) m_nSelectEnd = m_Text.Count();
    m_nCursor = start;
    m_bPutCursorAtEnd = false;
    if (m_nHorizStart > start) m_nHorizStart = start;
    m_bTextChanged = true;
    PlaceScrollBar();
    Repaint();
}

void TextEntry::DeleteAtCursor() {
    if (!IsEditable() || m_Text.Count() == 0) return;
    int32_t start = 0, end = 0;
    if (!SelectionRange(start, end)) {
        // Without a selection the character to the right of the cursor goes. At the end of the
        // text there is none, so nothing happens and no snapshot is taken.
        if (m_nCursor >= m_Text.Count()) return;
        start = m_nCursor;
        end = m_nCursor + 1;
    }
    if (start >= end) {
        m_nSelectAnchor = -1;
        return;
    }
    RemoveRange(start, end);
}

void TextEntry::DeleteSelection() {
    int32_t start = 0, end = 0;
    // Does nothing without a selection or when the entry is not editable, so typing and pasting
    // can call it without checking first.
    if (!IsEditable() || m_Text.Count() == 0 || !SelectionRange(start, end)) return;
    if (start >= end) {
        m_nSelectAnchor = -1;
        return;
    }
    RemoveRange(start, end);
}

void TextEntry::TakeUndoSnapshot() {
    // There is one level of undo: a new snapshot replaces the last one.
    m_UndoText.RemoveAll();
    if (m_Text.Count() > 0) m_UndoText.InsertRunBefore(0, m_Text.Count(), m_Text.Base());
    m_nUndoCursor = m_nCursor;
}

void TextEntry::Undo() {
    m_Text.RemoveAll();
    if (m_UndoText.Count() > 0) m_Text.InsertRunBefore(0, m_UndoText.Count(), m_UndoText.Base());
    // Undo takes no snapshot of its own, so it cannot be reversed by a second Undo, which restores
    // the same text again.
    m_nCursor = m_nUndoCursor <= m_Text.Count() ? m_nUndoCursor : m_Text.Count();
    m_bPutCursorAtEnd = false;
    m_nSelectAnchor = -1;
    if (m_nSelectEnd > m_Text.Count()) m_nSelectEnd = m_Text.Count();
    m_bTextChanged = true;
    if (m_nHorizStart > m_nCursor) m_nHorizStart = m_nCursor;
    ResetLineBreaks();
    ScheduleLayout();
    Repaint();
}

// ---- Clipboard ----

void TextEntry::CopySelection() {
    // Masked text is not put on the clipboard.
    if (m_bHidden) return;
    int32_t start = 0, end = 0;
    if (SelectionRange(start, end) && start < end) {
        CUtlVector<char16_t> copy;
        copy.ReserveCapacity(end - start + 16);
        for (int32_t i = start; i < end; ++i) {
            // The clipboard gets CR LF for each stored newline, so "a\nb" is copied as four
            // characters. The 16 extra places reserved above cover the first such additions
            // without growing the vector.
            if (m_Text[i] == u'\n') copy.Append(u'\r');
            copy.Append(m_Text[i]);
        }
        if (ISystemService* system = GetSystemService()) system->SetClipboardText(copy.Base(), copy.Count());
    }
    RequestFocus(0);
    if (m_bTextChanged) FireTextChanged();
}

void TextEntry::CutSelection() {
    // The copy must come first because the deletion also removes the selection it reads from.
    CopySelection();
    DeleteSelection();
    RequestFocus(0);
    if (m_bTextChanged) FireTextChanged();
}

int32_t TextEntry::InsertPasted(const char16_t* text, int32_t length) {
    // Characters after the cursor wait aside while the paste appends, so a
    // long paste moves them once instead of once per character. The limit
    // still counts them.
    const bool holdTail = !m_bAppendMode && m_nCursor < m_Text.Count();
    CUtlVector<char16_t> tail;
    if (holdTail) {
        tail.InsertRunBefore(0, m_Text.Count() - m_nCursor, m_Text.Base() + m_nCursor);
        m_Text.RemoveRunAt(m_nCursor, m_Text.Count() - m_nCursor);
        m_nHeldTail = tail.Count();
    }
    m_bBatchInsert = true;
    m_bBatchNewLine = false;
    int32_t used = 0;
    while (used < length && text[used]) {
        if (m_Text.Count() + m_nHeldTail >= kMaxTextLength) {
            // The rest could only be refused, one warning each.
            PlayWarning();
            break;
        }
        // Refused characters count as used too, so the result says how far the source was read,
        // not how many characters were stored.
        InsertChar(text[used++]);
        // An entry that advances stops as soon as it is full, so Paste can hand the unread rest to
        // the next control.
        if (m_bAutoProgress && m_nMaxChars >= 0 && m_Text.Count() + m_nHeldTail >= m_nMaxChars) break;
    }
    m_bBatchInsert = false;
    if (holdTail) {
        m_Text.InsertRunBefore(m_Text.Count(), tail.Count(), tail.Base());
        // The tail is back in m_Text, so a count left here would charge it twice against the limit
        // on the next insert.
        m_nHeldTail = 0;
    }
    ResetLineBreaks();
    if (m_bBatchNewLine) ComputeLineBreaks();
    if (m_bAutoProgress && m_Text.Count() == m_nMaxChars) RequestNextFocus(GetHandle());
    if (!m_bMultiline && m_bHorizScroll) ScrollRightToCursor();
    PlaceScrollBar();
    RestartBlink();
    Repaint();
    return used;
}

void TextEntry::Paste() {
    if (m_bHidden || !IsEditable()) return;
    ISystemService* system = GetSystemService();
    if (!system) return;
    int32_t available = system->GetClipboardTextCount();
    if (available <= 0) return;
    // What a paste could ever use: the text stays below the sentinel. An
    // entry that advances when full may put the whole clipboard back, so it
    // reads all of it.
    if (!m_bAutoProgress && available > kMaxTextLength + 1) available = kMaxTextLength + 1;
    int32_t wanted = available;
    // One character beyond the limit is enough to make InsertChar refuse and sound the warning.
    // With a limit of 10 and 500 characters waiting, 11 are taken, which avoids a long run of
    // warnings.
    if (m_nMaxChars >= 0 && !m_bAutoProgress && m_nMaxChars + 1 < wanted) wanted = m_nMaxChars + 1;
    CUtlVector<char16_t> clipboard;
    clipboard.InsertRunBefore(0, available + 1);
    const int32_t read = system->GetClipboardText(clipboard.Base(), (available + 1) * static_cast<int32_t>(sizeof(char16_t)));
    // The count returned by the service is held between 0 and available before it is used as an
    // index; the extra element made above takes the terminator.
    clipboard[read < available ? (read > 0 ? read : 0) : available] = u'\0';
    int32_t length = 0;
    while (length < wanted && clipboard[length]) ++length;
    if (length == 0) return;

    // One snapshot covers the whole paste, so a single Undo takes it back.
    TakeUndoSnapshot();
    const int32_t used = InsertPasted(clipboard.Base(), length);
    m_bTextChanged = true;
    FireTextChanged();

    int32_t rest = 0;
    while (used + rest < available && clipboard[used + rest]) ++rest;
    if (m_bAutoProgress && rest > 0 && m_nMaxChars >= 0 && m_Text.Count() >= m_nMaxChars) {
        // The entry is full: the rest goes to the control that now has the
        // focus, through the clipboard, and the clipboard is put back after.
        system->SetClipboardText(clipboard.Base() + used, rest);
        IPanelService* panels = GetPanelService();
        const PanelHandle parent = GetParentHandle();
        // InsertPasted has already asked for the next control to be focused, so this looks up
        // where the focus went. The check below keeps the entry from sending the paste back to
        // itself.
        const PanelHandle next = panels && parent ? panels->GetCurrentKeyFocus(parent) : 0;
        if (next && next != GetHandle()) {
            KeyValues* message = new KeyValues("DoPaste");
            // With a limit of 4 and "12345678" on the clipboard, this entry keeps "1234" and the
            // next one is sent DoPaste with "5678" there. The message is still owned here, so it
            // is destroyed after the call.
            panels->SendMessage(next, message, GetHandle());
            message->Destroy();
        }
        system->SetClipboardText(clipboard.Base(), read < available ? (read > 0 ? read : 0) : available);
        // Returns without RequestFocus, which would pull the focus back from the control it has
        // just moved to.
        return;
    }
    RequestFocus(0);
}

// ---- Settings of behaviour ----

void TextEntry::SetEnabled(bool state) {
    Panel::SetEnabled(state);
    Repaint();
}

void TextEntry::SetFont(HFont font) {
    m_hFont = font;
    // A new font changes the character widths and so where lines wrap. Masking and multiline mode
    // reset the breaks as well.
    ResetLineBreaks();
    ScheduleLayout();
    Repaint();
}

void TextEntry::SetMasked(bool state) {
    m_bHidden = state;
    ResetLineBreaks();
    ScheduleLayout();
    Repaint();
}

void TextEntry::SetEditable(bool state) { m_bEditable = state; }

bool TextEntry::IsEditable() { return m_bEditable && IsEnabled(); }

void TextEntry::SetMultiline(bool state) {
    m_bMultiline = state;
    ResetLineBreaks();
    ScheduleLayout();
}

// Negative limits are stored as -1, meaning no limit, while 0 admits no characters. Text already
// longer than the new limit is left as it is.
void TextEntry::SetCharLimit(int32_t limit) { m_nMaxChars = limit < 0 ? -1 : limit; }

void TextEntry::ShowVerticalScrollBar(bool state) {
    m_bWantVerticalScrollBar = state;
    // The bar is created on the first request and afterwards only shown or hidden. Code that uses
    // m_pScrollBar must therefore allow for null.
    if (!m_pScrollBar && state) {
        m_pScrollBar = new ScrollBar(this, "ScrollBar", true);
        m_pScrollBar->AddActionTarget(this);
    }
    if (m_pScrollBar) m_pScrollBar->SetShown(state);
    // The width lines wrap in may change.
    ResetLineBreaks();
    ScheduleLayout();
}

void TextEntry::HandleSliderMoved() { Repaint(); }

// ---- Keys ----

void TextEntry::PassKeyOn(int32_t code) {
    // The key handler cleared this flag on entry. Since the key was not used here, the old value
    // is put back so the cursor does not jump to the other side of a line break.
    m_bPutCursorAtEnd = m_bCursorWasAtEnd;
    Panel::HandleKeyCodeTyped(code);
}

void TextEntry::HandleKeyCodeTyped(int32_t code) {
    // The flag is saved and cleared before the key is examined. The movement methods read the
    // saved value to learn where the cursor was shown and write the new one to say where it goes.
    m_bCursorWasAtEnd = m_bPutCursorAtEnd;
    m_bPutCursorAtEnd = false;
    IInputService* input = GetInputService();
    auto down = [input](int32_t key) { return input && input->IsKeyDown(key); };
    const bool shift = down(KEY_LSHIFT) || down(KEY_RSHIFT);
    const bool control = down(KEY_LCONTROL) || down(KEY_RCONTROL);
    const bool alt = down(KEY_LALT) || down(KEY_RALT);
    bool passOn = false;

    // Control is tested before Alt, so a key pressed with both is treated as a control key. Shift
    // needs no branch of its own for movement because AnchorSelection asks for it.
    if (control) {
        switch (code) {
            case KEY_A:
                m_nSelectAnchor = m_Text.Count() > 0 ? 0 : -1;
                m_nCursor = m_Text.Count();
                m_nSelectEnd = m_nCursor;
                Repaint();
                break;
            case KEY_C:
            case KEY_INSERT: CopySelection(); break;
            case KEY_V:
                DeleteSelection();
                Paste();
                break;
            case KEY_X:
                CopySelection();
                DeleteSelection();
                break;
            case KEY_Z: Undo(); break;
            case KEY_ENTER:
                if (m_bMultiline) {
                    DeleteSelection();
                    TakeUndoSnapshot();
                    InsertChar(u'\n');
                }
                if (m_bSendNewLines) PostToListeners("TextNewLine");
                break;
            case KEY_HOME: CursorTextStart(); break;
            case KEY_END: CursorTextEnd(); break;
            case KEY_PAGEUP:
            case KEY_PAGEDOWN:
                if (m_bAllowNonAscii) NextInputMethod(code == KEY_PAGEUP);
                break;
            case KEY_UP:
            case KEY_DOWN:
                if (m_bAllowNonAscii)
                    ToggleEnglishInputMethod();
                else
                    passOn = true;
                break;
            case KEY_LEFT: CursorWordLeft(); break;
            case KEY_RIGHT: CursorWordRight(); break;
            default: passOn = true; break;
        }
    } else if (alt) {
        if (!(code == KEY_BACKQUOTE && m_bAllowNonAscii)) passOn = true;
    } else {
        switch (code) {
            case KEY_ENTER:
                if (m_bMultiline && m_bCatchEnterKey) {
                    DeleteSelection();
                    TakeUndoSnapshot();
                    InsertChar(u'\n');
                } else {
                    // Even when Enter is passed on, an entry set to send new lines still posts
                    // "TextNewLine" below.
                    passOn = true;
                }
                if (m_bSendNewLines) PostToListeners("TextNewLine");
                break;
            case KEY_BACKSPACE: {
                int32_t start = 0, end = 0;
                if (SelectionRange(start, end))
                    DeleteSelection();
                else
                    Backspace();
                break;
            }
            case KEY_DELETE:
                if (shift) {
                    CopySelection();
                    DeleteSelection();
                } else {
                    DeleteAtCursor();
                }
                break;
            case KEY_INSERT:
                if (shift) {
                    DeleteSelection();
                    Paste();
                } else {
                    passOn = true;
                }
                break;
            case KEY_HOME:
                if (m_bMultiline)
                    CursorLineStart();
                else
                    CursorTextStart();
                break;
            case KEY_END: CursorLineEnd(); break;
            case KEY_LEFT: GotoLeft(); break;
            case KEY_RIGHT: GotoRight(); break;
            case KEY_UP:
            case KEY_DOWN:
                if (!m_bMultiline) {
                    passOn = true;
                } else if (code == KEY_UP) {
                    GotoUp();
                } else {
                    GotoDown();
                }
                break;
            case KEY_PAGEUP:
            case KEY_PAGEDOWN: {
                const bool bar = ScrollBarInUse();
                if (!m_bMultiline && !bar) {
                    passOn = true;
                    break;
                }
                const int32_t old = bar ? m_pScrollBar->GetValue() : 0;
                // A page is as many cursor steps as there are line heights in the entry's height.
                const int32_t lines = GetHeight() / LineHeight();
                for (int32_t i = 0; i < lines; ++i) {
                    // GotoUp and GotoDown decide from the state before the key.
                    if (code == KEY_PAGEUP)
                        GotoUp();
                    else
                        GotoDown();
                    m_bCursorWasAtEnd = m_bPutCursorAtEnd;
                }
                if (bar) {
                    const int32_t now = m_pScrollBar->GetValue();
                    const int32_t window = m_pScrollBar->GetVisibleSpan();
                    // The bar moves a window plus one from its old value, less whatever the cursor
                    // steps already shifted it. From 10 with a window of 5, Page Down asks for 16
                    // if the steps left the bar alone and for 14 if they moved it to 12.
                    m_pScrollBar->SetValue(code == KEY_PAGEUP ? 2 * old - now - window - 1
                                                              : 2 * old - now + window + 1);
                }
                break;
            }
            case KEY_TAB:
            case KEY_ESCAPE:
            case KEY_LSHIFT:
            case KEY_RSHIFT:
            case KEY_F1:
            case KEY_F2:
            case KEY_F3:
            case KEY_F4:
            case KEY_F5:
            case KEY_F6:
            case KEY_F7:
            case KEY_F8:
            case KEY_F9:
            case KEY_F10:
            case KEY_F11:
            case KEY_F12: passOn = true; break;
            // Ordinary character keys leave here, and their text arrives through HandleKeyTyped.
            // Returning early keeps the selection end untouched, so the typed character can still
            // replace the selection.
            default: return;
        }
    }

    // The end of the selection follows the cursor after each handled key; together with the anchor
    // set before the move it forms the new range. Without an anchor the value has no effect.
    m_nSelectEnd = m_nCursor;
    if (m_bTextChanged) FireTextChanged();
    if (passOn) PassKeyOn(code);
}

void TextEntry::HandleKeyTyped(int32_t unichar) {
    m_bCursorWasAtEnd = m_bPutCursorAtEnd;
    m_bPutCursorAtEnd = false;
    // Typed characters are outside data: only one 16-bit unit is a
    // character here.
    if (unichar <= 0 || unichar > 0xFFFF) return;
    const char16_t character = static_cast<char16_t>(unichar);
    // Control characters such as backspace and Enter are dropped here because HandleKeyCodeTyped
    // acts on their key codes.
    if (IsControl(character)) return;
    if (!IsEditable()) {
        Panel::HandleKeyTyped(unichar);
        return;
    }
    // The selection goes first so that the character replaces it and the space it frees counts
    // towards the limit.
    DeleteSelection();
    TakeUndoSnapshot();
    InsertChar(character);
    m_nSelectEnd = m_nCursor;
    if (m_bTextChanged) FireTextChanged();
}

// ---- Focus and blink ----

void TextEntry::SetFocus() {
    IInputService* input = GetInputService();
    // Arriving by Tab puts the cursor at the end with nothing selected. Focus gained in other ways
    // keeps the cursor and selection as they are.
    if (input && (input->IsKeyDown(KEY_TAB) || input->WasKeyReleased(KEY_TAB))) {
        m_nCursor = m_Text.Count();
        m_bPutCursorAtEnd = false;
        m_nSelectAnchor = -1;
        if (!m_bMultiline && m_bHorizScroll) ScrollRightToCursor();
    }
    Panel::SetFocus();
}

void TextEntry::KillFocus() {
    SetCompositionString(u"");
    HideCandidates();
    // A waiting change is announced first, so listeners get "TextChanged" before "TextKillFocus".
    if (m_bTextChanged) FireTextChanged();
    // A right click inside the entry is about to open the edit menu, which
    // takes the focus: the selection must survive for its cut and copy.
    bool editMenuOpening = false;
    if (IInputService* input = GetInputService()) {
        const bool right = input->WasMousePressed(MOUSE_RIGHT) || input->IsMouseDown(MOUSE_RIGHT) ||
                           input->WasMouseReleased(MOUSE_RIGHT);
        if (right) {
            int32_t x = 0, y = 0;
            input->GetCursorPos(x, y);
            editMenuOpening = ContainsPoint(x, y);
        }
    }
    if (!editMenuOpening) {
        // Both steps are skipped while the edit menu opens: the selection stays, and listeners are
        // not told that editing ended.
        m_nSelectAnchor = -1;
        PostToListeners("TextKillFocus");
    }
    Panel::KillFocus();
}

void TextEntry::HandleKeyFocusTicked() {
    const int64_t now = NowMs();
    if (now > m_nNextBlinkMs) {
        m_bBlinkHidden = !m_bBlinkHidden;
        // The next switch is counted from now and not from the missed time, so a late tick causes
        // one switch instead of several in a row.
        m_nNextBlinkMs = now + m_nBlinkPeriodMs;
        Repaint();
    }
}

// ---- Settings ----

void TextEntry::ReadSettings(KeyValues* settings) {
    Panel::ReadSettings(settings);
    if (!settings) return;
    // A key missing from the settings resets its option to the default given here; it does not
    // keep the current value.
    SetMasked(settings->GetInt("textHidden", 0) != 0);
    SetEditable(settings->GetInt("editable", 1) != 0);
    SetCharLimit(settings->GetInt("maxchars", -1));
    m_bNumericOnly = settings->GetInt("NumericInputOnly", 0) != 0;
    SetAllowWideCharacters(settings->GetInt("unicode", 0) != 0);
}

void TextEntry::WriteSettings(KeyValues* settings) {
    Panel::WriteSettings(settings);
    if (!settings) return;
    settings->SetInt("textHidden", m_bHidden ? 1 : 0);
    settings->SetInt("editable", IsEditable() ? 1 : 0);
    settings->SetInt("maxchars", m_nMaxChars);
    settings->SetInt("NumericInputOnly", m_bNumericOnly ? 1 : 0);
    settings->SetInt("unicode", m_bAllowNonAscii ? 1 : 0);
}

const char* TextEntry::DescribeSettings() {
    // The buffer is static and shared by all entries, so the returned text is rewritten by the
    // next call; a caller that needs it longer must copy it.
    static char description[1024];
    V_FormatN(description, static_cast<int32_t>(sizeof(description)),
              "%s, bool textHidden, bool editable, bool unicode, bool NumericInputOnly, int maxchars",
              Panel::DescribeSettings());
    return description;
}

}  // namespace tessel
