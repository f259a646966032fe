#include "frame/modelcache.h"

#include "engine/datacache.h"

IMDLCache* g_pMDLCache = nullptr;

// The cache is remembered, so the end pairs with the begin even when the
// pointer changes inside the scope.
CModelCacheLock::CModelCacheLock() : m_pCache(g_pMDLCache) {
    if (m_pCache) m_pCache->BeginLock();
}

CModelCacheLock::~CModelCacheLock() {
    if (m_pCache) m_pCache->EndLock();
}
