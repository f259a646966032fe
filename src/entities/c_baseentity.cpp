#include "entities/c_baseentity.h"

namespace {
bool g_bAbsRecomputeEnabled = true;
}

void C_BaseEntity::SetAbsRecomputeEnabled(bool enabled) { g_bAbsRecomputeEnabled = enabled; }
bool C_BaseEntity::IsAbsRecomputeEnabled() { return g_bAbsRecomputeEnabled; }
