// The engine's world as far as the leaf system asks about it: a regular grid
// of box leaves, each in an area, with the leaves the view sees, a box that
// stands for the view frustum, per-area portal boxes and occluder boxes.
//
// The view box stands for the frustum: a box is culled when it lies wholly
// outside it. Seen through an area's portals, a box must touch the view box
// and, when that area has a portal box, the portal box too. A box is
// occluded when it lies wholly inside one occluder box. The area of a set of
// leaves is the area they share, or -1 when they differ (or the set is
// empty).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/enginerender.h"
#include "engine/spatialquery.h"
#include "math/mathlib.h"
#include "math/matrix4x4.h"
#include "math/vector.h"
#include "render/viewsetup.h"

namespace host {

class LeafWorld final : public ISpatialQuery {
public:
    // nx * ny * nz leaves of `leafSize` each, the first with its minimum
    // corner at `origin`. Leaf x + nx * (y + ny * z) is the one at grid cell
    // (x, y, z). Every leaf starts in area 0 and visible; the view box, the
    // portal boxes and the occluders are cleared.
    void BuildGrid(const Vector& origin, const Vector& leafSize, int32_t nx, int32_t ny, int32_t nz);
    // No world: no leaves.
    void Clear();

    int32_t LeafCount() const { return m_nx * m_ny * m_nz; }
    int32_t LeafIndex(int32_t x, int32_t y, int32_t z) const { return x + m_nx * (y + m_ny * z); }
    // -1 outside the grid.
    int32_t LeafAt(const Vector& point) const;
    void GetLeafBounds(int32_t leaf, Vector& mins, Vector& maxs) const;
    // Every leaf the box touches (touching faces count), ascending.
    std::vector<int32_t> LeavesInBox(const Vector& mins, const Vector& maxs) const;

    void SetLeafArea(int32_t leaf, int32_t area);
    int32_t LeafArea(int32_t leaf) const;
    int32_t AreaOfLeaves(const int32_t* leaves, int32_t count) const;

    // The leaves the view sees, in the order the engine hands them to the
    // view renderer.
    void SetVisibleLeaves(const std::vector<int32_t>& leaves);
    void SetAllLeavesVisible();
    const std::vector<uint16_t>& VisibleLeaves() const { return m_visibleList; }
    bool IsLeafVisible(int32_t leaf) const;
    bool AnyLeafVisible(const int32_t* leaves, int32_t count) const;

    void SetViewBox(const Vector& mins, const Vector& maxs);
    void ClearViewBox() { m_hasViewBox = false; }
    bool CullBox(const Vector& mins, const Vector& maxs) const;
    void SetAreaPortal(int32_t area, const Vector& mins, const Vector& maxs);
    bool BoxTouchesAreaFrustum(const Vector& mins, const Vector& maxs, int32_t area) const;
    void AddOccluder(const Vector& mins, const Vector& maxs);
    bool IsOccluded(const Vector& mins, const Vector& maxs) const;

    // A leaf number reported after the real ones by every enumeration (as
    // a broken map could); -1: none.
    void SetBogusLeaf(int32_t leaf) { m_bogusLeaf = leaf; }

    // ISpatialQuery
    bool EnumerateLeavesInBox(const Vector& mins, const Vector& maxs, ISpatialLeafEnumerator* visitor,
                              int32_t context) override;
    bool EnumerateLeavesAlongRay(const RaySweep& ray, ISpatialLeafEnumerator* visitor,
                                 int32_t context) override;
    // The leaves whose box comes within `radius` of the centre, in leaf order.
    bool EnumerateLeavesInSphere(const Vector& center, float radius, ISpatialLeafEnumerator* visitor,
                                 int32_t context) override;
    int32_t SphereQueries() const { return m_sphereQueries; }

    int32_t BoxQueries() const { return m_boxQueries; }
    int32_t RayQueries() const { return m_rayQueries; }

private:
    struct Box {
        Vector mins, maxs;
    };
    struct CellRange {
        int32_t lo[3];
        int32_t hi[3];
        bool empty;
    };
    CellRange CellsTouching(const Vector& mins, const Vector& maxs) const;
    bool ValidLeaf(int32_t leaf) const { return leaf >= 0 && leaf < LeafCount(); }

    Vector m_origin;
    Vector m_leafSize;
    int32_t m_nx = 0, m_ny = 0, m_nz = 0;
    // Per axis, the faces of each cell, worked out once per grid: the
    // queries read a leaf's box from these instead of dividing its number.
    std::vector<float> m_cellMins[3];
    std::vector<float> m_cellMaxs[3];
    // Per axis, for the cells a ray query spans: the fractions of the
    // segment at which it enters and leaves the cell's slab. Sized with the
    // grid, so a query allocates nothing.
    struct SlabSpan {
        float enter;
        float leave;
    };
    std::vector<SlabSpan> m_raySpans[3];
    std::vector<int32_t> m_areas;
    std::vector<uint8_t> m_visible;
    std::vector<uint16_t> m_visibleList;
    bool m_hasViewBox = false;
    Box m_viewBox;
    std::vector<int32_t> m_portalAreas;
    std::vector<Box> m_portals;
    std::vector<Box> m_occluders;
    int32_t m_bogusLeaf = -1;
    int32_t m_boxQueries = 0;
    int32_t m_rayQueries = 0;
    int32_t m_sphereQueries = 0;
};

// Answers which leaves are visible from an attached leaf world (none
// without one).
class FakeRenderView final : public IVRenderView {
public:
    bool AreAnyLeavesVisible(const int32_t* leaves, int32_t count) override;
    // What the host set; 0 at first.
    int32_t GetViewEntityIndex() override { return m_viewEntity; }
    // Recorded, not drawn. While a brush-surface renderer is installed it is
    // called once for each surface of the model, in surface order.
    void DrawBrushModel(IClientEntity* baseentity, model_t* model, const Vector& origin, const QAngle& angles,
                        bool sort) override;

    struct BrushDraw {
        IClientEntity* entity = nullptr;  // not owned
        const model_t* model = nullptr;
        Vector origin;
        QAngle angles;
        bool sort = false;
        float blend = 1.0f;  // the blend set when the draw came
        // Surfaces handed to the installed renderer, and how many of them
        // it asked the engine to draw as well.
        int32_t rendererSurfaces = 0;
        int32_t engineDrawnSurfaces = 0;
    };

    void InstallBrushSurfaceRenderer(IBrushSurfaceRenderer* renderer) override {
        m_surfaceRenderer = renderer;
        ++m_rendererInstalls;
    }
    void RemoveBrushSurfaceRenderer() override {
        m_surfaceRenderer = nullptr;
        ++m_rendererRemovals;
    }
    IBrushSurfaceRenderer* SurfaceRenderer() const { return m_surfaceRenderer; }
    int32_t RendererInstalls() const { return m_rendererInstalls; }
    int32_t RendererRemovals() const { return m_rendererRemovals; }

    void AttachLeafWorld(const LeafWorld* world) { m_world = world; }
    // AreAnyLeavesVisible calls.
    int32_t Calls() const { return m_calls; }
    void SetViewEntityIndex(int32_t index) { m_viewEntity = index; }
    const std::vector<BrushDraw>& BrushDraws() const { return m_brushDraws; }
    void ClearBrushDraws() { m_brushDraws.clear(); }

    // The last area state the client set, kept whole.
    void SetAreaState(const uint8_t* areaBits, const uint8_t* areaPortalBits) override {
        if (areaBits) std::memcpy(m_areaBits, areaBits, sizeof m_areaBits);
        if (areaPortalBits) std::memcpy(m_areaPortalBits, areaPortalBits, sizeof m_areaPortalBits);
        ++m_areaStateCalls;
    }
    const uint8_t* AreaBits() const { return m_areaBits; }
    const uint8_t* AreaPortalBits() const { return m_areaPortalBits; }
    int32_t AreaStateCalls() const { return m_areaStateCalls; }

    // ---- Blend and colour modulation: the last values set, recorded ----
    void SetBlend(float blend) override {
        m_blend = blend;
        ++m_blendCalls;
    }
    void SetColorModulation(const float* rgb) override {
        if (rgb) std::memcpy(m_colorModulation, rgb, sizeof m_colorModulation);
        ++m_colorModulationCalls;
    }
    // Brush shadow pictures drawn, in order; reserved up front and capped
    // like the model renderer's shadow record.
    static constexpr size_t kShadowDrawCapacity = 1024;
    void DrawBrushModelShadow(IClientRenderable* renderable) override {
        if (m_brushShadowDraws.capacity() < kShadowDrawCapacity)
            m_brushShadowDraws.reserve(kShadowDrawCapacity);
        if (m_brushShadowDraws.size() < kShadowDrawCapacity) m_brushShadowDraws.push_back(renderable);
        ++m_brushShadowDrawCount;
    }
    const std::vector<IClientRenderable*>& BrushShadowDraws() const { return m_brushShadowDraws; }
    int32_t BrushShadowDrawCount() const { return m_brushShadowDrawCount; }
    void ClearBrushShadowDraws() {
        m_brushShadowDraws.clear();
        m_brushShadowDrawCount = 0;
    }
    float GetBlend() override { return m_blend; }
    float Blend() const { return m_blend; }
    const float* ColorModulation() const { return m_colorModulation; }
    int32_t BlendCalls() const { return m_blendCalls; }
    int32_t ColorModulationCalls() const { return m_colorModulationCalls; }

    // ---- View frame (viewframe.cpp) ----
    // A 3-D push keeps the view, fills the six frustum planes (near, far,
    // left, right, top, bottom; normals point inwards) and makes the view's
    // world-to-screen matrix current; a 2-D push keeps its rectangle. Every
    // call goes to the attached frame log in short form.
    void Push3DView(const ViewSetup& view, int32_t clearFlags, bool drawToHDRTarget, ITexture* target,
                    Plane* frustum) override;
    void Push2DView(const ViewSetup& view, int32_t flags, ITexture* target, Plane* frustum) override;
    // A pop of an empty stack is counted, not applied.
    void PopView(Plane* frustum) override;
    void SetMainView(const Vector& origin, const QAngle& angles) override;
    void DrawFullScreenQuad(const uint8_t* rgba, IMaterial* material) override;
    void PaintPanels(int32_t panelSet) override;
    void BeginScene() override;
    void EndScene() override;
    void FinishScene() override;

    void AttachFrameLog(std::vector<std::string>* log) { m_frameLog = log; }
    // Views pushed and not popped yet.
    int32_t ViewDepth() const { return static_cast<int32_t>(m_viewStack.size()); }
    // The innermost view when it is a 2-D one: what is drawn now lands on
    // the screen flat, in pixels. False inside a 3-D view or outside views.
    bool Top2DView(ViewSetup& out) const {
        if (m_viewStack.empty() || !m_viewIs2D.back()) return false;
        out = m_viewStack.back();
        return true;
    }
    int32_t ViewUnderflows() const { return m_viewUnderflows; }
    // The last 3-D view pushed, as pushed, with its clear flags.
    const ViewSetup& Last3DView() const { return m_last3D; }
    int32_t Last3DClearFlags() const { return m_last3DClear; }
    int32_t Pushes3D() const { return m_pushes3D; }
    // World to screen (-1..1, w the depth along the view) of the last 3-D
    // view; identity before one.
    const Matrix4x4& WorldToScreen() const { return m_worldToScreen; }
    const Vector& MainViewOrigin() const { return m_mainOrigin; }
    const QAngle& MainViewAngles() const { return m_mainAngles; }
    struct FullScreenQuad {
        uint8_t rgba[4] = {};
        const IMaterial* material = nullptr;  // not owned
    };
    const std::vector<FullScreenQuad>& FullScreenQuads() const { return m_quads; }
    void ClearFullScreenQuads() { m_quads.clear(); }
    // Drops what was recorded for tests: brush and brush-shadow draws,
    // full-screen quads, translucent and world draws and touched lights.
    // The views pushed, the world and the settings stay.
    void Forget();
    // True when none of what Forget drops is held.
    bool HoldsNothing() const;

private:
    IBrushSurfaceRenderer* m_surfaceRenderer = nullptr;  // not owned
    int32_t m_rendererInstalls = 0;
    int32_t m_rendererRemovals = 0;
    float m_blend = 1.0f;
    float m_colorModulation[3] = {1.0f, 1.0f, 1.0f};
    int32_t m_blendCalls = 0;
    int32_t m_colorModulationCalls = 0;
    uint8_t m_areaBits[32] = {};
    uint8_t m_areaPortalBits[24] = {};
    int32_t m_areaStateCalls = 0;
    std::vector<BrushDraw> m_brushDraws;
    std::vector<IClientRenderable*> m_brushShadowDraws;
    int32_t m_brushShadowDrawCount = 0;
    const LeafWorld* m_world = nullptr;
    int32_t m_calls = 0;
    int32_t m_viewEntity = 0;
    std::vector<std::string>* m_frameLog = nullptr;
    std::vector<ViewSetup> m_viewStack;
    std::vector<bool> m_viewIs2D;  // beside m_viewStack
    int32_t m_viewUnderflows = 0;
    ViewSetup m_last3D;
    int32_t m_last3DClear = 0;
    int32_t m_pushes3D = 0;
    Matrix4x4 m_worldToScreen = [] {
        Matrix4x4 m;
        Matrix4x4_SetIdentity(m);
        return m;
    }();
    Vector m_mainOrigin;
    QAngle m_mainAngles;
    std::vector<FullScreenQuad> m_quads;
    void FrameLog(const std::string& line) {
        if (m_frameLog) m_frameLog->push_back(line);
    }

public:
    // ---- World lists, visibility and water (worldlists.cpp) ----
    // A world list holds the attached world's visible leaves in order (up
    // to the store's capacity), each with the water value a test gave its
    // leaf (-1, above water, when none). A leaf holds translucent surfaces
    // when a test said so. Each call goes to the frame log:
    // "BuildWorldLists flags F leaf L rect 0|1", "DrawWorldLists flags 0xF
    // clip C", "DrawTranslucentSurfaces LEAF flags 0xF", "SetupVis skip S
    // origins N", "FogVolume V on|off", "BoxInWater V", "ViewModelProjection
    // FOV NEAR FAR".
    void BuildWorldLists(WorldListInfo& list, int32_t flags, int32_t forcedLeaf,
                         const int32_t* forcedRect) override;
    void DrawWorldLists(const WorldListInfo& list, int32_t flags, float clipOffset) override;
    bool LeafContainsTranslucentSurfaces(const WorldListInfo& list, int32_t sortIndex,
                                         int32_t flags) override;
    void DrawTranslucentSurfaces(const WorldListInfo& list, int32_t sortIndex, int32_t flags) override;
    // Answers the flag word a test set (0 at first).
    int32_t ViewSetupVisEx(bool skipVis, int32_t originCount, const Vector* origins) override;
    // Answers what a test set (no water at first), for any point.
    void GetWaterIntersection(const Vector& point, WaterIntersectionInfo& out) override;
    void SetFogVolumeState(int32_t fogVolume, bool on) override;
    // Answers what a test set (false at first); the box is kept.
    bool DoesBoxIntersectWaterVolume(const Vector& mins, const Vector& maxs, int32_t fogVolume) override;
    const uint8_t* GetAreaBits() override { return m_areaBits; }
    void SetViewModelProjection(float fov, float zNear, float zFar) override;
    // Reaches the frame log as "DebugOverlaysNotice".
    void DrawDebugOverlaysNotice() override;

    void SetLeafWater(int32_t leaf, int16_t waterData);
    void SetLeafTranslucent(int32_t leaf, bool translucent);
    void SetVisFlags(int32_t flags) { m_visFlags = flags; }
    void SetWaterIntersection(const WaterIntersectionInfo& info) { m_water = info; }
    void SetBoxInWater(bool inWater) { m_boxInWater = inWater; }
    int32_t WorldListBuilds() const { return m_worldListBuilds; }
    int32_t LastWorldListFlags() const { return m_lastWorldListFlags; }
    int32_t LastForcedLeaf() const { return m_lastForcedLeaf; }
    // The area bits the last world list was built with.
    const uint8_t* WorldListAreaBits() const { return m_worldListAreaBits; }
    // Leaves of the draws of translucent surfaces, in order (engine leaf
    // numbers), and the world draws' flags.
    const std::vector<int32_t>& TranslucentSurfaceDraws() const { return m_translucentDraws; }
    const std::vector<int32_t>& WorldDrawFlags() const { return m_worldDrawFlags; }
    void ClearWorldDraws() {
        m_translucentDraws.clear();
        m_worldDrawFlags.clear();
    }
    int32_t LastVisOriginCount() const { return m_lastVisOrigins; }
    bool LastVisSkipped() const { return m_lastVisSkip; }
    Vector LastBoxMins() const { return m_boxMins; }
    Vector LastBoxMaxs() const { return m_boxMaxs; }
    int32_t BoxTests() const { return m_boxTests; }
    bool FogVolumeOn() const { return m_fogVolumeOn; }
    // While on (the start), world lists and their draws go to the frame log;
    // benchmarks switch it off.
    void LogWorldCalls(bool on) { m_logWorld = on; }

    // ---- Dynamic lights: recorded, not lit ----
    // Each touched record is copied as it was when handed over.
    void TouchLight(dlight_t* light) override {
        if (light) m_touchedLights.push_back(*light);
    }
    const std::vector<dlight_t>& TouchedLights() const { return m_touchedLights; }
    void ClearTouchedLights() { m_touchedLights.clear(); }

private:
    std::vector<dlight_t> m_touchedLights;
    std::vector<int16_t> m_leafWater;
    std::vector<uint8_t> m_leafTranslucent;
    int32_t m_visFlags = 0;
    WaterIntersectionInfo m_water;
    bool m_boxInWater = false;
    int32_t m_worldListBuilds = 0;
    int32_t m_lastWorldListFlags = 0;
    int32_t m_lastForcedLeaf = -1;
    uint8_t m_worldListAreaBits[32] = {};
    std::vector<int32_t> m_translucentDraws;
    std::vector<int32_t> m_worldDrawFlags;
    int32_t m_lastVisOrigins = 0;
    bool m_lastVisSkip = false;
    Vector m_boxMins, m_boxMaxs;
    int32_t m_boxTests = 0;
    bool m_fogVolumeOn = false;
    bool m_logWorld = true;
};

}  // namespace host
