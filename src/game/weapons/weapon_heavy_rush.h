// The heavy soldier's rush: a jaw whose swing is kept up while attack is
// held and the owner can pay a drain by the second. The rush starts only
// with more stamina than one swing costs, swings with "ACT_VM_BITE2"
// without restarting the animation, and ends when the button is let go,
// the drain cannot be paid or the weapon is put away. The termite rush is
// the ant's under another map class name; the server networks both as the
// ant rush.
#pragma once
#include <cstdint>

#include "game/weapons/c_base_weapon_jaw.h"

DECLARE_NET_RECV_TABLE(DT_WeaponAntHeavyRush)

class c_qm_player;

class C_WeaponAntHeavyRush : public C_BaseWeaponJaw {
public:
    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    const char* GetClassTypeName() const override { return "CWeaponAntHeavyRush"; }
    const char* GetTypeLabel() const override { return "C_WeaponAntHeavyRush"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;
    int32_t weapon_id() const override { return 20; }

    // Runs only when called directly: jaws are not predicted.
    void ThinkAfterFrame() override;
    // Ends the rush and the double speed it gave the owner.
    bool PutAway(C_BaseCombatWeapon* next) override;
    int32_t attack_activity(bool) const override { return qm::weapon::ACT_VM_BITE2; }

    // The m_status2 bit of the rush's double speed.
    static constexpr int32_t kStatusDoubleSpeed = 0x2;

    int32_t m_rush = 0;  // received; 1 while the rush runs

private:
    void rush_step(c_qm_player* owner);
};

class C_WeaponTermiteHeavyRush : public C_WeaponAntHeavyRush {
public:
    const char* GetClassTypeName() const override { return "CWeaponTermiteHeavyRush"; }
    datadesc_t* GetPredictionFieldList() override;
    int32_t weapon_id() const override { return 44; }
};
