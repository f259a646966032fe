// The view's scene passes: the 3-D sky box, the world and its renderables,
// the view models. They come with the scene and render-list code; until
// then each only marks its place in the frame and leaves the clear flags
// as they are; the scene draws the detail props alone, then the glow
// overlays, and ends its view for pixel visibility.
#include "effects/pixelvis.h"
#include "engine/engineclient.h"
#include "frame/engineinterfaces.h"
#include "plinth/profile.h"
#include "render/clientleafsystem.h"
#include "render/detailobjectsystem.h"
#include "render/glowoverlay.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

namespace {

// Until the world list is built here, the detail sprites are drawn for the
// leaves the fade pass marked this frame, in leaf order. Room for every leaf
// a world can number, so no frame allocates.
constexpr int32_t kMaxDetailLeaves = 0x10000;
uint16_t g_DetailLeaves[kMaxDetailLeaves];

void DrawDetailProps(int32_t frame) {
    CDetailObjectSystem* details = DetailObjectSystem();
    details->BuildDetailObjectRenderLists();
    details->ResetTranslucentLeafState();
    const int32_t leafCount = g_pEngineClient ? g_pEngineClient->GetLeafCount() : 0;
    int32_t marked = 0;
    for (int32_t leaf = 0; leaf < leafCount && leaf < kMaxDetailLeaves; ++leaf)
        if (ClientLeafSystem()->LeafHasDetailForFrame(leaf, frame))
            g_DetailLeaves[marked++] = static_cast<uint16_t>(leaf);
    details->RenderTranslucentDetailObjects(View_CurrentOrigin(), View_CurrentForward(), marked, g_DetailLeaves);
}

}  // namespace

bool CViewRender::Draw3dSkybox(const ViewSetup&, int32_t&, bool& skyVisible) {
    PROFILE_SCOPE("Draw3dSkybox", BUDGETGROUP_WORLD_RENDERING);
    skyVisible = false;
    return false;
}

void CViewRender::DrawScene(bool, bool, const ViewSetup& setup, int32_t, int32_t, bool, int32_t) {
    PROFILE_SCOPE("DrawScene", BUDGETGROUP_WORLD_RENDERING);
    DrawDetailProps(m_nFrameCount);
    CGlowOverlay::DrawOverlays(setup.cacheFullSceneState);
    // The view's depth is complete: the glow proxies are tested against it.
    PixelVis_EndView();
}

void CViewRender::DrawViewModelPass(const ViewSetup&) {
    PROFILE_SCOPE("DrawViewModelPass", BUDGETGROUP_WORLD_RENDERING);
}
