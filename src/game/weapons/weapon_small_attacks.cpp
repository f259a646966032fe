// The excrement, secretion, vomit and burrow weapons: tables and
// registrations, and their attacks.
#include "game/weapons/weapon_small_attacks.h"

#include "engine/globals.h"
#include "entities/networkedfactory.h"
#include "frame/cliententitylist.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/player/qm_player.h"
#include "game/weapons/c_base_weapon_acid.h"
#include "game/weapons/weapon_registration.h"

// clang-format off
#define QM_DEFINE_SMALL_ATTACK(Name, map_name) \
    QM_DEFINE_WEAPON_CLASS(Name, c_base_combat_weapon, DT_base_combat_weapon, map_name, "C" #Name)
// clang-format on

// The vomit's registration is also the precache its level needs.
QM_DEFINE_SMALL_ATTACK(WeaponAntWorkerPoop, "weapon_ant_worker_poop")
QM_DEFINE_SMALL_ATTACK(WeaponTermiteSoldierSecretion, "weapon_termite_soldier_secretion")
QM_DEFINE_SMALL_ATTACK(WeaponTermiteWorkerVomit, "weapon_termite_worker_vomit")
QM_DEFINE_SMALL_ATTACK(WeaponTermiteWorkerBurrow, "weapon_termite_worker_burrow")

void C_WeaponAntWorkerPoop::FirePrimary() {
    c_qm_player* owner = player_owner();
    // The attack needs an entity under the owner's feet; in mid-air it ends here without sound,
    // animation or delay.
    if (!owner || !ClientEntityList().BaseEntityFromHandle(owner->m_hGroundEntity)) return;
    const qm::weapon::attack& primary = script().primary;
    // Asked last, so an attack refused for lack of ground never reaches the stamina call. A
    // refusal here leaves the attack times untouched, and the next call may try again.
    if (!owner->use_stamina(primary.stamina, false)) return;
    play_sound(primary.sound(qm::weapon::sound_swing), 0.0f);
    PlayActivity(qm::weapon::ACT_VM_POOP);
    // Both attacks wait for the animation, and FireInterval is not consulted: at time 20 with a
    // sequence of 1.5 seconds, both are ready at 21.5.
    const float ready = engineglobals::Now() + SequenceDuration(GetSequence());
    m_flNextPrimaryAttack = ready;
    m_flNextSecondaryAttack = ready;
}

namespace qm::weapon {

// Shared by two weapons that have only the base class in common, hence a free function. It checks
// neither owner nor stamina. The activity must start before the sequence length is read for the
// secondary delay.
void spit_attack(c_base_combat_weapon& weapon) {
    weapon.play_sound(weapon.script().primary.sound(sound_shoot), 0.0f);
    weapon.PlayActivity(ACT_VM_SHOOT_ACID);
    const float now = engineglobals::Now();
    weapon.m_flNextPrimaryAttack = now + weapon.FireInterval();
    weapon.m_flNextSecondaryAttack = now + weapon.SequenceDuration(weapon.GetSequence());
}

}  // namespace qm::weapon

void C_WeaponTermiteSoldierSecretion::FirePrimary() { qm::weapon::spit_attack(*this); }
void C_WeaponTermiteWorkerVomit::FirePrimary() { qm::weapon::spit_attack(*this); }

#undef QM_DEFINE_SMALL_ATTACK
