// The ant worker's sensor. So far only what the worker's screen effects
// read of it: whether the server has its vision switched on. Pointing the
// antennae and paying the stamina come with the weapon's own handling.
#pragma once
#include <cstdint>

#include "game/weapons/c_base_combat_weapon.h"

DECLARE_NET_RECV_TABLE(DT_WeaponAntWorkerSensor)

class C_WeaponAntWorkerSensor : public c_base_combat_weapon {
public:
    C_WeaponAntWorkerSensor();

    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    const char* GetClassTypeName() const override { return "CWeaponAntWorkerSensor"; }
    const char* GetTypeLabel() const override { return "C_WeaponAntWorkerSensor"; }
    NetClassEntry* GetNetClassEntry() override;
    int32_t weapon_id() const override { return 4; }

    // Received: not 0 while the sensor vision is on.
    int32_t m_active = 0;
};
