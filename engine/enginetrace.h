// The engine's ray and box traces against the world and entities, and the
// ray and result records they take.
#pragma once
#include <cstdint>

#include "math/vector.h"

#define ENGINE_TRACE_CLIENT_INTERFACE_VERSION "EngineTraceClient003"

class IHandleEntity;
class ICollideable;

// A ray or a swept box. For a box the start is its centre and the start
// offset leads back from the centre to the point the caller traced from.
struct RaySweep {
    Vector start;
    Vector delta;  // end - start
    Vector startOffset;
    Vector extents;       // half size; zero for a line
    uint8_t isRay = 1;    // no extents worth sweeping
    uint8_t isSwept = 0;  // delta not zero

    void Init(const Vector& from, const Vector& to) {
        delta = to - from;
        isSwept = (delta.x != 0.0f || delta.y != 0.0f || delta.z != 0.0f) ? 1 : 0;
        extents = Vector(0.0f, 0.0f, 0.0f);
        startOffset = Vector(0.0f, 0.0f, 0.0f);
        isRay = 1;
        start = from;
    }
    void InitBox(const Vector& from, const Vector& to, const Vector& mins, const Vector& maxs) {
        delta = to - from;
        isSwept = (delta.x != 0.0f || delta.y != 0.0f || delta.z != 0.0f) ? 1 : 0;
        extents = (maxs - mins) * 0.5f;
        isRay = (extents.x * extents.x + extents.y * extents.y + extents.z * extents.z) < 1e-6f ? 1 : 0;
        startOffset = (mins + maxs) * 0.5f;
        start = from + startOffset;
        startOffset = startOffset * -1.0f;
    }
};
// The name other parts of the system use for the same record.
using TraceRay = RaySweep;

struct TraceResult {
    Vector startpos;
    Vector endpos;
    Vector planeNormal;
    float planeDist = 0.0f;
    uint8_t planeType = 0;  // 0..2 an axis, 3 any other direction
    uint8_t planeSignBits = 0;
    uint8_t pad[2] = {0, 0};
    float fraction = 1.0f;  // 1 = nothing hit
    int32_t contents = 0;
    uint16_t dispFlags = 0;
    uint8_t allsolid = 0;
    uint8_t startsolid = 0;
    // End of the base part the engine's shared trace code fills.
    float fractionleftsolid = 0.0f;
    const char* surfaceName = nullptr;  // not owned
    int16_t surfaceProps = 0;
    uint16_t surfaceFlags = 0;
    int32_t hitgroup = 0;
    int16_t physicsbone = 0;
    IHandleEntity* entity = nullptr;  // not owned
    int32_t hitbox = 0;

    bool HitSomething() const { return fraction < 1.0f || allsolid || startsolid; }
    // The name other parts of the system use for the same test.
    bool DidHit() const { return HitSomething(); }
    // The base part alone: what the engine's shared trace code fills.
    void AssignBase(const TraceResult& other) {
        startpos = other.startpos;
        endpos = other.endpos;
        planeNormal = other.planeNormal;
        planeDist = other.planeDist;
        planeType = other.planeType;
        planeSignBits = other.planeSignBits;
        fraction = other.fraction;
        contents = other.contents;
        dispFlags = other.dispFlags;
        allsolid = other.allsolid;
        startsolid = other.startsolid;
    }
    void Assign(const TraceResult& other) { *this = other; }
};

// What a trace may hit: the engine asks the filter about each entity the ray
// reaches.
enum TraceType_t : int32_t {
    TRACE_EVERYTHING = 0,
    TRACE_WORLD_ONLY = 1,     // entities are never offered
    TRACE_ENTITIES_ONLY = 2,  // the world is never tested
    TRACE_EVERYTHING_FILTER_PROPS = 3,
};

class ITraceFilter {
public:
    // False lets the trace pass through the entity.
    virtual bool ShouldHitEntity(IHandleEntity* entity, int32_t contentsMask) = 0;
    virtual TraceType_t GetTraceType() const = 0;

protected:
    ~ITraceFilter() = default;
};

// The point-contents bit of solid matter, as GetPointContents answers.
constexpr int32_t kContentsSolid = 0x1;

class IEngineTrace {
public:
    // The contents bits of whatever lies at the point (0 for empty space);
    // the entity the point lies in goes to entity when one is asked for.
    virtual int32_t GetPointContents(const Vector& position, IHandleEntity** entity) = 0;
    // Traces the ray against that one entity alone, whatever else is there.
    virtual void ClipRayToEntity(const RaySweep& ray, uint32_t contentsMask, IHandleEntity* entity,
                                 TraceResult* trace) = 0;
    // Traces the ray against everything the filter lets it hit whose
    // contents share a bit with the mask; the nearest hit fills the result.
    // A null filter hits everything.
    virtual void TraceRay(const RaySweep& ray, uint32_t contentsMask, ITraceFilter* filter,
                          TraceResult* trace) = 0;
    // The contents bits of one collideable alone at the point (0 outside it):
    // for a brush entity, whether the point lies inside its solid shape.
    virtual int32_t GetPointContents_Collideable(ICollideable* collideable, const Vector& position) = 0;

protected:
    ~IEngineTrace() = default;
};
