/*
 * Estimates how much of a glow can be seen by drawing a small proxy quad at its place inside
 * occlusion queries and comparing pixel counts, or by a line-of-sight trace where queries are
 * unsupported. A caller's handle leads to a set, and the set holds one query per view. Asking for
 * a fraction reads the counts of an earlier draw and stores the glow's new position; FinishView
 * then draws the proxies whose counts a later call will read. A new glow therefore starts at 0 and
 * fades in. RecycleStaleSets moves sets and queries that have gone unused to free lists.
 */
#include "effects/pixelvis.h"
#include "effects/clientsideeffects.h"

#include <algorithm>
#include <cmath>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/collisionproperty.h"
#include "frame/clienteffectprecache.h"
#include "frame/engineinterfaces.h"
#include "hud/pausedimage.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/meshwriter.h"
#include "render/viewvectors.h"

namespace {

constexpr const char* kProxyMaterial = "engine/occlusionproxy";
constexpr const char* kCountDrawMaterial = "engine/occlusionproxy_countdraw";

// A smoothed fraction crosses 0..1 in 1/8 s unless the caller asks otherwise.
constexpr float kDefaultFadeRate = 8.0f;
// 95 % of the possible pixels is as good as all of them: the proxy's edges
// rasterise differently between the two passes.
constexpr float kFullyVisibleShare = 0.95f;
// Proxies smaller than this many pixels give counts too coarse to fade by.
constexpr float kMinProxyPixels = 5.0f;
// Below this the sphere width is taken as this, so no size divides by 0.
constexpr float kMinSphereWidth = 0.0001f;
// Query objects need this graphics support level or better.
constexpr int32_t kMinSupportLevel = 80;
// The line of sight stops short of the glow so that its own surface does
// not block it.
constexpr float kTracePullBack = 4.0f;
constexpr uint32_t kGlowTraceMask = 0x06004081;

int32_t FrameCount() { return g_pGlobals ? g_pGlobals->framecount : 0; }

bool Spewing() { return r_pixelvisibility_spew.GetInt() != 0 && View_CurrentViewId() == 0; }

void OnDrawPixelVisibilityChanged(ConVar* var, const char*) {
    PixelVisibilitySystem().SetDrawQueries(var->GetInt() != 0);
}

void PrintPixelVisDebug() { PixelVisibilitySystem().PrintDebugInfo(); }

}  // namespace

// Nonzero fades towards the ratio of visible to possible pixels; 0 only asks whether any pixel was
// visible.
ConVar r_pixelvisibility_partial("r_pixelvisibility_partial", "1", 0);
ConVar r_dopixelvisibility("r_dopixelvisibility", "1", 0);
ConVar r_drawpixelvisibility("r_drawpixelvisibility", "0", 0, "Show the occlusion proxies",
                             OnDrawPixelVisibilityChanged);
ConVar r_pixelvisibility_spew("r_pixelvisibility_spew", "0", 0);
static ConCommand pixelvis_debug("pixelvis_debug", PrintPixelVisDebug, "Dump debug info", 0);

// ============================================================================
// Line of sight
// ============================================================================

bool CTraceFilterGlow::ShouldHitEntity(IHandleEntity* handleEntity, int32_t contentsMask) {
    C_BaseEntity* entity = Trace_EntityOf(handleEntity);
    if (!entity) return false;
    const int32_t solid = entity->CollisionProp()->GetSolidKind();
    // Only physics and brush solids can block a glow; an entity of another solid kind lets the
    // line through. Those two kinds must still pass the simple filter below.
    if (solid != SOLID_KIND_PHYSICS && solid != SOLID_KIND_BRUSH) return false;
    return CTraceFilterSimple::ShouldHitEntity(handleEntity, contentsMask);
}

float PixelVis_TraceDistance(const Vector& position, bool trace) {
    const Vector& eye = View_CurrentOrigin();
    float distance = Vector_Length(position - eye);
    if (C_BasePlayer* local = C_BasePlayer::LocalPlayer()) distance *= local->GetFOVZoomRatio();
    if (!trace) return distance;

    Vector end = position;
    // The step back runs along the view direction. For a glow nearer than this it could put the
    // end behind the eye, so the position itself is used.
    if (distance > kTracePullBack) end = position - View_CurrentForward() * kTracePullBack;
    CTraceFilterGlow filter(nullptr, 0);
    TraceResult tr;
    Trace_LineFiltered(eye, end, kGlowTraceMask, &filter, &tr);
    return tr.fraction != 1.0f ? -1.0f : distance;
}

// ============================================================================
// The proxy
// ============================================================================

float PixelVis_DrawProxy(OcclusionQueryHandle_t query, const Vector& origin, float size, float aspect,
                         IMaterial* material, bool sizeInScreenSpace) {
    // Draws the proxy quad inside the given query and returns the share of its area that lies on
    // screen. The pixel count itself is read later, by PixelVisQuery::VisibleFractionOf.
    if (!materials) return 0.0f;
    float k = materials->ComputePixelWidthOfSphere(origin, 1.0f);
    // k is the pixel width of a sphere of radius 1 at the glow, the scale between world size and
    // pixels below. The negated test catches a NaN as well as a small value.
    if (!(k >= kMinSphereWidth)) k = kMinSphereWidth;

    float drawnSize = size;
    if (sizeInScreenSpace) {
        // The size is measured one unit in front of the eye, then divided by k to find the world
        // size that covers as many pixels at the glow. If it measures 40 pixels there and k is 2,
        // the proxy is drawn at 20 units.
        drawnSize =
            materials->ComputePixelWidthOfSphere(View_CurrentOrigin() + View_CurrentForward(), size * 0.5f) / k;
    } else if (size * k < kMinProxyPixels) {
        // Grows a small proxy to the minimum: size 2 at k = 0.5 covers 1 pixel, so it is drawn at
        // 5 / 0.5 = 10.
        drawnSize = kMinProxyPixels / k;
    }

    // The proxy sits one proxy size in front of the glow, so that the glow's
    // own surface does not hide it.
    Vector toward = origin - View_CurrentOrigin();
    Vector_NormalizeReturnLength(toward);
    // The offset uses the size asked for, not drawnSize, so a proxy enlarged for pixel count is
    // not pulled closer to the eye.
    const Vector o = origin - toward * size;

    // The factor is the square root of one half, so a square proxy's corners lie drawnSize from
    // its centre: a size of 10 gives half sides of 7.07.
    const float w = drawnSize * 0.70710677f;
    // An aspect of 0 would make the proxy infinitely tall; treat it as square.
    const float h = aspect != 0.0f ? w / aspect : w;
    const Vector& r = View_CurrentRight();
    const Vector& u = View_CurrentUp();
    // The order runs round the quad: top left, top right, bottom right, bottom left. The screen
    // width and height below and the triangle loop depend on it.
    const Vector corners[4] = {o + u * h - r * w, o + u * h + r * w, o - u * h + r * w, o - u * h - r * w};

    Vector screen[4];
    // A corner that cannot be projected gives up the whole proxy before the query is begun, so
    // Begin and End stay paired.
    for (int32_t i = 0; i < 4; ++i)
        if (View_ProjectToScreen(corners[i], screen[i])) return 0.0f;

    float fraction = 0.0f;
    const float width = screen[1].x - screen[0].x;
    const float height = screen[0].y - screen[3].y;
    const float area = width * height;
    if (area != 0.0f) {
        // The screen spans -1 to 1 on both axes. A proxy from x = 0.8 to 1.2 that fits vertically
        // has 0.2 of its 0.4 width on screen, which gives 0.5.
        const float visibleWidth = std::min(screen[1].x, 1.0f) - std::max(screen[0].x, -1.0f);
        const float visibleHeight = std::min(screen[0].y, 1.0f) - std::max(screen[3].y, -1.0f);
        fraction = std::clamp(visibleWidth * visibleHeight / area, 0.0f, 1.0f);
        // A NaN passes through clamp unchanged; it is the one value that differs from itself.
        if (fraction != fraction) fraction = 0.0f;
    }

    // Only pixels drawn between this call and the matching End are counted.
    materials->BeginOcclusionQueryDrawing(query);
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, material);
    if (mesh) {
        CMeshWriter writer;
        writer.Begin(mesh, MATERIAL_TRIANGLES, 4);
        // Four triangles share the centre point o, 12 vertices in all. The & 3 wraps corner 3 back
        // to corner 0 and closes the quad.
        for (int32_t i = 0; i < 4; ++i) {
            writer.Position(o);
            writer.AdvanceVertex();
            writer.Position(corners[i]);
            writer.AdvanceVertex();
            writer.Position(corners[(i + 1) & 3]);
            writer.AdvanceVertex();
        }
        writer.End(false, true);
    }
    materials->EndOcclusionQueryDrawing(query);
    return fraction;
}

// ============================================================================
// Queries and sets
// ============================================================================

PixelVisQuery::PixelVisQuery() {
    if (materials) {
        visibleQuery = materials->CreateOcclusionQueryObject();
        possibleQuery = materials->CreateOcclusionQueryObject();
    }
}

PixelVisQuery::~PixelVisQuery() {
    if (!materials) return;
    if (visibleQuery != kInvalidOcclusionQuery) materials->DestroyOcclusionQueryObject(visibleQuery);
    if (possibleQuery != kInvalidOcclusionQuery) materials->DestroyOcclusionQueryObject(possibleQuery);
}

// The two query objects are left alone, so a recycled slot uses them again. A frameIssued of -1
// says that nothing has been drawn for the new owner, which keeps the old owner's counts from
// being read as its own.
void PixelVisQuery::Reset(int32_t view) {
    flags = 0;
    viewId = static_cast<int16_t>(view);
    visibleFraction = 0.0f;
    onScreenFraction = 1.0f;
    frameIssued = -1;
}

float PixelVisQuery::VisibleFractionOf(float fadeRate) {
    if (visibleQuery == kInvalidOcclusionQuery) return 0.0f;
    // Counts are read once per issue. Further calls return the same value until Issue clears the
    // flag, so asking twice does not advance the fade twice.
    if (flags & kEvaluated) return onScreenFraction * visibleFraction;
    flags |= kEvaluated;

    const float dt = fadeRate * engineglobals::FrameTime();
    const int32_t frame = FrameCount();
    const bool issued = frameIssued != -1;

    if (r_pixelvisibility_partial.GetInt() != 0) {
        // -1 stands for no answer, both for a query not yet issued and for one whose count is not
        // ready.
        int32_t visible = -1;
        int32_t possible = -1;
        if (issued && materials) {
            possible = materials->OcclusionQuery_GetNumPixelsRendered(possibleQuery);
            visible = materials->OcclusionQuery_GetNumPixelsRendered(visibleQuery);
        }
        if (Spewing())
            DevMsg(1, "Pixels visible: %d (qh:%d) Pixels possible: %d (qh:%d) (frame:%d)\n", visible,
                   visibleQuery, possible, possibleQuery, frame);
        // Both counts are needed for a ratio, so if either is missing the last fraction stands.
        // Only an issued query is marked pending; a new one must stay unmarked, or Issue would
        // never draw it.
        if (visible < 0 || possible < 0) {
            flags = issued ? (flags | kPending) : (flags & ~kPending);
            return onScreenFraction * visibleFraction;
        }
        flags |= kCountRead;
        // With no possible pixels there is nothing to divide by, and the glow goes dark at once
        // instead of fading.
        if (possible < 1) {
            visibleFraction = 0.0f;
        } else {
            // 30 of 60 pixels give 0.5, while 58 of 60 give 0.97, which is over the threshold and
            // becomes 1.
            float target = static_cast<float>(visible) / static_cast<float>(possible);
            if (target >= kFullyVisibleShare) target = 1.0f;
            if (target < 0.0f) target = 0.0f;
            // The fraction moves by at most dt: at the default rate of 8 and 60 frames a second
            // that is 0.133, so a full fade takes 8 frames.
            visibleFraction = Value_Approach(target, visibleFraction, dt);
        }
    } else {
        int32_t visible = -1;
        if (issued && materials) visible = materials->OcclusionQuery_GetNumPixelsRendered(visibleQuery);
        if (Spewing()) DevMsg(1, "Pixels visible: %d (qh:%d) (frame:%d)\n", visible, visibleQuery, frame);
        if (visible < 0) {
            flags = issued ? (flags | kPending) : (flags & ~kPending);
            return onScreenFraction * visibleFraction;
        }
        flags |= kCountRead;
        // The fade goes on only from a query issued in the previous frame. After any other gap the
        // glow starts again from 0 rather than resuming an old value.
        if (frameIssued == frame - 1) {
            // Fades in over twice the fade time, out over the fade time.
            visibleFraction = visible > 0 ? Value_Approach(1.0f, visibleFraction, dt * 0.5f)
                                          : Value_Approach(0.0f, visibleFraction, dt);
        } else {
            visibleFraction = 0.0f;
        }
    }
    // The on-screen share is applied after the smoothing, so a glow crossing the screen edge
    // changes without a fade delay.
    return onScreenFraction * visibleFraction;
}

void PixelVisQuery::Issue(float proxySize, float proxyAspect, bool sizeInScreenSpace, IMaterial* material) {
    // A pending query is not drawn again, since beginning it anew would throw away the count still
    // being awaited.
    if (!(flags & kPending)) {
        if (Spewing())
            DevMsg(1, "Draw Proxy: qh:%d org:<%d,%d,%d> (frame:%d)\n", visibleQuery,
                   static_cast<int32_t>(origin.x), static_cast<int32_t>(origin.y),
                   static_cast<int32_t>(origin.z), FrameCount());
        onScreenFraction =
            PixelVis_DrawProxy(visibleQuery, origin, proxySize, proxyAspect, material, sizeInScreenSpace);
    }
    // This runs for a pending query too: the new frame number keeps it from being recycled as
    // stale, and the cleared flags make the next call try to read it again.
    frameIssued = FrameCount();
    flags &= static_cast<uint16_t>(~(kEvaluated | kPending));
}

// Runs when a set is handed to a glow, not on later calls, so changed sizes or fade times do not
// reach a live set; only the position is refreshed. A fade time of 0.25 s gives a rate of 4.
void PixelVisSet::Init(const PixelVisQueryParams& params) {
    proxySize = params.proxySize;
    proxyAspect = params.proxyAspect;
    fadeRate = params.fadeTime > 0.0f ? 1.0f / params.fadeTime : kDefaultFadeRate;
    sizeInScreenSpace = params.sizeInScreenSpace != 0;
    lastFrameUsed = 0;
}

// ============================================================================
// The system
// ============================================================================

CPixelVisibilitySystem::CPixelVisibilitySystem() : CAutoGameSystem("CPixelVisibilitySystem") {}

CPixelVisibilitySystem::~CPixelVisibilitySystem() {
    m_Queries.Purge();
    m_Sets.Purge();
}

CPixelVisibilitySystem& PixelVisibilitySystem() {
    // Built on first use, so code that runs during static initialisation, before this file's own
    // objects exist, still gets a constructed system.
    static CPixelVisibilitySystem s_System;
    return s_System;
}

namespace {
// Built at load so that it registers as a game system with the others.
[[maybe_unused]] CPixelVisibilitySystem& g_PixelVisRegistration = PixelVisibilitySystem();
}  // namespace

void CPixelVisibilitySystem::LevelInitBeforeEntities() {
    // The console variable is sampled here for the level: if it is 0 now, turning it on later
    // leaves glows on the line-of-sight path until the next level start.
    m_bHWSupport = r_dopixelvisibility.GetInt() != 0 && g_pEngineClient &&
                   g_pEngineClient->GetDXSupportLevel() >= kMinSupportLevel;
    if (m_bHWSupport) {
        // A probe: a driver that cannot make one query cannot make any.
        const OcclusionQueryHandle_t probe =
            materials ? materials->CreateOcclusionQueryObject() : kInvalidOcclusionQuery;
        if (probe == kInvalidOcclusionQuery)
            m_bHWSupport = false;
        else
            materials->DestroyOcclusionQueryObject(probe);
    }
    if (materials) {
        m_pProxyMaterial = materials->FindMaterial(kProxyMaterial, kClientEffectTextureGroup);
        if (m_pProxyMaterial) m_pProxyMaterial->IncrementReferenceCount();
        m_pDrawMaterial = materials->FindMaterial(kCountDrawMaterial, kClientEffectTextureGroup);
        if (m_pDrawMaterial) m_pDrawMaterial->IncrementReferenceCount();
    }
    // Lists that are still live are kept together with their sets. Each set also gets a query list
    // of its own, made in AllocSet.
    if (!ListsLive()) {
        m_freeQueries = m_Queries.CreateList();
        m_activeSets = m_Sets.CreateList();
        m_freeSets = m_Sets.CreateList();
    }
}

void CPixelVisibilitySystem::LevelShutdownAfterEntities() {
    if (m_pProxyMaterial) m_pProxyMaterial->DecrementReferenceCount();
    if (m_pDrawMaterial) m_pDrawMaterial->DecrementReferenceCount();
    m_pProxyMaterial = nullptr;
    m_pDrawMaterial = nullptr;
    if (ListsLive()) RecycleStaleSets(true);
    m_Queries.Purge();
    m_Sets.Purge();
    m_freeQueries = m_activeSets = m_freeSets = kInvalid;
    // Each warning is given once a level, so the next level may warn again.
    m_bWarnedSetsFull = false;
    m_bWarnedQueriesFull = false;
}

float CPixelVisibilitySystem::VisibleFractionOf(const PixelVisQueryParams& params, PixelVisHandle* handle) {
    // This path uses neither the handle nor a query, and its answer is 0 or 1 without any fade.
    if (!m_bHWSupport || building_cubemaps.GetInt() != 0)
        return PixelVis_TraceDistance(params.position, true) > 0.0f ? 1.0f : 0.0f;
    const int32_t viewId = View_CurrentViewId();
    if (viewId < 0) return 0.0f;
    // Sets live with a level; outside one nothing can be measured.
    if (!ListsLive()) return 0.0f;

    PixelVisSet* set = FindOrCreateSet(params, handle);
    if (!set) return 0.0f;
    PixelVisQuery* query = FindOrCreateQueryForView(set, viewId);
    if (!query) return 0.0f;
    // FinishView draws the proxy here at the end of the view. The result read on the next line
    // still belongs to an earlier draw, at the position the glow had then.
    query->origin = params.position;
    const float result = query->VisibleFractionOf(set->fadeRate);
    // Keeps RecycleStaleSets from taking the set back.
    set->lastFrameUsed = FrameCount();
    return result;
}

PixelVisSet* CPixelVisibilitySystem::FindOrCreateSet(const PixelVisQueryParams& params, PixelVisHandle* handle) {
    // A handle holds the slot index plus 1 in its low 16 bits and the set's serial above them, so
    // 0 can mean no set yet. Slot 4 with serial 2 is 0x00020005.
    const uint32_t value = static_cast<uint32_t>(*handle);
    if (value != 0) {
        const uint32_t index = (value & 0xFFFFu) - 1u;
        // The range is tested before the index is cut to 16 bits. Low bits of 0 wrap to a huge
        // index and fail here.
        if (index < m_Sets.AllocatedNodes() && m_Sets.IsValidIndex(static_cast<uint16_t>(index))) {
            PixelVisSet& set = m_Sets[static_cast<uint16_t>(index)];
            // Another serial means the slot was recycled and may serve another glow. The caller
            // then gets a different set and its handle is overwritten below.
            if (set.serial == (value >> 16)) return &set;
        }
    }
    const uint16_t index = AllocSet();
    if (index == kInvalid) return nullptr;
    PixelVisSet& set = m_Sets[index];
    set.Init(params);
    *handle = static_cast<PixelVisHandle>(static_cast<uint32_t>(set.serial) << 16 | (index + 1u));
    return &set;
}

uint16_t CPixelVisibilitySystem::AllocSet() {
    // Recycled slots go first, so the limit counts slots ever made this level, not sets in use.
    uint16_t index = m_Sets.Head(m_freeSets);
    if (index == kInvalid) {
        if (m_Sets.AllocatedNodes() >= kMaxSets) {
            if (!m_bWarnedSetsFull) {
                m_bWarnedSetsFull = true;
                Warning("CPixelVisibilitySystem: %d glow sets already; further glows count as hidden this "
                        "level\n",
                        kMaxSets);
            }
            return kInvalid;
        }
        index = m_Sets.TakeElement();
        PixelVisSet& set = m_Sets[index];
        // Only a new slot starts at 0. A recycled one keeps its raised serial, or old handles
        // would match it again, and it keeps its query list too.
        set.serial = 0;
        set.sizeInScreenSpace = false;
        set.lastFrameUsed = 0;
        set.queryList = m_Queries.CreateList();
    } else {
        m_Sets.UnlinkFromList(m_freeSets, index);
    }
    m_Sets.LinkToHead(m_activeSets, index);
    return index;
}

PixelVisQuery* CPixelVisibilitySystem::FindQueryForView(const PixelVisSet& set, int32_t viewId) {
    for (uint16_t q = m_Queries.Head(set.queryList); q != kInvalid; q = m_Queries.Next(q))
        if (m_Queries[q].viewId == viewId) return &m_Queries[q];
    return nullptr;
}

PixelVisQuery* CPixelVisibilitySystem::FindOrCreateQueryForView(PixelVisSet* set, int32_t viewId) {
    // Each view needs its own query, because the same glow can be hidden in one view and clear in
    // another.
    if (PixelVisQuery* found = FindQueryForView(*set, viewId)) return found;
    uint16_t q = m_Queries.Head(m_freeQueries);
    if (q == kInvalid && m_Queries.AllocatedNodes() >= kMaxQueries) {
        if (!m_bWarnedQueriesFull) {
            m_bWarnedQueriesFull = true;
            Warning("CPixelVisibilitySystem: %d visibility queries already; further glows count as hidden "
                    "this level\n",
                    kMaxQueries);
        }
        return nullptr;
    }
    if (q == kInvalid)
        q = m_Queries.TakeElement();
    else
        m_Queries.UnlinkFromList(m_freeQueries, q);
    m_Queries.LinkToHead(set->queryList, q);
    PixelVisQuery& query = m_Queries[q];
    // A slot from the free list still carries its former view, flags and fraction.
    query.Reset(viewId);
    return &query;
}

void CPixelVisibilitySystem::FinishView() {
    if (!PixelVis_IsAvailable() && View_CurrentViewId() >= 0) return;
    if (!ListsLive() || m_Sets.Head(m_activeSets) == kInvalid || !materials) return;
    const int32_t viewId = View_CurrentViewId();

    IMaterial* material = m_bDrawQueries ? m_pDrawMaterial : m_pProxyMaterial;
    materials->Bind(material);

    // The mode without ratios never reads possibleQuery, so this pass is skipped for it.
    if (r_pixelvisibility_partial.GetInt() != 0 && !m_bDrawQueries) {
        // With the depth range squeezed to the front the proxy passes the
        // depth test everywhere: that count is what could be seen at most.
        materials->DepthRange(0.0f, 0.01f);
        for (uint16_t s = m_Sets.Head(m_activeSets); s != kInvalid; s = m_Sets.Next(s)) {
            const PixelVisSet& set = m_Sets[s];
            PixelVisQuery* query = FindQueryForView(set, viewId);
            // The visible query of a pending pair is not redrawn either, so the two counts
            // compared later come from the same issue.
            if (!query || (query->flags & PixelVisQuery::kPending)) continue;
            PixelVis_DrawProxy(query->possibleQuery, query->origin, set.proxySize, set.proxyAspect, material,
                               set.sizeInScreenSpace);
        }
        // The visible pass needs the full range back; with the squeezed one it would pass the
        // depth test everywhere too.
        materials->DepthRange(0.0f, 1.0f);
    }

    // This pass must come second: Issue clears the pending flag that the pass above tests.
    for (uint16_t s = m_Sets.Head(m_activeSets); s != kInvalid; s = m_Sets.Next(s)) {
        const PixelVisSet& set = m_Sets[s];
        if (PixelVisQuery* query = FindQueryForView(set, viewId))
            query->Issue(set.proxySize, set.proxyAspect, set.sizeInScreenSpace, material);
    }
}

void CPixelVisibilitySystem::RecycleStaleQueries(PixelVisSet& set, bool all) {
    const int32_t frame = FrameCount();
    uint16_t q = m_Queries.Head(set.queryList);
    while (q != kInvalid) {
        // Taken before the unlinking, because relinking the node to the free list changes its next
        // link.
        const uint16_t next = m_Queries.Next(q);
        // A query issued in frame 100 is kept in frame 101 and freed in frame 102. One that was
        // never issued holds -1 and goes as well.
        if (all || frame - m_Queries[q].frameIssued > 1) {
            m_Queries.UnlinkFromList(set.queryList, q);
            m_Queries.LinkToHead(m_freeQueries, q);
        }
        q = next;
    }
}

void CPixelVisibilitySystem::RecycleStaleSets(bool forced) {
    if (!ListsLive()) return;
    const int32_t frame = FrameCount();
    uint16_t s = m_Sets.Head(m_activeSets);
    while (s != kInvalid) {
        const uint16_t next = m_Sets.Next(s);
        PixelVisSet& set = m_Sets[s];
        // A set nobody asked about since before the previous frame gives up all its queries,
        // whatever their age.
        RecycleStaleQueries(set, forced || frame - set.lastFrameUsed > 1);
        // Only a set without queries is freed, so one that is still measured in some view keeps
        // its handle.
        if (m_Queries.Head(set.queryList) == kInvalid) {
            m_Sets.UnlinkFromList(m_activeSets, s);
            m_Sets.LinkToHead(m_freeSets, s);
            ++set.serial;  // handles to it are stale from now on
        }
        s = next;
    }
}

int32_t CPixelVisibilitySystem::FreeSetCount() const { return ListsLive() ? m_Sets.Count(m_freeSets) : 0; }
int32_t CPixelVisibilitySystem::FreeQueryCount() const {
    return ListsLive() ? m_Queries.Count(m_freeQueries) : 0;
}
int32_t CPixelVisibilitySystem::ActiveSetCount() const { return ListsLive() ? m_Sets.Count(m_activeSets) : 0; }

// The same handle check as in FindOrCreateSet, but a stale or empty handle gives null and no set
// is made.
const PixelVisSet* CPixelVisibilitySystem::SetOf(PixelVisHandle handle) const {
    const uint32_t value = static_cast<uint32_t>(handle);
    if (value == 0) return nullptr;
    const uint32_t index = (value & 0xFFFFu) - 1u;
    if (index >= m_Sets.AllocatedNodes() || !m_Sets.IsValidIndex(static_cast<uint16_t>(index))) return nullptr;
    const PixelVisSet& set = m_Sets[static_cast<uint16_t>(index)];
    return set.serial == (value >> 16) ? &set : nullptr;
}

const PixelVisQuery* CPixelVisibilitySystem::QueryOf(PixelVisHandle handle, int32_t viewId) const {
    const PixelVisSet* set = SetOf(handle);
    if (!set) return nullptr;
    for (uint16_t q = m_Queries.Head(set->queryList); q != kInvalid; q = m_Queries.Next(q))
        if (m_Queries[q].viewId == viewId) return &m_Queries[q];
    return nullptr;
}

void CPixelVisibilitySystem::PrintDebugInfo() const {
    Msg("Pixel vis system using %d sets total (%d in free list), %d queries total (%d in free list)\n",
        SetCount(), FreeSetCount(), QueryCount(), FreeQueryCount());
}

// ============================================================================
// Free functions
// ============================================================================

float PixelVis_VisibleFraction(const PixelVisQueryParams& params, PixelVisHandle* handle) {
    // Without a handle there is nowhere to remember a set, so only line of sight can answer.
    if (!handle) return PixelVis_TraceDistance(params.position, true) > 0.0f ? 1.0f : 0.0f;
    return PixelVisibilitySystem().VisibleFractionOf(params, handle);
}

bool PixelVis_IsAvailable() {
    // The console variable is read on each call, so turning it off takes effect in mid-level.
    return r_dopixelvisibility.GetInt() != 0 && PixelVisibilitySystem().SupportsOcclusion();
}

void PixelVis_EndView() { PixelVisibilitySystem().FinishView(); }

void PixelVis_SweepUnused() {
    PROFILE_SCOPE("PixelVis_SweepUnused", BUDGETGROUP_PARTICLE_RENDERING);
    PixelVisibilitySystem().RecycleStaleSets(false);
}

// ============================================================================
// Level precache of the proxy materials
// ============================================================================

namespace {

// Holds one reference to each proxy material between Cache(true) and Cache(false). Repeating
// either call is harmless: a held slot is skipped and an empty one has nothing to release.
class PrecacheOcclusionProxy final : public IClientEffect {
public:
    void Cache(bool precache) override {
        for (int32_t i = 0; i < 2; ++i) {
            if (!precache) {
                if (m_pMaterials[i]) m_pMaterials[i]->DecrementReferenceCount();
                m_pMaterials[i] = nullptr;
                continue;
            }
            if (m_pMaterials[i] || !materials) continue;
            IMaterial* found = materials->FindMaterial(kNames[i], kClientEffectTextureGroup, true);
            // A missing or error material is not held; its slot stays null, so the next
            // Cache(true) looks again.
            if (!found || found->IsErrorMaterial()) continue;
            found->IncrementReferenceCount();
            m_pMaterials[i] = found;
        }
    }

private:
    static constexpr const char* kNames[2] = {kProxyMaterial, kCountDrawMaterial};
    IMaterial* m_pMaterials[2] = {};  // one reference each while held
};
PrecacheOcclusionProxy g_PrecacheOcclusionProxy;

}  // namespace
