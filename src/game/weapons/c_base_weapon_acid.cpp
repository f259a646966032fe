// The acid weapons: receive table and class record, plain shots, and the
// charge, hold and release of a charge-mode attack.
#include "game/weapons/c_base_weapon_acid.h"

#include <algorithm>
#include <cstddef>

#include "engine/globals.h"
#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/player/qm_player.h"

namespace {

// While a charge is held the attack is looked at again this often.
constexpr float kChargeStepInterval = 0.1f;
// The charge and hold animations last until something else is played.
constexpr float kChargeIdleDelay = 120.0f;

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The offset is taken inside this class, not the weapon base, so the table below writes to the
// acid's own members. The macro is undefined again after the table.
#define QM_FIELD(field) static_cast<int32_t>(offsetof(C_BaseWeaponAcid, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseWeaponAcid)
    NetProp_DataTable("baseclass", 0, 0, &DT_base_combat_weapon::g_RecvTable),
    NetProp_Float("m_charge_begin", QM_FIELD(m_charge_begin), 4, 0, NetProxy_CopyInt32),
    NetProp_Float("m_charge_timeout", QM_FIELD(m_charge_timeout), 4, 0, NetProxy_CopyInt32),
    NetProp_Float("m_hold_timeout", QM_FIELD(m_hold_timeout), 4, 0, NetProxy_CopyInt32),
END_NET_RECV_TABLE()
#undef QM_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_BaseWeaponAcidClass("CBaseWeaponAcid", &C_BaseWeaponAcid::create_networked, nullptr,
                                    &DT_BaseWeaponAcid::g_RecvTable);
}  // namespace
// clang-format on

NetClassEntry* C_BaseWeaponAcid::GetNetClassEntry() { return &g_BaseWeaponAcidClass; }

// The list adds no field of its own and chains to the game's weapon base, which in turn chains to
// the shared one.
datadesc_t* C_BaseWeaponAcid::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CBaseWeaponAcid", c_base_combat_weapon::GetPredictionFieldList());
    return &s_Desc;
}

IClientNetworkable* C_BaseWeaponAcid::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseWeaponAcid>(entityIndex, serial);
}

// ---------------------------------------------------------------------------
// Taking out and putting away: the timers go without a release.

bool C_BaseWeaponAcid::TakeOut() {
    // The times are cleared before the base takes the weapon out. A charge end left above zero
    // would make the next RunIdle release a charge that was not started.
    m_charge_begin = m_hold_timeout = m_charge_timeout = 0.0f;
    return c_base_combat_weapon::TakeOut();
}

bool C_BaseWeaponAcid::PutAway(C_BaseCombatWeapon* next) {
    // With the charge end at zero, an idle that runs during or after the put-away takes the base's
    // path and lets no acid go.
    m_charge_begin = m_hold_timeout = m_charge_timeout = 0.0f;
    return c_base_combat_weapon::PutAway(next);
}

// ---------------------------------------------------------------------------
// Firing

void C_BaseWeaponAcid::shoot(bool secondary) {
    // Without the game's player as owner nothing changes, not even the timers.
    if (!player_owner()) return;
    const qm::weapon::attack& attack = attack_of(secondary);
    const float now = engineglobals::Now();
    m_charge_begin = m_hold_timeout = m_charge_timeout = 0.0f;
    (secondary ? m_flNextSecondaryAttack : m_flNextPrimaryAttack) = now + attack.cycle_time;
    PlayActivity(qm::weapon::ACT_VM_SHOOT_ACID);
    // The length is read after PlayActivity so that it belongs to the shot's animation. With a
    // cycle time of 0.5 and a sequence of 0.8 seconds, the next shot is due after 0.5 but idling
    // waits 0.8.
    SetIdleTime(now + std::max(SequenceDuration(GetSequence()), attack.cycle_time));
    play_sound(attack.sound(qm::weapon::sound_shoot), 0.0f);
}

// Each call does one step, and the times tell it which phase it is in. If a 1.5 second charge
// starts at 10.0, the charge ends at 11.5 and steps up to then only move the next look. A step at
// 11.6 starts the hold, and with a hold time of 2 the first step after 13.6 releases it.
void C_BaseWeaponAcid::charge_step(bool secondary) {
    c_qm_player* owner = player_owner();
    if (!owner) return;
    const qm::weapon::attack& attack = attack_of(secondary);
    const float now = engineglobals::Now();
    (secondary ? m_flNextSecondaryAttack : m_flNextPrimaryAttack) = now + kChargeStepInterval;
    // Comparing a float with zero exactly is sound here, because "not charging" is stored as a
    // literal zero and not computed.
    if (m_charge_timeout == 0.0f) {
        // Partial payment: the handling before the step already decided.
        owner->use_stamina(attack.stamina, true);
        m_hold_timeout = 0.0f;
        PlayActivity(qm::weapon::ACT_VM_CHARGE);
        SetIdleTime(now + kChargeIdleDelay);
        m_charge_begin = now;
        // The charge phase lasts as long as the animation just started, so the length must be read
        // after PlayActivity.
        const float duration = SequenceDuration(GetSequence());
        m_charge_timeout = now + duration;
        play_sound(attack.sound(qm::weapon::sound_charge), duration);
    } else if (m_charge_timeout < now) {
        // A dry owner keeps holding: the payment only empties the stamina.
        owner->use_stamina((now - m_last_charge_update) * attack.stamina_per_second, true);
        if (m_hold_timeout == 0.0f) {
            // A hold time of 0 in the script means no limit. It cannot be stored as 0, which
            // already means that no hold has begun, so the marker value 1 is used.
            m_hold_timeout =
                attack.hold_time == 0.0f ? qm::weapon::kHoldWithoutLimit : now + attack.hold_time;
            PlayActivity(qm::weapon::ACT_VM_HOLD);
            SetIdleTime(now + kChargeIdleDelay);
            play_sound(attack.sound(qm::weapon::sound_charge), attack.hold_time);
        }
        // The first comparison keeps the unlimited marker from being taken for an end time that
        // has long passed.
        if (m_hold_timeout > qm::weapon::kHoldWithoutLimit && m_hold_timeout < now) release_acid();
    }
    // Charging steps update this too, so the first payment of the hold covers the time since the
    // last step and not the whole charge. At 20 stamina per second, a step of 0.1 seconds costs 2.
    m_last_charge_update = now;
}

// Reached from charge_step when the hold runs out and from RunIdle when the button is let go.
void C_BaseWeaponAcid::release_acid() {
    const bool primaryCharges = script().primary.charge_hold_release;
    // The argument asks for the secondary, hence the negation: when the primary charges, false is
    // passed and the primary's sounds are used.
    const qm::weapon::attack& attack = attack_of(!primaryCharges);
    const float now = engineglobals::Now();
    // Cleared before the owner test, so that even an ownerless weapon stops counting as charging
    // and RunIdle does not release twice.
    m_hold_timeout = m_charge_timeout = 0.0f;
    stop_sound(attack.sound(qm::weapon::sound_charge));
    stop_sound(attack.sound(qm::weapon::sound_hold));
    (primaryCharges ? m_flNextPrimaryAttack : m_flNextSecondaryAttack) =
        now + SequenceDuration(GetSequence());
    if (!player_owner()) return;
    PlayActivity(qm::weapon::ACT_VM_RELEASE);
    play_sound(attack.sound(qm::weapon::sound_shoot), 0.0f);
    // The sequence is now the release animation. Both attacks wait for its end, which replaces the
    // time set above from the previous sequence.
    const float ready = now + SequenceDuration(GetSequence());
    SetIdleTime(ready);
    m_flNextPrimaryAttack = ready;
    m_flNextSecondaryAttack = ready;
}

// ---------------------------------------------------------------------------
// Per frame

void C_BaseWeaponAcid::ThinkAfterFrame() {
    // A script without charge mode is handled by the base. In charge mode, releasing the button
    // leads through RunIdle to the release, and holding it leads to charge_step whenever the
    // refire time has come.
    c_qm_player* owner = player_owner();
    if (!owner) return;
    const qm::weapon::attack& primary = script().primary;
    if (!primary.charge_hold_release) {
        c_base_combat_weapon::ThinkAfterFrame();
        return;
    }
    if (!(owner->m_nButtons & WEAPON_BTN_ATTACK)) {
        RunIdle();
        return;
    }
    // While the button is held between two steps nothing runs, not even the idle, as idling would
    // release the charge.
    if (m_flNextPrimaryAttack > engineglobals::Now()) return;
    // Stamina decides only whether a charge may start. Once one is running the payment test is
    // skipped, so an exhausted owner still gets his steps.
    if (m_charge_timeout > 0.0f || owner->use_stamina(primary.stamina, false)) charge_step(false);
}

void C_BaseWeaponAcid::RunIdle() {
    // The release clears the charge end, so the next call falls through to the base's idle.
    if (m_charge_timeout > 0.0f)
        release_acid();
    else
        c_base_combat_weapon::RunIdle();
}
