// The ant worker's sensor. While attack is held the worker's antennae point
// toward the nearest living enemy player or character within 2500 units:
// every half second the sensor pays half a second of the primary attack's
// "stamina_per_second", looks, and plays the view-model activity of the
// direction from the eye that leads nearest to the target. Nothing is fired.
// The server switches the sensor vision on through m_active, which the
// worker's screen effects read.
#pragma once
#include <cstdint>

#include "game/weapons/c_base_combat_weapon.h"

DECLARE_NET_RECV_TABLE(DT_WeaponAntWorkerSensor)

struct Vector;

namespace qm::weapon {

constexpr int32_t ACT_VM_LEFT = 1123;
constexpr int32_t ACT_VM_RIGHT = 1124;
constexpr int32_t ACT_VM_TOP = 1125;
constexpr int32_t ACT_VM_BOTTOM = 1126;
constexpr int32_t ACT_VM_TOP_LEFT = 1127;
constexpr int32_t ACT_VM_TOP_RIGHT = 1128;
constexpr int32_t ACT_VM_BOTTOM_LEFT = 1129;
constexpr int32_t ACT_VM_BOTTOM_RIGHT = 1130;
constexpr int32_t ACT_VM_MIDDLE = 1131;

// The direction code (0 middle, 1..8) toward `target` from `eye` with the
// eye's `right` and `up`: of the eight points ten units off the eye, tested
// in code order, the last one at most as far from the target as the
// nearest so far.
int32_t sensor_direction(const Vector& eye, const Vector& right, const Vector& up, const Vector& target);
// The view-model activity of a direction code; ACT_VM_MIDDLE for any
// other number.
int32_t sensor_activity(int32_t direction);

}  // namespace qm::weapon

class C_WeaponAntWorkerSensor : public c_base_combat_weapon {
public:
    // The sensor pays by the second, not per attack.
    C_WeaponAntWorkerSensor() { m_costs_stamina = false; }

    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial);

    const char* GetClassTypeName() const override { return "CWeaponAntWorkerSensor"; }
    const char* GetTypeLabel() const override { return "C_WeaponAntWorkerSensor"; }
    datadesc_t* GetPredictionFieldList() override;
    NetClassEntry* GetNetClassEntry() override;
    int32_t weapon_id() const override { return 4; }

    bool PutAway(C_BaseCombatWeapon* next) override;
    void ThinkAfterFrame() override;

    // Units: a target this far from the eye or farther is not sensed.
    static constexpr float kRange = 2500.0f;
    // Seconds between two looks; each pays this share of a second's drain.
    static constexpr float kSenseInterval = 0.5f;

    float m_next_sense = 0.0f;  // game time of the next look
    int32_t m_active = 0;       // received: not 0 while the sensor vision is on

private:
    void sense(class c_qm_player* owner);
};
