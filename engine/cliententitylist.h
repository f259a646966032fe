// The client entity list as the engine sees it ("VClientEntityList003"):
// entities by network index and by handle, and the counts the engine keeps.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "entities/ehandle.h"

class IClientNetworkable;
class IClientUnknown;
class IClientEntity;

class IClientEntityList {
public:
    virtual IClientNetworkable* GetClientNetworkable(int32_t entityIndex) = 0;
    virtual IClientNetworkable* GetClientNetworkableFromHandle(EHandle handle) = 0;
    virtual IClientUnknown* GetClientUnknownFromHandle(EHandle handle) = 0;
    virtual IClientEntity* GetClientEntity(int32_t entityIndex) = 0;
    virtual IClientEntity* GetClientEntityFromHandle(EHandle handle) = 0;
    // Networked entities, plus the client-only ones that count with them
    // when `includeNonNetworkable` is set.
    virtual int32_t NumberOfEntities(bool includeNonNetworkable) = 0;
    // Highest occupied network index, -1 when none.
    virtual int32_t GetHighestEntityIndex() = 0;
    virtual void SetMaxEntities(int32_t maxEntities) = 0;
    virtual int32_t GetMaxEntities() = 0;

protected:
    ~IClientEntityList() = default;
};
