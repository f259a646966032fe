// The view renderer's frame: the per-frame entry, the full view in its fixed
// order, the screen overlay, the voice icons and the renderer's lifecycle.
// The main view's computation, pitch drift, screenshots and the view
// commands are in viewprepare.cpp.
#include "render/viewrender.h"

#include <cmath>

#include "effects/particlemgr.h"
#include "effects/pixelvis.h"
#include "effects/refracttexture.h"
#include "effects/smokefog.h"
#include "effects/tempents.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginetessel.h"
#include "engine/enginetrace.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "engine/shaderapi.h"
#include "engine/tessel.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/gamesystem.h"
#include "frame/matstubscope.h"
#include "frame/rendertargets.h"
#include "frame/toolframework.h"
#include "frame/viewclient.h"
#include "hud/pausedimage.h"
#include "hud/voicestatus.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/profile.h"
#include "render/beams.h"
#include "render/clientshadowmgr.h"
#include "render/screenspaceeffects.h"
#include "render/viewdebug.h"
#include "render/vieweffects.h"
#include "render/viewpassstore.h"
#include "render/viewpostprocess.h"
#include "tessel/toolkit.h"

ConVar r_DoCovertTransitions("r_DoCovertTransitions", "1", 0x1000);
ConVar r_TransitionSensitivity(
    "r_TransitionSensitivity", "6", 0,
    "Controls when LODs are changed. Lower numbers cause more overt LOD transitions.");
ConVar cl_overdraw_test("cl_overdraw_test", "0", 0x5000);
ConVar r_screenfademinsize("r_screenfademinsize", "0", 0);
ConVar r_screenfademaxsize("r_screenfademaxsize", "0", 0);

namespace {

// Panel sets the render view paints and root panels the engine GUI names.
constexpr int32_t kPanelSetAfterFrame = 1;
constexpr int32_t kPanelSetInGame = 2;
constexpr int32_t kRootPanelInGame = 2;
constexpr int32_t kRootPanelGameUi = 6;
// The overdraw test draws the smoke overlay this many extra times at
// 20/255 alpha each.
constexpr int32_t kOverdrawPasses = 40;
constexpr float kOverdrawAlpha = 20.0f / 255.0f;

float ScreenAspect() { return g_pEngineClient ? g_pEngineClient->GetScreenAspectRatio() : 4.0f / 3.0f; }

}  // namespace

// ---- Construction and lifecycle ------------------------------------------------

CViewRender::CViewRender() = default;

CViewRender::~CViewRender() {
    // Module exit: the material system may be gone before the module (the
    // engine unloads it first, or a start-up that failed half way left it
    // behind), so the references are let go of without handing them back.
    // Shutdown hands back the fade materials while the system is there.
    m_TranslucentSingleColor.Abandon();
    m_ModulateSingleColor.Abandon();
    m_ScreenOverlayMaterial.Abandon();
    delete m_pPassStore;
}

void CViewRender::Init() {
    m_bOverlayPending = false;
    m_pDrawEntities = g_pCVar ? g_pCVar->FindVar("r_drawentities") : nullptr;
    m_pDrawBrushModels = g_pCVar ? g_pCVar->FindVar("r_drawbrushmodels") : nullptr;
    m_flPitchDriftSpeed = 0.0f;
    m_bNoPitchDrift = false;
    m_flDriftMoveTime = 0.0f;
    m_dLastPitchStop = 0.0;
    if (g_pTempEnts) g_pTempEnts->Init();
    if (g_pViewRenderBeams) g_pViewRenderBeams->InitBeamPool();
    m_TranslucentSingleColor.Init("debug/debugtranslucentsinglecolor", "Other textures");
    m_ModulateSingleColor.Init("engine/modulatesinglecolor", "Other textures");
}

void CViewRender::LevelInit() {
    if (g_pTempEnts) g_pTempEnts->Clear();
    if (g_pViewRenderBeams) g_pViewRenderBeams->ClearAllBeams();
    m_nFrameCount = 0;
    m_nWorldListBuildCount = 0;
    m_nRenderListBuildCount = 0;
    m_ScreenOverlayMaterial.Release();
    if (g_pScreenSpaceEffects) g_pScreenSpaceEffects->InitAllEffects();
}

void CViewRender::LevelShutdown() {
    if (g_pScreenSpaceEffects) g_pScreenSpaceEffects->ShutdownAllEffects();
}

void CViewRender::Shutdown() {
    m_TranslucentSingleColor.Release();
    m_ModulateSingleColor.Release();
    if (g_pTempEnts) g_pTempEnts->Reset();
    if (g_pViewRenderBeams) g_pViewRenderBeams->ShutdownBeamPool();
    // The shared targets the passes fetched go back while the material
    // system that made them is still there.
    RenderTargets_Release();
    // The passes' lists are made again by the next pass, should one come.
    delete m_pPassStore;
    m_pPassStore = nullptr;
}

// ---- Small operations --------------------------------------------------------

void CViewRender::DrawMainView(const ViewSetup& view, int32_t clearFlags, bool drawViewModel) {
    DrawFullView(view, clearFlags,
                 drawViewModel ? RENDERVIEW_DRAWVIEWMODEL | RENDERVIEW_DRAWHUD : RENDERVIEW_DRAWHUD);
}

bool CViewRender::AllowBrushModels() { return !m_pDrawBrushModels || m_pDrawBrushModels->GetInt() != 0; }

void CViewRender::AddExtraVisOrigin(const Vector& origin) {
    m_bExtraVisOrigins = true;
    if (m_nNumExtraVisOrigins < kMaxExtraVisOrigins) m_vecExtraVisOrigins[m_nNumExtraVisOrigins++] = origin;
}

void CViewRender::SetForcedWorldListRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_ForcedWorldListRect[0] = x;
    m_ForcedWorldListRect[1] = y;
    m_ForcedWorldListRect[2] = width;
    m_ForcedWorldListRect[3] = height;
    m_bForcedWorldListRect = true;
}

void CViewRender::SetOverlayMaterial(IMaterial* material) { m_ScreenOverlayMaterial.Assign(material); }

void CViewRender::QueueOverlayView(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) {
    m_OverlayViewSetup.CopyFrom(view);
    m_nOverlayClearFlags = clearFlags;
    m_nOverlayDrawFlags = drawFlags;
    m_bOverlayPending = true;
}

void CViewRender::GetScreenSizeFadeRange(float* minSize, float* maxSize) {
    if (minSize) *minSize = static_cast<float>(r_screenfademinsize.GetInt());
    if (maxSize) *maxSize = static_cast<float>(r_screenfademaxsize.GetInt());
}

// ---- The frame -----------------------------------------------------------------

void CViewRender::Render(int32_t x, int32_t y, int32_t width, int32_t height) {
    PROFILE_SCOPE("CViewRender::Render", BUDGETGROUP_WORLD_RENDERING);
    // With "mat_stub" on, the whole frame runs without drawing.
    CMatStubScope stubScope;

    if (g_pEngineClient) g_pEngineClient->FrameBegin();
    m_bSkipVis = false;
    m_bExtraVisOrigins = false;
    m_nNumExtraVisOrigins = 0;
    m_bForcedWorldListRect = false;
    m_nForcedViewLeaf = -1;

    // Fields of view are given for 4:3; wider screens see more at the sides.
    const float aspect = ScreenAspect();
    m_View.fov = View_ScaleFOVByAspect(m_View.fov, aspect * 0.75f);
    m_View.fovViewmodel = View_ScaleFOVByAspect(m_View.fovViewmodel, aspect * 0.75f);

    ViewClient().PreRender(m_View);
    ViewClient().AdjustViewportRect(x, y, width, height);
    ToolFramework_AdjustViewport(x, y, width, height);

    float scale = mat_viewportscale.GetFloat();
    if (scale == 0.0f) scale = 1.0f;
    m_View.x = x;
    m_View.y = y;
    m_View.width = static_cast<int32_t>(static_cast<float>(width) * scale);
    m_View.height = static_cast<int32_t>(static_cast<float>(height) * scale);
    m_View.aspectRatio =
        m_View.height != 0 ? static_cast<float>(m_View.width) / static_cast<float>(m_View.height) : 1.0f;

    int32_t clearFlags = gl_clear.GetInt() ? VIEW_CLEAR_COLOR | VIEW_CLEAR_DEPTH : VIEW_CLEAR_DEPTH;
    bool drawViewModel = ViewClient().DrawsViewModel();

    if (cl_leveloverview.GetFloat() > 0.0f) {
        SetUpOverView();
        clearFlags |= VIEW_CLEAR_COLOR;
        drawViewModel = false;
    }
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer(); player && !player->m_Local.m_bDrawViewmodel)
        drawViewModel = false;

    // The game systems' pre- and post-render run around each scene drawn
    // (the sky box's and the main one), not around the frame.
    if (g_pRenderView) g_pRenderView->SetMainView(m_View.origin, m_View.angles);
    DrawMainView(m_View, clearFlags, drawViewModel);

    ViewClient().FinishRender();
    if (g_pEngineClient) g_pEngineClient->FrameEnd();

    // Panels drawn over everything, in a 2-D view of the whole rectangle.
    ViewSetup flat;
    flat.x = x;
    flat.y = y;
    flat.width = width;
    flat.height = height;
    if (g_pRenderView) {
        Plane frustum[kFrustumPlanes];
        g_pRenderView->Push2DView(flat, 0, nullptr, frustum);
        g_pRenderView->PaintPanels(kPanelSetAfterFrame);
        g_pRenderView->PopView(frustum);
    }
}

void CViewRender::DrawFullView(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) {
    // 1. The view, the render target to come back to, the notices.
    m_CurrentView.CopyFrom(view);
    ITexture* savedTarget = materials ? materials->GetRenderTarget() : nullptr;
    if (g_pClientShadowMgr) g_pClientShadowMgr->AdvanceAtlasFrame();
    if (g_pRenderView) g_pRenderView->BeginScene();
    if (materials) materials->BeginFrame();

    // 2. The push clears colour and depth together when colour is asked
    // for; otherwise it clears nothing and the depth clear goes on to the
    // passes below.
    clearFlags &= ~VIEW_CLEAR_DEPTH;
    if (clearFlags & VIEW_CLEAR_COLOR) clearFlags |= VIEW_CLEAR_DEPTH;
    const bool floatHdr = HdrType() == HDR_TYPE_FLOAT;
    if (g_pRenderView)
        g_pRenderView->Push3DView(m_CurrentView, clearFlags, floatHdr,
                                  floatHdr ? RenderTarget_FullFrame(0) : nullptr, m_Frustum);
    clearFlags ^= VIEW_CLEAR_DEPTH;
    if (clearFlags & VIEW_CLEAR_COLOR) clearFlags &= ~(VIEW_CLEAR_COLOR | VIEW_CLEAR_STENCIL);

    // 3. The 3-D sky box.
    bool skyVisible = false;
    const bool drewSkybox = Draw3dSkybox(m_CurrentView, clearFlags, skyVisible);

    // 4. An eye inside solid geometry sees nothing the world would paint over.
    if (!(clearFlags & VIEW_CLEAR_COLOR) && g_pEngineTrace &&
        (g_pEngineTrace->GetPointContents(m_CurrentView.origin, nullptr) & kContentsSolid))
        clearFlags |= VIEW_CLEAR_COLOR;

    // 5. The scene.
    DrawScene(drewSkybox, skyVisible, m_CurrentView, clearFlags, VIEW_MAIN,
              (drawFlags & RENDERVIEW_DRAWVIEWMODEL) != 0, 0);

    // 6. The scene left the current-view records invalid.
    View_SetCurrentViewValid(true);
    if (g_pEngineClient) g_pEngineClient->SceneDone();
    if (materials) materials->FogMode(0);
    if (g_pRenderView) {
        g_pRenderView->EndScene();
        g_pRenderView->FinishScene();
    }

    // 7, 8. Voice icons, view models.
    DrawVoiceIcons();
    if (drawFlags & RENDERVIEW_DRAWVIEWMODEL) DrawViewModelPass(m_CurrentView, true);
    // Effects drawn by hand (the player's muzzle flashes) are in no leaf
    // list; without this pass they would never be seen.
    ParticleMgr()->DrawManualEffects();

    // 9. Pixel-visibility query sets nobody asked about this frame go back.
    PixelVis_SweepUnused();

    // 10. Screen fade.
    {
        uint8_t colour[4] = {};
        bool modulate = false;
        if (vieweffects)
            vieweffects->GetFadeParams(m_CurrentView.context, &colour[0], &colour[1], &colour[2], &colour[3],
                                       &modulate);
        SmokeFogOverlay_Draw();
        if (g_pRenderView)
            g_pRenderView->DrawFullScreenQuad(
                colour, modulate ? m_ModulateSingleColor.Get() : m_TranslucentSingleColor.Get());
    }

    // 11. Screen overlay.
    DrawScreenOverlay(m_CurrentView.x, m_CurrentView.y, m_CurrentView.width, m_CurrentView.height);

    // 12. HDR post-processing.
    if (g_pEngineClient) g_pEngineClient->PostProcessBegin();
    if (building_cubemaps.GetInt() == 0 && m_CurrentView.doBloomAndToneMapping)
        View_DoPostProcessing(m_CurrentView.x, m_CurrentView.y, m_CurrentView.width, m_CurrentView.height);

    // 13. Screen-space effects, unless the engine draws them.
    bool engineDrawsEffects = false;
    if (g_pEngineClient) {
        g_pEngineClient->ScreenEffectsRect(m_CurrentView.x, m_CurrentView.y, m_CurrentView.width,
                                           m_CurrentView.height);
        engineDrawsEffects = g_pEngineClient->SkipsScreenEffects();
    }
    if (!engineDrawsEffects && g_pScreenSpaceEffects)
        g_pScreenSpaceEffects->RenderAllEffects(m_CurrentView.x, m_CurrentView.y, m_CurrentView.width,
                                                m_CurrentView.height);

    // 14. Integer HDR leaves the tone-map scale neutral for what follows.
    if (HdrType() == HDR_TYPE_INTEGER && materials)
        materials->SetToneMappingScaleLinear(Vector(1.0f, 1.0f, 1.0f));

    // 15. Pop, back to the render target of the caller.
    if (g_pRenderView) g_pRenderView->PopView(m_Frustum);
    if (materials) materials->SetRenderTarget(savedTarget);

    // 16. A queued overlay view draws once, inside this frame.
    if (m_bOverlayPending) {
        ViewSetup saved;
        saved.CopyFrom(m_CurrentView);
        ViewSetup overlay;
        overlay.CopyFrom(m_OverlayViewSetup);
        overlay.fov = View_ScaleFOVByAspect(overlay.fov, overlay.aspectRatio * 0.75f);
        m_bOverlayPending = false;
        DrawFullView(overlay, m_nOverlayClearFlags, m_nOverlayDrawFlags);
        m_CurrentView.CopyFrom(saved);
    }

    // 17. The 2-D part of the view.
    Plane flatFrustum[kFrustumPlanes];
    if (g_pRenderView) g_pRenderView->Push2DView(m_CurrentView, 0, nullptr, flatFrustum);
    PreFullViewHook(m_CurrentView);

    // 18. The heads-up display.
    if (drawFlags & RENDERVIEW_DRAWHUD) {
        PROFILE_SCOPE("Tessel_DrawHud", "TESSEL");
        PausedImagePanel_Update();
        if (g_pEngineTessel) {
            tessel::IPanelService* panels = tessel::GetPanelService();
            for (int32_t root : {kRootPanelInGame, kRootPanelGameUi}) {
                const uint32_t panel = g_pEngineTessel->GetPanel(root);
                if (!panel || !panels) continue;
                panels->SetPos(panel, m_CurrentView.x, m_CurrentView.y);
                panels->SetSize(panel, m_CurrentView.width, m_CurrentView.height);
            }
        }
        View_SetCurrentViewValid(true);
        if (g_pRenderView) g_pRenderView->PaintPanels(kPanelSetInGame);
        View_SetCurrentViewValid(false);
        ViewClient().PostRenderGui();
        if (materials) materials->Flush(false);
    }

    // 19. Debug overlays.
    DrawDebugOverlays(m_CurrentView);

    // 20. Covert LOD transitions follow how fast the view turns.
    DrawCovertTransitions(m_CurrentView);

    // 21.
    PostFullViewHook(m_CurrentView);
    ++m_nFrameCount;
    View_SetCurrentViewValid(false);

    // 22. Overdraw test.
    if (cl_overdraw_test.GetInt()) {
        SmokeFogOverlay_SetForcedAlpha(kOverdrawAlpha);
        for (int32_t i = 0; i < kOverdrawPasses; ++i) SmokeFogOverlay_Draw();
        SmokeFogOverlay_SetForcedAlpha(0.0f);
    }

    // 23.
    if (g_pRenderView) g_pRenderView->PopView(flatFrustum);
}

void CViewRender::DrawCovertTransitions(const ViewSetup& view) {
    m_AngleHistory[m_nAngleHistoryIndex] = view.angles;
    m_nAngleHistoryIndex = (m_nAngleHistoryIndex + 1) % kAngleHistory;
    float total = 0.0f;
    for (int32_t i = 0; i < kAngleHistory; ++i) {
        const QAngle& a = m_AngleHistory[i];
        const QAngle& b = m_AngleHistory[(i + 1) % kAngleHistory];
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        total += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    r_DoCovertTransitions.SetIntValue(total * 0.125f > r_TransitionSensitivity.GetFloat() ? 1 : 0);
}

// ---- Screen overlay and voice icons ------------------------------------------------

void CViewRender::DrawScreenOverlay(int32_t x, int32_t y, int32_t width, int32_t height) {
    PROFILE_SCOPE("DrawScreenOverlay", BUDGETGROUP_WORLD_RENDERING);
    IMaterial* overlay = m_ScreenOverlayMaterial.Get();
    if (!overlay) return;
    if (overlay->NeedsFullFrameBufferTexture()) {
        View_DrawMaterialOverFullFrame(overlay, x, y, width, height);
    } else if (overlay->NeedsPowerOfTwoFrameBufferTexture()) {
        UpdateRefractTexture(x, y, width, height);
        ITexture* texture = RenderTarget_PowerOfTwoFrame();
        const int32_t tw = texture ? texture->GetActualWidth() : width;
        const int32_t th = texture ? texture->GetActualHeight() : height;
        if (materials)
            materials->DrawScreenSpaceRectangle(overlay, x, y, width, height, 0.0f, 0.0f,
                                                static_cast<float>(tw - 1), static_cast<float>(th - 1), tw,
                                                th);
    } else if (g_pRenderView) {
        const uint8_t white[4] = {255, 255, 255, 255};
        g_pRenderView->DrawFullScreenQuad(white, overlay);
    }
}

void CViewRender::DrawVoiceIcons() {
    PROFILE_SCOPE("DrawVoiceIcons", BUDGETGROUP_WORLD_RENDERING);
    if (CVoiceStatus* voice = Get_VoiceStatus()) voice->DrawSpeakerIcons();
}
