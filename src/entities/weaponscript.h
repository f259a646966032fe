// Weapon scripts: one record of constants per weapon class, found by a small
// handle. Stand-in: the records live in an in-memory dictionary that tests
// fill; the script parser comes with the weapon-script code.
#pragma once
#include <cstdint>

class IFileSystem;
class CHudTexture;

using WeaponInfoHandle_t = uint16_t;

constexpr int32_t kWeaponSoundSlots = 14;
constexpr int32_t kWeaponSoundNameBytes = 80;

struct FileWeaponInfo_t {
    bool bParsedScript = false;
    bool bLoadedHudElements = false;
    char szClassName[80] = {};
    char szPrintName[80] = {};        // "printname"
    char szViewModel[80] = {};        // "viewmodel"
    char szWorldModel[80] = {};       // "playermodel"
    char szAnimationPrefix[16] = {};  // "anim_prefix"
    int32_t iSlot = 0;                // "bucket"
    int32_t iPosition = 0;            // "bucket_position"
    int32_t iMaxClip1 = -1;           // "clip_size"; -1 no clip
    int32_t iMaxClip2 = -1;           // "clip2_size"
    int32_t iDefaultClip1 = -1;       // "default_clip"
    int32_t iDefaultClip2 = -1;       // "default_clip2"
    int32_t iWeight = 0;              // "weight"
    int32_t iRumbleEffect = -1;       // "rumble"
    bool bAutoSwitchTo = true;        // "autoswitchto"
    bool bAutoSwitchFrom = true;      // "autoswitchfrom"
    int32_t iFlags = 8;               // "item_flags"
    bool m_bMeleeWeapon = false;      // "MeleeWeapon"
    char szAmmo1[32] = {};            // primary ammunition name; "None" stored as empty
    char szAmmo2[32] = {};
    int32_t iAmmoType = -1;
    int32_t iAmmo2Type = -1;
    char aShootSounds[kWeaponSoundSlots][kWeaponSoundNameBytes] = {};  // "SoundData"
    // Filled by the HUD; not owned.
    const CHudTexture* iconActive = nullptr;           // "weapon_s"
    const CHudTexture* iconInactive = nullptr;         // "weapon"
    const CHudTexture* iconAmmo = nullptr;             // "ammo"
    const CHudTexture* iconAmmo2 = nullptr;            // "ammo2"
    const CHudTexture* iconCrosshair = nullptr;        // "crosshair"
    const CHudTexture* iconAutoaim = nullptr;          // "autoaim"
    const CHudTexture* iconZoomedCrosshair = nullptr;  // "zoom"
    const CHudTexture* iconZoomedAutoaim = nullptr;    // "zoom_autoaim"
};

// The record of a handle; the default record for an invalid one.
FileWeaponInfo_t* GetWeaponInfoByHandle(WeaponInfoHandle_t handle);
WeaponInfoHandle_t InvalidWeaponInfoHandle();
// Finds the script of a class name; false when there is none.
bool LoadWeaponScriptForHandle(IFileSystem* fileSystem, const char* className, WeaponInfoHandle_t* out,
                               const unsigned char* key);
// The names the weapon code reaches the same services by.
bool LoadWeaponScript(IFileSystem* fileSystem, const char* className, WeaponInfoHandle_t* out,
                      const unsigned char* key);
FileWeaponInfo_t* GetWeaponScript(WeaponInfoHandle_t handle);
WeaponInfoHandle_t DefaultWeaponScriptHandle();
void LoadWeaponScriptSprites(WeaponInfoHandle_t handle);

// The dictionary tests fill: adds or replaces the record of its class name.
WeaponInfoHandle_t WeaponScripts_Insert(const FileWeaponInfo_t& record);
void WeaponScripts_Clear();
