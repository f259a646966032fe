// The host surface's fonts. Five come ready ("Default", "DefaultSmall",
// "DefaultVerySmall", "Marlett", whose letters stand for window symbols, and
// "DefaultFixed", a fixed-pitch face for text set in columns); schemes add
// more by size, each over the face of the ready font it names. Glyphs come from the DejaVu fonts through
// FreeType, or, in metrics mode, every glyph of a font has the same fixed
// widths and height and draws as a solid block, so layouts do not depend on
// the fonts installed.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tesselsurface.h"
#include "host/rasteriser.h"

namespace host {

class GuiFonts {
public:
    // Fixed glyph metrics: a + b + c advances the pen; b is the ink.
    struct Metrics {
        int32_t tall = 0;
        int32_t a = 0, b = 0, c = 0;
    };
    // A glyph to draw: its mask's top-left corner lies (left, top) from the
    // pen at the top of the line.
    struct Glyph {
        PixelView mask;
        int32_t left = 0;
        int32_t top = 0;
    };
    // Fonts, the ready ones included, the schemes may fill up to; more are
    // refused.
    static constexpr int32_t kMaxFonts = 64;
    // Sizes a scheme may ask for, pixels.
    static constexpr int32_t kMinTall = 4;
    static constexpr int32_t kMaxTall = 128;

    GuiFonts();
    ~GuiFonts();
    GuiFonts(const GuiFonts&) = delete;
    GuiFonts& operator=(const GuiFonts&) = delete;

    // Metrics mode is the default; FreeType mode is available only where the
    // host was built with it and the DejaVu font files are found. Answers
    // whether the mode asked for is now in force.
    bool SetMetricsMode(bool metrics);
    bool MetricsMode() const { return m_metrics; }
    static bool FreeTypeBuilt();

    // By name (without regard to case); 0 when none has it.
    HFont Find(const char* name) const;
    // A font of `tall` pixels over the glyphs of a ready font (`symbols` takes
    // Marlett's); an existing font of that name is answered as it is. 0 when
    // the table is full or the size is out of range.
    HFont Add(const char* name, const char* base, int32_t tall);
    const char* Name(HFont font) const;
    int32_t Tall(HFont font);
    // The size the font was made at, in either mode (0 for an unknown font).
    int32_t NominalTall(HFont font) const;
    void CharABC(HFont font, char16_t character, int32_t& a, int32_t& b, int32_t& c);
    // Null mask for a character without ink (a space) or an unknown font.
    Glyph GlyphOf(HFont font, char16_t character);

    // Replaces the fixed metrics of a font for metrics mode.
    void SetMetrics(HFont font, const Metrics& metrics);

private:
    struct Font;
    struct CachedGlyph;
    struct GlyphPage;
    struct FreeTypeState;

    Font* Get(HFont font);
    const Font* Get(HFont font) const;
    const CachedGlyph* Rendered(Font& font, char16_t character);
    void BuildBlock(Font& font);

    std::vector<std::unique_ptr<Font>> m_fonts;
    bool m_metrics = true;
    std::unique_ptr<FreeTypeState> m_ft;
};

}  // namespace host
