// A weapon's HUD sprites (its icons, ammunition and crosshair textures),
// read from the weapon's HUD texture file into its script record.
#pragma once
#include <cstdint>

// Loads the sprites of the script behind the handle once. The HUD texture
// reader does not exist yet, so nothing is loaded.
void Load_WeaponHudSprites(uint16_t weaponInfoHandle);
