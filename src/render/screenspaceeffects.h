// The screen-space effect manager: effects drawn over a finished view.
#pragma once
#include <cstdint>

class IScreenSpaceEffectManager {
public:
    virtual void LevelInit() = 0;
    virtual void LevelShutdown() = 0;
    // Draws every enabled effect over the rectangle.
    virtual void RenderEffects(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

protected:
    ~IScreenSpaceEffectManager() = default;
};

extern IScreenSpaceEffectManager* g_pScreenSpaceEffects;
