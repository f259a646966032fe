// The small emitters beside the simple emitter: embers that wander and
// darken, fire smoke that fades in and out, fire particles, and an emitter
// whose particles live in an entity attachment's space.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "entities/ehandle.h"

// Embers: each step the direction wanders a little and the speed drops by
// 12 units/s; colour fades to black over the life. No wind drift.
class CEmberEffect : public CSimpleEmitter {
public:
    static CSmartPtr<CEmberEffect> Create(const char* debugName);
    const char* GetClassName() const override { return "CEmberEffect"; }
    void RampVelocity(SimpleParticle* particle, float dt) override;
    const Vector& RampColour(const SimpleParticle* particle) override;

protected:
    explicit CEmberEffect(const char* debugName) : CSimpleEmitter(debugName) {}
};

// Smoke over a fire: alpha rises and falls over the life. No wind drift.
class CFireSmokeEffect : public CSimpleEmitter {
public:
    static CSmartPtr<CFireSmokeEffect> Create(const char* debugName);
    const char* GetClassName() const override { return "CFireSmokeEffect"; }
    float RampAlpha(const SimpleParticle* particle) override;
    void RampVelocity(SimpleParticle*, float) override {}

protected:
    explicit CFireSmokeEffect(const char* debugName) : CSimpleEmitter(debugName) {}
};

class CFireParticle : public CSimpleEmitter {
public:
    static CSmartPtr<CFireParticle> Create(const char* debugName);
    const char* GetClassName() const override { return "CFireParticle"; }
    const Vector& RampColour(const SimpleParticle* particle) override { return CSimpleEmitter::RampColour(particle); }

protected:
    explicit CFireParticle(const char* debugName) : CSimpleEmitter(debugName) {}
};

// Bit of CLocalSpaceEmitter's flags.
enum : int32_t { FLE_VIEWMODEL = 0x1 };  // attached to a view model

// Particles stored in an attachment's local space, placed each frame by the
// attachment's transform. An entity that is gone leaves the last transform.
class CLocalSpaceEmitter : public simple_emitter {
public:
    static CSmartPtr<CLocalSpaceEmitter> Create(const char* debugName, EHandle entity, int32_t attachment,
                                                int32_t flags);
    const char* GetClassName() const override { return "CLocalSpaceEmitter"; }
    void Update(float dt) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    virtual void UpdateTransform();

    EHandle Entity() const { return m_hEntity; }
    int32_t Attachment() const { return m_nAttachment; }
    int32_t LocalFlags() const { return m_fFlags; }

protected:
    explicit CLocalSpaceEmitter(const char* debugName) : simple_emitter(debugName) {}

    EHandle m_hEntity;
    int32_t m_nAttachment = 0;
    int32_t m_fFlags = 0;
};
