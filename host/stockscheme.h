// What a shipped game brings for the module's panels and the host does not
// otherwise have: one stock scheme, holding every colour, border, font and
// resource string the toolkit, the HUD and the game's menus read, and the
// stock images those schemes and panels name.
//
// The stock scheme is the scheme service's default and the base of every
// scheme file it loads (the game's "resource/ClientScheme.res" among them),
// so a scene's scheme states only what it changes.
#pragma once
#include <string>

namespace host {

class GuiSurface;

// Scheme text (see guischeme.h for the format).
const std::string& StockSchemeText();

// Generates the stock images on the surface: file and folder icons, the
// frame's window icon, the skull, trophy and voice icons, and the HUD's
// corner and gradient textures. False when the surface refused one.
bool AddStockImages(GuiSurface& surface);

}  // namespace host
