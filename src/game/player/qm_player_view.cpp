// The game's player as a body and a camera: its caste hull, the observer
// cameras, where and whether it is drawn, and its shadow.
#include <cstdint>

#include "animation/studio.h"
#include "engine/engineclient.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "frame/tracefilters.h"
#include "frame/viewclient.h"
#include "game/player/qm_player.h"
#include "math/mathlib.h"
#include "math/matrix.h"

namespace {

// The observer cameras back away at this speed, held within a range; a wall
// between the pivot and the camera pulls the camera in.
constexpr float kChaseSpeed = 48.0f;         // units/s
// The lower clamp is also the starting point: ComputeInEyeView() zeroes the stored distance, so
// the first chase frame after it begins at 16 units.
constexpr float kChaseMinDistance = 16.0f;   // units
constexpr float kChaseMaxDistance = 300.0f;  // units
constexpr float kCameraBoxHalf = 6.0f;       // keeps the near plane out of walls
constexpr uint32_t kCameraMask = 0x200400Bu;
// The death camera turns to the killer over this many seconds and backs
// away to at most kDeathMaxDistance.
constexpr float kDeathTurnSeconds = 3.0f;
// Multiplies the turn's fraction: 1.5 s after death the fraction is 0.5 and the camera wants 300
// units, and from 3 s on it wants 600.
constexpr float kDeathDistancePerFraction = 600.0f;
constexpr float kDeathMaxDistance = 900.0f;

// m_RenderFlags bit a first-person body leaves set; the third-person body
// casts its shadow without it.
constexpr uint8_t kRenderFlagFirstPersonShadow = 0x20;

// Sweeps the camera box from the pivot toward the wanted spot; answers where
// the camera may stand.
Vector SweepCamera(const Vector& pivot, const Vector& wanted, IHandleEntity* ignore) {
    // Without the trace interface nothing can be tested, so the wanted spot is taken as it is.
    if (!g_pEngineTrace) return wanted;
    const Vector half(kCameraBoxHalf, kCameraBoxHalf, kCameraBoxHalf);
    RaySweep ray;
    ray.InitBox(pivot, wanted, Vector() - half, half);
    CTraceFilterSimple filter(ignore, 0);
    TraceResult trace;
    g_pEngineTrace->TraceRay(ray, kCameraMask, &filter, &trace);
    // A hit yields the point where the box's centre stopped, which keeps the box's half size
    // between camera and wall. A miss returns `wanted` unchanged, and the callers depend on that:
    // they compare the result with `wanted` to learn whether the camera was blocked.
    return trace.fraction < 1.0f ? trace.endpos : wanted;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hull

const Vector& c_qm_player::GetHullMins() const {
    // Observer mode is tested before the duck flag, so an observer gets the observer box even with
    // FL_DUCKING set.
    if (CurrentObserverMode() != kObserverNone) return m_hull.observer_mins;
    return (m_fFlags & FL_DUCKING) ? m_hull.crouched_mins : m_hull.standing_mins;
}

// Must choose its case by the same tests as GetHullMins(): GetRenderPosition() subtracts one from
// the other, and a mixed pair would give a size that belongs to no hull.
const Vector& c_qm_player::GetHullMaxs() const {
    if (CurrentObserverMode() != kObserverNone) return m_hull.observer_maxs;
    return (m_fFlags & FL_DUCKING) ? m_hull.crouched_maxs : m_hull.standing_maxs;
}

// ---------------------------------------------------------------------------
// Views

void c_qm_player::ComputeView(Vector& origin, QAngle& angles, float& zNear, float& zFar, float& fov) {
    // Set before the base call, so code that runs inside it already sees the flag.
    m_eye_advance = true;
    C_BasePlayer::ComputeView(origin, angles, zNear, zFar, fov);
}

void c_qm_player::ComputeObserverView(Vector& origin, QAngle& angles, float& fov) {
    // Observers watch through the observer cameras, never the player's own
    // third-person one.
    if (in_third_person()) ViewClient().CameraToFirstPerson();
    C_BasePlayer::ComputeObserverView(origin, angles, fov);
}

// The target's type and duck flag choose the offset, but the offsets themselves come from this
// player's m_hull. The target must not be null; ComputeChaseView() checks that first.
Vector c_qm_player::chase_pivot(C_BaseEntity* target) const {
    Vector offset;
    if (!target->IsPlayerEntity())
        offset = m_hull.camera_pivot;
    else if (target->m_fFlags & FL_DUCKING)
        offset = m_hull.crouched_view;
    else
        offset = m_hull.standing_view;
    return target->GetRenderPosition() + offset;
}

void c_qm_player::ComputeChaseView(Vector& origin, QAngle& angles, float& fov) {
    C_BaseEntity* target = CurrentObserverTarget();
    // With no target the view falls back to the player's own eye, and `fov` keeps the value the
    // caller passed in.
    if (!target) {
        origin = GetViewPoint();
        angles = GetViewRotation();
        return;
    }
    const Vector pivot = chase_pivot(target);
    // The local player steers the camera round the target with the engine's view angles; for other
    // players only the entity's own rotation is used.
    if (IsTheLocalPlayer() && g_pEngineClient)
        g_pEngineClient->GetViewAngles(angles);
    else
        angles = GetViewRotation();

    // Grows a little each frame until the upper limit: a 0.02 s frame adds 0.96 units, so going
    // from 16 to 300 takes about 6 seconds.
    m_flObserverChaseDistance =
        ClampNaNToLow(m_flObserverChaseDistance + kChaseSpeed * engineglobals::FrameTime(), kChaseMinDistance,
                      kChaseMaxDistance);
    Vector forward;
    QAngle_ToForward(angles, forward);
    const Vector wanted = pivot - forward * m_flObserverChaseDistance;
    // The entities were placed for this frame before the view: the sweep
    // must not move them again.
    C_BaseEntity::SetAbsRecomputeEnabled(false);
    // The target is ignored because the sweep starts at its eye height, inside its own body.
    origin = SweepCamera(pivot, wanted, target);
    // Has to run on every path out of the sweep, so don't add a return between the two calls.
    C_BaseEntity::SetAbsRecomputeEnabled(true);
    // Keeps the shortened distance, so that the camera backs away smoothly once the wall is gone.
    // Stopped at 80 units, it asks for 80.96 after a 0.02 s frame instead of jumping to the old
    // distance.
    if (origin != wanted) m_flObserverChaseDistance = Vector_Length(origin - pivot);
    fov = CurrentFOV();
}

void c_qm_player::ComputeInEyeView(Vector& origin, QAngle& angles, float& fov) {
    C_BaseEntity* target = CurrentObserverTarget();
    if (!target) {
        origin = GetViewPoint();
        angles = GetViewRotation();
        return;
    }
    // A dead target has no useful eyes to look through, so it is watched from behind.
    if (target->GetHealthAmount() <= 0) {
        ComputeChaseView(origin, angles, fov);
        return;
    }
    fov = CurrentFOV();
    m_flObserverChaseDistance = 0.0f;
    // The cast fails for targets of other classes, which then supply their general view rotation.
    const c_qm_player* watched = dynamic_cast<const c_qm_player*>(target);
    const QAngle eyes = watched ? watched->m_angEyeAngles : target->GetViewRotation();
    const QAngle& punch = m_Local.m_vecPunchAngle;
    angles = QAngle(eyes.x + punch.x, eyes.y + punch.y, eyes.z + punch.z);
    // Hands the watched direction to the engine. ComputeChaseView() reads it back for the local
    // player, so a switch to the chase camera starts out facing the same way.
    if (g_pEngineClient) g_pEngineClient->SetViewAngles(angles);
    Vector offset = m_vecViewOffset;
    if (g_pEngineClient && g_pEngineClient->IsSpectatorTV())
        offset = (m_fFlags & FL_DUCKING) ? m_hull.crouched_view : m_hull.standing_view;
    origin = target->GetWorldPosition() + offset;
}

void c_qm_player::ComputeDeathView(Vector& origin, QAngle& angles, float& fov) {
    // Runs from 0 at the moment of death to 1 and stays there; it drives both the turn and the
    // distance.
    const float fraction =
        ClampNaNToLow((engineglobals::Now() - m_flDeathTime) / kDeathTurnSeconds, 0.0f, 1.0f);
    float distance =
        ClampNaNToLow(fraction * kDeathDistancePerFraction, kChaseMinDistance, kDeathMaxDistance);

    const Vector eye = GetViewPoint();
    angles = GetViewRotation();
    C_BaseEntity* killer = CurrentObserverTarget();
    // A player who is their own observer target has nobody to turn to, and keeps the plain view
    // rotation.
    if (killer && killer != this && killer->IsPlayerEntity()) {
        QAngle toKiller;
        Vector_ToAngles(killer->GetViewPoint() - eye, toKiller);
        // Starts from the view rotation each frame instead of last frame's result, so the turn
        // depends on elapsed time and not on the frame rate.
        angles = QAngle_TurnToward(angles, toKiller, fraction);
    }
    Vector forward;
    QAngle_ToForward(angles, forward);
    const Vector wanted = eye - forward * distance;
    C_BaseEntity::PushAbsRecomputeEnabled(false);
    origin = SweepCamera(eye, wanted, this);
    C_BaseEntity::PopAbsRecomputeEnabled();
    // The next death frame derives its distance from time again; the stored value is what a
    // following chase view continues from.
    if (origin != wanted) distance = Vector_Length(origin - eye);
    m_flObserverChaseDistance = distance;
    fov = CurrentFOV();
}

// ---------------------------------------------------------------------------
// Drawing

const Vector& c_qm_player::GetRenderPosition() {
    if (IsShowingRagdoll()) {
        // Cleared so that no offset from the last upright frame stays behind while the ragdoll is
        // shown.
        m_surface_offset = Vector();
        return C_BasePlayer::GetRenderPosition();
    }
    compute_surface_offset(surface_normal(), GetHullMaxs() - GetHullMins(), m_surface_offset, true);
    // The sum is kept in a member because the method returns a reference; the next call overwrites
    // it.
    m_render_origin = C_BasePlayer::GetRenderPosition() + m_surface_offset;
    return m_render_origin;
}

const QAngle& c_qm_player::GetRenderRotation() {
    // Static because a reference to it is returned and must outlive the call.
    static const QAngle s_Zero;
    if (IsShowingRagdoll()) return s_Zero;
    if (!m_animation_state) return C_BasePlayer::GetRenderRotation();
    return m_animation_state->RenderAngles();
}

bool c_qm_player::WantsToDraw() {
    if (!IsLiving() || GetTeamNumber() == qm::player::kTeamSpectator) return false;
    if (IsTheLocalPlayer() && IsShowingRagdoll()) return true;
    return C_BasePlayer::WantsToDraw();
}

ShadowType_t c_qm_player::GetShadowKind() {
    if (!IsLiving() || GetTeamNumber() == qm::player::kTeamSpectator) return kShadowTypeNone;
    // The first test relies on the order of the status values: everything below kStatusLarva casts
    // no shadow.
    if (m_status < qm::player::kStatusLarva || m_status == qm::player::kStatusBurrowed) return kShadowTypeNone;
    if (m_burrow_flags == 1 || (m_fEffects & (EF_NOSHADOW | EF_NODRAW))) return kShadowTypeNone;
    if (!GetModel()) return kShadowTypeNone;
    CStudioHeader* hdr = GetStudioHeader();
    // Without a usable studio header or any sequence the model can't animate, so the non-dynamic
    // shadow type is enough.
    if (!hdr || !hdr->IsValid() || hdr->SequenceCount() == 0) return kShadowTypeRenderToTexture;
    if (!IsTheLocalPlayer()) return kShadowTypeRenderToTextureDynamic;
    // In first person the local player casts no shadow from here, and the render flag is left
    // alone.
    if (!in_third_person()) return kShadowTypeNone;
    m_RenderFlags = static_cast<uint8_t>(m_RenderFlags & ~kRenderFlagFirstPersonShadow);
    return kShadowTypeRenderToTextureDynamic;
}
