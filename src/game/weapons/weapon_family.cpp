// The plain caste weapons: per class its receive table, prediction
// description, create function and load-time registration.
#include "game/weapons/weapon_family.h"

#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/weapons/weapon_registration.h"

// clang-format off
#define QM_DEFINE_WEAPON_MEMBER(Name, Base, BaseTable, map_name) \
    QM_DEFINE_WEAPON_CLASS(Name, Base, BaseTable, map_name, "C_" #Name)
// clang-format on

// clang-format off
QM_DEFINE_WEAPON_MEMBER(WeaponAntWorkerJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_worker_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntWorkerRepair, C_BaseWeaponJawParticle, DT_BaseWeaponJawParticle, "weapon_ant_worker_repair")
QM_DEFINE_WEAPON_MEMBER(WeaponAntSoldierJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_soldier_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntSoldierAcid, C_BaseWeaponAcid, DT_BaseWeaponAcid, "weapon_ant_soldier_acid")
QM_DEFINE_WEAPON_MEMBER(WeaponAntSoldierAcid2, C_BaseWeaponAcid, DT_BaseWeaponAcid, "weapon_ant_soldier_acid2")
QM_DEFINE_WEAPON_MEMBER(WeaponAntSoldierLeg, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_soldier_leg")
QM_DEFINE_WEAPON_MEMBER(WeaponAntMedicJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_medic_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntMedicHeal, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_medic_heal")
QM_DEFINE_WEAPON_MEMBER(WeaponAntFlyingSoldierJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_flying_soldier_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntTelepathJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_telepath_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntHeavyJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_heavy_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntHeavyBash, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_heavy_bash")
QM_DEFINE_WEAPON_MEMBER(WeaponAntQueenJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_ant_queen_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteWorkerJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_worker_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteWorkerRepair, C_BaseWeaponJawParticle, DT_BaseWeaponJawParticle, "weapon_termite_worker_repair")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteSoldierJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_soldier_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteSoldierAcid, C_BaseWeaponAcid, DT_BaseWeaponAcid, "weapon_termite_soldier_acid")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteSoldierGrab, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_soldier_grab")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteMedicJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_medic_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteMedicHeal, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_medic_heal")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteFlyingSoldierJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_flying_soldier_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteBerserkerJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_berserker_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteHeavyJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_heavy_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteHeavyBash, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_heavy_bash")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteQueenJaw, C_BaseWeaponJaw, DT_BaseWeaponJaw, "weapon_termite_queen_jaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntWorkerPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_ant_worker_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntSoldierPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_ant_soldier_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntMedicPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_ant_medic_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntFlyingSoldierPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_ant_flying_soldier_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntTelepathPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_ant_telepath_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntHeavyPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_ant_heavy_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponAntQueenPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_ant_queen_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteWorkerPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_termite_worker_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteSoldierPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_termite_soldier_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteMedicPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_termite_medic_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteFlyingSoldierPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_termite_flying_soldier_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteBerserkerPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_termite_berserker_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteHeavyPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_termite_heavy_physjaw")
QM_DEFINE_WEAPON_MEMBER(WeaponTermiteQueenPhysJaw, C_WeaponPhysCannon, DT_WeaponPhysCannon, "weapon_termite_queen_physjaw")
// clang-format on

#undef QM_DEFINE_WEAPON_MEMBER
