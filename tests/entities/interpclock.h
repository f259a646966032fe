// What the interpolated-variable suites share: the engine's clock set for
// each test and put back after it, and the times a history holds.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/globals.h"
#include "entities/interpolatedvar.h"
#include "frame/engineinterfaces.h"

// Times the history holds, newest (age 0) first.
template <class T>
std::vector<float> HistoryTimes(const CInterpolatedVarArrayBase<T>& var) {
    std::vector<float> times;
    for (int32_t age = 0; age < var.HistoryCount(); ++age) times.push_back(var.HistoryTime(age));
    return times;
}

// The engine's clock at 1 s with 15-ms ticks and no network update yet;
// the engine's own globals come back after each test.
class EngineClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedGlobals = g_pGlobals;
        g_pGlobals = &m_globals;
        m_globals.curtime = 1.0f;
        m_globals.interval_per_tick = 0.015f;
        SetNetworkUpdateTime(0.0f);
    }
    void TearDown() override {
        g_pGlobals = m_savedGlobals;
        SetNetworkUpdateTime(0.0f);
    }

    EngineGlobals m_globals{};
    EngineGlobals* m_savedGlobals = nullptr;
};
