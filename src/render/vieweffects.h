// Screen fades and shakes, with their save block "ViewEffects".
#pragma once
#include <cstdint>

#include "frame/saverestore.h"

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
};

extern IViewEffects* vieweffects;

// The view effects' block handler, "ViewEffects".
ISaveRestoreBlockHandler* GetViewEffectsRestoreBlock();
