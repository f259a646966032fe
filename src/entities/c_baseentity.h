// The client entity base, as far as the frame's start-up, level events,
// frame stages and restore notification reach it.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"

class C_BaseEntity {
public:
    virtual ~C_BaseEntity() = default;
    // Called for each entity a restore brought back, after the restore.
    virtual void OnGameRestored() {}
    // The per-frame simulation the render-start stage runs for every
    // networked entity that is not dormant. The base's light effects come
    // with the rendering hooks.
    virtual void StepFrame() {}
    virtual bool IsPlayer() const { return false; }

    // The entity's own handle in the client entity list.
    EHandle GetRefEHandle() const { return m_RefEHandle; }
    // The slot of that handle: the network index of a networked entity.
    int32_t GetEntityIndex() const { return m_RefEHandle.IsValid() ? m_RefEHandle.GetEntryIndex() : -1; }

    // The move parent's handle; none when the entity is not attached.
    EHandle GetHierarchyParentHandle() const { return m_HierarchyParent; }

    // While clear, stale absolute transforms are not recomputed; cleared at
    // network-update start and level end, set again afterwards.
    static void SetAbsRecomputeEnabled(bool enabled);
    static bool IsAbsRecomputeEnabled();

    // Render-start passes over every entity. The interpolation history,
    // the aim-entity list, tool recording and the predictables list come
    // with the entity code; until then each pass finds no entity to work on.
    static void InterpolateServerEntities();
    static void MarkAimEntsDirty();
    static void CalcAimEntPositions();
    static void ToolRecordEnties();
    static void AddVisibleEntities();

protected:
    EHandle m_RefEHandle;
    EHandle m_HierarchyParent;
};
