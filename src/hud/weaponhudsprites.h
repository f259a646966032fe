// A weapon's HUD sprites (its icons, ammunition and crosshair textures),
// read from the weapon's HUD texture file into its script record.
#pragma once
#include <cstdint>

class CHudIconTexture;

// Loads the sprites of the script behind the handle once. The HUD texture
// reader does not exist yet, so nothing is loaded.
void Load_WeaponHudSprites(uint16_t weaponInfoHandle);

// The icon of an ammunition type: over the local player's weapon slots in
// order, the ammunition icon of the first weapon firing it as primary, or
// the second ammunition icon of one firing it as secondary. Null without a
// local player, for a negative type (a weapon's "no ammunition") or no match.
const CHudIconTexture* Get_AmmoIconForType(int32_t ammoType);
