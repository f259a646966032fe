// Impact effects fired by name: bullet impacts and the push of a hit ragdoll.
#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"

// Stand-in: the effect functions come with their own code; until then each
// registered effect records its call.
RECORDING_CLIENT_EFFECT(g_RagdollImpactEffect, "RagdollImpact");
RECORDING_CLIENT_EFFECT(g_ImpactEffect, "Impact");
