#include "game/weapons/weapon_info.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "frame/engineinterfaces.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"

namespace qm::weapon {

namespace {

// The sound keys in the order they are read: each is cached as soon as it
// is read, so this is also the order the sound system sees them.
constexpr const char* kSoundKeys[kAttackSounds] = {"shoot", "hold", "charge", "explode", "miss", "swing", "hit"};

void CacheModel(const char* name) {
    if (name && name[0] && g_pModelInfo) g_pModelInfo->GetModelIndex(name);
}

void CacheSound(const char* name) {
    if (name && name[0]) C_BaseEntity::CacheScriptSound(name);
}

// A script's text, cut to the record's width.
void ReadText(KeyValues* block, const char* key, char (&out)[kScriptTextBytes], const char* fallback) {
    V_CopyN(out, block ? block->GetString(key, fallback) : fallback, kScriptTextBytes);
}

float ReadFloat(KeyValues* block, const char* key) { return block ? block->GetFloat(key, 0.0f) : 0.0f; }

// Keys the script gives as a number but the record keeps whole: a script
// number can be anything ("1e20", "nan"), and converting an out-of-range
// float to an integer is undefined, so the value is held at the ends.
int32_t TruncateSaturated(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

void info::read_attack(KeyValues* script, const char* blockName, attack& out) {
    out = attack();
    KeyValues* block = script ? script->FindKey(blockName) : nullptr;
    if (!block) return;
    KeyValues* animation = block->FindKey("animation");
    KeyValues* damage = block->FindKey("damage");
    KeyValues* projectile = block->FindKey("projectile");
    KeyValues* sound = block->FindKey("sound");
    KeyValues* melee = block->FindKey("melee");
    KeyValues* hitEffect = block->FindKey("hit_effect");

    out.charge_hold_release = block->GetFloat("charge_hold_release", 0.0f) != 0.0f;
    out.hold_time = block->GetFloat("hold_time", 0.0f);
    out.cycle_time = block->GetFloat("cycle_time", 0.0f);
    out.stamina = block->GetFloat("stamina", 0.0f);
    out.stamina_per_second = block->GetFloat("stamina_per_second", 0.0f);
    out.upgrade = block->GetInt("upgrade", 0);

    out.projectile_speed = ReadFloat(projectile, "speed");
    out.projectile_radius_damage = ReadFloat(projectile, "radius_damage");
    out.start_up = ReadFloat(projectile, "start_up");
    out.start_forward = ReadFloat(projectile, "start_forward");
    out.start_right = ReadFloat(projectile, "start_right");
    out.gravity = ReadFloat(projectile, "gravity");
    ReadText(projectile, "model", out.projectile_model, projectile ? kDefaultProjectileModel : "");
    CacheModel(out.projectile_model);

    out.hit_duration = ReadFloat(hitEffect, "duration");
    const char* effect = hitEffect ? hitEffect->GetString("effect", "") : "";
    out.effect = V_CompareNoCase(effect, "SLOWDOWN") == 0 ? kHitEffectSlowdown : kHitEffectNone;

    out.damage_player = ReadFloat(damage, "player");
    out.damage_structure = ReadFloat(damage, "structure");

    out.bash = ReadFloat(melee, "bash") != 0.0f;
    out.min_angle = ReadFloat(melee, "min_angle");
    out.max_angle = ReadFloat(melee, "max_angle");
    out.melee_radius_damage = ReadFloat(melee, "radius_damage");
    out.punch = ReadFloat(melee, "punch");
    out.max_hit = melee ? TruncateSaturated(melee->GetFloat("max_hit", 1.0f)) : 1;

    for (int32_t slot = 0; slot < kAttackSounds; ++slot) {
        ReadText(sound, kSoundKeys[slot], out.sounds[slot], "");
        CacheSound(out.sounds[slot]);
    }

    ReadText(animation, "prefix", out.prefix, "");
    ReadText(animation, "aim_prefix", out.aim_prefix, "");
    out.aim = animation && animation->GetInt("aim", 0) != 0;
    // The caste animation finds the prefix through the common record too,
    // whose field is narrower: cut, but always terminated.
    V_CopyN(szAnimationPrefix, out.prefix, sizeof szAnimationPrefix);
}

void info::ParseScript(KeyValues* keyValues, const char* weaponName) {
    FileWeaponInfo_t::ParseScript(keyValues, weaponName);
    CacheModel(szViewModel);
    read_attack(keyValues, "primary_weapon", primary);
    read_attack(keyValues, "secondary_weapon", secondary);
}

void info::precache_sounds() const {
    for (const attack* which : {&primary, &secondary})
        for (int32_t slot = 0; slot < kAttackSounds; ++slot) CacheSound(which->sounds[slot]);
}

FileWeaponInfo_t* make_weapon_info() { return new info; }

const info& info_of(WeaponInfoHandle_t handle) {
    static const info s_defaults;
    const info* record = dynamic_cast<const info*>(GetWeaponInfoByHandle(handle));
    return record ? *record : s_defaults;
}

}  // namespace qm::weapon
