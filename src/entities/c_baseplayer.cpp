#include "entities/c_baseplayer.h"

#include <cstddef>

#include "entities/c_baseviewmodel.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"

namespace {
C_BasePlayer* g_pLocalPlayer = nullptr;

// One component of the velocity; an unchanged one leaves the setter alone.
template <int Axis>
void RecvProxy_VelocityComponent(const NetReceiveProxyData* data, void* object, void*) {
    C_BaseEntity* entity = static_cast<C_BaseEntity*>(object);
    Vector velocity = entity->GetParentRelativeVelocity();
    if (velocity[Axis] == data->m_Value.m_Float) return;
    velocity[Axis] = data->m_Value.m_Float;
    entity->SetParentRelativeVelocity(velocity);
}

}  // namespace

// The player's own tables carry, for now, what movement needs of the
// server; the rest of the player's state arrives with the player code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define LOCAL_FIELD(field) static_cast<int32_t>(offsetof(CPlayerLocalData, field))
#define STATE_FIELD(field) static_cast<int32_t>(offsetof(CPlayerState, field))
#define PLAYER_FIELD(field) static_cast<int32_t>(offsetof(C_BasePlayer, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Local)
    NetProp_Int("m_bDucked", LOCAL_FIELD(m_bDucked), 1),
    NetProp_Int("m_bDucking", LOCAL_FIELD(m_bDucking), 1),
    NetProp_Int("m_bInDuckJump", LOCAL_FIELD(m_bInDuckJump), 1),
    NetProp_Float("m_flDucktime", LOCAL_FIELD(m_flDucktime)),
    NetProp_Float("m_flDuckJumpTime", LOCAL_FIELD(m_flDuckJumpTime)),
    NetProp_Float("m_flJumpTime", LOCAL_FIELD(m_flJumpTime)),
    NetProp_Float("m_flFallVelocity", LOCAL_FIELD(m_flFallVelocity)),
    NetProp_Vector("m_vecPunchAngle", LOCAL_FIELD(m_vecPunchAngle)),
    NetProp_Vector("m_vecPunchAngleVel", LOCAL_FIELD(m_vecPunchAngleVel)),
    NetProp_Float("m_flStepSize", LOCAL_FIELD(m_flStepSize)),
    NetProp_Int("m_bAllowAutoMovement", LOCAL_FIELD(m_bAllowAutoMovement), 1),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_LocalPlayerExclusive)
    NetProp_DataTable("m_Local", PLAYER_FIELD(m_Local), 0, &DT_Local::g_RecvTable),
    NetProp_Float("m_vecViewOffset[0]", PLAYER_FIELD(m_vecViewOffset.x)),
    NetProp_Float("m_vecViewOffset[1]", PLAYER_FIELD(m_vecViewOffset.y)),
    NetProp_Float("m_vecViewOffset[2]", PLAYER_FIELD(m_vecViewOffset.z)),
    NetProp_Float("m_flFriction", PLAYER_FIELD(m_flFriction)),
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
    NetProp_Int("m_nWaterLevel", PLAYER_FIELD(m_nWaterLevel), 1),
    NetProp_Float("m_flLaggedMovementValue", PLAYER_FIELD(m_flLaggedMovementValue)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_PlayerState)
    NetProp_Int("deadflag", STATE_FIELD(deadflag), 1),
    NetProp_Vector("v_angle", STATE_FIELD(v_angle)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BasePlayer)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_DataTable("localdata", 0, 0, &DT_LocalPlayerExclusive::g_RecvTable),
    NetProp_DataTable("pl", PLAYER_FIELD(pl), 0, &DT_PlayerState::g_RecvTable),
    NetProp_Int("m_iHealth", PLAYER_FIELD(m_iHealth), 4),
    NetProp_Int("m_lifeState", PLAYER_FIELD(m_lifeState), 1),
    NetProp_Float("m_flMaxspeed", PLAYER_FIELD(m_flMaxspeed)),
    NetProp_Int("m_fFlags", PLAYER_FIELD(m_fFlags), 4),
    NetProp_Int("m_iObserverMode", PLAYER_FIELD(m_iObserverMode), 4),
END_NET_RECV_TABLE()
// clang-format on

#undef PLAYER_FIELD
#undef STATE_FIELD
#undef LOCAL_FIELD
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_BasePlayerClass("CBasePlayer", &C_BasePlayer::CreateNetworked, nullptr,
                                    &DT_BasePlayer::g_RecvTable);
}  // namespace

C_BasePlayer::C_BasePlayer() = default;

C_BasePlayer::~C_BasePlayer() {
    if (g_pLocalPlayer == this) g_pLocalPlayer = nullptr;
}

NetClassEntry* C_BasePlayer::GetNetClassEntry() { return &g_BasePlayerClass; }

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

void C_BasePlayer::SetPlayerName(const char* name) { V_CopyN(m_szName, name ? name : "", sizeof m_szName); }

void C_BasePlayer::EyeVectors(Vector* forward, Vector* right, Vector* up) const {
    QAngle_ToBasis(m_angEyeAngles, forward, right, up);
}

CPlayerLocalData::CPlayerLocalData() { m_audio.ent = EHandle(); }

void skyfogparams_t::NetworkStateChanged() {
    if (m_pOwner) m_pOwner->NetworkStateChanged();
}

datadesc_t* C_BasePlayer::GetPredictionFieldList() { return C_BaseCombatCharacter::GetPredictionFieldList(); }
void C_BasePlayer::SpawnLocal() {}
void C_BasePlayer::OnGameRestored() { C_BaseCombatCharacter::OnGameRestored(); }
void C_BasePlayer::UpdateLightEffects() { C_BaseCombatCharacter::UpdateLightEffects(); }
void C_BasePlayer::StepFrame() { C_BaseCombatCharacter::StepFrame(); }
void C_BasePlayer::PhysicsSimulate() {}
Vector C_BasePlayer::GetViewPoint() { return ComputeEyeOrigin(); }
const QAngle& C_BasePlayer::GetViewRotation() { return ComputeEyeAngles(); }
void C_BasePlayer::OnModelChanged() {}
bool C_BasePlayer::NeedsInterpolation() { return C_BaseCombatCharacter::NeedsInterpolation(); }
bool C_BasePlayer::WantsToDraw() { return C_BaseCombatCharacter::WantsToDraw(); }
int32_t C_BasePlayer::DrawModel(int32_t flags) { return C_BaseCombatCharacter::DrawModel(flags); }
void C_BasePlayer::OnBeforeDataChange(int32_t updateType) {
    C_BaseCombatCharacter::OnBeforeDataChange(updateType);
}
void C_BasePlayer::OnDataChanged(int32_t updateType) { C_BaseCombatCharacter::OnDataChanged(updateType); }
void C_BasePlayer::PostDataUpdate(int32_t updateType) { C_BaseCombatCharacter::PostDataUpdate(updateType); }
void C_BasePlayer::HandleEntityMessage(int32_t classID, CBitStreamReader& reader) {
    C_BaseCombatCharacter::HandleEntityMessage(classID, reader);
}
C_BaseCombatWeapon* C_BasePlayer::GetHeldWeapon() const { return C_BaseCombatCharacter::GetHeldWeapon(); }

float C_BasePlayer::ComputeRoll(const QAngle&, const Vector&, float, float) { return 0.0f; }
void C_BasePlayer::AdjustUserCommand(float, CUserCmd*) {}
int32_t C_BasePlayer::CurrentObserverMode() const { return m_iObserverMode; }
C_BaseEntity* C_BasePlayer::CurrentObserverTarget() const { return nullptr; }
C_BaseAnimating* C_BasePlayer::GetRenderedWeapon() { return nullptr; }
void C_BasePlayer::ThinkBeforeMove() {}
void C_BasePlayer::ThinkAfterMove() {}
void C_BasePlayer::RefreshWeaponStates() {}
float C_BasePlayer::CurrentFOV() { return 90.0f; }
void C_BasePlayer::SetVehicleRole(int32_t) {}
float C_BasePlayer::MinimumFOV() const { return 75.0f; }
void C_BasePlayer::PlayCustomSound() {}
void C_BasePlayer::ComputeObserverView(Vector&, QAngle&, float&) {}
void C_BasePlayer::ComputeChaseView(Vector&, QAngle&, float&) {}
void C_BasePlayer::ComputeInEyeView(Vector&, QAngle&, float&) {}
void C_BasePlayer::ComputeDeathView(Vector&, QAngle&, float&) {}
void C_BasePlayer::ComputeRoamingView(Vector&, QAngle&, float&) {}
int32_t C_BasePlayer::GetDefaultFOV() const { return m_Local.m_iDefaultFOV; }
void C_BasePlayer::PredictionSmoothingOffset(Vector& out) { out = Vector(); }
void C_BasePlayer::RecordPredictionError(const Vector&) {}
void C_BasePlayer::ChangeObserverTarget(const EHandle& target) { m_hObserverTarget = target; }
void C_BasePlayer::ResetObserver() {
    m_hObserverTarget = EHandle();
    m_iObserverMode = kObserverNone;
}
const char* C_BasePlayer::GetDisplayName() const { return ""; }

// ---- What the combat weapon reads and writes ----

C_BaseViewModel* C_BasePlayer::GetHandViewModel(int32_t index) const {
    if (index < 0 || index > 1) return nullptr;
    return dynamic_cast<C_BaseViewModel*>(m_hViewModel[index].Get());
}

Vector C_BasePlayer::GetShootOrigin() { return GetWorldPosition() + m_vecViewOffset; }

Vector C_BasePlayer::GetAimVector() {
    Vector forward;
    EyeVectors(&forward);
    return forward;
}
