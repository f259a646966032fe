// The fixed-rate emission timer of the trails, stacks and spore clouds: an
// interval and a time to the next unit, with the leftover of an update
// carried into the next one so that the rate does not follow the frame rate.
#pragma once
#include <cmath>
#include <cstdint>

#include "effects/particlemgr.h"

class CParticleSpawnTimer {
public:
    // Units one update may fire, at most: the whole particle budget, so a rate
    // the server sets absurdly high cannot hold the frame in the loop.
    static constexpr int32_t kMaxEventsPerUpdate = kMaxTotalParticles;

    // A rate at or below 0 (or not finite) fires nothing; the interval is
    // then 0, which the loop reads as "off".
    static float IntervalForRate(float rate) {
        if (!(rate > 0.0f) || !std::isfinite(rate)) return 0.0f;
        const float interval = 1.0f / rate;
        return interval > 0.0f && std::isfinite(interval) ? interval : 0.0f;
    }

    void Init(float interval, float timeToNext = 0.0f) {
        m_flInterval = interval;
        m_flTimeToNext = timeToNext;
    }
    void SetRate(float rate) { m_flInterval = IntervalForRate(rate); }
    void SetInterval(float interval) { m_flInterval = interval; }
    void SetTimeToNext(float t) { m_flTimeToNext = t; }
    float Interval() const { return m_flInterval; }
    float TimeToNext() const { return m_flTimeToNext; }
    bool IsOn() const { return m_flInterval > 0.0f && std::isfinite(m_flInterval); }

    // Starts an update of dt seconds; a negative or NaN dt counts as 0.
    void BeginUpdate(float dt) {
        m_flRemaining = dt > 0.0f && std::isfinite(dt) ? dt : 0.0f;
        m_nFired = 0;
        m_bDone = false;
    }
    // True once for every unit due in this update. The first false ends the
    // update and carries the leftover into the time to the next unit.
    bool NextEvent() {
        if (m_bDone) return false;
        if (IsOn() && m_nFired < kMaxEventsPerUpdate && m_flRemaining >= m_flTimeToNext) {
            m_flRemaining -= m_flTimeToNext;
            m_flTimeToNext = m_flInterval;
            ++m_nFired;
            return true;
        }
        m_bDone = true;
        if (IsOn() && m_nFired < kMaxEventsPerUpdate) m_flTimeToNext -= m_flRemaining;
        return false;
    }
    // Seconds of the update still ahead of the unit just fired.
    float Remaining() const { return m_flRemaining; }

private:
    float m_flInterval = 0.0f;    // seconds per unit; 0 = off
    float m_flTimeToNext = 0.0f;  // seconds
    float m_flRemaining = 0.0f;
    int32_t m_nFired = 0;
    bool m_bDone = true;
};
