// The timed move: its value is worked out on demand from the two instants,
// so an owner that is not asked for a while loses nothing.
#include "game/interpolated_value.h"

#include "engine/globals.h"
#include "frame/engineinterfaces.h"

void interpolated_value::init(float value) {
    from = value;
    to = value;
    kind = kLinear;
    start_time = engineglobals::Now();
    end_time = start_time;
}

void interpolated_value::start(float from_value, float to_value, float duration, int32_t move_kind) {
    if (duration <= 0.0f) {
        init(to_value);
        return;
    }
    start_time = engineglobals::Now();
    end_time = start_time + duration;
    from = from_value;
    to = to_value;
    kind = move_kind;
}

float interpolated_value::value_at(float time) const {
    // Tested first, so a move whose two instants coincide is already there.
    if (time >= end_time) return to;
    if (time <= start_time) return from;
    const float s = (time - start_time) / (end_time - start_time);
    switch (kind) {
        case kLinear:
            return from + (to - from) * s;
        case kSpline:
            return from + (3.0f * s * s - 2.0f * s * s * s) * (to - from);
        default:
            return -1.0f;
    }
}

void interpolated_value::retarget(float to_value, float duration, int32_t move_kind) {
    start(value_at(engineglobals::Now()), to_value, duration, move_kind);
}
