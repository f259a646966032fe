// The entity base's hierarchy and transforms: the move-parent tree of
// handles, local and world poses and velocities with lazy recomputation of
// the world ones, and the list of entities that follow a parent.
//
// Sections:
//   recompute switch   the global flag and its eight-deep stack
//   the tree           links, parenting (network, keep-pose, attach), unlink
//   aim entities       the list of parented entities and its two passes
//   staleness          InvalidateTransformsRecursive
//   poses              recomputation, local and world setters and getters
//   velocities         local, world and angular velocity, impulses, proxy
//   queries            axis vectors, world centre, attachment answers
//   restore
#include <cfloat>

#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"

namespace {

bool g_bAbsRecomputeEnabled = true;
constexpr int32_t kRecomputeStackDepth = 8;
bool g_RecomputeStack[kRecomputeStackDepth];
int32_t g_RecomputeStackCount = 0;

// m_fFlags bit a parent holds while it builds its bones: its attachments
// are not final until it is done.
constexpr int32_t kFlagBuildingBones = 0x8;

// Every entity that has a move parent; each knows its position here.
CUtlVector<C_BaseEntity*>& AimEntities() {
    static CUtlVector<C_BaseEntity*> s_List;
    return s_List;
}

// Results of queries that hand out a vector by reference to a temporary:
// each use takes the next slot, so a result stays valid for the next 127.
constexpr int32_t kTempVectorRing = 128;

Vector& NextTempVector() {
    static Vector s_Ring[kTempVectorRing];
    static int32_t s_Next = 0;
    Vector& slot = s_Ring[s_Next];
    s_Next = (s_Next + 1) % kTempVectorRing;
    return slot;
}

// Angles above 180 lose 360 and below -180 gain 360, once.
void NormalizeAngles(QAngle& angles) {
    for (int32_t i = 0; i < 3; ++i) {
        if (angles[i] > 180.0f)
            angles[i] -= 360.0f;
        else if (angles[i] < -180.0f)
            angles[i] += 360.0f;
    }
}

// Whether turning the entity changes the box it occupies in the world.
bool RotationChangesSurroundingBox(const CCollisionProperty& collision) {
    if (collision.GetSolidBits() & SOLIDBIT_ROOT_PARENT_ALIGNED) return true;
    switch (collision.GetSurroundingBoxKind()) {
        case SURROUND_COLLISION_BOX:
        case SURROUND_BEST_COLLISION_BOX:
        case SURROUND_COLLISION_BOX_ONLY:
            return collision.IsBoxRotating();
        case SURROUND_SPECIFIED:
        case SURROUND_ROTATION_EXPANDED:
            return false;
        default:
            return true;
    }
}

// Parent links are refused when they would close a cycle, so no chain is
// longer than the entity list; the bound only guards against a list that
// was corrupted some other way.
constexpr int32_t kMaxHierarchyDepth = NUM_ENT_ENTRIES;

}  // namespace

// ---------------------------------------------------------------------------
// Recompute switch

void C_BaseEntity::SetAbsRecomputeEnabled(bool enabled) { g_bAbsRecomputeEnabled = enabled; }
bool C_BaseEntity::IsAbsRecomputeEnabled() { return g_bAbsRecomputeEnabled; }

void C_BaseEntity::PushAbsRecomputeEnabled(bool enabled) {
    if (g_RecomputeStackCount >= kRecomputeStackDepth) return;
    g_RecomputeStack[g_RecomputeStackCount++] = g_bAbsRecomputeEnabled;
    g_bAbsRecomputeEnabled = enabled;
}

void C_BaseEntity::PopAbsRecomputeEnabled() {
    if (g_RecomputeStackCount <= 0) return;
    g_bAbsRecomputeEnabled = g_RecomputeStack[--g_RecomputeStackCount];
}

// ---------------------------------------------------------------------------
// The tree

C_BaseEntity* C_BaseEntity::GetHierarchyParent() const {
    return ClientEntityList().BaseEntityFromHandle(m_HierarchyParent);
}

C_BaseEntity* C_BaseEntity::GetFirstHierarchyChild() const {
    return ClientEntityList().BaseEntityFromHandle(m_HierarchyChild);
}

C_BaseEntity* C_BaseEntity::GetNextHierarchyPeer() const {
    return ClientEntityList().BaseEntityFromHandle(m_HierarchyPeer);
}

C_BaseEntity* C_BaseEntity::GetHierarchyRoot() {
    C_BaseEntity* root = this;
    for (int32_t depth = 0; depth < kMaxHierarchyDepth; ++depth) {
        C_BaseEntity* parent = root->GetHierarchyParent();
        if (!parent) break;
        root = parent;
    }
    return root;
}

bool C_BaseEntity::IsAttachedToEntity() const {
    return (m_fEffects & EF_BONEMERGE) && m_MoveType == MOVETYPE_NONE && GetHierarchyParent() != nullptr;
}

C_BaseEntity* C_BaseEntity::GetAttachedToEntity() const {
    return IsAttachedToEntity() ? GetHierarchyParent() : nullptr;
}

void C_BaseEntity::LinkChild(C_BaseEntity* child) {
    child->m_HierarchyPrevPeer = EHandle();
    child->m_HierarchyPeer = m_HierarchyChild;
    if (C_BaseEntity* first = GetFirstHierarchyChild()) first->m_HierarchyPrevPeer = child->m_OwnHandle;
    m_HierarchyChild = child->m_OwnHandle;
    child->m_HierarchyParent = m_OwnHandle;
    // The child's shadow, and its children's, may now have another root.
    ClientShadowMgr()->NoteShadowTreeChanged();
    child->AddToAimEntsList();
    ReapplyInterpAmounts();
    child->ReapplyInterpAmounts();
}

void C_BaseEntity::UnlinkChild(C_BaseEntity* child) {
    if (m_HierarchyChild == child->m_OwnHandle) m_HierarchyChild = child->m_HierarchyPeer;
    C_BaseEntity* previous = ClientEntityList().BaseEntityFromHandle(child->m_HierarchyPrevPeer);
    C_BaseEntity* next = child->GetNextHierarchyPeer();
    if (previous) previous->m_HierarchyPeer = child->m_HierarchyPeer;
    if (next) next->m_HierarchyPrevPeer = child->m_HierarchyPrevPeer;
    child->m_HierarchyPeer = EHandle();
    child->m_HierarchyPrevPeer = EHandle();
    child->m_HierarchyParent = EHandle();
    ClientShadowMgr()->NoteShadowTreeChanged();
    child->RemoveFromAimEntsList();
    ReapplyInterpAmounts();
}

bool C_BaseEntity::AcceptsMoveParent(const C_BaseEntity* parent) const {
    const C_BaseEntity* up = parent;
    for (int32_t depth = 0; up && depth < kMaxHierarchyDepth; ++depth) {
        if (up == this) {
            DevWarning("C_BaseEntity: entity %d refuses move parent %d, which hangs below it\n", index,
                       parent->index);
            return false;
        }
        up = up->GetHierarchyParent();
    }
    return true;
}

void C_BaseEntity::UnlinkFromHierarchy() {
    if (C_BaseEntity* parent = GetHierarchyParent()) {
        parent->UnlinkChild(this);
        // The world pose was the parent's; from now on it is the local one.
        m_iEFlags |= EFL_DIRTY_ABSTRANSFORM | EFL_DIRTY_ABSVELOCITY;
    }
    // A parent that is gone leaves only the handle to forget.
    m_HierarchyParent = EHandle();
    for (int32_t guard = 0; guard < kMaxHierarchyDepth; ++guard) {
        C_BaseEntity* child = GetFirstHierarchyChild();
        if (!child) break;
        if (child->GetHierarchyParent() != this) {
            Warning("C_BaseEntity::UnlinkFromHierarchy(): Entity has a child with the wrong parent!\n");
            UnlinkChild(child);
        }
        child->UnlinkFromHierarchy();
        // Its local pose is now its world pose: the partition entry, leaf
        // record and shadow follow it there.
        child->InvalidateTransformsRecursive(POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED);
    }
    m_HierarchyChild = EHandle();
}

void C_BaseEntity::SetNetworkMoveParent(C_BaseEntity* parent) {
    if (parent == GetHierarchyParent()) return;
    if (!AcceptsMoveParent(parent)) return;
    if (C_BaseEntity* old = GetHierarchyParent()) old->UnlinkChild(this);
    m_HierarchyParent = EHandle();
    if (parent) parent->LinkChild(this);
    InvalidateTransformsRecursive(POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED);
}

void C_BaseEntity::SetMoveParentKeepPlace(C_BaseEntity* parent, uint8_t attachment) {
    if (parent == GetHierarchyParent()) return;
    if (!AcceptsMoveParent(parent)) return;
    const Vector origin = GetWorldPosition();
    const QAngle angles = GetWorldRotation();
    const Vector velocity = GetWorldVelocity();

    if (C_BaseEntity* old = GetHierarchyParent()) old->UnlinkChild(this);
    m_HierarchyParent = EHandle();
    if (parent) parent->LinkChild(this);
    m_iParentAttachment = attachment;

    // Values no pose can have, so each setter below sees a change and
    // rewrites the local value against the new parent.
    m_vecAbsOrigin = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
    m_angAbsRotation = QAngle(FLT_MAX, FLT_MAX, FLT_MAX);
    m_vecAbsVelocity = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
    SetWorldPosition(origin);
    SetWorldRotation(angles);
    SetWorldVelocity(velocity);
}

void C_BaseEntity::AttachToEntity(C_BaseEntity* entity, bool boneMerge) {
    if (entity) {
        if (!AcceptsMoveParent(entity)) return;
        SetMoveParentKeepPlace(entity, 0);
        m_MoveType = MOVETYPE_NONE;
        if (boneMerge) AddEffectBits(EF_BONEMERGE);
        m_Collision.SetSolidBits(static_cast<uint16_t>(m_Collision.GetSolidBits() | SOLIDBIT_NOT_SOLID));
        SetParentRelativePosition(Vector());
        SetParentRelativeRotation(QAngle());
        return;
    }
    SetMoveParentKeepPlace(nullptr, 0);
    m_fEffects &= ~EF_BONEMERGE;
    m_Collision.SetSolidBits(static_cast<uint16_t>(m_Collision.GetSolidBits() & ~SOLIDBIT_NOT_SOLID));
    SetMovementKind(MOVETYPE_NONE, 0);
}

// ---------------------------------------------------------------------------
// Aim entities

void C_BaseEntity::AddToAimEntsList() {
    if (m_AimEntsIndex != -1) return;
    m_AimEntsIndex = AimEntities().Append(this);
}

void C_BaseEntity::RemoveFromAimEntsList() {
    if (m_AimEntsIndex == -1) return;
    CUtlVector<C_BaseEntity*>& list = AimEntities();
    const int32_t last = list.Count() - 1;
    if (m_AimEntsIndex != last) {
        list[m_AimEntsIndex] = list[last];
        list[m_AimEntsIndex]->m_AimEntsIndex = m_AimEntsIndex;
    }
    list.RemoveAt(last);
    m_AimEntsIndex = -1;
}

void C_BaseEntity::ReleaseAimEntsIfEmpty() {
    CUtlVector<C_BaseEntity*>& list = AimEntities();
    if (list.Count() == 0) list.ClearAndFree();
}

void C_BaseEntity::MarkAimEntsDirty() {
    CUtlVector<C_BaseEntity*>& list = AimEntities();
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i]->m_fEffects & (EF_BONEMERGE | EF_PARENT_ANIMATES))
            list[i]->m_iEFlags |= EFL_DIRTY_ABSTRANSFORM;
}

void C_BaseEntity::CalcAimEntPositions() {
    // By index: a recompute runs entity code that may change the list.
    CUtlVector<C_BaseEntity*>& list = AimEntities();
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list[i]->m_fEffects & EF_BONEMERGE) list[i]->RecomputeWorldTransform();
}

// ---------------------------------------------------------------------------
// Staleness

void C_BaseEntity::InvalidateTransformsRecursive(int32_t flags) {
    const int32_t asPassed = flags;
    int32_t bits = (flags & VELOCITY_CHANGED) ? EFL_DIRTY_ABSVELOCITY : 0;
    if (flags & POSITION_CHANGED) {
        m_Collision.QueuePartitionUpdate();
        bits |= EFL_DIRTY_ABSTRANSFORM | EFL_DIRTY_SURROUNDING_BOX_CHANGE;
    }
    if (flags & ANGLES_CHANGED) {
        if (RotationChangesSurroundingBox(m_Collision)) {
            m_Collision.InvalidateSurroundingBox();
        } else {
            if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE)
                ClientLeafSystem()->MarkRenderableMoved(m_LeafHandle);
            // A shadow already queued (the position above, an earlier mark
            // this frame) would be turned away by the manager: its stale
            // mark is checked here first.
            if (!(m_iEFlags & EFL_DIRTY_SHADOWUPDATE)) ClientShadowMgr()->QueueRenderableShadow(this, false);
            if (m_ShadowSlot != CLIENTSHADOW_INVALID_HANDLE)
                ClientShadowMgr()->MarkShadowTextureDirty(m_ShadowSlot);
        }
        // Turning moves the children and changes their velocity.
        flags |= POSITION_CHANGED | VELOCITY_CHANGED;
        bits |= EFL_DIRTY_ABSTRANSFORM;
    }
    m_iEFlags |= bits;

    bool onlyFollowers = false;
    if (flags & ANIMATION_CHANGED) {
        if (m_ShadowSlot != CLIENTSHADOW_INVALID_HANDLE)
            ClientShadowMgr()->MarkShadowTextureDirty(m_ShadowSlot);
        flags = POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED;
        // A new pose alone moves only what hangs on the parent's bones.
        onlyFollowers = !(asPassed & (POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED));
    }
    // Most entities have no children: an empty handle needs no lookup.
    if (!m_HierarchyChild.IsValid()) return;
    C_BaseEntity* child = GetFirstHierarchyChild();
    for (int32_t guard = 0; child && guard < kMaxHierarchyDepth; ++guard) {
        C_BaseEntity* next = child->GetNextHierarchyPeer();
        if (!onlyFollowers || child->m_iParentAttachment != 0 || child->IsAttachedToEntity())
            child->InvalidateTransformsRecursive(flags);
        child = next;
    }
}

// ---------------------------------------------------------------------------
// Poses

namespace {

// The work of a recompute, for an entity whose transform is stale. Out of
// line: every world getter asks for a recompute, and most find nothing to do.
[[gnu::noinline]] void RecomputeStaleWorldTransform(C_BaseEntity& e) {
    e.m_iEFlags &= ~EFL_DIRTY_ABSTRANSFORM;
    // A handle that was never set needs no lookup.
    C_BaseEntity* parent = e.GetHierarchyParentHandle().IsValid() ? e.GetHierarchyParent() : nullptr;
    if (!parent) {
        e.m_vecAbsOrigin = e.m_vecOrigin;
        e.m_angAbsRotation = e.m_angRotation;
        QAngle_ToMatrix3x4WithOrigin(e.m_angAbsRotation, e.m_vecAbsOrigin, e.m_rgflCoordinateFrame);
        NormalizeAngles(e.m_angAbsRotation);
        return;
    }
    if (e.m_fEffects & EF_BONEMERGE) {
        Vector origin;
        QAngle angles;
        e.GetAttachedOriginAndAngles(parent, origin, angles);
        e.SetWorldPosition(origin);
        e.SetWorldRotation(angles);
        return;
    }
    Matrix3x4 local;
    QAngle_ToMatrix3x4WithOrigin(e.m_angRotation, e.m_vecOrigin, local);
    Matrix3x4 parentTransform;
    Vector attachmentOrigin;
    QAngle attachmentAngles;
    // An attachment the parent cannot answer for leaves the parent's own
    // transform.
    if (e.m_iParentAttachment != 0 &&
        parent->GetAttachmentPose(e.m_iParentAttachment, attachmentOrigin, attachmentAngles)) {
        QAngle_ToMatrix3x4WithOrigin(attachmentAngles, attachmentOrigin, parentTransform);
    } else {
        parent->RecomputeWorldTransform();
        parentTransform = parent->m_rgflCoordinateFrame;
    }
    Matrix3x4_Concat(parentTransform, local, e.m_rgflCoordinateFrame);
    Matrix3x4_GetColumn(e.m_rgflCoordinateFrame, 3, e.m_vecAbsOrigin);
    // Angles read back from a matrix are not the ones put in; an entity that
    // simply turns with its parent keeps the parent's exactly.
    if (e.m_angRotation == QAngle() && e.m_iParentAttachment == 0)
        e.m_angAbsRotation = parent->GetWorldRotation();
    else
        Matrix3x4_ToAngles(e.m_rgflCoordinateFrame, e.m_angAbsRotation);
    if (e.m_iParentAttachment != 0 && (parent->m_fFlags & kFlagBuildingBones))
        e.m_iEFlags |= EFL_DIRTY_ABSTRANSFORM;
}

}  // namespace

void C_BaseEntity::RecomputeWorldTransform() {
    if (!g_bAbsRecomputeEnabled || !(m_iEFlags & EFL_DIRTY_ABSTRANSFORM)) return;
    RecomputeStaleWorldTransform(*this);
}

const Vector& C_BaseEntity::GetWorldPosition() {
    RecomputeWorldTransform();
    return m_vecAbsOrigin;
}

const QAngle& C_BaseEntity::GetWorldRotation() {
    RecomputeWorldTransform();
    return m_angAbsRotation;
}

void C_BaseEntity::RefreshWorldState() {
    RecomputeWorldTransform();
    RecomputeWorldVelocity();
}

void C_BaseEntity::GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) {
    origin = parent->GetWorldPosition();
    angles = parent->GetWorldRotation();
}

void C_BaseEntity::SetParentRelativePosition(const Vector& origin) {
    if (m_vecOrigin == origin) return;
    InvalidateTransformsRecursive(POSITION_CHANGED);
    m_vecOrigin = origin;
}

void C_BaseEntity::SetParentRelativePositionAxis(int32_t axis, float value) {
    if (axis < 0 || axis > 2 || m_vecOrigin[axis] == value) return;
    InvalidateTransformsRecursive(POSITION_CHANGED);
    m_vecOrigin[axis] = value;
}

void C_BaseEntity::SetParentRelativeRotation(const QAngle& angles) {
    if (m_angRotation == angles) return;
    InvalidateTransformsRecursive(ANGLES_CHANGED);
    m_angRotation = angles;
}

void C_BaseEntity::SetParentRelativeRotationAxis(int32_t axis, float value) {
    if (axis < 0 || axis > 2) return;
    value = Angle_Normalize(value);
    if (m_angRotation[axis] == value) return;
    InvalidateTransformsRecursive(ANGLES_CHANGED);
    m_angRotation[axis] = value;
}

void C_BaseEntity::SetWorldPosition(const Vector& origin) {
    RecomputeWorldTransform();
    if (m_vecAbsOrigin == origin) return;
    InvalidateTransformsRecursive(POSITION_CHANGED);
    m_iEFlags &= ~EFL_DIRTY_ABSTRANSFORM;
    m_vecAbsOrigin = origin;
    Matrix3x4_SetColumn(origin, 3, m_rgflCoordinateFrame);
    C_BaseEntity* parent = GetHierarchyParent();
    if (!parent) {
        m_vecOrigin = origin;
        return;
    }
    parent->RecomputeWorldTransform();
    Matrix3x4_InverseTransformPoint(origin, parent->m_rgflCoordinateFrame, m_vecOrigin);
}

void C_BaseEntity::SetWorldRotation(const QAngle& angles) {
    RecomputeWorldTransform();
    if (m_angAbsRotation == angles) return;
    InvalidateTransformsRecursive(ANGLES_CHANGED);
    m_iEFlags &= ~EFL_DIRTY_ABSTRANSFORM;
    m_angAbsRotation = angles;
    Vector translation;
    Matrix3x4_GetColumn(m_rgflCoordinateFrame, 3, translation);
    QAngle_ToMatrix3x4WithOrigin(angles, translation, m_rgflCoordinateFrame);
    C_BaseEntity* parent = GetHierarchyParent();
    if (!parent) {
        m_angRotation = angles;
        return;
    }
    if (parent->GetWorldRotation() == angles) {
        m_angRotation = QAngle();
        return;
    }
    Matrix3x4 inverse, local;
    Matrix3x4_InvertOrthonormal(parent->m_rgflCoordinateFrame, inverse);
    Matrix3x4_Concat(inverse, m_rgflCoordinateFrame, local);
    Matrix3x4_ToAngles(local, m_angRotation);
}

// ---------------------------------------------------------------------------
// Velocities

void C_BaseEntity::SetParentRelativeVelocity(const Vector& velocity) {
    if (m_vecVelocity == velocity) return;
    InvalidateTransformsRecursive(VELOCITY_CHANGED);
    m_vecVelocity = velocity;
}

void C_BaseEntity::SetAngularVelocity(const Vector& velocity) {
    if (m_vecAngVelocity == velocity) return;
    m_vecAngVelocity = velocity;
}

void C_BaseEntity::RecomputeWorldVelocity() {
    if (!(m_iEFlags & EFL_DIRTY_ABSVELOCITY)) return;
    m_iEFlags &= ~EFL_DIRTY_ABSVELOCITY;
    C_BaseEntity* parent = GetHierarchyParent();
    if (!parent) {
        m_vecAbsVelocity = m_vecVelocity;
        return;
    }
    parent->RecomputeWorldTransform();
    Vector rotated;
    Matrix3x4_RotateVector(m_vecVelocity, parent->m_rgflCoordinateFrame, rotated);
    m_vecAbsVelocity = rotated + parent->GetWorldVelocity();
}

const Vector& C_BaseEntity::GetWorldVelocity() {
    RecomputeWorldVelocity();
    return m_vecAbsVelocity;
}

void C_BaseEntity::SetWorldVelocity(const Vector& velocity) {
    if (m_vecAbsVelocity == velocity) return;
    InvalidateTransformsRecursive(VELOCITY_CHANGED);
    m_iEFlags &= ~EFL_DIRTY_ABSVELOCITY;
    m_vecAbsVelocity = velocity;
    C_BaseEntity* parent = GetHierarchyParent();
    if (!parent) {
        m_vecVelocity = velocity;
        return;
    }
    const Vector relative = velocity - parent->GetWorldVelocity();
    parent->RecomputeWorldTransform();
    Matrix3x4_InverseRotateVector(relative, parent->m_rgflCoordinateFrame, m_vecVelocity);
}

void C_BaseEntity::AddVelocityImpulse(const Vector& impulse) {
    if (impulse == Vector()) return;
    if (m_MoveType == MOVETYPE_VPHYSICS) {
        // A physics mover's velocity is its object's; without one there is
        // nothing to push.
        if (m_PhysicsBody) m_PhysicsBody->AddVelocity(&impulse, nullptr);
        return;
    }
    SetWorldVelocity(GetWorldVelocity() + impulse);
}

void C_BaseEntity::RecvProxy_LocalVelocity(const NetReceiveProxyData* data, void* object, void*) {
    const float* v = data->m_Value.m_Vector;
    static_cast<C_BaseEntity*>(object)->SetParentRelativeVelocity(Vector(v[0], v[1], v[2]));
}

// ---------------------------------------------------------------------------
// Queries

void C_BaseEntity::GetAxisVectors(Vector* forward, Vector* right, Vector* up) {
    RecomputeWorldTransform();
    if (forward) Matrix3x4_GetColumn(m_rgflCoordinateFrame, 0, *forward);
    if (right) {
        // The transform's second column points left.
        Matrix3x4_GetColumn(m_rgflCoordinateFrame, 1, *right);
        *right = *right * -1.0f;
    }
    if (up) Matrix3x4_GetColumn(m_rgflCoordinateFrame, 2, *up);
}

const Vector& C_BaseEntity::GetWorldCenter() {
    Vector& center = NextTempVector();
    const Vector local = (m_Collision.GetBoxMins() + m_Collision.GetBoxMaxs()) * 0.5f;
    Matrix3x4_TransformPoint(local, m_Collision.GetCollisionTransform(), center);
    return center;
}

const Matrix3x4& C_BaseEntity::GetDrawTransform() {
    RecomputeWorldTransform();
    return m_rgflCoordinateFrame;
}

bool C_BaseEntity::GetAttachmentMatrix(int32_t, Matrix3x4& matrix) {
    RecomputeWorldTransform();
    matrix = m_rgflCoordinateFrame;
    return true;
}

bool C_BaseEntity::GetAttachmentPose(int32_t, Vector& origin, QAngle& angles) {
    origin = GetWorldPosition();
    angles = GetWorldRotation();
    return true;
}

// ---------------------------------------------------------------------------
// Restore

void C_BaseEntity::OnGameRestored() {
    InvalidateTransformsRecursive(POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED);
    UpdatePartitionLists();
    m_Collision.UpdatePartitionEntry();
    RefreshVisibility();
}
