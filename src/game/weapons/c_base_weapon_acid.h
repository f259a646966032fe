// The soldiers' acid weapons. A script either fires a plain shot at the
// attack's refire time or, with the primary's "charge_hold_release" set,
// charges while attack is held, then holds the charge while stamina drains,
// and lets the acid go when the button is released or the hold runs out.
// The projectile comes from the server; this class carries the phases, the
// view-model animations, the sounds and the refire times.
//
// Acids are not predicted, so while playing the charge times arrive through
// the receive table and only take-out and put-away run here.
#pragma once
#include <cstdint>

#include "game/weapons/c_base_combat_weapon.h"

DECLARE_NET_RECV_TABLE(DT_BaseWeaponAcid)

namespace qm::weapon {

constexpr int32_t ACT_VM_SHOOT_ACID = 1113;
constexpr int32_t ACT_VM_CHARGE = 1114;
constexpr int32_t ACT_VM_HOLD = 1115;
constexpr int32_t ACT_VM_RELEASE = 1116;

// m_hold_timeout exactly this: the hold lasts until the button is let go.
constexpr float kHoldWithoutLimit = 1.0f;

}  // namespace qm::weapon

class C_BaseWeaponAcid : public c_base_combat_weapon {
public:
    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    // ---- Overrides ----
    const char* GetClassTypeName() const override { return "CBaseWeaponAcid"; }
    const char* GetTypeLabel() const override { return "C_BaseWeaponAcid"; }
    datadesc_t* GetPredictionFieldList() override;
    bool IsClientPredicted() const override { return false; }
    bool TakeOut() override;
    bool PutAway(C_BaseCombatWeapon* next) override;
    void ThinkAfterFrame() override;
    // A charge still running is released instead of idling.
    void RunIdle() override;
    void FirePrimary() override { shoot(false); }
    NetClassEntry* GetNetClassEntry() override;

    // ---- Added ----
    // Which acid this is; the argument is not looked at.
    virtual int32_t acid_kind(int32_t unused) const { return 0; }

    // A plain shot of the attack.
    void shoot(bool secondary);
    // One frame of a held charge-mode attack: starts the charge, then moves
    // into the hold and drains stamina for it.
    void charge_step(bool secondary);
    // Lets the charged acid go.
    void release_acid();

    const qm::weapon::attack& attack_of(bool secondary) const {
        return secondary ? script().secondary : script().primary;
    }

    // Seconds of game time.
    float m_last_charge_update = 0.0f;  // the hold's stamina drain runs from here
    float m_charge_begin = 0.0f;        // received; 0 when no charge runs
    float m_charge_timeout = 0.0f;      // end of the charge phase; 0 = not charging
    float m_hold_timeout = 0.0f;        // 0 = no hold yet; kHoldWithoutLimit; else end of the hold
};
