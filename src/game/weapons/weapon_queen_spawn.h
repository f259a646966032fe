// The queen's spawn weapon. Taking it out shows the HUD elements the laying
// needs and swings the camera behind the queen; its attack checks the nest
// site and the eight directions around it and plays "swing" when the
// laying can go ahead, "miss" when it cannot. The laying itself is the
// server's. The termite queen's weapon is the ant's under other names.
#pragma once
#include <cstdint>

#include "game/weapons/c_base_combat_weapon.h"

DECLARE_NET_RECV_TABLE(DT_WeaponAntQueenSpawn)
DECLARE_NET_RECV_TABLE(DT_WeaponTermiteQueenSpawn)

class C_WeaponAntQueenSpawn : public c_base_combat_weapon {
public:
    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    const char* GetClassTypeName() const override { return "CWeaponAntQueenSpawn"; }
    const char* GetTypeLabel() const override { return "C_WeaponAntQueenSpawn"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;
    int32_t weapon_id() const override { return 24; }

    bool TakeOut() override;
    bool PutAway(C_BaseCombatWeapon* next) override;
    void FirePrimary() override;

    // The HUD-hide bit of the elements only the laying queen sees.
    static constexpr int32_t kHideLayingHud = 0x800;
    // Directions the nest checks look along, 0..7.
    static constexpr int32_t kNestDirections = 8;
};

class C_WeaponTermiteQueenSpawn : public C_WeaponAntQueenSpawn {
public:
    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    const char* GetClassTypeName() const override { return "CWeaponTermiteQueenSpawn"; }
    const char* GetTypeLabel() const override { return "C_WeaponTermiteQueenSpawn"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;
    int32_t weapon_id() const override { return 48; }
};
