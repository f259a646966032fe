// Effects, bindings, particle blocks and simulation come with the particle
// code; until then the manager holds no effect.
#include "effects/particlemgr.h"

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
