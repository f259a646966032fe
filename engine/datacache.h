// The engine's data cache and its model cache. The model cache's lock
// brackets the client's work on models (game-system calls, frame work).
#pragma once

#define DATACACHE_INTERFACE_VERSION "VDataCache003"
#define MDLCACHE_INTERFACE_VERSION "MDLCache004"

class IDataCache {
protected:
    ~IDataCache() = default;
};

class IMDLCache {
public:
    virtual void BeginLock() = 0;
    virtual void EndLock() = 0;

protected:
    ~IMDLCache() = default;
};
