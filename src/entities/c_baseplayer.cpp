/*
 * Keeps a player's client-side state in step with the server and derives the field of view and
 * mouse sensitivity from it. Receive tables write into the entity, m_Local and pl, with proxies
 * where a new value needs a side step, and field lists describe much of the same storage to
 * prediction. OnBeforeDataChange must snapshot the ammunition before new data lands, because
 * OnDataChanged subtracts that snapshot to find pickups. PostDataUpdate registers the local player
 * on creation, and the field of view proxy and the destructor both consult that pointer.
 */
#include "entities/c_baseplayer.h"

#include <cstddef>
#include <cstdint>

#include "effects/flashlighteffect.h"
#include "effects/simpleemitter.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/c_baseviewmodel.h"
#include "entities/iclientvehicle.h"
#include "entities/soundscape.h"
#include "entities/weaponscript.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"

extern ConVar sensitivity;

// Multiplies the ratio of current to default field of view. At 1.0 a view of 45 under a default of
// 90 halves the sensitivity; at 0.5 it leaves a quarter.
ConVar zoom_sensitivity_ratio("zoom_sensitivity_ratio", "1.0", 0,
                              "Additional mouse sensitivity scale factor applied when FOV is zoomed in.");

namespace {
// A plain pointer that owns nothing. It stays null until SetLocalPlayer is called, and the
// destructor clears it, so readers must test it.
C_BasePlayer* g_pLocalPlayer = nullptr;

// Truncation toward zero that stays defined for any float: NaN gives 0 and
// values beyond the int range hold at its ends.
int32_t TruncateToInt(float value) {
    // NaN is the one float value that does not equal itself.
    if (!(value == value)) return 0;
    // This is the largest float below 2^31, since floats of that size lie 128 apart. It and
    // everything above it, infinity included, give INT32_MAX, so the cast below never meets a
    // value out of range.
    if (value >= 2147483520.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// ---- Receive proxies ----

// A new target field of view starts a blend from the view as it stands.
void RecvProxy_FOV(const NetReceiveProxyData* data, void* object, void*) {
    // The object is the m_Local block and not the player, because DT_Local is nested at that
    // member's offset.
    CPlayerLocalData* local = static_cast<CPlayerLocalData*>(object);
    const int32_t value = data->m_Value.m_Int;
    // Without this return a repeated value would restart the blend and its clock.
    if (value == local->m_iFOV) return;
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer()) {
        // Sampled before the time and target below change, since CurrentFOV reads both. If a blend
        // from 90 to 40 is halfway, the view stands at 65 and the new blend starts from there
        // instead of jumping.
        local->m_iFOVStart = TruncateToInt(player->CurrentFOV());
    } else {
        // With no local player to ask, the blend starts from the old target, or from the default
        // when that target was 0, which stands for no set value.
        local->m_iFOVStart = local->m_iFOV != 0 ? local->m_iFOV : default_fov.GetInt();
    }
    local->m_flFOVTime = engineglobals::Now();
    local->m_iFOV = value;
}

// A new default cancels a running blend.
void RecvProxy_DefaultFOV(const NetReceiveProxyData* data, void* object, void*) {
    CPlayerLocalData* local = static_cast<CPlayerLocalData*>(object);
    const int32_t value = data->m_Value.m_Int;
    if (value == local->m_iDefaultFOV) return;
    // CurrentFOV blends only while the rate is above zero, so 0 makes the view take its target at
    // once.
    local->m_flFOVRate = 0.0f;
    local->m_iDefaultFOV = value;
}

// One component of the velocity; an unchanged one leaves the setter alone.
template <int Axis>
void RecvProxy_VelocityComponent(const NetReceiveProxyData* data, void* object, void*) {
    // The table gives these entries offset 0, so the object is the entity itself. Each axis
    // arrives as its own property: the whole velocity is read, one component replaced and the
    // result written back, which keeps the other two axes intact.
    C_BaseEntity* entity = static_cast<C_BaseEntity*>(object);
    Vector velocity = entity->GetParentRelativeVelocity();
    if (velocity[Axis] == data->m_Value.m_Float) return;
    velocity[Axis] = data->m_Value.m_Float;
    entity->SetParentRelativeVelocity(velocity);
}

// Decodes the handle into a local variable and passes it to ChangeObserverTarget, so that the
// switch goes through the player's own method and not a bare write to the field. The output
// address handed to the proxy is ignored.
void RecvProxy_ObserverTarget(const NetReceiveProxyData* data, void* object, void*) {
    C_BasePlayer* player = static_cast<C_BasePlayer*>(object);
    EHandle target;
    NetProxy_EntityHandle(data, object, &target);
    player->ChangeObserverTarget(target);
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Each macro measures from the start of its own struct. DT_Local and DT_PlayerState are nested at
// the offsets of m_Local and pl, so an entry in them measured from the player would count that
// offset twice. The warning is silenced because offsetof is applied here to classes that are not
// standard layout.
#define LOCAL_FIELD(field) static_cast<int32_t>(offsetof(CPlayerLocalData, field))
#define STATE_FIELD(field) static_cast<int32_t>(offsetof(CPlayerState, field))
#define PLAYER_FIELD(field) static_cast<int32_t>(offsetof(C_BasePlayer, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Local)
    NetProp_Int("m_chAreaBits[0]", LOCAL_FIELD(m_chAreaBits), 1),
    NetProp_Array(CPlayerLocalData::kAreaBytes, 1, "m_chAreaBits"),
    NetProp_Int("m_chAreaPortalBits[0]", LOCAL_FIELD(m_chAreaPortalBits), 1),
    NetProp_Array(CPlayerLocalData::kAreaPortalBytes, 1, "m_chAreaPortalBits"),
    NetProp_Int("m_iHideHUD", LOCAL_FIELD(m_iHideHUD), 4),
    NetProp_Int("m_iFOV", LOCAL_FIELD(m_iFOV), 4, 0, RecvProxy_FOV),
    NetProp_Float("m_flFOVRate", LOCAL_FIELD(m_flFOVRate)),
    NetProp_Int("m_iDefaultFOV", LOCAL_FIELD(m_iDefaultFOV), 4, 0, RecvProxy_DefaultFOV),
    NetProp_Int("m_bDucked", LOCAL_FIELD(m_bDucked), 1),
    NetProp_Int("m_bDucking", LOCAL_FIELD(m_bDucking), 1),
    NetProp_Int("m_bInDuckJump", LOCAL_FIELD(m_bInDuckJump), 1),
    NetProp_Float("m_flDucktime", LOCAL_FIELD(m_flDucktime)),
    NetProp_Float("m_flDuckJumpTime", LOCAL_FIELD(m_flDuckJumpTime)),
    NetProp_Float("m_flJumpTime", LOCAL_FIELD(m_flJumpTime)),
    NetProp_Float("m_flFallVelocity", LOCAL_FIELD(m_flFallVelocity)),
    NetProp_Vector("m_vecPunchAngle", LOCAL_FIELD(m_vecPunchAngle)),
    NetProp_Vector("m_vecPunchAngleVel", LOCAL_FIELD(m_vecPunchAngleVel)),
    NetProp_Int("m_bDrawViewmodel", LOCAL_FIELD(m_bDrawViewmodel), 1),
    NetProp_Int("m_bWearingSuit", LOCAL_FIELD(m_bWearingSuit), 1),
    NetProp_Int("m_bPoisoned", LOCAL_FIELD(m_bPoisoned), 1),
    NetProp_Float("m_flStepSize", LOCAL_FIELD(m_flStepSize)),
    NetProp_Int("m_bAllowAutoMovement", LOCAL_FIELD(m_bAllowAutoMovement), 1),
    NetProp_Int("m_skybox3d.scale", LOCAL_FIELD(m_skybox3d.scale), 4),
    NetProp_Vector("m_skybox3d.origin", LOCAL_FIELD(m_skybox3d.origin)),
    NetProp_Int("m_skybox3d.area", LOCAL_FIELD(m_skybox3d.area), 4),
    NetProp_Int("m_skybox3d.fog.enable", LOCAL_FIELD(m_skybox3d.fog.enable), 1),
    NetProp_Int("m_skybox3d.fog.blend", LOCAL_FIELD(m_skybox3d.fog.blend), 1),
    NetProp_Vector("m_skybox3d.fog.dirPrimary", LOCAL_FIELD(m_skybox3d.fog.dirPrimary)),
    NetProp_Int("m_skybox3d.fog.colorPrimary", LOCAL_FIELD(m_skybox3d.fog.colorPrimary), 4),
    NetProp_Int("m_skybox3d.fog.colorSecondary", LOCAL_FIELD(m_skybox3d.fog.colorSecondary), 4),
    NetProp_Float("m_skybox3d.fog.start", LOCAL_FIELD(m_skybox3d.fog.start)),
    NetProp_Float("m_skybox3d.fog.end", LOCAL_FIELD(m_skybox3d.fog.end)),
    NetProp_Int("m_fog.enable", LOCAL_FIELD(m_fog.enable), 1),
    NetProp_Int("m_fog.blend", LOCAL_FIELD(m_fog.blend), 1),
    NetProp_Vector("m_fog.dirPrimary", LOCAL_FIELD(m_fog.dirPrimary)),
    NetProp_Int("m_fog.colorPrimary", LOCAL_FIELD(m_fog.colorPrimary), 4),
    NetProp_Int("m_fog.colorSecondary", LOCAL_FIELD(m_fog.colorSecondary), 4),
    NetProp_Float("m_fog.start", LOCAL_FIELD(m_fog.start)),
    NetProp_Float("m_fog.end", LOCAL_FIELD(m_fog.end)),
    NetProp_Float("m_fog.farz", LOCAL_FIELD(m_fog.farz)),
    NetProp_Int("m_fog.colorPrimaryLerpTo", LOCAL_FIELD(m_fog.colorPrimaryLerpTo), 4),
    NetProp_Int("m_fog.colorSecondaryLerpTo", LOCAL_FIELD(m_fog.colorSecondaryLerpTo), 4),
    NetProp_Float("m_fog.startLerpTo", LOCAL_FIELD(m_fog.startLerpTo)),
    NetProp_Float("m_fog.endLerpTo", LOCAL_FIELD(m_fog.endLerpTo)),
    NetProp_Float("m_fog.lerptime", LOCAL_FIELD(m_fog.lerptime)),
    NetProp_Float("m_fog.duration", LOCAL_FIELD(m_fog.duration)),
    NetProp_Vector("m_audio.localSound[0]", LOCAL_FIELD(m_audio.localSound[0])),
    NetProp_Vector("m_audio.localSound[1]", LOCAL_FIELD(m_audio.localSound[1])),
    NetProp_Vector("m_audio.localSound[2]", LOCAL_FIELD(m_audio.localSound[2])),
    NetProp_Vector("m_audio.localSound[3]", LOCAL_FIELD(m_audio.localSound[3])),
    NetProp_Vector("m_audio.localSound[4]", LOCAL_FIELD(m_audio.localSound[4])),
    NetProp_Vector("m_audio.localSound[5]", LOCAL_FIELD(m_audio.localSound[5])),
    NetProp_Vector("m_audio.localSound[6]", LOCAL_FIELD(m_audio.localSound[6])),
    NetProp_Vector("m_audio.localSound[7]", LOCAL_FIELD(m_audio.localSound[7])),
    NetProp_Int("m_audio.soundscapeIndex", LOCAL_FIELD(m_audio.soundscapeIndex), 4),
    NetProp_Int("m_audio.localBits", LOCAL_FIELD(m_audio.localBits), 4),
    NetProp_Int("m_audio.ent", LOCAL_FIELD(m_audio.ent), 4, 0, NetProxy_EntityHandle),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_LocalPlayerExclusive)
    NetProp_DataTable("m_Local", PLAYER_FIELD(m_Local), 0, &DT_Local::g_RecvTable),
    NetProp_Float("m_vecViewOffset[0]", PLAYER_FIELD(m_vecViewOffset.x)),
    NetProp_Float("m_vecViewOffset[1]", PLAYER_FIELD(m_vecViewOffset.y)),
    NetProp_Float("m_vecViewOffset[2]", PLAYER_FIELD(m_vecViewOffset.z)),
    NetProp_Float("m_flFriction", PLAYER_FIELD(m_flFriction)),
    NetProp_Int("m_iAmmo[0]", PLAYER_FIELD(m_iAmmo), 4),
    NetProp_Array(C_BaseCombatCharacter::kMaxAmmoSlots, 4, "m_iAmmo"),
    NetProp_Int("m_fOnTarget", PLAYER_FIELD(m_fOnTarget), 1),
    NetProp_Int("m_nTickBase", PLAYER_FIELD(m_nTickBase), 4),
    NetProp_Int("m_nNextThinkTick", PLAYER_FIELD(m_nNextThinkTick), 4),
    NetProp_Int("m_hLastWeapon", PLAYER_FIELD(m_hLastWeapon), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_hGroundEntity", PLAYER_FIELD(m_hGroundEntity), 4, 0, NetProxy_EntityHandle),
    NetProp_Float("m_vecVelocity[0]", 0, 4, 0, RecvProxy_VelocityComponent<0>),
    NetProp_Float("m_vecVelocity[1]", 0, 4, 0, RecvProxy_VelocityComponent<1>),
    NetProp_Float("m_vecVelocity[2]", 0, 4, 0, RecvProxy_VelocityComponent<2>),
    NetProp_Vector("m_vecBaseVelocity", PLAYER_FIELD(m_vecBaseVelocity)),
    NetProp_Int("m_hConstraintEntity", PLAYER_FIELD(m_hConstraintEntity), 4, 0, NetProxy_EntityHandle),
    NetProp_Vector("m_vecConstraintCenter", PLAYER_FIELD(m_vecConstraintCenter)),
    NetProp_Float("m_flConstraintRadius", PLAYER_FIELD(m_flConstraintRadius)),
    NetProp_Float("m_flConstraintWidth", PLAYER_FIELD(m_flConstraintWidth)),
    NetProp_Float("m_flConstraintSpeedFactor", PLAYER_FIELD(m_flConstraintSpeedFactor)),
    NetProp_Float("m_flDeathTime", PLAYER_FIELD(m_flDeathTime)),
    NetProp_Int("m_nWaterLevel", PLAYER_FIELD(m_nWaterLevel), 1),
    NetProp_Float("m_flLaggedMovementValue", PLAYER_FIELD(m_flLaggedMovementValue)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_PlayerState)
    NetProp_Int("deadflag", STATE_FIELD(deadflag), 1),
    NetProp_Vector("v_angle", STATE_FIELD(v_angle)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BasePlayer)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseCombatCharacter::g_RecvTable),
    NetProp_DataTable("localdata", 0, 0, &DT_LocalPlayerExclusive::g_RecvTable),
    NetProp_DataTable("pl", PLAYER_FIELD(pl), 0, &DT_PlayerState::g_RecvTable),
    NetProp_Int("m_hVehicle", PLAYER_FIELD(m_hVehicle), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_hUseEntity", PLAYER_FIELD(m_hUseEntity), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_iHealth", PLAYER_FIELD(m_iHealth), 4),
    NetProp_Int("m_lifeState", PLAYER_FIELD(m_lifeState), 1),
    NetProp_Float("m_flMaxspeed", PLAYER_FIELD(m_flMaxspeed)),
    NetProp_Int("m_fFlags", PLAYER_FIELD(m_fFlags), 4),
    NetProp_Int("m_iObserverMode", PLAYER_FIELD(m_iObserverMode), 4),
    NetProp_Int("m_hObserverTarget", PLAYER_FIELD(m_hObserverTarget), 4, 0, RecvProxy_ObserverTarget),
    NetProp_Int("m_hViewModel[0]", PLAYER_FIELD(m_hViewModel), 4, 0, NetProxy_EntityHandle),
    NetProp_Array(2, 4, "m_hViewModel"),
    NetProp_String("m_szLastPlaceName", PLAYER_FIELD(m_szLastPlaceName), 24),
END_NET_RECV_TABLE()
    // clang-format on

    namespace {
    NetClassEntry g_BasePlayerClass("CBasePlayer", &C_BasePlayer::CreateNetworked, nullptr,
                                    &DT_BasePlayer::g_RecvTable);

// Creation by name returns a bare player without InitNetworked, so unlike CreateNetworked it
// assigns no entity index or serial.
C_BaseEntity* CreatePlayerByName() { return new C_BasePlayer; }
CClassMapRegistration g_PlayerMapClass("player", "C_BasePlayer", static_cast<int32_t>(sizeof(C_BasePlayer)),
                                       &CreatePlayerByName);
}  // namespace

C_BasePlayer::C_BasePlayer() {
    // Ties each value to its interpolator by address, latched with the simulation variables. Each
    // AddVar here needs its RemoveVar in the destructor.
    AddVar(&m_Local.m_vecPunchAngle, &m_Local.m_iv_vecPunchAngle, LATCH_SIMULATION_VAR);
    AddVar(&m_vecViewOffset, &m_iv_vecViewOffset, LATCH_SIMULATION_VAR);
}

C_BasePlayer::~C_BasePlayer() {
    ReleaseInWorldScreen();
    // Cleared only if it still points here, because another player may already have been
    // registered as the local one.
    if (g_pLocalPlayer == this) g_pLocalPlayer = nullptr;
    delete m_pFlashlight;
    m_pFlashlight = nullptr;
    // The flashlight is deleted outright, but the emitter is given up through Release, so its end
    // is left to the emitter's own rules.
    if (m_pUnderwaterEmitter) m_pUnderwaterEmitter->Release();
    m_pUnderwaterEmitter = nullptr;
    // Undone while the values and interpolators still exist; members are destroyed only after this
    // body ends.
    RemoveVar(&m_vecViewOffset);
    RemoveVar(&m_Local.m_vecPunchAngle);
}

NetClassEntry* C_BasePlayer::GetNetClassEntry() { return &g_BasePlayerClass; }

// The caller gets either a player that InitNetworked accepted or null; a refused one is deleted
// here, so nothing is left to free.
IClientNetworkable* C_BasePlayer::CreateNetworked(int32_t entityIndex, int32_t serial) {
    C_BasePlayer* player = new C_BasePlayer;
    if (!player) return nullptr;
    // A slot the list refuses gets no entity.
    if (!player->InitNetworked(entityIndex, serial)) {
        delete player;
        return nullptr;
    }
    return player;
}

C_BasePlayer* C_BasePlayer::LocalPlayer() { return g_pLocalPlayer; }
void C_BasePlayer::SetLocalPlayer(C_BasePlayer* player) { g_pLocalPlayer = player; }

// Works from the stored m_angEyeAngles, whereas GetViewRotation asks ComputeEyeAngles.
void C_BasePlayer::EyeVectors(Vector* forward, Vector* right, Vector* up) const {
    QAngle_ToBasis(m_angEyeAngles, forward, right, up);
}

CPlayerLocalData::CPlayerLocalData() { m_audio.ent = EHandle(); }

// Passes the change on to the owner; parameters without an owner report nothing.
void skyfogparams_t::NetworkStateChanged() {
    if (m_pOwner) m_pOwner->NetworkStateChanged();
}

// ---- Prediction descriptions ----

namespace {
// Builds the entry for a struct held inside another. The entry itself carries no flags, as the
// nested description's fields have their own, and offsets in that description count from the start
// of the nested struct.
fielddesc_t EmbeddedField(const char* name, int32_t offset, datadesc_t* desc) {
    fielddesc_t f = DataDesc_Field(FIELD_EMBEDDED, name, offset, 1, 0);
    f.m_pEmbedded = desc;
    return f;
}

// Only deadflag is listed: v_angle is received through DT_PlayerState but takes no part in this
// description.
datadesc_t* PlayerStateFields() {
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_BOOLEAN, "deadflag", STATE_FIELD(deadflag), 1, FIELDDESC_INSENDTABLE),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "CPlayerState");
    return &s_Desc;
}

datadesc_t* LocalDataFields() {
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    // Fields marked kNet also appear in DT_Local. m_nStepside and m_nOldButtons carry no flag
    // because no table here receives them. Keep flag and table in agreement when adding a field.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_INTEGER, "m_nStepside", LOCAL_FIELD(m_nStepside), 1, 0),
        DataDesc_Field(FIELD_INTEGER, "m_iHideHUD", LOCAL_FIELD(m_iHideHUD), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_iFOV", LOCAL_FIELD(m_iFOV), 1, kNet),
        DataDesc_Field(FIELD_VECTOR, "m_vecPunchAngle", LOCAL_FIELD(m_vecPunchAngle), 1, kNet, 0.125f),
        DataDesc_Field(FIELD_VECTOR, "m_vecPunchAngleVel", LOCAL_FIELD(m_vecPunchAngleVel), 1, kNet, 0.125f),
        DataDesc_Field(FIELD_BOOLEAN, "m_bDrawViewmodel", LOCAL_FIELD(m_bDrawViewmodel), 1, kNet),
        DataDesc_Field(FIELD_BOOLEAN, "m_bWearingSuit", LOCAL_FIELD(m_bWearingSuit), 1, kNet),
        DataDesc_Field(FIELD_BOOLEAN, "m_bPoisoned", LOCAL_FIELD(m_bPoisoned), 1, kNet),
        DataDesc_Field(FIELD_BOOLEAN, "m_bAllowAutoMovement", LOCAL_FIELD(m_bAllowAutoMovement), 1, kNet),
        DataDesc_Field(FIELD_BOOLEAN, "m_bDucked", LOCAL_FIELD(m_bDucked), 1, kNet),
        DataDesc_Field(FIELD_BOOLEAN, "m_bDucking", LOCAL_FIELD(m_bDucking), 1, kNet),
        DataDesc_Field(FIELD_BOOLEAN, "m_bInDuckJump", LOCAL_FIELD(m_bInDuckJump), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flDucktime", LOCAL_FIELD(m_flDucktime), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flDuckJumpTime", LOCAL_FIELD(m_flDuckJumpTime), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flJumpTime", LOCAL_FIELD(m_flJumpTime), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flFallVelocity", LOCAL_FIELD(m_flFallVelocity), 1, kNet, 0.5f),
        DataDesc_Field(FIELD_INTEGER, "m_nOldButtons", LOCAL_FIELD(m_nOldButtons), 1, 0),
        DataDesc_Field(FIELD_FLOAT, "m_flStepSize", LOCAL_FIELD(m_flStepSize), 1, kNet),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "CPlayerLocalData");
    return &s_Desc;
}
}  // namespace

datadesc_t* C_BasePlayer::GetPredictionFieldList() {
    constexpr uint16_t kNet = FIELDDESC_INSENDTABLE;
    // The same rule holds here: a kNet field has an entry in DT_BasePlayer or
    // DT_LocalPlayerExclusive, while the button, impulse, sound time and ladder fields have none
    // and carry 0. The count of 2 for m_hViewModel must match the array length in the receive
    // table.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        EmbeddedField("m_Local", PLAYER_FIELD(m_Local), LocalDataFields()),
        EmbeddedField("pl", PLAYER_FIELD(pl), PlayerStateFields()),
        DataDesc_Field(FIELD_EHANDLE, "m_hVehicle", PLAYER_FIELD(m_hVehicle), 1, kNet),
        DataDesc_Field(FIELD_FLOAT, "m_flMaxspeed", PLAYER_FIELD(m_flMaxspeed), 1, kNet, 0.5f),
        DataDesc_Field(FIELD_INTEGER, "m_iHealth", PLAYER_FIELD(m_iHealth), 1, kNet),
        DataDesc_Field(FIELD_BOOLEAN, "m_fOnTarget", PLAYER_FIELD(m_fOnTarget), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nNextThinkTick", PLAYER_FIELD(m_nNextThinkTick), 1, kNet),
        DataDesc_Field(FIELD_CHARACTER, "m_lifeState", PLAYER_FIELD(m_lifeState), 1, kNet),
        DataDesc_Field(FIELD_CHARACTER, "m_nWaterLevel", PLAYER_FIELD(m_nWaterLevel), 1, kNet),
        DataDesc_Field(FIELD_VECTOR, "m_vecBaseVelocity", PLAYER_FIELD(m_vecBaseVelocity), 1, kNet, 0.05f),
        DataDesc_Field(FIELD_INTEGER, "m_nButtons", PLAYER_FIELD(m_nButtons), 1, 0),
        DataDesc_Field(FIELD_FLOAT, "m_flWaterJumpTime", PLAYER_FIELD(m_flWaterJumpTime), 1, 0),
        DataDesc_Field(FIELD_INTEGER, "m_nImpulse", PLAYER_FIELD(m_nImpulse), 1, 0),
        DataDesc_Field(FIELD_FLOAT, "m_flStepSoundTime", PLAYER_FIELD(m_flStepSoundTime), 1, 0),
        DataDesc_Field(FIELD_FLOAT, "m_flSwimSoundTime", PLAYER_FIELD(m_flSwimSoundTime), 1, 0),
        DataDesc_Field(FIELD_VECTOR, "m_vecLadderNormal", PLAYER_FIELD(m_vecLadderNormal), 1, 0),
        DataDesc_Field(FIELD_INTEGER, "m_flPhysics", PLAYER_FIELD(m_flPhysics), 1, 0),
        DataDesc_Field(FIELD_CHARACTER, "m_szAnimExtension", PLAYER_FIELD(m_szAnimExtension), 32, 0),
        DataDesc_Field(FIELD_INTEGER, "m_afButtonLast", PLAYER_FIELD(m_afButtonLast), 1, 0),
        DataDesc_Field(FIELD_INTEGER, "m_afButtonPressed", PLAYER_FIELD(m_afButtonPressed), 1, 0),
        DataDesc_Field(FIELD_INTEGER, "m_afButtonReleased", PLAYER_FIELD(m_afButtonReleased), 1, 0),
        DataDesc_Field(FIELD_EHANDLE, "m_hLastWeapon", PLAYER_FIELD(m_hLastWeapon), 1, kNet),
        DataDesc_Field(FIELD_INTEGER, "m_nTickBase", PLAYER_FIELD(m_nTickBase), 1, kNet),
        DataDesc_Field(FIELD_EHANDLE, "m_hGroundEntity", PLAYER_FIELD(m_hGroundEntity), 1, kNet),
        DataDesc_Field(FIELD_EHANDLE, "m_hViewModel", PLAYER_FIELD(m_hViewModel), 2, kNet),
    };
    // Built on the first call, after the nested descriptions that the field list asks for, and
    // chained to the base character's list.
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_BasePlayer", C_BaseCombatCharacter::GetPredictionFieldList());
    return &s_Desc;
}

#undef PLAYER_FIELD
#undef STATE_FIELD
#undef LOCAL_FIELD
#pragma GCC diagnostic pop

// ---- Spawn, restore and the update hooks ----

void C_BasePlayer::SpawnLocal() {
    m_fFlags = 0x80;  // client-side
    // Masks the current effects so that the no-shadow bit survives a spawn if it was set and the
    // rest are dropped.
    SetEffectBits(m_fEffects & EF_NOSHADOW);
    // Written directly, not through RecvProxy_FOV, so no blend start or time is recorded. 0 lets
    // CurrentFOV fall back to the vehicle or the default.
    m_Local.m_iFOV = 0;
    SetModelByName("models/player.mdl");
    LoadAssets();
    m_ThinkFunc = nullptr;
    ResetOnSpawn();
}

void C_BasePlayer::OnGameRestored() {
    C_BaseCombatCharacter::OnGameRestored();
    // A restored level shows no ammunition as newly picked up.
    for (int32_t i = 0; i < kMaxAmmoSlots; ++i) m_iOldAmmo[i] = AmmoCountOf(i);
}

// Runs for every player, local or not, and takes the counts before the base step. Taken after the
// new values were written, the snapshot would equal them and OnDataChanged would find no growth.
void C_BasePlayer::OnBeforeDataChange(int32_t updateType) {
    for (int32_t i = 0; i < kMaxAmmoSlots; ++i) m_iOldAmmo[i] = AmmoCountOf(i);
    C_BaseCombatCharacter::OnBeforeDataChange(updateType);
}

void C_BasePlayer::OnDataChanged(int32_t updateType) {
    const bool local = IsTheLocalPlayer();
    // Eligible: the base's data-changed step then sets prediction up, which
    // is what marks the player predicted, with its storage and its place in
    // the predictables list.
    if (local) m_bMayBePredicted = 1;
    C_BaseCombatCharacter::OnDataChanged(updateType);
    // The rest drives the one view, HUD and sound system of this client, so other players' data
    // must not reach it.
    if (!local) return;
    if (g_pRenderView) g_pRenderView->SetAreaState(m_Local.m_chAreaBits, m_Local.m_chAreaPortalBits);
    // Null if the element is missing or of another type. The loop condition then skips the
    // history, but the sound parameters below are still applied.
    auto* history = dynamic_cast<CHudHistoryResource*>(g_HudManager.FindHudElement("CHudHistoryResource"));
    for (int32_t i = 0; i < kMaxAmmoSlots && history; ++i) {
        // In 64 bits: a count that went from very negative to very positive
        // must not overflow; the entry holds at most the int range.
        const int64_t grown = static_cast<int64_t>(AmmoCountOf(i)) - static_cast<int64_t>(m_iOldAmmo[i]);
        // Going from 30 to 42 rounds records 12. Firing or an unchanged count gives zero or less
        // and is passed over.
        if (grown <= 0) continue;
        // Weapons that carry their own pickup notice keep their ammunition out
        // of the history.
        if (const FileWeaponInfo_t* script = Get_WeaponInfoForAmmoType(i);
            script && (script->iFlags & kWeaponItemFlagNoAmmoPickupHistory))
            continue;
        // A count going from -2000000000 to 2000000000 grows by 4000000000 and is recorded as
        // 2147483647.
        history->AddAmmoToHistory(CHudHistoryResource::HISTSLOT_AMMO, i,
                                  grown > INT32_MAX ? INT32_MAX : static_cast<int32_t>(grown));
    }
    Get_SoundscapeSystem()->ApplyAudioParams(m_Local.m_audio);
}

void C_BasePlayer::PostDataUpdate(int32_t updateType) {
    // Has to come before IsTheLocalPlayer is asked below, or the local player's first update would
    // be handled as some other player's. The index is compared on creation only.
    if (updateType == DATA_UPDATE_CREATED && g_pEngineClient && index == g_pEngineClient->GetLocalPlayer())
        SetLocalPlayer(this);
    const bool local = IsTheLocalPlayer();
    const uint8_t everyTick = local ? 1 : 0;
    // The interpolation amounts depend on this flag, so they are reapplied after it is written,
    // and only when it changes.
    if (m_bSimulatedEveryTick != everyTick) {
        m_bSimulatedEveryTick = everyTick;
        ReapplyInterpAmounts();
    }
    if (!local) {
        // Other players' velocity is worked out from movement between updates, while its
        // components arrive through DT_LocalPlayerExclusive. A move of 16 units in 0.05 seconds
        // gives 320 units per second.
        const float dt = m_flSimulationTime - m_flSimulationTimeBefore;
        // With no time passed there is nothing to divide by, and the old velocity stays. A move
        // flagged as not interpolated is skipped too, since a jump would read as a huge speed.
        if (dt > 0.0f && !(m_fEffects & EF_NOINTERP)) {
            const Vector moved = m_vecNetworkOrigin - m_vecOriginBefore;
            SetWorldVelocity(moved * (1.0f / dt));
        }
    }
    C_BaseCombatCharacter::PostDataUpdate(updateType);
    if (local) {
        // Must precede UpdateZoomSensitivity, which reads the console variable and not
        // m_iDefaultFOV.
        default_fov.SetIntValue(m_Local.m_iDefaultFOV);
        UpdateZoomSensitivity();
        if (updateType == DATA_UPDATE_CREATED) {
            // Only on creation does the entity's rotation set the view; repeating it on later
            // updates would overwrite the angles the user has since turned to.
            QAngle angles = GetParentRelativeRotation();
            if (g_pEngineClient) g_pEngineClient->SetViewAngles(angles);
            m_flOldPlayerZ = GetParentRelativePosition().z;
        }
    }
    // Applies to any player. An update received during a pause drops the interpolation history, so
    // the entity does not go on blending from old values.
    if (g_pEngineClient && g_pEngineClient->IsPaused()) ResetInterpolation();
}

void C_BasePlayer::UpdateZoomSensitivity() {
    const int32_t current = TruncateToInt(CurrentFOV());
    const int32_t minimum = TruncateToInt(MinimumFOV());
    // The view counts as no narrower than the minimum. In multiplayer a view of 40 is treated as
    // 75, so with a default of 90 and a sensitivity of 3 the result is 75 / 90 * 3 = 2.5. With one
    // client the minimum is 5 and the same view gives about 1.33.
    const int32_t fov = current > minimum ? current : minimum;
    const int32_t defaultFov = default_fov.GetInt();
    // Reset first, so both early returns below leave the scale at 1 and not at the value of an
    // earlier zoom.
    g_HudManager.m_flFOVSensitivityScale = 1.0f;
    // A nonzero override takes precedence over zoom: it multiplies the user's sensitivity and the
    // field of view plays no part.
    if (g_HudManager.m_flSensitivityOverride != 0.0f) {
        g_HudManager.m_flMouseSensitivity = g_HudManager.m_flSensitivityOverride * sensitivity.GetFloat();
        return;
    }
    // A default of 0 or below has no ratio to zoom by: the view stays unzoomed.
    if (fov == defaultFov || defaultFov <= 0) {
        g_HudManager.m_flMouseSensitivity = 0.0f;
        return;
    }
    // Both values are converted before dividing; in integers 75 / 90 would be 0 and the mouse
    // would stop turning the view.
    g_HudManager.m_flFOVSensitivityScale =
        static_cast<float>(fov) / static_cast<float>(defaultFov) * zoom_sensitivity_ratio.GetFloat();
    g_HudManager.m_flMouseSensitivity = g_HudManager.m_flFOVSensitivityScale * sensitivity.GetFloat();
}

Vector C_BasePlayer::GetViewPoint() { return ComputeEyeOrigin(); }
const QAngle& C_BasePlayer::GetViewRotation() { return ComputeEyeAngles(); }

// ---- Field of view ----

float C_BasePlayer::CurrentFOV() {
    // The target is chosen in order: the networked value, then the vehicle's, then default_fov,
    // with 0 at each stage meaning none was given.
    int32_t fov = m_Local.m_iFOV;
    if (fov == 0) {
        if (IClientVehicle* vehicle = GetVehicleInterface()) {
            // Starts at 0 so that a vehicle that sets nothing falls through to the default. A
            // value below 1 also truncates to 0 and does the same.
            float vehicleFov = 0.0f;
            vehicle->GetVehicleFOV(vehicleFov);
            fov = TruncateToInt(vehicleFov);
        }
    }
    if (fov == 0) fov = default_fov.GetInt();
    if (fov != m_Local.m_iFOVStart && m_Local.m_flFOVRate > 0.0f) {
        // m_flFOVRate is the length of the blend in seconds, so t is the share of it that has
        // passed.
        const float t = (engineglobals::Now() - m_Local.m_flFOVTime) / m_Local.m_flFOVRate;
        // In float throughout: extreme start and target values blend
        // without integer overflow.
        if (t < 1.0f) {
            // Smoothstep, which starts and ends with no slope. Going from 90 to 50 over 0.2
            // seconds, after 0.05 seconds t is 0.25, s is 0.15625 and the view is 83.75.
            const float s = t * t * (3.0f - 2.0f * t);
            const float start = static_cast<float>(m_Local.m_iFOVStart);
            return start + (static_cast<float>(fov) - start) * s;
        }
        // Marks the blend as finished: start equals target, so later calls skip the calculation.
        // This query therefore writes to the player's state.
        m_Local.m_iFOVStart = fov;
    }
    return static_cast<float>(fov);
}

// Without globals the result is the multiplayer limit of 75, the stricter of the two.
float C_BasePlayer::MinimumFOV() const { return g_pGlobals && g_pGlobals->maxClients == 1 ? 5.0f : 75.0f; }

// Gives this player's networked default; default_fov holds a copy that PostDataUpdate makes for
// the local player only.
int32_t C_BasePlayer::GetDefaultFOV() const { return m_Local.m_iDefaultFOV; }

float C_BasePlayer::ComputeRoll(const QAngle& angles, const Vector& velocity, float rollAngle,
                                float rollSpeed) {
    // The cast gives null both for a missing movement object and for one of another type, and the
    // view then has no roll.
    auto* movement = dynamic_cast<CGameMovement*>(g_pGameMovement);
    return movement ? movement->ComputeViewRoll(angles, velocity, rollAngle, rollSpeed) : 0.0f;
}

float C_BasePlayer::GetFinalPredictedTime() const {
    // Ticks times seconds per tick: tick 1000 at 0.015 is 15 seconds. Without globals the time is
    // 0.
    return g_pGlobals ? static_cast<float>(m_nFinalPredictedTick) * g_pGlobals->interval_per_tick : 0.0f;
}
