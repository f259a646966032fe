// Four caste weapons over the weapon base with one small attack each (or,
// for the burrow, none): the ant worker's excrement, the termite soldier's
// secretion, the termite worker's vomit and its burrow weapon. The
// excrement pays its own stamina and only on the ground; the burrow never
// attacks on the client, since burrowing follows the player's state.
#pragma once
#include <cstdint>

#include "game/weapons/c_base_combat_weapon.h"

DECLARE_NET_RECV_TABLE(DT_WeaponAntWorkerPoop)
DECLARE_NET_RECV_TABLE(DT_WeaponTermiteSoldierSecretion)
DECLARE_NET_RECV_TABLE(DT_WeaponTermiteWorkerVomit)
DECLARE_NET_RECV_TABLE(DT_WeaponTermiteWorkerBurrow)

namespace qm::weapon {

constexpr int32_t ACT_VM_POOP = 1119;

}  // namespace qm::weapon

// The names, description and record every one of the four declares.
#define QM_SMALL_ATTACK_NAMES(Name, id)                                               \
    static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial); \
    const char* GetClassTypeName() const override { return "C" #Name; }               \
    const char* GetTypeLabel() const override { return "C_" #Name; }                  \
    datadesc_t* GetPredictionFieldList() override;                                    \
    NetClassEntry* GetNetClassEntry() override;                                       \
    int32_t weapon_id() const override { return id; }

class C_WeaponAntWorkerPoop : public c_base_combat_weapon {
public:
    // The attack pays for itself, on the ground only.
    C_WeaponAntWorkerPoop() { m_costs_stamina = false; }
    QM_SMALL_ATTACK_NAMES(WeaponAntWorkerPoop, 5)
    void FirePrimary() override;
};

// The secretion and the vomit spit alike; the base's handling pays.
class C_WeaponTermiteSoldierSecretion : public c_base_combat_weapon {
public:
    QM_SMALL_ATTACK_NAMES(WeaponTermiteSoldierSecretion, 33)
    void FirePrimary() override;
};

class C_WeaponTermiteWorkerVomit : public c_base_combat_weapon {
public:
    QM_SMALL_ATTACK_NAMES(WeaponTermiteWorkerVomit, 29)
    void FirePrimary() override;
};

class C_WeaponTermiteWorkerBurrow : public c_base_combat_weapon {
public:
    C_WeaponTermiteWorkerBurrow() { m_costs_stamina = false; }
    QM_SMALL_ATTACK_NAMES(WeaponTermiteWorkerBurrow, 28)
    // Nothing: the client never predicts a burrow.
    void ThinkAfterFrame() override {}
};

namespace qm::weapon {

// The spit of the secretion and the vomit: the "shoot" sound, the acid
// animation and the two refire times.
void spit_attack(c_base_combat_weapon& weapon);

}  // namespace qm::weapon
