// The view's scene passes: the 3-D sky box, the world and its renderables,
// the view models. They come with the scene and render-list code; until
// then each only marks its place in the frame and leaves the clear flags
// as they are.
#include "plinth/profile.h"
#include "render/viewrender.h"

bool CViewRender::Draw3dSkybox(const ViewSetup&, int32_t&, bool& skyVisible) {
    PROFILE_SCOPE("Draw3dSkybox", BUDGETGROUP_WORLD_RENDERING);
    skyVisible = false;
    return false;
}

void CViewRender::DrawScene(bool, bool, const ViewSetup&, int32_t, int32_t, bool, int32_t) {
    PROFILE_SCOPE("DrawScene", BUDGETGROUP_WORLD_RENDERING);
}

void CViewRender::DrawViewModelPass(const ViewSetup&) {
    PROFILE_SCOPE("DrawViewModelPass", BUDGETGROUP_WORLD_RENDERING);
}
