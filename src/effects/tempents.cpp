#include "effects/tempents.h"

// No temp-entity class is registered yet, so there is nothing to precache
// and nothing on the dynamic list.
void C_BaseTempEntity::PrecacheAllClasses() {}
void C_BaseTempEntity::ClearDynamicTempEnts() {}
void C_BaseTempEntity::ExpireDynamicTempEnts() {}

namespace {
CTempEnts g_TempEnts;
}

ITempEnts* g_pTempEnts = &g_TempEnts;
