// Shell ejection effects fired by name.
#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"

// Stand-in: the effect functions come with their own code; until then each
// registered effect records its call.
RECORDING_CLIENT_EFFECT(g_ShellEjectEffect, "ShellEject");
RECORDING_CLIENT_EFFECT(g_RifleShellEjectEffect, "RifleShellEject");
RECORDING_CLIENT_EFFECT(g_ShotgunShellEjectEffect, "ShotgunShellEject");
