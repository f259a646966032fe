// Weapon scripts: one record of constants per weapon class (names, models,
// HUD slot, clips, flags, ammunition, sounds), read from "scripts/<name>.txt"
// (or an enciphered ".ctx" when the game rules hand out a key) and kept in a
// module-wide dictionary under the class name (letter case not counting),
// found by a 16-bit handle, the dictionary index.
#pragma once
#include <cstdint>

class IFileSystem;
class CHudIconTexture;
class KeyValues;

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
    virtual ~FileWeaponInfo_t() = default;
    FileWeaponInfo_t(const FileWeaponInfo_t&) = default;
    FileWeaponInfo_t& operator=(const FileWeaponInfo_t&) = default;

    // Reads every key of a script tree; the game's record extends it.
    virtual void ParseScript(KeyValues* keyValues, const char* weaponName);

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
    char szAmmo1[32] = {};                         // "primary_ammo"; "None" stored as empty
    char szAmmo2[32] = {};                         // "secondary_ammo"
    char aShootSounds[kWeaponSoundSlots][kWeaponSoundNameBytes] = {};  // "SoundData"
    // Ammunition-table indexes of the two names, -1 for a name the table
    // lacks; 0 until a script is read.
    int32_t iAmmoType = 0;
    int32_t iAmmo2Type = 0;
    bool m_bMeleeWeapon = false;       // "MeleeWeapon"
    bool m_bBuiltRightHanded = true;   // "BuiltRightHanded"
    bool m_bAllowFlipping = true;      // "AllowFlipping"
    // Filled by the HUD; not owned.
    int32_t iSpriteCount = 0;
    const CHudIconTexture* iconActive = nullptr;           // "weapon_s"
    const CHudIconTexture* iconInactive = nullptr;         // "weapon"
    const CHudIconTexture* iconAmmo = nullptr;             // "ammo"
    const CHudIconTexture* iconAmmo2 = nullptr;            // "ammo2"
    const CHudIconTexture* iconCrosshair = nullptr;        // "crosshair"
    const CHudIconTexture* iconAutoaim = nullptr;          // "autoaim"
    const CHudIconTexture* iconZoomedCrosshair = nullptr;  // "zoom"
    const CHudIconTexture* iconZoomedAutoaim = nullptr;    // "zoom_autoaim"
    bool bShowUsageHint = false;                       // "showusagehint"
};

// A ".ctx" script larger than this is refused before any buffer is made.
constexpr uint32_t kMaxEncipheredScriptBytes = 1u << 20;

// A new tree "WeaponDatafile" read from "<path>.txt" or, only with a key,
// from the enciphered "<path>.ctx"; null when neither reads. Search path
// "MOD" with a key, "GAME" without. The caller destroys the tree.
KeyValues* OpenWeaponScriptFile(IFileSystem* fileSystem, const char* path, const unsigned char* key);

// The handle of a name; a name not yet known gets a fresh unread record
// from the game's record factory under a copy of the name. Invalid for null
// or a full dictionary.
WeaponInfoHandle_t FindOrAddWeaponInfo(const char* name);
// The record of a handle; the default record for 0xFFFF or a handle past
// the dictionary. Never null.
FileWeaponInfo_t* GetWeaponInfoByHandle(WeaponInfoHandle_t handle);
WeaponInfoHandle_t InvalidWeaponInfoHandle();
// Stores the name's handle and reads "scripts/<name>" unless it was read
// before; true when the record is parsed. False without an out handle, and
// for a name with a folder separator, ':' or "..", or too long for the
// script path.
bool LoadWeaponScriptForHandle(IFileSystem* fileSystem, const char* className, WeaponInfoHandle_t* out,
                               const unsigned char* key);
// Reads every "scripts/weapon_*.txt" of the "GAME" path once (nothing when
// the dictionary already has entries) and loads each read weapon's sprites.
void LoadAllWeaponScripts(IFileSystem* fileSystem, const unsigned char* key);
// Frees every record (module unload; tests between cases).
void WeaponScripts_Clear();

// The script of the first weapon the local player carries (slots 0 to 47)
// whose primary or secondary ammunition is of this type; null without a
// local player or such a weapon.
FileWeaponInfo_t* Get_WeaponInfoForAmmoType(int32_t ammoType);
