// Client-side effects that are neither particles nor entities (tracer
// streaks, spark lines, rings).
#pragma once

class IEffectsList {
public:
    virtual ~IEffectsList() = default;
    virtual void RemoveAllEffects() = 0;
};

// Adding and drawing effects come with the effect-list code; until then the
// list is always empty.
class CEffectsList : public IEffectsList {
public:
    void RemoveAllEffects() override {}
};

extern IEffectsList* g_pEffectsList;
