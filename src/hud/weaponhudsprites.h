// A weapon's HUD sprites (its selection icons, ammunition icons and
// crosshairs), read from the weapon's HUD texture file into its script
// record, and the look-ups by ammunition type the HUD makes.
#pragma once
#include <cstdint>

class CHudIconDictionary;
class CHudIconTexture;

// Loads the eight icons of the script behind the handle, once per record.
// Without a HUD file the HUD's "selection" and "bucket1" icons stand in.
void Load_WeaponHudSprites(uint16_t weaponInfoHandle);
// The sprites of every weapon the local player carries; nothing without
// one.
void LoadAll_WeaponHudSprites();
// The ammunition icon of the first carried weapon that uses the type (the
// second ammunition icon when it is the weapon's secondary type); null
// without a local player or such a weapon.
const CHudIconTexture* Get_AmmoIconForType(int32_t ammoType);
// The icon stored under the key in a dictionary read from a HUD texture
// file; null when it has none.
CHudIconTexture* Find_HudIconInFile(const char* key, const CHudIconDictionary& dictionary);
