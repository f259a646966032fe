#include "effects/simpleemitter.h"

#include <cstring>

#include "lattice/strtools.h"

namespace {
int32_t g_nLiveEmitters = 0;
CSimpleEmitter::CreationWatcher g_EmitterWatcher = nullptr;
}  // namespace

void CSimpleEmitter::WatchCreations(CreationWatcher watcher) { g_EmitterWatcher = watcher; }

CParticleEffect::CParticleEffect(const char* debugName) {
    V_CopyN(m_szDebugName, debugName ? debugName : "", sizeof m_szDebugName);
    ++g_nLiveEmitters;
}

CParticleEffect::~CParticleEffect() { --g_nLiveEmitters; }

int32_t CParticleEffect::LiveCount() { return g_nLiveEmitters; }

void CParticleEffect::Release() {
    if (--m_nRefCount <= 0) delete this;
}

PMaterialHandle CParticleEffect::FindParticleMaterial(const char* name) {
    if (!name || !name[0]) return nullptr;
    const size_t length = std::strlen(name);
    if (length >= sizeof m_Materials[0].name) return nullptr;
    for (int32_t i = 0; i < m_nMaterials; ++i)
        if (std::strcmp(m_Materials[i].name, name) == 0) return &m_Materials[i];
    if (m_nMaterials >= kMaxMaterials) return nullptr;
    ParticleMaterial& added = m_Materials[m_nMaterials++];
    std::memcpy(added.name, name, length + 1);
    return &added;
}

CSimpleEmitter* CSimpleEmitter::Create(const char* debugName) {
    CSimpleEmitter* emitter = new CSimpleEmitter(debugName);
    emitter->AddRef();
    if (g_EmitterWatcher) g_EmitterWatcher(emitter);
    return emitter;
}

BasicParticle* CSimpleEmitter::AddBasicParticle(PMaterialHandle material, const Vector& position) {
    BasicParticle particle;
    particle.m_Pos = position;
    particle.m_pMaterial = material;
    BasicParticle* slot;
    if (m_Particles.Count() < kMaxKeptParticles) {
        slot = &m_Particles[m_Particles.Append(particle)];
    } else {
        slot = &m_Particles[m_nAdded % kMaxKeptParticles];
        *slot = particle;
    }
    ++m_nAdded;
    return slot;
}

const BasicParticle& CSimpleEmitter::Kept(int32_t i) const {
    // Once full, the oldest kept particle sits where the next one goes.
    static const BasicParticle s_none;
    const int32_t count = m_Particles.Count();
    if (i < 0 || i >= count) return s_none;
    const int32_t first = count < kMaxKeptParticles ? 0 : m_nAdded % kMaxKeptParticles;
    return m_Particles[(first + i) % count];
}
