#include "frame/clienteffectprecache.h"

#include "engine/materialsystem.h"
#include "lattice/libconnect.h"

CClientEffect::CClientEffect() { Get_ClientEffectPrecacheSystem()->Register(this); }

void CClientEffectPrecacheSystem::Register(CClientEffect* effect) {
    if (effect) m_Effects.Append(effect);
}

void CClientEffectPrecacheSystem::LevelInitBeforeEntities() {
    for (int32_t i = 0; i < m_Effects.Count(); ++i) m_Effects[i]->Cache(true);
    // One load for every material the effects just found.
    if (materials) materials->CacheUsedMaterials();
}

void CClientEffectPrecacheSystem::LevelShutdownAfterEntities() {
    for (int32_t i = 0; i < m_Effects.Count(); ++i) m_Effects[i]->Cache(false);
}

void CClientEffectPrecacheSystem::Shutdown() { m_Effects.ClearAndFree(); }

CClientEffectPrecacheSystem* Get_ClientEffectPrecacheSystem() {
    static CClientEffectPrecacheSystem s_system;
    return &s_system;
}
