/*
 * Fills a weapon script record's icon pointers from its HUD texture file and finds an ammunition
 * icon among the carried weapons. Load_WeaponHudSprites parses the file into a temporary
 * dictionary, looks names up in it and keeps only the pointers the HUD manager hands back. The
 * record's bLoadedHudElements flag makes later calls for the same record return at once.
 */
#include "hud/weaponhudsprites.h"

#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/weaponscript.h"
#include "frame/gamerules.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/strtools.h"

namespace {

// "scripts/" and a class name, cut to this many bytes with the terminator.
constexpr int32_t kSpriteFileBytes = 128;

// Registers the file's icon of that name with the HUD under a key made of
// what it draws, so weapons that share a picture share one stored icon.
const CHudIconTexture* RegisterIcon(const char* key, const CHudIconDictionary& dictionary) {
    const CHudIconTexture* found = Find_HudIconInFile(key, dictionary);
    // A missing key gives null, which is what lets the loader fall back to another icon.
    return found ? g_HudManager.AddIconToList(found) : nullptr;
}

}  // namespace

CHudIconTexture* Find_HudIconInFile(const char* key, const CHudIconDictionary& dictionary) {
    if (!key) return nullptr;
    const CHudIconDictionary::Index i = dictionary.Find(key);
    return i == CHudIconDictionary::kInvalid || !dictionary.IsValidIndex(i) ? nullptr : dictionary.IconAt(i);
}

void Load_WeaponHudSprites(uint16_t weaponInfoHandle) {
    FileWeaponInfo_t* info = GetWeaponInfoByHandle(weaponInfoHandle);
    if (!info || info->bLoadedHudElements) return;
    info->bLoadedHudElements = true;
    info->iconActive = nullptr;
    info->iconInactive = nullptr;
    info->iconAmmo = nullptr;
    info->iconAmmo2 = nullptr;
    info->iconCrosshair = nullptr;
    info->iconAutoaim = nullptr;

    char fileName[kSpriteFileBytes];
    V_FormatN(fileName, sizeof fileName, "scripts/%s", info->szClassName);
    CHudIconDictionary dictionary;
    C_GameRules* rules = GameRules();
    Load_HudTextureFile(dictionary, fileName, rules ? rules->GetWeaponScriptKey() : nullptr);

    if (dictionary.Count() == 0) {
        info->iconActive = g_HudManager.GetIcon("selection");
        info->iconInactive = info->iconActive;
        info->iconAmmo = g_HudManager.GetIcon("bucket1");
        return;
    }

    info->iconCrosshair = RegisterIcon("crosshair", dictionary);
    info->iconAutoaim = RegisterIcon("autoaim", dictionary);
    const CHudIconTexture* zoom = RegisterIcon("zoom", dictionary);
    // The fallbacks chain, so the order matters: zoomed autoaim takes the zoomed crosshair, which
    // may itself be the plain one. A file with only "crosshair" gives the same icon for all three.
    info->iconZoomedCrosshair = zoom ? zoom : info->iconCrosshair;
    const CHudIconTexture* zoomAutoaim = RegisterIcon("zoom_autoaim", dictionary);
    info->iconZoomedAutoaim = zoomAutoaim ? zoomAutoaim : info->iconZoomedCrosshair;
    // The selection and ammunition pictures only matter to a HUD that
    // lists pickups.
    if (g_HudManager.FindHudElement("CHudHistoryResource")) {
        info->iconInactive = RegisterIcon("weapon", dictionary);
        info->iconActive = RegisterIcon("weapon_s", dictionary);
        info->iconAmmo = RegisterIcon("ammo", dictionary);
        info->iconAmmo2 = RegisterIcon("ammo2", dictionary);
    }
    // Must follow the last RegisterIcon call, which still looks names up in the dictionary.
    dictionary.DeleteAllIcons();
}

void LoadAll_WeaponHudSprites() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i)
        if (C_BaseCombatWeapon* weapon = player->GetWeapon(i)) Load_WeaponHudSprites(weapon->GetWeaponInfoHandle());
}

const CHudIconTexture* Get_AmmoIconForType(int32_t ammoType) {
    // -1 is "no ammunition" on a weapon, never a type to look for.
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player || ammoType < 0) return nullptr;
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = player->GetWeapon(i);
        if (!weapon) continue;
        // The lowest matching slot wins, even if its icon is null. If slot 0 uses the type as
        // secondary and slot 2 as primary, slot 0's secondary icon is returned.
        if (weapon->PrimaryAmmoIndex() == ammoType) return weapon->GetSpriteAmmo();
        if (weapon->SecondaryAmmoIndex() == ammoType) return weapon->GetSpriteAmmo2();
    }
    return nullptr;
}
