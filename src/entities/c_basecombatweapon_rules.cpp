// The weapon's shared rules: activities, deploy and put-away, the think after
// each player frame, the empty click, reloads and the primary attack.
#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "entities/bullets.h"
#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "frame/engineinterfaces.h"
#include "frame/gamerules.h"
#include "frame/modelcache.h"

namespace {

// How far bullets of the base weapon reach, units.
constexpr float kBulletDistance = 56755.84f;
constexpr int32_t kBulletTracerFrequency = 2;
// Seconds between two empty clicks, and the wait after a click under water.
constexpr float kEmptySoundInterval = 0.5f;
constexpr float kUnderwaterRetry = 0.2f;
// Seconds before a weapon that switched away may fire again.
constexpr float kSwitchAwayDelay = 0.3f;
// Eyes under water.
constexpr uint8_t kWaterLevelEyes = 3;

}  // namespace

// ---------------------------------------------------------------------------
// Activities

bool C_BaseCombatWeapon::PlayActivity(int32_t activity) {
    CModelCacheLock lock;
    const int32_t sequence = SelectWeightedSequence(activity);
    if (sequence == -1) return false;
    m_IdealActivity = activity;
    m_nIdealSequence = sequence;
    const int32_t transition = FindTransitionSequence(GetSequence(), sequence);
    int32_t playing = sequence;
    // A draw starts from nothing on screen, so it never blends in.
    if (activity != ACT_VM_DRAW && IsShownInHand() && transition != sequence) {
        m_Activity = ACT_TRANSITION;
        playing = transition;
    } else {
        m_Activity = activity;
    }
    ChangeSequence(playing);
    PlayViewModelSequence(playing);
    SetIdleTime(engineglobals::Now() + SequenceDuration(playing));
    return true;
}

void C_BaseCombatWeapon::KeepIdealActivity() {
    if (m_Activity != ACT_TRANSITION) return;
    if (m_IdealActivity == ACT_TRANSITION && GetSequence() == m_nIdealSequence) return;
    // The transition must have run out on the view model before the ideal
    // activity takes over.
    bool finished = m_Activity == 0 || m_Activity == -1;
    if (!finished) {
        const C_BaseViewModel* viewModel = OwnerHandViewModel();
        finished = viewModel && viewModel->SequenceHasFinished();
    }
    if (finished) PlayActivity(m_IdealActivity);
}

bool C_BaseCombatWeapon::IdleTimeReached() { return engineglobals::Now() > m_flTimeWeaponIdle; }

void C_BaseCombatWeapon::RunIdle() {
    if (IdleTimeReached()) PlayActivity(ACT_VM_IDLE);
}

// ---------------------------------------------------------------------------
// Deploy and put away

bool C_BaseCombatWeapon::DeployWith(const char* viewModel, const char* worldModel, int32_t activity,
                                    const char* prefix) {
    if (!HasAmmoAtAll() && !AutoSwitchFromAllowed()) return false;
    const float now = engineglobals::Now();
    C_BaseCombatCharacter* owner = ResolveOwner();
    C_BasePlayer* player = AsPlayer(owner);
    if (player && player->IsLiving()) {
        player->SetAnimationSuffix(prefix);
        ApplyViewModel();
        PlayActivity(activity);
        owner->m_flNextAttack = now + SequenceDuration(GetSequence());
    }
    const float ready = now + SequenceDuration(GetSequence());
    m_flNextPrimaryAttack = ready;
    m_flNextSecondaryAttack = ready;
    if (m_nTakeOutCount >= 1) {
        m_bTakenOutBefore = true;
    } else {
        m_bTakenOutBefore = false;
        m_flTakeOutTimer = now + 5.0f;
    }
    SetShownInHand(true);
    return true;
}

bool C_BaseCombatWeapon::TakeOut() {
    CModelCacheLock lock;
    return DeployWith(GetViewModelName(), GetWorldModelName(), DrawActivity(), GetAnimationPrefix());
}

bool C_BaseCombatWeapon::PutAway(C_BaseCombatWeapon*) {
    m_bInReload = false;
    ScheduleContextThink(nullptr);
    PlayActivity(ACT_VM_HOLSTER);
    C_BaseCombatCharacter* owner = ResolveOwner();
    if (owner) {
        const float now = engineglobals::Now();
        owner->m_flNextAttack = m_Activity == ACT_VM_HOLSTER ? now + SequenceDuration(GetSequence()) : now;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The think after each player frame

void C_BaseCombatWeapon::ThinkAfterFrame() {
    C_BaseCombatCharacter* owner = ResolveOwner();
    C_BasePlayer* player = AsPlayer(owner);
    if (!player) return;
    const float now = engineglobals::Now();
    const int32_t buttons = player->m_nButtons;

    // 1. How long the trigger has been held.
    if (buttons & WEAPON_BTN_ATTACK)
        m_fFireDuration += g_pGlobals ? g_pGlobals->frametime : 0.0f;
    else
        m_fFireDuration = 0.0f;

    // 2. Reload progress.
    if (HasClip1()) ProgressReload();

    // 3. Secondary attack.
    bool secondaryFired = false;
    if ((buttons & WEAPON_BTN_ATTACK2) && m_flNextSecondaryAttack <= now) {
        if (m_iSecondaryAmmoType == -1 || owner->AmmoCountOf(m_iSecondaryAmmoType) > 0) {
            if (owner->m_nWaterLevel == kWaterLevelEyes && !m_bAltFiresUnderwater) {
                PlayScriptSound(WEAPON_SOUND_EMPTY);
                m_flNextPrimaryAttack = now + kUnderwaterRetry;
                return;
            }
            FireSecondary();
            if (HasClip2() && m_iClip2 <= 0) {
                owner->SpendAmmo(1, m_iSecondaryAmmoType);
                m_iClip2 += 1;
            }
            secondaryFired = true;
        } else if (m_flNextEmptySoundTime < now) {
            PlayScriptSound(WEAPON_SOUND_EMPTY);
            m_flNextEmptySoundTime = now + kEmptySoundInterval;
            m_flNextSecondaryAttack = now + kEmptySoundInterval;
        }
    }

    // 4. Primary attack.
    if (!secondaryFired && (buttons & WEAPON_BTN_ATTACK) && m_flNextPrimaryAttack <= now) {
        const bool empty = HasClip1() ? m_iClip1 <= 0 : owner->AmmoCountOf(m_iPrimaryAmmoType) <= 0;
        if (!GetWeaponInfo().m_bMeleeWeapon && empty) {
            TriggerOnEmpty();
        } else if (owner->m_nWaterLevel == kWaterLevelEyes && !m_bFiresUnderwater) {
            PlayScriptSound(WEAPON_SOUND_EMPTY);
            m_flNextPrimaryAttack = now + kUnderwaterRetry;
            return;
        } else {
            // A fresh press fires at once instead of waiting out the
            // remainder of the last interval.
            if ((player->m_afButtonPressed & WEAPON_BTN_ATTACK) ||
                (player->m_afButtonReleased & WEAPON_BTN_ATTACK2))
                m_flNextPrimaryAttack = now;
            FirePrimary();
        }
    }

    // 5. Reload asked for.
    if ((buttons & WEAPON_BTN_RELOAD) && HasClip1() && !m_bInReload) {
        StartReload();
        m_fFireDuration = 0.0f;
    }

    // 6. Nothing held: reload or give up when empty, else idle.
    if (!(buttons & (WEAPON_BTN_ATTACK | WEAPON_BTN_ATTACK2 | WEAPON_BTN_RELOAD))) {
        if (!ReloadOrGiveUp() && !m_bInReload) RunIdle();
    }
}

void C_BaseCombatWeapon::TriggerOnEmpty() {
    if (m_bFireOnEmpty) {
        ReloadOrGiveUp();
        m_fFireDuration = 0.0f;
        return;
    }
    const float now = engineglobals::Now();
    if (m_flNextEmptySoundTime < now) {
        PlayScriptSound(WEAPON_SOUND_EMPTY);
        m_flNextEmptySoundTime = now + kEmptySoundInterval;
    }
    m_bFireOnEmpty = true;
}

bool C_BaseCombatWeapon::ReloadOrGiveUp() {
    m_bFireOnEmpty = false;
    const float now = engineglobals::Now();
    const bool attacksDue = m_flNextPrimaryAttack < now && m_flNextSecondaryAttack < now;
    if (!HasAmmoAtAll() && attacksDue) {
        if (GetItemFlags() & ITEM_FLAG_NOAUTOSWITCHEMPTY) return false;
        C_GameRules* rules = GameRules();
        if (rules && rules->SwitchToNextBestWeapon(ResolveOwner(), this)) {
            m_flNextPrimaryAttack = now + kSwitchAwayDelay;
            return true;
        }
    }
    if (HasClip1() && m_iClip1 <= 0 && !(GetItemFlags() & ITEM_FLAG_NOAUTORELOAD) && attacksDue)
        return StartReload();
    return false;
}

// ---------------------------------------------------------------------------
// Reloads

bool C_BaseCombatWeapon::StartReload() { return ReloadWith(ClipCapacity1(), ClipCapacity2(), ACT_VM_RELOAD); }

bool C_BaseCombatWeapon::ReloadWith(int32_t clipSize1, int32_t clipSize2, int32_t activity) {
    C_BaseCombatCharacter* owner = ResolveOwner();
    if (!owner || owner->AmmoCountOf(m_iPrimaryAmmoType) <= 0) return false;
    // A clip already above its capacity takes nothing: a negative amount
    // would hand rounds back to the owner.
    int32_t amount1 = 0;
    if (HasClip1()) {
        amount1 = std::min(clipSize1 - m_iClip1, owner->AmmoCountOf(m_iPrimaryAmmoType));
        if (amount1 < 0) amount1 = 0;
    }
    int32_t amount2 = 0;
    if (HasClip2()) {
        amount2 = std::min(clipSize2 - m_iClip2, owner->AmmoCountOf(m_iSecondaryAmmoType));
        if (amount2 < 0) amount2 = 0;
    }
    if (amount1 == 0 && amount2 == 0) return false;

    PlayScriptSound(WEAPON_SOUND_RELOAD);
    PlayActivity(activity);
    if (C_BasePlayer* player = AsPlayer(owner)) player->SetAnimation(PLAYER_ANIM_RELOAD);
    {
        CModelCacheLock lock;
        const float ready = engineglobals::Now() + SequenceDuration(GetSequence());
        owner->m_flNextAttack = ready;
        m_flNextPrimaryAttack = ready;
        m_flNextSecondaryAttack = ready;
    }
    m_bInReload = true;
    return true;
}

void C_BaseCombatWeapon::ProgressReload() {
    const float now = engineglobals::Now();
    C_BaseCombatCharacter* owner = ResolveOwner();
    if (m_bReloadsSingly) {
        C_BasePlayer* player = AsPlayer(owner);
        if (!player || !m_bInReload || m_flNextPrimaryAttack > now) return;
        // Firing interrupts a reload as soon as there is a round to fire.
        if ((player->m_nButtons & (WEAPON_BTN_ATTACK | WEAPON_BTN_ATTACK2)) && m_iClip1 > 0) {
            m_bInReload = false;
            return;
        }
        if (owner->AmmoCountOf(m_iPrimaryAmmoType) > 0) {
            if (m_iClip1 < ClipCapacity1()) {
                m_iClip1 += 1;
                owner->SpendAmmo(1, m_iPrimaryAmmoType);
                StartReload();
            } else {
                CompleteReload();
                m_flNextPrimaryAttack = now;
                m_flNextSecondaryAttack = now;
            }
        } else {
            CompleteReload();
        }
        return;
    }
    if (m_bInReload && m_flNextPrimaryAttack <= now) {
        CompleteReload();
        m_flNextPrimaryAttack = now;
        m_flNextSecondaryAttack = now;
        m_bInReload = false;
    }
}

void C_BaseCombatWeapon::CompleteReload() {
    C_BaseCombatCharacter* owner = ResolveOwner();
    if (owner) {
        // Over-full clips move nothing back to the owner.
        if (HasClip1()) {
            const int32_t amount =
                std::min(ClipCapacity1() - m_iClip1, owner->AmmoCountOf(m_iPrimaryAmmoType));
            if (amount > 0) {
                m_iClip1 += amount;
                owner->SpendAmmo(amount, m_iPrimaryAmmoType);
            }
        }
        if (HasClip2()) {
            const int32_t amount =
                std::min(ClipCapacity2() - m_iClip2, owner->AmmoCountOf(m_iSecondaryAmmoType));
            if (amount > 0) {
                m_iClip2 += amount;
                owner->SpendAmmo(amount, m_iSecondaryAmmoType);
            }
        }
    }
    if (m_bReloadsSingly) m_bInReload = false;
}

void C_BaseCombatWeapon::CancelReload() {
    StopScriptSound(WEAPON_SOUND_RELOAD);
    m_bInReload = false;
}

// ---------------------------------------------------------------------------
// Primary attack

void C_BaseCombatWeapon::FirePrimary() {
    if (HasClip1() && m_iClip1 <= 0) {
        StartReload();
        return;
    }
    C_BaseCombatCharacter* owner = ResolveOwner();
    C_BasePlayer* player = AsPlayer(owner);
    if (!player) return;

    PlayScriptSound(WEAPON_SOUND_SINGLE);
    player->BumpMuzzleFlashParity();
    PlayActivity(MapActivity(PrimaryFireActivity(), nullptr));
    player->SetAnimation(PLAYER_ANIM_ATTACK1);

    // One shot per interval the attack time lags behind now. Both values
    // may come from the network: a non-positive or non-finite interval
    // counts as 0 (one shot), and the count is capped so an attack time far
    // in the past cannot spin here.
    const float now = engineglobals::Now();
    float interval = FireInterval();
    if (!(interval > 0.0f) || !std::isfinite(interval)) interval = 0.0f;
    int32_t shots = 0;
    while (m_flNextPrimaryAttack <= now) {
        ++shots;
        if (interval == 0.0f) break;
        if (shots >= kMaxShotsPerFire) {
            m_flNextPrimaryAttack = now + interval;
            break;
        }
        m_flNextPrimaryAttack += interval;
    }

    if (HasClip1()) {
        if (shots > m_iClip1) shots = m_iClip1;
        m_iClip1 -= shots;
    } else {
        const int32_t carried = owner->AmmoCountOf(m_iPrimaryAmmoType);
        if (shots > carried) shots = carried;
        owner->SpendAmmo(shots, m_iPrimaryAmmoType);
    }

    BulletShotInfo info;
    info.m_iShots = shots;
    info.m_vecSrc = player->GetShootOrigin();
    info.m_vecDirShooting = player->GetAimVector();
    // The spread is the local player's weapon's; without one this weapon's.
    C_BaseCombatWeapon* local = GetLocalPlayerActiveWeapon();
    info.m_vecSpread = local ? local->BaseSpread() : BaseSpread();
    info.m_flDistance = kBulletDistance;
    info.m_iAmmoType = m_iPrimaryAmmoType;
    info.m_iTracerFreq = kBulletTracerFrequency;
    if (shots > 0) owner->ShootBullets(info);
    // The suit's out-of-ammunition notice is the server's; nothing here.
    AddViewKick();
}
