#include "entities/weaponscript.h"

// Interfaces only: every handle reads the default record until the
// dictionary is filled in.
namespace {
FileWeaponInfo_t g_DefaultWeaponInfo;
}

FileWeaponInfo_t* GetWeaponInfoByHandle(WeaponInfoHandle_t) { return &g_DefaultWeaponInfo; }
WeaponInfoHandle_t InvalidWeaponInfoHandle() { return 0xFFFF; }
bool LoadWeaponScriptForHandle(IFileSystem*, const char*, WeaponInfoHandle_t* out, const unsigned char*) {
    if (out) *out = InvalidWeaponInfoHandle();
    return false;
}
bool LoadWeaponScript(IFileSystem* fileSystem, const char* className, WeaponInfoHandle_t* out,
                      const unsigned char* key) {
    return LoadWeaponScriptForHandle(fileSystem, className, out, key);
}
FileWeaponInfo_t* GetWeaponScript(WeaponInfoHandle_t handle) { return GetWeaponInfoByHandle(handle); }
WeaponInfoHandle_t DefaultWeaponScriptHandle() { return InvalidWeaponInfoHandle(); }
void LoadWeaponScriptSprites(WeaponInfoHandle_t) {}
WeaponInfoHandle_t WeaponScripts_Insert(const FileWeaponInfo_t&) { return InvalidWeaponInfoHandle(); }
void WeaponScripts_Clear() {}
