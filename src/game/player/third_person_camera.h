// The game's third-person camera: pulled back behind the local player in
// steps by "+camout" and "+camin", orbited and moved by the mouse, kept out
// of the world's geometry, with the player's own model fading out as the
// camera closes in on it. It lives inside the game's input object, whose
// camera operations drive it.
#pragma once
#include <cstdint>

#include "math/vector.h"

class IInput;
class c_qm_player;

namespace qm::input {

class third_person_camera {
public:
    // Distances, units.
    static constexpr float kNearest = 0.01f;  // nearer than this is first person
    static constexpr float kFarthest = 300.0f;
    static constexpr float kFirstStep = 150.0f;  // ideal distance of the first step out
    static constexpr float kStep = 50.0f;
    // Rate of the per-frame easing of distances and angles, per second.
    static constexpr float kEaseRate = 16.0f;
    // Orbit limits, degrees from the view.
    static constexpr float kYawOffsetLimit = 135.0f;
    static constexpr float kPitchOffsetLimit = 90.0f;
    // Half the side of the box swept from the eye to the camera: the camera
    // keeps this far from walls.
    static constexpr float kSweepHalf = 5.0f;
    static constexpr uint32_t kSweepMask = 0x200400Bu;
    static constexpr int32_t kSweepCollisionGroup = 1;
    // Share of the free distance the camera uses, so it never sits on the wall.
    static constexpr float kWallMargin = 0.95f;
    // The player fades out between these camera distances.
    static constexpr float kFadeNear = 24.0f;
    static constexpr float kFadeFar = 64.0f;

    // `owner` recentres the cursor after each mouse move; borrowed.
    explicit third_person_camera(IInput* owner) : m_owner(owner) {}

    // Once per frame, before the base camera.
    void think();

    bool is_active() const { return m_active; }
    // Pitch, yaw (degrees, 0..360) and distance of the camera's last think.
    Vector angles() const { return Vector(m_result_pitch, m_result_yaw, m_result_distance); }

    // Into third person (from first person: at the view, about to step out)
    // or back out of it; either way the active weapon's view model is
    // refreshed.
    void enter(bool third_person);
    void step_out(bool forced);
    void step_in();
    void start_orbit();
    void end_orbit() { m_orbiting = false; }
    void start_distance_move();
    void end_move() {
        m_orbiting = false;
        m_distance_moving = false;
    }

    bool orbiting() const { return m_orbiting; }
    bool distance_moving() const { return m_distance_moving; }
    bool keys_enabled() const { return m_keys_enabled; }
    float ideal_distance() const { return m_ideal_distance; }
    float current_distance() const { return m_current_distance; }
    float smoothed_distance() const { return m_smoothed_distance; }
    float yaw_offset() const { return m_yaw_offset; }
    float pitch_offset() const { return m_pitch_offset; }

private:
    void leave();
    void smooth_distance(float frame_time);
    void mouse_orbit();
    void mouse_distance_move();
    // Reads the cursor into the current position and keeps its scaled copy.
    void read_cursor();
    void remember_cursor();
    void screen_centre(int32_t& x, int32_t& y) const;
    // Eases the camera distance toward what the world leaves free behind
    // the eye; answers whether the sweep hit anything.
    bool sweep(c_qm_player* player, float frame_time);
    static void fade(c_qm_player* player, float distance);

    IInput* m_owner;

    bool m_active = false;
    bool m_orbiting = false;
    bool m_distance_moving = false;
    bool m_keys_enabled = true;
    float m_ideal_distance = 0.0f;     // 0 or 150..300 in steps of 50
    float m_current_distance = 0.0f;   // below kNearest the camera drops to first person
    float m_smoothed_distance = 0.0f;  // eases toward the ideal
    float m_yaw_offset = 0.0f;         // degrees, -135..135
    float m_pitch_offset = 0.0f;       // degrees, 0..90
    int32_t m_old_mouse[2] = {0, 0};   // the cursor, scaled by the HUD's sensitivity override
    int32_t m_mouse[2] = {0, 0};       // the cursor as last read
    // The camera's working angles and distance, and what the last think
    // left for the input's camera-offset query.
    float m_pitch = 0.0f;
    float m_yaw = 0.0f;
    float m_distance = 0.0f;
    float m_result_pitch = 0.0f;
    float m_result_yaw = 0.0f;
    float m_result_distance = 0.0f;
};

// One frame's step of angle `from` toward `to` (degrees): the shorter way
// round, arriving within 1 degree, otherwise by the difference times the
// frame time times kEaseRate; the result lies in 0 up to 360.
float camera_approach_angle(float from, float to, float frame_time);

}  // namespace qm::input
