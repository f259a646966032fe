// The rich text: a read-only, scrolling, many-coloured text panel, such as
// the chat history. The content is one stream of 16-bit characters with a
// parallel list of format runs (colour, indent, clickable flag); it wraps
// at word boundaries into lines, scrolls line by line with a vertical
// scroll bar, lets the user select with the mouse and copy (keys and a
// one-item context menu), keeps the newer half of the text when a
// character limit is passed, and follows the bottom as text is appended.
//
// Line breaks are worked out lazily: editing marks them stale, and the next
// paint or per-frame step runs the line-break pass, from the last line only
// when text was appended. The format state at the first visible character
// is cached, so painting and hit tests start at the first visible line.
//
// Two companions: ClickPanel, an invisible hot spot over each visual line of
// a clickable run, and RichTextInterior, an inert child over the text area.
//
// Construction, text and editing, keys, mouse, copy, the edit menu and the
// settings live in richtext.cpp; the line-break pass, the scroll bar,
// painting and the pixel mapping in richtextlayout.cpp.
#pragma once
#include <cstdint>
#include <memory>

#include "lattice/color.h"
#include "lattice/utlsymbol.h"
#include "lattice/utlvector.h"
#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class Menu;
class RichText;
class ScrollBar;

// An invisible hot spot over one visual line of a clickable run. A left
// press posts "ClickPanel" {"index"} to its listener, the rich text.
class ClickPanel : public Panel {
public:
    explicit ClickPanel(Panel* parent);

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void HandleMousePressed(int32_t code) override;

    void SetTextIndex(int32_t index) { m_nTextIndex = index; }
    int32_t GetTextIndex() const { return m_nTextIndex; }
    // The first text index of the visual line this panel covers; painting
    // finds a line's hot spot by it.
    void SetLineStart(int32_t index) { m_nLineStart = index; }
    int32_t GetLineStart() const { return m_nLineStart; }

private:
    int32_t m_nTextIndex = 0;  // start of the clickable run
    int32_t m_nLineStart = 0;
};

// Covers the text area; takes no input and paints nothing.
class RichTextInterior : public Panel {
public:
    RichTextInterior(RichText* owner, const char* name);

    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;

private:
    // Kept with the interior though nothing reads it: the interior takes no
    // input and paints nothing.
    [[maybe_unused]] RichText* m_pOwner;  // the parent
};

class RichText : public Panel {
public:
    // Closes the line-break array. A real index value: the text is kept
    // below it (kMaxTextLength), so no break or cursor can equal it.
    static constexpr int32_t kLineBreakSentinel = 999999;
    static constexpr int32_t kMaxTextLength = kLineBreakSentinel - 1;
    // Character limit of a new panel; settings without "maxchars" mean none.
    static constexpr int32_t kDefaultMaxChars = 65536;
    // Largest "textfile" read; a chat layout's text is a page, not a book.
    static constexpr int32_t kMaxTextFileBytes = 64 * 1024;

    struct FormatRun {
        Color colour;
        int32_t indent = 0;  // pixels, added to the left offset of lines begun in the run
        bool clickable = false;
        CUtlSymbolId action;  // reported instead of the run's text when clicked; invalid = none
        int32_t start = 0;    // text index where the run begins
    };

    // The format state while walking the text.
    struct DrawState {
        int32_t x = 0, y = 0;  // pixels
        Color colour;
        int32_t indent = 0;
        bool clickable = false;
        int32_t nextRun = 0;  // index of the next format run to apply
    };

    RichText(Panel* parent, const char* name);
    ~RichText() override;

    // ---- Overridden panel operations ----
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    // "GetText" answers "text", at most 511 characters.
    bool QueryValues(KeyValues* outputData) override;
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void SetForegroundColor(Color colour) override;
    void ApplyScheme(IScheme* scheme) override;
    void ReadSettings(KeyValues* settings) override;
    void WriteSettings(KeyValues* settings) override;
    const char* DescribeSettings() override;
    void MouseCaptureLost() override;
    void KillFocus() override;
    // The per-frame step: the stale line breaks and scroll bar are brought
    // up to date here when nothing paints.
    void RunDragFrame() override;
    void OnCursorMoved(int32_t x, int32_t y) override;
    void HandleCursorEntered() override;
    void HandleCursorExited() override;
    void HandleMousePressed(int32_t code) override;
    void HandleMouseDoublePressed(int32_t code) override;
    void HandleMouseReleased(int32_t code) override;
    void HandleMouseWheeled(int32_t delta) override;
    void HandleKeyCodeTyped(int32_t code) override;
    void HandleMouseFocusTicked() override;
    void Paint() override;
    void DoLayout() override;

    // ---- The rich text's own virtual operations, in slot order ----
    // The text is read-only: a cut copies.
    virtual void DoCutSelected();
    virtual void DoCopySelected();
    virtual void SetDrawOffsets(int32_t x, int32_t y);
    virtual void SetText(const char16_t* text);
    virtual void HandleSliderMoved();
    virtual void HandleRunClicked(int32_t index);
    // Opens the clicked text in the desktop's handler, web addresses only.
    virtual void HandleTextClicked(const char16_t* text);

    // ---- Non-virtual operations ----
    // Null is empty text; carriage returns are kept (they break lines and
    // are not drawn); no character limit; one run in the foreground colour.
    void ReplaceText(const char16_t* text);
    // "#token" localised when known; other text converted, at most 1023
    // characters.
    void ReplaceTextAnsi(const char* text);
    // Carriage returns are dropped; past the limit the older half goes first.
    void AppendText(const char16_t* text);
    void AppendTextAnsi(const char* text);
    void BeginColorRun(Color colour);
    // The text appended from now on forms a clickable run whose click
    // reports `action` (null: the run's own text); the end returns to
    // ordinary text. Both follow BeginColorRun's rules for a run without text.
    void BeginClickableRun(const char* action);
    void EndClickableRun();
    void SetTextFont(HFont font);
    void ShowVerticalScrollBar(bool shown);
    void CursorTextStart();
    void CursorTextEnd();
    // At most bytes / 2 - 1 characters from `offset`, always terminated.
    void GetText(int32_t offset, char16_t* buffer, int32_t bytes);
    // 0 or less: no limit.
    void SetMaxCharacters(int32_t limit) { m_nMaxChars = limit; }
    int32_t GetMaxCharacters() const { return m_nMaxChars; }
    void SetSelectionColours(Color text, Color background) {
        m_clrSelectionText = text;
        m_clrSelectionBg = background;
    }

    // The line-break pass and the scroll-bar update after it.
    void ComputeLineBreaks();
    void UpdateScrollBar();
    // The click panel before the first whose text index is past `index`;
    // -1 when none is past it.
    int32_t FindClickPanel(int32_t index) const;
    // Text index under a local pixel.
    int32_t PixelToCursor(int32_t px, int32_t py);
    // Local pixel of the top left of a text index.
    void CursorToPixel(int32_t index, int32_t& x, int32_t& y);
    void CursorWordLeft();
    void CursorWordRight();
    void BuildEditMenu();
    void ShowEditMenu();

    // ---- Read access for tests, the HUD and derived controls ----
    int32_t GetTextLength() const { return m_Text.Count(); }
    const char16_t* TextData() const { return m_Text.Base(); }
    // Lines of the last line-break pass (the sentinel's element counts the
    // last line).
    int32_t GetNumLines() const { return m_LineBreaks.Count(); }
    int32_t LineBreakAt(int32_t index) const { return m_LineBreaks[index]; }
    int32_t GetRunCount() const { return m_FormatRuns.Count(); }
    const FormatRun& GetRun(int32_t index) const { return m_FormatRuns[index]; }
    int32_t CursorIndex() const { return m_nCursor; }
    int32_t SelectionAnchor() const { return m_nSelectAnchor; }
    int32_t SelectionEnd() const { return m_nSelectEnd; }
    bool IsMouseSelecting() const { return m_bMouseSelecting; }
    bool LineBreaksStale() const { return m_bRecalcLineBreaks; }
    ScrollBar* VerticalScrollBar() const { return m_pScrollBar; }
    RichTextInterior* Interior() const { return m_pInterior; }
    Menu* EditMenu() const { return m_pEditMenu; }
    HFont GetFont() const { return m_hFont; }
    int32_t LeftOffset() const { return m_nLeftOffset; }
    int32_t TopOffset() const { return m_nTopOffset; }
    int32_t ClickPanelCount() const { return m_ClickPanels.Count(); }
    ClickPanel* GetClickPanel(int32_t index) const { return m_ClickPanels[index]; }
    const char* InitialText() const { return m_pInitialText.get(); }

private:
    static const char* RichTextClassName() { return "RichText"; }

    // Applies the run starting exactly at `index`; true when one did.
    bool AdvanceRenderState(int32_t index, DrawState& state);
    // The run holding `index`: the last whose start is at or before it.
    int32_t RunContaining(int32_t index) const;
    // The state at the start of that run; `nextRun` is the run after it.
    void StateOfRun(int32_t run, DrawState& state) const;
    // The first visible line and its first index.
    int32_t FirstVisibleLine(int32_t& start);
    void RebuildRenderCache(int32_t start);
    // Pixels the character moves the pen from x: the surface's width, a tab
    // to the next stop, nothing for other control characters.
    int32_t CharAdvance(char16_t character, int32_t x);
    int32_t CharWidth(char16_t character);
    void ForgetCharWidths();
    int32_t FontTall();
    int32_t LineHeight() { return FontTall() + m_nTopOffset; }
    int32_t TextAreaWidth();
    int32_t DrawRun(int32_t first, int32_t last, const DrawState& state, int32_t x, int32_t y, int32_t lo, int32_t hi);
    void TruncateFront(int32_t half);
    void ResetLineBreaks();
    bool SelectionBounds(int32_t& lo, int32_t& hi) const;
    void ClearSelection();
    void LocalCursorPos(int32_t& x, int32_t& y);
    // Begins a run with the last run's look but for the given fields.
    void BeginRun(Color colour, bool clickable, CUtlSymbolId action);
    // The click panel for a clickable line fragment, made when needed.
    ClickPanel* ClickPanelAt(int32_t slot);
    // The line-break scan from `start` as from a fresh line there: the
    // format state of the run holding it and the click panels of earlier
    // fragments kept. Answers whether the start lies inside a clickable run.
    bool BeginScanAt(int32_t start, DrawState& state, int32_t& slot, int32_t& clickRunStart);
    // The first click panel in use whose fragment starts at or after `start`.
    int32_t FirstClickPanelFrom(int32_t start) const;
    void PlaceClickPanel(int32_t slot, int32_t x, int32_t y);
    void FinishClickPanel(int32_t slot, int32_t x, int32_t y);

    // ---- Text and layout ----
    CUtlVector<char16_t> m_Text;        // no terminator; may hold controls
    CUtlVector<int32_t> m_LineBreaks;   // ascending, ends with kLineBreakSentinel
    CUtlVector<FormatRun> m_FormatRuns;  // ascending starts; the first starts at 0
    bool m_bRecalcLineBreaks = true;
    int32_t m_nRecalcStartLine = 0;  // element the next pass restarts at; 0 or less: all
    bool m_bUpdateScrollBar = false;

    // ---- Cursor and selection ----
    int32_t m_nCursor = 0;  // 0..length, never drawn
    bool m_bMouseSelecting = false;
    bool m_bDraggingOutside = false;
    int32_t m_nSelectAnchor = -1;  // -1 = no selection
    int32_t m_nSelectEnd = -1;

    // ---- Settings and look ----
    int32_t m_nMaxChars = kDefaultMaxChars;  // 0 or less: no limit
    HFont m_hFont = 0;
    Color m_clrSelectionText{0, 0, 0, 0};
    Color m_clrSelectionBg{0, 0, 0, 0};
    Color m_clrPlaceholder{0, 0, 0, 0};  // the first run's colour as constructed
    int32_t m_nLeftOffset = 3;           // pixels
    int32_t m_nTopOffset = 1;            // pixels; also the gap below every line
    std::unique_ptr<char[]> m_pInitialText;  // "text" or "textfile" of the settings

    // ---- Children ----
    CUtlVector<ClickPanel*> m_ClickPanels;  // children; the tree deletes them
    RichTextInterior* m_pInterior = nullptr;
    ScrollBar* m_pScrollBar = nullptr;
    Menu* m_pEditMenu = nullptr;  // owned; made again on every right press

    // ---- Painting ----
    bool m_bRenderStateStale = true;
    DrawState m_CachedRenderState;  // at the first visible line's first index
    int32_t m_nCachedRun = 0;       // the run that state came from
    int32_t m_nCachedStart = -1;    // the text index it was built for
    int32_t m_nClickPanelsUsed = 0; // click panels the last line-break pass gave fragments
    // Pixel widths of U+0000..U+00FF in the current font, -1 until asked:
    // breaking, painting and hit tests measure every character, and each
    // question to the surface is a call across the engine's interface.
    // Forgotten when the font is set (a scheme may rebuild a font under the
    // same handle).
    int16_t m_LowCharWidths[256];
    int32_t m_nCurrentIndent = 0;   // pixels, of the line being walked
};

}  // namespace tessel
