// The weapon's data, networking and prediction description, its owner and
// view-model plumbing, and the script accessors. The rules for deploying,
// firing, reloading and idling are in c_basecombatweapon_rules.cpp.
#include "entities/c_basecombatweapon.h"

#include <cstddef>

#include "effects/recipientfilter.h"
#include "engine/enginerandom.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/ammodef.h"
#include "entities/c_basecombatcharacter.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/entitysound.h"
#include "frame/classmap.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/gamerules.h"
#include "frame/modelcache.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/ammodef_game.h"
#include "hud/weaponhudsprites.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

// ---------------------------------------------------------------------------
// Receive tables

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define WEAPON_FIELD(field) static_cast<int32_t>(offsetof(C_BaseCombatWeapon, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_LocalWeaponData)
    NetProp_Int("m_iClip1", WEAPON_FIELD(m_iClip1), 4),
    NetProp_Int("m_iClip2", WEAPON_FIELD(m_iClip2), 4),
    NetProp_Int("m_iPrimaryAmmoType", WEAPON_FIELD(m_iPrimaryAmmoType), 4),
    NetProp_Int("m_iSecondaryAmmoType", WEAPON_FIELD(m_iSecondaryAmmoType), 4),
    NetProp_Int("m_nViewModelIndex", WEAPON_FIELD(m_nViewModelIndex), 4),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_LocalActiveWeaponData)
    NetProp_Float("m_flNextPrimaryAttack", WEAPON_FIELD(m_flNextPrimaryAttack)),
    NetProp_Float("m_flNextSecondaryAttack", WEAPON_FIELD(m_flNextSecondaryAttack)),
    NetProp_Int("m_nNextThinkTick", WEAPON_FIELD(m_nNextThinkTick), 4),
    NetProp_Float("m_flTimeWeaponIdle", WEAPON_FIELD(m_flTimeWeaponIdle)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BaseCombatWeapon)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
    NetProp_DataTable("LocalWeaponData", 0, 0, &DT_LocalWeaponData::g_RecvTable),
    NetProp_DataTable("LocalActiveWeaponData", 0, 0, &DT_LocalActiveWeaponData::g_RecvTable),
    NetProp_Int("m_iViewModelIndex", WEAPON_FIELD(m_iViewModelIndex), 4),
    NetProp_Int("m_iWorldModelIndex", WEAPON_FIELD(m_iWorldModelIndex), 4),
    NetProp_Int("m_iState", WEAPON_FIELD(m_iState), 4),
    NetProp_Int("m_hOwner", WEAPON_FIELD(m_hOwner), 4, 0, NetProxy_EntityHandle),
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    // Registered during static initialisation. CreateNetworked makes the object and the table
    // above fills its fields.
    NetClassEntry g_BaseCombatWeaponClass("CBaseCombatWeapon", &C_BaseCombatWeapon::CreateNetworked, nullptr,
                                          &DT_BaseCombatWeapon::g_RecvTable);

    C_BaseEntity* CreateWeaponManager() { return new CGameWeaponManager; }
    // Ties the map class name to a factory and the object's size, so the manager can be created by
    // name rather than from a network update.
    CClassMapRegistration g_WeaponManagerMapClass("game_weapon_manager", "CGameWeaponManager",
                                                  static_cast<int32_t>(sizeof(CGameWeaponManager)),
                                                  &CreateWeaponManager);

    // Answers -1 without a model service and for a null or empty name. The null test must stay
    // ahead of the read of name[0].
    int32_t ModelIndexOf(const char* name) {
        return g_pModelInfo && name && name[0] ? g_pModelInfo->GetModelIndex(name) : -1;
    }
}  // namespace

// ---------------------------------------------------------------------------
// Construction, prediction description, class record

C_BaseCombatWeapon::C_BaseCombatWeapon() : m_hWeaponFileInfo(InvalidWeaponInfoHandle()) {}

C_BaseCombatWeapon::~C_BaseCombatWeapon() = default;

IClientNetworkable* C_BaseCombatWeapon::CreateNetworked(int32_t entityIndex, int32_t serial) {
    C_BaseCombatWeapon* weapon = new C_BaseCombatWeapon;
    if (!weapon) return nullptr;
    // A slot the list refuses gets no entity.
    if (!weapon->InitNetworked(entityIndex, serial)) {
        // The refused object is deleted before returning, so the caller receives either an
        // initialised weapon or null.
        delete weapon;
        return nullptr;
    }
    return weapon;
}

NetClassEntry* C_BaseCombatWeapon::GetNetClassEntry() { return &g_BaseCombatWeaponClass; }

datadesc_t* C_BaseCombatWeapon::GetPredictionFieldList() {
    // Each field marked kNet below also stands in one of the receive tables above. Keep the two in
    // step when adding a field.
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    // Fields marked with this are in none of the receive tables above; the client works out their
    // values itself.
    constexpr uint16_t kPredicted = 0;
    // Allowed difference, in seconds, for the three time fields: floating-point times can differ
    // slightly without meaning a different shot or idle.
    constexpr float kTimeTolerance = 0.001f;
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_INTEGER, "m_nNextThinkTick", WEAPON_FIELD(m_nNextThinkTick), 1, kNet),
        DataDesc_Field(FIELD_EHANDLE, "m_hOwner", WEAPON_FIELD(m_hOwner), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_iState", WEAPON_FIELD(m_iState), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_iViewModelIndex", WEAPON_FIELD(m_iViewModelIndex), 1,
                       kNet | FIELDDESC_MODELINDEX),
        DataDesc_Field(FIELD_INTEGER, "m_iWorldModelIndex", WEAPON_FIELD(m_iWorldModelIndex), 1,
                       kNet | FIELDDESC_MODELINDEX),
        DataDesc_Field(FIELD_FLOAT, "m_flNextPrimaryAttack", WEAPON_FIELD(m_flNextPrimaryAttack), 1, kNet,
                       kTimeTolerance),
        DataDesc_Field(FIELD_FLOAT, "m_flNextSecondaryAttack", WEAPON_FIELD(m_flNextSecondaryAttack), 1, kNet,
                       kTimeTolerance),
        DataDesc_Field(FIELD_FLOAT, "m_flTimeWeaponIdle", WEAPON_FIELD(m_flTimeWeaponIdle), 1, kNet,
                       kTimeTolerance),
        DataDesc_Field(FIELD_INTEGER, "m_iPrimaryAmmoType", WEAPON_FIELD(m_iPrimaryAmmoType), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_iSecondaryAmmoType", WEAPON_FIELD(m_iSecondaryAmmoType), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_iClip1", WEAPON_FIELD(m_iClip1), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_iClip2", WEAPON_FIELD(m_iClip2), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nViewModelIndex", WEAPON_FIELD(m_nViewModelIndex), 1, kNet),
        DataDesc_Field(FIELD_BOOLEAN, "m_bInReload", WEAPON_FIELD(m_bInReload), 1, kPredicted),
        DataDesc_Field(FIELD_BOOLEAN, "m_bFireOnEmpty", WEAPON_FIELD(m_bFireOnEmpty), 1, kPredicted),
        DataDesc_Field(FIELD_FLOAT, "m_flNextEmptySoundTime", WEAPON_FIELD(m_flNextEmptySoundTime), 1,
                       kPredicted),
        DataDesc_Field(FIELD_INTEGER, "m_Activity", WEAPON_FIELD(m_Activity), 1, kPredicted),
        DataDesc_Field(FIELD_FLOAT, "m_fFireDuration", WEAPON_FIELD(m_fFireDuration), 1, kPredicted),
        DataDesc_Field(FIELD_INTEGER, "m_iszName", WEAPON_FIELD(m_iszName), 1, kPredicted),
        DataDesc_Field(FIELD_BOOLEAN, "m_bFiresUnderwater", WEAPON_FIELD(m_bFiresUnderwater), 1, kPredicted),
        DataDesc_Field(FIELD_BOOLEAN, "m_bAltFiresUnderwater", WEAPON_FIELD(m_bAltFiresUnderwater), 1,
                       kPredicted),
        DataDesc_Field(FIELD_FLOAT, "m_fMinRange1", WEAPON_FIELD(m_fMinRange1), 1, kPredicted),
        DataDesc_Field(FIELD_FLOAT, "m_fMinRange2", WEAPON_FIELD(m_fMinRange2), 1, kPredicted),
        DataDesc_Field(FIELD_FLOAT, "m_fMaxRange1", WEAPON_FIELD(m_fMaxRange1), 1, kPredicted),
        DataDesc_Field(FIELD_FLOAT, "m_fMaxRange2", WEAPON_FIELD(m_fMaxRange2), 1, kPredicted),
        DataDesc_Field(FIELD_BOOLEAN, "m_bReloadsSingly", WEAPON_FIELD(m_bReloadsSingly), 1, kPredicted),
        DataDesc_Field(FIELD_BOOLEAN, "m_bRemoveable", WEAPON_FIELD(m_bRemoveable), 1, kPredicted),
        DataDesc_Field(FIELD_INTEGER, "m_iPrimaryAmmoCount", WEAPON_FIELD(m_iPrimaryAmmoCount), 1,
                       kPredicted),
        DataDesc_Field(FIELD_INTEGER, "m_iSecondaryAmmoCount", WEAPON_FIELD(m_iSecondaryAmmoCount), 1,
                       kPredicted),
    };
    // Function statics: the description is built on the first call, chained to the base class's,
    // and the returned pointer stays valid afterwards.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "CBaseCombatWeapon", C_BaseAnimating::GetPredictionFieldList());
    return &s_Desc;
}

#undef WEAPON_FIELD
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// Precache and spawn

void C_BaseCombatWeapon::LoadAssets() {
    // Reset before anything can fail, so a script that cannot be read, or one that names no
    // ammunition, leaves both types at -1, meaning none.
    m_iPrimaryAmmoType = -1;
    m_iSecondaryAmmoType = -1;
    // Copied: the class-name buffer is shared with every other caller.
    char className[kEntityClassNameBuffer];
    V_CopyN(className, GetEntityClassName(), sizeof className);
    // This call fills m_hWeaponFileInfo, which GetWeaponInfo and the script accessors depend on,
    // so it has to come before them. On failure the model indices, sprites and sounds are left as
    // they were.
    if (!LoadWeaponScriptForHandle(g_pFileSystem, className, &m_hWeaponFileInfo, GetScriptKey())) {
        Msg("Error reading weapon data file for: %s\n", className);
        return;
    }
    const FileWeaponInfo_t& info = GetWeaponInfo();
    // An empty name means the weapon uses no such ammunition and is passed over silently. A name
    // the table does not know also ends as -1, but is reported.
    if (info.szAmmo1[0]) {
        m_iPrimaryAmmoType = Get_AmmoDef()->IndexOf(info.szAmmo1);
        if (m_iPrimaryAmmoType == -1)
            Msg("ERROR: Weapon (%s) using undefined primary ammo type (%s)\n", className, info.szAmmo1);
    }
    if (info.szAmmo2[0]) {
        m_iSecondaryAmmoType = Get_AmmoDef()->IndexOf(info.szAmmo2);
        if (m_iSecondaryAmmoType == -1)
            Msg("ERROR: Weapon (%s) using undefined secondary ammo type (%s)\n", className, info.szAmmo2);
    }
    Load_WeaponHudSprites(m_hWeaponFileInfo);
    // The script stores model names, and the indices are looked up once here. A name that is empty
    // gives -1.
    m_iViewModelIndex = ModelIndexOf(GetViewModelName());
    m_iWorldModelIndex = ModelIndexOf(GetWorldModelName());
    // Sounds are cached now so that they are ready before the first shot; slots without a name are
    // skipped.
    for (int32_t slot = 0; slot < kWeaponSoundSlots; ++slot) {
        const char* sound = GetSoundName(slot);
        if (sound[0]) CacheScriptSound(sound);
    }
}

void C_BaseCombatWeapon::SpawnLocal() {
    // Must run first: the clip tests, starting rounds and world model below are all read from the
    // script it loads.
    LoadAssets();
    m_Collision.SetSolidKind(2);  // box aligned with the world axes
    m_iEFlags &= ~EFL_PARTITION_EVEN_WHEN_NOT_SOLID;
    m_flNextEmptySoundTime = 0.0f;
    m_iState = WEAPON_NOT_CARRIED;
    m_nViewModelIndex = 0;
    // A weapon with a clip starts with its rounds in it. One without keeps them in
    // m_iPrimaryAmmoCount and marks the clip -1: a starting value of 5 gives clip 5 in the first
    // case, and count 5 with clip -1 in the second. HasPrimaryRounds reads that count while the
    // weapon has no owner.
    if (HasClip1()) {
        m_iClip1 = StartingClip1();
    } else {
        m_iPrimaryAmmoCount = StartingClip1();
        m_iClip1 = -1;
    }
    // The same split for the second kind of ammunition, decided independently of the first.
    if (HasClip2()) {
        m_iClip2 = StartingClip2();
    } else {
        m_iSecondaryAmmoCount = StartingClip2();
        m_iClip2 = -1;
    }
    SetModelByName(GetWorldModelName());
    // Wide enough to be picked up by walking past it.
    m_Collision.UseTriggerBox(true, 36.0f);
    AddEffectBits(0x80);
    m_nTakeOutCount = 0;
}

void C_BaseCombatWeapon::GetWorldBounds(Vector* mins, Vector* maxs) {
    // Widened so a weapon lying against a wall is still found by the hand.
    const Vector& origin = GetWorldPosition();
    // Either output may be null. The box grows by 20 units to each side but not downwards: with
    // the origin at x 100 and a box from -5 to 5, x runs from 75 to 125.
    if (mins) *mins = origin + m_Collision.GetBoxMins() - Vector(20.0f, 20.0f, 0.0f);
    // Upwards the box grows by 15, so a box top at 4 above the origin ends at 19.
    if (maxs) *maxs = origin + m_Collision.GetBoxMaxs() + Vector(20.0f, 20.0f, 15.0f);
}

// ---------------------------------------------------------------------------
// Owner and view model

const FileWeaponInfo_t& C_BaseCombatWeapon::GetWeaponInfo() const {
    // Looked up on each call. The result is dereferenced without a test, so this rests on the
    // lookup giving a record for every handle, including the invalid one set by the constructor.
    return *GetWeaponInfoByHandle(m_hWeaponFileInfo);
}

C_BaseCombatCharacter* C_BaseCombatWeapon::ResolveOwner() const {
    // The handle may name an entity that is gone or is not a C_BaseEntity; the cast covers both.
    // The entity itself then says whether it is a combat character.
    C_BaseEntity* owner = dynamic_cast<C_BaseEntity*>(m_hOwner.Get());
    return owner ? owner->AsCombatCharacter() : nullptr;
}

C_BasePlayer* C_BaseCombatWeapon::ResolvePlayerOwner() const { return AsPlayer(ResolveOwner()); }

void C_BaseCombatWeapon::AssignOwner(C_BaseEntity* owner) {
    // Changes only the handle and the visibility. Attachment, model, think and touch are left
    // alone; HandTo is the full hand-over. A null owner stores an empty handle.
    m_hOwner = owner ? owner->GetOwnHandle() : EHandle();
    RefreshVisibility();
}

C_BaseViewModel* C_BaseCombatWeapon::OwnerHandViewModel() const {
    // Only players have hand view models, so for a weapon held by any other character this is null
    // and callers must test for it.
    C_BasePlayer* player = ResolvePlayerOwner();
    // A received index outside the two hands selects none.
    if (!player || m_nViewModelIndex < 0 || m_nViewModelIndex > 1) return nullptr;
    return player->GetHandViewModel(m_nViewModelIndex);
}

void C_BaseCombatWeapon::HandTo(C_BaseCombatCharacter* owner) {
    // Stops the weapon's own motion before it is attached, since from then on it follows the
    // owner.
    SetWorldVelocity(Vector(0.0f, 0.0f, 0.0f));
    m_Collision.SetSolidBits(static_cast<uint16_t>(m_Collision.GetSolidBits() & ~0x08));
    AttachToEntity(owner, true);
    // The handle is set before the visibility is refreshed, so the refresh sees the new owner.
    m_hOwner = owner ? owner->GetOwnHandle() : EHandle();
    RefreshVisibility();
    SetOwningEntity(owner);
    SetEffectBits(m_fEffects & ~0x100);
    // Read once so that both attack times are equal; neither attack is held back by a time left
    // from before the hand-over.
    const float now = engineglobals::Now();
    m_flNextPrimaryAttack = now;
    m_flNextSecondaryAttack = now;
    // The touch handler and the scheduled think belong to the time before the hand-over and must
    // not act on a carried weapon.
    m_TouchFunc = nullptr;
    ScheduleContextThink(nullptr);
    // A player's weapon takes the view model; any other owner, and a null one, gets the world
    // model.
    if (owner && owner->IsPlayerEntity()) {
        SetModelByName(GetViewModelName());
    } else {
        m_flNextPrimaryAttack = now;
        m_flNextSecondaryAttack = now;
        SetModelByName(GetWorldModelName());
    }
}

int32_t C_BaseCombatWeapon::RefreshState(C_BaseCombatCharacter* owner) {
    // Carried is the starting answer and stays for any weapon that is not in the owner's hand.
    // Only the held weapon becomes active, or on target when the owner is a player whose
    // m_fOnTarget is set.
    int32_t state = WEAPON_IS_CARRIED_BY_PLAYER;
    if (owner && owner->GetHeldWeapon() == this) {
        const C_BasePlayer* player = AsPlayer(owner);
        state = player && player->m_fOnTarget ? WEAPON_IS_ONTARGET : WEAPON_IS_ACTIVE;
    }
    // Written only on a real change; the return value is 1 either way and does not tell whether
    // the state changed.
    if (m_iState != state) m_iState = state;
    return 1;
}

void C_BaseCombatWeapon::PlayViewModelSequence(int32_t sequence) {
    // A negative sequence is the usual answer of a failed lookup, and a weapon the client does not
    // predict leaves the view model alone.
    if (!IsClientPredicted() || sequence < 0) return;
    C_BaseViewModel* viewModel = OwnerHandViewModel();
    if (!viewModel) return;
    // The weapon's model goes on first, because a sequence number only has meaning within the
    // model it was looked up in.
    ApplyViewModel();
    viewModel->PlaySequence(sequence);
}

void C_BaseCombatWeapon::ApplyViewModel() {
    C_BaseViewModel* viewModel = OwnerHandViewModel();
    // The weapon passes itself along with the model name, so the view model knows which weapon it
    // is showing.
    if (viewModel) viewModel->ShowWeaponModel(GetViewModelName(m_nViewModelIndex), this);
}

void C_BaseCombatWeapon::SetShownInHand(bool visible) {
    // May be null, for example when the owner is not a player; the weapon's own flag is then the
    // only one changed.
    C_BaseViewModel* viewModel = OwnerHandViewModel();
    if (visible) {
        // The flag is cleared before the refresh, since the refresh has to see the new value.
        SetEffectBits(m_fEffects & ~EF_NODRAW);
        RefreshVisibility();
        if (viewModel) {
            viewModel->SetEffectBits(viewModel->m_fEffects & ~EF_NODRAW);
            viewModel->RefreshVisibility();
        }
    } else {
        AddEffectBits(EF_NODRAW);
        if (viewModel) viewModel->AddEffectBits(EF_NODRAW);
    }
}

bool C_BaseCombatWeapon::IsShownInHand() {
    // Reads the view model's flag, not the weapon's own. Without a view model the answer is false,
    // so SwitchToWeapon takes such a weapon out again even if it is already in hand.
    const C_BaseViewModel* viewModel = OwnerHandViewModel();
    return viewModel && (viewModel->m_fEffects & EF_NODRAW) == 0;
}

// ---------------------------------------------------------------------------
// Ammunition queries

bool C_BaseCombatWeapon::HasUsableAmmo() {
    // A weapon that uses no ammunition at all can always be used.
    if (m_iPrimaryAmmoType == -1 && m_iSecondaryAmmoType == -1) return true;
    // The script can let a weapon be selected while empty, whatever its owner holds.
    if (GetItemFlags() & ITEM_FLAG_SELECTONEMPTY) return true;
    C_BaseCombatCharacter* owner = ResolveOwner();
    // Owners that are not players answer false. The lines below follow the owner without a test of
    // their own, so they count on AsPlayer giving null for a null owner.
    if (!AsPlayer(owner)) return false;
    // A missing clip is -1 and a missing type counts 0, so neither can make this true. One round
    // in either clip or either reserve is enough.
    return m_iClip1 > 0 || owner->AmmoCountOf(m_iPrimaryAmmoType) > 0 || m_iClip2 > 0 ||
           owner->AmmoCountOf(m_iSecondaryAmmoType) > 0;
}

bool C_BaseCombatWeapon::HasPreferredAmmo() {
    // A weapon with a secondary type is judged by that alone: with no secondary rounds left this
    // is false even if the primary clip is full.
    return m_iSecondaryAmmoType >= 0 ? HasSecondaryRounds() : HasPrimaryRounds();
}

bool C_BaseCombatWeapon::HasAmmoAtAll() {
    // Unlike HasUsableAmmo, this ignores the script's flag and does not require a player, so it
    // also works for a weapon nobody owns.
    if (m_iPrimaryAmmoType < 0 && m_iSecondaryAmmoType < 0) return true;
    return HasPrimaryRounds() || HasSecondaryRounds();
}

bool C_BaseCombatWeapon::HasPrimaryRounds() {
    // Rounds in the clip settle it without asking the owner.
    if (HasClip1() && m_iClip1 > 0) return true;
    const C_BaseCombatCharacter* owner = ResolveOwner();
    // Once there is an owner, only the owner's reserve counts; the weapon's own stored count is
    // read just for an unowned weapon.
    if (owner) return owner->AmmoCountOf(m_iPrimaryAmmoType) >= 1;
    return m_iPrimaryAmmoCount >= 1;
}

bool C_BaseCombatWeapon::HasSecondaryRounds() {
    if (HasClip2() && m_iClip2 > 0) return true;
    const C_BaseCombatCharacter* owner = ResolveOwner();
    // With an empty clip the answer depends on the owner's reserve, so an unowned weapon gives
    // false here.
    return owner && owner->AmmoCountOf(m_iSecondaryAmmoType) > 0;
}

// ---------------------------------------------------------------------------
// Script sounds

void C_BaseCombatWeapon::PlayScriptSound(int32_t slot, float time) {
    const char* name = GetSoundName(slot);
    // A slot without a name is silent, as is one whose sound parameters cannot be found below.
    if (!name[0]) return;
    SoundParams_t params;
    if (!FillSoundParams(name, params, nullptr)) return;
    C_BaseCombatCharacter* owner = ResolveOwner();
    // Such a sound goes to the one player carrying the weapon and is dropped when the owner is not
    // a player.
    if (params.play_to_owner_only) {
        C_BasePlayer* player = AsPlayer(owner);
        if (!player) return;
        CSingleUserRecipientFilter filter(player);
        CBaseEntity::EmitSoundToFilter(filter, player->GetEntityIndex(), name, nullptr, time);
        return;
    }
    // A carried weapon sounds from its owner, so the sound belongs to the carrier's entity; an
    // unowned one sounds from itself. The filter picks listeners by that position and the sound's
    // level.
    C_BaseEntity* source = owner ? static_cast<C_BaseEntity*>(owner) : this;
    CPASAttenuationFilter filter(source->GetWorldPosition(), params.soundlevel);
    CBaseEntity::EmitSoundToFilter(filter, source->GetEntityIndex(), name, nullptr, time);
}

void C_BaseCombatWeapon::StopScriptSound(int32_t slot) {
    const char* name = GetSoundName(slot);
    if (!name[0]) return;
    SoundParams_t params;
    // Parameters that cannot be found count as not owner-only, so the stop is still attempted.
    const bool ownerOnly = FillSoundParams(name, params, nullptr) && params.play_to_owner_only;
    const C_BaseCombatCharacter* owner = ResolveOwner();
    if (ownerOnly && !owner) return;
    // Must name the same entity that PlayScriptSound started the sound on: the owner when there is
    // one, else the weapon. If the owner changed in between, the index differs.
    StopSound(owner ? owner->GetEntityIndex() : GetEntityIndex(), name);
}

// ---------------------------------------------------------------------------
// Small slots

const Vector& C_BaseCombatWeapon::BaseSpread() {
    // About 15 degrees wide.
    static const Vector s_Cone(0.13053f, 0.13053f, 0.13053f);
    // Each component is the sine of half the cone angle: for 15 degrees, sin 7.5 is about 0.13053.
    // The vector is static because a reference to it is returned.
    return s_Cone;
}

int32_t C_BaseCombatWeapon::RandomBurst() {
    // Both limits are asked on each call, so a weapon that changes them affects the next burst.
    // The lower must not exceed the upper.
    return EngineRandomInt(MinBurst(), MaxBurst());
}

const WeaponProficiencyInfo_t* C_BaseCombatWeapon::ProficiencyTable() {
    // One row per proficiency level, all with factors of 1, so the level changes nothing by
    // default. If the number of levels grows, add rows, or the new ones are not given these
    // factors.
    static const WeaponProficiencyInfo_t s_Table[kWeaponProficiencyLevels] = {
        {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};
    return s_Table;
}

bool C_BaseCombatWeapon::PlayActivityAtRate(int32_t activity, float rate) {
    // Falls back to the idle animation when the model lacks the activity. Only if that is missing
    // too is false returned, with the current animation untouched.
    int32_t sequence = SelectWeightedSequence(activity);
    if (sequence == -1) sequence = SelectWeightedSequence(ACT_VM_IDLE);
    if (sequence == -1) return false;
    ChangeSequence(sequence);
    // Playback faster than twelve times reads as a frozen frame.
    constexpr float kMaxPlaybackRate = 12.0f;
    // Measured on the sequence actually chosen, so the fallback is timed by its own length.
    const float duration = SequenceDuration(sequence);
    // Despite its name, rate is the time in seconds the animation should take. A 2 second sequence
    // with 0.5 plays at 4 times speed; with 0.1 it would need 20 and is held to 12. Zero or less
    // plays at normal speed.
    float playback = rate > 0.0f ? duration / rate : 1.0f;
    if (playback > kMaxPlaybackRate) playback = kMaxPlaybackRate;
    m_flPlaybackRate = playback;
    return true;
}

const char* C_BaseCombatWeapon::GetDeathNoticeName() {
    return "GetDeathNoticeName not implemented on client yet";
}

int32_t C_BaseCombatWeapon::MapActivity(int32_t activity, bool* required) {
    const ActivityOverride_t* table = ActivityOverrideTable();
    // Without a table the count is 0, so the loop is skipped and the activity comes back
    // unchanged.
    const int32_t count = table ? ActivityOverrideCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        // The first matching row wins, so the order of a table matters when an activity is listed
        // twice.
        if (table[i].baseAct != activity) continue;
        // Written only on a match. A caller that reads it must set it beforehand, since an
        // activity without an override leaves it as it was.
        if (required) *required = table[i].required;
        return table[i].weaponAct;
    }
    return activity;
}

// ---------------------------------------------------------------------------
// Script accessors

const char* C_BaseCombatWeapon::GetViewModelName(int32_t) const { return GetWeaponInfo().szViewModel; }
// The accessors here read the script record on each call and keep no copy, so they follow whatever
// record LoadAssets attached. GetViewModelName ignores its index: both hands get the same model.
const char* C_BaseCombatWeapon::GetWorldModelName() const { return GetWeaponInfo().szWorldModel; }
const char* C_BaseCombatWeapon::GetAnimationPrefix() const { return GetWeaponInfo().szAnimationPrefix; }
int32_t C_BaseCombatWeapon::ClipCapacity1() const { return GetWeaponInfo().iMaxClip1; }
int32_t C_BaseCombatWeapon::ClipCapacity2() const { return GetWeaponInfo().iMaxClip2; }
// The starting rounds are separate from the clip's capacity. SpawnLocal puts them in the clip, or
// in the weapon's own count when there is no clip.
int32_t C_BaseCombatWeapon::StartingClip1() const { return GetWeaponInfo().iDefaultClip1; }
int32_t C_BaseCombatWeapon::StartingClip2() const { return GetWeaponInfo().iDefaultClip2; }
int32_t C_BaseCombatWeapon::SelectionWeight() const { return GetWeaponInfo().iWeight; }
bool C_BaseCombatWeapon::AutoSwitchToAllowed() const { return GetWeaponInfo().bAutoSwitchTo; }
bool C_BaseCombatWeapon::AutoSwitchFromAllowed() const { return GetWeaponInfo().bAutoSwitchFrom; }
// HasUsableAmmo tests these bits for selection on empty.
int32_t C_BaseCombatWeapon::GetItemFlags() const { return GetWeaponInfo().iFlags; }
int32_t C_BaseCombatWeapon::GetBucket() const { return GetWeaponInfo().iSlot; }
int32_t C_BaseCombatWeapon::GetBucketPosition() const { return GetWeaponInfo().iPosition; }
const char* C_BaseCombatWeapon::GetScriptClassName() const { return GetWeaponInfo().szClassName; }
const char* C_BaseCombatWeapon::GetDisplayLabel() const { return GetWeaponInfo().szPrintName; }

const char* C_BaseCombatWeapon::GetSoundName(int32_t slot) const {
    // Slots come from the game's code and the network's activity; one
    // outside the block reads as no sound rather than past the record.
    if (slot < 0 || slot >= kWeaponSoundSlots) return "";
    // The callers in this file read the first character at once, so what comes back must never be
    // null.
    return GetWeaponInfo().aShootSounds[slot];
}

int32_t C_BaseCombatWeapon::GetRumble() const { return GetWeaponInfo().iRumbleEffect; }

const unsigned char* C_BaseCombatWeapon::GetScriptKey() {
    // Without game rules there is no key, and LoadAssets passes the null on to the script loader.
    C_GameRules* rules = GameRules();
    return rules ? rules->GetWeaponScriptKey() : nullptr;
}

// The icon pointers come back as the record holds them and stay the record's property. Selected
// means iconActive; the plain sprite below is iconInactive.
const CHudIconTexture* C_BaseCombatWeapon::GetSpriteSelected() const { return GetWeaponInfo().iconActive; }
const CHudIconTexture* C_BaseCombatWeapon::GetSprite() const { return GetWeaponInfo().iconInactive; }
const CHudIconTexture* C_BaseCombatWeapon::GetSpriteAmmo() const { return GetWeaponInfo().iconAmmo; }
const CHudIconTexture* C_BaseCombatWeapon::GetSpriteAmmo2() const { return GetWeaponInfo().iconAmmo2; }
const CHudIconTexture* C_BaseCombatWeapon::GetSpriteCrosshair() const {
    return GetWeaponInfo().iconCrosshair;
}
const CHudIconTexture* C_BaseCombatWeapon::GetSpriteAutoaim() const { return GetWeaponInfo().iconAutoaim; }
const CHudIconTexture* C_BaseCombatWeapon::GetSpriteZoom() const {
    return GetWeaponInfo().iconZoomedCrosshair;
}
const CHudIconTexture* C_BaseCombatWeapon::GetSpriteZoomAutoaim() const {
    return GetWeaponInfo().iconZoomedAutoaim;
}
