#include "frame/clienteffectprecache.h"

#include "engine/materialsystem.h"
#include "lattice/libconnect.h"

IClientEffect::IClientEffect() { Get_ClientEffectPrecacheSystem()->Register(this); }

CClientEffect::CClientEffect(const char* const* materialNames, int32_t count)
    : m_pMaterialNames(materialNames), m_nCount(materialNames ? count : 0) {}

void CClientEffect::Cache(bool precache) {
    if (!materials) return;
    for (int32_t i = 0; i < m_nCount; ++i) {
        // Found again at release: the reference taken at level start is on
        // the material of that name.
        IMaterial* material = materials->FindMaterial(m_pMaterialNames[i], kTextureGroup, true);
        if (!material || material->IsErrorMaterial()) continue;
        if (precache)
            material->IncrementReferenceCount();
        else
            material->DecrementReferenceCount();
    }
}

void CClientEffectPrecacheSystem::Register(IClientEffect* effect) {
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
