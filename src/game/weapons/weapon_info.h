// The game's weapon script record: the engine's common keys plus one attack
// description for each of the two attacks, read from the script's
// "primary_weapon" and "secondary_weapon" blocks. Every caste weapon reads
// its numbers, sounds and animation prefixes from here.
#pragma once
#include <cstdint>

#include "entities/weaponscript.h"

class KeyValues;

namespace qm::weapon {

// Texts of a script are cut to this many characters.
constexpr int32_t kScriptTextChars = 255;
constexpr int32_t kScriptTextBytes = kScriptTextChars + 1;

// "hit_effect" "effect": the one effect the game names.
constexpr int32_t kHitEffectNone = 0;
constexpr int32_t kHitEffectSlowdown = 4;

// The record's sound slots, in the order they are read and cached.
enum attack_sound : int32_t {
    sound_shoot,
    sound_hold,
    sound_charge,
    sound_explode,
    sound_miss,
    sound_swing,
    sound_hit,
    kAttackSounds
};

// One attack as its script block describes it. The initialisers are the
// values of a missing key (and of a missing block).
struct attack {
    // The attack block's own keys.
    bool charge_hold_release = false;
    float hold_time = 0.0f;           // seconds
    float cycle_time = 0.0f;          // seconds between attacks
    float stamina = 0.0f;             // an attack's cost
    float stamina_per_second = 0.0f;  // a held attack's cost per second
    int32_t upgrade = 0;
    // "animation"
    char prefix[kScriptTextBytes] = {};
    char aim_prefix[kScriptTextBytes] = {};
    bool aim = false;
    // "damage"
    float damage_player = 0.0f;     // against players and characters
    float damage_structure = 0.0f;  // against every other entity
    // "melee"
    bool bash = false;
    float min_angle = 0.0f;  // degrees
    float max_angle = 0.0f;  // degrees
    float melee_radius_damage = 0.0f;  // reach, units
    float punch = 0.0f;
    int32_t max_hit = 1;  // targets per swing
    // "projectile"
    float projectile_speed = 0.0f;
    float projectile_radius_damage = 0.0f;
    float start_up = 0.0f;  // launch offsets, units
    float start_forward = 0.0f;
    float start_right = 0.0f;
    float gravity = 0.0f;
    char projectile_model[kScriptTextBytes] = {};  // a default only when the block exists
    // "hit_effect"
    float hit_duration = 0.0f;  // seconds
    int32_t effect = kHitEffectNone;
    // "sound", by attack_sound
    char sounds[kAttackSounds][kScriptTextBytes] = {};

    const char* sound(attack_sound slot) const { return sounds[slot]; }
};

// The model a projectile block without "model" launches.
constexpr const char* kDefaultProjectileModel = "models/weapons/projectiles/acid.mdl";

class info : public FileWeaponInfo_t {
public:
    // The common keys, then both attacks; caches the view model, the
    // projectile models and the sounds as it reads them.
    void ParseScript(KeyValues* keyValues, const char* weaponName) override;
    virtual const char* name() const { return "info"; }

    // Caches every named sound of both attacks.
    void precache_sounds() const;

    attack primary;
    attack secondary;

private:
    // Resets the attack, then reads it from the named block of the script.
    void read_attack(KeyValues* script, const char* blockName, attack& out);
};

// The record factory of the weapon-script database.
FileWeaponInfo_t* make_weapon_info();

// The record behind a weapon-script handle when it is the game's; the
// defaults of a record that was never read otherwise. Never null.
const info& info_of(WeaponInfoHandle_t handle);

}  // namespace qm::weapon
