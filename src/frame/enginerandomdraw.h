// A uniform draw from the engine's random stream, inclusive at both ends.
// Three generators run side by side in the module: this one, the platform's
// RandomFloat and RandomInt, and the run-time generator CRT_Rand (behind
// Vector::SetRandom); a caller keeps the one its draws were written with.
// A vector drawn from any of them takes x first, then y, then z: written as
// Vector(RandomFloat(..), RandomFloat(..), RandomFloat(..)), the order of the
// draws is the compiler's, and the GCC and clang builds would give the axes
// different values from one stream. EngineRandomVector and
// PlatformRandomVector below, RandomVectorInRange (math/vector.h) for CRT_Rand.
#pragma once
#include <cstdint>

#include "engine/enginerandom.h"
#include "frame/engineinterfaces.h"
#include "math/vector.h"
#include "trellis/trellis.h"

// `low`, with nothing drawn, while no stream is bound (before start-up, which
// fails without one, and in tests that bind none). Drawing from the platform's
// stream instead would move that stream under its own callers.
inline float EngineRandomFloat(float low, float high) {
    return g_pEngineRandom ? g_pEngineRandom->RandomFloat(low, high) : low;
}
inline int32_t EngineRandomInt(int32_t low, int32_t high) {
    return g_pEngineRandom ? g_pEngineRandom->RandomInt(low, high) : low;
}

// Three draws of the engine's stream, each axis over its own range.
inline Vector EngineRandomVector(const Vector& low, const Vector& high) {
    const float x = EngineRandomFloat(low.x, high.x);
    const float y = EngineRandomFloat(low.y, high.y);
    const float z = EngineRandomFloat(low.z, high.z);
    return Vector(x, y, z);
}
inline Vector EngineRandomVector(float low, float high) {
    return EngineRandomVector(Vector(low, low, low), Vector(high, high, high));
}

// Three draws of the platform's stream. Here rather than in src/math: the
// math library is also built into the screen-effects module, which has no
// platform stream.
inline Vector PlatformRandomVector(const Vector& low, const Vector& high) {
    const float x = RandomFloat(low.x, high.x);
    const float y = RandomFloat(low.y, high.y);
    const float z = RandomFloat(low.z, high.z);
    return Vector(x, y, z);
}
inline Vector PlatformRandomVector(float low, float high) {
    return PlatformRandomVector(Vector(low, low, low), Vector(high, high, high));
}
