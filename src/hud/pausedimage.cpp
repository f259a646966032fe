/*
 * Defines the cube-map switch and forwards the per-paint picture update inside a profiling scope.
 */
#include "hud/pausedimage.h"

#include "hud/clientgui.h"
#include "lattice/convar.h"
#include "plinth/profile.h"

ConVar building_cubemaps("building_cubemaps", "0", 0);

void PausedImagePanel_Update() {
    PROFILE_SCOPE("PausedImagePanel_Update", "TESSEL");
    ClientGui_UpdateLoadingAndPaused();
}
