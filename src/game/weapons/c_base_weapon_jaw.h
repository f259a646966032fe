// The jaws: melee weapons that bite, bash, heal or repair whatever stands in
// the owner's cone. A swing gathers the entities around the eye, keeps the
// nearest few inside the attack's cone, works an amount out of distance and
// angle for each, and plays the swing, hit and miss feedback. In grab mode
// (the termite soldier's grab) holding attack keeps a grabbed enemy while
// stamina drains. The server applies damage and healing; here the amounts
// only decide whether a hit happens.
//
// Jaws are not predicted: the player's item handling never runs their
// per-frame handling, so everything below the spawn, drawing and data
// updates runs only when something calls it directly.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "game/weapons/c_base_combat_weapon.h"

DECLARE_NET_RECV_TABLE(DT_BaseWeaponJaw)
DECLARE_NET_RECV_TABLE(DT_BaseWeaponJawParticle)

class ConVar;
struct TraceResult;

// When not 0, the owner's team mates are candidates of a harmful swing too.
extern ConVar mp_friendlyfire;

namespace qm::weapon {

constexpr int32_t ACT_VM_BITE2 = 1111;  // the heavy rush swing: no miss feedback
constexpr int32_t ACT_VM_BITE3 = 1112;  // a bash
constexpr int32_t ACT_VM_GRAB = 1120;
constexpr int32_t ACT_VM_GRAB_HOLD = 1121;
constexpr int32_t ACT_VM_REPAIR = 1117;  // both attacks of the repair jaws

// What a melee swing traces against.
constexpr uint32_t kMaskMelee = 0x0600400Bu;

// One target of a swing.
struct melee_candidate {
    float distance = 100000.0f;      // units from the eye to where the line to it stopped
    C_BaseEntity* entity = nullptr;  // borrowed for the swing
    float angle = 0.0f;              // degrees off the eye's forward vector
};

// The nearest targets of one swing, nearest first. A fixed array: a swing
// allocates nothing.
class melee_candidates {
public:
    static constexpr int32_t kCapacity = 10;

    // Inserts before the first entry farther than `distance`, pushing the
    // last one out; false when every entry is at least as near.
    bool insert(float distance, C_BaseEntity* entity, float angle);
    const melee_candidate& operator[](int32_t i) const { return m_entries[i]; }
    // How many entries a swing with this "max_hit" may use: 1..kCapacity.
    static int32_t usable(int32_t max_hit);

private:
    melee_candidate m_entries[kCapacity];
};

// The angle in degrees at the eye between the points p and end, from the
// three sides of their triangle. The cosine is held to -1..1: rounding can
// push it just past either end, where acos gives NaN.
float cone_angle(const Vector& eye, const Vector& end, const Vector& p);

// The amount of one hit: half the base's size falls off with distance over
// the reach, the other half with the angle beyond `min_angle`; the sign is
// the base's (negative heals or repairs).
float melee_amount(float base, float distance, float reach, float angle, float min_angle, float max_angle);

}  // namespace qm::weapon

class C_BaseWeaponJaw : public c_base_combat_weapon {
public:
    C_BaseWeaponJaw();

    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    // ---- Overrides ----
    const char* GetClassTypeName() const override { return "CBaseWeaponJaw"; }
    const char* GetTypeLabel() const override { return "C_BaseWeaponJaw"; }
    datadesc_t* GetPredictionFieldList() override;
    // Never drawn as a world model: spawns with the no-draw bit.
    void SpawnLocal() override;
    bool IsClientPredicted() const override { return false; }
    bool PutAway(C_BaseCombatWeapon* next) override;
    void ThinkAfterFrame() override;
    void FirePrimary() override { melee_attack(false); }
    void FireSecondary() override {}
    int32_t attack_activity(bool secondary) const override;

    // ---- Added ----
    virtual void reserved_hook() {}
    // The hit entity's impact, unless the trace runs from air into liquid.
    virtual void impact_effect(const TraceResult& trace);
    // True when start lies outside liquid and end inside it.
    virtual bool enters_water(const Vector& start, const Vector& end);
    virtual void melee_attack(bool secondary);
    virtual void on_melee_hit(const TraceResult& trace, int32_t activity, C_BaseEntity* target, float amount,
                              bool secondary);
    // The feedback of a swing that found no target; answers the attack's
    // activity.
    virtual int32_t miss_trace(const Vector& start, const Vector& end, bool secondary);
    virtual void release_grab();
    // The server applies hits and opens attacks; the client has nothing to do.
    virtual void apply_hit(C_BaseEntity* target, bool secondary) {}
    virtual void begin_attack(bool secondary) {}
    // False only while the local player's jaw shows none of the plain attack
    // and miss animations.
    virtual bool attack_activity_check() const;

    // ---- Renderable and networkable ----
    int32_t DrawModel(int32_t flags) override;
    NetClassEntry* GetNetClassEntry() override;
    void OnDataChanged(int32_t updateType) override;

    // A grabbed enemy this far from the owner or farther is let go. The
    // server never sends it; the attack's reach keeps an enemy that is
    // still within a bite.
    float hold_distance() const { return script().primary.melee_radius_damage; }

    const qm::weapon::attack& attack_of(bool secondary) const {
        return secondary ? script().secondary : script().primary;
    }

    bool m_grab_mode = false;      // set by the grab weapon's create functions
    bool m_grab_held = false;      // a grab attack started and attack is still held
    bool m_impact_effects = true;  // false: no impact effects and no hit sound
    EHandle m_grab_enemy;          // received: the enemy a grab jaw holds
};

// The jaw without impact effects or hit sounds; the repair weapons use it.
class C_BaseWeaponJawParticle : public C_BaseWeaponJaw {
public:
    C_BaseWeaponJawParticle() { m_impact_effects = false; }

    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    const char* GetClassTypeName() const override { return "CBaseWeaponJawParticle"; }
    const char* GetTypeLabel() const override { return "C_BaseWeaponJawParticle"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;
};
