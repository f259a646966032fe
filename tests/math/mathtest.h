// Shared helpers of the math tests: exact bit comparison of floats, and a
// fixture that forges the processor record before choosing the routines.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "math/fastmath.h"
#include "plinth/cpu.h"

namespace mathtest {

inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

inline float FromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

// The start-up call of the client.
inline void InitProductionMath() {
    SetCPUInformationOverride(nullptr);
    Math_Init(2.2f, 2.2f, 0.0f, 2, true, true, true, true);
}

// Chooses the routines for a forged processor; puts the real processor and
// the start-up choice back afterwards.
class ForgedCpu : public ::testing::Test {
protected:
    void Forge(uint8_t capabilities, bool allow3DNow = true, bool allowSSE = true, bool allowSSE2 = true) {
        m_info = GetCPUInformation();
        m_info.m_Capabilities = capabilities;
        SetCPUInformationOverride(&m_info);
        Math_Init(2.2f, 2.2f, 0.0f, 2, allow3DNow, allowSSE, allowSSE2, true);
    }
    void TearDown() override { InitProductionMath(); }

    CPUInformation m_info{};
};

}  // namespace mathtest

#define EXPECT_VEC_NEAR(v, ex, ey, ez, tol) \
    do {                                    \
        EXPECT_NEAR((v).x, (ex), (tol));    \
        EXPECT_NEAR((v).y, (ey), (tol));    \
        EXPECT_NEAR((v).z, (ez), (tol));    \
    } while (0)
