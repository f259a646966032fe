#include "render/viewrender.h"

#include "frame/gamesystem.h"
#include "frame/matstubscope.h"
#include "lattice/convar.h"

ConVar cl_leveloverview("cl_leveloverview", "0", 0x4000);

void CViewRender::Render(int32_t, int32_t, int32_t, int32_t) {
    // With "mat_stub" on, the whole frame runs without drawing.
    CMatStubScope stubScope;
    // Before any view of the frame is built: the leaf system refiles what
    // moved, the shadow manager re-projects what it queued.
    GameSystems_PreRenderAll();
    GameSystems_PostRenderAll();
}

namespace {
int32_t g_nPitchRecentringStops = 0;
int32_t g_nPitchDriftRequests = 0;
}  // namespace

void View_StopPitchRecentring() { ++g_nPitchRecentringStops; }
int32_t View_PitchRecentringStops() { return g_nPitchRecentringStops; }

void View_DriftPitch() { ++g_nPitchDriftRequests; }
int32_t View_PitchDriftRequests() { return g_nPitchDriftRequests; }
