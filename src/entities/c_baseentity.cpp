#include "entities/c_baseentity.h"

#include "frame/cliententitylist.h"
#include "plinth/profile.h"

namespace {
bool g_bAbsRecomputeEnabled = true;
}

C_BaseEntity::C_BaseEntity() {
    Matrix3x4_SetIdentity(m_rgflCoordinateFrame);
    m_Collision.ResetForOwner(this);
}

C_BaseEntity* C_BaseEntity::GetHierarchyParent() const {
    return m_HierarchyParent.IsValid() ? ClientEntityList().BaseEntityFromHandle(m_HierarchyParent) : nullptr;
}

C_BaseEntity* C_BaseEntity::GetHierarchyRoot() {
    C_BaseEntity* root = this;
    // The hierarchy code refuses cycles; the bound keeps a broken chain from
    // hanging a query meanwhile.
    for (int32_t depth = 0; depth < NUM_ENT_ENTRIES; ++depth) {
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

void C_BaseEntity::SetWorldPose(const Vector& origin, const QAngle& angles) {
    m_vecAbsOrigin = origin;
    m_angAbsRotation = angles;
    if (!m_HierarchyParent.IsValid()) {
        m_vecOrigin = origin;
        m_angRotation = angles;
    }
    QAngle_ToMatrix3x4WithOrigin(angles, origin, m_rgflCoordinateFrame);
}

void C_BaseEntity::SetAbsRecomputeEnabled(bool enabled) { g_bAbsRecomputeEnabled = enabled; }
bool C_BaseEntity::IsAbsRecomputeEnabled() { return g_bAbsRecomputeEnabled; }

void C_BaseEntity::InterpolateServerEntities() {
    PROFILE_SCOPE("C_BaseEntity::InterpolateServerEntities", BUDGETGROUP_INTERPOLATION);
}

void C_BaseEntity::MarkAimEntsDirty() {}
void C_BaseEntity::CalcAimEntPositions() {}

void C_BaseEntity::ToolRecordEnties() { PROFILE_SCOPE("C_BaseEntity::ToolRecordEnties", BUDGETGROUP_TOOLS); }

void C_BaseEntity::AddVisibleEntities() {
    PROFILE_SCOPE("C_BaseEntity::AddVisibleEntities", BUDGETGROUP_WORLD_RENDERING);
}
