// Effects, bindings, particle blocks and simulation come with the particle
// code; until then the manager holds no effect.
#include "effects/particlemgr.h"

#include "frame/engineinterfaces.h"
#include "trellis/trellis.h"

namespace particles {

float RandomFloat(float low, float high) {
    return g_pEngineRandom ? g_pEngineRandom->RandomFloat(low, high) : low;
}

int32_t RandomInt(int32_t low, int32_t high) {
    return g_pEngineRandom ? g_pEngineRandom->RandomInt(low, high) : low;
}

}  // namespace particles

float GetGlobalFrameTime() { return g_pGlobals ? g_pGlobals->frametime : 0.0f; }

bool CParticleMgr::Init(int32_t, IMaterialSystem* materials) {
    m_pMaterialSystem = materials;
    return true;
}

void CParticleMgr::RemoveAllEffects() {}

void CParticleMgr::Update(float) {
    if (!m_pMaterialSystem) return;
}

void CParticleMgr::RollDrawnFlags() {}

CParticleMgr* ParticleMgr() {
    static CParticleMgr s_ParticleMgr;
    return &s_ParticleMgr;
}
