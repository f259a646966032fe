#include "hud/weaponhudsprites.h"

void Load_WeaponHudSprites(uint16_t) {}
