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

class IViewEffects {
public:
    virtual void Init() = 0;
    virtual void LevelInit() = 0;
    virtual void Fade(const ScreenFade& fade) = 0;

protected:
    ~IViewEffects() = default;
};

// Fading, shaking and the message readers come with the view-effects code.
class CViewEffects : public IViewEffects {
public:
    void Init() override {}
    void LevelInit() override {}
    void Fade(const ScreenFade&) override {}
};

extern IViewEffects* vieweffects;

// The view effects' block handler, "ViewEffects".
ISaveRestoreBlockHandler* GetViewEffectsRestoreBlock();
