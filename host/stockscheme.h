// What a shipped game brings for the module's panels and the host does not
// otherwise have: one stock scheme, holding every colour, border, font and
// resource string the toolkit, the HUD and the game's menus read, and the
// stock images those schemes and panels name.
//
// The stock scheme is the scheme service's default and the base of every
// scheme file it loads (the game's "resource/ClientScheme.res" among them),
// so a scene's scheme states only what it changes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/rasteriser.h"

namespace host {

class GuiSurface;

// Scheme text (see guischeme.h for the format).
const std::string& StockSchemeText();

// Generates the stock images on the surface: file and folder icons, the
// frame's window icon, the skull, trophy and voice icons, and the HUD's
// corner and gradient textures. False when the surface refused one.
bool AddStockImages(GuiSurface& surface);

// RGBA pixels of a strip in one colour whose opacity runs from the colour's
// alpha at its start to none at its end (left to right, or top to bottom),
// or the other way round: the HUD's gradient textures and the scenes' own.
std::vector<uint8_t> GradientStrip(int32_t wide, int32_t tall, bool vertical, bool fullAtStart, Rgba colour);

}  // namespace host
