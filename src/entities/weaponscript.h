// Weapon scripts: one record of constants per weapon class (names, models,
// HUD slot, clips, flags, ammunition, sounds), kept in a module-wide
// dictionary under the class name (letter case not counting) and found by
// a 16-bit handle, the dictionary index. Reading the script files comes
// with the script reader; until then the records are those put in through
// `WeaponScripts_Insert` (tests fill it), and a name nobody put in finds an
// unread record with the defaults.
#pragma once
#include <cstdint>

class IFileSystem;
class CHudTexture;

using WeaponInfoHandle_t = uint16_t;

constexpr int32_t kWeaponSoundSlots = 14;
constexpr int32_t kWeaponSoundNameBytes = 80;

// The item flag that "item_flags" holds unless a script says otherwise;
// the weapon code names the bits it reads.
constexpr int32_t kWeaponItemFlagLimitInWorld = 0x8;
constexpr int32_t kWeaponItemFlagNoAmmoPickupHistory = 0x40;

// The initialisers are the values of a weapon whose script was not read.
struct FileWeaponInfo_t {
    FileWeaponInfo_t();

    bool bParsedScript = false;
    bool bLoadedHudElements = false;
    char szClassName[80] = {};
    char szPrintName[80] = {};                     // "printname"
    char szViewModel[80] = {};                     // "viewmodel"
    char szWorldModel[80] = {};                    // "playermodel"
    char szAnimationPrefix[16] = {};               // "anim_prefix"
    int32_t iSlot = 0;                             // "bucket"
    int32_t iPosition = 0;                         // "bucket_position"
    int32_t iMaxClip1 = -1;                        // "clip_size"; -1 no clip
    int32_t iMaxClip2 = -1;                        // "clip2_size"
    int32_t iDefaultClip1 = -1;                    // "default_clip"
    int32_t iDefaultClip2 = -1;                    // "default_clip2"
    int32_t iWeight = 0;                           // "weight"
    int32_t iRumbleEffect = -1;                    // "rumble"
    bool bAutoSwitchTo = true;                     // "autoswitchto"
    bool bAutoSwitchFrom = true;                   // "autoswitchfrom"
    int32_t iFlags = kWeaponItemFlagLimitInWorld;  // "item_flags"
    bool m_bMeleeWeapon = false;                   // "MeleeWeapon"
    char szAmmo1[32] = {};                         // primary ammunition name; "None" stored as empty
    char szAmmo2[32] = {};
    // Ammunition-table indexes of the two names, -1 for a name the table
    // lacks; 0 until a script is read.
    int32_t iAmmoType = 0;
    int32_t iAmmo2Type = 0;
    char aShootSounds[kWeaponSoundSlots][kWeaponSoundNameBytes] = {};  // "SoundData"
    bool m_bBuiltRightHanded = true;                                   // "BuiltRightHanded"
    bool m_bAllowFlipping = true;                                      // "AllowFlipping"
    bool bShowUsageHint = false;                                       // "showusagehint"
    // Filled by the HUD; not owned.
    int32_t iSpriteCount = 0;
    const CHudTexture* iconActive = nullptr;           // "weapon_s"
    const CHudTexture* iconInactive = nullptr;         // "weapon"
    const CHudTexture* iconAmmo = nullptr;             // "ammo"
    const CHudTexture* iconAmmo2 = nullptr;            // "ammo2"
    const CHudTexture* iconCrosshair = nullptr;        // "crosshair"
    const CHudTexture* iconAutoaim = nullptr;          // "autoaim"
    const CHudTexture* iconZoomedCrosshair = nullptr;  // "zoom"
    const CHudTexture* iconZoomedAutoaim = nullptr;    // "zoom_autoaim"
};

// The handle of a name; a name not yet known gets a fresh unread record
// under a copy of the name. Invalid for null or a full dictionary.
WeaponInfoHandle_t FindOrAddWeaponInfo(const char* name);
// The record of a handle; the default record for 0xFFFF or a handle past
// the dictionary. Never null.
FileWeaponInfo_t* GetWeaponInfoByHandle(WeaponInfoHandle_t handle);
WeaponInfoHandle_t InvalidWeaponInfoHandle();
// Stores the name's handle; true when its script has been read. False
// without an out handle.
bool LoadWeaponScriptForHandle(IFileSystem* fileSystem, const char* className, WeaponInfoHandle_t* out,
                               const unsigned char* key);
// The names the weapon code reaches the same services by.
bool LoadWeaponScript(IFileSystem* fileSystem, const char* className, WeaponInfoHandle_t* out,
                      const unsigned char* key);
FileWeaponInfo_t* GetWeaponScript(WeaponInfoHandle_t handle);
WeaponInfoHandle_t DefaultWeaponScriptHandle();
// Loads the script's HUD sprites once.
void LoadWeaponScriptSprites(WeaponInfoHandle_t handle);

// The dictionary tests fill: adds or replaces the record of its class name,
// which then counts as a read script.
WeaponInfoHandle_t WeaponScripts_Insert(const FileWeaponInfo_t& record);
// Frees every record (module unload; tests between cases).
void WeaponScripts_Clear();

// The script of the first weapon the local player carries (slots 0 to 47)
// whose primary or secondary ammunition is of this type; null without a
// local player or such a weapon.
FileWeaponInfo_t* Get_WeaponInfoForAmmoType(int32_t ammoType);
FileWeaponInfo_t* FindWeaponScriptForAmmo(int32_t ammoType);
