// The engine's data cache and its model cache. The model cache's lock
// brackets the client's work on models (game-system calls, frame work).
#pragma once
#include <cstdint>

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
    // Studio models: the address of the cache's serial, which moves on
    // whenever model data is dropped or reloaded; valid for the cache's life.
    virtual const uint32_t* GetSerialAddress() = 0;

protected:
    ~IMDLCache() = default;
};
