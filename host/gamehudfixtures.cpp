/*
 * Holds two fixed texts, an icon table kept as a plain string for a caller to serve and a font
 * scheme handed straight to the scheme service, so that HUD layout can be checked against known
 * sizes.
 */
#include "host/gamehudfixtures.h"

#include "host/guischeme.h"

namespace host {

// The rectangles overlap freely: "d_jaws" covers the area of "d_skull" and "d_world" together, and
// "d_cp_ant" has the very rectangle of "d_skull". A check that must tell such icons apart cannot
// go by position on the sheet.
const char* const kGameHudIconTable = R"("sprites/hud_textures"
{
    "TextureData"
    {
        "d_skull"              { "file" "hud/icon_sheet" "x" "0"  "y" "0"  "width" "32" "height" "32" }
        "d_world"              { "file" "hud/icon_sheet" "x" "32" "y" "0"  "width" "32" "height" "32" }
        "d_teammate"           { "file" "hud/icon_sheet" "x" "0"  "y" "32" "width" "32" "height" "32" }
        "d_claw"               { "file" "hud/icon_sheet" "x" "32" "y" "32" "width" "32" "height" "32" }
        "d_jaws"               { "file" "hud/icon_sheet" "x" "0"  "y" "0"  "width" "64" "height" "32" }
        "d_acid"               { "file" "hud/icon_sheet" "x" "0"  "y" "32" "width" "48" "height" "32" }
        "d_cp_ant"             { "file" "hud/icon_sheet" "x" "0"  "y" "0"  "width" "32" "height" "32" }
        "d_cp_termite"         { "file" "hud/icon_sheet" "x" "32" "y" "0"  "width" "32" "height" "32" }
        "d_cp_wasp"            { "file" "hud/icon_sheet" "x" "0"  "y" "32" "width" "32" "height" "32" }
        "d_cp_ant_protect"     { "file" "hud/icon_sheet" "x" "32" "y" "32" "width" "32" "height" "32" }
        "d_cp_termite_protect" { "file" "hud/icon_sheet" "x" "0"  "y" "0"  "width" "32" "height" "32" }
        "d_cp_wasp_protect"    { "file" "hud/icon_sheet" "x" "32" "y" "0"  "width" "32" "height" "32" }
        "d_noheight"           { "file" "hud/icon_sheet" "x" "0"  "y" "0"  "width" "32" }
    }
}
)";

// The "tall" values 16, 12 and 20 repeat the header's constants and nothing ties the two at
// compile time, so change both together.
tessel::SchemeHandle LoadGameHudScheme(GuiSchemeService& schemes) {
    return schemes.AddIdentityScheme("ClientScheme", R"("Scheme"
{
    "Fonts"
    {
        "DeathNotice"   { "1" { "name" "Default" "tall" "16" } }
        "CPNotice"      { "1" { "name" "Default" "tall" "12" } }
        "HudNumbersBig" { "1" { "name" "Default" "tall" "20" } }
    }
}
)");
}

}  // namespace host
