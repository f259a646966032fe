#include "hud/weaponhudsprites.h"

#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"

void Load_WeaponHudSprites(uint16_t) {}

const CHudIconTexture* Get_AmmoIconForType(int32_t ammoType) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player || ammoType < 0) return nullptr;
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = player->WeaponInSlot(i);
        if (!weapon) continue;
        if (weapon->PrimaryAmmoIndex() == ammoType) return weapon->GetSpriteAmmo();
        if (weapon->SecondaryAmmoIndex() == ammoType) return weapon->GetSpriteAmmo2();
    }
    return nullptr;
}
