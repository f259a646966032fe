// The shot-down rocket's sound and flash, fired by name.
#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"

// Stand-in: the effect functions come with their own code; until then each
// registered effect records its call.
RECORDING_CLIENT_EFFECT(g_RPGShotDownEffect, "RPGShotDown");
