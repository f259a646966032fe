// Explosion effects fired by name.
#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"

// Stand-in: the effect functions come with their own code; until then each
// registered effect records its call.
RECORDING_CLIENT_EFFECT(g_ExplosionEffect, "Explosion");
RECORDING_CLIENT_EFFECT(g_WaterSurfaceExplosionEffect, "WaterSurfaceExplosion");
RECORDING_CLIENT_EFFECT(g_HelicopterMegaBombEffect, "HelicopterMegaBomb");
