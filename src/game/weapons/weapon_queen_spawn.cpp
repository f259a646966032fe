// The queen's spawn weapon: tables and registrations, take-out and
// put-away with the HUD bit and the camera, and the laying attack.
#include "game/weapons/weapon_queen_spawn.h"

#include "engine/globals.h"
#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/viewclient.h"
#include "game/player/qm_player.h"
#include "game/weapons/weapon_registration.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_WeaponAntQueenSpawn)
    NetProp_DataTable("baseclass", 0, 0, &DT_base_combat_weapon::g_RecvTable),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_WeaponTermiteQueenSpawn)
    NetProp_DataTable("baseclass", 0, 0, &DT_WeaponAntQueenSpawn::g_RecvTable),
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    // Both registrations take the address of a receive table defined above them, so they must stay
    // below the tables. Each class is filed under its own map name, and the termite's table nests
    // the ant's.
    qm::weapon::family_registration<C_WeaponAntQueenSpawn> g_AntSpawnRegistration(
        "weapon_ant_queen_spawn", "CWeaponAntQueenSpawn", "CWeaponAntQueenSpawn",
        &DT_WeaponAntQueenSpawn::g_RecvTable);
    qm::weapon::family_registration<C_WeaponTermiteQueenSpawn> g_TermiteSpawnRegistration(
        "weapon_termite_queen_spawn", "CWeaponTermiteQueenSpawn", "CWeaponTermiteQueenSpawn",
        &DT_WeaponTermiteQueenSpawn::g_RecvTable);

}  // namespace

IClientNetworkable* C_WeaponAntQueenSpawn::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_WeaponAntQueenSpawn>(entityIndex, serial);
}

IClientNetworkable* C_WeaponTermiteQueenSpawn::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_WeaponTermiteQueenSpawn>(entityIndex, serial);
}

NetClassEntry* C_WeaponAntQueenSpawn::GetNetClassEntry() { return g_AntSpawnRegistration.net_class(); }
NetClassEntry* C_WeaponTermiteQueenSpawn::GetNetClassEntry() {
    return g_TermiteSpawnRegistration.net_class();
}

// No fields of its own: the one entry is empty, and the description just links to the base
// weapon's.
datadesc_t* C_WeaponAntQueenSpawn::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CWeaponAntQueenSpawn", c_base_combat_weapon::GetPredictionFieldList());
    return &s_Desc;
}

// Chains to the ant queen's description rather than straight to the base weapon's, following the
// class hierarchy.
datadesc_t* C_WeaponTermiteQueenSpawn::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CWeaponTermiteQueenSpawn", C_WeaponAntQueenSpawn::GetPredictionFieldList());
    return &s_Desc;
}

bool C_WeaponAntQueenSpawn::TakeOut() {
    if (c_qm_player* owner = player_owner()) {
        // Clears just this bit and keeps other reasons for hiding: 0x808 becomes 0x008. PutAway
        // sets the same bit again.
        owner->m_Local.m_iHideHUD &= ~kHideLayingHud;
        // A queen already seen from behind keeps her camera as it is.
        if (!C_BasePlayer::InputInThirdPerson()) ViewClient().CameraToThirdPerson();
    }
    return c_base_combat_weapon::TakeOut();
}

// The counterpart of TakeOut for the HUD only; the camera is not switched back here.
bool C_WeaponAntQueenSpawn::PutAway(C_BaseCombatWeapon* next) {
    if (c_qm_player* owner = player_owner()) owner->m_Local.m_iHideHUD |= kHideLayingHud;
    return c_base_combat_weapon::PutAway(next);
}

void C_WeaponAntQueenSpawn::FirePrimary() {
    c_qm_player* owner = player_owner();
    // The site is tested first, and the loop runs only while everything so far is clear. If
    // direction 3 is blocked, 4 to 7 are not tested; if the site itself is refused, no direction
    // is.
    bool clear = qm::player::nest_site_allowed(owner);
    for (int32_t direction = 0; clear && direction < kNestDirections; ++direction)
        clear = qm::player::nest_direction_clear(direction, owner);
    const qm::weapon::attack& primary = script().primary;
    // The result of the checks picks the sound and nothing more. Animation and delays are the same
    // for a refused laying.
    play_sound(primary.sound(clear ? qm::weapon::sound_swing : qm::weapon::sound_miss), 0.0f);
    PlayActivity(qm::weapon::ACT_VM_BITE);
    const float now = engineglobals::Now();
    // PlayActivity comes before this so that GetSequence gives the sequence now playing. The
    // primary attack waits for the script's interval, the secondary for the animation: at time 10
    // with an interval of 2 and a sequence of 1.5 seconds, they are ready at 12 and 11.5.
    m_flNextPrimaryAttack = now + FireInterval();
    m_flNextSecondaryAttack = now + SequenceDuration(GetSequence());
}
