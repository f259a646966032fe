// Sections: collision queries; setters and invalidation; the surrounding
// box; the partition entry; box space; the receive table and prediction
// description; the dirty partition list.
#include "entities/collisionproperty.h"

#include <cmath>
#include <cstddef>

#include "animation/c_baseanimating.h"
#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/iclientunknown.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "math/fastmath.h"
#include "plinth/dbg.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "trellis/trellis.h"

namespace {

// Handed out by reference as the angles of boxes that do not rotate, so it has to outlive the
// callers' use of it.
const QAngle kZeroAngles(0.0f, 0.0f, 0.0f);

// Non-rotating collision transforms, shared by every entity and handed out
// in turn: a result stays valid for the next three calls only.
constexpr int32_t kSharedTransforms = 4;
Matrix3x4 s_CollisionTransforms[kSharedTransforms];
int32_t s_NextCollisionTransform = 0;

// Box sizes handed out in turn: a result stays valid for the next 127 uses.
constexpr int32_t kBoxSizeRing = 128;
Vector s_BoxSizes[kBoxSizeRing];
int32_t s_NextBoxSize = 0;

CDirtySpatialPartitionEntityList s_DirtyPartitionEntities("CDirtySpatialPartitionEntityList");

}  // namespace

// One list serves all collision properties: QueuePartitionUpdate fills it and OnPreQuery empties
// it.
CDirtySpatialPartitionEntityList& DirtySpatialPartitionEntityList() { return s_DirtyPartitionEntities; }

// ---------------------------------------------------------------------------
// Collision queries

CCollisionProperty::CCollisionProperty() { ResetForOwner(nullptr); }

// The partition entry names the owner and must go with the property. The dirty list needs no such
// care: it holds handles, and OnPreQuery passes over one that no longer resolves.
CCollisionProperty::~CCollisionProperty() { DestroyPartitionEntry(); }

IHandleEntity* CCollisionProperty::GetOwnerHandle() { return GetOwnerUnknown(); }

bool CCollisionProperty::TestRayCollision(const RaySweep& ray, uint32_t contentsMask, TraceResult& trace) {
    return m_pOwner->TraceAgainstShape(ray, contentsMask, trace);
}

bool CCollisionProperty::TestRayHitboxes(const RaySweep& ray, uint32_t contentsMask, TraceResult& trace) {
    return m_pOwner->TraceAgainstHitboxes(ray, contentsMask, trace);
}

int32_t CCollisionProperty::GetCollisionModelSlot() { return m_pOwner->m_nModelIndex; }

const model_t* CCollisionProperty::GetCollisionModel() { return m_pOwner->GetModel(); }

const Vector& CCollisionProperty::GetCollisionOrigin() { return m_pOwner->GetWorldPosition(); }

const QAngle& CCollisionProperty::GetCollisionAngles() {
    return IsBoxRotating() ? m_pOwner->GetWorldRotation() : kZeroAngles;
}

const Matrix3x4& CCollisionProperty::GetCollisionTransform() {
    // The turn advances on every call, rotating boxes included.
    const int32_t slot = s_NextCollisionTransform;
    s_NextCollisionTransform = (s_NextCollisionTransform + 1) % kSharedTransforms;
    if (IsBoxRotating()) {
        // A rotating box hands out the owner's own transform, not a slot of the ring, so it is
        // recomputed before the reference leaves here.
        m_pOwner->RecomputeWorldTransform();
        return m_pOwner->GetWorldTransform();
    }
    Matrix3x4& transform = s_CollisionTransforms[slot];
    Matrix3x4_SetIdentity(transform);
    Matrix3x4_SetColumn(GetCollisionOrigin(), 3, transform);
    return transform;
}

// Allows for a missing owner, as after construction, and GetOwnerHandle passes the null on. The
// collision queries around it dereference m_pOwner directly and need ResetForOwner with an entity
// first.
IClientUnknown* CCollisionProperty::GetOwnerUnknown() {
    return m_pOwner ? m_pOwner->GetIClientUnknown() : nullptr;
}

int32_t CCollisionProperty::GetCollisionClass() { return m_pOwner->m_CollisionGroup; }

// A trigger does not touch other triggers, and COLLISION_GROUP_NO_TRIGGERS keeps an entity out
// whatever its solid bits say.
bool CCollisionProperty::CanTouchTriggers() const {
    return !(m_usSolidFlags & SOLIDBIT_TRIGGER) && m_pOwner->m_CollisionGroup != COLLISION_GROUP_NO_TRIGGERS;
}

const Matrix3x4* CCollisionProperty::GetRootParentTransform() {
    if (!(m_usSolidFlags & SOLIDBIT_ROOT_PARENT_ALIGNED)) return nullptr;
    // Unless the root's box rotates, this points into the shared ring and is overwritten after a
    // few more transform calls, so the caller should copy what it wants to keep.
    return &m_pOwner->GetHierarchyRoot()->CollisionProp()->GetCollisionTransform();
}

void CCollisionProperty::GetWorldTriggerBox(Vector* mins, Vector* maxs) {
    CollisionBoxToWorldBox(m_vecMins, m_vecMaxs, mins, maxs);
    if (!(m_usSolidFlags & SOLIDBIT_USE_TRIGGER_BOX)) return;
    // Triggers reach out sideways; upwards only half as far, downwards not
    // at all, so nothing is triggered from below the floor.
    const float bloat = m_triggerBloat;
    // With a bloat of 24, a box of -16..16 sideways and 0..72 in height becomes -40..40 and 0..84.
    // The growth is along the world axes, after any rotation of the box.
    mins->x -= bloat;
    mins->y -= bloat;
    maxs->x += bloat;
    maxs->y += bloat;
    maxs->z += 0.5f * bloat;
}

// The bit switches collision off without losing the kind, so clearing it brings the same shape
// back.
bool CCollisionProperty::IsSolid() const {
    return m_nSolidType != SOLID_KIND_NONE && !(m_usSolidFlags & SOLIDBIT_NOT_SOLID);
}

// Decides whether the owner's angles count. GetCollisionAngles, GetCollisionTransform and
// HasRotatedBox all ask here, so box and transform agree on it.
bool CCollisionProperty::IsBoxRotating() const {
    return !(m_usSolidFlags & SOLIDBIT_WORLD_ALIGNED) && m_nSolidType != SOLID_KIND_NONE &&
           m_nSolidType != SOLID_KIND_AXIS_BOX;
}

bool CCollisionProperty::HasRotatedBox() {
    // Exactly zero angles need no matrix work.
    return IsBoxRotating() && !(GetCollisionAngles() == kZeroAngles);
}

const Vector& CCollisionProperty::GetBoxSize() const {
    Vector& size = s_BoxSizes[s_NextBoxSize];
    s_NextBoxSize = (s_NextBoxSize + 1) % kBoxSizeRing;
    size = m_vecMaxs - m_vecMins;
    return size;
}

QAngle CCollisionProperty::GetBoxAngles() { return GetCollisionAngles(); }

// ---------------------------------------------------------------------------
// Setters and invalidation

template <class T>
void CCollisionProperty::SetNetworked(T& field, const T& value) {
    // Setting an equal value marks nothing as changed. Otherwise NoteFieldChanged gets the
    // member's address while the old value is still stored, so the two lines below keep this
    // order.
    if (field == value) return;
    NoteFieldChanged(&field);
    field = value;
}

// Returns the property to an empty, non-solid box for the given owner. InvalidateSurroundingBox is
// not called, because the constructor passes a null owner and that method dereferences it. The
// partition entry is left alone.
void CCollisionProperty::ResetForOwner(C_BaseEntity* owner) {
    m_pOwner = owner;
    SetNetworked(m_vecMins, Vector());
    SetNetworked(m_vecMaxs, Vector());
    m_flRadius = 0.0f;
    SetNetworked(m_triggerBloat, uint8_t{0});
    SetNetworked(m_usSolidFlags, uint16_t{0});
    SetNetworked(m_nSolidType, SOLID_KIND_NONE);
    SetNetworked(m_nSurroundType, SURROUND_COLLISION_BOX);
    m_vecSurroundingMins = Vector();
    m_vecSurroundingMaxs = Vector();
    SetNetworked(m_vecSpecifiedSurroundingMins, Vector());
    SetNetworked(m_vecSpecifiedSurroundingMaxs, Vector());
}

void CCollisionProperty::SetCollisionBox(const Vector& mins, const Vector& maxs) {
    // The radius is recomputed only together with the corners, so an unchanged box can stop here
    // with nothing stale.
    if (m_vecMins == mins && m_vecMaxs == maxs) return;
    SetNetworked(m_vecMins, mins);
    SetNetworked(m_vecMaxs, maxs);
    // Half the diagonal: corners (-16, -16, 0) and (16, 16, 72) give about 42.5.
    // UpdatePartitionEntry takes a radius of exactly 0 as a box without size.
    m_flRadius = 0.5f * m_vecMaxs.DistanceFrom(m_vecMins);
    InvalidateSurroundingBox();
}

void CCollisionProperty::SetSolidKind(int32_t kind) {
    // The kind is a byte on the wire and in the object.
    const uint8_t wanted = static_cast<uint8_t>(kind);
    // A brush stored as a physics solid below differs from the next request for a brush, so that
    // request runs through again and looks at the parent afresh.
    if (wanted == m_nSolidType) return;
    InvalidateSurroundingBox();
    uint8_t stored = wanted;
    // Only the world's brush model is a brush: a brush hung under anything
    // else moves as a physics solid.
    if (wanted == SOLID_KIND_BRUSH && m_pOwner->GetHierarchyParent() &&
        m_pOwner->GetHierarchyRoot()->CollisionProp()->GetSolidKind() != SOLID_KIND_BRUSH)
        stored = SOLID_KIND_PHYSICS;
    SetNetworked(m_nSolidType, stored);
}

void CCollisionProperty::SetSolidBits(uint16_t bits) {
    // Acts on the bits that differ: alignment and the trigger box alter the world box, while
    // not-solid and trigger alter the collision rules. Setting the same bits again does neither.
    const uint16_t changed = static_cast<uint16_t>(m_usSolidFlags ^ bits);
    SetNetworked(m_usSolidFlags, bits);
    if (changed & (SOLIDBIT_WORLD_ALIGNED | SOLIDBIT_USE_TRIGGER_BOX)) InvalidateSurroundingBox();
    if (changed & (SOLIDBIT_NOT_SOLID | SOLIDBIT_TRIGGER)) m_pOwner->RefreshCollisionRules();
}

void CCollisionProperty::UseTriggerBox(bool enable, float bloat) {
    // Truncated, and held within the byte it is stored in: a float outside
    // the byte's range has no defined whole-number conversion.
    uint8_t whole = 0;
    // A NaN fails both comparisons and leaves 0, as does a negative bloat; 24.9 becomes 24 and 300
    // becomes 255.
    if (bloat >= 255.0f)
        whole = 255;
    else if (bloat >= 0.0f)
        whole = static_cast<uint8_t>(bloat);
    // A new bloat changes the trigger box at once, as a received one does.
    if (whole != m_triggerBloat) {
        SetNetworked(m_triggerBloat, whole);
        InvalidateSurroundingBox();
    }
    // The bloat is stored even when the trigger box is being switched off. SetSolidBits
    // invalidates the box again if the flag itself changes, which covers switching with an
    // unchanged bloat.
    SetSolidBits(enable ? static_cast<uint16_t>(m_usSolidFlags | SOLIDBIT_USE_TRIGGER_BOX)
                        : static_cast<uint16_t>(m_usSolidFlags & ~SOLIDBIT_USE_TRIGGER_BOX));
}

void CCollisionProperty::SetSurroundingBoxKind(int32_t kind, const Vector* mins, const Vector* maxs) {
    SetNetworked(m_nSurroundType, static_cast<uint8_t>(kind));
    // The two corner arguments are ignored for the other kinds, whose boxes BuildSurroundingBox
    // derives at the next request.
    if (m_nSurroundType != SURROUND_SPECIFIED) {
        InvalidateSurroundingBox();
        return;
    }
    // A null corner keeps the one specified before.
    if (mins) SetNetworked(m_vecSpecifiedSurroundingMins, *mins);
    if (maxs) SetNetworked(m_vecSpecifiedSurroundingMaxs, *maxs);
    // The specified box is relative to the collision origin, which is
    // exactly the cached form: it holds from now on without a rebuild.
    m_vecSurroundingMins = m_vecSpecifiedSurroundingMins;
    m_vecSurroundingMaxs = m_vecSpecifiedSurroundingMaxs;
}

void CCollisionProperty::InvalidateSurroundingBox() {
    // Marks the box without building it; the next GetWorldSurroundingBox does the work. It has to
    // be called when something the box is built from changes, but not for a plain move, which the
    // origin-relative cache follows by itself.
    m_pOwner->m_iEFlags |= EFL_DIRTY_SURROUNDING_BOX | EFL_DIRTY_SURROUNDING_BOX_CHANGE;
    QueuePartitionUpdate();
    if (m_pOwner->m_ShadowSlot != CLIENTSHADOW_INVALID_HANDLE)
        ClientShadowMgr()->MarkShadowTextureDirty(m_pOwner->m_ShadowSlot);
}

void CCollisionProperty::QueuePartitionUpdate() {
    // The world never moves.
    if (m_pOwner->GetEntityIndex() == 0) return;
    // The flag means that the entity is already on the dirty list. It prevents a second entry and
    // is cleared by UpdatePartitionEntry, not when the handle is taken off the list.
    if (!(m_pOwner->m_iEFlags & EFL_DIRTY_PARTITION_ENTRY)) {
        m_pOwner->m_iEFlags |= EFL_DIRTY_PARTITION_ENTRY;
        s_DirtyPartitionEntities.Add(m_pOwner->GetOwnHandle());
    }
    // Outside the flag test on purpose of order: an entry can wait on the list through several
    // moves, and the leaf system is still told of each one that gets here.
    if (m_pOwner->m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE)
        ClientLeafSystem()->MarkRenderableMoved(m_pOwner->m_LeafHandle);
    // The renderable is the owner itself: while its shadow is queued and not
    // yet updated the manager would turn the request away, so a second move
    // in the same frame stops at the owner's stale mark.
    if (m_pOwner->m_iEFlags & EFL_DIRTY_SHADOWUPDATE) return;
    if (IClientUnknown* unknown = m_pOwner->GetIClientUnknown())
        if (IClientRenderable* renderable = unknown->GetRenderPart())
            ClientShadowMgr()->QueueRenderableShadow(renderable, false);
}

// Answers whether physics movement calls for a new surrounding box. For the plain collision box
// the conditions match the one case in which BuildSurroundingBox consults the physics object. An
// unknown kind answers true, which risks a needless rebuild rather than a stale box.
bool CCollisionProperty::PhysicsMovesSurroundingBox() const {
    switch (m_nSurroundType) {
        case SURROUND_COLLISION_BOX:
            return m_nSolidType == SOLID_KIND_PHYSICS && m_pOwner->m_MoveType == MOVETYPE_VPHYSICS &&
                   m_pOwner->GetPhysicsObject() != nullptr;
        case SURROUND_BEST_COLLISION_BOX:
        case SURROUND_BY_OWNER:
            return true;
        case SURROUND_HITBOXES:
        case SURROUND_SPECIFIED:
        case SURROUND_ROTATION_EXPANDED:
        case SURROUND_COLLISION_BOX_ONLY:
            return false;
        default:
            return true;
    }
}

// ---------------------------------------------------------------------------
// The surrounding box

void CCollisionProperty::GetWorldSurroundingBox(Vector* mins, Vector* maxs) {
    if (m_pOwner->m_iEFlags & EFL_DIRTY_SURROUNDING_BOX) {
        // Cleared before the build, so an invalidation raised while the box is being built stays
        // pending for the next call.
        m_pOwner->m_iEFlags &= ~EFL_DIRTY_SURROUNDING_BOX;
        BuildSurroundingBox(mins, maxs);
        const Vector& origin = GetCollisionOrigin();
        // Kept relative to the origin: world mins of (84, -16, 0) at origin (100, 0, 0) are stored
        // as (-16, -16, 0) and come back as (184, -16, 0) when the entity stands at (200, 0, 0).
        m_vecSurroundingMins = *mins - origin;
        m_vecSurroundingMaxs = *maxs - origin;
        return;
    }
    const Vector& origin = GetCollisionOrigin();
    *mins = m_vecSurroundingMins + origin;
    *maxs = m_vecSurroundingMaxs + origin;
}

void CCollisionProperty::BuildSurroundingBox(Vector* mins, Vector* maxs) {
    const Vector origin = GetCollisionOrigin();
    // No box is derived here for a custom shape, so it becomes a point at the origin unless the
    // owner is to supply the bounds.
    if (m_nSolidType == SOLID_KIND_CUSTOM && m_nSurroundType != SURROUND_BY_OWNER) {
        *mins = origin;
        *maxs = origin;
        return;
    }
    switch (m_nSurroundType) {
        case SURROUND_COLLISION_BOX: {
            bool fromPhysics = false;
            if (m_nSolidType == SOLID_KIND_PHYSICS && m_pOwner->m_MoveType == MOVETYPE_VPHYSICS) {
                const IPhysicsObject* physics = m_pOwner->GetPhysicsObject();
                // The object's own box is used while it sleeps. When it is awake, or there is no
                // object, the collision box is taken instead.
                fromPhysics = physics && physics->IsAsleep();
            }
            if (fromPhysics)
                PhysicsObjectBox(mins, maxs);
            else
                GetWorldTriggerBox(mins, maxs);
            break;
        }
        // Unlike the case above, this asks the physics object whether it is asleep or not, and
        // whatever the move type.
        case SURROUND_BEST_COLLISION_BOX:
            if (m_nSolidType == SOLID_KIND_PHYSICS)
                PhysicsObjectBox(mins, maxs);
            else
                GetWorldTriggerBox(mins, maxs);
            break;
        case SURROUND_HITBOXES: {
            // An owner that is not animated, or whose model has no hitboxes
            // in its set, keeps its collision box.
            C_BaseAnimating* animating = m_pOwner->AsAnimating();
            if (!animating || !animating->HitboxWorldBox(*mins, *maxs))
                CollisionBoxToWorldBox(m_vecMins, m_vecMaxs, mins, maxs);
            break;
        }
        case SURROUND_SPECIFIED:
            *mins = origin + m_vecSpecifiedSurroundingMins;
            *maxs = origin + m_vecSpecifiedSurroundingMaxs;
            break;
        case SURROUND_BY_OWNER:
            // The base entity writes nothing: without an answer of the
            // owner's the collision box stands.
            CollisionBoxToWorldBox(m_vecMins, m_vecMaxs, mins, maxs);
            m_pOwner->GetWorldBounds(mins, maxs);
            break;
        case SURROUND_ROTATION_EXPANDED:
            RotationExpandedBox(mins, maxs);
            break;
        case SURROUND_COLLISION_BOX_ONLY:
        default:
            // An unknown kind gets the collision box with its trigger bloat, so the outputs are
            // written on every path.
            GetWorldTriggerBox(mins, maxs);
            break;
    }
}

void CCollisionProperty::PhysicsObjectBox(Vector* mins, Vector* maxs) {
    const Vector origin = GetCollisionOrigin();
    const IPhysicsObject* physics = m_pOwner->GetPhysicsObject();
    // A missing physics object leaves the shape null and the radius 0, and so falls through both
    // tests below to a point at the origin. The shape's own box comes first, a sphere's radius
    // second.
    const CPhysCollide* collide = physics ? physics->GetCollide() : nullptr;
    const float radius = physics ? physics->GetSphereRadius() : 0.0f;
    if (collide && g_pPhysicsCollision) {
        g_pPhysicsCollision->CollideGetAABB(mins, maxs, collide, origin, GetCollisionAngles());
    } else if (radius != 0.0f) {
        *mins = origin - Vector(radius, radius, radius);
        *maxs = origin + Vector(radius, radius, radius);
    } else {
        *mins = origin;
        *maxs = origin;
    }
    if (m_usSolidFlags & SOLIDBIT_USE_TRIGGER_BOX) {
        Vector triggerMins, triggerMaxs;
        GetWorldTriggerBox(&triggerMins, &triggerMaxs);
        // The trigger box is joined to the physics box rather than replacing it, so the result
        // covers both.
        Vector_ComponentMin(*mins, triggerMins, *mins);
        Vector_ComponentMax(*maxs, triggerMaxs, *maxs);
    }
}

// Adds just the origin to the corners and leaves the trigger bloat out. A box that does not rotate
// keeps its corners as they are.
void CCollisionProperty::RotationExpandedBox(Vector* mins, Vector* maxs) {
    Vector boxMins = m_vecMins;
    Vector boxMaxs = m_vecMaxs;
    if (IsBoxRotating()) {
        // The farthest extent on each axis, in both directions: the box
        // stays inside at any rotation about its origin.
        for (int i = 0; i < 3; ++i) {
            const float extent = std::fmax(std::fabs(m_vecMins[i]), std::fabs(m_vecMaxs[i]));
            boxMins[i] = -extent;
            boxMaxs[i] = extent;
        }
    }
    const Vector origin = GetCollisionOrigin();
    *mins = origin + boxMins;
    *maxs = origin + boxMaxs;
}

// ---------------------------------------------------------------------------
// The partition entry

void CCollisionProperty::CreatePartitionEntry() {
    if (!g_pSpatialPartition) return;
    // The entry joins no list yet: the entity model files it into its
    // lists, and the first flush gives it its box.
    const Vector origin = m_pOwner->GetWorldPosition();
    // The handle is overwritten here, so an entry made earlier has to be destroyed first. It
    // starts as a point at the owner's position.
    m_Partition = g_pSpatialPartition->CreateHandle(GetOwnerHandle(), 0, origin, origin);
}

void CCollisionProperty::DestroyPartitionEntry() {
    // With the handle reset below, a second call does nothing. The destructor relies on this, as
    // it calls here whether or not an entry was made or has already been destroyed.
    if (m_Partition == PARTITION_INVALID_HANDLE) return;
    if (g_pSpatialPartition) g_pSpatialPartition->DestroyHandle(m_Partition);
    m_Partition = PARTITION_INVALID_HANDLE;
}

void CCollisionProperty::UpdatePartitionEntry() {
    if (!(m_pOwner->m_iEFlags & EFL_DIRTY_PARTITION_ENTRY)) return;
    // Cleared ahead of the early returns below, so an entity skipped this time can be queued again
    // by its next move.
    m_pOwner->m_iEFlags &= ~EFL_DIRTY_PARTITION_ENTRY;
    if (m_Partition == PARTITION_INVALID_HANDLE || !g_pSpatialPartition) return;
    if (!IsSolid() && !(m_usSolidFlags & SOLIDBIT_TRIGGER) &&
        !(m_pOwner->m_iEFlags & EFL_PARTITION_EVEN_WHEN_NOT_SOLID))
        return;
    // A box without size is filed as a point, with no surrounding box built and no slack added.
    if (m_flRadius == 0.0f) {
        const Vector origin = GetCollisionOrigin();
        g_pSpatialPartition->ElementMoved(m_Partition, origin, origin);
        return;
    }
    // A unit of slack keeps queries at the box's faces from missing it.
    Vector mins, maxs;
    GetWorldSurroundingBox(&mins, &maxs);
    const Vector slack(1.0f, 1.0f, 1.0f);
    // A surrounding box from (-16, -16, 0) to (16, 16, 72) is filed as (-17, -17, -1) to (17, 17,
    // 73).
    g_pSpatialPartition->ElementMoved(m_Partition, mins - slack, maxs + slack);
}

// ---------------------------------------------------------------------------
// Box space

void CCollisionProperty::CollisionBoxToWorldBox(const Vector& mins, const Vector& maxs, Vector* worldMins,
                                                Vector* worldMaxs) {
    // Copied because the outputs may be the same vectors as the inputs: writing *worldMins would
    // otherwise change a corner that is still needed.
    const Vector boxMins = mins;
    const Vector boxMaxs = maxs;
    if (HasRotatedBox()) {
        // The result is the aligned box around the turned one and so can be larger than the box
        // itself: a square of 32 by 32 turned by 45 degrees spans about 45.3 each way.
        Bounds_Transform(GetCollisionTransform(), boxMins, boxMaxs, *worldMins, *worldMaxs);
        return;
    }
    const Vector origin = GetCollisionOrigin();
    *worldMins = origin + boxMins;
    *worldMaxs = origin + boxMaxs;
}

// Box space starts at the collision origin, not at the middle of the box. Without rotation it
// shares the world's axes, so a subtraction is enough. BoxSpacePointToWorld is the inverse and
// takes the same branch.
void CCollisionProperty::WorldPointToBoxSpace(const Vector& world, Vector* box) {
    if (HasRotatedBox()) {
        // Copied so that world and box may be the same vector.
        const Vector point = world;
        Matrix3x4_InverseTransformPoint(point, GetCollisionTransform(), *box);
        return;
    }
    *box = world - GetCollisionOrigin();
}

void CCollisionProperty::BoxSpacePointToWorld(const Vector& box, Vector* world) {
    if (HasRotatedBox()) {
        const Vector point = box;
        Matrix3x4_TransformPoint(point, GetCollisionTransform(), *world);
        return;
    }
    *world = box + GetCollisionOrigin();
}

// In box space even a rotated box has faces along the axes, so six comparisons do. A point exactly
// on a face is inside.
bool CCollisionProperty::IsPointInBox(const Vector& world) {
    Vector box;
    WorldPointToBoxSpace(world, &box);
    for (int i = 0; i < 3; ++i)
        if (box[i] < m_vecMins[i] || box[i] > m_vecMaxs[i]) return false;
    return true;
}

// A point inside passes the clamp unchanged and comes back as itself; it is not moved to the
// surface.
void CCollisionProperty::NearestPointOnBox(const Vector& world, Vector* nearest) {
    Vector box, clamped;
    WorldPointToBoxSpace(world, &box);
    Vector_Clamp(m_vecMins, m_vecMaxs, box, clamped);
    BoxSpacePointToWorld(clamped, nearest);
}

// Measured in box space, since rotating and shifting keep lengths. For a box of -16..16 sideways
// and 0..72 in height, the box-space point (20, 19, 30) clamps to (16, 16, 30), which leaves (4,
// 3, 0) and a squared distance of 25. Inside the box the result is 0.
float CCollisionProperty::DistanceToPoint(const Vector& world) {
    Vector box, clamped;
    WorldPointToBoxSpace(world, &box);
    Vector_Clamp(m_vecMins, m_vecMaxs, box, clamped);
    const Vector d = box - clamped;
    return g_FastMath.Sqrt(DotProduct(d, d));
}

// On each axis 0 is the minimum face and 1 the maximum: with z from 0 to 72, 0.5 gives 36. Values
// outside 0..1 are not clamped and land outside the box.
void CCollisionProperty::UnitBoxToWorldSpace(const Vector& unit, Vector* world) {
    Vector box;
    for (int i = 0; i < 3; ++i) box[i] = m_vecMins[i] + (m_vecMaxs[i] - m_vecMins[i]) * unit[i];
    BoxSpacePointToWorld(box, world);
}

void CCollisionProperty::RandomPointInBox(const Vector& unitMins, const Vector& unitMaxs, Vector* world) {
    Vector box;
    for (int i = 0; i < 3; ++i) {
        // Drawn separately for each axis in unit-box terms: limits of 0 and 1 cover the whole
        // axis, while 0.5 and 1 on z keep the point in the upper half.
        const float t = g_pEngineRandom->RandomFloat(unitMins[i], unitMaxs[i]);
        box[i] = m_vecMins[i] + (m_vecMaxs[i] - m_vecMins[i]) * t;
    }
    BoxSpacePointToWorld(box, world);
}

// ---------------------------------------------------------------------------
// The receive table and prediction description

void CCollisionProperty::ReceiveSurroundingKind(int32_t value) {
    const uint8_t kind = static_cast<uint8_t>(value);
    // An unchanged kind stops here, leaving the cached box valid.
    if (kind == m_nSurroundType) return;
    // An unknown kind has no box to build: the entity keeps its last one.
    if (kind >= SURROUND_KIND_COUNT) {
        DevWarning(1, "CCollisionProperty: ignoring surrounding-box kind %d from the server\n", kind);
        return;
    }
    SetNetworked(m_nSurroundType, kind);
    InvalidateSurroundingBox();
}

// Stores and invalidates as UseTriggerBox does for local callers, but leaves the trigger-box flag
// alone: that arrives with the solid bits.
void CCollisionProperty::ReceiveTriggerBloat(int32_t value) {
    const uint8_t bloat = static_cast<uint8_t>(value);
    if (bloat == m_triggerBloat) return;
    SetNetworked(m_triggerBloat, bloat);
    InvalidateSurroundingBox();
}

void CCollisionProperty::ReceiveSpecifiedBox(Vector& field, const float* value) {
    const Vector received(value[0], value[1], value[2]);
    if (field == received) return;
    SetNetworked(field, received);
    // Done whatever the surrounding kind is, so kind and corners may arrive in any order: the next
    // build reads what is stored by then.
    InvalidateSurroundingBox();
}

void CCollisionProperty::RecvProxy_Mins(const NetReceiveProxyData* data, void* object, void*) {
    auto* collision = static_cast<CCollisionProperty*>(object);
    const float* v = data->m_Value.m_Vector;
    // The corners arrive separately, so this one is paired with the other as stored. Between the
    // two calls the box can mix old and new values; the later call leaves the radius and the dirty
    // marks right for the final pair.
    collision->SetCollisionBox(Vector(v[0], v[1], v[2]), collision->m_vecMaxs);
}

void CCollisionProperty::RecvProxy_Maxs(const NetReceiveProxyData* data, void* object, void*) {
    auto* collision = static_cast<CCollisionProperty*>(object);
    const float* v = data->m_Value.m_Vector;
    collision->SetCollisionBox(collision->m_vecMins, Vector(v[0], v[1], v[2]));
}

void CCollisionProperty::RecvProxy_SolidKind(const NetReceiveProxyData* data, void* object, void*) {
    auto* collision = static_cast<CCollisionProperty*>(object);
    const uint8_t kind = static_cast<uint8_t>(data->m_Value.m_Int);
    // SOLID_KIND_PHYSICS is the highest kind accepted. A refused value leaves the entity with the
    // kind it had.
    if (kind > SOLID_KIND_PHYSICS) {
        DevWarning(1, "CCollisionProperty: ignoring solid kind %d from the server\n", kind);
        return;
    }
    collision->SetSolidKind(kind);
}

void CCollisionProperty::RecvProxy_SolidBits(const NetReceiveProxyData* data, void* object, void*) {
    // Going through the setter gives received bits the same effect on the box and the collision
    // rules as bits set locally.
    static_cast<CCollisionProperty*>(object)->SetSolidBits(static_cast<uint16_t>(data->m_Value.m_Int));
}

void CCollisionProperty::RecvProxy_SurroundKind(const NetReceiveProxyData* data, void* object, void*) {
    static_cast<CCollisionProperty*>(object)->ReceiveSurroundingKind(data->m_Value.m_Int);
}

void CCollisionProperty::RecvProxy_TriggerBloat(const NetReceiveProxyData* data, void* object, void*) {
    static_cast<CCollisionProperty*>(object)->ReceiveTriggerBloat(data->m_Value.m_Int);
}

void CCollisionProperty::RecvProxy_SpecifiedMins(const NetReceiveProxyData* data, void* object, void*) {
    auto* collision = static_cast<CCollisionProperty*>(object);
    collision->ReceiveSpecifiedBox(collision->m_vecSpecifiedSurroundingMins, data->m_Value.m_Vector);
}

void CCollisionProperty::RecvProxy_SpecifiedMaxs(const NetReceiveProxyData* data, void* object, void*) {
    auto* collision = static_cast<CCollisionProperty*>(object);
    collision->ReceiveSpecifiedBox(collision->m_vecSpecifiedSurroundingMaxs, data->m_Value.m_Vector);
}

// The property has a table of operations, so it is not standard-layout; with
// single inheritance and no virtual base both compilers place its members
// at fixed offsets, which is all the tables need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_CollisionProperty)
    NetProp_Vector("m_vecMins", offsetof(CCollisionProperty, m_vecMins), 12, 0, CCollisionProperty::RecvProxy_Mins),
    NetProp_Vector("m_vecMaxs", offsetof(CCollisionProperty, m_vecMaxs), 12, 0, CCollisionProperty::RecvProxy_Maxs),
    NetProp_Int("m_nSolidType", offsetof(CCollisionProperty, m_nSolidType), 1, 0,
                CCollisionProperty::RecvProxy_SolidKind),
    NetProp_Int("m_usSolidFlags", offsetof(CCollisionProperty, m_usSolidFlags), 2, 0,
                CCollisionProperty::RecvProxy_SolidBits),
    NetProp_Int("m_nSurroundType", offsetof(CCollisionProperty, m_nSurroundType), 1, 0,
                CCollisionProperty::RecvProxy_SurroundKind),
    NetProp_Int("m_triggerBloat", offsetof(CCollisionProperty, m_triggerBloat), 1, 0,
                CCollisionProperty::RecvProxy_TriggerBloat),
    NetProp_Vector("m_vecSpecifiedSurroundingMins", offsetof(CCollisionProperty, m_vecSpecifiedSurroundingMins), 12,
                   0, CCollisionProperty::RecvProxy_SpecifiedMins),
    NetProp_Vector("m_vecSpecifiedSurroundingMaxs", offsetof(CCollisionProperty, m_vecSpecifiedSurroundingMaxs), 12,
                   0, CCollisionProperty::RecvProxy_SpecifiedMaxs),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* CCollisionProperty::GetPredictionFields() {
    // Every member here is networked; none may differ at all.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},  // the leading empty entry every table carries
        DataDesc_Field(FIELD_VECTOR, "m_vecMins", offsetof(CCollisionProperty, m_vecMins), 1,
                       FIELDDESC_INSENDTABLE),
        DataDesc_Field(FIELD_VECTOR, "m_vecMaxs", offsetof(CCollisionProperty, m_vecMaxs), 1,
                       FIELDDESC_INSENDTABLE),
        DataDesc_Field(FIELD_CHARACTER, "m_nSolidType", offsetof(CCollisionProperty, m_nSolidType), 1,
                       FIELDDESC_INSENDTABLE),
        DataDesc_Field(FIELD_SHORT, "m_usSolidFlags", offsetof(CCollisionProperty, m_usSolidFlags), 1,
                       FIELDDESC_INSENDTABLE),
        DataDesc_Field(FIELD_CHARACTER, "m_triggerBloat", offsetof(CCollisionProperty, m_triggerBloat), 1,
                       FIELDDESC_INSENDTABLE),
    };
    // Both statics are built on the first call and shared by all collision properties, as member
    // offsets are the same in each.
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "CCollisionProperty");
    return &s_Desc;
}

#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// The dirty partition list

CDirtySpatialPartitionEntityList::CDirtySpatialPartitionEntityList(const char* name)
    : CAutoGameSystem(name) {}

bool CDirtySpatialPartitionEntityList::Init() {
    // This registration is what gets OnPreQuery called: moved entities are filed when a query is
    // about to run, so several moves between two queries cost one update.
    if (g_pSpatialPartition) g_pSpatialPartition->InstallQueryCallback(this);
    return true;
}

void CDirtySpatialPartitionEntityList::Shutdown() {
    // The partition must not be left calling into this list after shutdown.
    if (g_pSpatialPartition) g_pSpatialPartition->RemoveQueryCallback(this);
}

// Drops what the old level left queued. m_Postponed needs no clearing, because OnPreQuery empties
// it before it returns.
void CDirtySpatialPartitionEntityList::LevelShutdownAfterEntities() { m_DirtyEntities.RemoveAll(); }

void CDirtySpatialPartitionEntityList::OnPreQuery() {
    // During the network update positions are not final: the entries wait.
    if (!C_BaseEntity::IsAbsRecomputeEnabled()) return;
    // Last in, first out; entities queued by an update made here are
    // handled in the same pass.
    while (!m_DirtyEntities.IsEmpty()) {
        const int32_t last = m_DirtyEntities.Count() - 1;
        const EHandle handle = m_DirtyEntities[last];
        // Taken off before the update runs, so whatever the update queues is simply next in line.
        m_DirtyEntities.RemoveAt(last);
        C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(handle);
        if (!entity) continue;
        if (entity->m_iEFlags & EFL_POSTPONE_PARTITION_UPDATE) {
            // Set aside, because putting it back on the list here would keep this loop from
            // ending. The entity keeps its EFL_DIRTY_PARTITION_ENTRY mark, so another move
            // meanwhile does not queue it twice.
            m_Postponed.Append(handle);
            continue;
        }
        entity->CollisionProp()->UpdatePartitionEntry();
    }
    // The loop has left the list empty, so replacing its contents loses nothing. The postponed
    // entities are tried again at the next query.
    m_DirtyEntities.AssignArray(m_Postponed.Base(), m_Postponed.Count());
    m_Postponed.RemoveAll();
}
