#include "entities/weaponscript.h"

#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "hud/weaponhudsprites.h"
#include "lattice/strtools.h"
#include "lattice/utlvector.h"

namespace {

// Records are held by pointer so that a record handed out stays put while
// the dictionary grows.
struct WeaponInfoEntry {
    char name[80];
    FileWeaponInfo_t* info;
};

CUtlVector<WeaponInfoEntry>& Dictionary() {
    static CUtlVector<WeaponInfoEntry> s_Dictionary;
    return s_Dictionary;
}

FileWeaponInfo_t& DefaultRecord() {
    static FileWeaponInfo_t s_Default;
    return s_Default;
}

constexpr WeaponInfoHandle_t kInvalidHandle = 0xFFFF;

}  // namespace

FileWeaponInfo_t::FileWeaponInfo_t() {
    V_CopyN(szPrintName, "!!! Missing printname on weapon", sizeof szPrintName);
}

WeaponInfoHandle_t FindOrAddWeaponInfo(const char* name) {
    if (!name) return kInvalidHandle;
    CUtlVector<WeaponInfoEntry>& dictionary = Dictionary();
    for (int32_t i = 0; i < dictionary.Count(); ++i)
        if (V_CompareNoCase(dictionary[i].name, name) == 0) return static_cast<WeaponInfoHandle_t>(i);
    // The last 16-bit value is the invalid handle.
    if (dictionary.Count() >= kInvalidHandle) return kInvalidHandle;
    WeaponInfoEntry entry;
    V_CopyN(entry.name, name, sizeof entry.name);
    entry.info = new FileWeaponInfo_t;
    if (!entry.info) return kInvalidHandle;
    V_CopyN(entry.info->szClassName, name, sizeof entry.info->szClassName);
    return static_cast<WeaponInfoHandle_t>(dictionary.Append(entry));
}

FileWeaponInfo_t* GetWeaponInfoByHandle(WeaponInfoHandle_t handle) {
    CUtlVector<WeaponInfoEntry>& dictionary = Dictionary();
    if (handle == kInvalidHandle || handle >= dictionary.Count()) return &DefaultRecord();
    return dictionary[handle].info;
}

WeaponInfoHandle_t InvalidWeaponInfoHandle() { return kInvalidHandle; }

bool LoadWeaponScriptForHandle(IFileSystem*, const char* className, WeaponInfoHandle_t* out,
                               const unsigned char*) {
    if (!out) return false;
    *out = FindOrAddWeaponInfo(className);
    if (*out == kInvalidHandle) return false;
    return GetWeaponInfoByHandle(*out)->bParsedScript;
}

bool LoadWeaponScript(IFileSystem* fileSystem, const char* className, WeaponInfoHandle_t* out,
                      const unsigned char* key) {
    return LoadWeaponScriptForHandle(fileSystem, className, out, key);
}

FileWeaponInfo_t* GetWeaponScript(WeaponInfoHandle_t handle) { return GetWeaponInfoByHandle(handle); }

WeaponInfoHandle_t DefaultWeaponScriptHandle() { return kInvalidHandle; }

void LoadWeaponScriptSprites(WeaponInfoHandle_t handle) { Load_WeaponHudSprites(handle); }

WeaponInfoHandle_t WeaponScripts_Insert(const FileWeaponInfo_t& record) {
    const WeaponInfoHandle_t handle = FindOrAddWeaponInfo(record.szClassName);
    if (handle == kInvalidHandle) return handle;
    FileWeaponInfo_t* stored = GetWeaponInfoByHandle(handle);
    *stored = record;
    stored->bParsedScript = true;
    return handle;
}

void WeaponScripts_Clear() {
    CUtlVector<WeaponInfoEntry>& dictionary = Dictionary();
    for (WeaponInfoEntry& entry : dictionary) delete entry.info;
    dictionary.ClearAndFree();
}

// ---------------------------------------------------------------------------
// The weapon script that uses an ammunition type

FileWeaponInfo_t* Get_WeaponInfoForAmmoType(int32_t ammoType) {
    // -1 is "no ammunition" on a weapon, never a type to look for.
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player || ammoType < 0) return nullptr;
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = player->WeaponInSlot(i);
        if (weapon && (weapon->PrimaryAmmoIndex() == ammoType || weapon->SecondaryAmmoIndex() == ammoType))
            return GetWeaponInfoByHandle(weapon->GetWeaponInfoHandle());
    }
    return nullptr;
}

FileWeaponInfo_t* FindWeaponScriptForAmmo(int32_t ammoType) { return Get_WeaponInfoForAmmoType(ammoType); }
