#include "render/viewrender.h"

#include "frame/gamesystem.h"

void CViewRender::Render(int32_t, int32_t, int32_t, int32_t) {
    // Before any view of the frame is built: the leaf system refiles what
    // moved, the shadow manager re-projects what it queued.
    GameSystems_PreRenderAll();
    GameSystems_PostRenderAll();
}
