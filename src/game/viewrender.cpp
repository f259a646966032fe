// The overlays, render targets and player sprites come with the game's view
// code; the module's view pointer already names the game's renderer.
#include "game/viewrender.h"

namespace {
qm::view::render g_GameViewRender;
}

IViewRender* view = &g_GameViewRender;
