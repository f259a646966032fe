// Pixel visibility: how much of a glow point the view really shows. At the
// end of every view a small invisible quad (the occlusion proxy) is drawn at
// each glow point that asked during it, and the point's next question reads
// how many of the proxy's pixels passed the depth test; the answer fades
// toward that share. Without hardware queries, with the feature off or while
// cube maps are built, a line of sight decides instead.
#pragma once
#include <cstdint>

#include "engine/materialsystem.h"
#include "frame/gamesystem.h"
#include "frame/tracefilters.h"
#include "lattice/convar.h"
#include "lattice/utlmultilist.h"
#include "math/vector.h"

// The caller's question, filled before each ask (usually a member of the
// glow's own object).
struct PixelVisQueryParams {
    Vector position;           // the glow point, world units
    float proxySize = 0.0f;    // proxy edge, world units (see sizeInScreenSpace)
    float proxyAspect = 1.0f;  // width : height
    float fadeTime = 0.0f;     // seconds to cross 0..1; <= 0 the default rate of 8/s
    uint8_t setUp = 0;         // the caller's own note that it filled this; never read here
    // Set: proxySize is the size one unit in front of the eye, so the proxy
    // keeps its angular size at every distance.
    uint8_t sizeInScreenSpace = 0;
};

// 0: no set yet. Otherwise serial << 16 | (set index + 1); the caller keeps
// it beside its parameters and never reads it.
using PixelVisHandle = int32_t;

// One query per set and view.
struct PixelVisQuery {
    // Flag bits.
    static constexpr uint16_t kEvaluated = 0x1;  // answered since it was last issued
    static constexpr uint16_t kPending = 0x2;    // issued, the hardware has no count yet
    static constexpr uint16_t kCountRead = 0x4;  // a count was read at least once

    // Makes the two hardware query objects (0xFFFF where that fails) and
    // destroys them with the element.
    PixelVisQuery();
    ~PixelVisQuery();
    PixelVisQuery(const PixelVisQuery&) = delete;
    PixelVisQuery& operator=(const PixelVisQuery&) = delete;

    void Reset(int32_t viewId);
    // The smoothed share 0..1, times the on-screen share; fadeRate per second.
    float VisibleFractionOf(float fadeRate);
    // Draws the proxy unless a count is still pending; either way the query
    // counts as issued this frame.
    void Issue(float proxySize, float proxyAspect, bool sizeInScreenSpace, IMaterial* material);

    Vector origin;
    int32_t frameIssued = -1;        // frame count, -1 = never
    float visibleFraction = 0.0f;    // smoothed, 0..1
    float onScreenFraction = 1.0f;   // share of the proxy inside the screen when last drawn
    OcclusionQueryHandle_t visibleQuery = kInvalidOcclusionQuery;
    OcclusionQueryHandle_t possibleQuery = kInvalidOcclusionQuery;
    uint16_t flags = 0;
    int16_t viewId = 0;  // View_CurrentViewId of the view it belongs to
};

// One per glow point that asked recently.
struct PixelVisSet {
    // The parameters count only when a set is made: later changes wait until
    // the set was recycled and the handle re-issued.
    void Init(const PixelVisQueryParams& params);

    float proxySize = 0.0f;
    float proxyAspect = 1.0f;
    float fadeRate = 8.0f;  // per second
    uint16_t queryList = 0xFFFF;  // list in the query pool; made once with the element
    uint16_t serial = 0;          // raised at each recycling; wraps
    bool sizeInScreenSpace = false;
    int32_t lastFrameUsed = 0;  // frame count, 0 when new
};

// Only physics-model and brush entities (and the world) hide a glow.
class CTraceFilterGlow : public CTraceFilterSimple {
public:
    CTraceFilterGlow(IHandleEntity* passEntity, int32_t collisionGroup)
        : CTraceFilterSimple(passEntity, collisionGroup) {}
    bool ShouldHitEntity(IHandleEntity* entity, int32_t contentsMask) override;
    const char* GetFilterClassName() const override { return "CTraceFilterGlow"; }
};

class CPixelVisibilitySystem : public CAutoGameSystem {
public:
    // Sets a level keeps at once. Glows come from what a server sends
    // (flashes, beams' halos, sprites) and each set takes a list of the
    // query pool, whose 16-bit indexes end at 65,535: past this a new glow
    // gets no set and counts as hidden, with one warning a level. Twice the
    // glow-overlay list, so that a full list leaves room for the others.
    static constexpr int32_t kMaxSets = 16384;
    // Queries of all sets: one per view a set is asked in, and a glow is
    // seen from the main view and at most two more (the sky box or a
    // water's two passes). Refused past it as sets are.
    static constexpr int32_t kMaxQueries = 3 * kMaxSets;

    CPixelVisibilitySystem();
    ~CPixelVisibilitySystem() override;

    void LevelInitBeforeEntities() override;
    void LevelShutdownAfterEntities() override;

    float VisibleFractionOf(const PixelVisQueryParams& params, PixelVisHandle* handle);
    void FinishView();
    // forced: every set goes, asked or not (level end).
    void RecycleStaleSets(bool forced);

    bool SupportsOcclusion() const { return m_bHWSupport; }
    void SetDrawQueries(bool draw) { m_bDrawQueries = draw; }

    // What "pixelvis_debug" prints, for tests.
    int32_t SetCount() const { return m_Sets.AllocatedNodes(); }
    int32_t FreeSetCount() const;
    int32_t QueryCount() const { return m_Queries.AllocatedNodes(); }
    int32_t FreeQueryCount() const;
    int32_t ActiveSetCount() const;
    // The set a handle names today, null when stale or none.
    const PixelVisSet* SetOf(PixelVisHandle handle) const;
    // The query of a set for a view, null when it has none.
    const PixelVisQuery* QueryOf(PixelVisHandle handle, int32_t viewId) const;
    void PrintDebugInfo() const;

private:
    using QueryPool = CUtlMultiLinkedList<PixelVisQuery>;
    using SetPool = CUtlMultiLinkedList<PixelVisSet>;
    static constexpr uint16_t kInvalid = 0xFFFF;

    // Null when the set or query bound refuses a new one.
    PixelVisSet* FindOrCreateSet(const PixelVisQueryParams& params, PixelVisHandle* handle);
    // kInvalid at the bound.
    uint16_t AllocSet();
    PixelVisQuery* FindOrCreateQueryForView(PixelVisSet* set, int32_t viewId);
    PixelVisQuery* FindQueryForView(const PixelVisSet& set, int32_t viewId);
    void RecycleStaleQueries(PixelVisSet& set, bool all);
    bool ListsLive() const { return m_freeQueries != kInvalid; }

    QueryPool m_Queries;
    SetPool m_Sets;
    uint16_t m_freeQueries = kInvalid;
    uint16_t m_activeSets = kInvalid;
    uint16_t m_freeSets = kInvalid;
    IMaterial* m_pProxyMaterial = nullptr;      // one reference while a level runs
    IMaterial* m_pDrawMaterial = nullptr;       // "engine/occlusionproxy_countdraw", the same
    bool m_bHWSupport = true;
    bool m_bDrawQueries = false;  // mirrors r_drawpixelvisibility
    // The bound's warning was given in this level.
    bool m_bWarnedSetsFull = false;
    bool m_bWarnedQueriesFull = false;
};

CPixelVisibilitySystem& PixelVisibilitySystem();

// 0..1. A null handle asks the line of sight alone: 1 when clear, else 0.
float PixelVis_VisibleFraction(const PixelVisQueryParams& params, PixelVisHandle* handle);
// r_dopixelvisibility on and the hardware able to run occlusion queries.
bool PixelVis_IsAvailable();
// Issues the proxies of the view just drawn (after its world and renderables).
void PixelVis_EndView();
// Once a frame after the main view: sets and queries nobody used go back.
void PixelVis_SweepUnused();
// Distance from the current view's origin, scaled by the local player's zoom.
// With trace set, -1 when the line of sight (pulled 4 units toward the eye)
// is blocked.
float PixelVis_TraceDistance(const Vector& position, bool trace);
// Draws the proxy quad into the query object; answers the share of it that
// lies on screen, 0 (nothing drawn) when a corner is behind the eye.
float PixelVis_DrawProxy(OcclusionQueryHandle_t query, const Vector& origin, float size, float aspect,
                         IMaterial* material, bool sizeInScreenSpace);

extern ConVar r_pixelvisibility_partial;
extern ConVar r_dopixelvisibility;
extern ConVar r_drawpixelvisibility;
extern ConVar r_pixelvisibility_spew;
