// What the server sends in the interpolation benchmarks: each entity drifts
// and turns at its own rate, the same in every run.
#pragma once
#include <cstdint>

#include "math/vector.h"

struct BenchMotion {
    Vector origin;
    QAngle angles;
    Vector velocity;  // units per tick
    QAngle turn;      // degrees per tick
};

// Entity i's motion; `xOffset` moves the whole crowd along x.
inline BenchMotion MakeBenchMotion(int32_t i, float xOffset = 0.0f) {
    const float f = static_cast<float>(i);
    BenchMotion m;
    m.origin = Vector(f * 10.0f + xOffset, -f * 3.0f, 5.0f);
    m.angles = QAngle(-20.0f + static_cast<float>(i % 40), static_cast<float>(i % 360) - 180.0f, 0.0f);
    m.velocity = Vector(1.0f + 0.01f * f, 0.5f, 0.0f);
    m.turn = QAngle(0.1f, 2.0f + 0.003f * f, 0.05f);
    return m;
}

// One tick of motion, angles kept in -180..180.
inline void StepBenchMotion(BenchMotion& m) {
    m.origin = m.origin + m.velocity;
    for (int k = 0; k < 3; ++k) {
        m.angles[k] += m.turn[k];
        if (m.angles[k] >= 180.0f) m.angles[k] -= 360.0f;
    }
}
