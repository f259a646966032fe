/*
 * Keeps a table of fonts under one-based handles and answers heights, widths and glyph masks from
 * one of two sources, chosen by m_metrics. In metrics mode the answers come from each font's fixed
 * numbers and a solid block; otherwise they come from a FreeType face, whose glyphs are rendered
 * on first use and cached in the font. The constructor starts in metrics mode without touching
 * FreeType, and SetMetricsMode(false) opens the faces later. GlyphOf hands out pointers into the
 * font's own block or cache, and SetMetrics rebuilds the block, so a metrics-mode mask must not be
 * kept across that call.
 */
#include "host/guifonts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifdef QM_HOST_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#include "host/samename.h"

namespace host {

namespace {

#ifdef QM_HOST_FREETYPE
constexpr const char* kSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kMonoFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
#endif

#ifdef QM_HOST_FREETYPE
// The symbol font's letters and the DejaVu characters that draw them.
struct SymbolMap {
    char16_t letter;
    char16_t character;
};
constexpr SymbolMap kSymbols[] = {
    {u'0', u'\u2581'},  // minimise
    {u'1', u'\u25A1'},  // maximise
    {u'2', u'\u25A3'},  // restore
    {u'3', u'\u25C0'},  // left
    {u'4', u'\u25B6'},  // right
    {u'5', u'\u25B2'},  // up
    {u'6', u'\u25BC'},  // down
    {u'a', u'\u2713'},  // check
    {u'h', u'\u25CF'},  // bullet
    {u'n', u'\u25CF'},  // radio dot
    {u'r', u'\u2715'},  // close
    {u'g', u'\u25A1'},  // box
    {u't', u'\u25B2'},  // small up
    {u'u', u'\u25BC'},  // small down
    {u'w', u'\u25C0'},  // small left
    {u'o', u'\u25CB'},  // ring
    {u'p', u'\u25E2'},  // resize grip
};

// A letter missing from the table is drawn as itself.
char16_t SymbolFor(char16_t letter) {
    for (const SymbolMap& m : kSymbols)
        if (m.letter == letter) return m.character;
    return letter;
}
#endif

}  // namespace

// Coverage holds one byte per pixel in rows of exactly `wide` bytes. It stays empty for a
// character without ink, while the advance may still be set, as for a space.
struct GuiFonts::CachedGlyph {
    std::vector<uint8_t> coverage;
    int32_t wide = 0, tall = 0;
    int32_t left = 0, top = 0;
    int32_t advance = 0;
    bool loaded = false;  // FreeType was asked (a character it lacks stays empty)
};

// The glyphs of 256 consecutive characters, made when the first of them is
// asked for: a lookup is two array indexes, as in the engine's font tables,
// where a hash per character would make the fake slower than what it stands
// for and hide the cost of the code that measures text.
struct GuiFonts::GlyphPage {
    // 65536 / 256 gives 256 pages, so each char16_t value has a page and a slot and the lookup
    // needs no range check.
    static constexpr int32_t kSize = 256;
    CachedGlyph glyphs[kSize];
};

struct GuiFonts::Font {
    std::string name;
    bool symbols = false;
    bool fixedPitch = false;  // drawn with the monospaced face
    int32_t pixelSize = 0;  // FreeType's em size
    int32_t nominalTall = 0;  // the size it was made at; metrics set later leave it
    Metrics fixed;
    std::vector<uint8_t> block;  // metrics mode's glyph
#ifdef QM_HOST_FREETYPE
    FT_Face face = nullptr;
#endif
    // Line height and ascent in whole pixels, read from the face once its size is set; 0 until
    // then.
    int32_t ftTall = 0;
    int32_t ftAscent = 0;
    // By the character's high byte; null until a character of it is drawn
    // or measured in FreeType mode.
    std::unique_ptr<GlyphPage> pages[0x10000 / GlyphPage::kSize];
};

struct GuiFonts::FreeTypeState {
#ifdef QM_HOST_FREETYPE
    FT_Library library = nullptr;
#endif
};

bool GuiFonts::FreeTypeBuilt() {
#ifdef QM_HOST_FREETYPE
    return true;
#else
    return false;
#endif
}

// The order of the table fixes the handles 1 to 5, and Add relies on "Default" being the first
// entry.
GuiFonts::GuiFonts() {
    struct Ready {
        const char* name;
        bool symbols;
        int32_t pixelSize;
        Metrics fixed;
        bool fixedPitch = false;
    };
    // Metrics mode's widths are small whole numbers so that layouts in tests
    // can be worked out by hand.
    const Ready ready[] = {
        {"Default", false, 13, {16, 0, 7, 1}},
        {"DefaultSmall", false, 11, {12, 0, 5, 1}},
        {"DefaultVerySmall", false, 9, {10, 0, 4, 1}},
        {"Marlett", true, 14, {14, 1, 12, 1}},
        {"DefaultFixed", false, 12, {15, 0, 7, 1}, true},
    };
    for (const Ready& r : ready) {
        auto font = std::make_unique<Font>();
        font->name = r.name;
        font->symbols = r.symbols;
        font->pixelSize = r.pixelSize;
        font->fixed = r.fixed;
        font->nominalTall = r.fixed.tall;
        font->fixedPitch = r.fixedPitch;
        BuildBlock(*font);
        m_fonts.push_back(std::move(font));
    }
}

GuiFonts::~GuiFonts() {
#ifdef QM_HOST_FREETYPE
    // Faces go before the library: FT_Done_FreeType frees the faces still open, and the pointers
    // kept here would then dangle.
    for (auto& font : m_fonts)
        if (font->face) FT_Done_Face(font->face);
    if (m_ft && m_ft->library) FT_Done_FreeType(m_ft->library);
#endif
}

void GuiFonts::BuildBlock(Font& font) {
    // Ink from a quarter down to two pixels above the bottom: rows the eye
    // reads as letters, and gaps between lines.
    const int32_t tall = std::max(font.fixed.tall, 1);
    const int32_t wide = std::max(font.fixed.b, 0);
    font.block.assign(static_cast<size_t>(wide) * static_cast<size_t>(tall), 0);
    // A height of 16 inks rows 4 to 13. For tiny fonts the lower bound keeps one row: a height of
    // 1 gives top 0 and bottom 1.
    const int32_t top = tall / 4, bottom = std::max(tall - 2, top + 1);
    for (int32_t y = top; y < bottom && y < tall; ++y)
        std::fill_n(font.block.begin() + static_cast<ptrdiff_t>(y) * wide, wide, uint8_t{255});
}

// The mode changes only after the last face has opened; on a failure the mode in force before the
// call stays.
bool GuiFonts::SetMetricsMode(bool metrics) {
    if (metrics) {
        m_metrics = true;
        return true;
    }
#ifdef QM_HOST_FREETYPE
    // Tried once only: a failed start leaves m_ft set with a null library, so later calls answer
    // false without another attempt.
    if (!m_ft) {
        m_ft = std::make_unique<FreeTypeState>();
        if (FT_Init_FreeType(&m_ft->library) != 0) {
            std::fprintf(stderr, "fonts: FreeType would not start\n");
            m_ft->library = nullptr;
        }
    }
    if (!m_ft->library) return false;
    for (auto& font : m_fonts) {
        // Faces opened by an earlier call are kept, also when that call failed further down the
        // list.
        if (font->face) continue;
        const char* file = font->fixedPitch ? kMonoFile : kSansFile;
        if (FT_New_Face(m_ft->library, file, 0, &font->face) != 0) {
            std::fprintf(stderr, "fonts: cannot read %s\n", file);
            font->face = nullptr;
            return false;
        }
        FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(font->pixelSize));
        // FreeType gives these metrics in 64ths of a pixel, and the shift drops the fraction: 1000
        // >> 6 is 15. They are valid only after the size has been set.
        font->ftTall = static_cast<int32_t>(font->face->size->metrics.height >> 6);
        font->ftAscent = static_cast<int32_t>(font->face->size->metrics.ascender >> 6);
    }
    m_metrics = false;
    return true;
#else
    return false;
#endif
}

GuiFonts::Font* GuiFonts::Get(HFont font) {
    if (font == 0 || font > m_fonts.size()) return nullptr;
    return m_fonts[font - 1].get();
}

const GuiFonts::Font* GuiFonts::Get(HFont font) const {
    if (font == 0 || font > m_fonts.size()) return nullptr;
    return m_fonts[font - 1].get();
}

HFont GuiFonts::Find(const char* name) const {
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (SameName(m_fonts[i]->name, name)) return static_cast<HFont>(i + 1);
    return 0;
}

// The name is looked up before the size is checked, so an existing font is answered whatever size
// is asked for. A new font takes its traits from the base, or from "Default" when the base is
// unknown.
HFont GuiFonts::Add(const char* name, const char* base, int32_t tall) {
    if (!name || !*name) return 0;
    if (HFont existing = Find(name)) return existing;
    const Font* from = Get(Find(base));
    if (!from) from = m_fonts[0].get();
    if (tall < kMinTall || tall > kMaxTall || static_cast<int32_t>(m_fonts.size()) >= kMaxFonts) return 0;
    auto font = std::make_unique<Font>();
    font->name = name;
    font->symbols = from->symbols;
    font->fixedPitch = from->fixedPitch;
    // FreeType's em is about four fifths of the line it yields.
    font->pixelSize = std::max(1, tall * 4 / 5);
    font->fixed = from->fixed;
    // Only the ink width scales with the height; a and c stay as in the base. Over "Default"
    // (height 16, ink 7) a height of 24 gives 7 * 24 / 16 = 10, and never less than 1.
    font->fixed.b = std::max(1, from->fixed.b * tall / std::max(from->fixed.tall, 1));
    font->fixed.tall = tall;
    font->nominalTall = tall;
    BuildBlock(*font);
#ifdef QM_HOST_FREETYPE
    // In FreeType mode the new font opens its face at once, since Rendered does not open one
    // itself. In metrics mode the face waits for SetMetricsMode(false).
    if (!m_metrics && m_ft && m_ft->library &&
        FT_New_Face(m_ft->library, font->fixedPitch ? kMonoFile : kSansFile, 0, &font->face) == 0) {
        FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(font->pixelSize));
        font->ftTall = static_cast<int32_t>(font->face->size->metrics.height >> 6);
        font->ftAscent = static_cast<int32_t>(font->face->size->metrics.ascender >> 6);
    } else {
        font->face = nullptr;
    }
#endif
    m_fonts.push_back(std::move(font));
    // After the push the table's size is the new font's one-based handle.
    return static_cast<HFont>(m_fonts.size());
}

const char* GuiFonts::Name(HFont font) const {
    const Font* f = Get(font);
    return f ? f->name.c_str() : nullptr;
}

// The block must be rebuilt with the numbers, because GlyphOf pairs the block's bytes with the
// current width and height. An ink width of 0 is allowed and makes each glyph of the font empty.
void GuiFonts::SetMetrics(HFont font, const Metrics& metrics) {
    Font* f = Get(font);
    if (!f) return;
    f->fixed.tall = std::clamp(metrics.tall, 1, kMaxTall);
    f->fixed.a = std::clamp(metrics.a, -kMaxTall, kMaxTall);
    f->fixed.b = std::clamp(metrics.b, 0, kMaxTall);
    f->fixed.c = std::clamp(metrics.c, -kMaxTall, kMaxTall);
    BuildBlock(*f);
}

// Looks a glyph up in the font's pages and renders it on the first request. Null means the font
// has no face; a character that would not load gives an empty glyph instead.
const GuiFonts::CachedGlyph* GuiFonts::Rendered(Font& font, char16_t character) {
#ifdef QM_HOST_FREETYPE
    if (!font.face) return nullptr;
    // U+25A1 lands in page 0x25, slot 0xA1. The key is the character asked for, not the symbol
    // drawn for it.
    std::unique_ptr<GlyphPage>& page = font.pages[character / GlyphPage::kSize];
    if (!page) page = std::make_unique<GlyphPage>();
    CachedGlyph& glyph = page->glyphs[character % GlyphPage::kSize];
    if (glyph.loaded) return &glyph;
    // Marked before the load, so a failure is remembered too and FreeType is not asked again for
    // that character.
    glyph.loaded = true;
    const char16_t drawn = font.symbols ? SymbolFor(character) : character;
    if (FT_Load_Char(font.face, drawn, FT_LOAD_RENDER) != 0) return &glyph;
    const FT_GlyphSlot slot = font.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.advance = static_cast<int32_t>(slot->advance.x >> 6);
    glyph.left = slot->bitmap_left;
    // bitmap_top counts upwards from the baseline, while `top` counts down from the top of the
    // line: an ascent of 12 and a bitmap_top of 9 give 3.
    glyph.top = font.ftAscent - slot->bitmap_top;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.width > 0 && bitmap.rows > 0) {
        glyph.wide = static_cast<int32_t>(bitmap.width);
        glyph.tall = static_cast<int32_t>(bitmap.rows);
        glyph.coverage.resize(static_cast<size_t>(glyph.wide) * static_cast<size_t>(glyph.tall));
        // The face reuses its one glyph slot on the next load, so the pixels are copied out. They
        // go row by row because FreeType's rows may be padded beyond the width.
        for (int32_t y = 0; y < glyph.tall; ++y)
            std::memcpy(&glyph.coverage[static_cast<size_t>(y) * static_cast<size_t>(glyph.wide)],
                        bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch,
                        static_cast<size_t>(glyph.wide));
    }
    return &glyph;
#else
    (void)font;
    (void)character;
    return nullptr;
#endif
}

int32_t GuiFonts::NominalTall(HFont font) const {
    const Font* f = Get(font);
    return f ? f->nominalTall : 0;
}

int32_t GuiFonts::Tall(HFont font) {
    Font* f = Get(font);
    if (!f) return 0;
    if (m_metrics) return f->fixed.tall;
    return f->ftTall;
}

void GuiFonts::CharABC(HFont font, char16_t character, int32_t& a, int32_t& b, int32_t& c) {
    a = b = c = 0;
    Font* f = Get(font);
    if (!f) return;
    if (m_metrics) {
        a = f->fixed.a;
        b = f->fixed.b;
        c = f->fixed.c;
        return;
    }
    const CachedGlyph* g = Rendered(*f, character);
    if (!g) return;
    a = g->left;
    b = g->wide;
    // Chosen so that a + b + c equals the advance: advance 8, left 1 and width 6 leave 1. It is
    // negative when the ink reaches past the advance.
    c = g->advance - g->left - g->wide;
}

GuiFonts::Glyph GuiFonts::GlyphOf(HFont font, char16_t character) {
    Glyph glyph;
    Font* f = Get(font);
    if (!f) return glyph;
    if (m_metrics) {
        // Blanks get no mask, though CharABC still gives them the same widths as other characters.
        if (character == u' ' || character == u'\t' || f->fixed.b == 0) return glyph;
        glyph.mask = {f->block.data(), f->fixed.b, std::max(f->fixed.tall, 1)};
        // `top` stays 0 because the block is as tall as the line and carries its own empty rows
        // above the ink.
        glyph.left = f->fixed.a;
        return glyph;
    }
    const CachedGlyph* g = Rendered(*f, character);
    if (!g || g->coverage.empty()) return glyph;
    glyph.mask = {g->coverage.data(), g->wide, g->tall};
    glyph.left = g->left;
    glyph.top = g->top;
    return glyph;
}

}  // namespace host
