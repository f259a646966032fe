// The engine's spatial partition of entities and renderables.
#pragma once

#define SPATIALPARTITION_INTERFACE_VERSION "SpatialPartition001"

class ISpatialPartition {
protected:
    ~ISpatialPartition() = default;
};
