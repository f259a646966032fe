// The heavy rush: its table and registrations, the held rush and put-away.
#include "game/weapons/weapon_heavy_rush.h"

#include <cstddef>

#include "engine/globals.h"
#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/player/qm_player.h"
#include "game/weapons/weapon_registration.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_WeaponAntHeavyRush)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseWeaponJaw::g_RecvTable),
    NetProp_Int("m_rush", static_cast<int32_t>(offsetof(C_WeaponAntHeavyRush, m_rush)), 4),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

        namespace {

    // Registers the ant rush with its receive table; the termite class inherits create_networked
    // and GetNetClassEntry, so both answer with this entry.
    qm::weapon::family_registration<C_WeaponAntHeavyRush> g_AntRushRegistration(
        "weapon_ant_heavy_rush", "CWeaponAntHeavyRush", "CWeaponAntHeavyRush",
        &DT_WeaponAntHeavyRush::g_RecvTable);
    // No table and no networked class: the server sends the termite rush as the
    // ant's, so the engine never asks for it by class.
    qm::weapon::map_registration<C_WeaponTermiteHeavyRush> g_TermiteRushRegistration(
        "weapon_termite_heavy_rush", "CWeaponTermiteHeavyRush");

}  // namespace

IClientNetworkable* C_WeaponAntHeavyRush::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_WeaponAntHeavyRush>(entityIndex, serial);
}

NetClassEntry* C_WeaponAntHeavyRush::GetNetClassEntry() { return g_AntRushRegistration.net_class(); }

datadesc_t* C_WeaponAntHeavyRush::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CWeaponAntHeavyRush", C_BaseWeaponJaw::GetPredictionFieldList());
    return &s_Desc;
}

// Chains to the ant rush's description, which in turn chains to the jaw's, so the fields of both
// bases are reached through this one.
datadesc_t* C_WeaponTermiteHeavyRush::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CWeaponTermiteHeavyRush", C_WeaponAntHeavyRush::GetPredictionFieldList());
    return &s_Desc;
}

// The work sits in rush_step so that its early returns cannot skip the pop; each push of bone
// access needs its matching pop.
void C_WeaponAntHeavyRush::ThinkAfterFrame() {
    c_qm_player* owner = player_owner();
    if (!owner) return;
    C_BaseAnimating::PushBoneAccess(true, false, "C_WeaponAntHeavyRush::ThinkAfterFrame");
    rush_step(owner);
    C_BaseAnimating::PopBoneAccess("C_WeaponAntHeavyRush::ThinkAfterFrame");
}

void C_WeaponAntHeavyRush::rush_step(c_qm_player* owner) {
    const qm::weapon::attack& primary = script().primary;
    const bool held = (owner->m_nButtons & WEAPON_BTN_ATTACK) != 0;
    // The button is tested first, so no drain is asked for while attack is up. The drain scales
    // with frame time: 30 per second over a 0.02 second frame asks for 0.6.
    if (!held || !owner->use_stamina(primary.stamina_per_second * engineglobals::FrameTime(), false)) {
        m_rush = 0;
        RunIdle();
        return;
    }
    // Entered only while no rush runs, so the stamina threshold and the charge sound apply to the
    // start and not to every frame of a held rush.
    if (m_rush == 0) {
        // One swing's worth is not enough to start on.
        if (owner->m_stamina <= primary.stamina) {
            RunIdle();
            return;
        }
        m_rush = 1;
        play_sound(primary.sound(qm::weapon::sound_charge), 0.0f);
    }
    // A swing is paid for on top of the running drain. The time test comes first, so its price is
    // asked for only when a swing is due; if it cannot be paid, the rush goes on without swinging.
    if (m_flNextPrimaryAttack <= engineglobals::Now() && owner->use_stamina(primary.stamina, false))
        FirePrimary();
}

bool C_WeaponAntHeavyRush::PutAway(C_BaseCombatWeapon* next) {
    if (c_qm_player* owner = player_owner(); owner && (owner->m_status2 & kStatusDoubleSpeed)) {
        m_rush = 0;
        // Clears this one bit and leaves the owner's other status bits alone: 0x7 becomes 0x5.
        owner->m_status2 &= ~kStatusDoubleSpeed;
    }
    return C_BaseWeaponJaw::PutAway(next);
}
