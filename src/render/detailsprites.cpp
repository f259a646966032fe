// Detail sprites: camera-facing quads from the shared sprite sheet, drawn
// after the opaque world and back to front within each leaf, because they
// are alpha-blended. Both drawing paths share the fade-and-sort step and the
// quad writer, and batch quads into the material system's dynamic mesh.
#include <algorithm>
#include <cmath>

#include "animation/studio_packed.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "lattice/convar.h"
#include "render/viewdebug.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "plinth/profile.h"
#include "render/clientleafsystem.h"
#include "render/detailobjectsystem.h"
#include "render/meshwriter.h"

namespace {

// Below this many entries a sort range is finished by insertion.
constexpr int32_t kInsertionSortRun = 12;

bool FartherThan(const DetailSortEntry& a, const DetailSortEntry& b) { return a.distanceSqr > b.distanceSqr; }

// Unstable quick sort, farthest first: median-of-three pivots, the smaller
// side recursed so the depth stays logarithmic, short runs by insertion.
void SortFarthestFirst(DetailSortEntry* entries, int32_t count) {
    // Each turn splits one range and loops on the larger part; a range of 12 or fewer entries
    // drops through to the insertion pass.
    while (count > kInsertionSortRun) {
        DetailSortEntry* lo = entries;
        DetailSortEntry* hi = entries + count - 1;
        DetailSortEntry* mid = entries + count / 2;
        // Three guarded swaps put the farthest sample first and the nearest last: 4, 9, 1 becomes
        // 9, 4, 1, with pivot 4. The samples also stop the scans below, which have no bounds test
        // of their own.
        if (FartherThan(*mid, *lo)) std::swap(*mid, *lo);
        if (FartherThan(*hi, *lo)) std::swap(*hi, *lo);
        if (FartherThan(*hi, *mid)) std::swap(*hi, *mid);
        const float pivot = mid->distanceSqr;
        DetailSortEntry* i = lo;
        DetailSortEntry* j = hi;
        while (i <= j) {
            while (i->distanceSqr > pivot) ++i;
            while (j->distanceSqr < pivot) --j;
            // Entries equal to the pivot stop both scans and are swapped, which splits a run of
            // equal distances near its middle. Stepping both pointers even when they meet is what
            // ends the loop.
            if (i <= j) {
                std::swap(*i, *j);
                ++i;
                --j;
            }
        }
        // Entries up to j are now no nearer than the pivot and those from i on no farther; one
        // left between them equals the pivot and belongs to neither count.
        const int32_t left = static_cast<int32_t>(j - entries + 1);
        const int32_t right = static_cast<int32_t>(entries + count - i);
        if (left < right) {
            SortFarthestFirst(entries, left);
            entries = i;
            count = right;
        } else {
            SortFarthestFirst(i, right);
            count = left;
        }
    }
    for (int32_t k = 1; k < count; ++k) {
        const DetailSortEntry value = entries[k];
        int32_t m = k;
        for (; m > 0 && entries[m - 1].distanceSqr < value.distanceSqr; --m) entries[m] = entries[m - 1];
        entries[m] = value;
    }
}

bool DrawsWireframe() {
    return mat_wireframe.GetInt() != 0 || r_DrawDetailProps.GetInt() == 2;
}

uint8_t ColorByte(float component) {
    // Lighting brighter than white stays white; the float-to-byte cut is
    // only defined inside the byte's range.
    const float v = component * 255.0f;
    // Written as a negation so that NaN gives 0 too. Inside the range the cast truncates: 0.5
    // gives 127.5 and then 127.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

}  // namespace

void DetailSprites_Sort(DetailSortEntry* entries, int32_t count) { SortFarthestFirst(entries, count); }

// Adds up the ranges without looking at the objects, so models and objects beyond the fade
// distance are included: an upper bound on what the sort returns.
int32_t CDetailObjectSystem::CountSpritesInLeafList(int32_t leafCount, const uint16_t* leafList) {
    PROFILE_SCOPE("CDetailObjectSystem::CountSpritesInLeafList", kBudgetDetailProps);
    int32_t total = 0;
    for (int32_t i = 0; i < leafCount; ++i) {
        uint16_t first = 0, count = 0;
        ClientLeafSystem()->GetLeafDetailRange(leafList[i], first, count);
        total += count;
    }
    return total;
}

// Refreshes alpha and facing for the leaf's objects in range, then lists the drawable ones. It
// must run before WriteSpriteQuad, which reads the alpha set here.
int32_t CDetailObjectSystem::SortSpritesBackToFront(int32_t leaf, const Vector& viewOrigin, const Vector&,
                                                    DetailSortEntry* out, int32_t capacity) {
    PROFILE_SCOPE("CDetailObjectSystem::SortSpritesBackToFront", kBudgetDetailProps);
    uint16_t first = 0, count = 0;
    ClientLeafSystem()->GetLeafDetailRange(leaf, first, count);
    DetailFadeContext fade;
    ComputeFadeParameters(fade);
    // The sum is formed as an int, so 60000 + 10000 does not wrap at 65536, and the clamp cuts off
    // a range that reaches past the object array.
    const int32_t end = std::min<int32_t>(first + count, m_DetailObjects.Count());
    int32_t written = 0;
    for (int32_t i = first; i < end; ++i) {
        CDetailModel& model = m_DetailObjects[i];
        const Vector delta = model.GetRenderPosition() - viewOrigin;
        const float distSqr = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
        // The negated test also drops a NaN distance, which keeps unordered values out of the
        // sort. Skipped objects keep their earlier alpha and facing.
        if (!(distSqr < fade.maxDistSqr)) continue;
        uint8_t alpha = 255;
        // Alpha falls linearly in squared distance, not in distance. A fade start of 0 or less
        // turns the fade off and leaves a hard cut at the maximum.
        if (fade.fadeStartDistSqr > 0.0f && distSqr > fade.fadeStartDistSqr)
            alpha = static_cast<uint8_t>((fade.maxDistSqr - distSqr) * fade.fadeScale);
        model.SetAlpha(alpha);
        model.UpdateFacing(viewOrigin);
        // Once out is full, later objects are dropped in leaf order, not by distance, because
        // sorting comes after the collection.
        if (model.Kind() != DETAIL_PROP_TYPE_MODEL && alpha != 0 && written < capacity)
            out[written++] = DetailSortEntry{i, distSqr};
    }
    SortFarthestFirst(out, written);
    return written;
}

void CDetailObjectSystem::WriteSpriteQuad(CMeshWriter& writer, CDetailModel& model) {
    const int32_t spriteIndex = model.SpriteIndex();
    if (spriteIndex >= m_DetailSpriteDict.Count()) return;
    const DetailSpriteDict& sprite = m_DetailSpriteDict[spriteIndex];

    Vector light;
    model.GetColorModulation(light);
    const uint8_t r = ColorByte(light.x), g = ColorByte(light.y), b = ColorByte(light.z);
    const uint8_t a = model.Alpha();

    Vector right, up;
    QAngle_ToBasis(model.Angles(), nullptr, &right, &up);
    const float scale = Studio_DecodePackedFloat16(model.SpriteScaleHalf());
    // With upperLeft (-8, 16), lowerRight (8, 0) and scale 2, the corner lies 16 left of the
    // origin and 32 up, width runs 32 to the right and height 32 down.
    const Vector corner =
        model.Origin() + right * (sprite.upperLeft.x * scale) + up * (sprite.upperLeft.y * scale);
    const Vector width = right * ((sprite.lowerRight.x - sprite.upperLeft.x) * scale);
    const Vector height = up * ((sprite.lowerRight.y - sprite.upperLeft.y) * scale);

    float u0 = sprite.texUpperLeft.x;
    float u1 = sprite.texLowerRight.x;
    // Mirroring swaps only the texture columns; the corners keep their order, so the winding is
    // unchanged.
    if (model.IsMirrored()) std::swap(u0, u1);
    const float v0 = sprite.texUpperLeft.y;
    const float v1 = sprite.texLowerRight.y;

    const Vector corners[4] = {corner, corner + height, corner + height + width, corner + width};
    const float us[4] = {u0, u0, u1, u1};
    const float vs[4] = {v0, v1, v1, v0};
    for (int32_t k = 0; k < 4; ++k) {
        writer.Color4ub(r, g, b, a);
        writer.TexCoord2f(0, us[k], vs[k]);
        writer.Position(corners[k]);
        writer.AdvanceVertex();
    }
}

// Leaves a pushed model matrix behind, so every return path of a caller after this needs
// EndSpritePass, even when quadLimit comes back as 0.
IMaterialMesh* CDetailObjectSystem::BeginSpritePass(int32_t& quadLimit) {
    materials->MatrixMode(MATERIAL_MODEL);
    materials->PushMatrix();
    materials->LoadIdentity();
    IMaterial* material = DrawsWireframe() ? m_DetailWireframeMaterial.Get() : m_DetailSpriteMaterial.Get();
    IMaterialMesh* mesh = materials->GetDynamicMesh(true, material);
    // A quad takes 6 indexes and 4 vertices: room for 6000 indexes and 3000 vertices gives
    // min(1000, 750) = 750.
    quadLimit = std::min(mesh->MaxIndexes() / 6, mesh->MaxVertices() / 4);
    return mesh;
}

void CDetailObjectSystem::EndSpritePass() {
    materials->MatrixMode(MATERIAL_MODEL);
    materials->PopMatrix();
}

// Makes the next in-leaf call sort afresh, even for the leaf drawn last; otherwise that call would
// go on with the distances and position of the earlier view.
void CDetailObjectSystem::ResetTranslucentLeafState() {
    m_Translucent.leaf = -1;
    m_Translucent.count = 0;
    m_Translucent.position = 0;
}

void CDetailObjectSystem::RenderTranslucentDetailObjects(const Vector& viewOrigin, const Vector& viewForward,
                                                         int32_t leafCount, const uint16_t* leafList) {
    PROFILE_SCOPE("CDetailObjectSystem::RenderTranslucentDetailObjects", kBudgetDetailProps);
    if (leafCount <= 0 || !leafList || !materials) return;
    const int32_t spriteCount = CountSpritesInLeafList(leafCount, leafList);
    if (spriteCount == 0) return;

    int32_t quadLimit = 0;
    IMaterialMesh* mesh = BeginSpritePass(quadLimit);
    if (quadLimit < 1) {
        EndSpritePass();
        return;
    }
    // Kinds 2 and 3 reserve more than one quad each, so `remaining` (counted
    // in objects) can run below what is still to come: a batch always has
    // room for at least one sprite.
    auto batchSize = [quadLimit](int32_t remaining) { return std::max(1, std::min(quadLimit, remaining)); };
    int32_t remaining = spriteCount;
    int32_t batch = batchSize(remaining);
    CMeshWriter writer;
    writer.Begin(mesh, MATERIAL_QUADS, batch);
    int32_t used = 0;
    for (int32_t l = 0; l < leafCount; ++l) {
        uint16_t first = 0, count = 0;
        ClientLeafSystem()->GetLeafDetailRange(leafList[l], first, count);
        if (count == 0) continue;
        // The scratch array only grows here, so the capacity passed to the sort covers the leaf's
        // whole count and no entry is dropped for lack of room.
        if (m_SortScratch.Count() < count)
            m_SortScratch.InsertRunBefore(m_SortScratch.Count(), count - m_SortScratch.Count());
        const int32_t sorted =
            SortSpritesBackToFront(leafList[l], viewOrigin, viewForward, m_SortScratch.Base(), count);
        for (int32_t e = 0; e < sorted; ++e) {
            CDetailModel& model = m_DetailObjects[m_SortScratch[e].index];
            const int32_t quads = kQuadsPerKind[model.Kind()];
            // With a limit of 100 and 250 one-quad sprites, the batches are 100, 100 and 50: a
            // full batch is closed and its use taken from remaining before the next is sized.
            if (used + quads > batch) {
                writer.End();
                remaining -= used;
                batch = batchSize(remaining);
                writer.Begin(mesh, MATERIAL_QUADS, batch);
                used = 0;
            }
            if (model.Kind() == DETAIL_PROP_TYPE_SPRITE) WriteSpriteQuad(writer, model);
            used += quads;
        }
    }
    writer.End();
    EndSpritePass();
}

// Draws a leaf in instalments. The sorted list and the position survive between calls; each call
// goes on from that position and stops at the first entry nearer than closest.
void CDetailObjectSystem::RenderTranslucentDetailObjectsInLeaf(const Vector& viewOrigin, const Vector& viewForward,
                                                               int32_t leaf, const Vector* closest) {
    PROFILE_SCOPE("CDetailObjectSystem::RenderTranslucentDetailObjectsInLeaf", kBudgetDetailProps);
    if (leaf != m_Translucent.leaf) {
        m_Translucent.leaf = leaf;
        m_Translucent.count = 0;
        m_Translucent.position = 0;
        const uint16_t leaf16 = static_cast<uint16_t>(leaf);
        // The range test comes first, so a narrowed leaf16 is never looked up for a leaf that does
        // not fit. The leaf stays remembered with count 0, so repeat calls return early.
        if (leaf < 0 || leaf > 0xFFFF || CountSpritesInLeafList(1, &leaf16) == 0) return;
        m_Translucent.count =
            SortSpritesBackToFront(leaf, viewOrigin, viewForward, m_LeafSortBuffer, kMaxLeafSortEntries);
    }
    if (m_Translucent.position == m_Translucent.count || !materials) return;

    float limit = 0.0f;
    if (closest) {
        const Vector delta = *closest - viewOrigin;
        limit = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
    }
    // With squared distances 900, 400, 100 and closest 15 units away, the limit is 225: two are
    // drawn now, and a later call without closest draws the third. Testing here avoids opening an
    // empty pass.
    if (m_LeafSortBuffer[m_Translucent.position].distanceSqr < limit) return;

    int32_t quadLimit = 0;
    IMaterialMesh* mesh = BeginSpritePass(quadLimit);
    if (quadLimit < 1) {
        EndSpritePass();
        return;
    }
    auto batchSize = [this, quadLimit]() {
        // Reserves four quads for each object left, up to the limit: 3 left and a limit of 10
        // gives 10. The loop calls this before advancing position, so the current object is
        // counted.
        return std::min(quadLimit, (m_Translucent.count - m_Translucent.position) * 4);
    };
    int32_t batch = batchSize();
    CMeshWriter writer;
    writer.Begin(mesh, MATERIAL_QUADS, batch);
    int32_t used = 0;
    while (m_Translucent.position < m_Translucent.count &&
           !(m_LeafSortBuffer[m_Translucent.position].distanceSqr < limit)) {
        CDetailModel& model = m_DetailObjects[m_LeafSortBuffer[m_Translucent.position].index];
        const int32_t quads = kQuadsPerKind[model.Kind()];
        if (used + quads > batch) {
            writer.End();
            batch = batchSize();
            writer.Begin(mesh, MATERIAL_QUADS, batch);
            used = 0;
        }
        if (model.Kind() == DETAIL_PROP_TYPE_SPRITE) WriteSpriteQuad(writer, model);
        ++m_Translucent.position;
        used += quads;
    }
    writer.End();
    EndSpritePass();
}
