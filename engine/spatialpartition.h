// The engine's spatial partition of entities and renderables.
#pragma once
#include <cstdint>

#define SPATIALPARTITION_INTERFACE_VERSION "SpatialPartition001"

// The partition lists that hold the client's entities.
constexpr int32_t PARTITION_CLIENT_LISTS = 0xAC;

class ISpatialPartition {
public:
    // While a list is suppressed the partition defers its updates; ending
    // the suppression applies them.
    virtual void SuppressLists(int32_t listMask, bool suppress) = 0;

protected:
    ~ISpatialPartition() = default;
};
