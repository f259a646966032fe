// The grubwing's dust: a burst of dust the colour of the ground below,
// thrown outwards from where a grubwing takes off. Half as much when its
// spawner was blocked.
#pragma once
#include <cstdint>

#include "effects/c_te_particlesystem.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_TEGrubwingDust)

// Dust that slows quickly: each step keeps 9/10 of the velocity, whatever
// the frame time, so it settles within a few frames.
class CGrubwingDustEmitter : public CSimpleEmitter {
public:
    static constexpr float kVelocityKept = 0.9f;

    static CSmartPtr<CGrubwingDustEmitter> Create(const char* debugName);
    const char* GetClassName() const override { return "CGrubwingDustEmitter"; }
    void RampVelocity(SimpleParticle* particle, float dt) override;

protected:
    explicit CGrubwingDustEmitter(const char* debugName) : CSimpleEmitter(debugName) {}
};

class C_TEGrubwingDust : public C_TEParticleSystem {
public:
    static constexpr int32_t kBlockedCount = 24;
    static constexpr int32_t kOpenCount = 48;
    // The ground colour when nothing is below, 0..1 per channel.
    static constexpr float kBareR = 0.3f, kBareG = 0.25f, kBareB = 0.2f;

    DECLARE_TEMP_ENTITY_CLASS(C_TEGrubwingDust)
    void PostDataUpdate(int32_t updateType) override;

    // "m_vecOrigin" arrives both as the base's three floats and as this
    // class's vector; both land in the base's m_vecOrigin.
    Vector m_vecAngles;             // received, not used
    uint8_t m_bBlockedSpawner = 0;  // 1: the smaller burst
};
