/*
 * Prints 8-bit text through the surface by widening it into a stack buffer. The formatted form
 * calls the positioned one, which sets the pen and hands over to the continuing one, so font,
 * colour and printing are handled in one place.
 */
#include "hud/hudtextdraw.h"

#include <cstdarg>
#include <cstdio>

#include "tessel/toolkit.h"

namespace {

// Debug texts are short; longer ones are cut.
constexpr int32_t kMaxChars = 512;

// Going through unsigned char makes bytes above 127 come out as 0x0080..0x00FF instead of
// sign-extending. The result is the count, and no terminator is written.
int32_t Widen(const char* text, char16_t* out) {
    int32_t n = 0;
    for (; text && text[n] && n < kMaxChars; ++n) out[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
    return n;
}

}  // namespace

void HudText_Continue(HFont font, Color colour, const char* text) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    char16_t wide[kMaxChars];
    const int32_t length = Widen(text, wide);
    surface->DrawSetTextFont(font);
    surface->DrawSetTextColor(colour);
    if (length > 0) surface->DrawPrintText(wide, length, 0);
}

void HudText_Draw(HFont font, Color colour, int32_t x, int32_t y, const char* text) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    surface->DrawSetTextPos(x, y);
    HudText_Continue(font, colour, text);
}

void HudText_DrawF(HFont font, Color colour, int32_t x, int32_t y, const char* format, ...) {
    char text[kMaxChars + 1];
    va_list args;
    va_start(args, format);
    // Formatting keeps at most 512 characters plus the terminator, which is as much as Widen
    // takes.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    HudText_Draw(font, colour, x, y, text);
}

int32_t HudText_Width(HFont font, const char* text) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface || !text) return 0;
    int32_t width = 0;
    for (const char* c = text; *c; ++c)
        width += surface->GetCharacterWidth(font, static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return width;
}

int32_t HudText_FontTall(HFont font) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    return surface ? surface->GetFontTall(font) : 0;
}
