#include "tessel/textimage.h"

#include <cstring>

#include "lattice/strtools.h"
#include "lattice/widechars.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Sums of widths run in 64 bits: a surface's widths are outside answers, and
// 32,766 of them must not overflow a comparison against the draw width.
int64_t WidthOf(ISurfaceService* surface, HFont font, char16_t c) {
    return surface->GetCharacterWidth(font, c);
}

}  // namespace

TextImage::TextImage(const char* text) { SetText(text); }

TextImage::TextImage(const char16_t* text) { SetText(text); }

TextImage::~TextImage() = default;

// ---- Text -------------------------------------------------------------------

void TextImage::SetText(const char16_t* text) {
    if (!text) text = u"";
    int32_t length = 0;
    while (length < kMaxLength && text[length]) ++length;
    m_LineBreaks.RemoveAll();
    m_pEllipsis = nullptr;
    // The new buffer is filled before the old one goes, so a text taken
    // from this image's own buffer survives the swap.
    std::unique_ptr<char16_t[]> fresh;
    if (length >= m_nCapacity) fresh.reset(new char16_t[static_cast<size_t>(length) + 1]);
    char16_t* target = fresh ? fresh.get() : m_pText.get();
    // memmove: the text may be a part of the current buffer.
    std::memmove(target, text, static_cast<size_t>(length) * sizeof(char16_t));
    target[length] = u'\0';
    if (fresh) {
        m_pText = std::move(fresh);
        m_nCapacity = static_cast<int16_t>(length + 1);
    }
    m_nLength = static_cast<int16_t>(length);
    m_bEllipsisStale = true;
}

void TextImage::SetText(const char* text) {
    if (!text) text = "";
    ILocalizeService* localize = GetLocalizeService();
    if (text[0] == '#') {
        m_nTokenIndex = localize ? localize->FindIndex(text + 1) : -1;
        const char16_t* value = m_nTokenIndex >= 0 ? localize->GetValueByIndex(m_nTokenIndex) : nullptr;
        if (value) {
            SetText(value);
            return;
        }
    }
    char16_t wide[kConvertChars];
    wide[0] = u'\0';
    if (localize) {
        localize->ConvertNarrowToWide(text, wide, static_cast<int32_t>(sizeof(wide)));
    } else {
        // Before the toolkit is connected each byte stands for itself.
        int32_t i = 0;
        for (; i < kConvertChars - 1 && text[i]; ++i) wide[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        wide[i] = u'\0';
    }
    SetText(wide);
}

void TextImage::GetText(char16_t* buffer, int32_t bytes) {
    const int32_t count = bytes / static_cast<int32_t>(sizeof(char16_t));
    if (!buffer || count <= 0) return;
    int32_t i = 0;
    for (; i < count - 1 && i < m_nLength; ++i) buffer[i] = m_pText[i];
    for (; i < count; ++i) buffer[i] = u'\0';
}

void TextImage::GetText(char* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return;
    buffer[0] = '\0';
    if (ILocalizeService* localize = GetLocalizeService()) {
        localize->ConvertWideToNarrow(Text(), buffer, bytes);
        buffer[bytes - 1] = '\0';
        return;
    }
    int32_t i = 0;
    for (; i < bytes - 1 && i < m_nLength; ++i) {
        const char16_t c = m_pText[i];
        buffer[i] = c < 0x80 ? static_cast<char>(c) : '?';
    }
    buffer[i] = '\0';
}

void TextImage::GetUnresolvedText(char* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return;
    ILocalizeService* localize = GetLocalizeService();
    const char* name = localize && m_nTokenIndex >= 0 ? localize->GetNameByIndex(m_nTokenIndex) : nullptr;
    if (!name) {
        GetText(buffer, bytes);
        return;
    }
    // The name goes in as an argument, never as the format.
    V_FormatN(buffer, bytes, "#%s", name);
}

int32_t TextImage::GetTokenIndex() { return m_nTokenIndex; }

// ---- Font and size ----------------------------------------------------------

// Marks the ellipsis stale even for the same handle: a scheme application
// sets the font again after the surface may have rebuilt its glyphs.
void TextImage::SetTextFont(HFont font) {
    m_hFont = font;
    m_bEllipsisStale = true;
}

HFont TextImage::GetTextFont() { return m_hFont; }

void TextImage::SetImageSize(int32_t wide, int32_t tall) {
    Image::SetImageSize(wide, tall);
    m_nDrawWidth = wide;
    m_bEllipsisStale = true;
}

void TextImage::SetDrawWidth(int32_t width) {
    m_nDrawWidth = width;
    m_bEllipsisStale = true;
}

void TextImage::ResizeToContent() {
    int32_t wide = 0, tall = 0;
    GetNaturalSize(wide, tall);
    SetImageSize(wide, tall);
}

int32_t TextImage::LineBreakOffset(int32_t index) const {
    if (!m_LineBreaks.IsValidIndex(index)) return -1;
    return static_cast<int32_t>(m_LineBreaks[index] - m_pText.get());
}

int32_t TextImage::EllipsisOffset() const {
    return m_pEllipsis ? static_cast<int32_t>(m_pEllipsis - m_pText.get()) : -1;
}

// ---- Measuring --------------------------------------------------------------

void TextImage::GetTextSize(int32_t& wide, int32_t& tall) {
    wide = tall = 0;
    ISurfaceService* surface = GetSurfaceService();
    if (!surface || !m_hFont) return;
    if (m_bWrap) UpdateLineBreaks();
    // Locals, not members: every character crosses a virtual call, after
    // which members would be read again.
    const HFont font = m_hFont;
    const char16_t* const text = Text();
    const char16_t* const end = text + m_nLength;
    const int32_t lineTall = surface->GetFontTall(font);
    int64_t lines = 1, widest = 0, line = 0;
    auto endLine = [&] {
        ++lines;
        if (line > widest) widest = line;
        line = 0;
    };
    // Breaks count only while wrap is on.
    char16_t* const* nextBreak = m_LineBreaks.begin();
    char16_t* const* const lastBreak = m_bWrap ? m_LineBreaks.end() : nextBreak;
    const char16_t* cur = text;
    while (cur < end) {
        // The characters up to a line end or the next break, in a loop that
        // keeps only what it needs across the call into the surface.
        const char16_t* const stop = nextBreak != lastBreak ? *nextBreak : end;
        const char16_t* at;
        do {
            // A hotkey marker takes no room: the character after it is
            // measured in its place, so "&&" counts one "&".
            if (*cur == u'&' && cur[1] != u'\0') ++cur;
            int32_t a = 0, b = 0, after = 0;
            surface->GetCharABCwide(font, *cur, a, b, after);
            line += static_cast<int64_t>(a) + b + after;
            at = cur++;
        } while (cur < end && at < stop && *at != u'\n');
        if (*at == u'\n') endLine();
        // The character at a break is already on the line before it. A break
        // at a hotkey marker takes effect at the character measured for it,
        // or it would be stepped over and the text measured a line short.
        while (nextBreak != lastBreak && *nextBreak <= at) {
            endLine();
            ++nextBreak;
        }
    }
    if (line > widest) widest = line;
    wide = widest > INT32_MAX ? INT32_MAX : widest < 0 ? 0 : static_cast<int32_t>(widest);
    const int64_t high = lines * lineTall;
    tall = high > INT32_MAX ? INT32_MAX : high < 0 ? 0 : static_cast<int32_t>(high);
}

void TextImage::GetNaturalSize(int32_t& wide, int32_t& tall) { GetTextSize(wide, tall); }

// ---- Wrapping ---------------------------------------------------------------

// A word that does not fit moves whole to the next line, unless it began its
// line (then it breaks at the character that overflows). The character that
// begins a new line is not measured onto it.
//
// A word moves back only when it began on the current line. Scanning does
// not reset the word start at a break or a line end, and white space that
// overflows after a moved word (or after "\n") would otherwise send the scan
// back before the line it is on: the same break is added again and again and
// the scan never ends.
//
// The scan visits every character from its first to the end, some twice (a
// moved word is scanned again), so the surface is asked for each width once,
// in text order, before it starts. The scan itself then makes no call, and
// its state stays in registers instead of being saved around a virtual call
// at every character.
void TextImage::UpdateLineBreaks() {
    m_LineBreaks.RemoveAll();
    ISurfaceService* surface = GetSurfaceService();
    if (!surface || !m_pText || m_nLength == 0) return;
    const HFont font = m_hFont;
    const int64_t limit = m_nDrawWidth;
    char16_t* const text = m_pText.get();
    const int32_t length = m_nLength;
    const int32_t first = text[0] == u'\r' || text[0] == u'\n' ? 1 : 0;
    if (m_ScanWidths.Count() < length)
        m_ScanWidths.InsertRunBefore(m_ScanWidths.Count(), length - m_ScanWidths.Count());
    int32_t* const widths = m_ScanWidths.Base();
    for (int32_t i = first; i < length; ++i) widths[i] = surface->GetCharacterWidth(font, text[i]);

    int32_t wordStart = 0, lineStart = 0;
    int64_t x = 0;
    bool inWord = false, lineFresh = true, wordFresh = true;
    for (int32_t p = first; p < length; ++p) {
        const char16_t c = text[p];
        if (V_IsWideSpace(c)) {
            inWord = false;
        } else if (!inWord) {
            wordStart = p;
            inWord = true;
            wordFresh = lineFresh;
        }
        if (!V_IsWideControl(c)) lineFresh = false;
        const int64_t w = widths[p];
        const bool lineEnd = c == u'\r' || c == u'\n';
        if (!lineEnd && x + w <= limit) {
            x += w;
            // Once a line has begun, it stays begun until it ends, and a word
            // beginning on it is not the first on its line: the letters and
            // spaces that follow, up to the one that overflows, only move the
            // pen and the word start. They take a loop of their own with no
            // more work than that; control characters (line ends among them)
            // and characters above U+00FF go the long way.
            if (!lineFresh) {
                while (p + 1 < length) {
                    const char16_t next = text[p + 1];
                    if (next > 0xFF || V_IsWideControl(next)) break;
                    const int64_t nextWide = widths[p + 1];
                    if (x + nextWide > limit) break;
                    ++p;
                    x += nextWide;
                    const bool space = V_IsWideSpace(next);
                    const bool begins = !space && !inWord;
                    wordStart = begins ? p : wordStart;
                    wordFresh = wordFresh && !begins;
                    inWord = !space;
                }
            }
            continue;
        }
        inWord = false;
        lineFresh = true;
        x = 0;
        if (lineEnd) {
            // Drawing starts this line at the "\n" by itself.
            lineStart = p;
        } else if (wordFresh || wordStart <= lineStart) {
            m_LineBreaks.Append(text + p);
            lineStart = p;
        } else {
            m_LineBreaks.Append(text + wordStart);
            lineStart = wordStart;
            p = wordStart;
        }
    }
}

// ---- Ellipsis ---------------------------------------------------------------

// The first character is never replaced, so a text of one character never
// shows "...". Wrapped and multi-line texts get no ellipsis.
void TextImage::UpdateEllipsisPosition() {
    m_pEllipsis = nullptr;
    m_bEllipsisStale = false;
    if (m_bWrap || !m_pText) return;
    for (int32_t p = 0; p < m_nLength; ++p)
        if (m_pText[p] == u'\n') return;
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    const int64_t ellipsis = 3 * WidthOf(surface, m_hFont, u'.');
    const int64_t limit = m_nDrawWidth;
    int64_t x = 0;
    // Width of the characters from restFrom to the end, as stored; taken
    // once and then shortened as the scan moves on, so a line that stays
    // near its limit is not summed again at every character.
    int32_t restFrom = -1;
    int64_t rest = 0;
    for (int32_t p = 0; p < m_nLength; ++p) {
        if (m_pText[p] == u'\r') continue;
        if (m_pText[p] == u'&') {
            if (m_pText[p + 1] != u'&') continue;
            ++p;
        }
        const int64_t w = WidthOf(surface, m_hFont, m_pText[p]);
        // The first character is never replaced, but it is drawn: left out
        // of x, the dots would be placed one character too far and run past
        // the draw width.
        if (p == 0) {
            x += w;
            continue;
        }
        if (x + w + ellipsis > limit) {
            if (restFrom < 0) {
                for (int32_t q = p; q < m_nLength; ++q) rest += WidthOf(surface, m_hFont, m_pText[q]);
            } else {
                for (int32_t q = restFrom; q < p; ++q) rest -= WidthOf(surface, m_hFont, m_pText[q]);
            }
            restFrom = p;
            if (x + rest > limit) {
                m_pEllipsis = m_pText.get() + p;
                return;
            }
        }
        x += w;
    }
}

// ---- Drawing ----------------------------------------------------------------

void TextImage::Paint() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface || !m_pText || !m_hFont) return;
    if (m_bEllipsisStale) UpdateEllipsisPosition();
    surface->DrawSetTextColor(m_Color);
    surface->DrawSetTextFont(m_hFont);
    const int32_t lineTall = surface->GetFontTall(m_hFont);
    const int32_t breaks = m_LineBreaks.Count();
    int32_t cursor = 0;
    int32_t x = 0, y = 0;
    for (int32_t p = 0; p < m_nLength; ++p) {
        char16_t c = m_pText[p];
        if (c == u'\r') continue;
        if (c == u'\n') {
            x = 0;
            y += lineTall;
            continue;
        }
        if (c == u'&') {
            // A single "&" marks the hotkey: neither drawn nor underlined.
            if (m_pText[p + 1] != u'&') continue;
            c = m_pText[++p];
        }
        if (m_pText.get() + p == m_pEllipsis) {
            const int32_t dot = surface->GetCharacterWidth(m_hFont, u'.');
            for (int32_t i = 0; i < 3; ++i) {
                surface->DrawSetTextPos(m_nX + x, m_nY + y);
                surface->DrawUnicodeChar(u'.');
                x += dot;
            }
            return;
        }
        // A break at a hotkey marker starts its line at the character drawn
        // after it; matched only for equality it would be stepped over, and
        // every later break with it.
        while (cursor < breaks && m_LineBreaks[cursor] <= m_pText.get() + p) {
            y += lineTall;
            x = 0;
            ++cursor;
        }
        if (c != u' ') {
            surface->DrawSetTextPos(m_nX + x, m_nY + y);
            surface->DrawUnicodeChar(c);
        }
        x += surface->GetCharacterWidth(m_hFont, c);
    }
}

}  // namespace tessel
