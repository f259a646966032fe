/*
 * Draws ropes in batches, one batch for each pair of solid and back material. AddToRenderCache
 * files rope pointers, and DrawRenderCache later turns each batch into strips through BuildRope
 * and sends them to DrawPass, soft edges first and the solid core second. The segment records are
 * shared by the batches and reused from index zero, so a batch must be drawn before the next is
 * built. Drawing leaves the filed ropes in place; ClearRenderCache has to run before the next
 * round of filing, and the ropes must stay alive until they are drawn.
 */
#include "effects/ropes.h"

#include <algorithm>
#include <cmath>

#include "effects/c_ropekeyframe.h"
#include "engine/engineclient.h"
#include "engine/materialsystem.h"
#include "engine/shaderapi.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/spline.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/beamsegdraw.h"
#include "render/meshwriter.h"
#include "render/viewvectors.h"

// The upper bound matches kMaxSubdivisions; SubdivisionOf clamps again because a rope can carry
// its own value.
ConVar rope_subdiv("rope_subdiv", "2", 0, "Rope subdivision amount", true, 0.0f, true, 8.0f);
ConVar rope_smooth("rope_smooth", "1", 0, "Do an antialiasing effect on ropes");
ConVar rope_smooth_enlarge("rope_smooth_enlarge", "1.4", 0,
                           "How much to enlarge ropes in screen space for antialiasing effect");
ConVar rope_smooth_minwidth("rope_smooth_minwidth", "0.3", 0,
                            "When using smoothing, this is the min screenspace width it lets a rope shrink to");
ConVar rope_smooth_minalpha("rope_smooth_minalpha", "0.2", 0, "Alpha for rope antialiasing effect");
ConVar rope_smooth_maxalphawidth("rope_smooth_maxalphawidth", "1.75", 0);
ConVar rope_smooth_maxalpha("rope_smooth_maxalpha", "0.5", 0, "Alpha for rope antialiasing effect");
ConVar r_drawropes("r_drawropes", "1", 0x4000);
ConVar r_ropetranslucent("r_ropetranslucent", "1", 0);
ConVar rope_averagelight("rope_averagelight", "1", 0,
                         "Makes ropes use average of cubemap lighting instead of max intensity.");
ConVar rope_rendersolid("rope_rendersolid", "1", 0);
// Between these two solid widths the core's alpha runs from rope_solid_minalpha to
// rope_solid_maxalpha.
ConVar rope_solid_minwidth("rope_solid_minwidth", "0.6", 0);
ConVar rope_solid_maxwidth("rope_solid_maxwidth", "1", 0);
ConVar rope_solid_minalpha("rope_solid_minalpha", "0.0", 0);
ConVar rope_solid_maxalpha("rope_solid_maxalpha", "1", 0);

// Also read by the detail objects.
extern ConVar mat_fullbright;

namespace {

CRopeManager g_RopeManager;
RopeFrameCounters g_RopeCounters;

// Tied to MAX_ROPE_SEGMENTS: ten nodes and nine gaps of eight make 10 + 72 = 82 segments. Raising
// it alone would let BuildRope write past the segment arrays.
constexpr int32_t kMaxSubdivisions = 8;
// Below this DirectX level the soft edges cost more than they show.
constexpr int32_t kSoftEdgeMinDXLevel = 70;
// Three parameters that overshoot both ends of a gap: barbed wire.
constexpr float kBarbedParameters[3] = {1.5f, -0.5f, 0.5f};
constexpr float kMinViewDistance = 0.1f;
constexpr float kHardEdgeAlpha = 0.3f;
// Widest a rope is drawn, units either way. Map cables are a few units and
// model cables under one; a strip far wider than the rope's own box (which
// its nodes alone make) would only pop in and out as that box is culled.
// The width comes from the server or a model's key values: without a bound
// a huge one puts the strip's vertices out at the edge of the float range,
// and NaN makes every vertex NaN.
constexpr float kMaxRopeWidth = 1000.0f;

// The width as drawn: NaN draws no strip, anything past kMaxRopeWidth
// either way is held there.
float DrawnWidth(float width) {
    // Tested apart because clamp compares, and comparisons with NaN are false, so NaN would pass
    // straight through.
    if (std::isnan(width)) return 0.0f;
    return std::clamp(width, -kMaxRopeWidth, kMaxRopeWidth);
}

// Row s: the s parameters k / (s + 1) between two nodes.
struct SubdivisionTable {
    float rows[kMaxSubdivisions + 1][kMaxSubdivisions];
    SubdivisionTable() {
        // Row 3, for example, holds 0.25, 0.5 and 0.75; row 0 has no parameters, which leaves
        // straight lines between nodes.
        for (int32_t s = 0; s <= kMaxSubdivisions; ++s)
            for (int32_t k = 1; k <= s; ++k) rows[s][k - 1] = static_cast<float>(k) / static_cast<float>(s + 1);
    }
};
const SubdivisionTable g_Subdivisions;

struct FullbrightTable {
    Vector lights[ROPE_MAX_SEGMENTS];
    FullbrightTable() {
        for (Vector& light : lights) light = Vector(1.0f, 1.0f, 1.0f);
    }
};
const FullbrightTable g_Fullbright;

}  // namespace

RopeFrameCounters& Rope_Counters() { return g_RopeCounters; }
void Rope_ResetCounters() { g_RopeCounters = RopeFrameCounters(); }

IRopeManager* RopeManager() { return &g_RopeManager; }

// ---- The render cache -------------------------------------------------------------

void CRopeManager::ClearRenderCache() {
    // Only the counts go back to zero. The entries and their material pairs stay for reuse, so the
    // list grows just when a new pair turns up, and old rope pointers past the count are not read.
    for (RenderCacheEntry& entry : m_RenderCache) entry.m_nCacheCount = 0;
}

void CRopeManager::AddToRenderCache(C_RopeKeyframe* rope) {
    // A rope without a solid material is not drawn; a missing back material is fine and merely
    // rules out the soft edges.
    if (!rope || !rope->m_pMaterial) return;
    RenderCacheEntry* entry = nullptr;
    for (RenderCacheEntry& candidate : m_RenderCache) {
        // Both materials must match, since one entry is drawn with a single mesh per pass.
        if (candidate.m_pSolidMaterial == rope->m_pMaterial && candidate.m_pBackMaterial == rope->m_pBackMaterial) {
            entry = &candidate;
            break;
        }
    }
    if (!entry) {
        entry = &m_RenderCache.emplace_back();
        entry->m_pSolidMaterial = rope->m_pMaterial;
        entry->m_pBackMaterial = rope->m_pBackMaterial;
    }
    // The 129th rope of a pair is left out of the frame with a warning; the ropes already filed
    // are unaffected.
    if (entry->m_nCacheCount < MAX_ROPE_RENDERCACHE) {
        entry->m_pCache[entry->m_nCacheCount++] = rope;
        return;
    }
    Warning("CRopeManager::AddToRenderCache count to large for cache!\n");
}

RopeSegData* CRopeManager::GetNextSegmentFromCache() {
    if (m_nSegmentsInUse >= static_cast<int32_t>(m_SegmentCache.size())) {
        Warning("CRopeManager::GetNextSegmentFromCache too many segments for cache!\n");
        return nullptr;
    }
    // The pointer lasts only until the vector is resized, which is why DrawRenderCache sizes it
    // before handing out records.
    return &m_SegmentCache[static_cast<size_t>(m_nSegmentsInUse++)];
}

// ---- One rope's strip -----------------------------------------------------------------

int32_t CRopeManager::SubdivisionOf(const C_RopeKeyframe* rope, const float** parameters) {
    // Barbed ropes ignore both their own subdivision and the convar. The points lie at 1.5, -0.5
    // and 0.5 in that order, so the strip doubles back on itself.
    if (rope->m_RopeFlags & ROPE_BARBED) {
        *parameters = kBarbedParameters;
        return 3;
    }
    // 255 in the rope means that it follows the convar.
    int32_t s = rope->m_Subdiv == 255 ? rope_subdiv.GetInt() : rope->m_Subdiv;
    s = std::clamp(s, 0, kMaxSubdivisions);
    *parameters = g_Subdivisions.rows[s];
    return s;
}

bool CRopeManager::UsesSoftEdges(const IMaterial* backMaterial) {
    if (!backMaterial || !rope_smooth.GetInt()) return false;
    // The level must be above the threshold, so 70 itself gets hard edges.
    if (!g_pEngineClient || g_pEngineClient->GetDXSupportLevel() <= kSoftEdgeMinDXLevel) return false;
    return !(g_pMaterialSystemHardwareConfig && g_pMaterialSystemHardwareConfig->PrefersLowFillRate());
}

// Works in two sweeps: the first lays out positions and colours, the second sets texture
// coordinate, width and alpha for each point from its view distance. The rope is only read; the
// record is overwritten up to its segment count.
void CRopeManager::BuildRope(C_RopeKeyframe* rope, RopeSegData* data) {
    if (!rope || !data) return;
    const Vector* lights = mat_fullbright.GetInt() ? g_Fullbright.lights : rope->m_LightValues;
    const Vector& mod = rope->m_vColorMod;
    const float* parameters = nullptr;
    const int32_t s = SubdivisionOf(rope, &parameters);
    const int32_t n = rope->NodeCount();

    // Ends as n + (n - 1) * s: five nodes with two subdivisions give 5 + 8 = 13 points.
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Vector light(lights[i].x * mod.x, lights[i].y * mod.y, lights[i].z * mod.z);
        data->m_Segments[count].m_vPos = rope->NodeAt(i).m_vSmoothPos;
        data->m_Segments[count].m_vColor = light;
        ++count;
        // The last node has no gap after it, and reading lights[i + 1] would go beyond the rope's
        // nodes.
        if (i == n - 1) break;
        const Vector next(lights[i + 1].x * mod.x, lights[i + 1].y * mod.y, lights[i + 1].z * mod.z);
        // Colour advances evenly by point number, whatever the spline parameter: with s = 3 each
        // point takes another quarter of the difference, for barbed ropes too.
        const Vector step = (next - light) * (1.0f / static_cast<float>(s + 1));
        // The spline needs a neighbour on either side of the gap. At the ends the end node stands
        // in for the absent one, so the first gap uses node 0 twice and the last gap uses node n -
        // 1 twice.
        const Vector& p0 = rope->NodeAt(i > 0 ? i - 1 : 0).m_vSmoothPos;
        const Vector& p1 = rope->NodeAt(i).m_vSmoothPos;
        const Vector& p2 = rope->NodeAt(i + 1).m_vSmoothPos;
        const Vector& p3 = rope->NodeAt(std::min(i + 2, n - 1)).m_vSmoothPos;
        for (int32_t k = 1; k <= s; ++k) {
            Spline_CatmullRom(p0, p1, p2, p3, parameters[k - 1], data->m_Segments[count].m_vPos);
            data->m_Segments[count].m_vColor = light + step * static_cast<float>(k);
            ++count;
        }
    }
    data->m_nSegmentCount = count;
    data->m_flMaxSolidWidth = 0.0f;

    // A rope's texture repeats along its length whatever its subdivision; a
    // zero scale or mapping height would divide by zero, so the texture then
    // stands still.
    const float length = static_cast<float>(static_cast<int64_t>(rope->m_RopeLength) + rope->m_Slack - 100);
    const float gaps = static_cast<float>((n - 1) * s + 1);
    float textureStep = 0.0f;
    if (rope->m_TextureScale != 0.0f && rope->m_TextureHeight != 0.0f)
        textureStep = length * (4.0f / rope->m_TextureScale) / gaps / rope->m_TextureHeight;
    // A tiny but nonzero scale can still overflow, and one infinite coordinate would spoil all
    // those summed after it.
    if (!std::isfinite(textureStep)) textureStep = 0.0f;

    const bool soft = UsesSoftEdges(rope->m_pBackMaterial);
    const float halfScreen = static_cast<float>(Get_ScreenWidth()) * 0.5f;
    const float minWidth = rope_smooth_minwidth.GetFloat();
    const float minAlpha = rope_smooth_minalpha.GetFloat();
    const float maxAlpha = rope_smooth_maxalpha.GetFloat();
    const float maxAlphaWidth = rope_smooth_maxalphawidth.GetFloat();
    const float enlarge = rope_smooth_enlarge.GetFloat();
    const Vector& eye = View_CurrentOrigin();
    const Vector& forward = View_CurrentForward();
    const float width = DrawnWidth(rope->m_Width);
    float texCoord = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        RopeSegData::Segment& segment = data->m_Segments[i];
        segment.m_flTexCoord = texCoord;
        texCoord += textureStep;
        if (!soft) {
            segment.m_flWidth = width;
            segment.m_flAlpha = kHardEdgeAlpha;
            data->m_flSolidWidth[i] = -1.0f;
            continue;
        }
        // Depth along the view direction, not straight distance. Points beside or behind the eye
        // are held at the minimum, which keeps the divisions below positive and finite.
        const float d = std::max(DotProduct(segment.m_vPos - eye, forward), kMinViewDistance);
        // Width in pixels as for a 90-degree view: a width of 2 at depth 640 on a 1280-pixel
        // screen gives 2 / 640 * 640 = 2.
        const float screenWidth = width / d * halfScreen;
        if (screenWidth < minWidth) {
            // Inverts the projection to get the world width that covers exactly minWidth pixels.
            // At depth 4000 and half screen 640, a width of 1 covers 0.16 pixels, so it is widened
            // to 0.3 * 4000 / 640 = 1.875 and drawn faint instead of flickering. Negative widths
            // also land here.
            segment.m_flWidth = minWidth * d / halfScreen;
            segment.m_flAlpha = minAlpha;
            data->m_flSolidWidth[i] = 0.0f;
            continue;
        }
        segment.m_flWidth = width;
        // Alpha rises linearly between the two widths: with the defaults, 1.025 pixels is halfway
        // from 0.3 to 1.75 and gives 0.35, halfway from 0.2 to 0.5.
        segment.m_flAlpha = screenWidth > maxAlphaWidth
                                ? maxAlpha
                                : minAlpha + (screenWidth - minWidth) * (maxAlpha - minAlpha) / (maxAlphaWidth - minWidth);
        // The core is narrower than the soft strip by a fixed screen amount, so it loses more
        // world width with depth. At depth 640 on a 1280-pixel screen the default takes off 640 *
        // 1.4 / 1280 = 0.7, leaving 1.3 of a width of 2.
        const float solid = std::max(width - d * enlarge / (2.0f * halfScreen), 0.0f);
        data->m_flSolidWidth[i] = solid;
        data->m_flMaxSolidWidth = std::max(data->m_flMaxSolidWidth, solid);
    }
}

// ---- Drawing the cache ------------------------------------------------------------------

void CRopeManager::DrawPass(IMaterial* material, bool afterSoft, int32_t vertices, int32_t indexes) {
    if (!materials) return;
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, material);
    if (!mesh) return;
    CMeshWriter writer;
    writer.BeginSized(mesh, MATERIAL_TRIANGLES, vertices, indexes);
    const float solidMinWidth = rope_solid_minwidth.GetFloat();
    const float solidMaxWidth = rope_solid_maxwidth.GetFloat();
    const float solidMinAlpha = rope_solid_minalpha.GetFloat();
    const float solidMaxAlpha = rope_solid_maxalpha.GetFloat();
    int32_t firstVertex = 0;
    for (int32_t r = 0; r < m_nSegmentsInUse; ++r) {
        const RopeSegData& data = m_SegmentCache[static_cast<size_t>(r)];
        const int32_t segments = data.m_nSegmentCount;
        // With a minimum alpha of zero and no point wider than the minimum, the ramp below gives
        // zero alpha throughout under the default settings, so the strip would be invisible.
        const bool skip = afterSoft && solidMinAlpha == 0.0f && data.m_flMaxSolidWidth <= solidMinWidth;
        if (!skip) {
            CBeamSegDraw beam;
            beam.Start(segments, material, &writer, firstVertex);
            for (int32_t i = 0; i < segments; ++i) {
                const RopeSegData::Segment& s = data.m_Segments[i];
                BeamSegment seg{s.m_vPos, s.m_vColor, s.m_flTexCoord, s.m_flWidth, s.m_flAlpha};
                if (afterSoft) {
                    seg.m_flWidth = data.m_flSolidWidth[i];
                    // With the defaults a solid width of 0.8 lies halfway between 0.6 and 1 and
                    // gets alpha 0.5; the clamp covers widths outside that range.
                    seg.m_flAlpha = std::clamp(solidMinAlpha + (solidMaxAlpha - solidMinAlpha) *
                                                                   (seg.m_flWidth - solidMinWidth) /
                                                                   (solidMaxWidth - solidMinWidth),
                                               0.0f, 1.0f);
                }
                beam.NextSeg(seg);
            }
            beam.End();
        }
        firstVertex += 2 * segments;
    }
    writer.End(false, true);
}

// Handles one material pair at a time, from building its strips to drawing them. The vertex and
// index totals are gathered while building because DrawPass opens a mesh of fixed size.
void CRopeManager::DrawRenderCache() {
    PROFILE_SCOPE("CRopeManager::DrawRenderCache", "Ropes");
    if (!r_drawropes.GetInt()) return;
    for (const RenderCacheEntry& entry : m_RenderCache) {
        if (entry.m_nCacheCount <= 0) continue;
        // The vector only grows within a draw, so it ends at the size of the largest batch and
        // GetNextSegmentFromCache has a record for each rope.
        if (static_cast<int32_t>(m_SegmentCache.size()) < entry.m_nCacheCount)
            m_SegmentCache.resize(static_cast<size_t>(entry.m_nCacheCount));
        m_nSegmentsInUse = 0;
        m_nSegmentCacheHighWater = std::max(m_nSegmentCacheHighWater, static_cast<int32_t>(m_SegmentCache.size()));
        int32_t vertices = 0;
        int32_t indexes = 0;
        for (int32_t r = 0; r < entry.m_nCacheCount; ++r) {
            RopeSegData* data = GetNextSegmentFromCache();
            if (!data) continue;
            BuildRope(entry.m_pCache[r], data);
            vertices += 2 * data->m_nSegmentCount;
            // Each gap between points is a quad of two triangles: 13 points need 26 vertices and
            // 72 indexes. A single point has no gap and adds no indexes.
            if (data->m_nSegmentCount > 1) indexes += 6 * data->m_nSegmentCount - 6;
        }
        // The same test that BuildRope makes for each rope, on the same back material, so the
        // solid widths are read only where they were computed; the -1 of hard-edged ropes goes
        // unused.
        const bool soft = UsesSoftEdges(entry.m_pBackMaterial);
        if (soft) DrawPass(entry.m_pBackMaterial, false, vertices, indexes);
        // Without soft edges this is the only pass and uses the full widths; after them it lays
        // the narrowed core over the soft strip.
        if (rope_rendersolid.GetInt()) DrawPass(entry.m_pSolidMaterial, soft, vertices, indexes);
    }
    // Each record carries room for 82 segments, so the memory is given back after the draw instead
    // of being held between frames.
    m_SegmentCache.clear();
    m_SegmentCache.shrink_to_fit();
    m_nSegmentsInUse = 0;
}
