// The text entry: the toolkit's editable text control, one line or many.
// It keeps the text as wide characters with a cursor, a selection (anchor
// and end), a one-step undo snapshot, a character limit, numeric-only,
// ASCII-only and hidden (password) modes, and tells its listeners
// "TextChanged", "TextNewLine" and "TextKillFocus".
//
// A multiline entry word-wraps its text into lines: the line breaks are the
// character indexes at which a new line starts, always closed by
// kLineBreakSentinel. A single-line entry has only the sentinel and scrolls
// sideways to keep the cursor in view, or, with sideways scrolling off, cuts
// a long text with three dots while it is not being edited.
//
// At a line break the cursor can show at the end of the upper line instead
// of the start of the lower one: the "at end" state. Each key first moves
// the requested state into the previous one, so movements decide from where
// the cursor was shown and paint where it is now asked to show.
//
// The text, the editing and the keys live in textentry.cpp; line breaking,
// scrolling, the pixel mapping, painting and the mouse in
// textentrylayout.cpp.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"
#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class Menu;
class ScrollBar;

// Character classes the text entry's editing, layout and input-method code
// share: the spaces words break at, control characters, and the halves of a
// surrogate pair. The word breaks are their own set: space, tab, the two line
// ends, U+00A0 and U+3000, without the \v and \f of the C locale's white
// space (IsCLocaleSpace) and without the rest of V_IsWideSpace's Unicode set.
inline bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x3000 || c == 0xA0;
}
inline bool IsControl(char16_t c) { return c < 32 || (c >= 127 && c < 160); }
inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

class TextEntry : public Panel {
public:
    // Closes the line-break array. A real index value: the text is kept
    // below it (kMaxTextLength), so no break can equal it.
    static constexpr int32_t kLineBreakSentinel = 999999;
    static constexpr int32_t kMaxTextLength = kLineBreakSentinel - 1;
    // Cursor blink half-period, milliseconds.
    static constexpr int32_t kBlinkPeriodMs = 400;
    // Every line starts this many pixels from the left edge.
    static constexpr int32_t kTextLeft = 3;

    TextEntry(Panel* parent, const char* name);
    ~TextEntry() override;

    // ---- Overridden panel operations, in slot order ----
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    // "GetText" answers "text" (at most 126 characters); "GetState" answers
    // "state", the text read as a decimal number.
    bool QueryValues(KeyValues* outputData) override;
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void SetEnabled(bool state) override;
    void ApplyScheme(IScheme* scheme) override;
    void ReadSettings(KeyValues* settings) override;
    void WriteSettings(KeyValues* settings) override;
    const char* DescribeSettings() override;
    void MouseCaptureLost() override;
    void SetFocus() override;
    void KillFocus() override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleCursorEntered() override;
    void HandleCursorExited() override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseReleased(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;
    void HandleMouseTriplePressed(int32_t code) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void HandleKeyTyped(int32_t unichar) override;
    void HandleKeyFocusTicked() override;
    void HandleMouseFocusTicked() override;
    void PaintBackground() override;
    void DoLayout() override;

    // ---- New virtual operations, in slot order ----
    // "#token" is looked up and, when known, set as wide text; other text is
    // converted (at most 1023 characters). Null is empty text.
    virtual void SetText(const char* text);
    // Replaces the text: carriage returns dropped, cut below the sentinel,
    // cursor to the start, selection gone, no "TextChanged".
    virtual void SetText(const char16_t* text);
    // At most bytes / 2 - 1 characters, always terminated.
    virtual void GetText(char16_t* buffer, int32_t bytes);
    // Converted to 8-bit text, cut on a character boundary and terminated; a
    // lone surrogate becomes a replacement character.
    virtual void GetText(char* buffer, int32_t bytes);
    virtual int32_t GetTextLength();
    virtual bool AllTextSelected();
    virtual void GotoLeft();
    virtual void GotoRight();
    virtual void GotoUp();
    virtual void GotoDown();
    virtual void CursorWordRight();
    virtual void CursorWordLeft();
    virtual void CursorLineStart();
    virtual void CursorLineEnd();
    virtual void CursorTextStart();
    virtual void CursorTextEnd();
    virtual void InsertChar(char16_t character);
    virtual void InsertString(const char16_t* text);
    virtual void InsertString(const char* text);
    virtual void Backspace();
    virtual void DeleteAtCursor();
    virtual void ClearSelection();
    // Opens the menu BuildEditMenu made at the pointer, cut and copy enabled
    // only with a selection.
    virtual void ShowEditMenu();
    virtual void CutSelection();
    virtual void CopySelection();
    virtual void Paste();
    // Input methods: the input service owns them; the entry asks and tells.
    virtual void ChangeInputLanguage(int32_t handle);
    virtual void ChangeConversionMode(int32_t handle);
    virtual void ChangeSentenceMode(int32_t handle);
    // At most kMaxCompositionChars are kept; null clears it.
    virtual void SetCompositionString(const char16_t* text);
    virtual void ShowCandidates();
    virtual void HideCandidates();
    virtual void UpdateCandidates();
    virtual void DeleteSelection();
    virtual void Undo();
    virtual void TakeUndoSnapshot();
    virtual void SetFont(HFont font);
    virtual void SetMasked(bool state);
    virtual void SetEditable(bool state);
    // Editable and enabled.
    virtual bool IsEditable();
    // Line clamped to the lines there are; pixel x in entry pixels.
    virtual void MoveCursorToLine(int32_t line, int32_t pixelX);
    virtual void SetDisabledBackground(Color colour) { m_clrDisabledBg = colour; }
    virtual void SetMultiline(bool state);
    virtual void ShowVerticalScrollBar(bool state);
    virtual void SetKeepsEnter(bool state) { m_bCatchEnterKey = state; }
    virtual void SetReportsNewLines(bool state) { m_bSendNewLines = state; }
    // -1 = no limit.
    virtual void SetCharLimit(int32_t limit);
    virtual int32_t CharLimit() { return m_nMaxChars; }
    virtual void SetAdvanceWhenFull(bool state) { m_bAutoProgress = state; }
    virtual void SetAppendMode(bool state) { m_bAppendMode = state; }
    virtual void ComputeLineBreaks();
    virtual void PlaceScrollBar();
    virtual void RestartBlink();
    // Draws one character at (x, y) in the entry; answers its width. The
    // surface gets neighbouring characters of one colour as one text, by
    // the end of the painting pass at the latest.
    virtual int32_t DrawChar(char16_t character, HFont font, int32_t index, int32_t x, int32_t y);
    virtual void DrawCursor(int32_t x, int32_t y);
    // An index past the length is refused, a negative one ignored; a new
    // line or a 0 character resets the line breaks.
    virtual void PutCharAt(char16_t character, int32_t index);
    virtual void FireTextChanged();
    // False without a selection; else the ordered pair.
    virtual bool SelectionRange(int32_t& start, int32_t& end);
    virtual void CharToPixel(int32_t index, int32_t& x, int32_t& y);
    virtual int32_t PixelToChar(int32_t x, int32_t y);
    virtual void StartNewLine(int32_t& x, int32_t& y);
    virtual int32_t FirstLineTop();
    // Run at the start of every cursor movement: true when the movement
    // should go ahead (a shift key keeps or starts the selection, anything
    // else drops it).
    virtual bool AnchorSelection(bool fromMouse);
    virtual void OnSetText(const char16_t* text);
    virtual void HandleSliderMoved();
    // The first character drawn; `lineBreakIndex` gets the break that ends
    // the first drawn line.
    virtual int32_t FirstDrawnChar(int32_t& lineBreakIndex);
    virtual void SetState(int32_t state);

    // ---- Non-virtual operations ----
    void SelectEverything(bool resetCursor);
    void DropSelection();
    void SetSelectedTextColour(Color colour) { m_clrSelectedText = colour; }
    void SetSelectedBackground(Color colour) { m_clrSelectionBg = colour; }
    Color GetSelectedTextColour() const { return m_clrSelectedText; }
    Color GetSelectedBackground() const { return m_clrSelectionBg; }
    Color GetUnfocusedSelectionBackground() const { return m_clrUnfocusedSelectionBg; }
    void SetUnfocusedSelectionBackground(Color colour) { m_clrUnfocusedSelectionBg = colour; }
    void SetAllowWideCharacters(bool state) { m_bAllowNonAscii = state; }
    void AllowHorizontalScroll(bool state);
    void SetTextAreaWidth(int32_t wide) { m_nDrawWidth = wide; }
    int32_t LineCount() const { return m_LineBreaks.Count(); }
    void FitHeightToText();
    // Single-line entries only.
    void FitWidthToText();
    void SetLanguageCodeAtLeft(bool state) { m_bLanguageCodeLeft = state; }
    // Made anew at every right press: cut, copy and paste as the entry
    // allows them, and with non-ASCII text the input-method sub-menus.
    void BuildEditMenu();
    void NextInputMethod(bool forward);
    // Between English and the method used before switching to it.
    void ToggleEnglishInputMethod();

    // Text dragged from and dropped on the entry. A drop is an edit: the
    // dropped text passes the same rules as typed text.
    bool FillDropMenu(Menu* menu, CUtlVector<KeyValues*>& data) override;
    // "text": the selection as 8-bit text, within the first
    // kMaxDragTextBytes of the converted text; never for hidden text.
    void FillDragData(KeyValues* data) override;
    bool AcceptsDrop(CUtlVector<KeyValues*>& data) override;
    void HandleDrop(CUtlVector<KeyValues*>& data) override;
    // A left press drags only from inside the selection.
    Panel* DragOriginPanel() override;

    Menu* EditMenu() const { return m_pEditMenu; }
    Menu* CandidateMenu() const { return m_pCandidateMenu; }
    const char16_t* CompositionString() const { return m_Composition; }

    static constexpr int32_t kMaxCompositionChars = 255;
    static constexpr int32_t kMaxDragTextBytes = 255;

    // The names other parts of the module use.
    void SelectAllText(bool resetCursor) { SelectEverything(resetCursor); }
    void SizeToText() { FitWidthToText(); }

    // Read access for painting, tests and derived controls.
    const char16_t* TextData() const { return m_Text.Base(); }
    int32_t CursorIndex() const { return m_nCursor; }
    int32_t SelectionAnchor() const { return m_nSelectAnchor; }
    int32_t SelectionEnd() const { return m_nSelectEnd; }
    bool IsCursorShownAtEnd() const { return m_bPutCursorAtEnd; }
    bool IsMultiline() const { return m_bMultiline; }
    bool IsMasked() const { return m_bHidden; }
    bool IsNumericOnly() const { return m_bNumericOnly; }
    void SetNumericOnly(bool state) { m_bNumericOnly = state; }
    bool AllowsWideCharacters() const { return m_bAllowNonAscii; }
    bool HasTextChanged() const { return m_bTextChanged; }
    int32_t LineBreakAt(int32_t index) const { return m_LineBreaks[index]; }
    int32_t HorizontalStart() const { return m_nHorizStart; }
    int32_t StartLine() const { return m_nStartLine; }
    int32_t DrawWidth() const { return m_nDrawWidth; }
    bool IsMouseSelecting() const { return m_bMouseSelecting; }
    bool IsBlinkHidden() const { return m_bBlinkHidden; }
    ScrollBar* VerticalScrollBar() const { return m_pScrollBar; }
    HFont GetFont() const { return m_hFont; }
    // The line the cursor is on, as painted.
    int32_t CursorLine() { return LineOfCursor(m_bPutCursorAtEnd); }

private:
    static const char* TextEntryClassName() { return "TextEntry"; }
    // Width of a character as drawn (hidden text measures "*"); 0 for a
    // control character.
    int32_t CharWidth(char16_t character);
    int32_t FontTall();
    int32_t LineHeight() { return FontTall() + 1; }
    int32_t VisibleLines();
    bool IsLineBreak(int32_t index) const;
    void ResetLineBreaks();
    // The text changes at `index`: breaks from two lines before its line on
    // are dropped and computed again at the next layout (a word may move up
    // a line, nothing earlier can change).
    void RestartLineBreaksAt(int32_t index);
    // The line of the cursor with the given "at end" state.
    int32_t LineOfCursor(bool atEnd);
    int32_t LineStartIndex(bool atEnd);
    int32_t LineEndIndex(bool atEnd);
    int32_t WordLeftOf(int32_t index) const;
    int32_t WordRightOf(int32_t index) const;
    // What every cursor movement ends with.
    void FinishMovement();
    // Single-line sideways scrolling toward the cursor.
    void ScrollRightToCursor();
    void ScrollLeftToCursor();
    bool ScrollBarInUse() const;
    void RemoveRange(int32_t start, int32_t end);
    void DropFirstLines();
    bool IsFull() const { return m_nMaxChars >= 0 && m_Text.Count() >= m_nMaxChars; }
    void PlayWarning();
    // Pastes `text` through InsertChar, stopping early when an auto-progress
    // entry fills; answers the characters used.
    int32_t InsertPasted(const char16_t* text, int32_t length);
    void PostToListeners(const char* message);
    bool ShiftDown();
    // The key was passed on: restores the requested "at end" state and
    // gives the key to the panel.
    void PassKeyOn(int32_t code);
    void MovePointerSelection(int32_t x, int32_t y);
    void LocalCursorPos(int32_t& x, int32_t& y);
    int32_t LanguageCodeWidth();
    // A single line cut to the draw width with three dots.
    int32_t DrawDotsCut(int32_t x, int32_t y);
    void FlushPendingRun();
    void SetTextInternal(const char16_t* text, int32_t length);
    // The composition drawn inline at the cursor; answers the pen after it.
    int32_t PaintComposition(int32_t x, int32_t y);
    void PaintLanguageCode();
    // The candidate page the input service's selection lies on.
    int32_t CandidatePageStart(int32_t pageSize);
    void PlaceCandidateMenu();

    // ---- Buffer, cursor and selection ----
    CUtlVector<char16_t> m_Text;       // no terminator, never a carriage return
    CUtlVector<char16_t> m_UndoText;
    int32_t m_nUndoCursor = 0;
    CUtlVector<int32_t> m_LineBreaks;  // ascending, ends with kLineBreakSentinel
    int32_t m_nRestartLine = 0;        // first line to break again; 0 = all
    int32_t m_nCursor = 0;             // 0..length
    bool m_bCursorWasAtEnd = false;    // the state before the current key
    bool m_bPutCursorAtEnd = false;    // the state the current key asks for
    int32_t m_nSelectAnchor = -1;      // -1 = no selection
    int32_t m_nSelectEnd = -1;
    bool m_bTextChanged = false;
    // While a paste runs: characters after the cursor held aside (still
    // counted against the limit), and whether a new line went in.
    int32_t m_nHeldTail = 0;
    bool m_bBatchInsert = false;
    bool m_bBatchNewLine = false;

    // ---- Behaviour ----
    bool m_bEditable = true;
    bool m_bHidden = false;
    bool m_bMultiline = false;
    bool m_bCatchEnterKey = false;
    bool m_bSendNewLines = false;
    int32_t m_nMaxChars = -1;  // -1 = no limit
    bool m_bAutoProgress = false;
    bool m_bAppendMode = false;
    bool m_bNumericOnly = false;
    bool m_bAllowNonAscii = false;

    // ---- Blink and mouse ----
    bool m_bBlinkHidden = false;
    int64_t m_nNextBlinkMs = 0;  // system clock
    int32_t m_nBlinkPeriodMs = kBlinkPeriodMs;
    bool m_bMouseSelecting = false;
    bool m_bSelectingOutside = false;

    // ---- Look ----
    HFont m_hFont = 0;
    HFont m_hSmallFont = 0;  // the input-method language code
    // Text and background are the panel's own colours.
    Color m_clrCursor{0, 0, 0, 0};
    Color m_clrDisabledText{0, 0, 0, 0};
    Color m_clrDisabledBg{0, 0, 0, 0};
    Color m_clrSelectedText{0, 0, 0, 0};
    Color m_clrSelectionBg{0, 0, 0, 0};
    Color m_clrUnfocusedSelectionBg{0, 0, 0, 0};

    // ---- Scrolling and layout ----
    bool m_bWantVerticalScrollBar = false;
    ScrollBar* m_pScrollBar = nullptr;  // a child, made on first need
    Menu* m_pEditMenu = nullptr;        // owned; made by the edit menu
    int32_t m_nHorizStart = 0;          // first character of a single line drawn
    bool m_bHorizScroll = true;
    int32_t m_nStartLine = 0;           // first line of a multiline entry drawn
    int32_t m_nDrawWidth = 0;           // pixels; what the dots cut fits into

    // ---- What one painting pass worked out once for all its characters ----
    Color m_clrPaintText{0, 0, 0, 0};
    int32_t m_nPaintSelStart = 0, m_nPaintSelEnd = 0;  // empty when nothing is selected
    bool m_bPaintFocused = false;                       // the entry or a child has the focus
    // Characters DrawChar has passed on but the surface has not yet had:
    // neighbours of one colour on one line go to it as one text.
    static constexpr int32_t kPendingRunChars = 128;
    char16_t m_PendingRun[kPendingRunChars];
    int32_t m_nPendingRun = 0;
    int32_t m_nPendingX = 0, m_nPendingY = 0;  // where the run starts
    int32_t m_nPendingEndX = 0;                // where the next character must stand to join it
    HFont m_hPendingFont = 0;
    Color m_clrPending{0, 0, 0, 0};

    // ---- Input methods ----
    int32_t m_nReturnInputMethod = 0;
    bool m_bLanguageCodeLeft = false;
    int32_t m_nLanguageCodeWidth = 0;  // pixels reserved by the last painting
    char16_t m_Composition[kMaxCompositionChars + 1] = {};
    Menu* m_pCandidateMenu = nullptr;  // owned, a child; shown while there are candidates
};

}  // namespace tessel
