// The engine's model cache ("MDLCache004") as the frame reaches it: its
// lock brackets every game-system call and the frame's work on models.
#pragma once

class IMDLCache;

// Bound by start-up; null before.
extern IMDLCache* g_pMDLCache;

// The model-cache lock for the length of a scope; nothing while no model
// cache is bound.
class CModelCacheLock {
public:
    CModelCacheLock();
    ~CModelCacheLock();
    CModelCacheLock(const CModelCacheLock&) = delete;
    CModelCacheLock& operator=(const CModelCacheLock&) = delete;

private:
    IMDLCache* m_pCache;
};
