/*
 * Starts the vectors and angles at zero and turns the stored entity handle into what it names. The
 * handle is looked up afresh on each call, so the answer can change once the entity leaves the
 * list.
 */
#include "entities/effectdata.h"

#include "entities/iclientnetworkable.h"
#include "frame/cliententitylist.h"

CEffectData::CEffectData()
    : m_vOrigin(0.0f, 0.0f, 0.0f),
      m_vStart(0.0f, 0.0f, 0.0f),
      m_vNormal(0.0f, 0.0f, 0.0f),
      m_vAngles(0.0f, 0.0f, 0.0f) {}

IClientRenderable* CEffectData::ResolveRenderable() const {
    return ClientEntityList().RenderableFromHandle(m_hEntity);
}

C_BaseEntity* CEffectData::ResolveEntity() const {
    return ClientEntityList().BaseEntityFromHandle(m_hEntity);
}

int32_t CEffectData::ResolveEntityIndex() const {
    IClientNetworkable* networkable = ClientEntityList().GetClientNetworkableFromHandle(m_hEntity);
    return networkable ? networkable->GetEntityIndex() : -1;
}
