// The weapon's client-only half: who draws its world model and with which
// shadow, the crosshair it puts on the HUD, the pickup notice when a weapon
// arrives for the local player, and its restore, dormancy and tool hooks.
#include <cstdint>

#include "effects/recipientfilter.h"
#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/entitysound.h"
#include "frame/engineinterfaces.h"
#include "frame/entityqueries.h"
#include "hud/basehudweaponselection.h"
#include "hud/hudcrosshair.h"
#include "hud/hudelement.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/keyvalues.h"
#include "plinth/profile.h"

namespace {

constexpr int32_t kObserverInEye = 3;
// The level a pickup is heard at when its script gives none.
constexpr int32_t kDefaultPickupSoundLevel = 75;
// Below this field of view (degrees) the player is zoomed in.
constexpr float kZoomedBelowFOV = 90.0f;

}  // namespace

// ---------------------------------------------------------------------------
// Client operations

void C_BaseCombatWeapon::UpdateCrosshairIfShown() {
    if (entityqueries::CrosshairShown()) UpdateCrosshair();
}

// With no local player the answer is false before the owners are compared; otherwise a missing
// player and a missing owner, both null, would count as a match.
bool C_BaseCombatWeapon::IsHeldByLocalPlayer() const {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    return local && ResolveOwner() == local;
}

bool C_BaseCombatWeapon::IsActiveForLocalPlayer() const {
    return IsHeldByLocalPlayer() && m_iState == WEAPON_IS_ACTIVE;
}

// A player inside a world screen gets the arrow icon. Otherwise the field of view chooses between
// the normal and the zoomed sprites, and the on-target state prefers the autoaim sprite of that
// pair. Without a local player or the HUD element nothing changes.
void C_BaseCombatWeapon::UpdateCrosshair() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return;
    auto* crosshair = dynamic_cast<CHudCrosshair*>(g_HudManager.FindHudElement("CHudCrosshair"));
    if (!crosshair) return;

    const Color white(255, 255, 255, 255);
    if (local->m_hInWorldScreen.Get()) {
        crosshair->SetCrosshair(g_HudManager.GetIcon("arrow"), white);
        return;
    }
    const bool onTarget = m_iState == WEAPON_IS_ONTARGET;
    const CHudIconTexture* sprite = nullptr;
    // Exactly 90 degrees still counts as unzoomed, 89 as zoomed. A missing autoaim sprite falls
    // back to the plain one of the same pair.
    if (local->CurrentFOV() >= kZoomedBelowFOV) {
        sprite = onTarget ? GetSpriteAutoaim() : nullptr;
        if (!sprite) sprite = GetSpriteCrosshair();
    } else {
        sprite = onTarget ? GetSpriteZoomAutoaim() : nullptr;
        if (!sprite) sprite = GetSpriteZoom();
    }
    // The zoomed case never borrows the normal sprite, so a weapon without zoom sprites clears the
    // crosshair while zoomed in.
    if (sprite)
        crosshair->SetCrosshair(sprite, white);
    else
        crosshair->ResetCrosshair();
}

// ---------------------------------------------------------------------------
// Drawing

bool C_BaseCombatWeapon::WantsToDraw() {
    if (m_iWorldModelIndex == 0 || (m_fEffects & EF_NODRAW)) return false;
    C_BaseCombatCharacter* owner = ResolveOwner();
    if (!owner) return true;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    // Another player shows only the weapon in use, while an owner that is not a player shows his
    // whatever its state. With no local player the non-null owner differs from null and returns
    // here, so the next line can use local unchecked.
    if (owner != local) return m_iState == WEAPON_IS_ACTIVE || !owner->IsPlayerEntity();
    return local->GetHeldWeapon() == this && local->DrawsLocalPlayerBody();
}

int32_t C_BaseCombatWeapon::DrawModel(int32_t flags) {
    PROFILE_SCOPE("C_BaseCombatWeapon::DrawModel", "Other Model Rendering");
    if (!m_bDrawReady || m_LeafHandle == INVALID_CLIENT_RENDER_HANDLE) return 0;
    // Watching the owner through his eyes, the hand model shows the weapon.
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (local && local->CurrentObserverMode() == kObserverInEye && local->CurrentObserverTarget() &&
        local->CurrentObserverTarget() == ResolveOwner())
        return 0;
    return C_BaseAnimating::DrawModel(flags);
}

// An unowned weapon casts a shadow, as does one in use by somebody other than the local player; a
// weapon the local player holds, or one in the carried state, casts none.
ShadowType_t C_BaseCombatWeapon::GetShadowKind() {
    if (!m_hOwner.Get()) return kShadowTypeRenderToTexture;
    if (IsHeldByLocalPlayer() || m_iState == WEAPON_IS_CARRIED_BY_PLAYER) return kShadowTypeNone;
    return kShadowTypeRenderToTexture;
}

// ---------------------------------------------------------------------------
// Data changed, restore and dormancy

void C_BaseCombatWeapon::OnDataChanged(int32_t updateType) {
    C_BaseAnimating::OnDataChanged(updateType);
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    // In first person the local player's weapon keeps the model it has. The world model is set for
    // other owners, for no owner and when the local player's body is drawn.
    if (local && ResolveOwner() == local && !local->DrawsLocalPlayerBody()) {
        // A pickup is the step from not carried to a carried state since the last data change. The
        // old state is stored at the end of this method, so an unchanged state gives no second
        // notice.
        if (m_iState != WEAPON_NOT_CARRIED && m_iOldState == WEAPON_NOT_CARRIED && MayPlayPickupSound()) {
            if (CBaseHudWeaponSelection* selection = Get_HudWeaponSelection()) selection->OnWeaponPickup(this);
            SoundParams_t params;
            const int32_t level = FillSoundParams("Player.PickupWeapon", params, nullptr)
                                      ? params.soundlevel
                                      : kDefaultPickupSoundLevel;
            CPASAttenuationFilter filter(local->GetWorldPosition(), level);
            CBaseEntity::EmitSoundToFilter(filter, local->GetEntityIndex(), "Player.PickupWeapon");
        }
    } else {
        SetModelIndex(GetWorldModelNumber());
    }
    RefreshVisibility();
    // Both fields change only after the pickup test, so a mark set by OnGameRestored lasts through
    // one data change and no longer.
    m_iOldState = m_iState;
    m_bJustRestored = false;
}

void C_BaseCombatWeapon::OnGameRestored() {
    C_BaseAnimating::OnGameRestored();
    // The weapons a restored player carries are no pickups.
    if (IsHeldByLocalPlayer()) m_bJustRestored = true;
}

void C_BaseCombatWeapon::SetDormantState(bool dormant) {
    // This must precede the base call: m_bDormant still holds the old value here, so the put-away
    // runs only on the step into dormancy.
    if (!m_bDormant && dormant && !IsHeldByLocalPlayer()) PutAway(nullptr);
    C_BaseAnimating::SetDormantState(dormant);
}

// ---------------------------------------------------------------------------
// Tool recording

void C_BaseCombatWeapon::GetToolRecordingState(KeyValues* record) {
    // The tools see the world model even while the hand model is set.
    const int32_t savedModel = m_nModelIndex;
    const bool swapped = savedModel != m_iWorldModelIndex;
    if (swapped) SetModelIndex(m_iWorldModelIndex);
    C_BaseAnimating::GetToolRecordingState(record);
    if (swapped) SetModelIndex(savedModel);

    auto* state = static_cast<BaseEntityRecordingState_t*>(record->GetPtr("baseentity"));
    if (!state) return;
    // A carried weapon that is not active keeps the visibility and owner already in the record.
    if (m_iState == WEAPON_IS_ACTIVE)
        state->m_bVisible = true;
    else if (m_iState == WEAPON_NOT_CARRIED)
        state->m_nOwner = 0;
}
