// The engine's trace service ("EngineTraceClient003") over two kinds of
// geometry: entities' collision boxes, found through the client entity list
// or placed by hand, rotated boxes included; and axis-aligned boxes placed
// by tests and the session, each with its own contents bits and owned by
// the world or by one entity. A ray or swept box is clipped against every
// box the mask and the filter let it hit, and the nearest hit fills the
// result. The world entity's own collision box is never traced: it spans
// the map and would swallow every trace; the world's solids are the placed
// world boxes.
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

    int32_t Traces() const { return m_traces; }

    // ---- Traced-ray recorder: every ray TraceRay is given, with its mask ----
    struct TracedRay {
        RaySweep ray;
        uint32_t mask = 0;
    };
    const std::vector<TracedRay>& TracedRays() const { return m_tracedRays; }
    void ClearTracedRays() { m_tracedRays.clear(); }
    // Every entity collision box is solid: the contents a hit reports and the
    // bit a mask must share for the box to count.
    static constexpr int32_t kEntityContents = 0x1;
    // Solid kind 0 has no collision; solid bit 4 keeps the box but lets
    // traces through it.
    static constexpr int32_t kSolidNone = 0;
    static constexpr int32_t kSolidBitNotSolid = 0x4;

private:
    struct PlacedBox {
        BoxId id = kNoBox;
        IHandleEntity* owner = nullptr;  // null for the world
        Vector mins;
        Vector maxs;
        int32_t contents = 0;
    };
    // Where a ray meets one box, before it is weighed against the others.
    struct Crossing {
        bool startsInside = false;
        bool endsInside = false;
        float enter = 0.0f;  // fraction at the face it enters by
        float leave = 1.0f;  // fraction where it leaves, clamped to 1
        Vector normal;       // of the face entered, world space
    };

    BoxId AddBox(IHandleEntity* owner, const Vector& mins, const Vector& maxs, int32_t contents);
    IHandleEntity* WorldEntity() const;
    ICollideable* CollideableOf(IHandleEntity* entity) const;
    static bool Traceable(ICollideable* collideable);
    static bool CrossCollideable(const RaySweep& ray, ICollideable* collideable, Crossing& crossing);
    // The slab test in the box's own space; the normal comes back in that space.
    static bool CrossSlabs(const Vector& start, const Vector& delta, const Vector& lo, const Vector& hi,
                           Crossing& crossing);
    static void Keep(const RaySweep& ray, const Crossing& crossing, int32_t contents, IHandleEntity* entity,
                     TraceResult& best);
    static TraceResult Untouched(const RaySweep& ray);

    IClientEntityList* m_entityList = nullptr;
    std::vector<ICollideable*> m_collideables;
    std::vector<PlacedBox> m_boxes;
    BoxId m_nextBoxId = 1;
    int32_t m_traces = 0;
    void RecordTracedRay(const RaySweep& ray, uint32_t contentsMask);
    std::vector<TracedRay> m_tracedRays;
};

}  // namespace host
