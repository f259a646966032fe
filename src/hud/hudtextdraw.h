// Small text helpers the debug HUD panels share: 8-bit text drawn and
// measured through the toolkit's surface in the panel being painted.
#pragma once
#include <cstdint>

#include "engine/tesselsurface.h"
#include "lattice/color.h"

// Draws `text` at (x, y) of the current panel in the font and colour; the
// surface's pen ends after it.
void HudText_Draw(HFont font, Color colour, int32_t x, int32_t y, const char* text);
// Draws `text` from where the pen stands.
void HudText_Continue(HFont font, Color colour, const char* text);
// Printf-style forms of the two.
void HudText_DrawF(HFont font, Color colour, int32_t x, int32_t y, const char* format, ...);
// Width in pixels of `text` in the font.
int32_t HudText_Width(HFont font, const char* text);
int32_t HudText_FontTall(HFont font);
