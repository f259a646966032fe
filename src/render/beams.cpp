#include "render/beams.h"

namespace {
CViewRenderBeams g_ViewRenderBeams;
}

IViewRenderBeams* g_pViewRenderBeams = &g_ViewRenderBeams;
