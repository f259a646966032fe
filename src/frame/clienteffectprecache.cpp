/*
 * Holds material references for client effects across a level. Effects add themselves to one
 * shared system as they are constructed, and that system calls Cache(true) on them before entities
 * at level start and Cache(false) after entities at level end. An effect releases through the
 * pointers it stored.
 */
#include "frame/clienteffectprecache.h"

#include "engine/materialsystem.h"
#include "lattice/libconnect.h"

IClientEffect::IClientEffect() { Get_ClientEffectPrecacheSystem()->Register(this); }

// A missing list makes the count zero, so Cache then touches neither array.
CClientEffect::CClientEffect(const char* const* materialNames, IMaterial** held, int32_t count)
    : m_pMaterialNames(materialNames), m_ppHeld(held), m_nCount(materialNames && held ? count : 0) {}

void CClientEffect::Cache(bool precache) {
    for (int32_t i = 0; i < m_nCount; ++i) {
        IMaterial*& held = m_ppHeld[i];
        if (!precache) {
            if (held) held->DecrementReferenceCount();
            held = nullptr;
            continue;
        }
        // A filled slot already owns its reference; finding it again would add a second that level
        // end never returns.
        if (held || !materials) continue;
        IMaterial* found = materials->FindMaterial(m_pMaterialNames[i], kTextureGroup, true);
        if (!found || found->IsErrorMaterial()) continue;
        found->IncrementReferenceCount();
        held = found;
    }
}

IMaterial* CLevelHeldMaterial::Find() {
    if (!m_pHeld && materials) {
        m_pHeld = materials->FindMaterial(m_pName, m_pTextureGroup, true);
        if (m_pHeld) m_pHeld->IncrementReferenceCount();
    }
    return m_pHeld;
}

void CLevelHeldMaterial::Cache(bool precache) {
    if (precache) return;
    if (m_pHeld) m_pHeld->DecrementReferenceCount();
    m_pHeld = nullptr;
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

// Only the pointers are dropped, because the effects are statics owned elsewhere.
void CClientEffectPrecacheSystem::Shutdown() { m_Effects.ClearAndFree(); }

CClientEffectPrecacheSystem* Get_ClientEffectPrecacheSystem() {
    static CClientEffectPrecacheSystem s_system;
    return &s_system;
}
