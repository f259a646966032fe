// A short-lived flash whose flare shows only where its point is seen: each
// view asks pixel visibility once and keeps the answer for the emitter's
// whole life, so a flare hidden behind a wall does not pop in as the
// occlusion answer fades.
#pragma once
#include <cstdint>

#include "effects/pixelvis.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

class CSimpleGlowEmitter : public CSimpleEmitter {
public:
    // A new emitter with one reference, started now and emptied `lifeSeconds`
    // later whatever its particles' own die times are.
    static CSmartPtr<CSimpleGlowEmitter> Create(const char* debugName, const Vector& sortOrigin,
                                                float lifeSeconds);

    const char* GetClassName() const override { return "CSimpleGlowEmitter"; }

    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;

    // The bit of the view being drawn: 1 << the view id, clamped to 0..7.
    static uint8_t CurrentViewBit();

    float EndTime() const { return m_flEndTime; }
    float StartTime() const { return m_flStartTime; }
    uint8_t QueriedViews() const { return m_nQueriedViews; }
    uint8_t VisibleViews() const { return m_nVisibleViews; }
    PixelVisHandle VisibilityHandle() const { return m_hPixelVis; }

protected:
    explicit CSimpleGlowEmitter(const char* debugName) : CSimpleEmitter(debugName) {}

private:
    // A point hidden for this long after creation is taken as hidden for
    // good; before that an answer of 0 may only mean the first occlusion
    // count has not come back yet. Seconds.
    static constexpr float kUndecidedSeconds = 0.1f;

    float m_flEndTime = 0.0f;    // client time; past it every particle goes
    float m_flStartTime = 0.0f;  // client time of creation
    PixelVisHandle m_hPixelVis = 0;
    uint8_t m_nQueriedViews = 0;  // bit v: view v has its answer
    uint8_t m_nVisibleViews = 0;  // bit v: the flare shows in view v
};
