// The game HUD's fixtures: the kill feed's icons ("d_" and a weapon, cut
// from the shared icon sheet at chosen sizes, one without a height) and a
// client scheme with the fonts the game's HUD elements ask for. Tests, the
// fuzz target and the host's scenes share them.
#pragma once
#include <cstdint>

#include "engine/tessel.h"

namespace host {

class GuiSchemeService;

// "scripts/hud_textures.txt" with the kill feed's icons. Every picture is
// 32 high unless said otherwise:
//   d_skull, d_world, d_teammate, d_claw              32 wide
//   d_jaws                                            64 wide (ratio 2)
//   d_acid                                            48 wide (ratio 1)
//   d_cp_ant, d_cp_termite, d_cp_wasp and their "_protect" forms, 32 wide
//   d_noheight                                        32 wide, no height
constexpr const char* kGameHudIconTablePath = "scripts/hud_textures.txt";
extern const char* const kGameHudIconTable;

// Heights of the fonts in the scheme below, pixels.
constexpr int32_t kDeathNoticeTall = 16;
constexpr int32_t kCPNoticeTall = 12;
constexpr int32_t kHudNumbersBigTall = 20;

// An identity "ClientScheme" with "DeathNotice", "CPNotice" and
// "HudNumbersBig"; 0 when the service refuses it.
tessel::SchemeHandle LoadGameHudScheme(GuiSchemeService& schemes);

}  // namespace host
