// The view renderer: computes the main view once a frame and draws every
// view of it. The module-wide `view` points at the game's renderer.
#pragma once
#include <cstdint>

#include "lattice/materialref.h"
#include "math/mathlib.h"
#include "math/vector.h"
#include "engine/enginerender.h"
#include "render/viewsetup.h"
#include "render/viewvectors.h"

class ConVar;
class IMaterial;
struct CRenderList;
struct ViewPassStore;

// Clear flags handed down the frame.
constexpr int32_t VIEW_CLEAR_COLOR = 0x1;
constexpr int32_t VIEW_CLEAR_DEPTH = 0x2;
constexpr int32_t VIEW_CLEAR_STENCIL = 0x4;
// Draw flags of a full view.
constexpr int32_t RENDERVIEW_DRAWVIEWMODEL = 0x1;
constexpr int32_t RENDERVIEW_DRAWHUD = 0x2;
// View ids of the passes.
constexpr int32_t VIEW_MAIN = 0;
constexpr int32_t VIEW_3DSKY = 1;
constexpr int32_t VIEW_REFLECTION = 3;
constexpr int32_t VIEW_REFRACTION = 4;
constexpr int32_t VIEW_INTERSECTION = -1;  // the extra under-water pass where the eye meets the water

// Flags of one world-and-entities pass; while the pass runs they are also
// the renderer's current draw flags.
constexpr int32_t DF_RENDER_REFRACTION = 0x1;
constexpr int32_t DF_RENDER_REFLECTION = 0x2;
constexpr int32_t DF_CLIP_Z = 0x4;
constexpr int32_t DF_CLIP_BELOW = 0x8;
constexpr int32_t DF_RENDER_UNDERWATER = 0x10;
constexpr int32_t DF_RENDER_ABOVEWATER = 0x20;
constexpr int32_t DF_RENDER_WATER = 0x40;
constexpr int32_t DF_CLEARDEPTH = 0x100;
constexpr int32_t DF_BUILDWORLDLISTS = 0x400;
constexpr int32_t DF_DRAWSKYBOX = 0x800;
constexpr int32_t DF_FUDGE_UP = 0x1000;
constexpr int32_t DF_DRAW_ENTITITES = 0x2000;
constexpr int32_t DF_CLEARCOLOR = 0x4000;
constexpr int32_t DF_SHADOW_DEPTH_MAP = 0x8000;
constexpr int32_t DF_RENDER_PSEUDO_TRANSLUCENT_WATER = 0x40000;
constexpr int32_t DF_FIRST_WORLD_LIST = 0x80000;

// What the water in sight asks of the frame.
struct WaterRenderInfo {
    bool cheapWater = true;
    bool reflect = false;
    bool refract = false;
    bool reflectEntities = false;
    bool drawWaterSurface = false;
    bool opaqueWater = true;
};

// Chooses how the water of the intersection is drawn.
void ChooseWaterPath(const WaterIntersectionInfo& info, WaterRenderInfo& out);

// A world list narrowed to the leaves under or above the water; each leaf
// keeps its place in the full list (null: the places are the same).
struct FilteredWorldList {
    WorldListInfo list;
    const WorldListInfo* full = nullptr;  // the list it was narrowed from
    const uint16_t* fullIndex = nullptr;
    int32_t FullIndex(int32_t i) const { return fullIndex ? fullIndex[i] : i; }
};

// At most this many extra visibility origins a frame; more are ignored.
constexpr int32_t kMaxExtraVisOrigins = 32;
// Planes of the view frustum the engine fills when a view is pushed.
constexpr int32_t kFrustumPlanes = 6;
// Full frames whose view angles decide the covert LOD transitions.
constexpr int32_t kAngleHistory = 8;

class IViewRender {
public:
    virtual void Init() = 0;
    virtual void LevelInit() = 0;
    virtual void LevelShutdown() = 0;
    virtual void Shutdown() = 0;
    // This frame's main view (render start).
    virtual void PrepareFrameView() = 0;
    virtual void Render(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void DrawMainView(const ViewSetup& view, int32_t clearFlags, bool drawViewModel) = 0;
    virtual int32_t GetCurrentDrawFlags() = 0;
    virtual void BeginPitchDrift() = 0;
    virtual void EndPitchDrift() = 0;
    virtual const Plane* GetViewFrustum() = 0;
    virtual bool AllowBrushModels() = 0;
    virtual const ViewSetup* GetMainView() = 0;
    virtual const ViewSetup* GetCurrentView() = 0;
    virtual void AddExtraVisOrigin(const Vector& origin) = 0;
    virtual void SetSkipVis() = 0;
    virtual void SetForcedWorldListRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void SetForcedViewLeaf(int32_t leaf) = 0;
    virtual int32_t GetFrameCount() = 0;
    virtual int32_t GetWorldListBuildCount() = 0;
    virtual void SetCheapWaterStart(float distance) = 0;
    virtual void SetCheapWaterEnd(float distance) = 0;
    virtual void GetCheapWaterRange(float& start, float& end) = 0;
    virtual void StepPitchDrift() = 0;
    virtual void SetOverlayMaterial(IMaterial* material) = 0;
    virtual IMaterial* GetOverlayMaterial() = 0;
    virtual void WriteSaveGameThumbnail(const char* fileName) = 0;
    virtual void WriteScreenshot(const char* fileName, int32_t width, int32_t height) = 0;
    virtual void DrawFullView(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) = 0;
    virtual void QueueOverlayView(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) = 0;
    virtual float GetNearZ() = 0;
    virtual float GetFarZ() = 0;
    // Either pointer may be null.
    virtual void GetScreenSizeFadeRange(float* minSize, float* maxSize) = 0;
    virtual ~IViewRender() = default;
    virtual void DrawVoiceIcons() = 0;
    virtual void PreFullViewHook(const ViewSetup& view) = 0;
    virtual void PostFullViewHook(const ViewSetup& view) = 0;
    virtual void DrawScreenOverlay(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    // Other code's names for the operations above.
    void ComputeFrameView() { PrepareFrameView(); }
    const ViewSetup* GetPlayerViewSetup() { return GetMainView(); }
    void DrawView(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) {
        DrawFullView(view, clearFlags, drawFlags);
    }
};

class CViewRender : public IViewRender {
public:
    CViewRender();
    ~CViewRender() override;

    void Init() override;
    void LevelInit() override;
    void LevelShutdown() override;
    void Shutdown() override;
    void PrepareFrameView() override;
    void Render(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void DrawMainView(const ViewSetup& view, int32_t clearFlags, bool drawViewModel) override;
    int32_t GetCurrentDrawFlags() override { return m_nCurrentDrawFlags; }
    void BeginPitchDrift() override;
    void EndPitchDrift() override;
    const Plane* GetViewFrustum() override { return m_Frustum; }
    bool AllowBrushModels() override;
    const ViewSetup* GetMainView() override { return &m_View; }
    const ViewSetup* GetCurrentView() override { return &m_CurrentView; }
    void AddExtraVisOrigin(const Vector& origin) override;
    void SetSkipVis() override { m_bSkipVis = true; }
    void SetForcedWorldListRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetForcedViewLeaf(int32_t leaf) override { m_nForcedViewLeaf = leaf; }
    int32_t GetFrameCount() override { return m_nFrameCount; }
    int32_t GetWorldListBuildCount() override { return m_nWorldListBuildCount; }
    void SetCheapWaterStart(float distance) override { m_flCheapWaterStartDistance = distance; }
    void SetCheapWaterEnd(float distance) override { m_flCheapWaterEndDistance = distance; }
    void GetCheapWaterRange(float& start, float& end) override {
        start = m_flCheapWaterStartDistance;
        end = m_flCheapWaterEndDistance;
    }
    void StepPitchDrift() override;
    void SetOverlayMaterial(IMaterial* material) override;
    IMaterial* GetOverlayMaterial() override { return m_ScreenOverlayMaterial.Get(); }
    void WriteSaveGameThumbnail(const char* fileName) override;
    void WriteScreenshot(const char* fileName, int32_t width, int32_t height) override;
    void DrawFullView(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) override;
    void QueueOverlayView(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) override;
    float GetNearZ() override { return 7.0f; }
    float GetFarZ() override;
    void GetScreenSizeFadeRange(float* minSize, float* maxSize) override;
    void DrawVoiceIcons() override;
    void PreFullViewHook(const ViewSetup&) override {}
    void PostFullViewHook(const ViewSetup&) override {}
    void DrawScreenOverlay(int32_t x, int32_t y, int32_t width, int32_t height) override;

    // What the scene and world passes read (tests too).
    int32_t ExtraVisOriginCount() const { return m_nNumExtraVisOrigins; }
    bool HasExtraVisOrigins() const { return m_bExtraVisOrigins; }
    bool SkipsVis() const { return m_bSkipVis; }
    int32_t ForcedViewLeaf() const { return m_nForcedViewLeaf; }
    bool HasForcedWorldListRect() const { return m_bForcedWorldListRect; }
    bool OverlayViewPending() const { return m_bOverlayPending; }
    bool PitchDriftStopped() const { return m_bNoPitchDrift; }
    float PitchDriftSpeed() const { return m_flPitchDriftSpeed; }

protected:
    // The frame's passes that other parts of the view code fill in; a
    // renderer may replace them.
    // Draws the 3-D sky box when one is visible; may add clear flags.
    // Returns whether it drew, and whether the sky is visible at all.
    virtual bool Draw3dSkybox(const ViewSetup& view, int32_t& clearFlags, bool& skyVisible);
    virtual void DrawScene(bool drewSkybox, bool skyVisible, const ViewSetup& view, int32_t clearFlags,
                           int32_t viewId, bool drawViewModel, int32_t baseDrawFlags);
    virtual void DrawViewModelPass(const ViewSetup& view, bool drawViewModel);

public:
    // ---- Render lists and passes (viewlists.cpp) ----
    // The engine's visible leaves of the view (null: no view) and, with
    // drawEntities, shadows, static-prop fades and detail lists for them.
    void BuildWorldRenderLists(const ViewSetup* view, WorldListInfo& worldList, int32_t worldListFlags,
                               bool drawEntities, int32_t forcedLeaf);
    // The renderables of the world list's leaves, translucent ones sorted
    // nearest first within each leaf.
    void BuildEntityDrawLists(const ViewSetup* view, const WorldListInfo& worldList, CRenderList& renderList);
    void DrawWorld(const WorldListInfo& worldList, const CRenderList& renderList, int32_t passFlags,
                   float clipOffset);
    void DrawOpaqueEntities(const WorldListInfo& worldList, const CRenderList& renderList);
    // `list` is what the pass drew of the world (see FilterWorldListByWater).
    void DrawTranslucentEntities(const FilteredWorldList& list, const CRenderList& renderList,
                                 int32_t passFlags, bool inSkybox);
    // Translucent surfaces of leaves `from` down to `to` of the list.
    void DrawTranslucentWorldInLeaves(int32_t from, int32_t to, const FilteredWorldList& list, int32_t flags);
    // The leaves of the list the pass draws by its water bits; the result's
    // store is the renderer's and lives until the next call.
    FilteredWorldList FilterWorldListByWater(const WorldListInfo& worldList, int32_t passFlags);
    bool ShouldDrawViewModels(bool drawViewModel);

    // ---- Scene and water (viewscene.cpp) ----
    void DrawWorldAndEntityPassByWater(bool drawSkybox, const ViewSetup& view, int32_t clearFlags);
    // One pass of the world and its renderables; every water path is made
    // of these. A renderer may watch or replace it.
    virtual void DrawWorldAndEntityPass(const ViewSetup& view, WorldListInfo& worldList, CRenderList& renderList,
                                        float waterHeight, int32_t flags, int32_t viewId, float clipOffset,
                                        int32_t forcedLeaf);
    void SetupFog();
    void SetupSkyboxFog();
    int32_t RenderListBuildCount() const { return m_nRenderListBuildCount; }

protected:
    // The store the passes build their lists in, made on first use.
    ViewPassStore& PassStore();
    void DrawOpaqueRenderable(IClientRenderable* renderable, bool twoPass);
    void DrawTranslucentRenderable(IClientRenderable* renderable, bool twoPass);
    void DrawTranslucentWorldAndDetailPropsInLeaves(int32_t from, int32_t to, const FilteredWorldList& list,
                                                    int32_t flags, int32_t& detailCount);
    void DrawCollectedDetailProps(int32_t& detailCount);
    void DrawNoReflectionPath(const ViewSetup& view, int32_t clearFlags, const WaterIntersectionInfo& water,
                              const WaterRenderInfo& info, bool drawSkybox);
    void DrawEyeAboveWaterPath(const ViewSetup& view, const WaterIntersectionInfo& water,
                               const WaterRenderInfo& info, bool drawSkybox, int32_t forcedLeaf);
    void DrawEyeUnderWaterPath(const ViewSetup& view, const WaterIntersectionInfo& water,
                               const WaterRenderInfo& info, bool drawSkybox);
    bool IntersectsWater(const ViewSetup& view, const WaterIntersectionInfo& water);
    // Top-down orthographic overview at "cl_leveloverview" scale.
    void SetUpOverView();
    void DrawCovertTransitions(const ViewSetup& view);
    // The developer overlays the console variables switch on (viewdebug.cpp).
    void DrawDebugOverlays(const ViewSetup& view);

    int32_t m_nCurrentDrawFlags = 0;
    int32_t m_nBaseDrawFlags = 0;
    ViewSetup m_View;         // the main view
    ViewSetup m_CurrentView;  // the view DrawFullView draws now
    bool m_bSkipVis = false;
    bool m_bExtraVisOrigins = false;
    int32_t m_nNumExtraVisOrigins = 0;
    Vector m_vecExtraVisOrigins[kMaxExtraVisOrigins];
    int32_t m_ForcedWorldListRect[4] = {};
    bool m_bForcedWorldListRect = false;
    int32_t m_nForcedViewLeaf = -1;
    Plane m_Frustum[kFrustumPlanes];
    // Pitch drift.
    float m_flPitchDriftSpeed = 0.0f;  // degrees/s
    bool m_bNoPitchDrift = false;
    float m_flDriftMoveTime = 0.0f;  // seconds of forward movement so far
    double m_dLastPitchStop = 0.0;   // engine time of the last stop
    QAngle m_AngleHistory[kAngleHistory];
    int32_t m_nAngleHistoryIndex = 0;
    int32_t m_nFrameCount = 0;
    int32_t m_nWorldListBuildCount = 0;
    int32_t m_nRenderListBuildCount = 0;
    ConVar* m_pDrawEntities = nullptr;         // "r_drawentities"; null counts as on
    ConVar* m_pDrawBrushModels = nullptr;      // "r_drawbrushmodels"; null counts as on
    CMaterialRef m_TranslucentSingleColor;     // fades drawn over the screen
    CMaterialRef m_ModulateSingleColor;        // fades that multiply it
    CMaterialRef m_ScreenOverlayMaterial;      // empty: no overlay
    float m_flCheapWaterStartDistance = 0.0f;  // units
    float m_flCheapWaterEndDistance = 0.1f;
    ViewSetup m_OverlayViewSetup;
    int32_t m_nOverlayClearFlags = 0;
    int32_t m_nOverlayDrawFlags = 0;
    bool m_bOverlayPending = false;
    ViewPassStore* m_pPassStore = nullptr;  // owned; see PassStore
};

extern IViewRender* view;

// Keyboard, mouse and joystick look stop the pitch drift.
void View_StopPitchRecentring();
// The player's own view steps the pitch drift once a frame.
void View_DriftPitch();

// ---- Fog (viewfog.cpp) ----
bool View_FogEnabled();
// Colour components 0..1.
void View_FogColor(float* rgb);
float View_FogStart();
float View_FogEnd();
float View_SkyFogStart();
float View_SkyFogEnd();
void View_SkyFogColor(float* rgb);

// Resets the tone-mapping scale (1.0 at level start).
void View_ResetToneMapping(float scale);

// Above 0: the top-down overview at this scale, which draws everything
// unfaded.
extern ConVar cl_leveloverview;
extern ConVar mat_viewportscale;
extern ConVar r_farz;
extern ConVar r_mapextents;
extern ConVar gl_clear;
extern ConVar cl_demoviewoverride;
extern ConVar r_DoCovertTransitions;
extern ConVar r_TransitionSensitivity;
extern ConVar cl_overdraw_test;
