// The text entry's layout: word-wrapped line breaks, the cursor's line,
// vertical and sideways scrolling, the mapping between characters and
// pixels, painting, sizing, the scheme and mouse selection.
#include "tessel/textentry.h"

#include "lattice/keyvalues.h"
#include "tessel/keycode.h"
#include "tessel/scrollbar.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Lines a page of the mouse wheel moves per notch.
constexpr int32_t kLinesPerWheelNotch = 3;
// Wrapped lines the view moves per paint while a selection is dragged
// above or below the entry.
constexpr int32_t kDragScrollLines = 3;
// Characters the language code is read into.
constexpr int32_t kLanguageCodeBufferChars = 10;

}  // namespace

// ---- Measuring ----

int32_t TextEntry::CharWidth(char16_t character) {
    // Control characters measure zero here and DrawChar skips them, so measuring and painting
    // agree and a new line takes no room on the line it starts.
    if (IsControl(character)) return 0;
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return 0;
    int32_t a = 0, b = 0, c = 0;
    // Hidden text is measured as asterisks because DrawChar records asterisks. Measuring the real
    // characters would put the cursor and mouse hits out of step with what is drawn.
    surface->GetCharABCwide(m_hFont, m_bHidden ? u'*' : character, a, b, c);
    return a + b + c;
}

int32_t TextEntry::FontTall() {
    ISurfaceService* surface = GetSurfaceService();
    const int32_t tall = surface ? surface->GetFontTall(m_hFont) : 0;
    return tall > 0 ? tall : 0;
}

// Counts whole lines only. An entry shorter than one line still counts as one, so "start + visible
// - 1" in FirstDrawnChar never falls before the start line.
int32_t TextEntry::VisibleLines() {
    const int32_t lines = GetHeight() / LineHeight();
    return lines > 1 ? lines : 1;
}

// Multi-line text hangs from the top edge, while a single line is centred: a height of 24 with a
// font 14 tall gives 12 - 7 = 5.
int32_t TextEntry::FirstLineTop() {
    if (m_bMultiline) return 1;
    return GetHeight() / 2 - FontTall() / 2;
}

// x goes back to the bare left margin. Room for a language code on the left is given only to the
// line a walk starts on, so the callers add it themselves.
void TextEntry::StartNewLine(int32_t& x, int32_t& y) {
    x = kTextLeft;
    y += LineHeight();
}

// ---- Line breaks ----

void TextEntry::ResetLineBreaks() {
    m_LineBreaks.RemoveAll();
    m_LineBreaks.Append(kLineBreakSentinel);
    m_nRestartLine = 0;
}

void TextEntry::RestartLineBreaksAt(int32_t index) {
    // Real breaks at or before the index; the sentinel is above every index.
    int32_t lo = 0, hi = m_LineBreaks.Count() - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (m_LineBreaks[mid] <= index) lo = mid + 1;
        else hi = mid;
    }
    // lo is now the number of breaks at or before the index, which is also the line the index is
    // on. The scan must begin one line higher, because a change in a line's first word can let it
    // fit on the line above. With breaks 10, 20, 30 and index 35, lo is 3 and restart is 1: breaks
    // 10 and 20 stay, and the scan resumes at character 20.
    const int32_t restart = lo - 2;
    if (restart <= 0) {
        ResetLineBreaks();
        return;
    }
    // Kept: the breaks up to the start of the line above the changed one,
    // all below the index, so the change does not move them.
    m_LineBreaks.RemoveRunAt(restart + 1, m_LineBreaks.Count() - restart - 1);
    // The list must end in the sentinel even between this call and the next layout, because
    // LineOfCursor and the pixel walks may read it before ComputeLineBreaks runs.
    m_LineBreaks.Append(kLineBreakSentinel);
    m_nRestartLine = restart;
}

bool TextEntry::ScrollBarInUse() const { return m_pScrollBar && m_bWantVerticalScrollBar; }

// Breaks lines greedily in one pass, adding widths until a character would reach the available
// width. Each entry stored is the index of the first character of the next line, so line n starts
// at break n - 1 and ends before break n. The bar is placed last because its range depends on the
// line count.
void TextEntry::ComputeLineBreaks() {
    const int32_t length = m_Text.Count();
    // Hidden text is never wrapped, even in a multi-line entry; it stays one line with only the
    // sentinel.
    if (!m_bMultiline || m_bHidden || length == 0) {
        ResetLineBreaks();
        PlaceScrollBar();
        return;
    }
    const int32_t available = GetWidth() - 2 - (m_pScrollBar ? m_pScrollBar->GetWidth() : 0);

    int32_t i = 0;
    int32_t lineStart = 0;
    const int32_t restart = m_nRestartLine;
    // The restart is used only if it names a real break, not the sentinel, that still lies inside
    // the text. Otherwise, as when the text has shrunk past it, everything is scanned again.
    if (restart > 0 && restart < m_LineBreaks.Count() - 1 && m_LineBreaks[restart] < length) {
        i = lineStart = m_LineBreaks[restart];
        m_LineBreaks.RemoveRunAt(restart + 1, m_LineBreaks.Count() - restart - 1);
        // The new line that made break r is not a break again.
        if (m_Text[i] == u'\n' || m_Text[i] == u'\r') ++i;
    } else {
        // A new line at the very start still ends an empty first line, so
        // it is scanned like any other.
        m_LineBreaks.RemoveAll();
    }
    // A restart holds for one scan only. Without a new call to RestartLineBreaksAt, the next scan
    // covers the whole text.
    m_nRestartLine = 0;

    int32_t x = kTextLeft;
    bool inWord = false;
    int32_t wordStart = i;
    // wordAtLineStart says that nothing but control characters stands before the current word on
    // its line. Moving such a word down would gain no room, so it is cut in the middle instead.
    // lineOnlyControls tracks the same condition for the line so far and is copied when a word
    // begins.
    bool wordAtLineStart = true;
    bool lineOnlyControls = true;
    for (; i < length; ++i) {
        const char16_t ch = m_Text[i];
        // The break is the index of the new line character itself, which thus becomes the
        // zero-width first character of the lower line. In "ab\ncd" the break is 2, and the second
        // line holds characters 2 to 4.
        if (ch == u'\n' || ch == u'\r') {
            m_LineBreaks.Append(i);
            lineStart = i;
            x = kTextLeft;
            inWord = false;
            lineOnlyControls = true;
            continue;
        }
        int32_t w = CharWidth(ch);
        if (IsSpace(ch)) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            wordStart = i;
            wordAtLineStart = lineOnlyControls;
        }
        // A line keeps at least its first character, so breaks ascend.
        if (x + w >= available && i > lineStart) {
            if (!inWord || wordAtLineStart) {
                // White space, or a word longer than a line: cut here.
                m_LineBreaks.Append(i);
                lineStart = i;
                wordAtLineStart = true;
            } else {
                // The word moves down whole and is measured again from its
                // first character.
                m_LineBreaks.Append(wordStart);
                lineStart = wordStart;
                i = wordStart;
                w = CharWidth(m_Text[i]);
                wordAtLineStart = true;
            }
            x = kTextLeft;
            lineOnlyControls = true;
        }
        x += w;
        // Reads m_Text[i] again instead of ch, because i may just have gone back to the start of
        // the word.
        if (!IsControl(m_Text[i])) lineOnlyControls = false;
    }
    m_LineBreaks.Append(kLineBreakSentinel);
    PlaceScrollBar();
}

int32_t TextEntry::LineOfCursor(bool atEnd) {
    // Breaks at or before the cursor; the sentinel is above every index.
    int32_t lo = 0, hi = m_LineBreaks.Count() - 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (m_LineBreaks[mid] <= m_nCursor) lo = mid + 1;
        else hi = mid;
    }
    int32_t line = lo;
    if (atEnd && line > 0 && m_nCursor != m_Text.Count() && m_LineBreaks[line - 1] == m_nCursor) --line;
    return line;
}

int32_t TextEntry::LineStartIndex(bool atEnd) {
    if (!m_bMultiline) return m_nHorizStart;
    const int32_t line = LineOfCursor(atEnd);
    const int32_t start = line == 0 ? 0 : m_LineBreaks[line - 1];
    // The breaks are rebuilt at layout, so after text is removed a break may still lie past the
    // end. The clamp keeps the result a valid cursor position.
    return start < m_Text.Count() ? start : m_Text.Count();
}

int32_t TextEntry::LineEndIndex(bool atEnd) {
    const int32_t line = LineOfCursor(atEnd);
    // The last line's entry is the sentinel, not a character index, so its end is the length of
    // the text.
    if (line >= m_LineBreaks.Count() - 1) return m_Text.Count();
    const int32_t end = m_LineBreaks[line];
    return end < m_Text.Count() ? end : m_Text.Count();
}

// ---- Vertical movement ----

void TextEntry::GotoUp() {
    AnchorSelection(false);
    if (m_bCursorWasAtEnd && LineOfCursor(false) == 1 && IsLineBreak(m_nCursor)) {
        // Already on the top line, at its end.
        m_bPutCursorAtEnd = true;
    } else {
        if (m_bCursorWasAtEnd && m_nCursor > 0) --m_nCursor;
        m_bPutCursorAtEnd = false;
        int32_t x = 0, y = 0;
        // The pixel column, not the character count, is carried to the other line, so the cursor
        // moves straight up even where widths differ.
        CharToPixel(m_nCursor, x, y);
        MoveCursorToLine(LineOfCursor(false) - 1, x);
    }
    PlaceScrollBar();
}

void TextEntry::GotoDown() {
    AnchorSelection(false);
    const bool wasAtEnd = m_bCursorWasAtEnd;
    if (wasAtEnd && m_nCursor > 0) --m_nCursor;
    m_bPutCursorAtEnd = false;
    int32_t x = 0, y = 0;
    CharToPixel(m_nCursor, x, y);
    MoveCursorToLine(LineOfCursor(false) + 1, x);
    // Makes up for the step back taken above, unless the cursor landed at a line's end, where one
    // more character would carry it onto the next line.
    if (wasAtEnd && !m_bPutCursorAtEnd && m_nCursor < m_Text.Count()) ++m_nCursor;
    PlaceScrollBar();
}

// Puts the cursor on the given line at the character edge nearest pixelX. The line is clamped, so
// callers may pass one above the first or below the last. The walk starts at character 0 and not
// at the first drawn one, so lines outside the view can be reached.
void TextEntry::MoveCursorToLine(int32_t line, int32_t pixelX) {
    const int32_t lines = LineCount();
    if (line > lines - 1) line = lines - 1;
    if (line < 0) line = 0;
    const int32_t length = m_Text.Count();
    int32_t x = kTextLeft + (m_bLanguageCodeLeft ? m_nLanguageCodeWidth : 0);
    int32_t current = 0;
    int32_t next = 0;  // index of the break that ends the current line
    // Stands when the loop finds no place: on the last line with pixelX right of its text, or with
    // no text at all.
    m_nCursor = length;
    m_bPutCursorAtEnd = false;
    for (int32_t i = 0; i < length; ++i) {
        if (m_bMultiline && i == m_LineBreaks[next]) {
            // The wanted line ended before pixelX was reached. Its end shares an index with the
            // start of the next line, so the flag is needed to show the cursor on the upper one.
            if (current == line) {
                m_nCursor = i;
                m_bPutCursorAtEnd = true;
                break;
            }
            ++current;
            ++next;
            x = kTextLeft;
        }
        if (current != line) continue;
        const int32_t w = CharWidth(m_Text[i]);
        // The middle of a character decides the side. For one at x 20 and 10 wide, pixel 24 puts
        // the cursor before it, and pixel 25 moves on to the next character.
        if (x + w / 2 > pixelX) {
            m_nCursor = i;
            break;
        }
        x += w;
    }
    PlaceScrollBar();
    RestartBlink();
    Repaint();
}

// ---- Sideways scrolling of a single line ----

void TextEntry::ScrollRightToCursor() {
    // Drops characters from the left until the cursor lies inside the right edge. In an entry 100
    // wide with the cursor at 120 and characters 12 wide, x goes 120, 108, 96, so the start moves
    // on by two. The start never passes the cursor, even when the entry is narrower than one
    // character.
    if (m_nHorizStart > m_nCursor) m_nHorizStart = m_nCursor;
    if (m_nHorizStart < 0) m_nHorizStart = 0;
    const int32_t wide = GetWidth();
    int32_t x = kTextLeft + (m_bLanguageCodeLeft ? m_nLanguageCodeWidth : 0);
    for (int32_t i = m_nHorizStart; i < m_nCursor; ++i) x += CharWidth(m_Text[i]);
    while (x >= wide - 1 && m_nHorizStart < m_nCursor) x -= CharWidth(m_Text[m_nHorizStart++]);
}

void TextEntry::ScrollLeftToCursor() {
    // Acts only when the cursor is left of the view, and then makes it the first shown position. A
    // cursor further right is left to ScrollRightToCursor.
    if (m_nCursor < m_nHorizStart) m_nHorizStart = m_nCursor > 0 ? m_nCursor : 0;
}

void TextEntry::AllowHorizontalScroll(bool state) {
    m_bHorizScroll = state;
    m_nHorizStart = 0;
}

// ---- The scroll bar ----

void TextEntry::PlaceScrollBar() {
    if (!ScrollBarInUse()) return;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    GetInsets(left, top, right, bottom);
    const int32_t wide = GetWidth(), tall = GetHeight();
    const int32_t barWide = m_pScrollBar->GetWidth();
    m_pScrollBar->SetPosition(wide - right - barWide, 0);
    m_pScrollBar->SetDimensions(barWide, tall - top - bottom);
    const int32_t visible = tall / LineHeight();
    const int32_t lines = LineCount();
    m_pScrollBar->SetRange(0, lines);
    // All lines fit, so the bar is disabled and put back to 0; an old value would keep the first
    // lines out of view.
    if (visible >= lines) {
        m_pScrollBar->SetVisibleSpan(lines);
        m_pScrollBar->SetValue(0);
        m_pScrollBar->SetEnabled(false);
    } else {
        m_pScrollBar->SetVisibleSpan(visible);
        m_pScrollBar->SetEnabled(true);
        m_pScrollBar->SetButtonStep(1);
        const int32_t line = CursorLine();
        int32_t value = m_pScrollBar->GetValue();
        if (line < value)
            value = line;
        else if (line > value + visible - 1)
            value = line + 1 - visible;
        m_pScrollBar->SetValue(value);
    }
    m_pScrollBar->ScheduleLayout();
    m_pScrollBar->Repaint();
    Repaint();
}

// ---- Characters and pixels ----

int32_t TextEntry::FirstDrawnChar(int32_t& lineBreakIndex) {
    // Settles the top line in m_nStartLine, returns its first character and sets lineBreakIndex to
    // the break that ends it. Painting and both pixel mappings start here, which keeps them in
    // agreement. It is not a plain query: it can change m_nHorizStart and, during a drag outside
    // the entry, move the scroll bar.
    const bool bar = ScrollBarInUse();
    const int32_t lines = LineCount();
    // With a bar in normal use its value alone decides the top line, so the view may leave the
    // cursor. Without a bar, or while a selection is dragged outside, the view follows the
    // cursor's line.
    if (!bar || m_bSelectingOutside) {
        const int32_t visible = VisibleLines();
        if (lines <= visible) {
            if (!m_bMultiline && m_bHorizScroll) {
                // Advance until the cursor fits inside the width.
                if (m_nHorizStart > m_nCursor) m_nHorizStart = m_nCursor;
                if (m_nHorizStart < 0) m_nHorizStart = 0;
                int32_t x = kTextLeft;
                for (int32_t i = m_nHorizStart; i < m_nCursor; ++i) x += CharWidth(m_Text[i]);
                while (x >= GetWidth() && m_nHorizStart < m_nCursor) x -= CharWidth(m_Text[m_nHorizStart++]);
            }
            m_nStartLine = 0;
        } else {
            const int32_t line = CursorLine();
            int32_t start = m_nStartLine;
            if (line > start + visible - 1) {
                if (bar) {
                    m_pScrollBar->SetValue(m_pScrollBar->GetValue() + kDragScrollLines);
                    start = m_pScrollBar->GetValue();
                } else {
                    start = line + 1 - visible;
                }
            } else if (line < start) {
                if (bar) {
                    m_pScrollBar->SetValue(m_pScrollBar->GetValue() - kDragScrollLines);
                    start = m_pScrollBar->GetValue();
                } else {
                    start = line;
                }
            }
            m_nStartLine = start;
        }
    } else {
        m_nStartLine = m_pScrollBar->GetValue();
    }
    // The text may have lost lines since the start line was set. Without the clamp the index into
    // m_LineBreaks below could run past the list.
    if (m_nStartLine > lines - 1) m_nStartLine = lines - 1;
    if (m_nStartLine < 0) m_nStartLine = 0;

    if (!m_bMultiline) {
        lineBreakIndex = 0;
        return m_bHorizScroll ? m_nHorizStart : 0;
    }
    lineBreakIndex = m_nStartLine;
    return m_nStartLine == 0 ? 0 : m_LineBreaks[m_nStartLine - 1];
}

void TextEntry::CharToPixel(int32_t index, int32_t& x, int32_t& y) {
    int32_t next = 0;
    int32_t i = FirstDrawnChar(next);
    x = kTextLeft + (m_bLanguageCodeLeft ? m_nLanguageCodeWidth : 0);
    y = FirstLineTop();
    if (index > m_Text.Count()) index = m_Text.Count();
    // The break is tested before the width is added, because the character at a break is already
    // the first of the lower line. An index above the view leaves the loop unrun and gets the
    // position where the drawn text starts.
    for (; i < index; ++i) {
        if (m_bMultiline && i == m_LineBreaks[next]) {
            StartNewLine(x, y);
            ++next;
        }
        x += CharWidth(m_Text[i]);
    }
    // A cursor at a break shows at the start of the lower line unless it
    // is asked to show at the end of the upper one.
    if (m_bMultiline && i == index && index == m_LineBreaks[next] && !(index == m_nCursor && m_bPutCursorAtEnd))
        StartNewLine(x, y);
}

int32_t TextEntry::PixelToChar(int32_t x, int32_t y) {
    // Finds the character edge nearest a point and, as a second result, sets m_bPutCursorAtEnd to
    // tell which of two lines an edge at a break belongs to. Callers that want another setting
    // must change the flag after this call. To the right, up to 100 pixels past the edge still
    // count, so characters beyond the view can be picked.
    const int32_t wide = GetWidth(), tall = GetHeight();
    if (x > wide + 100) x = wide + 100;
    if (x < 0) x = 0;
    if (y > tall) y = tall;
    if (y < 0) y = 0;
    m_bPutCursorAtEnd = false;

    int32_t next = 0;
    int32_t i = FirstDrawnChar(next);
    const int32_t length = m_Text.Count();
    const int32_t lineHeight = LineHeight();
    const int32_t top = FirstLineTop();
    int32_t cx = kTextLeft + (m_bLanguageCodeLeft ? m_nLanguageCodeWidth : 0);
    int32_t cy = top;
    // Above the first line counts as on it.
    bool onLine = y < cy + lineHeight;
    for (; i < length; ++i) {
        if (m_bMultiline && i == m_LineBreaks[next]) {
            if (onLine) {
                // Right of the line's last character: its end.
                m_bPutCursorAtEnd = true;
                return i;
            }
            StartNewLine(cx, cy);
            ++next;
            onLine = y >= cy && y < cy + lineHeight;
        }
        const int32_t w = CharWidth(m_Text[i]);
        if (onLine) {
            // A point in the left margin or above the text takes the first character of the line
            // being matched.
            if (x < kTextLeft || y < top) return i;
            if (x < cx + w) {
                // For a character at 40 that is 10 wide, x 44 gives the edge before it and x 45
                // the edge after it. If that later edge is a break, its index starts the next
                // line, and the flag keeps the cursor on the line that was clicked.
                if (x < cx + w / 2) return i;
                if (m_bMultiline && i + 1 < length && i + 1 == m_LineBreaks[next]) m_bPutCursorAtEnd = true;
                return i + 1;
            }
        }
        cx += w;
    }
    // The point is below the last line, or right of the last character.
    return length;
}

// ---- Painting ----

int32_t TextEntry::LanguageCodeWidth() {
    // A width of 0 means that no code is shown, which is so for an entry that refuses non-ASCII
    // text, a missing service, an empty code, or exactly "EN".
    if (!m_bAllowNonAscii) return 0;
    IInputService* input = GetInputService();
    ISurfaceService* surface = GetSurfaceService();
    if (!input || !surface) return 0;
    char16_t code[kLanguageCodeBufferChars];
    // Ended in advance, so the buffer reads as empty if the service writes nothing. The last place
    // is ended after the call so that the loop below stops inside the buffer.
    code[0] = u'\0';
    input->GetIMELanguageShortName(code, kLanguageCodeBufferChars);
    code[kLanguageCodeBufferChars - 1] = u'\0';
    if (!code[0] || (code[0] == u'E' && code[1] == u'N' && code[2] == u'\0')) return 0;
    int32_t width = 0;
    for (int32_t i = 0; code[i]; ++i) {
        int32_t a = 0, b = 0, c = 0;
        surface->GetCharABCwide(m_hSmallFont, code[i], a, b, c);
        width += a + b + c;
    }
    // The 4 extra pixels leave a margin around the letters: PaintLanguageCode starts them one
    // pixel in and fills its box two pixels short of this width.
    return width + 4;
}

// Gathers neighbouring characters into one run, so the surface gets a single text call instead of
// one per character. It returns the width to advance, and nothing may reach the surface until
// FlushPendingRun is called.
int32_t TextEntry::DrawChar(char16_t character, HFont font, int32_t index, int32_t x, int32_t y) {
    if (IsControl(character)) return 0;
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return 0;
    const int32_t w = CharWidth(character);
    const bool selected = index >= m_nPaintSelStart && index < m_nPaintSelEnd;
    const Color colour = selected ? m_clrSelectedText : m_clrPaintText;
    // A run goes on only while the next character touches it and shares its row, font and colour.
    // A selected character flushes first, because its background is filled at once while text
    // waits; a waiting glyph would otherwise be drawn after, and over, the new background.
    if (m_nPendingRun > 0 && (m_nPendingRun == kPendingRunChars || x != m_nPendingEndX || y != m_nPendingY ||
                              font != m_hPendingFont || !(colour == m_clrPending) || selected))
        FlushPendingRun();
    if (selected) {
        surface->DrawSetColor(m_bPaintFocused ? m_clrSelectionBg : m_clrUnfocusedSelectionBg);
        surface->DrawFilledRect(x, y, x + w, y + LineHeight());
    }
    if (m_nPendingRun == 0) {
        m_nPendingX = x;
        m_nPendingY = y;
        m_hPendingFont = font;
        m_clrPending = colour;
    }
    m_PendingRun[m_nPendingRun++] = m_bHidden ? u'*' : character;
    m_nPendingEndX = x + w;
    return w;
}

// Must be called before anything drawn directly that has to lie above the text, and at the end of
// a pass, or the last run is lost. It overwrites the surface's text colour, font and position.
void TextEntry::FlushPendingRun() {
    if (m_nPendingRun == 0) return;
    if (ISurfaceService* surface = GetSurfaceService()) {
        surface->DrawSetTextColor(m_clrPending);
        surface->DrawSetTextFont(m_hPendingFont);
        surface->DrawSetTextPos(m_nPendingX, m_nPendingY);
        surface->DrawPrintText(m_PendingRun, m_nPendingRun, 0);
    }
    m_nPendingRun = 0;
}

void TextEntry::DrawCursor(int32_t x, int32_t y) {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    surface->DrawSetColor(m_clrCursor);
    surface->DrawFilledRect(x, y, x + 1, y + FontTall());
}

int32_t TextEntry::DrawDotsCut(int32_t x, int32_t y) {
    // The surface is used without a check, so callers must have made sure that there is one, as
    // PaintBackground does.
    ISurfaceService* surface = GetSurfaceService();
    const int32_t length = m_Text.Count();
    int32_t a = 0, b = 0, c = 0;
    surface->GetCharABCwide(m_hFont, u'.', a, b, c);
    const int32_t dots = 3 * (a + b + c);
    int32_t sum = x;
    int32_t end = 0;
    while (end < length && sum + CharWidth(m_Text[end]) <= m_nDrawWidth) sum += CharWidth(m_Text[end++]);
    // Characters are given back until three dots fit. From x 0 with width 100, 12 characters of 10
    // and dots 12 wide in all, 10 characters fit at first; 112 and 102 are too wide, 92 fits, so 8
    // stay.
    if (end < length) {
        while (end > 0 && sum + dots > m_nDrawWidth) sum -= CharWidth(m_Text[--end]);
        // The dots replace at least three characters where there are that many: with length 10 and
        // end 8 only two would go, so end becomes 7.
        if (length - end < 3) end = length > 3 ? length - 3 : 0;
    }
    for (int32_t i = 0; i < end; ++i) x += DrawChar(m_Text[i], m_hFont, i, x, y);
    // The dots are drawn directly, so the waiting text has to go out before their colour is set.
    FlushPendingRun();
    if (end < length) {
        surface->DrawSetTextColor(IsEnabled() ? GetForegroundColor() : m_clrDisabledText);
        for (int32_t k = 0; k < 3; ++k) {
            surface->DrawSetTextPos(x, y);
            surface->DrawUnicodeChar(u'.');
            x += a + b + c;
        }
    }
    return x;
}

void TextEntry::PaintBackground() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    const int32_t wide = GetWidth(), tall = GetHeight();
    const bool enabled = IsEnabled();
    surface->DrawSetColor(enabled ? GetBackgroundColor() : m_clrDisabledBg);
    surface->DrawFilledRect(0, 0, wide, tall);

    int32_t x = kTextLeft;
    int32_t y = FirstLineTop();
    // Measured again on each paint and kept, since the cursor and mouse mappings read the stored
    // width and must match what was last drawn.
    m_nLanguageCodeWidth = LanguageCodeWidth();
    if (m_bLanguageCodeLeft) x += m_nLanguageCodeWidth;

    // Colours, selection and focus hold for the whole pass.
    m_clrPaintText = enabled ? GetForegroundColor() : m_clrDisabledText;
    // An empty range makes the test in DrawChar fail for every index when nothing is selected.
    if (!SelectionRange(m_nPaintSelStart, m_nPaintSelEnd)) m_nPaintSelStart = m_nPaintSelEnd = 0;
    const bool focused = HasFocus();
    m_bPaintFocused = focused;
    // If the focus is in a panel below this one, the selection keeps its focused colour.
    if (!focused && m_nPaintSelStart < m_nPaintSelEnd) {
        IInputService* input = GetInputService();
        IPanelService* panels = GetPanelService();
        const PanelHandle focus = input ? input->GetFocus() : 0;
        m_bPaintFocused = focus && panels && GetHandle() && panels->HasParent(focus, GetHandle());
    }
    surface->DrawSetTextColor(m_clrPaintText);
    // Needed even though runs set their own font: DrawDotsCut may keep no characters at all, and
    // its dots then use the font set here.
    surface->DrawSetTextFont(m_hFont);

    int32_t next = 0;
    const int32_t first = FirstDrawnChar(next);
    const int32_t length = m_Text.Count();
    // The cursor's place is taken on the way, as CharToPixel would find it.
    bool cursorPlaced = false;
    int32_t cursorX = 0, cursorY = 0;
    if (!m_bMultiline && !m_bHorizScroll && (!focused || !IsEditable())) {
        x = DrawDotsCut(x, y);
    } else {
        int32_t i = first;
        for (; i < length; ++i) {
            if (m_bMultiline && i == m_LineBreaks[next]) {
                // The place must be taken before StartNewLine moves x and y down, as this cursor
                // shows at the end of the upper line.
                if (i == m_nCursor && m_bPutCursorAtEnd) {
                    cursorX = x, cursorY = y;
                    cursorPlaced = true;
                }
                StartNewLine(x, y);
                ++next;
                // Lines below the entry are clipped anyway.
                if (y >= tall) break;
            }
            if (i == m_nCursor && !cursorPlaced) {
                // Text being composed stands at the cursor, which follows it.
                x = PaintComposition(x, y);
                cursorX = x, cursorY = y;
                cursorPlaced = true;
            }
            // A single line runs on past the entry's edge: the surface's clip
            // cuts it, so a focused line shows uncut.
            x += DrawChar(m_Text[i], m_hFont, i, x, y);
        }
        // The loop never visits the position after the last character, so a cursor there is
        // handled here. After an early break i is below the length and this is skipped.
        if (i == length && m_nCursor == length && !cursorPlaced) {
            x = PaintComposition(x, y);
            cursorX = x, cursorY = y;
            cursorPlaced = true;
        }
    }

    // Sends out the last run before the cursor is drawn, so the cursor lies over the text.
    FlushPendingRun();

    if (enabled && IsEditable() && focused && !m_bBlinkHidden) {
        if (!cursorPlaced) CharToPixel(m_nCursor, cursorX, cursorY);
        DrawCursor(cursorX, cursorY);
    }
    if (m_bAllowNonAscii) {
        // The system's own candidate list goes where the drawing ended.
        int32_t endX = x, endY = y;
        LocalToScreen(endX, endY);
        if (IInputService* input = GetInputService()) input->SetCandidateWindowPos(endX, endY);
    }
    PaintLanguageCode();
}

// Draws the text being composed and returns the x after it, which pushes the characters that
// follow to the right. With nothing being composed, x comes back unchanged.
int32_t TextEntry::PaintComposition(int32_t x, int32_t y) {
    if (!m_Composition[0]) return x;
    ISurfaceService* surface = GetSurfaceService();
    IInputService* input = GetInputService();
    if (!surface) return x;
    const bool invert = input && input->GetShouldInvertCompositionString();
    const int32_t tall = GetHeight();
    const Color text = m_clrPaintText;
    const Color background = GetBackgroundColor();
    for (int32_t i = 0; i < kMaxCompositionChars && m_Composition[i]; ++i) {
        const char16_t c = m_Composition[i];
        const int32_t w = CharWidth(c);
        if (invert) {
            // Waiting text must go out before the full-height box is filled. DrawChar takes its
            // colour from m_clrPaintText, so that is swapped for one character and put back right
            // after; otherwise the rest of the entry would be drawn in the background colour.
            FlushPendingRun();
            surface->DrawSetColor(text);
            surface->DrawFilledRect(x, 0, x + w, tall);
            m_clrPaintText = background;
        }
        // Index -1: composed characters are never part of the selection.
        DrawChar(c, m_hFont, -1, x, y);
        m_clrPaintText = text;
        surface->DrawSetColor(invert ? background : text);
        surface->DrawFilledRect(x, tall - 2, x + w, tall - 1);
        x += w;
    }
    return x;
}

void TextEntry::PaintLanguageCode() {
    // Relies on the width PaintBackground stored earlier in the same pass, and draws after the
    // text so that the box covers whatever runs beneath it.
    if (m_nLanguageCodeWidth <= 0 || !HasFocus()) return;
    IInputService* input = GetInputService();
    ISurfaceService* surface = GetSurfaceService();
    if (!input || !surface) return;
    char16_t code[kLanguageCodeBufferChars];
    code[0] = u'\0';
    input->GetIMELanguageShortName(code, kLanguageCodeBufferChars);
    code[kLanguageCodeBufferChars - 1] = u'\0';
    int32_t length = 0;
    while (code[length]) ++length;
    const int32_t width = m_nLanguageCodeWidth;
    const int32_t x = m_bLanguageCodeLeft ? 0 : GetWidth() - width;
    surface->DrawSetColor(m_clrPaintText);
    surface->DrawFilledRect(x, 2, x + width - 2, GetHeight() - 2);
    Color background = GetBackgroundColor();
    // The letters use the background colour on a box of the text colour. Full alpha keeps them
    // readable when the entry's background is translucent.
    background[3] = 255;
    surface->DrawSetTextColor(background);
    surface->DrawSetTextFont(m_hSmallFont);
    surface->DrawSetTextPos(x + 1, 2);
    surface->DrawPrintText(code, length, 0);
}

// ---- Sizing and layout ----

void TextEntry::FitHeightToText() {
    // The line count is right only after a layout at the present width. Changing the height drops
    // the breaks in NotifySizeChanged, so a second layout builds them again. Four lines of 15 give
    // a height of 63.
    DoLayout();
    SetHeight(LineCount() * LineHeight() + 3);
    DoLayout();
}

void TextEntry::FitWidthToText() {
    // A multi-line entry's width decides its wrapping, so there is no single text width to fit.
    if (m_bMultiline) return;
    int32_t wide = 6;
    for (int32_t i = 0; i < m_Text.Count(); ++i) wide += CharWidth(m_Text[i]);
    SetDimensions(wide, FontTall() + 4);
}

void TextEntry::NotifySizeChanged(int32_t wide, int32_t tall) {
    Panel::NotifySizeChanged(wide, tall);
    // Every wrap depends on the width, so no break can be kept and a restart would be wrong.
    ResetLineBreaks();
    // m_nDrawWidth still holds the previous width here and is updated only afterwards; that order
    // is what lets growth be noticed. With a new width of 200, the cursor at 100 and characters 30
    // wide, x goes 130, 160, 190 and stops before 220, so three more characters show on the left.
    if (wide > m_nDrawWidth && !m_bMultiline && m_bHorizScroll && m_nHorizStart > 0) {
        // Grown: show text on the left again while the cursor stays in view.
        if (m_nHorizStart > m_nCursor) m_nHorizStart = m_nCursor;
        int32_t x = kTextLeft;
        for (int32_t i = m_nHorizStart; i < m_nCursor; ++i) x += CharWidth(m_Text[i]);
        while (m_nHorizStart > 0) {
            const int32_t w = CharWidth(m_Text[m_nHorizStart - 1]);
            if (x + w >= wide - 1) break;
            x += w;
            --m_nHorizStart;
        }
    }
    m_nDrawWidth = wide;
    ScheduleLayout();
}

void TextEntry::DoLayout() {
    ComputeLineBreaks();
    if (m_bWantVerticalScrollBar) PlaceScrollBar();
    Repaint();
}

void TextEntry::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    SetForegroundColor(LookupSchemeColor("TextEntry.TextColor", scheme));
    SetBackgroundColor(LookupSchemeColor("TextEntry.BgColor", scheme));
    m_clrCursor = LookupSchemeColor("TextEntry.CursorColor", scheme);
    m_clrDisabledText = LookupSchemeColor("TextEntry.DisabledTextColor", scheme);
    m_clrDisabledBg = LookupSchemeColor("TextEntry.DisabledBgColor", scheme);
    // Passes the entry's foreground colour along, so SetForegroundColor above has to come first.
    m_clrSelectedText = LookupSchemeColor("TextEntry.SelectedTextColor", GetForegroundColor(), scheme);
    m_clrSelectionBg = LookupSchemeColor("TextEntry.SelectedBgColor", scheme);
    m_clrUnfocusedSelectionBg = LookupSchemeColor("TextEntry.OutOfFocusSelectedBgColor", scheme);
    if (scheme) {
        SetBorder(scheme->GetBorder("ButtonDepressedBorder"));
        SetFont(scheme->GetFont("Default", IsProportional()));
        m_hSmallFont = scheme->GetFont("DefaultVerySmall", IsProportional());
    }
}

// ---- Mouse ----

void TextEntry::LocalCursorPos(int32_t& x, int32_t& y) {
    x = y = 0;
    if (IInputService* input = GetInputService()) input->GetCursorPos(x, y);
    ScreenToLocal(x, y);
}

void TextEntry::HandleMousePressed(int32_t code) {
    if (code == MOUSE_RIGHT) {
        BuildEditMenu();
        ShowEditMenu();
        return;
    }
    if (code != MOUSE_LEFT) return;
    if (!AnchorSelection(true)) {
        // A press in the selection may start a drag.
        Panel::HandleMousePressed(code);
        return;
    }
    int32_t x = 0, y = 0;
    LocalCursorPos(x, y);
    m_nCursor = PixelToChar(x, y);
    // Index 0 has no line above it whose end it could be.
    if (m_nCursor == 0) m_bPutCursorAtEnd = false;
    // With the mouse captured, moves and the release still arrive when the pointer leaves the
    // entry.
    if (IInputService* input = GetInputService()) input->SetMouseCapture(GetHandle());
    m_bMouseSelecting = true;
    // A negative anchor means there is no selection, so one starts here; an anchor still set is
    // kept, and the selection then reaches from it to the new cursor.
    if (m_nSelectAnchor < 0) m_nSelectAnchor = m_nCursor;
    m_nSelectEnd = m_nCursor;
    RestartBlink();
    RequestFocus(0);
    Repaint();
}

void TextEntry::MovePointerSelection(int32_t x, int32_t y) {
    const int32_t before = m_nCursor;
    int32_t index = PixelToChar(x, y);
    if (index == 0) m_bPutCursorAtEnd = false;
    // With the view starting at character 5, a pointer on that edge gives index 4 and the view
    // then starts at 4. Each further call moves one more character, down to 0.
    if (index == m_nHorizStart) {
        // At the first shown character the view follows the pointer left.
        index = index > 0 ? index - 1 : 0;
        m_nHorizStart = index;
    }
    m_nCursor = index;
    if (m_nCursor != before) {
        m_nSelectEnd = m_nCursor;
        Repaint();
    }
}

void TextEntry::OnCursorMoved(int32_t x, int32_t y) {
    if (m_bMouseSelecting) MovePointerSelection(x, y);
}

void TextEntry::HandleMouseReleased(int32_t code) {
    if (code != MOUSE_LEFT) return;
    if (m_bMouseSelecting) {
        m_bMouseSelecting = false;
        if (IInputService* input = GetInputService()) input->SetMouseCapture(0);
    }
    // A click without a drag leaves both ends equal; the anchor is cleared so that this does not
    // count as a selection.
    if (m_nSelectAnchor >= 0 && m_nSelectAnchor == m_nSelectEnd) m_nSelectAnchor = -1;
}

// Ends the drag when the capture is taken away, as no release may follow and later moves would go
// on changing the selection.
void TextEntry::MouseCaptureLost() {
    m_bMouseSelecting = false;
    Panel::MouseCaptureLost();
}

void TextEntry::HandleCursorEntered() { m_bSelectingOutside = false; }

void TextEntry::HandleCursorExited() {
    // Set only during a drag. It makes FirstDrawnChar follow the cursor instead of the scroll bar,
    // until the pointer comes back in.
    if (m_bMouseSelecting) m_bSelectingOutside = true;
}

void TextEntry::HandleMouseFocusTicked() {
    // A pointer held still outside the entry sends no moves, so each tick repeats the last step
    // and the view keeps scrolling.
    if (!m_bSelectingOutside || !m_bMouseSelecting) return;
    int32_t x = 0, y = 0;
    LocalCursorPos(x, y);
    MovePointerSelection(x, y);
}

void TextEntry::HandleMouseDoublePressed(int32_t code) {
    if (code != MOUSE_LEFT) return;
    // The press comes first because it puts the cursor under the pointer, and the word is looked
    // up from there.
    HandleMousePressed(code);
    const int32_t start = WordLeftOf(m_nCursor);
    int32_t end = WordRightOf(start);
    // Leaves out one space after the word: in "one two", an end of 4 becomes 3.
    if (end > start && m_Text[end - 1] == u' ') --end;
    m_nCursor = end;
    m_bPutCursorAtEnd = false;
    m_nSelectAnchor = start;
    m_nSelectEnd = end;
    // Set again because HandleMousePressed returns early for a press inside the selection. Further
    // moves then extend from the word's start.
    m_bMouseSelecting = true;
    FinishMovement();
}

void TextEntry::HandleMouseTriplePressed(int32_t code) {
    if (code != MOUSE_LEFT) return;
    HandleMousePressed(code);
    SelectEverything(false);
}

void TextEntry::HandleMouseWheeled(int32_t delta) {
    if (!ScrollBarInUse()) {
        Panel::HandleMouseWheeled(delta);
        return;
    }
    // A positive delta moves towards the top: from value 10, one notch gives 7. The cursor stays
    // where it is, so it may leave the view.
    m_pScrollBar->SetValue(m_pScrollBar->GetValue() - kLinesPerWheelNotch * delta);
    Repaint();
}

}  // namespace tessel
