// Tesla arcs, gunship impacts and the command pointer, fired by name.
#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"

// Stand-in: the effect functions come with their own code; until then each
// registered effect records its call.
RECORDING_CLIENT_EFFECT(g_GunshipImpactEffect, "GunshipImpact");
RECORDING_CLIENT_EFFECT(g_CommandPointerEffect, "CommandPointer");
RECORDING_CLIENT_EFFECT(g_TeslaHitboxesEffect, "TeslaHitboxes");
RECORDING_CLIENT_EFFECT(g_TeslaZapEffect, "TeslaZap");
