// Screen fades and shakes, with their save block "ViewEffects".
#pragma once
#include <cstdint>

#include "frame/saverestore.h"
#include "math/vector.h"

// A fade request in the units of the "Fade" user message.
struct ScreenFade {
    uint16_t duration;
    uint16_t holdTime;
    int16_t flags;
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

// A shake request in the units of the "Shake" user message.
struct ScreenShake {
    int32_t command;  // 0 start, 1 stop, 2 stop all, 3 amplitude, 4 frequency
    float amplitude;
    float frequency;
    float duration;
};

class IViewEffects {
public:
    virtual void Init() = 0;
    virtual void LevelInit() = 0;
    virtual void Fade(const ScreenFade& fade) = 0;
    virtual void Shake(const ScreenShake& shake) = 0;
    // Works out this frame's shake, then moves a view by it; the player's
    // view takes it whole (factor 1), view models a tenth.
    virtual void CalcShake() = 0;
    virtual void ApplyShake(Vector& origin, QAngle& angles, float factor) = 0;

protected:
    ~IViewEffects() = default;
};

// Fading and shaking come with the view-effects code; the object already
// reads the server's "Shake" and "Fade" messages.
class CViewEffects : public IViewEffects {
public:
    // Hooks "Shake" and "Fade".
    void Init() override;
    void LevelInit() override {}
    void Fade(const ScreenFade&) override {}
    void Shake(const ScreenShake&) override {}
    // Shaking comes with the view-effects code; until then the requests are
    // counted and the view is left where it is.
    void CalcShake() override { ++m_nShakeCalcs; }
    void ApplyShake(Vector&, QAngle&, float factor) override {
        ++m_nShakeApplies;
        m_flLastShakeFactor = factor;
    }
    int32_t ShakeCalcs() const { return m_nShakeCalcs; }
    int32_t ShakeApplies() const { return m_nShakeApplies; }
    float LastShakeFactor() const { return m_flLastShakeFactor; }

private:
    int32_t m_nShakeCalcs = 0;
    int32_t m_nShakeApplies = 0;
    float m_flLastShakeFactor = 0.0f;
};

extern IViewEffects* vieweffects;

// The view effects' block handler, "ViewEffects".
ISaveRestoreBlockHandler* GetViewEffectsRestoreBlock();
