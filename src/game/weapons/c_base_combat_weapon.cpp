// The game's weapon base: its receive tables and class record, precache,
// spawn and equip, the attack handling after each user command, the script
// sounds, and when the weapon is drawn.
#include "game/weapons/c_base_combat_weapon.h"

#include <cstddef>

#include "effects/recipientfilter.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/globals.h"
#include "entities/entitysound.h"
#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/player/qm_player.h"
#include "hud/weaponhudsprites.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

namespace {

// A weapon passed to a new owner is not solid and does not blink.
constexpr uint16_t kSolidNotSolid = 0x4;
constexpr uint16_t kSolidTrigger = 0x8;
constexpr int32_t kEffectItemBlink = 0x100;
constexpr int32_t kSolidKindBox = 2;

}  // namespace

// ---------------------------------------------------------------------------
// Tables

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define QM_FIELD(field) static_cast<int32_t>(offsetof(c_base_combat_weapon, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_local_weapon_data)
    NetProp_IntDefault("m_nViewModelIndex", QM_FIELD(m_nViewModelIndex), 4),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_local_active_weapon_data)
    NetProp_Float("m_flNextPrimaryAttack", QM_FIELD(m_flNextPrimaryAttack), 4, 0, NetProxy_CopyInt32),
    NetProp_Float("m_flNextSecondaryAttack", QM_FIELD(m_flNextSecondaryAttack), 4, 0, NetProxy_CopyInt32),
    NetProp_IntDefault("m_nNextThinkTick", QM_FIELD(m_nNextThinkTick), 4),
    NetProp_Float("m_flTimeWeaponIdle", QM_FIELD(m_flTimeWeaponIdle), 4, 0, NetProxy_CopyInt32),
END_NET_RECV_TABLE()

// No "baseclass": the weapon takes none of the entity's own fields.
BEGIN_NET_RECV_TABLE(DT_base_combat_weapon)
    NetProp_DataTable("LocalWeaponData", 0, 0, &DT_local_weapon_data::g_RecvTable),
    NetProp_DataTable("LocalActiveWeaponData", 0, 0, &DT_local_active_weapon_data::g_RecvTable),
    NetProp_IntDefault("m_iViewModelIndex", QM_FIELD(m_iViewModelIndex), 4),
    NetProp_IntDefault("m_iState", QM_FIELD(m_iState), 4),
    NetProp_IntWithProxy("m_hOwner", QM_FIELD(m_hOwner), 4, NetProxy_EntityHandle),
END_NET_RECV_TABLE()

namespace {
// The record ties the class name to the factory that builds an instance and to the receive table
// whose offsets point into that instance, so the table and the factory have to name the same
// class.
NetClassEntry g_BaseCombatWeaponClass("base_combat_weapon", &c_base_combat_weapon::create_networked, nullptr,
                                      &DT_base_combat_weapon::g_RecvTable);
}  // namespace
// clang-format on

NetClassEntry* c_base_combat_weapon::GetNetClassEntry() { return &g_BaseCombatWeaponClass; }

// Both statics are built on the first call and shared by later ones. The lone default entry names
// no field of this class and is there because a C++ array cannot be empty. The base's list goes in
// as the third argument, which chains its fields behind this one.
datadesc_t* c_base_combat_weapon::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "base_combat_weapon", C_BaseCombatWeapon::GetPredictionFieldList());
    return &s_Desc;
}

#undef QM_FIELD
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Life cycle

c_base_combat_weapon::c_base_combat_weapon() {
    // The bit is OR-ed in so that bits set by the base constructor survive. The cast is needed
    // because the bitwise operator widens both operands to int.
    m_Collision.SetSolidBits(static_cast<uint16_t>(m_Collision.GetSolidBits() | kSolidNotSolid));
}

c_base_combat_weapon::~c_base_combat_weapon() = default;

IClientNetworkable* c_base_combat_weapon::create_networked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_base_combat_weapon>(entityIndex, serial);
}

// Fills in what depends on the script: ammunition types, script handle, HUD sprites and view-model
// index. It is reached from SpawnLocal. When the script cannot be read, the sprites and the index
// keep their earlier values.
void c_base_combat_weapon::LoadAssets() {
    // The game defines no ammunition.
    m_iPrimaryAmmoType = -1;
    m_iSecondaryAmmoType = -1;
    // Copied: the class-name buffer is shared with every other caller.
    char className[kEntityClassNameBuffer];
    V_CopyN(className, GetEntityClassName(), sizeof className);
    if (LoadWeaponScriptForHandle(g_pFileSystem, className, &m_hWeaponFileInfo, GetScriptKey())) {
        Load_WeaponHudSprites(m_hWeaponFileInfo);
        const char* viewModel = GetViewModelName();
        // The index becomes -1 when there is no model interface or the script names no view model,
        // so the lookup does not run with an empty name.
        m_iViewModelIndex = g_pModelInfo && viewModel[0] ? g_pModelInfo->GetModelIndex(viewModel) : -1;
    } else {
        Msg("Error reading weapon data file for: %s\n", className);
    }
    script().precache_sounds();
}

// Puts a new weapon in its starting state: script data first, then a box as solid kind, no
// carrier, and the empty-sound time, view-model slot and take-out count at zero.
void c_base_combat_weapon::SpawnLocal() {
    LoadAssets();
    m_Collision.SetSolidKind(kSolidKindBox);
    m_iEFlags &= ~EFL_PARTITION_EVEN_WHEN_NOT_SOLID;
    m_flNextEmptySoundTime = 0.0f;
    m_iState = WEAPON_NOT_CARRIED;
    m_nViewModelIndex = 0;
    m_nTakeOutCount = 0;
}

// Turns a weapon lying in the world into one that follows its owner: it stops moving, loses the
// trigger bit, is attached, and only then records the owner. The blink effect goes as well.
void c_base_combat_weapon::HandTo(C_BaseCombatCharacter* owner) {
    SetWorldVelocity(Vector(0.0f, 0.0f, 0.0f));
    m_Collision.SetSolidBits(static_cast<uint16_t>(m_Collision.GetSolidBits() & ~kSolidTrigger));
    AttachToEntity(owner, true);
    AssignOwner(owner);
    SetOwningEntity(owner);
    SetEffectBits(m_fEffects & ~kEffectItemBlink);
    const float now = engineglobals::Now();
    // Both attacks are ready at once, because ThinkAfterFrame accepts a next-attack time equal to
    // the current time.
    m_flNextPrimaryAttack = now;
    m_flNextSecondaryAttack = now;
    // The touch and think callbacks belonged to the weapon in the world, so neither may run once
    // it is carried.
    m_TouchFunc = nullptr;
    ScheduleContextThink(nullptr);
    // Only a player owner switches the weapon to its view model. For another kind of owner, or a
    // null one, the model stays as it was.
    if (owner && owner->IsPlayerEntity()) SetModelByName(GetViewModelName());
}

// Gives null for a weapon without an owner, for an owner that is not a player, and for a player
// that is not the game's own class. Callers have to test the result before using it.
c_qm_player* c_base_combat_weapon::player_owner() const {
    C_BaseCombatCharacter* owner = ResolveOwner();
    return owner && owner->IsPlayerEntity() ? dynamic_cast<c_qm_player*>(owner) : nullptr;
}

bool c_base_combat_weapon::WantsPrediction() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    // The test for a local player comes first because an unowned weapon resolves to null too, and
    // two nulls would otherwise compare as equal.
    return local && ResolveOwner() == local;
}

// ---------------------------------------------------------------------------
// Attacks

void c_base_combat_weapon::ThinkAfterFrame() {
    // This return stands before the bone access is pushed, so leaving here needs no matching pop.
    c_qm_player* owner = player_owner();
    if (!owner) return;
    // Attacks read the owner's attachments; view models are placed after
    // the commands run, so their bones stay closed.
    C_BaseAnimating::PushBoneAccess(true, false, "c_base_combat_weapon::ThinkAfterFrame");
    // One of three things happens per call: primary, secondary or idle. With both buttons held the
    // primary goes first, but the secondary can fire while the primary waits. At time 10.0, with
    // the primary due at 10.5 and the secondary at 9.8, the secondary fires.
    const float now = engineglobals::Now();
    const int32_t buttons = owner->m_nButtons;
    const qm::weapon::info& record = script();
    if ((buttons & WEAPON_BTN_ATTACK) && m_flNextPrimaryAttack <= now) {
        // A weapon that costs nothing skips the payment altogether. When the owner cannot pay,
        // neither the attack nor the idle runs, and since the next-attack time is not moved here,
        // the following command tries again.
        if (!m_costs_stamina || owner->use_stamina(record.primary.stamina, false)) FirePrimary();
    } else if ((buttons & WEAPON_BTN_ATTACK2) && m_flNextSecondaryAttack <= now) {
        if (!m_costs_stamina || owner->use_stamina(record.secondary.stamina, false)) FireSecondary();
    } else {
        RunIdle();
    }
    // The branches above do not return, so the push is undone whichever one ran. An early return
    // added between the two would leave the access stack unbalanced.
    C_BaseAnimating::PopBoneAccess("c_base_combat_weapon::ThinkAfterFrame");
}

float c_base_combat_weapon::FireInterval() { return script().primary.cycle_time; }

// ---------------------------------------------------------------------------
// Sounds

void c_base_combat_weapon::play_sound(const char* name, float start_time) {
    // A script may leave a sound unnamed, so a null or empty name is a silent no-op, as is a name
    // without sound parameters.
    if (!name || !name[0]) return;
    SoundParams_t params;
    if (!FillSoundParams(name, params, nullptr)) return;
    C_BaseCombatCharacter* owner = ResolveOwner();
    // An owner-only sound goes to a single recipient and is dropped when the weapon has no player
    // owner. Other sounds go to listeners chosen by the source's position and the sound level.
    if (params.play_to_owner_only) {
        C_BasePlayer* player = owner && owner->IsPlayerEntity() ? dynamic_cast<C_BasePlayer*>(owner) : nullptr;
        if (!player) return;
        CSingleUserRecipientFilter filter(player);
        if (IsClientPredicted()) filter.ApplyPredictionRules();
        CBaseEntity::EmitSoundToFilter(filter, player->GetEntityIndex(), name, nullptr, start_time);
        return;
    }
    // A carried weapon sounds from its owner, a loose one from itself. stop_sound picks the entity
    // in the same way, and the two must agree or the stop would address the wrong entity.
    C_BaseEntity* source = owner ? static_cast<C_BaseEntity*>(owner) : this;
    CPASAttenuationFilter filter(source, params.soundlevel);
    if (IsClientPredicted()) filter.ApplyPredictionRules();
    CBaseEntity::EmitSoundToFilter(filter, source->GetEntityIndex(), name, nullptr, start_time);
}

void c_base_combat_weapon::stop_sound(const char* name) {
    if (!name || !name[0]) return;
    SoundParams_t params;
    if (!FillSoundParams(name, params, nullptr)) return;
    const C_BaseCombatCharacter* owner = ResolveOwner();
    // play_sound emits nothing for an owner-only sound without an owner, so there is nothing to
    // stop.
    if (params.play_to_owner_only && !owner) return;
    StopSound(owner ? owner->GetEntityIndex() : GetEntityIndex(), name);
}

// ---------------------------------------------------------------------------
// Drawing and updates

bool c_base_combat_weapon::WantsToDraw() {
    if (m_fEffects & EF_NODRAW) return false;
    C_BaseCombatCharacter* owner = ResolveOwner();
    // Without an owner the weapon lies in the world and is drawn.
    if (!owner) return true;
    // The local player sees his own weapon through the view model only.
    if (owner == C_BasePlayer::LocalPlayer()) return false;
    // Another player's weapon is drawn while it is the active one. A weapon owned by something
    // other than a player stays hidden.
    return owner->IsPlayerEntity() && m_iState == WEAPON_IS_ACTIVE;
}

// After the base has taken the update, visibility is refreshed for the local player's own weapon
// while his body is not drawn. The old state is then brought level with the new one, so later
// comparisons start from what was just handled.
void c_base_combat_weapon::OnDataChanged(int32_t updateType) {
    C_BaseCombatWeapon::OnDataChanged(updateType);
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (local && ResolveOwner() == local && !local->DrawsLocalPlayerBody()) {
        RefreshVisibility();
        m_iOldState = m_iState;
    }
}
