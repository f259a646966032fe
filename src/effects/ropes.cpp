// Ropes, their simulation and drawing come with the rope code; until then
// there is no counter to clear and no rope to draw.
#include "effects/ropes.h"

#include "plinth/profile.h"

namespace {
CRopeManager g_RopeManager;
}

void Rope_ResetCounters() {}

IRopeManager* RopeManager() { return &g_RopeManager; }

void CRopeManager::DrawRenderCache() { PROFILE_SCOPE("CRopeManager::DrawRenderCache", "Ropes"); }
