// The grab weapon's impact, fired by name.
#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"

// Stand-in: the grab weapon's impact comes with the weapon's own code; until
// then it records its call.
RECORDING_CLIENT_EFFECT(g_PhyscannonImpactEffect, "PhyscannonImpact");
