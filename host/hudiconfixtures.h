// The HUD icon fixtures: both texture tables, the scheme font their glyph
// icons name, and the generated icon sheets they cut their pictures from.
// Tests and the gallery share them.
#pragma once
#include <cstdint>
#include <vector>

namespace host {

class GuiSchemeService;
class GuiSurface;

struct HudFixtureFile {
    const char* path;  // relative to the game folder
    const char* text;
};
// "scripts/hud_textures.txt" and "scripts/mod_textures.txt".
extern const HudFixtureFile kHudIconTables[2];

// The sheets: 64 x 64 with four 32 x 32 pictures, and the mod's 32 x 32
// one. Every texel is opaque.
constexpr const char* kHudIconSheet = "hud/icon_sheet";
constexpr const char* kHudIconModSheet = "hud/icon_sheet_mod";
constexpr int32_t kHudIconSheetSide = 64;
constexpr int32_t kHudIconModSheetSide = 32;
// RGBA, rows top down.
std::vector<uint8_t> HudIconSheetPixels();
std::vector<uint8_t> HudIconModSheetPixels();
bool AddHudIconSheets(GuiSurface& surface);

// "ClientScheme" with the glyph icons' font "HudIcons" (tall 24).
constexpr int32_t kHudIconFontTall = 24;
bool LoadHudIconScheme(GuiSchemeService& schemes);

}  // namespace host
