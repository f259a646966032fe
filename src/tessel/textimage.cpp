#include "tessel/textimage.h"

#include "lattice/strtools.h"
#include "tessel/toolkit.h"

namespace tessel {

TextImage::TextImage(const char* text) { SetText(text); }

TextImage::TextImage(const char16_t* text) { SetText(text); }

TextImage::~TextImage() = default;

void TextImage::SetText(const char16_t* text) {
    if (!text) text = u"";
    int32_t length = 0;
    while (length < kMaxLength && text[length]) ++length;
    if (length >= m_nCapacity) {
        m_pText = std::make_unique<char16_t[]>(static_cast<size_t>(length) + 1);
        m_nCapacity = static_cast<int16_t>(length + 1);
    }
    for (int32_t i = 0; i < length; ++i) m_pText[static_cast<size_t>(i)] = text[i];
    m_pText[static_cast<size_t>(length)] = u'\0';
    m_nLength = static_cast<int16_t>(length);
    m_bWidthsValid = false;
}

void TextImage::SetText(const char* text) {
    if (!text) text = "";
    ILocalizeService* localize = GetLocalizeService();
    if (text[0] == '#') {
        m_nTokenIndex = localize ? localize->FindIndex(text + 1) : -1;
        if (const char16_t* value = m_nTokenIndex >= 0 ? localize->GetValueByIndex(m_nTokenIndex) : nullptr) {
            SetText(value);
            return;
        }
    }
    char16_t wide[kConvertChars];
    wide[0] = u'\0';
    if (localize) {
        localize->ConvertNarrowToWide(text, wide, static_cast<int32_t>(sizeof(wide)));
    } else {
        // Without the service only ASCII converts.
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
    for (; i < count - 1 && i < m_nLength; ++i) buffer[i] = m_pText[static_cast<size_t>(i)];
    for (; i < count; ++i) buffer[i] = u'\0';
}

void TextImage::GetText(char* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return;
    buffer[0] = '\0';
    if (ILocalizeService* localize = GetLocalizeService()) {
        localize->ConvertWideToNarrow(Text(), buffer, bytes);
        return;
    }
    int32_t i = 0;
    for (; i < bytes - 1 && i < m_nLength; ++i) {
        const char16_t c = m_pText[static_cast<size_t>(i)];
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
    V_FormatN(buffer, bytes, "#%s", name);
}

int32_t TextImage::GetTokenIndex() { return m_nTokenIndex; }

// Invalidated even when the handle is the same: a scheme application sets
// the font again after the surface may have rebuilt the font's glyphs.
void TextImage::SetTextFont(HFont font) {
    m_hFont = font;
    m_bWidthsValid = false;
}

bool TextImage::EnsureWidths(ISurfaceService* surface) {
    if (!surface || !m_hFont) return false;
    if (m_bWidthsValid) return true;
    if (m_nWidthsCapacity < m_nCapacity) {
        m_pWidths = std::make_unique<int16_t[]>(static_cast<size_t>(m_nCapacity));
        m_nWidthsCapacity = m_nCapacity;
    }
    for (int32_t p = 0; p < m_nLength; ++p) {
        const int32_t width = surface->GetCharacterWidth(m_hFont, m_pText[static_cast<size_t>(p)]);
        // A surface's answer is trusted only as far as the table can hold.
        m_pWidths[static_cast<size_t>(p)] = static_cast<int16_t>(width < 0 ? 0 : width > 0x7fff ? 0x7fff : width);
    }
    m_bWidthsValid = true;
    return true;
}

HFont TextImage::GetTextFont() { return m_hFont; }

void TextImage::GetTextSize(int32_t& wide, int32_t& tall) {
    wide = tall = 0;
    ISurfaceService* surface = GetSurfaceService();
    if (!EnsureWidths(surface)) return;
    const int32_t lineTall = surface->GetFontTall(m_hFont);
    tall = lineTall;
    int32_t widest = 0, line = 0;
    for (int32_t p = 0; p < m_nLength; ++p) {
        // A hotkey marker takes no room; "&&" measures as one "&".
        if (m_pText[static_cast<size_t>(p)] == u'&' && p + 1 < m_nLength) ++p;
        const char16_t c = m_pText[static_cast<size_t>(p)];
        line += m_pWidths[static_cast<size_t>(p)];
        if (c == u'\n') {
            tall += lineTall;
            if (line > widest) widest = line;
            line = 0;
        }
    }
    wide = line > widest ? line : widest;
}

void TextImage::GetNaturalSize(int32_t& wide, int32_t& tall) { GetTextSize(wide, tall); }

void TextImage::SetImageSize(int32_t wide, int32_t tall) {
    Image::SetImageSize(wide, tall);
    m_nDrawWidth = wide;
}

void TextImage::ResizeToContent() {
    int32_t wide = 0, tall = 0;
    GetTextSize(wide, tall);
    SetImageSize(wide, tall);
}

// Characters between markers and line ends go to the surface as one run:
// the surface advances through a run by the same widths the table holds,
// and a call per character would cost a crossing per glyph.
void TextImage::Paint() {
    ISurfaceService* surface = GetSurfaceService();
    if (!m_pText || !EnsureWidths(surface)) return;
    surface->DrawSetTextColor(m_Color);
    surface->DrawSetTextFont(m_hFont);
    const int32_t lineTall = surface->GetFontTall(m_hFont);
    const char16_t* text = m_pText.get();
    int32_t x = 0, y = 0;
    int32_t runStart = -1, runX = 0;
    auto endRun = [&](int32_t end) {
        if (runStart >= 0 && end > runStart) {
            surface->DrawSetTextPos(m_nX + runX, m_nY + y);
            surface->DrawPrintText(text + runStart, end - runStart, 0);
        }
        runStart = -1;
    };
    for (int32_t p = 0; p < m_nLength; ++p) {
        const char16_t c = text[p];
        if (c == u'\r' || c == u'\n' || c == u'&') endRun(p);
        if (c == u'\r') continue;
        if (c == u'\n') {
            x = 0;
            y += lineTall;
            continue;
        }
        if (c == u'&') {
            // A single "&" marks the hotkey and is not drawn (no underline);
            // the second of "&&" starts the next run.
            if (p + 1 >= m_nLength || text[p + 1] != u'&') continue;
            ++p;
        }
        if (runStart < 0) {
            runStart = p;
            runX = x;
        }
        x += m_pWidths[static_cast<size_t>(p)];
    }
    endRun(m_nLength);
}

}  // namespace tessel
