// Client-side effects that are neither particles nor entities (tracer
// streaks, spark lines, rings).
#pragma once

class IEffectsList {
public:
    virtual ~IEffectsList() = default;
    virtual void RemoveAllEffects() = 0;
    // Draws (and ages by the frame time, seconds) every effect listed.
    virtual void DrawEffects(double frameTime) = 0;
};

// Adding effects comes with the effect-list code; until then the list is
// always empty and drawing it draws nothing.
class CEffectsList : public IEffectsList {
public:
    void RemoveAllEffects() override {}
    void DrawEffects(double frameTime) override;
};

extern IEffectsList* g_pEffectsList;
