/*
 * Looks up two material variables in Init and writes both in OnBind, from the view renderer or the
 * client world entity. When a variable pointer or the source is null, OnBind writes neither.
 */
#include "render/viewproxies.h"

#include "entities/c_world.h"
#include "render/viewrender.h"

bool CWaterLODMaterialProxy::Init(IMaterial* material, KeyValues*) {
    bool found = false;
    m_pCheapWaterStartDistanceVar = material->FindVar("$CHEAPWATERSTARTDISTANCE", &found, false);
    if (!found) {
        // Cleared whatever FindVar returned, because OnBind tests only the pointers to decide
        // whether to write.
        m_pCheapWaterStartDistanceVar = nullptr;
        return false;
    }
    m_pCheapWaterEndDistanceVar = material->FindVar("$CHEAPWATERENDDISTANCE", &found, false);
    if (!found) m_pCheapWaterEndDistanceVar = nullptr;
    // Holds the end lookup's result alone; a failed start lookup has already returned, so true
    // means both were found.
    return found;
}

void CWaterLODMaterialProxy::OnBind(void*) {
    if (!m_pCheapWaterStartDistanceVar || !m_pCheapWaterEndDistanceVar || !view) return;
    float start = 0.0f, end = 0.0f;
    view->GetCheapWaterRange(start, end);
    m_pCheapWaterStartDistanceVar->SetFloatValue(start);
    m_pCheapWaterEndDistanceVar->SetFloatValue(end);
}

bool CWorldDimsProxy::Init(IMaterial* material, KeyValues*) {
    bool found = false;
    m_pMinsVar = material->FindVar("$world_mins", &found, false);
    m_pMaxsVar = material->FindVar("$world_maxs", &found, false);
    return true;
}

void CWorldDimsProxy::OnBind(void*) {
    if (!m_pMinsVar || !m_pMaxsVar) return;
    const C_World* world = GetClientWorldEntity();
    if (!world) return;
    const float mins[3] = {world->m_WorldMins.x, world->m_WorldMins.y, world->m_WorldMins.z};
    const float maxs[3] = {world->m_WorldMaxs.x, world->m_WorldMaxs.y, world->m_WorldMaxs.z};
    m_pMinsVar->SetVecValue(mins, 3);
    m_pMaxsVar->SetVecValue(maxs, 3);
}
