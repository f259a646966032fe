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

// The baselines' entity: its last two samples of the motion, blended
// linearly component by component.
struct BlendedBenchEntity {
    Vector origin;
    QAngle angles;
    Vector origins[2];
    QAngle angleSamples[2];
    float times[2] = {0.0f, 0.0f};
    BenchMotion motion;

    void Start(const BenchMotion& m, float time) {
        motion = m;
        origins[0] = origins[1] = m.origin;
        angleSamples[0] = angleSamples[1] = m.angles;
        times[0] = times[1] = time;
    }
    // One tick of motion received at tickTime; the older sample goes.
    void Sample(float tickTime) {
        StepBenchMotion(motion);
        origins[0] = origins[1];
        angleSamples[0] = angleSamples[1];
        times[0] = times[1];
        origins[1] = motion.origin;
        angleSamples[1] = motion.angles;
        times[1] = tickTime;
    }
    void Blend(float target) {
        const float span = times[1] - times[0];
        float u = span > 0.0f ? (target - times[0]) / span : 1.0f;
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        origin = origins[0] + (origins[1] - origins[0]) * u;
        for (int k = 0; k < 3; ++k)
            angles[k] = angleSamples[0][k] + (angleSamples[1][k] - angleSamples[0][k]) * u;
    }
};
