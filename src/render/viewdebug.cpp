// The overlays come with the view debugging code; until then the pass only
// marks its place in the frame.
#include "render/viewdebug.h"

#include "plinth/profile.h"

void DrawDebugOverlays(const ViewSetup&) { PROFILE_SCOPE("DrawDebugOverlays", BUDGETGROUP_WORLD_RENDERING); }
