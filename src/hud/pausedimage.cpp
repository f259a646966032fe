// The panel comes with the HUD's panels; until then its update only marks
// its place in the HUD paint.
#include "hud/pausedimage.h"

#include "lattice/convar.h"
#include "plinth/profile.h"

ConVar building_cubemaps("building_cubemaps", "0", 0);

void PausedImagePanel_Update() { PROFILE_SCOPE("PausedImagePanel_Update", "TESSEL"); }
