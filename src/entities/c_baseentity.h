// The client entity base, as far as the frame's start-up, level events,
// frame stages and restore notification, the leaf system and the collision
// property reach it.
#pragma once
#include <cstdint>

#include "entities/collisionproperty.h"
#include "entities/ehandle.h"
#include "math/matrix.h"
#include "math/vector.h"

class IClientUnknown;
class IPhysicsObject;
struct model_t;
struct RaySweep;
struct TraceResult;

// m_iEFlags bits the collision property and the leaf system read or set.
constexpr int32_t EFL_KILLME = 0x1;
constexpr int32_t EFL_POSTPONE_PARTITION_UPDATE = 0x8;  // queued partition move waits
constexpr int32_t EFL_DIRTY_ABSTRANSFORM = 0x800;
constexpr int32_t EFL_DIRTY_ABSVELOCITY = 0x1000;
constexpr int32_t EFL_DIRTY_SURROUNDING_BOX = 0x4000;
constexpr int32_t EFL_DIRTY_PARTITION_ENTRY = 0x8000;  // the entity is in the dirty list
constexpr int32_t EFL_DIRTY_SURROUNDING_BOX_CHANGE = 0x10000;
constexpr int32_t EFL_PARTITION_EVEN_WHEN_NOT_SOLID = 0x40000;

// m_fEffects bits.
constexpr int32_t EF_BONEMERGE = 0x1;
constexpr int32_t EF_NOINTERP = 0x8;
constexpr int32_t EF_NOSHADOW = 0x10;
constexpr int32_t EF_NODRAW = 0x20;

// Move types the collision property tells apart.
constexpr uint8_t MOVETYPE_NONE = 0;
constexpr uint8_t MOVETYPE_VPHYSICS = 6;

class C_BaseEntity {
public:
    C_BaseEntity();
    virtual ~C_BaseEntity() = default;
    // Called for each entity a restore brought back, after the restore.
    virtual void OnGameRestored() {}
    // The per-frame simulation the render-start stage runs for every
    // networked entity that is not dormant. The base's light effects come
    // with the rendering hooks.
    virtual void StepFrame() {}
    virtual bool IsPlayer() const { return false; }

    // The entity's client-object part. The entity base carries the client
    // interfaces itself once it is built; until then classes that carry
    // them answer here.
    virtual IClientUnknown* GetIClientUnknown() { return nullptr; }

    // The box the entity computes for surrounding kind 4; the base writes
    // nothing, so callers pre-fill the outputs with their fallback.
    virtual void ComputeWorldSpaceSurroundingBox(Vector* mins, Vector* maxs) {}

    // Told when the solid or trigger bits changed; each physics object
    // re-checks its collision filter once the physics code is built.
    virtual void RefreshCollisionRules() {}

    // Ray tests against the collision model and against the hitboxes; true
    // with the trace filled in when the ray hits. The base has neither.
    virtual bool TestCollision(const RaySweep& ray, uint32_t contentsMask, TraceResult& trace) {
        return false;
    }
    virtual bool TestHitboxes(const RaySweep& ray, uint32_t contentsMask, TraceResult& trace) {
        return false;
    }

    // The collision part's class, as the receive and prediction tables name it.
    class NetworkVar_m_Collision : public CCollisionProperty {};
    CCollisionProperty* CollisionProp() { return &m_Collision; }
    const CCollisionProperty* CollisionProp() const { return &m_Collision; }

    // The entity's own handle in the client entity list.
    EHandle GetRefEHandle() const { return m_RefEHandle; }
    // The slot of that handle: the network index of a networked entity.
    int32_t GetEntityIndex() const { return m_RefEHandle.IsValid() ? m_RefEHandle.GetEntryIndex() : -1; }

    // The move parent's handle; none when the entity is not attached.
    EHandle GetHierarchyParentHandle() const { return m_HierarchyParent; }
    // The move parent, resolved; null without one or when it is gone.
    C_BaseEntity* GetHierarchyParent() const;
    // The top of the move-parent chain; the entity itself without a parent.
    C_BaseEntity* GetHierarchyRoot();
    // Bone-merged follower: effects bit 0x1, move type none and a parent
    // that resolves.
    bool IsAttachedToEntity() const;
    C_BaseEntity* GetAttachedToEntity() const;

    // World pose. Hierarchy and lazy recomputation come with the transform
    // code; until then the world values are the ones last set.
    const Vector& GetWorldPosition() const { return m_vecAbsOrigin; }
    const QAngle& GetWorldRotation() const { return m_angAbsRotation; }
    void SetWorldPose(const Vector& origin, const QAngle& angles);
    // Brings the world transform up to date (a no-op until the hierarchy
    // code exists: the pose setter keeps it current).
    void RecomputeWorldTransform() {}
    const Matrix3x4& GetWorldTransform() const { return m_rgflCoordinateFrame; }
    // Origin relative to the move parent (the world origin without one).
    const Vector& GetParentRelativePosition() const { return m_vecOrigin; }

    const model_t* GetModel() const { return m_Model; }
    IPhysicsObject* GetPhysicsObject() const { return m_PhysicsBody; }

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

    int32_t m_iEFlags = 0;
    int32_t m_fEffects = 0;
    uint8_t m_MoveType = MOVETYPE_NONE;
    int16_t m_nModelIndex = 0;
    const model_t* m_Model = nullptr;  // not owned
    IPhysicsObject* m_PhysicsBody = nullptr;
    int32_t m_CollisionGroup = 0;
    uint16_t m_LeafHandle = 0xFFFF;  // leaf-system handle
    uint16_t m_ShadowSlot = 0xFFFF;  // shadow-manager handle
    NetworkVar_m_Collision m_Collision;

protected:
    EHandle m_RefEHandle;
    EHandle m_HierarchyParent;

    Vector m_vecOrigin;
    QAngle m_angRotation;
    Vector m_vecAbsOrigin;
    QAngle m_angAbsRotation;
    Matrix3x4 m_rgflCoordinateFrame;
};
