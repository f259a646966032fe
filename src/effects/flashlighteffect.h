// The light a player shines ahead. Until the shadow manager drives a
// projected light, the effect keeps what it is told: on or off, and the
// last placement.
#pragma once
#include <cstdint>

#include "math/vector.h"

class CFlashlightEffect {
public:
    explicit CFlashlightEffect(int32_t entityIndex);
    virtual ~CFlashlightEffect();
    CFlashlightEffect(const CFlashlightEffect&) = delete;
    CFlashlightEffect& operator=(const CFlashlightEffect&) = delete;

    void SwitchOn();
    void SwitchOff() { m_bIsOn = false; }
    // Does nothing while off.
    void UpdateLight(const Vector& position, const Vector& forward, const Vector& right, const Vector& up,
                     float distance);

    int32_t EntityIndex() const { return m_nEntityIndex; }
    bool IsOn() const { return m_bIsOn; }
    float DistanceFactor() const { return m_flDistanceFactor; }
    int32_t Updates() const { return m_nUpdates; }
    const Vector& Position() const { return m_vecPosition; }
    const Vector& Forward() const { return m_vecForward; }
    const Vector& Right() const { return m_vecRight; }
    const Vector& Up() const { return m_vecUp; }
    float Distance() const { return m_flDistance; }

    // Flashlights alive now, across the module.
    static int32_t LiveCount();

private:
    int32_t m_nEntityIndex = 0;
    bool m_bIsOn = false;
    float m_flDistanceFactor = 0.0f;
    int32_t m_nUpdates = 0;
    Vector m_vecPosition;
    Vector m_vecForward;
    Vector m_vecRight;
    Vector m_vecUp;
    float m_flDistance = 0.0f;  // units the light reaches
};

// A vehicle's headlight: a flashlight the vehicle owns. Until the shadow
// manager drives projected lights it records like the flashlight above.
class CHeadlightEffect final : public CFlashlightEffect {
public:
    explicit CHeadlightEffect(int32_t entityIndex) : CFlashlightEffect(entityIndex) {}
    // A new headlight, off; null when it cannot be made.
    static CHeadlightEffect* Create(int32_t entityIndex);
    // Tests: the next n creations fail.
    static void FailNextCreations(int32_t n);
};
