// A number that moves between two instants of game time, linearly or along
// a smooth step, and holds its target afterwards. A plain record: owners
// embed it by value and read it whenever they like; it allocates nothing.
#pragma once
#include <cstdint>

struct interpolated_value {
    // The two ways a move may run.
    static constexpr int32_t kLinear = 0;
    static constexpr int32_t kSpline = 1;  // 3s² − 2s³: eases in and out

    float start_time = 0.0f;  // game time the move begins
    float end_time = 0.0f;    // game time the move ends
    float from = 0.0f;        // value up to start_time
    float to = 0.0f;          // value from end_time on
    int32_t kind = kLinear;

    // A constant: no move from now on.
    void init(float value);
    // From `from` now to `to` after `duration` seconds; a duration of 0 or
    // less jumps straight to `to`.
    void start(float from_value, float to_value, float duration, int32_t move_kind);
    // The value at a game time; -1 for a kind that is neither linear nor
    // spline, so a corrupt kind shows rather than passing for a real value.
    float value_at(float time) const;
    // A new move from wherever the value is now.
    void retarget(float to_value, float duration, int32_t move_kind);
};
