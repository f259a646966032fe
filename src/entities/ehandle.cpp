/*
 * Resolves handles through g_pEntityList on each call; while no list exists, they resolve to null.
 */
#include "entities/ehandle.h"

#include "entities/ihandleentity.h"
#include "frame/cliententitylist.h"

IHandleEntity* EHandle::Get() const {
    if (!IsValid() || !g_pEntityList) return nullptr;
    return g_pEntityList->LookupEntity(*this);
}

// A stale handle also matches a null entity, because Get then returns null.
bool EHandle::RefersTo(const IHandleEntity* entity) const {
    if (!IsValid()) return entity == nullptr;
    return Get() == entity;
}

void EHandle::Set(const IHandleEntity* entity) {
    m_Index = entity ? entity->GetOwnHandle().m_Index : INVALID_EHANDLE_INDEX;
}
