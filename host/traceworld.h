// The engine's trace service ("EngineTraceClient003") over two kinds of
// geometry: entities' collision boxes, found through the client entity list
// or placed by hand, rotated boxes included; and axis-aligned boxes placed
// by tests and the session, each with its own contents bits and owned by
// the world or by one entity. A ray or swept box is clipped against every
// box the mask and the filter let it hit, and the nearest hit fills the
// result. The world entity's own collision box is never traced: it spans
// the map and would swallow every trace; the world's solids are the placed
// world boxes.
//
// Stop-short rule: a swept box (any trace with extents) that enters a solid
// stops kStopShort units off the surface it hit, measured along that
// surface's normal, or at its start when it began nearer than that. The
// fraction and end position say where it stopped; the plane is the true
// surface. So a hull that lands on a floor or slides along a wall always
// starts its next trace outside the solid, whatever rounding the caller's
// arithmetic adds. A start exactly on a surface is outside too (solids are
// open), and a sweep that only touches a surface, never going past it,
// misses it. Lines stop exactly on the surface: they are asked for hit
// points, and nothing stands at their end.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/enginetrace.h"

class ICollideable;
class IClientEntityList;

namespace host {

class TraceWorld final : public IEngineTrace {
public:
    int32_t GetPointContents(const Vector& position, IHandleEntity** entity) override;
    void ClipRayToEntity(const RaySweep& ray, uint32_t contentsMask, IHandleEntity* entity,
                         TraceResult* trace) override;
    void TraceRay(const RaySweep& ray, uint32_t contentsMask, ITraceFilter* filter,
                  TraceResult* trace) override;
    // The boxes placed for the collideable's owner give its shape when it has
    // any (a brush that fills little of its bounds); else its collision box is
    // solid throughout (kEntityContents). Surfaces count as outside.
    int32_t GetPointContents_Collideable(ICollideable* collideable, const Vector& position) override;

    // The client's entities, from index 1 up; null leaves only the boxes
    // placed below. Index 0, when present, is the world entity that world
    // boxes report as hit.
    void AttachEntityList(IClientEntityList* list) { m_entityList = list; }
    // Boxes traced beside the entity list's; not owned, removed before they go.
    void AddCollideable(ICollideable* collideable);
    void RemoveCollideable(ICollideable* collideable);

    // Placed boxes. Each add answers an id for RemoveBox, or kNoBox when the
    // box is refused (a side of negative or non-finite size, no contents,
    // an entity box without its entity). A box counts for a trace only when
    // its contents share a bit with the mask, and for point contents always.
    using BoxId = int32_t;
    static constexpr BoxId kNoBox = 0;
    BoxId AddWorldBox(const Vector& mins, const Vector& maxs, int32_t contents);
    // A box the filter is asked about and whose hits name `owner` (borrowed:
    // removed with RemoveBoxesOf before the entity goes). Unlike the entity's
    // collision box it takes part in point contents.
    BoxId AddEntityBox(IHandleEntity* owner, const Vector& mins, const Vector& maxs, int32_t contents);
    // A volume with contents and no solidity of its own (water 0x20, slime
    // 0x10): a world box whose contents lack the solid bit, so only a mask
    // that asks for those contents stops at its surface.
    BoxId AddVolume(const Vector& mins, const Vector& maxs, int32_t contents) {
        return AddWorldBox(mins, maxs, contents);
    }
    bool RemoveBox(BoxId id);
    void RemoveBoxesOf(IHandleEntity* owner);
    int32_t Boxes() const { return static_cast<int32_t>(m_boxes.size()); }

    // ---- Movement world ----
    // Contents kinds movement asks about. A current volume carries one or
    // more of the current bits, usually beside water (water 0x20 | 0x40000
    // pushes along +x); like water it has no solidity of its own.
    static constexpr int32_t kContentsSolid = 0x1;
    static constexpr int32_t kContentsSlime = 0x10;
    static constexpr int32_t kContentsWater = 0x20;
    static constexpr int32_t kContentsCurrentMask = 0xFC0000;
    static constexpr float kStopShort = 1.0f / 32.0f;  // units; see the stop-short rule above

    // Ladders: a brush that is both solid and climbable carries this bit
    // beside kContentsSolid, so the player's solid mask still stops at it.
    static constexpr int32_t kContentsLadder = 0x20000000;

    // A ramp: the box cut by one slanted plane, solid where
    // dot(normal, point) <= dist. The normal is made unit length; a zero or
    // non-finite one, or a box as AddWorldBox refuses, answers kNoBox. Traces
    // that enter through the cut report its normal. A swept box is clipped
    // against the box's faces and the cut grown by its extents, which is
    // exact when the normal lies in a plane of two axes (every ramp a
    // walker meets) and slightly generous at the corners otherwise.
    BoxId AddWorldRamp(const Vector& mins, const Vector& maxs, const Vector& normal, float dist,
                       int32_t contents);
    // The surface index (into the physics surface table) a box reports in
    // every trace that hits or starts in it; 0, the default surface, until
    // set. False for an unknown box.
    bool SetSurface(BoxId id, int16_t surfaceIndex);
    // The surface flags (4: sky) a box reports in every trace that hits or
    // starts in it; 0 until set. False for an unknown box.
    bool SetSurfaceFlags(BoxId id, uint16_t flags);
    // The physics bone (a ragdoll element) an entity clip that hits the box
    // reports; 0 until set, -1 for no bone. False for an unknown box.
    bool SetPhysicsBone(BoxId id, int16_t bone);

    int32_t Traces() const { return m_traces; }
    // Point-contents questions asked so far (GetPointContents alone).
    int32_t PointContentsQueries() const { return m_pointContentsQueries; }

    // ---- Traced-ray recorder: every ray TraceRay is given, with its mask ----
    struct TracedRay {
        RaySweep ray;
        uint32_t mask = 0;
    };
    const std::vector<TracedRay>& TracedRays() const { return m_tracedRays; }
    // A level that traces millions of rays and never reads them stops the
    // record: each ray would otherwise be copied into it, inside the
    // module's time.
    void KeepTracedRays(bool keep) { m_keepTracedRays = keep; }
    // The traced rays are the world's only record; boxes and counts stay.
    void Forget() { m_tracedRays.clear(); }
    bool HoldsNothing() const { return m_tracedRays.empty(); }
    // Every entity collision box is solid: the contents a hit reports and the
    // bit a mask must share for the box to count.
    static constexpr int32_t kEntityContents = 0x1;
    // Solid kind 0 has no collision; solid bit 4 keeps the box but lets
    // traces through it.
    static constexpr int32_t kSolidNone = 0;
    static constexpr int32_t kSolidBitNotSolid = 0x4;

    // ---- Stairs ----
    // A flight of `steps` solid steps climbing along +x from `foot` (the
    // front bottom edge of the first step, centred across the flight), each
    // `rise` high and `run` deep, `width` wide along y; the last step's top
    // carries on as a landing `run` deep. Each step is one box from the
    // floor up, so the flight has no gaps beneath it. The ids of its boxes
    // are appended to `ids`; false (and nothing placed) for a step count
    // below 1 or a rise, run or width that is not a positive finite size.
    bool AddWorldStairs(const Vector& foot, int32_t steps, float rise, float run, float width,
                        int32_t contents, std::vector<BoxId>& ids);

private:
    struct PlacedBox {
        BoxId id = kNoBox;
        IHandleEntity* owner = nullptr;  // null for the world
        Vector mins;
        Vector maxs;
        int32_t contents = 0;
        int16_t surface = 0;  // physics surface index
        uint16_t surfaceFlags = 0;
        int16_t physicsBone = 0;  // reported by entity clips
        bool cut = false;     // a ramp: solid only where dot(cutNormal, p) <= cutDist
        Vector cutNormal;
        float cutDist = 0.0f;
    };
    // A solid to clip: an axis-aligned box, optionally cut by one plane.
    struct Solid {
        Vector lo;
        Vector hi;
        const Vector* cutNormal = nullptr;  // null: no cut
        float cutDist = 0.0f;
    };
    // Where a ray meets one box, before it is weighed against the others.
    struct Crossing {
        bool startsInside = false;
        bool endsInside = false;
        float enter = 0.0f;  // fraction where it stops: short of the face for a swept box
        float leave = 1.0f;  // fraction where it leaves, clamped to 1
        Vector normal;       // of the face entered, world space
        float dist = 0.0f;   // of that face along the normal, world space: the face's own, not recomputed from the hit
    };

    BoxId AddBox(IHandleEntity* owner, const Vector& mins, const Vector& maxs, int32_t contents);
    IHandleEntity* WorldEntity() const;
    ICollideable* CollideableOf(IHandleEntity* entity) const;
    static bool Traceable(ICollideable* collideable);
    static bool CrossCollideable(const RaySweep& ray, ICollideable* collideable, Crossing& crossing);
    // Clips the ray against the solid grown by the extents, in the solid's
    // own space; the normal comes back in that space.
    static bool CrossSolid(const Vector& start, const Vector& delta, const Solid& solid,
                           const Vector& extents, Crossing& crossing);
    static Solid SolidOf(const PlacedBox& box);
    static bool InsideBox(const PlacedBox& box, const Vector& point);
    static void Keep(const RaySweep& ray, const Crossing& crossing, int32_t contents, int16_t surface,
                     uint16_t surfaceFlags, IHandleEntity* entity, TraceResult& best);
    static TraceResult Untouched(const RaySweep& ray);

    IClientEntityList* m_entityList = nullptr;
    std::vector<ICollideable*> m_collideables;
    std::vector<PlacedBox> m_boxes;
    BoxId m_nextBoxId = 1;
    int32_t m_traces = 0;
    void RecordTracedRay(const RaySweep& ray, uint32_t contentsMask);
    std::vector<TracedRay> m_tracedRays;
    bool m_keepTracedRays = true;
    int32_t m_pointContentsQueries = 0;
};

}  // namespace host
