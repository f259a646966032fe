// The player as a camera and as something drawn: observer modes and their
// cameras, the weapon and view model that stand for a watched player, the
// draw rules, and the smoothing that hides prediction errors.
#include <cstdint>

#include "engine/engineclient.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "entities/ragdoll.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/prediction.h"
#include "frame/qxtvcamera.h"
#include "frame/toolframework.h"
#include "frame/tracefilters.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "render/viewrender.h"

ConVar cl_smooth("cl_smooth", "1", 0, "Smooth view/eye origin after prediction errors");
ConVar cl_smoothtime("cl_smoothtime", "0.1", 0,
                     "Smooth client's view after prediction error over this many seconds", true, 0.01f, true,
                     2.0f);
ConVar spec_track("spec_track", "0", 0, "Tracks an entity in spec mode");

namespace {

C_BasePlayer::ThirdPersonQuery g_InputThirdPersonQuery = nullptr;

bool WatchingBroadcast(const C_BasePlayer* player) {
    return player->IsTheLocalPlayer() && g_pEngineClient && g_pEngineClient->IsSpectatorTV();
}

bool PlayingBackDemo() { return g_pEngineClient && g_pEngineClient->IsPlayingDemo(); }

// The chase camera's distance: it backs away at this speed from its
// closest, and walls pull it in.
constexpr float kChaseSpeed = 48.0f;         // units/s
constexpr float kChaseMinDistance = 16.0f;   // units
constexpr float kChaseMaxDistance = 300.0f;  // units
constexpr float kCameraHullHalf = 6.0f;      // units; keeps the near plane out of walls
constexpr uint32_t kCameraMask = 0x200400Bu;
constexpr int32_t kCollisionGroupNone = 0;
constexpr float kDeathTurnSeconds = 3.0f;
// Above a tracked entity's origin, so the view aims at a body and not at
// its feet.
constexpr float kTrackHeight = 54.0f;

float GrowChaseDistance(float distance) {
    distance += engineglobals::FrameTime() * kChaseSpeed;
    if (!(distance >= kChaseMinDistance)) distance = kChaseMinDistance;  // NaN too
    if (distance > kChaseMaxDistance) distance = kChaseMaxDistance;
    return distance;
}

// Sweeps the camera's box from the point it looks at back to where it would
// stand; a wall in between takes the camera. Returns where it ends up.
Vector PullCameraIn(const Vector& from, const Vector& to, IHandleEntity* ignore) {
    if (!g_pEngineTrace) return to;
    RaySweep ray;
    ray.InitBox(from, to, Vector(-kCameraHullHalf, -kCameraHullHalf, -kCameraHullHalf),
                Vector(kCameraHullHalf, kCameraHullHalf, kCameraHullHalf));
    CTraceFilterSimple filter(ignore, kCollisionGroupNone);
    TraceResult trace;
    // Entities' positions are not rebuilt for the camera's trace: it runs
    // while the view is set up, after they were placed for the frame.
    C_BaseEntity::PushAbsRecomputeEnabled(false);
    g_pEngineTrace->TraceRay(ray, kCameraMask, &filter, &trace);
    C_BaseEntity::PopAbsRecomputeEnabled();
    return trace.fraction < 1.0f ? trace.endpos : to;
}

// The chase and death cameras: `distance` behind `from` along the angles'
// forward, pulled in to what is in the way, which then shortens the
// distance for the next frame.
Vector BackCameraAway(const Vector& from, const QAngle& angles, float& distance, IHandleEntity* ignore) {
    Vector forward;
    QAngle_ToForward(angles, forward);
    const Vector wanted = from - forward * distance;
    const Vector camera = PullCameraIn(from, wanted, ignore);
    if (camera != wanted) distance = Vector_Length(camera - from);
    return camera;
}

const GameRulesViewVectors* ViewVectors() { return GameRules() ? GameRules()->GetHullTable() : nullptr; }

}  // namespace

void C_BasePlayer::SetInputThirdPersonQuery(ThirdPersonQuery query) { g_InputThirdPersonQuery = query; }
bool C_BasePlayer::InputInThirdPerson() { return g_InputThirdPersonQuery && g_InputThirdPersonQuery(); }

// ---------------------------------------------------------------------------
// Observer modes and targets

int32_t C_BasePlayer::CurrentObserverMode() const {
    if (WatchingBroadcast(this)) return Get_QXTVCamera()->CurrentMode();
    return m_iObserverMode;
}

C_BaseEntity* C_BasePlayer::CurrentObserverTarget() const {
    if (WatchingBroadcast(this)) return Get_QXTVCamera()->PrimaryTarget();
    if (CurrentObserverMode() == kObserverRoaming) return nullptr;
    return ClientEntityList().BaseEntityFromHandle(m_hObserverTarget);
}

void C_BasePlayer::ChangeObserverTarget(const EHandle& target) {
    if (target == m_hObserverTarget) return;
    m_hObserverTarget = target;
    // The exposure adapted to the old target's surroundings would flash or
    // darken the first frames on the new one.
    if (IsTheLocalPlayer()) View_ResetToneMapping(1.0f);
}

void C_BasePlayer::ResetObserver() {
    m_hObserverTarget = EHandle();
    m_iObserverMode = kObserverNone;
}

// ---------------------------------------------------------------------------
// Observer cameras

void C_BasePlayer::ComputeObserverView(Vector& origin, QAngle& angles, float& fov) {
    switch (CurrentObserverMode()) {
        case kObserverDeathCam:
            ComputeDeathView(origin, angles, fov);
            break;
        case kObserverFixed:
        case kObserverRoaming:
            ComputeRoamingView(origin, angles, fov);
            break;
        case kObserverInEye:
            ComputeInEyeView(origin, angles, fov);
            break;
        case kObserverChase:
            ComputeChaseView(origin, angles, fov);
            break;
        default:
            break;
    }
}

void C_BasePlayer::ComputeChaseView(Vector& origin, QAngle& angles, float& fov) {
    C_BaseEntity* target = CurrentObserverTarget();
    if (!target) {
        origin = ComputeEyeOrigin();
        angles = ComputeEyeAngles();
        return;
    }
    Vector height;
    if (const GameRulesViewVectors* vectors = ViewVectors()) {
        const bool livingPlayer = target->IsPlayerEntity() && target->IsLiving();
        if (livingPlayer && (target->m_fFlags & FL_DUCKING))
            height = vectors->m_vDuckView;
        else if (livingPlayer)
            height = vectors->m_vView;
        else
            height = vectors->m_vDeadViewHeight;
    }
    const Vector lookAt = target->GetRenderPosition() + height;

    if (IsTheLocalPlayer() && g_pEngineClient)
        g_pEngineClient->GetViewAngles(angles);
    else
        angles = ComputeEyeAngles();

    m_flObserverChaseDistance = GrowChaseDistance(m_flObserverChaseDistance);
    origin = BackCameraAway(lookAt, angles, m_flObserverChaseDistance, target);
    fov = CurrentFOV();
}

void C_BasePlayer::ComputeInEyeView(Vector& origin, QAngle& angles, float& fov) {
    C_BaseEntity* target = CurrentObserverTarget();
    if (!target) {
        origin = ComputeEyeOrigin();
        angles = ComputeEyeAngles();
        return;
    }
    if (!target->IsLiving()) {
        ComputeChaseView(origin, angles, fov);
        return;
    }
    fov = CurrentFOV();
    m_flObserverChaseDistance = 0.0f;
    angles = target->GetViewRotation();
    AddAngles(angles, m_Local.m_vecPunchAngle);
    origin = target->GetWorldPosition();
    const GameRulesViewVectors* vectors = ViewVectors();
    if (WatchingBroadcast(this) && vectors)
        origin = origin + ((target->m_fFlags & FL_DUCKING) ? vectors->m_vDuckView : vectors->m_vView);
    else
        origin = origin + m_vecViewOffset;
    if (g_pEngineClient) g_pEngineClient->SetViewAngles(angles);
}

IRagdoll* C_BasePlayer::GetRagdollObject() { return m_pRagdoll; }

void C_BasePlayer::ComputeDeathView(Vector& origin, QAngle& angles, float& fov) {
    float turned = (engineglobals::Now() - m_flDeathTime) / kDeathTurnSeconds;
    if (!(turned >= 0.0f)) turned = 0.0f;  // NaN too
    if (turned > 1.0f) turned = 1.0f;
    m_flObserverChaseDistance = GrowChaseDistance(m_flObserverChaseDistance);

    // The body's eyes stay where the player stood; a ragdoll has fallen
    // elsewhere, so the camera starts above it instead.
    Vector start = ComputeEyeOrigin();
    if (IRagdoll* ragdoll = GetRagdollObject()) {
        start = ragdoll->GetOrigin();
        if (const GameRulesViewVectors* vectors = ViewVectors()) start = start + vectors->m_vDeadViewHeight;
    }
    angles = ComputeEyeAngles();
    C_BaseEntity* killer = CurrentObserverTarget();
    if (killer && killer != this && killer->IsPlayerEntity()) {
        QAngle toKiller;
        Vector_ToAngles(killer->GetViewPoint() - start, toKiller);
        angles = QAngle_TurnToward(angles, toKiller, turned);
    }

    origin = BackCameraAway(start, angles, m_flObserverChaseDistance, this);
    fov = CurrentFOV();
}

void C_BasePlayer::ComputeRoamingView(Vector& origin, QAngle& angles, float& fov) {
    C_BaseEntity* watched = CurrentObserverTarget();
    if (!watched) watched = this;
    m_flObserverChaseDistance = 0.0f;
    origin = watched->GetViewPoint();
    angles = watched->GetViewRotation();

    const int32_t tracked = spec_track.GetInt();
    if (tracked > 0) {
        if (C_BaseEntity* entity = ClientEntityList().BaseEntityAtIndex(tracked)) {
            const Vector aim = entity->GetWorldPosition() + Vector(0.0f, 0.0f, kTrackHeight);
            Vector_ToAngles(aim - origin, angles);
            angles.x = Angle_Normalize(angles.x);
            angles.y = Angle_Normalize(angles.y);
            angles.z = Angle_Normalize(angles.z);
            if (g_pEngineClient) g_pEngineClient->SetViewAngles(angles);
        }
    }

    Vector smoothing;
    PredictionSmoothingOffset(smoothing);
    origin = origin + smoothing;
    fov = CurrentFOV();
}

// ---------------------------------------------------------------------------
// Weapons and view models of a watched player

C_BaseCombatWeapon* C_BasePlayer::GetHeldWeapon() const {
    if (IsTheLocalPlayer() && CurrentObserverMode() == kObserverInEye) {
        // The watched player's own weapon, not its override: a player that
        // watches itself would otherwise ask itself forever.
        C_BaseEntity* target = CurrentObserverTarget();
        if (target && target != this && target->IsPlayerEntity())
            return static_cast<C_BasePlayer*>(target)->C_BaseCombatCharacter::GetHeldWeapon();
    }
    return C_BaseCombatCharacter::GetHeldWeapon();
}

// The HUD shows what the player itself holds, whoever it watches.
C_BaseCombatWeapon* C_BasePlayer::GetActiveWeaponForHud() const {
    return C_BaseCombatCharacter::GetHeldWeapon();
}

C_BaseViewModel* C_BasePlayer::GetHandViewModel(int32_t index) const {
    if (index < 0 || index > 1) return nullptr;
    const C_BasePlayer* owner = this;
    if (CurrentObserverMode() == kObserverInEye) {
        // Read from the handle, not through the target's own query: two
        // players in mode 3 watching each other would recurse.
        C_BaseEntity* target = CurrentObserverTarget();
        if (target && target != this && target->IsPlayerEntity()) owner = static_cast<C_BasePlayer*>(target);
    }
    return dynamic_cast<C_BaseViewModel*>(owner->m_hViewModel[index].Get());
}

C_BaseAnimating* C_BasePlayer::GetRenderedWeapon() {
    if (IsTheLocalPlayer() && !InputInThirdPerson() && !ToolFramework_IsThirdPersonCamera())
        return GetHandViewModel(0);
    return GetHeldWeapon();
}

void C_BasePlayer::RefreshWeaponStates() {
    for (int32_t slot = 0; slot < kMaxWeaponSlots; ++slot) {
        if (C_BaseCombatWeapon* weapon = GetWeapon(slot)) weapon->RefreshState(this);
    }
}

Vector C_BasePlayer::GetShootOrigin() { return ComputeEyeOrigin(); }

Vector C_BasePlayer::GetAimVector() {
    QAngle aim = GetWorldRotation();
    AddAngles(aim, m_Local.m_vecPunchAngle);
    Vector forward;
    QAngle_ToForward(aim, forward);
    return forward;
}

// ---------------------------------------------------------------------------
// Drawing

bool C_BasePlayer::DrawsLocalPlayerBody() const {
    return InputInThirdPerson() || ToolFramework_IsThirdPersonCamera();
}

bool C_BasePlayer::WantsToDraw() {
    // In first person the body would fill the view from inside; the death
    // camera looks back at it.
    if (IsTheLocalPlayer() && !InputInThirdPerson() && !ToolFramework_IsThirdPersonCamera() &&
        CurrentObserverMode() != kObserverDeathCam)
        return false;
    return C_BaseCombatCharacter::WantsToDraw();
}

int32_t C_BasePlayer::DrawModel(int32_t flags) {
    // Whoever the local player sees through the eyes of would block the view.
    if (C_BasePlayer* local = LocalPlayer();
        local && local->CurrentObserverMode() == kObserverInEye && local->CurrentObserverTarget() == this)
        return 0;
    return C_BaseCombatCharacter::DrawModel(flags);
}

bool C_BasePlayer::NeedsInterpolation() {
    if (IsTheLocalPlayer()) return true;
    if (C_BaseEntity* cameraMan = Get_QXTVCamera()->CameraMan(); cameraMan == this) return true;
    return C_BaseCombatCharacter::NeedsInterpolation();
}

// ---------------------------------------------------------------------------
// Prediction-error smoothing

void C_BasePlayer::PredictionSmoothingOffset(Vector& out) {
    out = Vector();
    // A demo shows what was recorded; there is no prediction to hide.
    if (PlayingBackDemo() || cl_smooth.GetInt() == 0 || cl_predict.GetInt() == 0) return;
    float fraction = (engineglobals::Now() - m_flPredictionErrorTime) / cl_smoothtime.GetFloat();
    // A clock behind the error's time (a rewind) would scale the error up.
    if (fraction < 0.0f) fraction = 0.0f;
    if (fraction < 1.0f) out = m_vecPredictionError * (1.0f - fraction);
}

void C_BasePlayer::RecordPredictionError(const Vector& delta) {
    Vector current;
    PredictionSmoothingOffset(current);
    m_vecPredictionError = delta + current;
    m_flPredictionErrorTime = engineglobals::Now();
    ResetInterpolation();
}
