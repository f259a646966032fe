// The entity base's hierarchy and transforms: the move-parent tree of
// handles, local and world poses with lazy recomputation of the world ones,
// and the list of entities that follow a parent.
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "plinth/dbg.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"

namespace {

bool g_bAbsRecomputeEnabled = true;
constexpr int32_t kRecomputeStackDepth = 8;
bool g_RecomputeStack[kRecomputeStackDepth];
int32_t g_RecomputeStackCount = 0;

// Every entity that has a move parent; each knows its position here.
CUtlVector<C_BaseEntity*>& AimEntities() {
    static CUtlVector<C_BaseEntity*> s_List;
    return s_List;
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

// The hierarchy refuses no cycle yet; walks over it stop after this many
// steps so a broken chain cannot hang a query.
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
    child->RemoveFromAimEntsList();
    ReapplyInterpAmounts();
}

void C_BaseEntity::UnlinkFromHierarchy() {
    if (C_BaseEntity* parent = GetHierarchyParent()) parent->UnlinkChild(this);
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
    }
    m_HierarchyChild = EHandle();
}

void C_BaseEntity::SetNetworkMoveParent(C_BaseEntity* parent) {
    if (parent == GetHierarchyParent()) return;
    // An entity is never its own ancestor: the chain above the new parent
    // must not lead back here.
    for (C_BaseEntity* up = parent; up; up = up->GetHierarchyParent())
        if (up == this) return;
    if (C_BaseEntity* old = GetHierarchyParent()) old->UnlinkChild(this);
    m_HierarchyParent = EHandle();
    if (parent) parent->LinkChild(this);
    InvalidateTransformsRecursive(POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED);
}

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
    for (C_BaseEntity* entity : AimEntities())
        if (entity->m_fEffects & (EF_BONEMERGE | EF_PARENT_ANIMATES))
            entity->m_iEFlags |= EFL_DIRTY_ABSTRANSFORM;
}

void C_BaseEntity::CalcAimEntPositions() {
    for (C_BaseEntity* entity : AimEntities())
        if (entity->m_fEffects & EF_BONEMERGE) entity->RecomputeWorldTransform();
}

// ---------------------------------------------------------------------------
// Poses

void C_BaseEntity::InvalidateTransformsRecursive(int32_t flags) {
    const int32_t asPassed = flags;
    int32_t bits = (flags & VELOCITY_CHANGED) ? EFL_DIRTY_ABSVELOCITY : 0;
    if (flags & POSITION_CHANGED) {
        m_Collision.QueuePartitionUpdate();
        bits |= EFL_DIRTY_ABSTRANSFORM | EFL_DIRTY_SURROUNDING_BOX_CHANGE;
    }
    if (flags & ANGLES_CHANGED) {
        const int32_t surround = m_Collision.GetSurroundingBoxKind();
        const uint16_t solidBits = static_cast<uint16_t>(m_Collision.GetSolidBits());
        bool rotationMatters;
        if (solidBits & SOLIDBIT_ROOT_PARENT_ALIGNED)
            rotationMatters = true;
        else if (surround == SURROUND_COLLISION_BOX || surround == SURROUND_BEST_COLLISION_BOX ||
                 surround == SURROUND_COLLISION_BOX_ONLY)
            rotationMatters = !(solidBits & SOLIDBIT_WORLD_ALIGNED) &&
                              m_Collision.GetSolidKind() != SOLID_KIND_NONE &&
                              m_Collision.GetSolidKind() != SOLID_KIND_AXIS_BOX;
        else if (surround == SURROUND_SPECIFIED || surround == SURROUND_ROTATION_EXPANDED)
            rotationMatters = false;
        else
            rotationMatters = true;
        if (rotationMatters) {
            m_Collision.InvalidateSurroundingBox();
        } else {
            if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE)
                ClientLeafSystem()->MarkRenderableMoved(m_LeafHandle);
            ClientShadowMgr()->QueueRenderableShadow(this, false);
            if (m_ShadowSlot != CLIENTSHADOW_INVALID_HANDLE)
                ClientShadowMgr()->MarkShadowTextureDirty(m_ShadowSlot);
        }
        flags |= POSITION_CHANGED | VELOCITY_CHANGED;
        bits |= EFL_DIRTY_ABSTRANSFORM;
    }
    m_iEFlags |= bits;

    bool onlyFollowers = false;
    if (flags & ANIMATION_CHANGED) {
        if (m_ShadowSlot != CLIENTSHADOW_INVALID_HANDLE)
            ClientShadowMgr()->MarkShadowTextureDirty(m_ShadowSlot);
        flags = POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED;
        onlyFollowers = !(asPassed & (POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED));
    }
    C_BaseEntity* child = GetFirstHierarchyChild();
    for (int32_t guard = 0; child && guard < kMaxHierarchyDepth; ++guard) {
        C_BaseEntity* next = child->GetNextHierarchyPeer();
        if (!onlyFollowers || child->m_iParentAttachment != 0 || child->IsAttachedToEntity())
            child->InvalidateTransformsRecursive(flags);
        child = next;
    }
}

void C_BaseEntity::RecomputeWorldTransform() {
    if (!g_bAbsRecomputeEnabled || !(m_iEFlags & EFL_DIRTY_ABSTRANSFORM)) return;
    m_iEFlags &= ~EFL_DIRTY_ABSTRANSFORM;
    C_BaseEntity* parent = GetHierarchyParent();
    if (!parent) {
        m_vecAbsOrigin = m_vecOrigin;
        m_angAbsRotation = m_angRotation;
        QAngle_ToMatrix3x4WithOrigin(m_angAbsRotation, m_vecAbsOrigin, m_rgflCoordinateFrame);
        NormalizeAngles(m_angAbsRotation);
        return;
    }
    if (m_fEffects & EF_BONEMERGE) {
        Vector origin;
        QAngle angles;
        GetAttachedOriginAndAngles(parent, origin, angles);
        SetWorldPosition(origin);
        SetWorldRotation(angles);
        return;
    }
    Matrix3x4 local;
    QAngle_ToMatrix3x4WithOrigin(m_angRotation, m_vecOrigin, local);
    Matrix3x4 parentTransform;
    Vector attachmentOrigin;
    QAngle attachmentAngles;
    if (m_iParentAttachment != 0 &&
        parent->GetAttachmentPose(m_iParentAttachment, attachmentOrigin, attachmentAngles)) {
        QAngle_ToMatrix3x4WithOrigin(attachmentAngles, attachmentOrigin, parentTransform);
    } else {
        parent->RecomputeWorldTransform();
        parentTransform = parent->m_rgflCoordinateFrame;
    }
    Matrix3x4_Concat(parentTransform, local, m_rgflCoordinateFrame);
    Matrix3x4_GetColumn(m_rgflCoordinateFrame, 3, m_vecAbsOrigin);
    if (m_angRotation == QAngle() && m_iParentAttachment == 0)
        m_angAbsRotation = parent->GetWorldRotation();
    else
        Matrix3x4_ToAngles(m_rgflCoordinateFrame, m_angAbsRotation);
    // A parent that is building its bones has no final attachment yet.
    if (m_iParentAttachment != 0 && (parent->m_fFlags & 0x8)) m_iEFlags |= EFL_DIRTY_ABSTRANSFORM;
}

const Vector& C_BaseEntity::GetWorldPosition() {
    RecomputeWorldTransform();
    return m_vecAbsOrigin;
}

const QAngle& C_BaseEntity::GetWorldRotation() {
    RecomputeWorldTransform();
    return m_angAbsRotation;
}

void C_BaseEntity::RefreshWorldState() { RecomputeWorldTransform(); }

void C_BaseEntity::GetAttachedOriginAndAngles(C_BaseEntity* parent, Vector& origin, QAngle& angles) {
    origin = parent->GetWorldPosition();
    angles = parent->GetWorldRotation();
}

void C_BaseEntity::SetParentRelativePosition(const Vector& origin) {
    if (m_vecOrigin == origin) return;
    InvalidateTransformsRecursive(POSITION_CHANGED);
    m_vecOrigin = origin;
}

void C_BaseEntity::SetParentRelativeRotation(const QAngle& angles) {
    if (m_angRotation == angles) return;
    InvalidateTransformsRecursive(ANGLES_CHANGED);
    m_angRotation = angles;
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
    QAngle_ToMatrix3x4WithOrigin(angles, m_vecAbsOrigin, m_rgflCoordinateFrame);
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

const Vector& C_BaseEntity::GetWorldCenter() {
    // Callers copy it before the next query; a small ring keeps a few alive.
    static Vector s_Centers[128];
    static int32_t s_Next = 0;
    Vector& center = s_Centers[s_Next];
    s_Next = (s_Next + 1) % 128;
    Vector local = (m_Collision.GetBoxMins() + m_Collision.GetBoxMaxs()) * 0.5f;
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

void C_BaseEntity::OnGameRestored() {
    InvalidateTransformsRecursive(POSITION_CHANGED | ANGLES_CHANGED | VELOCITY_CHANGED);
    UpdatePartitionLists();
    m_Collision.UpdatePartitionEntry();
    RefreshVisibility();
}
