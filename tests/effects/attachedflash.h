// Finding the shared attached muzzle flash among the listed particle
// effects: an emitter "MuzzleFlash" riding an attachment, with eight sprites
// living 0.1 s (or one frame) at 2 x scale steps along the attachment's x.
#pragma once
#include <cmath>
#include <cstring>
#include <vector>

#include "effects/particleemitters.h"
#include "effects/particlemgr.h"
#include "host/fakerandom.h"

namespace particletest {

struct AttachedFlash {
    CParticleEffectBinding* binding;
    EHandle entity;
    int32_t attachment;
    float scale;    // half the first sprite's distance along x
    bool oneFrame;  // sprites die after 0.0001 s rather than 0.1 s
};

inline bool IsAttachedFlash(CParticleEffectBinding* binding) {
    auto* emitter = dynamic_cast<CLocalSpaceEmitter*>(binding->GetEffect());
    if (!emitter || std::strcmp(emitter->DebugName(), "MuzzleFlash") != 0) return false;
    Particle* out[9];
    if (binding->GetParticles(9, out) != 8) return false;
    for (int32_t k = 0; k < 8; ++k) {
        const float die = static_cast<SimpleParticle*>(out[k])->m_flDieTime;
        if (die != 0.1f && die != 0.0001f) return false;
    }
    return true;
}

// The attached flashes listed now, oldest first.
inline std::vector<AttachedFlash> AttachedFlashes() {
    std::vector<AttachedFlash> flashes;
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i) {
        if (!IsAttachedFlash(b)) continue;
        auto* emitter = static_cast<CLocalSpaceEmitter*>(b->GetEffect());
        Particle* out[8];
        b->GetParticles(8, out);
        float nearest = out[0]->m_Pos.x;
        for (Particle* p : out) nearest = std::fmin(nearest, p->m_Pos.x);
        flashes.push_back(AttachedFlash{b, emitter->Entity(), emitter->Attachment(), nearest / 2.0f,
                                        static_cast<SimpleParticle*>(out[0])->m_flDieTime < 0.001f});
    }
    return flashes;
}

// An attached flash draws two integers a sprite (material, roll) from the
// engine stream ahead of what its caller draws; answering them from the
// queue keeps the caller's own queued integers for the caller.
inline void QueueAttachedFlashInts(host::FakeEngineRandom& random) {
    for (int32_t i = 0; i < 16; ++i) random.QueueInt(1);
}

}  // namespace particletest
