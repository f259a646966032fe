// The engine's queries over the loaded world's leaves, and the visitor they
// call back with each leaf found. The client implements the visitor; the
// engine implements the query.
#pragma once
#include <cstdint>

#include "engine/enginetrace.h"
#include "math/vector.h"

// Called once per leaf a query finds, with the context the caller passed in.
// Leaves are world leaf numbers, 0 to the world's leaf count minus one.
class ISpatialLeafEnumerator {
public:
    // False stops the query.
    virtual bool VisitLeaf(int32_t leaf, int32_t context) = 0;

protected:
    ~ISpatialLeafEnumerator() = default;
};

class ISpatialQuery {
public:
    // Every leaf the box touches. False when the visitor stopped the query.
    virtual bool EnumerateLeavesInBox(const Vector& mins, const Vector& maxs, ISpatialLeafEnumerator* visitor,
                                      int32_t context) = 0;
    // Every leaf a ray or a swept box passes through, from its start along
    // its delta. False when the visitor stopped the query.
    virtual bool EnumerateLeavesAlongRay(const RaySweep& ray, ISpatialLeafEnumerator* visitor,
                                         int32_t context) = 0;
    // ---- Detail props (appended) ----
    // Every leaf the sphere touches. False when the visitor stopped the query.
    virtual bool EnumerateLeavesInSphere(const Vector& center, float radius, ISpatialLeafEnumerator* visitor,
                                         int32_t context) = 0;

protected:
    ~ISpatialQuery() = default;
};
