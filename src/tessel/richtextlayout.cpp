// The rich text's layout: measuring, the format state, the line-break pass,
// click panels over clickable runs, the scroll bar, painting and the mapping
// between text indexes and pixels.
#include "tessel/richtext.h"

#include <cstdint>

#include "lattice/widechars.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// A tab stop every this many space widths, counted from the panel's left edge.
constexpr int32_t kTabSpaces = 8;

}  // namespace

// ---- Measuring ----

int32_t RichText::FontTall() {
    ISurfaceService* surface = GetSurfaceService();
    const int32_t tall = surface ? surface->GetFontTall(m_hFont) : 0;
    return tall > 0 ? tall : 0;
}

int32_t RichText::CharWidth(char16_t character) {
    if (character < 256 && m_LowCharWidths[character] >= 0) return m_LowCharWidths[character];
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return 0;
    int32_t a = 0, b = 0, c = 0;
    surface->GetCharABCwide(m_hFont, character, a, b, c);
    const int32_t width = a + b + c;
    if (character < 256 && width >= 0 && width <= INT16_MAX) m_LowCharWidths[character] = static_cast<int16_t>(width);
    return width;
}

void RichText::ForgetCharWidths() {
    for (int16_t& width : m_LowCharWidths) width = -1;
}

int32_t RichText::CharAdvance(char16_t character, int32_t x) {
    // Breaking, painting and hit tests move the pen alike, so a line the
    // pass fits is the line painting draws: a tab to its stop, other control
    // characters not at all (painting never draws them).
    if (character == u'\t') {
        const int32_t stop = kTabSpaces * CharWidth(u' ');
        if (stop <= 0) return 0;
        const int32_t from = x < 0 ? 0 : x;
        return (from / stop + 1) * stop - x;
    }
    if (V_IsWideControl(character)) return 0;
    return CharWidth(character);
}

int32_t RichText::TextAreaWidth() {
    return GetWidth() - (m_pScrollBar->IsShown() ? m_pScrollBar->GetWidth() : 0);
}

// ---- Format state ----

int32_t RichText::RunContaining(int32_t index) const {
    int32_t lo = 0, hi = m_FormatRuns.Count() - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (m_FormatRuns[mid].start <= index)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

void RichText::StateOfRun(int32_t run, DrawState& state) const {
    const FormatRun& format = m_FormatRuns[run];
    state.colour = format.colour;
    state.indent = format.indent;
    state.clickable = format.clickable;
    state.nextRun = run + 1;
}

bool RichText::AdvanceRenderState(int32_t index, DrawState& state) {
    if (state.nextRun < 0 || state.nextRun >= m_FormatRuns.Count()) return false;
    const FormatRun& run = m_FormatRuns[state.nextRun];
    if (run.start != index) return false;
    state.colour = run.colour;
    state.clickable = run.clickable;
    if (run.indent != state.indent) {
        state.indent = run.indent;
        state.x = m_nLeftOffset + run.indent;
    }
    m_nCurrentIndent = state.indent;
    ++state.nextRun;
    return true;
}

int32_t RichText::FirstVisibleLine(int32_t& start) {
    int32_t line = m_pScrollBar->GetValue();
    if (line > m_LineBreaks.Count() - 1) line = m_LineBreaks.Count() - 1;
    if (line < 0) line = 0;
    start = line > 0 ? m_LineBreaks[line - 1] : 0;
    if (start > m_Text.Count()) start = m_Text.Count();
    return line;
}

void RichText::RebuildRenderCache(int32_t start) {
    m_nCurrentIndent = 0;
    m_nCachedRun = RunContaining(start);
    StateOfRun(m_nCachedRun, m_CachedRenderState);
    m_nCachedStart = start;
    m_bRenderStateStale = false;
}

// ---- Click panels ----

ClickPanel* RichText::ClickPanelAt(int32_t slot) {
    while (m_ClickPanels.Count() <= slot) {
        auto* panel = new ClickPanel(this);
        panel->SetShown(false);
        m_ClickPanels.Append(panel);
    }
    return m_ClickPanels[slot];
}

int32_t RichText::FindClickPanel(int32_t index) const {
    for (int32_t i = 0; i < m_ClickPanels.Count(); ++i)
        if (m_ClickPanels[i]->GetTextIndex() > index) return i - 1;
    return -1;
}

int32_t RichText::FirstClickPanelFrom(int32_t start) const {
    int32_t i = 0;
    while (i < m_nClickPanelsUsed && m_ClickPanels[i]->GetLineStart() < start) ++i;
    return i;
}

void RichText::PlaceClickPanel(int32_t slot, int32_t x, int32_t y) {
    if (slot < 0 || slot >= m_nClickPanelsUsed) return;
    m_ClickPanels[slot]->SetPosition(x, y);
}

void RichText::FinishClickPanel(int32_t slot, int32_t x, int32_t y) {
    if (slot < 0 || slot >= m_nClickPanelsUsed) return;
    ClickPanel* panel = m_ClickPanels[slot];
    int32_t px = 0, py = 0;
    panel->GetPosition(px, py);
    panel->SetDimensions(x - px, FontTall() + y - py);
    panel->SetShown(true);
}

bool RichText::BeginScanAt(int32_t start, DrawState& state, int32_t& slot, int32_t& clickRunStart) {
    // The run holding the start is applied already, as painting's cache has it.
    const int32_t run = RunContaining(start);
    StateOfRun(run, state);
    m_nCurrentIndent = state.indent;
    slot = FirstClickPanelFrom(start);
    if (!state.clickable) return false;
    // A line begun inside clickable text gets a hot spot of its own, carrying
    // the start of the clickable text (runs that differ only in colour
    // continue it).
    int32_t first = run;
    while (first > 0 && m_FormatRuns[first - 1].clickable) --first;
    clickRunStart = m_FormatRuns[first].start;
    ClickPanel* panel = ClickPanelAt(slot++);
    panel->SetTextIndex(clickRunStart);
    panel->SetLineStart(start);
    return true;
}

// ---- Line breaks ----

void RichText::ComputeLineBreaks() {
    m_bRecalcLineBreaks = false;
    m_bRenderStateStale = true;
    const int32_t restart = m_nRecalcStartLine;
    m_nRecalcStartLine = 0;
    const int32_t length = m_Text.Count();
    if (length == 0) {
        m_nClickPanelsUsed = 0;
        return;
    }
    const int32_t available = TextAreaWidth();

    int32_t lineStart = 0;
    if (restart > 0 && restart < m_LineBreaks.Count() - 1 && m_LineBreaks[restart] < length) {
        lineStart = m_LineBreaks[restart];
        m_LineBreaks.RemoveRunAt(restart + 1, m_LineBreaks.Count() - restart - 1);
    } else {
        m_LineBreaks.RemoveAll();
    }
    // The new line character that began this line is not a break again.
    const int32_t keptNewLine = m_Text[lineStart] == u'\r' || m_Text[lineStart] == u'\n' ? lineStart : -1;

    DrawState state;
    int32_t slot = 0;
    int32_t clickRunStart = 0;
    int32_t fragmentStart = -1;  // line start of the last click panel given out
    m_nClickPanelsUsed = FirstClickPanelFrom(lineStart);
    bool inClickable = BeginScanAt(lineStart, state, slot, clickRunStart);
    if (inClickable) fragmentStart = lineStart;
    m_nClickPanelsUsed = slot;
    int32_t x = m_nLeftOffset + m_nCurrentIndent;

    bool inWord = false;
    bool lineBlank = true;  // only control characters on the line so far
    bool wordAtLineStart = true;
    int32_t wordStart = 0;
    for (int32_t i = lineStart; i < length; ++i) {
        const char16_t ch = m_Text[i];
        state.x = x;
        if (AdvanceRenderState(i, state)) {
            x = state.x;
            if (state.clickable != inClickable) {
                if (state.clickable) {
                    clickRunStart = i;
                    ClickPanel* panel = ClickPanelAt(slot++);
                    panel->SetTextIndex(i);
                    panel->SetLineStart(i);
                    fragmentStart = i;
                }
                inClickable = state.clickable;
            }
        }
        const bool space = V_IsWideSpace(ch);
        if (!space) {
            if (!inWord) {
                wordStart = i;
                inWord = true;
                wordAtLineStart = lineBlank;
            }
        } else {
            inWord = false;
        }
        int32_t cw = CharAdvance(ch, x);
        if (!V_IsWideControl(ch)) lineBlank = false;

        const bool newLine = (ch == u'\r' || ch == u'\n') && i != keptNewLine;
        // A line keeps at least its first character, so the breaks ascend
        // even when one character is wider than the panel.
        if (newLine || (x + cw >= available && i > lineStart)) {
            x = m_nLeftOffset + m_nCurrentIndent;
            lineBlank = true;
            inWord = false;
            if (newLine || wordAtLineStart || space || wordStart <= lineStart) {
                // The new line begins with this character: a new line
                // character, white space, or the character that overflowed
                // a word as wide as the line (a word that began the line
                // cannot move down whole).
                m_LineBreaks.Append(i);
                lineStart = i;
                if (inClickable && fragmentStart != i) {
                    // Each visual line of a clickable run has its own hot spot.
                    ClickPanel* panel = ClickPanelAt(slot++);
                    panel->SetTextIndex(clickRunStart);
                    panel->SetLineStart(i);
                    fragmentStart = i;
                }
                cw = CharAdvance(ch, x);
            } else {
                // The word moves down whole and is measured again from its
                // first character, in the format it began with.
                m_LineBreaks.Append(wordStart);
                lineStart = wordStart;
                m_nClickPanelsUsed = slot;
                inClickable = BeginScanAt(wordStart, state, slot, clickRunStart);
                fragmentStart = inClickable ? wordStart : -1;
                x = m_nLeftOffset + m_nCurrentIndent;
                i = wordStart - 1;
                continue;
            }
        }
        x += cw;
    }
    m_LineBreaks.Append(kLineBreakSentinel);
    m_nClickPanelsUsed = slot;
    m_bUpdateScrollBar = true;
}

// ---- Scroll bar ----

void RichText::UpdateScrollBar() {
    m_bUpdateScrollBar = false;
    if (!m_pScrollBar->IsShown()) return;
    int32_t minimum = 0, maximum = 0;
    m_pScrollBar->GetRange(minimum, maximum);
    const bool atBottom =
        maximum != 0 && m_pScrollBar->GetVisibleSpan() + minimum + m_pScrollBar->GetValue() == maximum;

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetInsets(left, top, right, bottom);
    const int32_t barWide = m_pScrollBar->GetWidth();
    m_pScrollBar->SetPosition(GetWidth() - right - barWide - 1, top - 1);
    m_pScrollBar->SetDimensions(barWide, GetHeight() - top - bottom);

    const int32_t lineTall = LineHeight();
    const int32_t visible = lineTall > 0 ? GetHeight() / lineTall : 0;
    const int32_t lines = m_LineBreaks.Count();
    if (lines <= visible) {
        m_pScrollBar->SetEnabled(false);
        m_pScrollBar->SetRange(0, lines);
        m_pScrollBar->SetRangeWindow(lines);
        m_pScrollBar->SetValue(0);
        return;
    }
    m_pScrollBar->SetRange(0, lines);
    m_pScrollBar->SetRangeWindow(visible);
    m_pScrollBar->SetEnabled(true);
    m_pScrollBar->SetButtonStep(1);
    // Showing the last line, the view keeps following appended text.
    if (atBottom) m_pScrollBar->SetValue(lines - visible);
    m_pScrollBar->ScheduleLayout();
    m_pScrollBar->Repaint();
}

// ---- Frame, size and layout ----

void RichText::RunDragFrame() {
    if (!m_bRecalcLineBreaks) return;
    m_bRenderStateStale = true;
    ComputeLineBreaks();
    if (m_bUpdateScrollBar) UpdateScrollBar();
}

void RichText::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    m_bUpdateScrollBar = true;
    ResetLineBreaks();
    ScheduleLayout();
    int32_t interiorWide = wide;
    if (m_pScrollBar->IsShown()) {
        // The bar's own width comes with its scheme.
        m_pScrollBar->ApplyPendingScheme();
        interiorWide -= m_pScrollBar->GetWidth();
    }
    m_pInterior->SetRect(0, 0, interiorWide, tall);
}

void RichText::DoLayout() { Repaint(); }

// ---- Painting ----

int32_t RichText::DrawRun(int32_t first, int32_t last, const DrawState& state, int32_t x, int32_t y, int32_t lo,
                          int32_t hi) {
    ISurfaceService* surface = GetSurfaceService();
    int32_t width = 0;
    for (int32_t i = first; i <= last; ++i) width += CharWidth(m_Text[i]);
    if (lo <= first && first < hi) {
        surface->DrawSetColor(m_clrSelectionBg);
        surface->DrawFilledRect(x, y, x + width, y + FontTall() + 1);
        surface->DrawSetTextColor(m_clrSelectionText);
    } else {
        surface->DrawSetTextColor(state.colour);
    }
    surface->DrawSetTextPos(x, y);
    surface->DrawPrintText(m_Text.Base() + first, last - first + 1, 0);
    return width;
}

void RichText::Paint() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    const int32_t wide = GetWidth();
    const int32_t tall = GetHeight();
    surface->DrawSetColor(GetBackgroundColor());
    surface->DrawFilledRect(0, 0, wide, tall);
    surface->DrawSetTextFont(m_hFont);
    for (int32_t i = 0; i < m_ClickPanels.Count(); ++i)
        if (m_ClickPanels[i]->IsShown()) m_ClickPanels[i]->SetShown(false);

    const int32_t length = m_Text.Count();
    if (length == 0) return;
    if (m_bRecalcLineBreaks) {
        m_bRenderStateStale = true;
        ComputeLineBreaks();
        if (m_bUpdateScrollBar) UpdateScrollBar();
    }

    int32_t i = 0;
    int32_t line = FirstVisibleLine(i);
    // The view may have moved without the bar's message having arrived yet.
    if (m_bRenderStateStale || m_nCachedStart != i) RebuildRenderCache(i);
    DrawState state = m_CachedRenderState;
    state.nextRun = m_nCachedRun + 1;
    m_nCurrentIndent = state.indent;
    state.x = m_nLeftOffset + state.indent;
    state.y = m_nTopOffset;

    int32_t click = FirstClickPanelFrom(i) - 1;
    int32_t clickPlacedAt = -1;  // text index where the current hot spot was placed
    bool inClickable = false;
    if (state.clickable) {
        // The first visible line continues a clickable run.
        inClickable = true;
        PlaceClickPanel(++click, state.x, state.y);
        clickPlacedAt = i;
    }

    int32_t lo = -1, hi = -1;
    if (!SelectionBounds(lo, hi)) lo = hi = -1;
    const int32_t lineTall = LineHeight();
    const int32_t lastLine = m_LineBreaks.Count() - 1;
    int32_t nextLineStart = m_LineBreaks[line];

    while (i < length && state.y < tall) {
        if (AdvanceRenderState(i, state) && state.clickable != inClickable) {
            if (state.clickable) {
                PlaceClickPanel(++click, state.x, state.y);
                clickPlacedAt = i;
            } else {
                FinishClickPanel(click, state.x, state.y);
            }
            inClickable = state.clickable;
        }
        if (i == nextLineStart) {
            const bool enteredHere = inClickable && clickPlacedAt == i;
            if (inClickable && !enteredHere) FinishClickPanel(click, state.x, state.y);
            state.x = m_nLeftOffset + m_nCurrentIndent;
            state.y += lineTall;
            if (line < lastLine) ++line;
            nextLineStart = m_LineBreaks[line];
            if (state.clickable) {
                // A run entered right at the line start keeps its one hot spot.
                PlaceClickPanel(enteredHere ? click : ++click, state.x, state.y);
                clickPlacedAt = i;
                inClickable = true;
            }
        }

        int32_t e = length - 1;
        if (nextLineStart - 1 < e) e = nextLineStart - 1;
        if (state.nextRun < m_FormatRuns.Count() && m_FormatRuns[state.nextRun].start - 1 < e)
            e = m_FormatRuns[state.nextRun].start - 1;
        if (i < lo && lo - 1 < e) e = lo - 1;
        if (lo <= i && i < hi && hi - 1 < e) e = hi - 1;
        for (int32_t j = i; j <= e; ++j)
            if (V_IsWideControl(m_Text[j])) {
                e = j - 1;
                break;
            }

        if (e >= i) {
            state.x += DrawRun(i, e, state, state.x, state.y, lo, hi);
            i = e + 1;
        } else {
            // A control character: a tab moves to its stop, none is drawn.
            if (m_Text[i] == u'\t') state.x += CharAdvance(u'\t', state.x);
            ++i;
        }
    }
    if (inClickable) FinishClickPanel(click, state.x, state.y);
}

// ---- Pixels and text indexes ----

int32_t RichText::PixelToCursor(int32_t px, int32_t py) {
    int32_t start = 0;
    int32_t line = FirstVisibleLine(start);
    if (m_bRenderStateStale || m_nCachedStart != start) RebuildRenderCache(start);
    m_nCurrentIndent = m_CachedRenderState.indent;
    const int32_t length = m_Text.Count();
    if (start >= length) return start;

    const int32_t lineTall = LineHeight();
    const int32_t lastLine = m_LineBreaks.Count() - 1;
    const int32_t wide = GetWidth();
    int32_t nextLineStart = m_LineBreaks[line];
    int32_t x = m_nLeftOffset + m_nCurrentIndent;
    int32_t lineTop = m_nTopOffset;
    bool onLine = false;
    for (int32_t i = start; i < length; ++i) {
        if (i == nextLineStart) {
            x = m_nLeftOffset + m_nCurrentIndent;
            lineTop += lineTall;
            if (line < lastLine) ++line;
            nextLineStart = m_LineBreaks[line];
            // Past the end of the line the pointer stands at its end.
            if (onLine) return i;
        }
        if (py < m_nTopOffset || (lineTop <= py && py < lineTop + lineTall)) onLine = true;
        const int32_t cw = CharAdvance(m_Text[i], x);
        if (onLine) {
            if (px <= wide && (px < m_nLeftOffset + m_nCurrentIndent || py < m_nTopOffset)) return i;
            if (x <= px && px < x + cw)
                return static_cast<double>(px) < static_cast<double>(x) + static_cast<double>(cw) * 0.5 ? i
                                                                                                         : i + 1;
        }
        x += cw;
    }
    return length;
}

void RichText::CursorToPixel(int32_t index, int32_t& x, int32_t& y) {
    int32_t start = 0;
    int32_t line = FirstVisibleLine(start);
    m_nCurrentIndent = 0;
    x = m_nLeftOffset;
    y = m_nTopOffset;
    const int32_t lineTall = LineHeight();
    if (index < start) {
        // Above the view: a line over its top.
        y -= lineTall;
        return;
    }
    const int32_t lastLine = m_LineBreaks.Count() - 1;
    int32_t nextLineStart = m_LineBreaks[line];
    for (int32_t j = start; j < m_Text.Count(); ++j) {
        if (j == nextLineStart) {
            x = m_nLeftOffset + m_nCurrentIndent;
            y += lineTall;
            if (line < lastLine) ++line;
            nextLineStart = m_LineBreaks[line];
        }
        if (j == index) return;
        x += CharAdvance(m_Text[j], x);
    }
}

}  // namespace tessel
