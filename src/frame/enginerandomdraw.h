// A uniform draw from the engine's random stream, inclusive at both ends.
// Three generators run side by side in the module: this one, the platform's
// RandomFloat and RandomInt, and the run-time generator CRT_Rand (behind
// Vector::SetRandom); a caller keeps the one its draws were written with.
#pragma once
#include <cstdint>

#include "engine/enginerandom.h"
#include "frame/engineinterfaces.h"

// `low`, with nothing drawn, while no stream is bound (before start-up, which
// fails without one, and in tests that bind none). Drawing from the platform's
// stream instead would move that stream under its own callers.
inline float EngineRandomFloat(float low, float high) {
    return g_pEngineRandom ? g_pEngineRandom->RandomFloat(low, high) : low;
}
inline int32_t EngineRandomInt(int32_t low, int32_t high) {
    return g_pEngineRandom ? g_pEngineRandom->RandomInt(low, high) : low;
}
