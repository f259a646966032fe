// The rich text's construction and maps, its companions, the text and its
// format runs, the character limit, keys, the mouse, copying, the edit
// menu, focus, the scheme, settings and clickable runs. The line-break
// pass, the scroll bar, painting and the pixel mapping are in
// richtextlayout.cpp.
#include "tessel/richtext.h"

#include <cstring>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "lattice/widechars.h"
#include "plinth/dbg.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Lines the view moves per notch of the wheel.
constexpr int32_t kWheelLines = 3;
// Wide characters an 8-bit text converts into; one more holds the terminator.
constexpr int32_t kNarrowConvertChars = 1023;
// Characters the "GetText" request answers (a 1024-byte buffer).
constexpr int32_t kGetTextRequestBytes = 1024;
// A 1024-byte buffer holds 512 two-byte characters; index 511 is the last and is kept for the
// terminator.
constexpr int32_t kGetTextRequestChars = 511;
// Characters a clicked run reports, and the 8-bit address handed to the
// desktop (its buffer holds one byte more for the terminator).
constexpr int32_t kClickedTextChars = 1023;
constexpr int32_t kOpenAddressBytes = 512;

const char* ClickPanelClassName() { return "ClickPanel"; }
const char* RichTextInteriorClassName() { return "RichTextInterior"; }

// Wide text into 8 bits within `bytes`, always terminated.
void WideToNarrow(const char16_t* text, char* out, int32_t bytes) {
    // A size of zero or less has no room even for the terminator, so the buffer is left untouched.
    if (bytes <= 0) return;
    out[0] = '\0';
    if (ILocalizeService* localize = GetLocalizeService()) {
        localize->ConvertWideToNarrow(text, out, bytes);
    } else {
        int32_t n = 0;
        // Without the localise service only ASCII survives: "aé" becomes "a?". Stopping at bytes -
        // 1 leaves the slot for the terminator.
        for (; text[n] && n < bytes - 1; ++n) out[n] = text[n] < 128 ? static_cast<char>(text[n]) : '?';
        out[n] = '\0';
    }
    // Set again after either branch, so termination does not depend on how the service fills a
    // buffer that is too small.
    out[bytes - 1] = '\0';
}

// A layout's "textfile" names a file of the game's own file system: not an
// absolute path, a drive, or a path that climbs out with "..".
bool IsPlainGameFileName(const char* name) {
    if (!name || !name[0]) return false;
    // The colon is refused at any position, which covers drive prefixes such as "C:"; a separator
    // is refused only at the front.
    if (name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
    // Walks the name part by part, splitting at both kinds of slash. Only a part that is exactly
    // ".." is refused: "a/../b" fails while "a..b/c" passes.
    for (const char* part = name; *part;) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        // Steps over the separator, or stays on the terminator to end the loop. An empty part, as
        // in "a//b", still moves one character on.
        part = *end ? end + 1 : end;
    }
    return true;
}

}  // namespace

// ---- Click panel ----

ClickPanel::ClickPanel(Panel* parent) : Panel(parent, nullptr) {
    // These three calls are made for their side effect: the first panel of the class builds and
    // links the shared maps, and later ones find them ready.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // The parent must listen, because a press is reported only by message. With a rich text as
    // parent the "ClickPanel" message ends in RichText::HandleRunClicked.
    AddActionTarget(parent);
    SetBackgroundPainted(false);
    SetContentPainted(false);
    SetBorderPainted(false);
    SetCursorShape(kCursorHand);
}

MessageMap* ClickPanel::GetMessageMap() {
    // The static's initialiser runs once, on the first panel to ask. Inside it the base map is
    // fetched by a qualified call; an unqualified one would enter this function again while the
    // static is still being initialised.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("ClickPanel");
        LinkMessageMap(m, Panel::GetMessageMap(), &ClickPanelClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* ClickPanel::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("ClickPanel");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &ClickPanelClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* ClickPanel::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("ClickPanel");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &ClickPanelClassName);
        return m;
    }();
    return map;
}

void ClickPanel::HandleMousePressed(int32_t code) {
    if (code != MOUSE_LEFT) return;
    // The message name and the "index" key must match the binding in RichText::GetMessageMap,
    // which passes the value on as a text index.
    NotifyListeners(new KeyValues("ClickPanel", "index", m_nTextIndex));
}

// ---- Interior ----

RichTextInterior::RichTextInterior(RichText* owner, const char* name) : Panel(owner, name), m_pOwner(owner) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // The interior takes no keys and no mouse: selecting, copying and scrolling are all handled in
    // RichText itself.
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
    SetBackgroundPainted(false);
    SetContentPainted(false);
}

MessageMap* RichTextInterior::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("RichTextInterior");
        LinkMessageMap(m, Panel::GetMessageMap(), &RichTextInteriorClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* RichTextInterior::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("RichTextInterior");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &RichTextInteriorClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* RichTextInterior::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("RichTextInterior");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &RichTextInteriorClassName);
        return m;
    }();
    return map;
}

// ---- Construction and maps ----

RichText::RichText(Panel* parent, const char* name) : Panel(parent, name) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();

    // Created before the CursorTextEnd call below, which uses the scroll bar without a null test.
    m_pScrollBar = new ScrollBar(this, "ScrollBar", true);
    m_pScrollBar->AddActionTarget(this);
    AddActionTarget(this);
    m_pInterior = new RichTextInterior(this, nullptr);

    SetCursorShape(kCursorIBeam);
    CursorTextEnd();

    ForgetCharWidths();
    // The same state ResetLineBreaks leaves: a break list holding the sentinel alone.
    m_LineBreaks.Append(kLineBreakSentinel);
    if (IsProportional()) {
        // Offsets scale with the screen against the design width, cut
        // toward zero.
        if (ISurfaceService* surface = GetSurfaceService()) {
            int32_t screenWide = 0, screenTall = 0, baseWide = 0, baseTall = 0;
            surface->GetScreenSize(screenWide, screenTall);
            surface->GetProportionalBase(baseWide, baseTall);
            // Guards the division. Without a surface or a positive design width the offsets keep
            // their initial values.
            if (baseWide > 0) {
                // On a screen 1366 wide with a design width of 640 the ratio is about 2.13, so the
                // left offset becomes 6 and the top offset 2.
                const double ratio = static_cast<double>(screenWide) / static_cast<double>(baseWide);
                m_nLeftOffset = static_cast<int32_t>(3.0 * ratio);
                m_nTopOffset = static_cast<int32_t>(ratio);
            }
        }
    }
    // The run list must hold at least one entry, since BeginRun and its callers take its tail
    // without a test. The placeholder colour lets SetForegroundColor recognise a run that nobody
    // has coloured yet.
    FormatRun first;
    first.colour = m_clrPlaceholder;
    m_FormatRuns.Append(first);
}

RichText::~RichText() {
    // BuildEditMenu takes the menu out of the parent's deletion, so this is where its last
    // instance goes. Deleting null is harmless when no menu was ever opened.
    delete m_pEditMenu;
    m_pEditMenu = nullptr;
    // The scroll bar, the interior and the click panels are children: the
    // panel tree deletes them.
}

MessageMap* RichText::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("RichText");
        LinkMessageMap(m, Panel::GetMessageMap(), &RichTextClassName);
        using T = MessageParamType;
        // Names bound here are matched by text elsewhere in the class: the edit menu's item
        // carries "DoCopySelected", and a click panel sends "ClickPanel" with an integer "index".
        AddMessageBinding<&RichText::DoCutSelected>(m, "DoCutSelected");
        AddMessageBinding<&RichText::DoCopySelected>(m, "DoCopySelected");
        AddMessageBinding<&RichText::SetText>(m, "SetText", T::WideString, "text");
        AddMessageBinding<&RichText::HandleSliderMoved>(m, "ScrollBarSliderMoved");
        AddMessageBinding<&RichText::HandleRunClicked>(m, "ClickPanel", T::Int, "index");
        return m;
    }();
    return map;
}

AnimationVarMap* RichText::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("RichText");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &RichTextClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* RichText::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("RichText");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &RichTextClassName);
        return m;
    }();
    return map;
}

// ---- Text ----

void RichText::SetText(const char16_t* text) { ReplaceText(text); }

// Drops all earlier runs and starts again with one in the current foreground colour. The length is
// capped by kMaxTextLength alone; m_nMaxChars comes into play with the next AppendText. Null
// counts as empty text.
void RichText::ReplaceText(const char16_t* text) {
    FormatRun run;
    run.colour = GetForegroundColor();
    m_FormatRuns.RemoveAll();
    m_FormatRuns.Append(run);

    if (!text) text = u"";
    int32_t length = 0;
    while (text[length] && length < kMaxTextLength) ++length;
    m_Text.RemoveAll();
    if (m_Text.NumAllocated() < length) m_Text.ReserveCapacity(length);
    for (int32_t i = 0; i < length; ++i) m_Text.Append(text[i]);

    // The old cursor and selection index the text just removed, so both are reset before anything
    // is drawn from them.
    CursorTextStart();
    ClearSelection();
    Repaint();
    ResetLineBreaks();
    ScheduleLayout();
}

void RichText::ReplaceTextAnsi(const char* text) {
    char16_t wide[kNarrowConvertChars + 1];
    ReplaceText(NarrowTextToWide(text, wide, kNarrowConvertChars));
}

void RichText::AppendTextAnsi(const char* text) {
    if (!text) return;
    ILocalizeService* localize = GetLocalizeService();
    // A leading '#' marks a localisation token. One that is not found falls through and is
    // appended literally, with its '#'.
    if (text[0] == '#' && localize)
        if (const char16_t* localised = localize->Find(text)) {
            AppendText(localised);
            return;
        }
    // The whole text: one past the stack buffer converts into a buffer
    // sized to it (at most the longest text the panel holds).
    int32_t bytes = static_cast<int32_t>(std::strlen(text) < static_cast<size_t>(kMaxTextLength)
                                             ? std::strlen(text)
                                             : static_cast<size_t>(kMaxTextLength));
    // Short text uses the stack buffer; the limit is measured in source bytes, so the choice is
    // made before any conversion.
    if (bytes <= kNarrowConvertChars) {
        char16_t wide[kNarrowConvertChars + 1];
        AppendText(NarrowTextToWide(text, wide, kNarrowConvertChars));
        return;
    }
    CUtlVector<char16_t> wide;
    wide.ReserveCapacity(bytes + 1);
    // One slot for each source byte and one for the terminator: 2000 bytes give 2001 slots, and
    // the converter below is told 4002 bytes.
    wide.InsertRunBefore(0, bytes + 1);
    if (localize) {
        localize->ConvertNarrowToWide(text, wide.Base(), (bytes + 1) * static_cast<int32_t>(sizeof(char16_t)));
    } else {
        // The cast through unsigned char keeps bytes above 127 in the range 128 to 255; a signed
        // char would be sign-extended to a value near 0xFFFF.
        for (int32_t n = 0; n < bytes; ++n) wide[n] = static_cast<unsigned char>(text[n]);
    }
    // Ends the text at the last slot whatever the conversion wrote, because AppendText reads up to
    // a terminator.
    wide[bytes] = u'\0';
    AppendText(wide.Base());
}

void RichText::AppendText(const char16_t* text) {
    if (!text) return;
    // The limit keeps the text below the sentinel even when none is set or
    // one past it was asked for: a text index must never equal it.
    const int32_t limit =
        m_nMaxChars > 0 && m_nMaxChars < kMaxTextLength - 1 ? m_nMaxChars : kMaxTextLength - 1;
    for (const char16_t* p = text; *p; ++p) {
        // Carriage returns are not stored, so an appended line ends in '\n' alone; DoCopySelected
        // puts them back for the clipboard.
        if (*p == u'\r') continue;
        // A limit of one would drop nothing as half of it: at least one goes.
        if (m_Text.Count() > limit) TruncateFront(limit / 2 > 0 ? limit / 2 : 1);
        // The length test above comes before the append. With a limit of 100 it first holds at 101
        // characters: 50 are dropped, 51 stay, and this append makes 52.
        m_Text.Append(*p);
        m_nRecalcStartLine = m_LineBreaks.Count() - 2;
    }
    Repaint();
    ScheduleLayout();
    m_bRecalcLineBreaks = true;
}

// Removes the first `half` characters and moves everything that indexes the text back by the same
// amount: runs, cursor and selection. A count outside the text changes nothing.
void RichText::TruncateFront(int32_t half) {
    if (half <= 0 || half > m_Text.Count()) return;
    // The run that held index `half` becomes the first.
    const int32_t r = RunContaining(half);
    // The run is looked up before this removal, while the run starts still refer to the old
    // positions.
    m_Text.RemoveRunAt(0, half);
    if (r > 0) {
        // With runs starting at 0, 30 and 80 and half = 50, r is 1: the first entry takes over the
        // fields of the run at 30, that entry is removed, and the loop below moves 80 to 30.
        FormatRun& first = m_FormatRuns[0];
        const FormatRun& kept = m_FormatRuns[r];
        first.colour = kept.colour;
        first.indent = kept.indent;
        first.clickable = kept.clickable;
        first.action = kept.action;
        first.start = 0;
        m_FormatRuns.RemoveRunAt(1, r);
    }
    // The runs left here start beyond `half`, so the subtraction keeps them above zero and in
    // order.
    for (int32_t i = 1; i < m_FormatRuns.Count(); ++i) m_FormatRuns[i].start -= half;
    // A selection or cursor into the dropped half would name other text.
    m_nCursor = m_nCursor > half ? m_nCursor - half : 0;
    // An anchor of -1 means no selection and must stay so; clamping it to 0 would create one.
    if (m_nSelectAnchor >= 0) {
        m_nSelectAnchor = m_nSelectAnchor > half ? m_nSelectAnchor - half : 0;
        m_nSelectEnd = m_nSelectEnd > half ? m_nSelectEnd - half : 0;
    }
    ResetLineBreaks();
    ScheduleLayout();
    m_bUpdateScrollBar = true;
}

void RichText::ResetLineBreaks() {
    m_LineBreaks.RemoveAll();
    m_LineBreaks.Append(kLineBreakSentinel);
    m_nRecalcStartLine = 0;
    m_bRecalcLineBreaks = true;
}

void RichText::BeginRun(Color colour, bool clickable, CUtlSymbolId action) {
    FormatRun& last = m_FormatRuns.Tail();
    // The last run has no text yet, so it is changed in place. Appending instead would leave an
    // empty run and two runs with the same start.
    if (m_Text.Count() == last.start) {
        last.colour = colour;
        last.clickable = clickable;
        last.action = action;
        return;
    }
    FormatRun run;
    run.colour = colour;
    // The indent is inherited, and must be read before the Append below: growing the vector can
    // move its elements and leave `last` dangling.
    run.indent = last.indent;
    run.clickable = clickable;
    run.action = action;
    run.start = m_Text.Count();
    m_FormatRuns.Append(run);
}

void RichText::BeginColorRun(Color colour) {
    const FormatRun& last = m_FormatRuns.Tail();
    // An unchanged colour needs no new run. Otherwise the clickable state and action carry over,
    // so a colour change inside a link does not end the link.
    if (colour == last.colour) return;
    BeginRun(colour, last.clickable, last.action);
}

void RichText::BeginClickableRun(const char* action) {
    const FormatRun& last = m_FormatRuns.Tail();
    // Null or empty action gives an invalid symbol, which HandleRunClicked takes to mean that the
    // run's own text is to be reported.
    BeginRun(last.colour, true, action && action[0] ? CUtlSymbolId(action) : CUtlSymbolId());
}

void RichText::EndClickableRun() {
    const FormatRun& last = m_FormatRuns.Tail();
    // Closing when nothing is open is harmless, and avoids splitting plain text into needless
    // runs.
    if (!last.clickable) return;
    BeginRun(last.colour, false, CUtlSymbolId());
}

void RichText::SetTextFont(HFont font) {
    m_hFont = font;
    ForgetCharWidths();
    ScheduleLayout();
    // Every line measures again with the new font.
    ResetLineBreaks();
    Repaint();
}

void RichText::SetDrawOffsets(int32_t x, int32_t y) {
    m_nLeftOffset = x;
    m_nTopOffset = y;
}

void RichText::ShowVerticalScrollBar(bool shown) {
    if (m_pScrollBar->IsShown() == shown) return;
    m_pScrollBar->SetShown(shown);
    ScheduleLayout();
}

void RichText::CursorTextStart() {
    m_nCursor = 0;
    m_bUpdateScrollBar = true;
    m_pScrollBar->SetValue(0);
    Repaint();
}

void RichText::CursorTextEnd() {
    m_nCursor = m_Text.Count();
    m_bUpdateScrollBar = true;
    int32_t minimum = 0, maximum = 0;
    m_pScrollBar->GetRange(minimum, maximum);
    m_pScrollBar->SetValue(maximum);
    Repaint();
}

void RichText::GetText(int32_t offset, char16_t* buffer, int32_t bytes) {
    // A buffer too small for one wide character is left untouched, so it gets no terminator.
    if (!buffer || bytes < static_cast<int32_t>(sizeof(char16_t))) return;
    // The size is in bytes, not characters: 10 bytes are 5 slots, which hold 4 characters and the
    // terminator. An offset past the end yields empty text.
    const int32_t slots = bytes / static_cast<int32_t>(sizeof(char16_t));
    if (offset < 0) offset = 0;
    int32_t n = 0;
    for (int32_t i = offset; n < slots - 1 && i < m_Text.Count(); ++i) buffer[n++] = m_Text[i];
    buffer[n] = u'\0';
    buffer[slots - 1] = u'\0';
}

void RichText::SetForegroundColor(Color colour) {
    // The first run of a new panel follows the scheme's text colour until
    // text brings runs of its own.
    if (m_FormatRuns.Count() == 1 &&
        (m_FormatRuns[0].colour == m_clrPlaceholder || m_FormatRuns[0].colour == GetForegroundColor()))
        m_FormatRuns[0].colour = colour;
    // Stored last, because the test above compares the first run with the foreground colour still
    // in force.
    Panel::SetForegroundColor(colour);
}

bool RichText::QueryValues(KeyValues* outputData) {
    if (!outputData) return false;
    // Only this request is answered here, with the start of the text cut to fit; other names go to
    // the base class.
    if (V_CompareNoCase(outputData->GetName(), "GetText") == 0) {
        char16_t text[kGetTextRequestBytes / sizeof(char16_t)];
        GetText(0, text, kGetTextRequestBytes);
        text[kGetTextRequestChars] = u'\0';
        outputData->SetWString("text", text);
        return true;
    }
    return Panel::QueryValues(outputData);
}

// ---- Selection, cursor and copying ----

bool RichText::SelectionBounds(int32_t& lo, int32_t& hi) const {
    // True means only that an anchor is set; the range may still be empty, so DoCopySelected tests
    // lo < hi as well.
    if (m_nSelectAnchor < 0) return false;
    // Dragging backwards leaves the end before the anchor: anchor 12 and end 5 give lo = 5 and hi
    // = 12. Both are then clamped to the text, which makes them usable as loop bounds.
    lo = m_nSelectAnchor < m_nSelectEnd ? m_nSelectAnchor : m_nSelectEnd;
    hi = m_nSelectAnchor < m_nSelectEnd ? m_nSelectEnd : m_nSelectAnchor;
    if (lo < 0) lo = 0;
    if (hi > m_Text.Count()) hi = m_Text.Count();
    if (lo > hi) lo = hi;
    return true;
}

void RichText::ClearSelection() {
    m_nSelectAnchor = -1;
    m_nSelectEnd = -1;
}

void RichText::CursorWordLeft() {
    if (m_nCursor <= 0) return;
    // Starts one back so that a cursor at a word's start reaches the word before. In "one two", 7
    // goes to 4, and 4 steps over the space and goes to 0.
    int32_t c = m_nCursor - 1;
    if (c > m_Text.Count()) c = m_Text.Count();
    while (c > 0 && c < m_Text.Count() && V_IsWideSpace(m_Text[c])) --c;
    while (c > 0 && !V_IsWideSpace(m_Text[c - 1])) --c;
    m_nCursor = c;
    Repaint();
}

void RichText::CursorWordRight() {
    const int32_t length = m_Text.Count();
    // Skips the rest of the word, then the white space after it: in "one two" the cursor goes from
    // 0 to 4, and from 4 to the end at 7.
    int32_t c = m_nCursor < 0 ? 0 : m_nCursor;
    while (c < length && !V_IsWideSpace(m_Text[c])) ++c;
    while (c < length && V_IsWideSpace(m_Text[c])) ++c;
    m_nCursor = c;
    Repaint();
}

void RichText::DoCopySelected() {
    int32_t lo = 0, hi = 0;
    if (SelectionBounds(lo, hi) && lo < hi) {
        CUtlVector<char16_t> copy;
        // Room for the worst case, in which each character is a line feed and doubles, plus the
        // terminator.
        copy.ReserveCapacity(2 * (hi - lo) + 1);
        for (int32_t i = lo; i < hi; ++i) {
            if (m_Text[i] == u'\n') copy.Append(u'\r');
            copy.Append(m_Text[i]);
        }
        // Taken before the terminator is added, so the clipboard is given the length of the text
        // alone.
        const int32_t length = copy.Count();
        copy.Append(u'\0');
        if (ISystemService* system = GetSystemService()) system->SetClipboardText(copy.Base(), length);
    }
    // Reached without a selection too: the edit menu took the focus when it opened, and this asks
    // for it back.
    RequestFocus(0);
}

// Acts as a copy: m_Text is not changed, just as Ctrl+X and Shift+Delete only copy in
// HandleKeyCodeTyped.
void RichText::DoCutSelected() {
    DoCopySelected();
    RequestFocus(0);
}

// ---- Mouse ----

void RichText::LocalCursorPos(int32_t& x, int32_t& y) {
    x = y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
    ScreenToLocal(x, y);
}

void RichText::HandleMousePressed(int32_t code) {
    // Handled before ClearSelection, since the menu's copy needs the selection that a left press
    // would drop.
    if (code == MOUSE_RIGHT) {
        BuildEditMenu();
        ShowEditMenu();
        return;
    }
    if (code != MOUSE_LEFT) return;
    ClearSelection();
    Repaint();
    int32_t x = 0, y = 0;
    LocalCursorPos(x, y);
    m_nCursor = PixelToCursor(x, y);
    // Capture keeps the release coming to this panel when the button is let go outside it;
    // HandleMouseReleased gives it back.
    if (IInputService* input = GetInputService()) input->SetMouseCapture(GetHandle());
    m_bMouseSelecting = true;
    // Anchor and end start equal. OnCursorMoved moves only the end, and a release with both still
    // equal clears the selection.
    m_nSelectAnchor = m_nSelectEnd = m_nCursor;
    RequestFocus(0);
    Repaint();
}

void RichText::OnCursorMoved(int32_t, int32_t) {
    if (!m_bMouseSelecting) return;
    // The pointer is read here rather than taken from the message: the
    // mouse-focus tick calls this too while the pointer is outside.
    int32_t x = 0, y = 0;
    LocalCursorPos(x, y);
    m_nCursor = PixelToCursor(x, y);
    // Repaints only when the pointer has reached another character, not on each move or tick.
    if (m_nCursor != m_nSelectEnd) {
        m_nSelectEnd = m_nCursor;
        Repaint();
    }
}

void RichText::HandleMouseReleased(int32_t) {
    m_bMouseSelecting = false;
    if (IInputService* input = GetInputService()) input->SetMouseCapture(0);
    if (m_nSelectAnchor == m_nSelectEnd) ClearSelection();
}

void RichText::HandleMouseDoublePressed(int32_t code) {
    if (code != MOUSE_LEFT) return;
    // Places the cursor by the single-press path first, so the word search below starts at the
    // character under the pointer.
    HandleMousePressed(code);
    CursorWordLeft();
    const int32_t start = m_nCursor;
    CursorWordRight();
    // CursorWordRight stops after the space that follows a word. In "one two three" a press inside
    // "two" gives 4 to 8, and stepping back over that space makes it 4 to 7.
    if (m_nCursor > 0 && m_nCursor <= m_Text.Count() && V_IsWideSpace(m_Text[m_nCursor - 1])) --m_nCursor;
    m_nSelectAnchor = start;
    m_nSelectEnd = m_nCursor;
    m_bMouseSelecting = true;
}

// Once capture is gone the release may go elsewhere, so the drag ends here; the selection made so
// far stays.
void RichText::MouseCaptureLost() { m_bMouseSelecting = false; }

void RichText::HandleCursorEntered() { m_bDraggingOutside = false; }

void RichText::HandleCursorExited() {
    if (m_bMouseSelecting) m_bDraggingOutside = true;
}

void RichText::HandleMouseFocusTicked() {
    // Outside the panel the tick stands in for move messages. A flag left set after the button is
    // released does no harm, because OnCursorMoved returns when no drag is under way.
    if (m_bDraggingOutside) OnCursorMoved(0, 0);
}

void RichText::HandleMouseWheeled(int32_t delta) {
    if (!m_pScrollBar->IsShown()) return;
    m_pScrollBar->SetValue(m_pScrollBar->GetValue() - kWheelLines * delta);
    m_bRenderStateStale = true;
}

void RichText::HandleSliderMoved() {
    m_bRenderStateStale = true;
    Repaint();
}

// ---- Keys ----

void RichText::HandleKeyCodeTyped(int32_t code) {
    IInputService* input = GetInputService();
    // Without an input service each modifier reads as up, and keys are handled as plain ones.
    auto down = [input](int32_t key) { return input && input->IsKeyDown(key); };
    const bool shift = down(KEY_LSHIFT) || down(KEY_RSHIFT);
    const bool control = down(KEY_LCONTROL) || down(KEY_RCONTROL);
    const bool alt = down(KEY_LALT) || down(KEY_RALT);
    bool passOn = false;

    // Control is tested first, so Ctrl and Alt held together count as Ctrl.
    if (control) {
        switch (code) {
            case KEY_C:
            case KEY_X:
            case KEY_INSERT: DoCopySelected(); break;
            case KEY_HOME:
            case KEY_PAGEUP: CursorTextStart(); break;
            case KEY_END:
            case KEY_PAGEDOWN: CursorTextEnd(); break;
            default: passOn = true; break;
        }
    } else if (alt) {
        passOn = true;
    } else {
        switch (code) {
            case KEY_ENTER:
            case KEY_TAB:
            case KEY_ESCAPE:
            case KEY_LSHIFT:
            case KEY_RSHIFT: passOn = true; break;
            case KEY_DELETE:
                if (shift) DoCopySelected();
                break;
            case KEY_HOME: CursorTextStart(); break;
            case KEY_END: CursorTextEnd(); break;
            case KEY_PAGEUP:
                if (m_pScrollBar->IsShown())
                    m_pScrollBar->SetValue(m_pScrollBar->GetValue() - m_pScrollBar->GetVisibleSpan() - 1);
                break;
            case KEY_PAGEDOWN:
                if (m_pScrollBar->IsShown())
                    m_pScrollBar->SetValue(m_pScrollBar->GetValue() + m_pScrollBar->GetVisibleSpan() + 1);
                break;
            // Returns before the selection end is moved below, so an ordinary key leaves the
            // selection alone and is not passed to the base class.
            default: return;
        }
    }
    // With an anchor set, Home or End stretches the selection from it to the new cursor. With
    // none, the anchor stays -1 and SelectionBounds still reports no selection.
    m_nSelectEnd = m_nCursor;
    if (passOn) Panel::HandleKeyCodeTyped(code);
}

// ---- Edit menu and focus ----

void RichText::BuildEditMenu() {
    // A new menu is built for each right press, so the one before must go first.
    delete m_pEditMenu;
    m_pEditMenu = new Menu(this, "EditMenu");
    // The rich text deletes its menu itself, so the tree must not as well.
    m_pEditMenu->SetDeleteWithParent(false);
    // ShowEditMenu finds this item by its label, so the two strings must stay the same. Choosing
    // it sends "DoCopySelected" back to this panel.
    m_pEditMenu->AddItem("C&opy", new KeyValues("DoCopySelected"), this);
    m_pEditMenu->SetShown(false);
    m_pEditMenu->AddActionTarget(this);
}

void RichText::ShowEditMenu() {
    if (!m_pEditMenu) return;
    int32_t px = 0, py = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(px, py);
    int32_t lo = 0, hi = 0;
    const bool selected = SelectionBounds(lo, hi);
    m_pEditMenu->SetItemEnabledByName("C&opy", selected);
    m_pEditMenu->SetShown(true);
    m_pEditMenu->RequestFocus(0);
    // Laid out before its size is read, as the placement below depends on the menu's width and
    // height.
    m_pEditMenu->ScheduleLayout(true);
    int32_t menuWide = 0, menuTall = 0, screenWide = 0, screenTall = 0;
    m_pEditMenu->GetDimensions(menuWide, menuTall);
    if (ISurfaceService* surface = GetSurfaceService()) surface->GetScreenSize(screenWide, screenTall);
    // Kept on the screen: opened leftwards or upwards near the far edges.
    const int32_t x = px >= screenWide - menuWide ? px - menuWide : px;
    // On a screen 1080 tall with a menu 60 tall, a pointer at 1050 is past 1020, so the menu's top
    // goes to 990 and its bottom edge meets the pointer.
    const int32_t y = py >= screenTall - menuTall ? py - menuTall : py;
    m_pEditMenu->SetPosition(x, y);
    m_pEditMenu->RequestFocus(0);
}

void RichText::KillFocus() {
    int32_t lo = 0, hi = 0;
    IInputService* input = GetInputService();
    if (input && SelectionBounds(lo, hi) &&
        (input->IsMouseDown(MOUSE_RIGHT) || input->WasMousePressed(MOUSE_RIGHT) ||
         input->WasMouseReleased(MOUSE_RIGHT))) {
        // A right press over the selection is opening the edit menu, which
        // takes the focus: the selection must survive for its copy.
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, px = 0, py = 0;
        // Only the vertical band counts, from the top of the first selected line to the bottom of
        // the last. With y0 = 20, y1 = 60 and a font 16 tall, pointer rows 21 to 75 keep the
        // selection.
        CursorToPixel(lo, x0, y0);
        CursorToPixel(hi, x1, y1);
        LocalCursorPos(px, py);
        if (y0 < py && py < y1 + FontTall()) return;
    }
    ClearSelection();
    Repaint();
    Panel::KillFocus();
}

// ---- Scheme and settings ----

void RichText::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    if (scheme) SetTextFont(scheme->GetFont("Default", IsProportional()));
    SetForegroundColor(LookupSchemeColor("RichText.TextColor", scheme));
    SetBackgroundColor(LookupSchemeColor("RichText.BgColor", scheme));
    // Must follow SetForegroundColor above, because the new text colour is the fallback for
    // selected text.
    m_clrSelectionText = LookupSchemeColor("RichText.SelectedTextColor", GetForegroundColor(), scheme);
    m_clrSelectionBg = LookupSchemeColor("RichText.SelectedBgColor", scheme);
    if (scheme) SetBorder(scheme->GetBorder("ButtonDepressedBorder"));
}

void RichText::ReadSettings(KeyValues* settings) {
    Panel::ReadSettings(settings);
    if (!settings) return;
    // Without the key the limit is -1, which AppendText treats as unset and replaces with its own
    // ceiling.
    m_nMaxChars = settings->GetInt("maxchars", -1);
    const char* text = settings->GetString("text", "");
    if (text[0]) {
        const size_t length = std::strlen(text);
        // The panel keeps its own copy of the text as it was written, which WriteSettings later
        // stores again. A non-empty "text" wins over "textfile".
        m_pInitialText.reset(new char[length + 1]);
        std::memcpy(m_pInitialText.get(), text, length + 1);
        ReplaceTextAnsi(m_pInitialText.get());
        return;
    }
    KeyValues* fileKey = settings->FindKey("textfile");
    if (!fileKey) return;
    const char* fileName = fileKey->GetString();
    IFileSystem* files = GetFileService();
    FsHandle file = nullptr;
    if (files && IsPlainGameFileName(fileName)) file = files->Open(fileName, "rt", nullptr);
    // A refused name and a file that cannot be opened end the same way: a warning, with the text
    // unchanged.
    if (!file) {
        Warning("RichText: textfile parameter '%s' not found.\n", fileName);
        return;
    }
    const uint32_t size = files->Size(file);
    // Compared as unsigned before the cast, so a size beyond the int32 range is capped rather than
    // turned negative.
    const int32_t wanted = size > static_cast<uint32_t>(kMaxTextFileBytes) ? kMaxTextFileBytes
                                                                           : static_cast<int32_t>(size);
    std::unique_ptr<char[]> content(new char[static_cast<size_t>(wanted) + 1]);
    const int32_t read = wanted > 0 ? files->Read(content.get(), wanted, file) : 0;
    // Terminated at the count actually read, which may be less than the file size; a failed or
    // impossible count leaves an empty string.
    content[read > 0 && read <= wanted ? read : 0] = '\0';
    files->Close(file);
    // The file's content is now the initial text, so WriteSettings saves it under "text".
    m_pInitialText = std::move(content);
    ReplaceTextAnsi(m_pInitialText.get());
}

void RichText::WriteSettings(KeyValues* settings) {
    Panel::WriteSettings(settings);
    if (!settings) return;
    settings->SetInt("maxchars", m_nMaxChars);
    if (m_pInitialText) settings->SetString("text", m_pInitialText.get());
}

const char* RichText::DescribeSettings() {
    // One buffer serves all rich texts: the returned text lasts only until the next call, and a
    // long description is cut to fit.
    static char description[1024];
    V_FormatN(description, static_cast<int32_t>(sizeof(description)), "%s, string text",
              Panel::DescribeSettings());
    return description;
}

// ---- Clickable runs ----

void RichText::HandleRunClicked(int32_t index) {
    // The index comes in a message: only one inside the text is followed.
    if (index < 0 || index >= m_Text.Count()) return;
    const int32_t run = RunContaining(index);
    char16_t text[kClickedTextChars + 1];
    int32_t n = 0;
    const CUtlSymbolId action = m_FormatRuns[run].action;
    // An action set by BeginClickableRun is reported in place of the visible text, so a link can
    // show one thing and send another.
    if (action.IsValid()) {
        char16_t wide[kNarrowConvertChars + 1];
        const char16_t* converted = NarrowTextToWide(action.String(), wide, kNarrowConvertChars);
        for (; converted[n] && n < kClickedTextChars; ++n) text[n] = converted[n];
    } else {
        DrawState state;
        StateOfRun(run, state);
        // The state describes the clicked run itself, so the walk below has the following run as
        // the next one to enter.
        state.nextRun = run + 1;
        for (int32_t i = index; i < m_Text.Count() && n < kClickedTextChars; ++i) {
            AdvanceRenderState(i, state);
            // Only a change to plain text ends the walk, so neighbouring clickable runs, such as a
            // link in two colours, are reported as one text.
            if (!state.clickable) break;
            text[n++] = m_Text[i];
        }
    }
    text[n] = u'\0';
    // Listeners are told of each accepted click, whether or not the text turns out to be an
    // address that HandleTextClicked opens.
    NotifyListeners(new KeyValues("TextClicked", "text", text));
    HandleTextClicked(text);
}

void RichText::HandleTextClicked(const char16_t* text) {
    if (!text) return;
    // One byte more than the address may hold: a text that fills it was
    // cut, and a cut address must not be opened.
    char address[kOpenAddressBytes + 1];
    WideToNarrow(text, address, static_cast<int32_t>(sizeof(address)));
    // An address of 511 bytes passes; one of 512 or more fills the buffer to 512 and is dropped.
    if (static_cast<int32_t>(std::strlen(address)) > kOpenAddressBytes - 1) return;
    // Only text recognised as a web address reaches the desktop; other clicked text stops here,
    // already reported through "TextClicked".
    if (!IsWebAddress(address)) return;
    if (ISystemService* system = GetSystemService()) system->ShellOpen("open", address);
}

}  // namespace tessel
