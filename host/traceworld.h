// The engine's trace service ("EngineTraceClient003") over entities'
// collision boxes: a ray or swept box is clipped against the box of every
// solid entity the filter lets it hit, rotated boxes included, and the
// nearest hit fills the result. The world's own geometry is not modelled:
// the world entity's box spans the map and would swallow every trace.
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
    // placed below.
    void AttachEntityList(IClientEntityList* list) { m_entityList = list; }
    // Boxes traced beside the entity list's; not owned, removed before they go.
    void AddCollideable(ICollideable* collideable);
    void RemoveCollideable(ICollideable* collideable);

    int32_t Traces() const { return m_traces; }
    // Every entity box is solid: the contents a hit reports and the bit a
    // mask must share for the box to count.
    static constexpr int32_t kEntityContents = 0x1;
    // Solid kind 0 has no collision; solid bit 4 keeps the box but lets
    // traces through it.
    static constexpr int32_t kSolidNone = 0;
    static constexpr int32_t kSolidBitNotSolid = 0x4;

private:
    void ClipToCollideable(const RaySweep& ray, ICollideable* collideable, TraceResult& best);

    IClientEntityList* m_entityList = nullptr;
    std::vector<ICollideable*> m_collideables;
    int32_t m_traces = 0;
};

}  // namespace host
