// The caste weapons of the ants and termites that add nothing to their base
// but names, an identifier and a script: the plain jaws, the repair jaws,
// the grab jaw, the acids and the physics jaws. Each is a class of its own, created by the
// engine through its networked class or by its map class name; the
// weapons with behaviour of their own (rush, spawn, excrement, secretion,
// vomit, burrow, sensor) have their own files. Wasps carry no weapon class.
//
// Names follow one rule: map class name "weapon_<team>_<caste>_<kind>";
// class "C_Weapon<Team><Caste><Kind>", which is also the class name, the
// type name and the prediction description's name; server class
// "CWeapon<Team><Caste><Kind>"; receive table "DT_Weapon<Team><Caste><Kind>",
// holding only "baseclass".
#pragma once
#include <cstdint>

#include "game/weapons/c_base_weapon_acid.h"
#include "game/weapons/c_base_weapon_jaw.h"
#include "game/weapons/weapon_physcannon.h"

// One plain member: the class over `Base` with identifier `id`. Anything
// after the identifier is added to the class body.
#define QM_WEAPON_MEMBER(Name, Base, id, ...)                                             \
    DECLARE_NET_RECV_TABLE(DT_##Name)                                                     \
    class C_##Name : public Base {                                                        \
    public:                                                                               \
        static IClientNetworkable* create_networked(int32_t entityIndex, int32_t serial); \
        const char* GetClassTypeName() const override { return "C_" #Name; }              \
        const char* GetTypeLabel() const override { return "C_" #Name; }                  \
        datadesc_t* GetPredictionFieldList() override;                                    \
        NetClassEntry* GetNetClassEntry() override;                                       \
        int32_t weapon_id() const override { return id; }                                 \
        __VA_ARGS__                                                                       \
    };

// The repair jaws answer one activity for attacking and for missing.
#define QM_REPAIR_ACTIVITIES                                                           \
    int32_t attack_activity(bool) const override { return qm::weapon::ACT_VM_REPAIR; } \
    int32_t miss_activity(bool) const override { return qm::weapon::ACT_VM_REPAIR; }

#define QM_ACID_KIND(kind) \
    int32_t acid_kind(int32_t) const override { return kind; }

// clang-format off
QM_WEAPON_MEMBER(WeaponAntWorkerJaw, C_BaseWeaponJaw, 2)
QM_WEAPON_MEMBER(WeaponAntWorkerRepair, C_BaseWeaponJawParticle, 3, QM_REPAIR_ACTIVITIES)
QM_WEAPON_MEMBER(WeaponAntSoldierJaw, C_BaseWeaponJaw, 7)
QM_WEAPON_MEMBER(WeaponAntSoldierAcid, C_BaseWeaponAcid, 8, QM_ACID_KIND(2))
QM_WEAPON_MEMBER(WeaponAntSoldierAcid2, C_BaseWeaponAcid, 9, QM_ACID_KIND(3))
QM_WEAPON_MEMBER(WeaponAntSoldierLeg, C_BaseWeaponJaw, 10)
QM_WEAPON_MEMBER(WeaponAntMedicJaw, C_BaseWeaponJaw, 12)
QM_WEAPON_MEMBER(WeaponAntMedicHeal, C_BaseWeaponJaw, 13)
QM_WEAPON_MEMBER(WeaponAntFlyingSoldierJaw, C_BaseWeaponJaw, 15)
QM_WEAPON_MEMBER(WeaponAntTelepathJaw, C_BaseWeaponJaw, 17)
QM_WEAPON_MEMBER(WeaponAntHeavyJaw, C_BaseWeaponJaw, 19)
QM_WEAPON_MEMBER(WeaponAntHeavyBash, C_BaseWeaponJaw, 21)
QM_WEAPON_MEMBER(WeaponAntQueenJaw, C_BaseWeaponJaw, 23)
QM_WEAPON_MEMBER(WeaponTermiteWorkerJaw, C_BaseWeaponJaw, 26)
QM_WEAPON_MEMBER(WeaponTermiteWorkerRepair, C_BaseWeaponJawParticle, 27, QM_REPAIR_ACTIVITIES)
QM_WEAPON_MEMBER(WeaponTermiteSoldierJaw, C_BaseWeaponJaw, 31)
QM_WEAPON_MEMBER(WeaponTermiteSoldierAcid, C_BaseWeaponAcid, 32, QM_ACID_KIND(4))
QM_WEAPON_MEMBER(WeaponTermiteSoldierGrab, C_BaseWeaponJaw, 34, C_WeaponTermiteSoldierGrab() { m_grab_mode = true; })
QM_WEAPON_MEMBER(WeaponTermiteMedicJaw, C_BaseWeaponJaw, 36)
QM_WEAPON_MEMBER(WeaponTermiteMedicHeal, C_BaseWeaponJaw, 37)
QM_WEAPON_MEMBER(WeaponTermiteFlyingSoldierJaw, C_BaseWeaponJaw, 39)
QM_WEAPON_MEMBER(WeaponTermiteBerserkerJaw, C_BaseWeaponJaw, 41)
QM_WEAPON_MEMBER(WeaponTermiteHeavyJaw, C_BaseWeaponJaw, 43)
QM_WEAPON_MEMBER(WeaponTermiteHeavyBash, C_BaseWeaponJaw, 45)
QM_WEAPON_MEMBER(WeaponTermiteQueenJaw, C_BaseWeaponJaw, 47)
QM_WEAPON_MEMBER(WeaponAntWorkerPhysJaw, C_WeaponPhysCannon, 6)
QM_WEAPON_MEMBER(WeaponAntSoldierPhysJaw, C_WeaponPhysCannon, 11)
QM_WEAPON_MEMBER(WeaponAntMedicPhysJaw, C_WeaponPhysCannon, 14)
QM_WEAPON_MEMBER(WeaponAntFlyingSoldierPhysJaw, C_WeaponPhysCannon, 16)
QM_WEAPON_MEMBER(WeaponAntTelepathPhysJaw, C_WeaponPhysCannon, 18)
QM_WEAPON_MEMBER(WeaponAntHeavyPhysJaw, C_WeaponPhysCannon, 22)
QM_WEAPON_MEMBER(WeaponAntQueenPhysJaw, C_WeaponPhysCannon, 25)
QM_WEAPON_MEMBER(WeaponTermiteWorkerPhysJaw, C_WeaponPhysCannon, 30)
QM_WEAPON_MEMBER(WeaponTermiteSoldierPhysJaw, C_WeaponPhysCannon, 35)
QM_WEAPON_MEMBER(WeaponTermiteMedicPhysJaw, C_WeaponPhysCannon, 38)
QM_WEAPON_MEMBER(WeaponTermiteFlyingSoldierPhysJaw, C_WeaponPhysCannon, 40)
QM_WEAPON_MEMBER(WeaponTermiteBerserkerPhysJaw, C_WeaponPhysCannon, 42)
QM_WEAPON_MEMBER(WeaponTermiteHeavyPhysJaw, C_WeaponPhysCannon, 46)
QM_WEAPON_MEMBER(WeaponTermiteQueenPhysJaw, C_WeaponPhysCannon, 49)
// clang-format on
