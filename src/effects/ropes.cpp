// Ropes, their simulation and drawing come with the rope code; until then
// there is no counter to clear and no rope to draw.
#include "effects/ropes.h"

#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"
#include "plinth/profile.h"

namespace {
CRopeManager g_RopeManager;
}

void Rope_ResetCounters() {}

IRopeManager* RopeManager() { return &g_RopeManager; }

void CRopeManager::DrawRenderCache() { PROFILE_SCOPE("CRopeManager::DrawRenderCache", "Ropes"); }

// Stand-in: the effects fired by name record their calls until their functions
// come with their own code.
RECORDING_CLIENT_EFFECT(g_ShakeRopesEffect, "ShakeRopes");
