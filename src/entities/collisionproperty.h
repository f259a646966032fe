// The collision part every client entity carries: its collision box, solid
// kind and bits, the kind of box it occupies in the world, and its entry in
// the engine's spatial partition. Moves of that entry are deferred: a change
// only queues the entity, and the queue is flushed just before the
// partition answers a query, so an entity that changes many times between
// queries moves once.
#pragma once
#include <cstdint>

#include "engine/collideable.h"
#include "engine/spatialpartition.h"
#include "entities/ehandle.h"
#include "frame/gamesystem.h"
#include "frame/recvprops.h"
#include "lattice/utlvector.h"
#include "math/matrix.h"
#include "math/vector.h"

class C_BaseEntity;

// Solid kinds; the values are shared with the server.
constexpr uint8_t SOLID_KIND_NONE = 0;        // never rotates
constexpr uint8_t SOLID_KIND_BRUSH = 1;       // the world's brush model
constexpr uint8_t SOLID_KIND_AXIS_BOX = 2;    // aligned with the world axes; never rotates
constexpr uint8_t SOLID_KIND_TURNED_BOX = 3;  // turns with the entity
constexpr uint8_t SOLID_KIND_SERVER_BOX = 4;  // another box of the server's; here it behaves as kind 3
constexpr uint8_t SOLID_KIND_CUSTOM = 5;      // the entity computes its solid; no surrounding box of its own
constexpr uint8_t SOLID_KIND_PHYSICS = 6;     // the physics model is the solid

// Solid bits interpreted here; all sixteen are stored and networked.
constexpr uint16_t SOLIDBIT_NOT_SOLID = 0x0004;
constexpr uint16_t SOLIDBIT_TRIGGER = 0x0008;
constexpr uint16_t SOLIDBIT_NOT_STANDABLE = 0x0010;    // no obstacle to stand on
constexpr uint16_t SOLIDBIT_WORLD_ALIGNED = 0x0040;    // the box never rotates
constexpr uint16_t SOLIDBIT_USE_TRIGGER_BOX = 0x0080;  // the trigger box is bloated
constexpr uint16_t SOLIDBIT_ROOT_PARENT_ALIGNED = 0x0100;

// What the world surrounding box is made of.
constexpr uint8_t SURROUND_COLLISION_BOX = 0;       // physics box only for a sleeping physics mover
constexpr uint8_t SURROUND_BEST_COLLISION_BOX = 1;  // physics box whenever the solid is the physics model
constexpr uint8_t SURROUND_HITBOXES = 2;            // the owner's hitboxes
constexpr uint8_t SURROUND_SPECIFIED = 3;           // the specified box around the collision origin
constexpr uint8_t SURROUND_BY_OWNER = 4;            // the owner computes it
constexpr uint8_t SURROUND_ROTATION_EXPANDED = 5;   // a box that holds the collision box at any rotation
constexpr uint8_t SURROUND_COLLISION_BOX_ONLY = 6;  // collision box, never from the physics object
constexpr uint8_t SURROUND_KIND_COUNT = 7;

// Collision group whose members never touch triggers.
constexpr int32_t COLLISION_GROUP_NO_TRIGGERS = 1;

// The receive table the entity's table nests as "m_Collision".
DECLARE_NET_RECV_TABLE(DT_CollisionProperty)
namespace DT_CollisionProperty {
int32_t InitTable();
}

class CCollisionProperty : public ICollideable {
public:
    CCollisionProperty();
    // Releases the partition entry.
    ~CCollisionProperty();
    CCollisionProperty(const CCollisionProperty&) = delete;
    CCollisionProperty& operator=(const CCollisionProperty&) = delete;

    // ICollideable
    IHandleEntity* GetOwnerHandle() override;
    const Vector& GetBoxMins() const override { return m_vecMins; }
    const Vector& GetBoxMaxs() const override { return m_vecMaxs; }
    void GetWorldTriggerBox(Vector* mins, Vector* maxs) override;
    bool TestRayCollision(const RaySweep& ray, uint32_t contentsMask, TraceResult& trace) override;
    bool TestRayHitboxes(const RaySweep& ray, uint32_t contentsMask, TraceResult& trace) override;
    int32_t GetCollisionModelSlot() override;
    const model_t* GetCollisionModel() override;
    const Vector& GetCollisionOrigin() override;
    const QAngle& GetCollisionAngles() override;
    // Without rotation the answer is one of four matrices shared by every
    // entity and taken in turn: it stays valid for the next three calls
    // only. Copy it to keep it longer.
    const Matrix3x4& GetCollisionTransform() override;
    int32_t GetSolidKind() const override { return m_nSolidType; }
    int32_t GetSolidBits() const override { return m_usSolidFlags; }
    IClientUnknown* GetOwnerUnknown() override;
    int32_t GetCollisionClass() override;
    void GetWorldSurroundingBox(Vector* mins, Vector* maxs) override;
    bool CanTouchTriggers() const override;
    const Matrix3x4* GetRootParentTransform() override;
    const char* GetTypeName() override { return "CCollisionProperty"; }
    void NoteFieldChanged(void*) override {}
    void NoteStateChanged() override {}
    datadesc_t* GetPredictionFields() override;

    // Everything back to zero for a new owner (null: none).
    void ResetForOwner(C_BaseEntity* owner);
    C_BaseEntity* GetOwner() const { return m_pOwner; }

    // The partition entry, created at entity initialisation and released
    // when the entity leaves.
    void CreatePartitionEntry();
    void DestroyPartitionEntry();
    SpatialPartitionHandle_t GetPartitionHandle() const { return m_Partition; }

    // Stores each corner that differs, recomputes the radius and marks the
    // surrounding box dirty; nothing when both corners are unchanged.
    void SetCollisionBox(const Vector& mins, const Vector& maxs);
    void SetSolidKind(int32_t kind);
    void SetSolidBits(uint16_t bits);
    // Bloat in world units, truncated to a whole number from 0 to 255.
    void UseTriggerBox(bool enable, float bloat);
    // Mins and maxs are read for kind 3 only, relative to the collision
    // origin; kind 3 takes effect at once.
    void SetSurroundingBoxKind(int32_t kind, const Vector* mins = nullptr, const Vector* maxs = nullptr);

    float BoundingRadius() const { return m_flRadius; }
    int32_t GetSurroundingBoxKind() const { return m_nSurroundType; }
    int32_t GetTriggerBloat() const { return m_triggerBloat; }
    const Vector& GetSpecifiedSurroundingMins() const { return m_vecSpecifiedSurroundingMins; }
    const Vector& GetSpecifiedSurroundingMaxs() const { return m_vecSpecifiedSurroundingMaxs; }
    bool IsSolid() const;
    // The box turns with the entity: not world-aligned, and a solid kind
    // other than none and the axis-aligned box.
    bool IsBoxRotating() const;

    // The box's extent and angles. The size comes from a ring of 128
    // vectors shared by every caller: it is valid for the next 127 uses.
    const Vector& GetBoxSize() const;
    QAngle GetBoxAngles();

    // The bounds changed: the surrounding box is rebuilt on next use, the
    // partition entry is queued and the shadow redrawn.
    void InvalidateSurroundingBox();
    // The bounds moved: queues the partition entry, refiles the leaf
    // record and requeues the shadow.
    void QueuePartitionUpdate();
    // Moves the partition entry now, when it is queued.
    void UpdatePartitionEntry();
    // Whether a moving physics object changes the surrounding box.
    bool PhysicsMovesSurroundingBox() const;

    // Box space is the collision box's own frame.
    void CollisionBoxToWorldBox(const Vector& mins, const Vector& maxs, Vector* worldMins, Vector* worldMaxs);
    void WorldPointToBoxSpace(const Vector& world, Vector* box);
    void BoxSpacePointToWorld(const Vector& box, Vector* world);
    bool IsPointInBox(const Vector& world);
    bool ContainsWorldPoint(const Vector& world) { return IsPointInBox(world); }
    void NearestPointOnBox(const Vector& world, Vector* nearest);
    void NearestPointTo(const Vector& world, Vector* nearest) { NearestPointOnBox(world, nearest); }
    // 0 inside the box.
    float DistanceToPoint(const Vector& world);
    // Each axis of `unit` runs from 0 at the minimum to 1 at the maximum.
    void UnitBoxToWorldSpace(const Vector& unit, Vector* world);
    // A point drawn uniformly per axis between the two unit corners.
    void RandomPointInBox(const Vector& unitMins, const Vector& unitMaxs, Vector* world);

private:
    friend int32_t DT_CollisionProperty::InitTable();

    template <class T>
    void SetNetworked(T& field, const T& value);
    // Whether the collision box turns with non-zero angles.
    bool HasRotatedBox();
    void BuildSurroundingBox(Vector* mins, Vector* maxs);
    void PhysicsObjectBox(Vector* mins, Vector* maxs);
    void RotationExpandedBox(Vector* mins, Vector* maxs);
    // The server's value of a one-byte kind, stored when it differs.
    void ReceiveSurroundingKind(int32_t value);
    void ReceiveTriggerBloat(int32_t value);
    void ReceiveSpecifiedBox(Vector& field, const float* value);

    static void RecvProxy_Mins(const NetReceiveProxyData* data, void* object, void* out);
    static void RecvProxy_Maxs(const NetReceiveProxyData* data, void* object, void* out);
    static void RecvProxy_SolidKind(const NetReceiveProxyData* data, void* object, void* out);
    static void RecvProxy_SolidBits(const NetReceiveProxyData* data, void* object, void* out);
    static void RecvProxy_SurroundKind(const NetReceiveProxyData* data, void* object, void* out);
    static void RecvProxy_TriggerBloat(const NetReceiveProxyData* data, void* object, void* out);
    static void RecvProxy_SpecifiedMins(const NetReceiveProxyData* data, void* object, void* out);
    static void RecvProxy_SpecifiedMaxs(const NetReceiveProxyData* data, void* object, void* out);

    C_BaseEntity* m_pOwner = nullptr;  // not owned
    Vector m_vecMins;                  // collision box, in collision space
    Vector m_vecMaxs;
    float m_flRadius = 0.0f;  // half the box diagonal; 0: a point to the partition
    uint16_t m_usSolidFlags = 0;
    SpatialPartitionHandle_t m_Partition = PARTITION_INVALID_HANDLE;
    uint8_t m_nSurroundType = SURROUND_COLLISION_BOX;
    uint8_t m_nSolidType = SOLID_KIND_NONE;
    uint8_t m_triggerBloat = 0;            // world units
    Vector m_vecSpecifiedSurroundingMins;  // surrounding kind 3, relative to the collision origin
    Vector m_vecSpecifiedSurroundingMaxs;
    // The last surrounding box minus the collision origin of its time, so a
    // pure translation needs no rebuild.
    Vector m_vecSurroundingMins;
    Vector m_vecSurroundingMaxs;
};

// The entities whose partition entry waits to be moved. Installed as the
// partition's pre-query callback for the module's life.
class CDirtySpatialPartitionEntityList : public CAutoGameSystem, public IPartitionQueryCallback {
public:
    explicit CDirtySpatialPartitionEntityList(const char* name);

    bool Init() override;
    void Shutdown() override;
    void LevelShutdownAfterEntities() override;

    // The flush: moves every queued entity's entry; entities that postpone
    // theirs stay queued for the next flush.
    void OnPreQuery() override;

    // The entity's dirty flag keeps it in the list at most once.
    void Add(EHandle entity) { m_DirtyEntities.Append(entity); }
    int32_t Count() const { return m_DirtyEntities.Count(); }
    EHandle At(int32_t i) const { return m_DirtyEntities[i]; }

private:
    CUtlVector<EHandle> m_DirtyEntities;
    // Entries set apart during a flush; kept so a steady flush allocates nothing.
    CUtlVector<EHandle> m_Postponed;
};

CDirtySpatialPartitionEntityList& DirtySpatialPartitionEntityList();
