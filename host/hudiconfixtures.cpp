/*
 * Supplies the text of two icon tables, paints the sheets those tables cut from, and registers the
 * sheets and the glyph font with the GUI. Table entries refer to a sheet by name and pixel
 * rectangle, so moving a painted cell means changing the matching rectangles too. The pixel
 * functions build a fresh buffer on each call, filling it cell by cell from a shape test. No state
 * is kept between calls, and the two registering functions do not depend on each other; both
 * return false on failure.
 */
#include "host/hudiconfixtures.h"

#include <cstdlib>

#include "host/guischeme.h"
#include "host/guisurface.h"

namespace host {

// The earlier "health_cross" wins at start-up, the later one after a
// refresh; "objective" is defined in both tables. The unsafe file names
// must never reach the surface.
const HudFixtureFile kHudIconTables[2] = {
    {"scripts/hud_textures.txt", R"("sprites/hud_textures"
{
    "TextureData"
    {
        "health_cross"      { "file" "hud/icon_sheet" "x" "0"  "y" "0"  "width" "32" "height" "32" }
        "ammo_round"        { "file" "hud/icon_sheet" "x" "32" "y" "0"  "width" "32" "height" "32" }
        "crosshair_default" { "file" "hud/icon_sheet" "x" "0"  "y" "32" "width" "32" "height" "32" }
        "objective"         { "file" "hud/icon_sheet" "x" "32" "y" "32" "width" "32" "height" "32" }
        "health_small"      { "file" "hud/icon_sheet" "x" "8"  "y" "8"  "width" "16" "height" "16" }
        "glyph_a"           { "font" "HudIcons" "character" "a" }
        "glyph_empty"       { "font" "HudIcons" "character" "" }
        "health_cross"      { "file" "hud/icon_sheet" "x" "32" "y" "32" "width" "32" "height" "32" }
        "unsafe_absolute"   { "file" "/hud/icon_sheet" "width" "32" "height" "32" }
        "unsafe_parent"     { "file" "../hud/icon_sheet" "width" "32" "height" "32" }
        "unsafe_drive"      { "file" "c:hud/icon_sheet" "width" "32" "height" "32" }
        "missing_sheet"     { "file" "hud/no_such_sheet" "width" "32" "height" "32" }
        "an_icon_name_well_past_the_sixty_three_characters_a_table_entry_may_keep"
        {
            "file" "hud/icon_sheet" "width" "32" "height" "32"
        }
    }
}
)"},
    {"scripts/mod_textures.txt", R"("sprites/mod_textures"
{
    "TextureData"
    {
        "objective"         { "file" "hud/icon_sheet_mod" "x" "0" "y" "0" "width" "32" "height" "32" }
        "mod_flag"          { "file" "hud/icon_sheet_mod" "x" "8" "y" "8" "width" "16" "height" "16" }
    }
}
)"},
};

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Four bytes per texel, rows top down: with side 64, x 33 and y 1 the offset is (64 + 33) * 4 =
// 388. Nothing checks the range, so x and y must lie within the sheet.
void Put(std::vector<uint8_t>& rgba, int32_t side, int32_t x, int32_t y, Rgb c) {
    uint8_t* p = &rgba[static_cast<size_t>((y * side + x) * 4)];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 255;
}

// One 32 x 32 picture at (ox, oy): `inside` decides the shape around the
// cell's centre (dx, dy from -16 to 15); the shading leaves every texel of
// a cell distinct from its neighbours, so a cut-out one texel off shows.
template <class Inside>
void Cell(std::vector<uint8_t>& rgba, int32_t side, int32_t ox, int32_t oy, Rgb back, Rgb fore,
          Inside inside) {
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // Moves the origin to the centre: column 0 becomes -16 and column 31 becomes 15, so a
            // shape has one more texel on its left and top sides.
            const bool in = inside(x - 16, y - 16);
            Rgb c = in ? fore : back;
            // Blue rises by one per column and green by one per row, up to 31. A base above 224 in
            // either channel would wrap past 255; the highest used is 220, which ends at 251.
            c.b = static_cast<uint8_t>(c.b + x);
            c.g = static_cast<uint8_t>(c.g + y);
            Put(rgba, side, ox + x, oy + y, c);
        }
}

}  // namespace

std::vector<uint8_t> HudIconSheetPixels() {
    constexpr int32_t side = kHudIconSheetSide;
    // Starts as zeros, alpha included. The four cells below cover the whole 64 x 64 sheet, which
    // is what makes every texel opaque; a dropped cell would leave a clear quarter.
    std::vector<uint8_t> rgba(static_cast<size_t>(side * side * 4));
    // A red cross.
    Cell(rgba, side, 0, 0, {60, 16, 16}, {230, 40, 40}, [](int32_t dx, int32_t dy) {
        // Bounds the length of the bars; the next line then keeps two strips 7 texels wide (-3 to
        // 3), each 23 long.
        const bool arm = std::abs(dx) < 12 && std::abs(dy) < 12;
        return arm && (std::abs(dx) < 4 || std::abs(dy) < 4);
    });
    // A green round.
    Cell(rgba, side, 32, 0, {16, 40, 24}, {70, 200, 90},
         [](int32_t dx, int32_t dy) { return dx * dx + dy * dy <= 11 * 11; });
    // A blue ring with a dot.
    Cell(rgba, side, 0, 32, {16, 20, 60}, {120, 170, 220}, [](int32_t dx, int32_t dy) {
        // Squared distance, compared with squared radii to stay in integers: (0, 10) gives 100,
        // between 81 and 144, so it is on the ring. The last two tests add short ticks from 13
        // texels out to the cell's edge.
        const int32_t d = dx * dx + dy * dy;
        return (d >= 9 * 9 && d <= 12 * 12) || d <= 2 * 2 || (std::abs(dx) <= 1 && std::abs(dy) >= 13) ||
               (std::abs(dy) <= 1 && std::abs(dx) >= 13);
    });
    // A yellow diamond.
    Cell(rgba, side, 32, 32, {60, 44, 10}, {250, 190, 30},
         [](int32_t dx, int32_t dy) { return std::abs(dx) + std::abs(dy) <= 12; });
    return rgba;
}

std::vector<uint8_t> HudIconModSheetPixels() {
    constexpr int32_t side = kHudIconModSheetSide;
    std::vector<uint8_t> rgba(static_cast<size_t>(side * side * 4));
    // A white flag on purple.
    Cell(rgba, side, 0, 0, {70, 20, 90}, {240, 220, 200}, [](int32_t dx, int32_t dy) {
        // Negative dy is up, so the cloth hangs from the upper half of the pole. The pole takes
        // columns -9 to -7 and the cloth starts at -6, so they touch without overlapping.
        const bool pole = dx >= -9 && dx <= -7 && dy >= -11 && dy <= 11;
        const bool cloth = dx > -7 && dx <= 9 && dy >= -11 && dy <= -1;
        return pole || cloth;
    });
    return rgba;
}

// The mod sheet is tried only if the first was added; when the second fails, the first stays
// registered.
bool AddHudIconSheets(GuiSurface& surface) {
    return surface.AddGeneratedTexture(kHudIconSheet, kHudIconSheetSide, kHudIconSheetSide,
                                       HudIconSheetPixels()) &&
           surface.AddGeneratedTexture(kHudIconModSheet, kHudIconModSheetSide, kHudIconModSheetSide,
                                       HudIconModSheetPixels());
}

// A zero result from the scheme service counts as failure. The "24" in the text repeats
// kHudIconFontTall and has to change with it.
bool LoadHudIconScheme(GuiSchemeService& schemes) {
    return schemes.AddIdentityScheme("ClientScheme", R"("Scheme"
{
    "Fonts"
    {
        "HudIcons" { "1" { "name" "Default" "tall" "24" } }
        "HudLabel" { "1" { "name" "Default" "tall" "13" } }
    }
}
)") != 0;
}

}  // namespace host
