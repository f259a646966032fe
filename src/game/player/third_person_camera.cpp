/*
 * Works out where a camera behind the local player should be, as a pitch, a yaw and a distance
 * that angles() hands out. Keys change an ideal distance, the smoothed distance eases toward it,
 * and a box swept back from the eye limits the distance in use. The mouse adds offsets to the
 * engine's view angles, and the camera's angles ease toward the sum. think() runs these steps in
 * an order that matters, since the sweep needs this frame's angles and distance. A current
 * distance below kNearest is the signal to return to first person.
 */
#include "game/player/third_person_camera.h"

#include <cmath>

#include "engine/engineclient.h"
#include "engine/enginetrace.h"
#include "engine/globals.h"
#include "entities/c_basecombatweapon.h"
#include "frame/engineinterfaces.h"
#include "frame/input.h"
#include "frame/input_camera.h"
#include "frame/tracefilters.h"
#include "game/player/qm_player.h"
#include "hud/hudcursor.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "math/mathlib.h"

namespace qm::input {

namespace {

// Rate of the distance smoothing: half the difference at 32 per second.
constexpr float kSmoothShare = 0.5f;
// Together with the half share this closes 16 times the gap per second: 100 units away, a 0.01 s
// frame moves 16 units.
constexpr float kSmoothRate = 32.0f;
// Within these the eased values arrive: distances, angles (degrees), and
// the camera distance without a player to sweep from.
constexpr float kSmoothArrive = 0.01f;
constexpr float kAngleArrive = 1.0f;
constexpr float kSweepArrive = 1.0f;
constexpr float kFollowArrive = 2.0f;
constexpr int32_t kRenderNormal = 0;
constexpr int32_t kRenderTransColour = 1;

// The share of the way an eased value moves in one frame. A long frame
// would carry it past its goal, and the next one back past it again; it
// arrives instead.
float EaseShare(float frame_time) {
    // Reaches 1 at a frame of 1/16 s; a 1/64 s frame gives 0.25.
    const float share = frame_time * third_person_camera::kEaseRate;
    return share > 1.0f ? 1.0f : (share < 0.0f ? 0.0f : share);
}

QAngle ViewAngles() {
    QAngle view;
    if (g_pEngineClient) g_pEngineClient->GetViewAngles(view);
    return view;
}

// The engine's view angles are not kept within a turn; the camera's are.
float Wrapped(float degrees) {
    // A NaN would survive every later easing step and leave the angle stuck, so non-finite input
    // becomes 0.
    if (!std::isfinite(degrees)) return 0.0f;
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // Adding 360 to a tiny negative such as -0.000001 rounds to exactly 360 in a float, which has
    // to become 0 to stay inside the range.
    return d >= 360.0f ? 0.0f : d;
}

// Half a cursor offset, halved as integers toward zero; 64-bit so that no
// position the toolkit reports overflows.
float HalfOffset(int32_t from, int32_t to) {
    // An offset of 7 gives 3, and a single pixel gives 0, so the smallest movement has no effect.
    return static_cast<float>((static_cast<int64_t>(from) - static_cast<int64_t>(to)) / 2);
}

// The local player's weapon shows a different model in each view.
void RefreshWeaponViewModel() {
    c_qm_player* player = c_qm_player::get_local_player();
    C_BaseCombatWeapon* weapon = player ? player->GetHeldWeapon() : nullptr;
    if (!weapon) return;
    weapon->SetHandViewModel(weapon->m_nViewModelIndex);
    weapon->ApplyViewModel();
}

}  // namespace

float camera_approach_angle(float from, float to, float frame_time) {
    to = Wrapped(to);
    from = Wrapped(from);
    if (from != to) {
        // Shifts `from` by a turn so that the difference is the short way round. From 350 to 10,
        // `from` becomes -10 and the gap 20; a share of 0.25 moves it to -5, which wraps to 355.
        if (to - from > 180.0f)
            from += 360.0f;
        else if (from - to > 180.0f)
            from -= 360.0f;
        if (std::fabs(to - from) <= kAngleArrive)
            from = to;
        else
            from += (to - from) * EaseShare(frame_time);
    }
    return Wrapped(from);
}

void third_person_camera::enter(bool third_person) {
    if (!third_person) {
        leave();
        return;
    }
    if (!m_active) {
        const QAngle view = ViewAngles();
        m_pitch = Wrapped(view.x);
        m_yaw = Wrapped(view.y);
        // Starts at kNearest and not at 0, because think() leaves third person as soon as the
        // current distance is below kNearest.
        m_distance = m_current_distance = m_smoothed_distance = kNearest;
        m_ideal_distance = kFirstStep;
        m_active = true;
    }
    RefreshWeaponViewModel();
}

void third_person_camera::leave() {
    m_active = false;
    m_current_distance = m_smoothed_distance = kNearest;
    m_ideal_distance = kFirstStep;
    RefreshWeaponViewModel();
}

void third_person_camera::step_out(bool forced) {
    if (!m_active) enter(true);
    float x = m_ideal_distance;
    while (x < kFirstStep) x += kStep;
    // The loop before this lifts a collapsed ideal of 0 to 150, so a step out from there gives
    // 200; from 300 the sum of 350 is cut back to 300.
    x += kStep;
    m_ideal_distance = forced || x > kFarthest ? kFarthest : x;
}

void third_person_camera::step_in() {
    if (!m_active) return;
    if (m_current_distance < kNearest) {
        leave();
        return;
    }
    // The old value decides the collapse: 200 steps to 150, but the next step goes from 150
    // straight to 0, so the ideal never rests between the two.
    const float before = m_ideal_distance;
    m_ideal_distance -= kStep;
    if (before <= kFirstStep || m_ideal_distance < kNearest) m_ideal_distance = 0.0f;
}

void third_person_camera::smooth_distance(float frame_time) {
    float& s = m_smoothed_distance;
    const float i = m_ideal_distance;
    if (s < i) {
        if (i - s <= kSmoothArrive) {
            s = i;
        } else {
            s += (i - s) * kSmoothShare * frame_time * kSmoothRate;
            // On a frame longer than 1/16 s the step is larger than the gap, and this stops it at
            // the ideal.
            if (s > i) s = i;
        }
    } else if (s > i) {
        if (s - i <= kSmoothArrive) {
            s = i;
        } else {
            s -= (s - i) * kSmoothShare * frame_time * kSmoothRate;
            if (s < i) s = i;
        }
    }
    // The current distance changes only on arrival. When zooming in to 0 the camera therefore
    // stays in third person until the smoothed distance gets there, and the next think() leaves.
    if (s == i) m_current_distance = s;
}

void third_person_camera::screen_centre(int32_t& x, int32_t& y) const {
    int32_t w = 0, h = 0;
    if (g_pEngineClient) g_pEngineClient->GetScreenSize(w, h);
    x = w / 2;
    y = h / 2;
}

void third_person_camera::read_cursor() { Get_CursorPos(m_mouse[0], m_mouse[1]); }

void third_person_camera::remember_cursor() {
    const float sensitivity = g_HudManager.GetMouseSensitivity();
    for (int32_t i = 0; i < 2; ++i) {
        // The override comes from the player's networked data: saturate
        // rather than overflow.
        m_old_mouse[i] = sensitivity != 0.0f
                             ? ConVar_TruncateToInt(static_cast<float>(m_mouse[i]) * sensitivity)
                             : m_mouse[i];
    }
}

void third_person_camera::start_orbit() {
    if (!m_active) {
        m_orbiting = false;
        return;
    }
    // A repeated start must not read the cursor again in the middle of an orbit.
    if (m_orbiting) return;
    m_orbiting = true;
    read_cursor();
    remember_cursor();
}

void third_person_camera::start_distance_move() {
    if (!m_active) {
        m_orbiting = false;
        m_distance_moving = false;
        return;
    }
    if (m_distance_moving) return;
    // Orbiting is switched on as well because mouse_orbit() is what reads the cursor each frame;
    // mouse_distance_move() only uses the position it stored.
    m_orbiting = true;
    m_distance_moving = true;
    read_cursor();
    remember_cursor();
}

void third_person_camera::mouse_orbit() {
    read_cursor();
    // The cursor has been read by now, which is all a distance move needs from this method; the
    // offsets stay as they are.
    if (m_distance_moving) return;
    int32_t cx = 0, cy = 0;
    screen_centre(cx, cy);
    const int32_t x = m_mouse[0], y = m_mouse[1];
    if (x > cx) {
        // A cursor 40 pixels right of the centre adds 10 degrees. The limit is tested before the
        // addition, so the sum can overshoot and the clamp below brings it back.
        if (m_yaw_offset < kYawOffsetLimit) m_yaw_offset += HalfOffset(x, cx) * 0.5f;
    } else if (x < cx) {
        if (m_yaw_offset > -kYawOffsetLimit) m_yaw_offset -= HalfOffset(cx, x) * 0.5f;
    }
    m_yaw_offset = ClampNaNPasses(m_yaw_offset, -kYawOffsetLimit, kYawOffsetLimit);
    if (y > cy) {
        if (m_pitch_offset < kPitchOffsetLimit) m_pitch_offset += HalfOffset(y, cy) * 0.5f;
    } else if (y < cy) {
        if (m_pitch_offset > 0.0f) m_pitch_offset -= HalfOffset(cy, y) * 0.5f;
    }
    m_pitch_offset = ClampNaNPasses(m_pitch_offset, 0.0f, kPitchOffsetLimit);
    remember_cursor();
    // The offsets are measured from the screen centre, so without recentring the same displacement
    // would be added again next frame.
    if (m_owner) m_owner->RecentreCursor();
}

void third_person_camera::mouse_distance_move() {
    int32_t cx = 0, cy = 0;
    screen_centre(cx, cy);
    const int32_t y = m_mouse[1];
    // Changes the smoothed distance directly, one unit for every two pixels, and leaves the ideal
    // alone, toward which smooth_distance() keeps easing.
    float& s = m_smoothed_distance;
    if (y > cy) {
        if (s < kFarthest) s += HalfOffset(y, cy);
        if (s > kFarthest) s = kFarthest;
    } else if (y < cy) {
        if (s > kNearest) s -= HalfOffset(cy, y);
        if (s < kNearest) s = kNearest;
    }
    remember_cursor();
    if (m_owner) m_owner->RecentreCursor();
}

bool third_person_camera::sweep(c_qm_player* player, float frame_time) {
    const float s = m_smoothed_distance;
    float free = s;
    bool hit = false;
    if (g_pEngineTrace) {
        const Vector start = player->GetViewPoint();
        Vector forward;
        QAngle_ToForward(QAngle(m_pitch, m_yaw, 0.0f), forward);
        RaySweep ray;
        // Runs from the eye backwards along the camera's own angles, not the view's, so think()
        // has to ease the angles first.
        ray.InitBox(start, start - forward * s, Vector(-kSweepHalf, -kSweepHalf, -kSweepHalf),
                    Vector(kSweepHalf, kSweepHalf, kSweepHalf));
        CTraceFilterSimple filter(player, kSweepCollisionGroup);
        TraceResult trace;
        g_pEngineTrace->TraceRay(ray, kSweepMask, &filter, &trace);
        // Only the world pulls the camera in; a player or prop behind it
        // must not make it jump back and forth.
        const C_BaseEntity* struck = Trace_EntityOf(trace.entity);
        // Entity index 0 is the world itself; a trace that names no entity is treated the same
        // way.
        const bool world = !struck || struck->GetEntityIndex() == 0;
        if (world && trace.fraction < 1.0f) free = trace.fraction * s;
        // Set for players and props too, although they don't shorten the distance.
        hit = trace.HitSomething();
    }
    // With 200 units wanted and a wall at half the way, 100 are free and the target is 95.
    const float target = ClampNaNPasses(free * kWallMargin, kNearest, kFarthest);
    if (std::fabs(target - m_distance) < kSweepArrive)
        m_distance = target;
    else
        m_distance += (target - m_distance) * EaseShare(frame_time);
    return hit;
}

void third_person_camera::fade(c_qm_player* player, float distance) {
    if (distance < kFadeFar) {
        player->SetRenderStyle(kRenderTransColour);
        const float near = distance <= kFadeNear ? 0.0f : distance - kFadeNear;
        // Alpha rises linearly from 0 at 24 units: at 44 it is 20 * 255 / 40 = 127.5, stored as
        // 127.
        player->SetRenderTintAlpha(static_cast<uint8_t>(near * 255.0f / (kFadeFar - kFadeNear)));
    } else {
        player->SetRenderStyle(kRenderNormal);
    }
}

void third_person_camera::think() {
    const float frame_time = engineglobals::FrameTime();

    if (m_active) {
        // Tested before smoothing, so a distance that reaches 0 in this frame ends third person in
        // the next one.
        if (m_current_distance < kNearest)
            leave();
        else
            smooth_distance(frame_time);
    }
    // Taken before enter() below, so the key press that opens third person doesn't also count as a
    // step out in the same frame.
    const bool was_active = m_active;
    if (!m_active) {
        // In first person nothing below runs, and the results of the last active frame stay in
        // place.
        if (!Held(in_camout)) return;
        enter(true);
    }

    if (m_orbiting) mouse_orbit();

    if (m_keys_enabled) {
        if (Held(in_camin)) {
            step_in();
            // Releases the key after its step, so that holding it doesn't step again every frame.
            KeyButton_Up(&in_camin, true);
        } else if (Held(in_camout) && was_active) {
            step_out(false);
            KeyButton_Up(&in_camout, true);
        }
    }

    if (m_distance_moving) mouse_distance_move();

    const QAngle view = ViewAngles();
    const float yaw_goal = view.y + m_yaw_offset;
    const float pitch_goal = view.x + m_pitch_offset;
    // The goal isn't wrapped but m_yaw is, so they can differ after arrival: a goal of -90 against
    // 270 makes a call that returns 270 again.
    if (m_yaw != yaw_goal) m_yaw = camera_approach_angle(m_yaw, yaw_goal, frame_time);
    if (m_pitch != pitch_goal) m_pitch = camera_approach_angle(m_pitch, pitch_goal, frame_time);

    if (c_qm_player* player = c_qm_player::get_local_player()) {
        const bool hit = sweep(player, frame_time);
        // After a hit the fade follows the eased real distance; otherwise it follows the smoothed
        // one.
        fade(player, hit ? m_distance : m_smoothed_distance);
    } else {
        const float s = m_smoothed_distance, c = m_current_distance;
        // With no player there is no eye to sweep from, so the distance lies between the smoothed
        // and current values, or on the current one when they are within 2 units.
        m_distance = std::fabs(s - c) < kFollowArrive ? c : s + (c - s) * EaseShare(frame_time);
    }

    // Copied last, so angles() returns values that belong to the same frame.
    m_result_pitch = m_pitch;
    m_result_yaw = m_yaw;
    m_result_distance = m_distance;
}

}  // namespace qm::input
