// The engine's spatial partition of entities and renderables: elements with
// a world box that belong to some of the partition's lists, found again by
// box queries over a list mask.
#pragma once
#include <cstdint>

#include "math/vector.h"

#define SPATIALPARTITION_INTERFACE_VERSION "SpatialPartition001"

class IHandleEntity;
struct RaySweep;

// The partition lists that hold the client's entities.
constexpr int32_t PARTITION_CLIENT_LISTS = 0xAC;

// An element of the partition; 0xFFFF is none.
using SpatialPartitionHandle_t = uint16_t;
constexpr SpatialPartitionHandle_t PARTITION_INVALID_HANDLE = 0xFFFF;

// Run before the partition answers a query, so that moves the client
// deferred reach the partition first.
class IPartitionQueryCallback {
public:
    virtual void OnPreQuery() = 0;

protected:
    ~IPartitionQueryCallback() = default;
};

enum class PartitionIteration : int32_t {
    Continue = 0,
    Stop = 1,
};

// Visits the elements a query finds.
class IPartitionEnumerator {
public:
    virtual PartitionIteration EnumElement(IHandleEntity* entity) = 0;

protected:
    ~IPartitionEnumerator() = default;
};

class ISpatialPartition {
public:
    // A new element for the entity, in the lists of the mask, covering the
    // box; none when the partition has no room left.
    virtual SpatialPartitionHandle_t CreateHandle(IHandleEntity* entity, int32_t listMask, const Vector& mins,
                                                  const Vector& maxs) = 0;
    // Takes the element out of every list and frees its handle.
    virtual void DestroyHandle(SpatialPartitionHandle_t handle) = 0;
    // The element now covers the box.
    virtual void ElementMoved(SpatialPartitionHandle_t handle, const Vector& mins, const Vector& maxs) = 0;
    // Adds the element to the lists of the mask.
    virtual void Insert(int32_t listMask, SpatialPartitionHandle_t handle) = 0;
    // Takes the element out of the lists of the mask.
    virtual void Remove(int32_t listMask, SpatialPartitionHandle_t handle) = 0;
    // The callback runs before every query until it is removed.
    virtual void InstallQueryCallback(IPartitionQueryCallback* callback) = 0;
    virtual void RemoveQueryCallback(IPartitionQueryCallback* callback) = 0;
    // Visits each element of the lists of the mask whose box touches the
    // query box, until the enumerator says stop.
    virtual void EnumerateElementsInBox(int32_t listMask, const Vector& mins, const Vector& maxs,
                                        IPartitionEnumerator* enumerator) = 0;
    // While a list is suppressed the partition defers its updates; ending
    // the suppression applies them.
    virtual void SuppressLists(int32_t listMask, bool suppress) = 0;
    // As EnumerateElementsInBox, for the elements whose box comes within
    // radius of the origin.
    virtual void EnumerateElementsInSphere(int32_t listMask, const Vector& origin, float radius,
                                           IPartitionEnumerator* enumerator) = 0;
    // The lists suppressed now, as a mask, so that a caller can lift a
    // suppression for a while and put back exactly what it found.
    virtual int32_t GetSuppressedLists() = 0;
    // ---- Rays (appended) ----
    // Visits each element of the lists of the mask whose box the ray
    // passes through, nearest entry first, until the enumerator says stop.
    // A coarse test may also visit elements the ray only comes close to.
    virtual void EnumerateElementsAlongRay(int32_t listMask, const RaySweep& ray, bool coarseTest,
                                           IPartitionEnumerator* enumerator) = 0;

protected:
    ~ISpatialPartition() = default;
};
