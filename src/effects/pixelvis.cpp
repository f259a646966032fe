// The query sets come with the pixel-visibility code; until then the sweep
// only marks its place in the frame.
#include "effects/pixelvis.h"

#include "plinth/profile.h"

void PixelVis_SweepUnused() { PROFILE_SCOPE("PixelVis_SweepUnused", BUDGETGROUP_PARTICLE_RENDERING); }
