// What effect functions left in the particle manager: its listed effects by
// debug name and their particles. Header-only, for the test programs that
// link the effects code.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "effects/particleeffectbinding.h"
#include "effects/particlemgr.h"

namespace effecttest {

// Listed effects of that name, oldest first (an emptied effect stays listed
// until the next simulation).
inline std::vector<CParticleEffectBinding*> EffectsNamed(const char* name) {
    std::vector<CParticleEffectBinding*> out;
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
        if (std::strcmp(b->GetEffect()->GetEffectName(), name) == 0) out.push_back(b);
    return out;
}

inline int32_t CountEffectsNamed(const char* name) { return static_cast<int32_t>(EffectsNamed(name).size()); }

// Newest first.
inline std::vector<Particle*> ParticlesOf(CParticleEffectBinding* binding) {
    std::vector<Particle*> all(kMaxTotalParticles);
    const int32_t n = binding ? binding->GetParticles(kMaxTotalParticles, all.data()) : 0;
    all.resize(static_cast<size_t>(n));
    return all;
}

// The particles of every listed effect of that name.
inline std::vector<Particle*> ParticlesNamed(const char* name) {
    std::vector<Particle*> out;
    for (CParticleEffectBinding* b : EffectsNamed(name)) {
        const std::vector<Particle*> some = ParticlesOf(b);
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

}  // namespace effecttest
