#include "entities/c_baseentity.h"

#include "plinth/profile.h"

namespace {
bool g_bAbsRecomputeEnabled = true;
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
