/*
 * Keeps one record of constants per weapon class and fills it from script files on demand. The
 * main path is LoadWeaponScriptForHandle: it checks the name, finds or adds the dictionary entry,
 * opens the plain or enciphered file, lets the record parse the tree and destroys the tree.
 * LoadAllWeaponScripts runs that path over the scripts found on disk. The dictionary is the shared
 * state, and a handle is an index into it, so entries are only appended until they are all dropped
 * together.
 */
#include "entities/weaponscript.h"

#include <cstring>
#include <vector>

#include "engine/filesystem.h"
#include "entities/ammodef.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "frame/sharedutil.h"
#include "game/ammodef_game.h"
#include "game/weapons/weapon_info.h"
#include "hud/weaponhudsprites.h"
#include "lattice/keyvalues.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "lattice/utlvector.h"
#include "plinth/dbg.h"

namespace {

// Records are held by pointer so that a record handed out stays put while
// the dictionary grows. The name is a whole copy: cut to a fixed width, two
// long names would share a record.
struct WeaponInfoEntry {
    // Owned: made by String_Duplicate and released with MemOverride_Free, not with delete.
    char* name;
    FileWeaponInfo_t* info;
};

void FreeEntries(CUtlVector<WeaponInfoEntry>& entries) {
    for (WeaponInfoEntry& entry : entries) {
        MemOverride_Free(entry.name);
        delete entry.info;
    }
    entries.ClearAndFree();
}

// The records live as long as the module.
struct WeaponInfoDictionary {
    CUtlVector<WeaponInfoEntry> entries;
    ~WeaponInfoDictionary() { FreeEntries(entries); }
};

CUtlVector<WeaponInfoEntry>& Dictionary() {
    static WeaponInfoDictionary s_Dictionary;
    return s_Dictionary.entries;
}

FileWeaponInfo_t& DefaultRecord() {
    // One record shared by all bad handles: a write through it shows up for every later caller
    // with such a handle.
    static FileWeaponInfo_t s_Default;
    return s_Default;
}

constexpr WeaponInfoHandle_t kInvalidHandle = 0xFFFF;

// A weapon name becomes part of a path: anything that could reach outside
// "scripts", or be cut short by the path buffer (and so name another file),
// is refused.
bool IsSafeWeaponName(const char* name, int32_t pathBytes) {
    // With the 128-byte path of LoadWeaponScriptForHandle a name may have at most 115 characters,
    // since the prefix, extension and terminator take 8 + 4 + 1 = 13 bytes.
    if (!name || !*name) return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strchr(name, ':') ||
        std::strstr(name, ".."))
        return false;
    // "scripts/" + name + ".ctx" + terminator.
    return std::strlen(name) + 8 + 4 + 1 <= static_cast<size_t>(pathBytes);
}

int32_t AmmoIndex(const char* name) {
    CAmmoDef* ammo = Get_AmmoDef();
    // An empty name is how "None" is stored, so it gives -1 without a search of the table.
    if (!ammo || !*name) return -1;
    return ammo->IndexOf(name);
}

KeyValues* ReadEncipheredScript(IFileSystem* fileSystem, const char* ctxPath, const unsigned char* key,
                                const char* pathId) {
    FsHandle file = fileSystem->Open(ctxPath, "rb", pathId);
    if (!file) return nullptr;
    const uint32_t size = fileSystem->Size(file);
    // Checked before the allocation; the limit also keeps size + 1 and the casts to int32_t from
    // overflowing.
    if (size > kMaxEncipheredScriptBytes) {
        fileSystem->Close(file);
        Warning("Weapon script %s is too large (%u bytes)\n", ctxPath, size);
        return nullptr;
    }
    std::vector<char> buffer(size + 1);
    int32_t got = fileSystem->Read(buffer.data(), static_cast<int32_t>(size), file);
    fileSystem->Close(file);
    // Both clamps keep got within 0..size, so the terminator below lands inside the buffer of size
    // + 1 bytes.
    if (got < 0) got = 0;
    if (got > static_cast<int32_t>(size)) got = static_cast<int32_t>(size);
    // Ends the text at the count really read. With 21 bytes read, got & ~7 is 16: two blocks of 8
    // are deciphered and 5 bytes stay as they are.
    buffer[got] = '\0';
    // Only whole blocks are deciphered; a short tail stays as read.
    Ice_DecryptBuffer(reinterpret_cast<unsigned char*>(buffer.data()), got & ~7, key);
    KeyValues* tree = new KeyValues("WeaponDatafile");
    // On success the tree passes to the caller; on failure it is destroyed here.
    if (tree->LoadFromText(ctxPath, buffer.data())) return tree;
    tree->Destroy();
    return nullptr;
}

}  // namespace

FileWeaponInfo_t::FileWeaponInfo_t() {
    V_CopyN(szPrintName, "!!! Missing printname on weapon", sizeof szPrintName);
}

void FileWeaponInfo_t::ParseScript(KeyValues* keyValues, const char* weaponName) {
    // Set before the null check, so even a null tree marks the record as parsed and
    // LoadWeaponScriptForHandle will not read its script again.
    bParsedScript = true;
    V_CopyN(szClassName, weaponName ? weaponName : "", sizeof szClassName);
    if (!keyValues) return;
    V_CopyN(szPrintName, keyValues->GetString("printname", "!!! Missing printname on weapon"),
            sizeof szPrintName);
    V_CopyN(szViewModel, keyValues->GetString("viewmodel"), sizeof szViewModel);
    V_CopyN(szWorldModel, keyValues->GetString("playermodel"), sizeof szWorldModel);
    V_CopyN(szAnimationPrefix, keyValues->GetString("anim_prefix"), sizeof szAnimationPrefix);
    iSlot = keyValues->GetInt("bucket", 0);
    iPosition = keyValues->GetInt("bucket_position", 0);
    iMaxClip1 = keyValues->GetInt("clip_size", -1);
    iMaxClip2 = keyValues->GetInt("clip2_size", -1);
    // The fallback is the clip size read just above, so the order matters: "clip_size" 30 without
    // "default_clip" gives a default clip of 30.
    iDefaultClip1 = keyValues->GetInt("default_clip", iMaxClip1);
    iDefaultClip2 = keyValues->GetInt("default_clip2", iMaxClip2);
    iWeight = keyValues->GetInt("weight", 0);
    iRumbleEffect = keyValues->GetInt("rumble", -1);
    bAutoSwitchTo = keyValues->GetInt("autoswitchto", 1) != 0;
    bAutoSwitchFrom = keyValues->GetInt("autoswitchfrom", 1) != 0;
    iFlags = keyValues->GetInt("item_flags", kWeaponItemFlagLimitInWorld);

    static constexpr struct {
        const char* key;
        int32_t bit;
    } kItemFlagKeys[] = {
        {"ITEM_FLAG_SELECTONEMPTY", 1},  {"ITEM_FLAG_NOAUTORELOAD", 2}, {"ITEM_FLAG_NOAUTOSWITCHEMPTY", 4},
        {"ITEM_FLAG_LIMITINWORLD", 8},   {"ITEM_FLAG_EXHAUSTIBLE", 16}, {"ITEM_FLAG_DOHITLOCATIONDMG", 32},
        {"ITEM_FLAG_NOAMMOPICKUPS", 64},
    };
    for (const auto& flag : kItemFlagKeys) {
        // A key of its own overrides the bit from "item_flags"; -1 stands for an absent key, and
        // values other than 0 and 1 change nothing. With "item_flags" 8, ITEM_FLAG_LIMITINWORLD 0
        // and ITEM_FLAG_NOAUTORELOAD 1, the flags go from 8 to 0 and then to 2.
        const int32_t value = keyValues->GetInt(flag.key, -1);
        if (value == 0) iFlags &= ~flag.bit;
        if (value == 1) iFlags |= flag.bit;
    }

    // The test for "None" is case-sensitive: "none" would be stored and looked up as an ammunition
    // name.
    const char* ammo1 = keyValues->GetString("primary_ammo", "None");
    V_CopyN(szAmmo1, std::strcmp(ammo1, "None") == 0 ? "" : ammo1, sizeof szAmmo1);
    const char* ammo2 = keyValues->GetString("secondary_ammo", "None");
    V_CopyN(szAmmo2, std::strcmp(ammo2, "None") == 0 ? "" : ammo2, sizeof szAmmo2);
    // Looks up the stored copies, so both names must be filled in first.
    iAmmoType = AmmoIndex(szAmmo1);
    iAmmo2Type = AmmoIndex(szAmmo2);

    // The position of a key is its index in aShootSounds, so "single_shot" fills slot 1;
    // reordering the keys would move sounds to other slots.
    static constexpr const char* kSoundKeys[kWeaponSoundSlots] = {
        "empty",           "single_shot", "single_shot_npc", "double_shot", "double_shot_npc",
        "burst",           "reload",      "reload_npc",      "melee_miss",  "melee_hit",
        "melee_hit_world", "special1",    "special2",        "special3",
    };
    // Cleared first so that parsing a record again keeps no sound the new script leaves out.
    std::memset(aShootSounds, 0, sizeof aShootSounds);
    if (KeyValues* sounds = keyValues->FindKey("SoundData")) {
        for (int32_t i = 0; i < kWeaponSoundSlots; ++i) {
            const char* sound = sounds->GetString(kSoundKeys[i], "");
            if (*sound) V_CopyN(aShootSounds[i], sound, kWeaponSoundNameBytes);
        }
    }

    m_bMeleeWeapon = keyValues->GetInt("MeleeWeapon", 0) != 0;
    m_bBuiltRightHanded = keyValues->GetInt("BuiltRightHanded", 1) != 0;
    m_bAllowFlipping = keyValues->GetInt("AllowFlipping", 1) != 0;
    bShowUsageHint = keyValues->GetInt("showusagehint", 0) != 0;
}

KeyValues* OpenWeaponScriptFile(IFileSystem* fileSystem, const char* path, const unsigned char* key) {
    if (!fileSystem || !path) return nullptr;
    const char* pathId = key ? "MOD" : "GAME";
    char fileName[512];
    V_FormatN(fileName, sizeof fileName, "%s.txt", path);
    // The plain file wins when both can be read. A tree that failed to load is destroyed, and the
    // enciphered reader makes its own.
    KeyValues* tree = new KeyValues("WeaponDatafile");
    if (tree->LoadFromFile(fileSystem, fileName, pathId)) return tree;
    tree->Destroy();
    if (!key) return nullptr;
    V_FormatN(fileName, sizeof fileName, "%s.ctx", path);
    return ReadEncipheredScript(fileSystem, fileName, key, pathId);
}

WeaponInfoHandle_t FindOrAddWeaponInfo(const char* name) {
    if (!name) return kInvalidHandle;
    CUtlVector<WeaponInfoEntry>& dictionary = Dictionary();
    for (int32_t i = 0; i < dictionary.Count(); ++i)
        if (V_CompareNoCase(dictionary[i].name, name) == 0) return static_cast<WeaponInfoHandle_t>(i);
    // The last 16-bit value is the invalid handle.
    if (dictionary.Count() >= kInvalidHandle) return kInvalidHandle;
    WeaponInfoEntry entry;
    entry.name = String_Duplicate(name);
    // Copying the name before making the record means a failed copy leaves nothing to free.
    if (!entry.name) return kInvalidHandle;
    entry.info = qm::weapon::make_weapon_info();
    // The record's class name is cut to its 80-byte field; lookups compare the whole name in the
    // entry.
    V_CopyN(entry.info->szClassName, name, sizeof entry.info->szClassName);
    return static_cast<WeaponInfoHandle_t>(dictionary.Append(entry));
}

FileWeaponInfo_t* GetWeaponInfoByHandle(WeaponInfoHandle_t handle) {
    CUtlVector<WeaponInfoEntry>& dictionary = Dictionary();
    if (handle == kInvalidHandle || handle >= dictionary.Count()) return &DefaultRecord();
    return dictionary[handle].info;
}

WeaponInfoHandle_t InvalidWeaponInfoHandle() { return kInvalidHandle; }

bool LoadWeaponScriptForHandle(IFileSystem* fileSystem, const char* className, WeaponInfoHandle_t* out,
                               const unsigned char* key) {
    if (!out) return false;
    char path[128];
    if (!IsSafeWeaponName(className, sizeof path)) {
        Warning("Refusing weapon script name \"%s\"\n", className ? className : "");
        *out = kInvalidHandle;
        return false;
    }
    *out = FindOrAddWeaponInfo(className);
    if (*out == kInvalidHandle) return false;
    FileWeaponInfo_t* info = GetWeaponInfoByHandle(*out);
    // A record is parsed once; later calls return here without touching the file system.
    if (info->bParsedScript) return true;
    V_FormatN(path, sizeof path, "scripts/%s", className);
    KeyValues* tree = OpenWeaponScriptFile(fileSystem, path, key);
    // The handle in *out stays valid and its record unparsed, so the next call for this name tries
    // the files again.
    if (!tree) return false;
    info->ParseScript(tree, className);
    tree->Destroy();
    return true;
}

void LoadAllWeaponScripts(IFileSystem* fileSystem, const unsigned char* key) {
    // Any entry blocks the scan, even one added by FindOrAddWeaponInfo alone; after
    // WeaponScripts_Clear it can run again.
    if (!fileSystem || Dictionary().Count() > 0) return;
    int32_t find = 0;
    for (const char* found = fileSystem->FindFirst("scripts/weapon_*.txt", &find, "GAME"); found;
         found = fileSystem->FindNext(find)) {
        char name[512];
        // Reduces the found file to its bare name, such as "weapon_x" for "weapon_x.txt", because
        // the loader adds the folder and extension itself.
        V_BaseNameNoExtension(found, name, sizeof name);
        WeaponInfoHandle_t handle = kInvalidHandle;
        if (LoadWeaponScriptForHandle(fileSystem, name, &handle, key)) Load_WeaponHudSprites(handle);
    }
    fileSystem->FindClose(find);
}

// Pointers to records dangle after this. An old handle gives the default record until new entries
// reach its index, and then names another weapon.
void WeaponScripts_Clear() { FreeEntries(Dictionary()); }

// ---------------------------------------------------------------------------
// The weapon script that uses an ammunition type

FileWeaponInfo_t* Get_WeaponInfoForAmmoType(int32_t ammoType) {
    // -1 is "no ammunition" on a weapon, never a type to look for.
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player || ammoType < 0) return nullptr;
    // When two carried weapons share the type, the lower slot wins.
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = player->WeaponInSlot(i);
        if (weapon && (weapon->PrimaryAmmoIndex() == ammoType || weapon->SecondaryAmmoIndex() == ammoType))
            return GetWeaponInfoByHandle(weapon->GetWeaponInfoHandle());
    }
    return nullptr;
}
