// The game's player as a caste body: its hulls, the surface offset that
// sets the model flush on walls and ceilings, the eye that follows the
// surface, where the hand view models go, footsteps and water ripples, what
// the player would use, and the two nest-site checks.
//
// Sections:
//   hull          the caste table and update_caste_hull
//   surface       the surface offset, the wall frame and the eye
//   view models   placement with the eye or the camera pose
//   footsteps     step sounds and ripples
//   use           find_use_entity
//   nest          nest_direction_clear and nest_site_allowed
#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/dispatcheffect.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "engine/physics.h"
#include "entities/bullets.h"
#include "entities/c_baseviewmodel.h"
#include "entities/collisionproperty.h"
#include "entities/effectdata.h"
#include "entities/iclientvehicle.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/tracefilters.h"
#include "frame/viewclient.h"
#include "game/player/qm_player.h"
#include "game/angle_curves.h"
#include "game/world/queen.h"
#include "game/world/spots.h"
#include "game/world/view_model.h"
#include "lattice/convar.h"
#include "math/mathlib.h"

namespace {

// ---------------------------------------------------------------------------
// Hull table: width and height of each caste's body, by caste index 0..6
// within a team; a class id outside 1..21 takes the last row.
struct CasteBody {
    // Full width of the body in units; the hull reaches 0.35 of it to each side of the middle.
    float width;
    float height;
};
// The rows must stay in caste order, since update_caste_hull picks one by the class id's remainder
// and nothing else ties a row to its caste.
constexpr CasteBody kCasteBodies[qm::player::kCastesPerTeam] = {
    {80.0f, 32.0f},   // worker
    {120.0f, 50.0f},  // soldier
    {120.0f, 50.0f},  // medic
    {130.0f, 50.0f},  // flying soldier
    {127.0f, 56.0f},  // the fifth caste
    {140.0f, 75.0f},  // heavy soldier
    {140.0f, 75.0f},  // queen
};
constexpr CasteBody kNoCasteBody = {130.0f, 50.0f};
// The hull's half width is this share of the body's width.
constexpr float kHalfWidthShare = 0.35f;
// The eye sits this share of the half width ahead of the middle, and this
// share of the height above the feet standing, half of it crouched.
constexpr float kEyeForwardShare = 0.85f;
constexpr float kEyeHeightShare = 0.6f;
constexpr float kCrouchedEyeHeightShare = 0.3f;

// ---------------------------------------------------------------------------
// Easing of the eye and the surface offset: per second, this share of the
// remaining difference; within the band it jumps.
constexpr float kEaseRate = 8.0f;
constexpr float kEaseSnapBand = 0.05f;

// Moves a value one frame's way toward its target. From 0 toward 10 at a frame time of 0.02 s the
// step is 10 * 0.02 * 8 = 1.6. The steps shrink with the distance, so without the snap band the
// value would creep toward the target for a long time.
float Ease(float value, float target) {
    if (std::fabs(target - value) < kEaseSnapBand) return target;
    return value + (target - value) * engineglobals::FrameTime() * kEaseRate;
}

bool IsFinite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// ---------------------------------------------------------------------------
// Footsteps
constexpr int32_t kWaterContents = 0x4030;
// A subset of kWaterContents without its 0x4000 bit: contents with that bit alone change the step
// sound but raise no ripples.
constexpr int32_t kRippleContents = 0x30;  // water or slime at the feet
constexpr int32_t kSlimeContents = 0x10;
constexpr float kRippleInterval = 0.15f;  // seconds
constexpr float kRippleScale = 24.0f;
constexpr float kRippleAbove = 8.0f;
constexpr float kRippleBelow = 24.0f;
constexpr int32_t kRippleFlagSlime = 1;
// Share of the hull's height at which the knee is, for wading.
constexpr float kKneeShare = 0.2f;
// Wading keeps every fourth step silent; the count is shared by all the
// game's players, so one player's steps move it for the next.
int32_t g_silent_step_counter = 0;

// ---------------------------------------------------------------------------
// Use
constexpr uint32_t kUseMask = 0x601400Bu;
constexpr float kUseReach = 1024.0f;   // units, the first trace
constexpr float kUseBoxReach = 72.0f;  // units, the box tries
constexpr float kUseBoxHalf = 16.0f;
constexpr float kUseNear = 80.0f;  // units: what counts as within reach
// Lower than kUseLeastDot on purpose of ranking: an entity that passes the aim test scores at
// least 0.8 and so replaces the one stood on.
constexpr float kUseGroundScore = 0.707f;
// Cosine of the widest angle off the aim, about 37 degrees.
constexpr float kUseLeastDot = 0.8f;
// The box tries bend the aim down by these shares of the view's up vector,
// then up a little: tangents of 45, 30, 20, 15, 10, -10 and -15 degrees.
constexpr float kUseBends[] = {1.0f,        0.57735026f,  0.36397022f, 0.2679492f,
                               0.17632698f, -0.17632698f, -0.2679492f};
// Capability bits of a usable entity, and the bits that qualify how.
constexpr int32_t kCapsUse = 0x10 | 0x20 | 0x40 | 0x80;
constexpr int32_t kCapsUseOnGround = 256;
constexpr int32_t kCapsUseInRadius = 512;
constexpr int32_t kCapsUseAtOnce = 2048;

// Tells whether an entity has at least one of the four use bits. A qualifier asks for one of its
// own bits in addition; that bit alone does not make an entity usable. Null answers false, so
// trace results can be passed straight in.
bool Usable(C_BaseEntity* entity, int32_t qualifier = 0) {
    if (!entity) return false;
    const int32_t caps = entity->GetCapabilityBits();
    return (caps & kCapsUse) != 0 && (qualifier == 0 || (caps & qualifier) != 0);
}

// ---------------------------------------------------------------------------
// Nest
constexpr uint32_t kNestMask = 0x201400Bu;
constexpr float kNestLift = 32.0f;
constexpr float kNestReach = 250.0f;
constexpr float kNestMaxRoll = 20.0f;  // degrees either way
constexpr float kQueenDistance = 2048.0f;
constexpr float kSpotDistance = 700.0f;

template <typename T>
bool AnyWithin(const CUtlVector<T*>& list, const Vector& where, float distance) {
    // Compares origins in three dimensions, so height counts, and a distance exactly at the limit
    // is within. Empty entries in the list are skipped.
    for (T* entity : list) {
        if (entity && Vector_Length(entity->GetWorldPosition() - where) <= distance) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hull

void c_qm_player::update_caste_hull() {
    // Class ids 1, 8 and 15 all reach row 0, the worker. Its width of 80 gives r = 28, a box from
    // -28 to 28 and 32 high, and an eye 23.8 ahead, 19.2 up standing and 9.6 crouched.
    const int32_t id = m_current_class;
    const CasteBody& body = (id >= qm::player::kFirstClassId && id <= qm::player::kLastClassId)
                                ? kCasteBodies[(id - qm::player::kFirstClassId) % qm::player::kCastesPerTeam]
                                : kNoCasteBody;
    const float r = kHalfWidthShare * body.width;
    const float h = body.height;
    m_hull.standing_mins = Vector(-r, -r, 0.0f);
    m_hull.standing_maxs = Vector(r, r, h);
    // The crouched body lies flat: no height at all.
    m_hull.crouched_mins = Vector(-r, -r, 0.0f);
    m_hull.crouched_maxs = Vector(r, r, 0.0f);
    // View offsets hold sideways in x, forward in y and up in z. That is the order in which
    // eye_target reads m_vecViewOffset, not the world's axes.
    m_hull.standing_view = Vector(0.0f, kEyeForwardShare * r, kEyeHeightShare * h);
    m_hull.crouched_view = Vector(0.0f, kEyeForwardShare * r, kCrouchedEyeHeightShare * h);
    m_hull.camera_pivot = m_hull.crouched_view;
    m_hull.observer_mins = Vector(-10.0f, -10.0f, -10.0f);
    m_hull.observer_maxs = Vector(10.0f, 10.0f, 10.0f);
}

// ---------------------------------------------------------------------------
// Surface

void c_qm_player::compute_surface_offset(const Vector& n, const Vector& s, Vector& o, bool ease) {
    Vector target;
    // Ceilings are tested first because their normal also has small x and y and would pass for a
    // floor below. With normal (0, 0, -1) and size (56, 56, 32) the target is (0, 0, 32), the full
    // height.
    if (n.z < -0.5f) {
        target = Vector(-n.x * s.x, -n.y * s.y, -n.z * s.z);
    } else if (std::fabs(n.x) < 0.5f && std::fabs(n.y) < 0.5f) {
        target = Vector();
    } else {
        constexpr float kOut = 0.55f;
        // For a wall with normal (1, 0, 0) and size (56, 56, 32) this gives (-30.8, 0, 16): 0.55
        // of the width against the normal and half the height up.
        target = Vector(-kOut * n.x * s.x, -kOut * n.y * s.y, 0.5f * s.z - kOut * n.z * s.z);
    }
    if (!ease) {
        o = target;
        return;
    }
    // The offset is both input and output here: it must hold last frame's value, or the easing
    // starts from the wrong place.
    o = Vector(Ease(o.x, target.x), Ease(o.y, target.y), Ease(o.z, target.z));
}

Vector c_qm_player::surface_normal() const {
    // The eye is eased from its own last value, so one NaN let through here would stay in it for
    // later frames.
    return IsFinite(m_wall_normal) ? m_wall_normal : Vector(0.0f, 0.0f, 1.0f);
}

void c_qm_player::wall_frame_angles(const Vector& normal, float yaw, QAngle& out) {
    QAngle a;
    Vector_ToAngles(normal, a);
    // The yaw is taken relative to the normal's own heading, and the sense of the turn reverses
    // for a surface that faces down. With a heading of 30 and a yaw of 90 the turn is 240 on a
    // floor or wall and -60 on a ceiling. An upright wall, with z equal to 0, takes the first
    // form.
    const float turn = normal.z >= 0.0f ? yaw + 180.0f - a.y : a.y - yaw;
    Build_AnglesWithRoll(out, normal, turn);
}

void c_qm_player::wall_frame(Vector& forward, Vector& right, Vector& up) {
    QAngle frame;
    // Takes only the yaw from the view, so looking up or down does not tilt the frame.
    wall_frame_angles(surface_normal(), GetViewRotation().y, frame);
    QAngle_ToBasis(frame, &forward, &right, &up);
}

Vector c_qm_player::eye_target() {
    Vector offset;
    // Computed afresh and without easing: this is the final place, and GetViewPoint does the
    // easing. The stored m_surface_offset is left alone.
    compute_surface_offset(surface_normal(), GetHullMaxs() - GetHullMins(), offset, false);
    Vector f, r, u;
    wall_frame(f, r, u);
    const Vector& v = m_vecViewOffset;
    // The view height runs along the surface's up, so on a ceiling it moves the eye downward, away
    // from the surface.
    return GetWorldPosition() + offset + f * v.y + r * v.x + u * v.z;
}

// Picks the eye in order of precedence: the bare origin for a first-person observer not yet at the
// larva stage, then the vehicle's driver view, then the stored eye. The first two leave the stored
// eye and its pending flag untouched.
Vector c_qm_player::GetViewPoint() {
    if (!in_third_person() && m_status < qm::player::kStatusLarva && CurrentObserverMode() != kObserverNone)
        return GetWorldPosition();
    if (IClientVehicle* vehicle = GetVehicleInterface()) {
        Vector origin;
        QAngle angles;
        vehicle->ComputeDriverView(vehicle->OccupantRole(this), &origin, &angles);
        return origin;
    }
    // The eye moves at most once for each time the flag is raised. Further calls return the same
    // stored eye; without the flag, each caller would push the easing another step.
    if (m_eye_advance) {
        const Vector target = eye_target();
        // Not yet spawned into a team's body: the eye has nowhere to ease
        // from, so it goes straight to its place.
        if (m_status < qm::player::kStatusLarva && GetTeamNumber() != 0)
            m_eye = target;
        else
            m_eye = Vector(Ease(m_eye.x, target.x), Ease(m_eye.y, target.y), Ease(m_eye.z, target.z));
        m_eye_advance = false;
    }
    return m_eye;
}

// ---------------------------------------------------------------------------
// View models

void c_qm_player::PlaceViewModels(const Vector& eyeOrigin, const QAngle& eyeAngles) {
    // While observing, the base class places the view models, and the caste's camera handling
    // below does not apply.
    if (CurrentObserverMode() != kObserverNone) {
        C_BasePlayer::PlaceViewModels(eyeOrigin, eyeAngles);
        return;
    }
    // Defaults to the eye, so in first person, or when no camera offset is available, both kinds
    // of view model get the same pose.
    Vector cameraOrigin = eyeOrigin;
    QAngle cameraAngles = eyeAngles;
    Vector camera;  // pitch, yaw, distance
    if (in_third_person() && ViewClient().CameraOffset(camera)) {
        cameraAngles = QAngle(camera.x, camera.y, 0.0f);
        Vector forward;
        QAngle_ToForward(cameraAngles, forward);
        // The third component is a distance, not a roll: the camera stands that many units behind
        // the eye along its own forward direction.
        cameraOrigin = eyeOrigin - forward * camera.z;
    }
    for (int32_t i = 0; i < 2; ++i) {
        auto* viewModel = dynamic_cast<c_base_view_model*>(GetHandViewModel(i));
        // The cast gives null for an empty hand and for a view model of another class; both are
        // passed over.
        if (!viewModel) continue;
        if (viewModel->follows_camera())
            viewModel->PlaceInView(this, cameraOrigin, cameraAngles);
        else
            viewModel->PlaceInView(this, eyeOrigin, eyeAngles);
    }
}

// ---------------------------------------------------------------------------
// Footsteps

void c_qm_player::UpdateFootsteps(const PhysSurfaceMoveRecord* surface, const Vector& origin,
                                  const Vector& velocity) {
    if (m_flStepSoundTime > 0.0f) {
        // The timer counts milliseconds while frame time is in seconds. A frame of 0.02 s takes
        // off 20, so a wait of 300 lasts 15 frames.
        m_flStepSoundTime -= 1000.0f * engineglobals::FrameTime();
        if (m_flStepSoundTime < 0.0f) m_flStepSoundTime = 0.0f;
        // Returns from the whole method, so ripples below are also considered only once the step
        // timer has run out.
        if (m_flStepSoundTime > 0.0f) return;
    }
    if (m_fFlags & (FL_FROZEN | FL_ATCONTROLS)) return;
    if (m_MoveType == MOVETYPE_NOCLIP || m_MoveType == MOVETYPE_OBSERVER) return;
    if (sv_footsteps.GetFloat() == 0.0f) return;

    const float speed = Vector_Length(velocity);
    const float groundSpeed = Vector_Length2D(velocity);
    const bool crouching = (m_fFlags & FL_DUCKING) != 0;
    const float walkLimit = crouching ? 80.0f : 220.0f;
    const float extraTime = crouching ? 100.0f : 0.0f;
    const float leastSpeed = crouching ? 60.0f : 90.0f;
    // The least speed uses the full velocity, vertical part included. Standing, 90 up to 220
    // counts as walking and more as running; crouched, the range is 60 to 80.
    if (speed < leastSpeed) return;
    const bool onGround = (m_fFlags & FL_ONGROUND) != 0;
    // A ladder is exempt from the ground test, since a climber is off the ground and may have no
    // horizontal speed.
    if (m_MoveType != MOVETYPE_LADDER && (!onGround || groundSpeed == 0.0f)) return;
    const bool walking = speed < walkLimit;

    Vector knee = origin;
    knee.z += kKneeShare * (GetHullMaxs().z - GetHullMins().z);
    // Without the trace interface both contents read as 0, and the step is treated as one on dry
    // ground.
    const int32_t kneeContents = g_pEngineTrace ? g_pEngineTrace->GetPointContents(knee, nullptr) : 0;
    const int32_t feetContents = g_pEngineTrace ? g_pEngineTrace->GetPointContents(origin, nullptr) : 0;

    bool silent = false;
    float volume = 0.0f;
    if (kneeContents & kWaterContents) {
        // The counter runs 0, 1, 2, 3 and back to 0. The step at 0 is silent, and those at 1, 2
        // and 3 sound.
        if (g_silent_step_counter == 0) {
            g_silent_step_counter = 1;
            silent = true;
        } else {
            if (++g_silent_step_counter > 3) g_silent_step_counter = 0;
            // Replaces the surface passed in, so water decides the sound whatever lies beneath it,
            // and a null surface does no harm in this branch.
            surface = GetSurfaceByName("wade");
            volume = 0.65f;
            m_flStepSoundTime = 600.0f;
        }
    } else if (feetContents & kWaterContents) {
        surface = GetSurfaceByName("water");
        volume = walking ? 0.2f : 0.5f;
        m_flStepSoundTime = walking ? 400.0f : 300.0f;
    } else {
        // Dry ground has no sound without a surface. Leaving here loses no ripples, since the
        // ripple bits are among those just found absent at the feet.
        if (!surface) return;
        switch (surface->gameMaterial) {
            case 'D':
                volume = walking ? 0.25f : 0.55f;
                break;
            case 'V':
                volume = walking ? 0.4f : 0.7f;
                break;
            default:
                volume = walking ? 0.2f : 0.5f;
                break;
        }
        m_flStepSoundTime = walking ? 400.0f : 300.0f;
    }
    // A silent step skips the sound but does not return, so it can still raise a ripple.
    if (!silent) {
        // Added after the branch has set its own wait: a crouched walk on dry ground waits 400 +
        // 100 = 500 ms, at 0.65 of the volume.
        m_flStepSoundTime += extraTime;
        if (crouching) volume *= 0.65f;
        EmitFootstep(origin, surface, volume, false);
    }

    // Ripples where the feet are in water or slime.
    if (engineglobals::Now() < m_ripple_time || !g_pEngineTrace) return;
    if (!(feetContents & kRippleContents)) return;
    TraceResult trace;
    // The trace runs downward from 8 units above the feet to 24 below, against water and slime
    // alone, to find the surface where the ripple is drawn.
    Trace_Line(origin + Vector(0.0f, 0.0f, kRippleAbove), origin - Vector(0.0f, 0.0f, kRippleBelow),
               static_cast<uint32_t>(kRippleContents), this, 0, &trace);
    if (!(trace.fraction < 1.0f)) return;
    // Set only once a surface is found, so a failed try does not hold back the next one.
    m_ripple_time = engineglobals::Now() + kRippleInterval;
    CEffectData data;
    data.m_vOrigin = trace.endpos;
    data.m_vNormal = trace.planeNormal;
    data.m_flScale = kRippleScale;
    if (feetContents & kSlimeContents) data.m_fFlags |= kRippleFlagSlime;
    DispatchEffect("waterripple", data);
}

// ---------------------------------------------------------------------------
// Use

C_BaseEntity* c_qm_player::find_use_entity() {
    // Looks for a target in three stages: a straight line along the aim, boxes swept at bent
    // angles, and last a search of the nearby entities. A usable hit that is too far away does not
    // end the search; it falls through to the last stage.
    if (!g_pEngineTrace) return nullptr;
    const Vector eye = GetViewPoint();
    Vector forward, right, up;
    QAngle_ToBasis(GetViewRotation(), &forward, &right, &up);

    TraceResult trace;
    Trace_Line(eye, eye + forward * kUseReach, kUseMask, this, 0, &trace);
    C_BaseEntity* hit = Trace_EntityOf(trace.entity);
    if (!Usable(hit)) {
        const Vector half(kUseBoxHalf, kUseBoxHalf, kUseBoxHalf);
        // The first usable hit wins, so the order of the bends is a preference, beginning with 45
        // degrees down.
        for (float bend : kUseBends) {
            Vector dir = forward - up * bend;
            // Bending lengthens the vector; without normalising, the 45 degree try would reach
            // about 1.41 times as far as intended.
            Vector_NormalizeReturnLength(dir);
            Trace_Hull(eye, eye + dir * kUseBoxReach, Vector() - half, half, kUseMask, this, 0, &trace);
            hit = Trace_EntityOf(trace.entity);
            // Leaving the loop here keeps this try's trace, whose start and end points the
            // distance check below reads.
            if (Usable(hit)) break;
        }
    }
    if (Usable(hit)) {
        const float bottom = GetWorldPosition().z + CollisionProp()->GetBoxMins().z;
        const float top = GetWorldPosition().z + CollisionProp()->GetBoxMaxs().z;
        const float dx = trace.endpos.x - trace.startpos.x;
        const float dy = trace.endpos.y - trace.startpos.y;
        // Height counts only as far as the hit lies outside the body's own span. For a body from 0
        // to 32 and a hit at 50, this is 18; with 60 units across, the distance is about 62.6,
        // within the 80 allowed.
        const float dz = DistanceOutsideRange(trace.endpos.z, bottom, top);
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < kUseNear) return hit;
    }

    C_BaseEntity* best = nullptr;
    float bestScore = 0.0f;
    C_BaseEntity* ground = ClientEntityList().BaseEntityFromHandle(m_hGroundEntity);
    // The entity stood on is a fallback, and only if its capability bits allow use from on top.
    if (Usable(ground, kCapsUseOnGround)) {
        best = ground;
        bestScore = kUseGroundScore;
    }

    CClientEntityList& list = ClientEntityList();
    const int32_t highest = list.GetHighestEntityIndex();
    // Starts at 1 because index 0 is the world.
    for (int32_t index = 1; index <= highest; ++index) {
        C_BaseEntity* entity = list.BaseEntityAtIndex(index);
        if (!entity || entity == this || !Usable(entity)) continue;
        Vector nearest;
        // Measures to the nearest point of the box, not to the origin, so a large entity is in
        // reach when its near side is.
        entity->CollisionProp()->NearestPointOnBox(eye, &nearest);
        if (Vector_Length(nearest - eye) > kUseNear) continue;
        // Entities used by radius skip the aim and sight tests. One that also has the at-once bit
        // is returned immediately, ahead of a better aimed candidate; the others are left out of
        // the scoring.
        if (Usable(entity, kCapsUseInRadius)) {
            if (Usable(entity, kCapsUseAtOnce)) return entity;
            continue;
        }
        Vector dir = nearest - eye;
        Vector_NormalizeReturnLength(dir);
        const float dot = DotProduct(dir, forward);
        // The second test keeps the best score so far, and on a tie the lower index stays.
        if (dot < kUseLeastDot || dot <= bestScore) continue;
        TraceResult clear;
        // The sight line is traced last, so it is spent only on candidates that would win.
        Trace_Line(eye, nearest, kUseMask, this, 0, &clear);
        // Clear when nothing is struck on the way, or when the thing struck is the candidate
        // itself.
        if (clear.fraction == 1.0f || Trace_EntityOf(clear.entity) == entity) {
            best = entity;
            bestScore = dot;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Nest

namespace qm::player {

// Sweeps the player's own hull along one 250 unit leg. For a player at the origin facing +x,
// direction 4 runs from (-250, 0, 32) to (-250, 250, 32).
bool nest_direction_clear(int32_t direction, c_qm_player* player) {
    if (!player || !g_pEngineTrace || direction < 0 || direction > 7) return false;
    const Vector start = player->GetWorldPosition() + Vector(0.0f, 0.0f, kNestLift);
    QAngle level = player->GetWorldRotation();
    // Dropping the pitch keeps the forward leg horizontal, so a player tilted on a slope does not
    // sweep into the ground or the air.
    level.x = 0.0f;
    Vector f, r;
    QAngle_ToBasis(level, &f, &r, nullptr);
    const Vector ahead = start + f * kNestReach;
    const Vector behind = start - f * kNestReach;
    const Vector left = r * -kNestReach;
    const Vector rightward = r * kNestReach;
    Vector from = start;
    Vector to = start;
    switch (direction) {
        case 0:
            to = ahead;
            break;
        // The diagonal cases test just their second leg, from the far end of the first. The leg
        // leading there is what directions 0 and 3 test.
        case 1:
            from = ahead;
            to = ahead + left;
            break;
        case 2:
            from = ahead;
            to = ahead + rightward;
            break;
        case 3:
            to = behind;
            break;
        case 4:
            from = behind;
            to = behind + left;
            break;
        case 5:
            from = behind;
            to = behind + rightward;
            break;
        case 6:
            to = start + left;
            break;
        // Only direction 7 arrives here, as the guard at the top has turned away values outside 0
        // to 7.
        default:
            to = start + rightward;
            break;
    }
    TraceResult trace;
    Trace_Hull(from, to, player->GetHullMins(), player->GetHullMaxs(), kNestMask, player, 0, &trace);
    // A full fraction alone is not enough: the solid flags also rule out a hull that begins inside
    // something.
    return trace.fraction == 1.0f && !trace.startsolid && !trace.allsolid;
}

bool nest_site_allowed(c_qm_player* player) {
    if (!player || !ClientEntityList().BaseEntityFromHandle(player->m_hGroundEntity)) return false;
    const float roll = player->GetWorldRotation().z;
    // Written as a negated range so that a roll that is not a number is refused as well.
    if (!(roll >= -kNestMaxRoll && roll <= kNestMaxRoll)) return false;
    const Vector& where = player->GetWorldPosition();
    const int32_t team = player->GetTeamNumber();
    // The team number indexes the queen lists, so it is checked against their count first; a team
    // outside them skips the queen rules but still has to pass the spot checks.
    if (team >= 0 && team < kTeamQueenLists) {
        const char* place = player->m_szLastPlaceName;
        for (c_queen* queen : g_team_queens[team]) {
            if (!queen) continue;
            // An unnamed place is not compared, since two empty names would match and refuse a
            // site for no reason. A queen in the same named place refuses it at any distance.
            if (place[0] != '\0' &&
                std::strncmp(queen->m_location_name2, place, c_queen::kLocationBytes) == 0)
                return false;
            // Queens elsewhere are kept apart by distance, and exactly 2048 units is still too
            // near.
            if (Vector_Length(queen->GetWorldPosition() - where) <= kQueenDistance) return false;
        }
    }
    // Spots refuse a nest within 700 units whatever the player's team, unlike queens, of which
    // only the player's own team's count.
    if (AnyWithin(g_burrow_spots, where, kSpotDistance)) return false;
    if (AnyWithin(g_upgrade_spots, where, kSpotDistance)) return false;
    if (AnyWithin(g_resource_spots, where, kSpotDistance)) return false;
    return true;
}

}  // namespace qm::player
