// A value that travels from a start to an end value along one of thirty-one
// easing curves, optionally back and forth for ever. A plain record: owners
// embed it by value, call update once a frame and read `current`.
#pragma once
#include <cstdint>

// The easing curves by number; 0 is "no curve" (an idle tween).
enum EaseKind : int32_t {
    kEaseNone = 0,
    kEaseLinear = 1,
    kEaseQuadIn, kEaseQuadOut, kEaseQuadInOut,
    kEaseCubicIn, kEaseCubicOut, kEaseCubicInOut,
    kEaseQuartIn, kEaseQuartOut, kEaseQuartInOut,
    kEaseQuintIn, kEaseQuintOut, kEaseQuintInOut,
    kEaseSineIn, kEaseSineOut, kEaseSineInOut,
    kEaseExpoIn, kEaseExpoOut, kEaseExpoInOut,
    kEaseCircIn, kEaseCircOut, kEaseCircInOut,
    kEaseElasticIn, kEaseElasticOut, kEaseElasticInOut,
    kEaseBackIn, kEaseBackOut, kEaseBackInOut,
    kEaseBounceIn, kEaseBounceOut, kEaseBounceInOut,
    kEaseKindCount  // one past the last curve: 32
};

// The value of curve `kind` from `from` to `to` at `time` of a run that
// goes from start_time to end_time. param1 is the back curves' overshoot or
// the elastic curves' amplitude, param2 the elastic curves' period (0 picks
// each default). An unknown kind gives `from`; a run of no length (or an
// elastic curve with neither change nor amplitude) gives `to`.
float Ease_Value(int32_t kind, float from, float to, float start_time, float time, float end_time, float param1,
                 float param2);

struct tween {
    bool loop = false;         // runs back and forth for ever
    // The run's two values ("start" names the operation that begins a run).
    float start_value = 0.0f;  // start value of the current run
    float end_value = 0.0f;    // end value of the current run
    float current = 0.0f;      // last computed value
    float param1 = 0.0f;       // back overshoot / elastic amplitude (0: default)
    float param2 = 0.0f;       // elastic period, seconds (0: default)
    float duration = 1.0f;     // seconds for one run
    float elapsed = 0.0f;      // seconds since the run started
    int32_t kind = kEaseNone;  // 0 while idle

    // Starts a run from `from`; the loop flag is left as the owner set it.
    void start(int32_t ease_kind, float from, float to, float run_duration, float p1 = 0.0f, float p2 = 0.0f);
    // Advances by the frame time of the engine's globals and answers the new
    // current value.
    float update();
};
