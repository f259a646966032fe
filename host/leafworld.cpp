/*
 * Models a map's leaves as a regular grid of equal boxes and answers the client's questions about
 * them: which leaves a box, sphere or swept ray touches, which are visible, and what is culled or
 * hidden. BuildGrid comes first, because it sizes the per-leaf tables and wipes the areas,
 * visibility, view box, portals and occluders that the setters then fill in. Spatial queries turn
 * their shape into a range of cells with CellsTouching and walk it. The fake render view and
 * engine client forward to this world and give a fixed answer when they have none.
 */
#include "host/leafworld.h"
#include "host/modeltable.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <utility>

#include "host/fakeengine.h"

namespace host {

namespace {

// The boxes are closed, so sharing a face is enough: one that ends at x = 192 overlaps one that
// starts at x = 192.
bool Overlaps(const Vector& aMins, const Vector& aMaxs, const Vector& bMins, const Vector& bMaxs) {
    return aMins.x <= bMaxs.x && aMaxs.x >= bMins.x && aMins.y <= bMaxs.y && aMaxs.y >= bMins.y &&
           aMins.z <= bMaxs.z && aMaxs.z >= bMins.z;
}

// Equal faces still count as inside, but a box that sticks out on one side of one axis does not.
bool Inside(const Vector& mins, const Vector& maxs, const Vector& outerMins, const Vector& outerMaxs) {
    return mins.x >= outerMins.x && maxs.x <= outerMaxs.x && mins.y >= outerMins.y && maxs.y <= outerMaxs.y &&
           mins.z >= outerMins.z && maxs.z <= outerMaxs.z;
}

// Floor and ceiling without a library call. Floats of magnitude 2^23 and
// beyond are whole already (and NaN stays NaN), as with std::floor and
// std::ceil; only the sign of a zero result may differ, which no caller
// here can see.
float FloorOf(float v) {
    // Written as a negated comparison so that NaN also returns here. Past this line the value fits
    // an int32_t, which keeps the cast below defined.
    if (!(std::fabs(v) < 8388608.0f)) return v;
    const float t = static_cast<float>(static_cast<int32_t>(v));
    // The cast cuts towards zero, which is too high for negative fractions: -2.5 becomes -2 and is
    // lowered to -3.
    return t > v ? t - 1.0f : t;
}

float CeilOf(float v) {
    if (!(std::fabs(v) < 8388608.0f)) return v;
    const float t = static_cast<float>(static_cast<int32_t>(v));
    // Here the cast is too low for positive fractions: 2.5 becomes 2 and is raised to 3.
    return t < v ? t + 1.0f : t;
}

// std::fmin and std::fmax: a NaN operand yields the other one.
float MinOf(float a, float b) { return (b != b || a < b) ? a : b; }
float MaxOf(float a, float b) { return (b != b || a > b) ? a : b; }

// One axis of the slab test below for one cell: the fractions of the
// segment at which it enters and leaves the cell's slab (grown by the swept
// box's half size). A segment that does not move along the axis is inside
// the slab for all of it or for none of it; the infinite fractions say so
// without a branch when the spans are combined. A NaN fraction, as in the
// slab test, narrows nothing.
struct Span {
    // Fractions of the ray's delta: 0 is its start and 1 its end. Values outside that range are
    // normal until Narrow clips them.
    float enter;
    float leave;
};

// Example: start 0, delta 128 and a slab from 64 to 128 give enter 0.5 and leave 1.
Span SlabOf(float start, float delta, float lo, float hi) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Handled before the division, since a start lying exactly on a face would give 0 / 0.
    if (delta == 0.0f) return (start < lo || start > hi) ? Span{kInf, -kInf} : Span{-kInf, kInf};
    float tNear = (lo - start) / delta, tFar = (hi - start) / delta;
    // A segment running in the negative direction meets the high face first, so the two fractions
    // come out reversed.
    if (tNear > tFar) std::swap(tNear, tFar);
    return Span{tNear, tFar};
}

// Narrows [t0, t1] by a slab; false once it is empty. The segment touches a
// box (touching counts) when [0, 1] narrowed by the box's three slabs is not
// empty.
bool Narrow(float& t0, float& t1, float enter, float leave) {
    // Both comparisons are false for NaN, which leaves the interval as it was.
    if (enter > t0) t0 = enter;
    if (leave < t1) t1 = leave;
    // Equal ends are kept: they mean contact at a single point.
    return !(t0 > t1);
}

}  // namespace

// Negative counts become zero, which gives an empty grid. Leaf numbers run along x first, then y,
// then z, as GetLeafBounds decodes them.
void LeafWorld::BuildGrid(const Vector& origin, const Vector& leafSize, int32_t nx, int32_t ny, int32_t nz) {
    m_origin = origin;
    m_leafSize = leafSize;
    m_nx = nx > 0 ? nx : 0;
    m_ny = ny > 0 ? ny : 0;
    m_nz = nz > 0 ? nz : 0;
    // Every leaf starts in area 0 until SetLeafArea says otherwise.
    m_areas.assign(static_cast<size_t>(LeafCount()), 0);
    const int32_t n[3] = {m_nx, m_ny, m_nz};
    for (int axis = 0; axis < 3; ++axis) {
        const size_t cells = static_cast<size_t>(n[axis]);
        m_cellMins[axis].resize(cells);
        m_cellMaxs[axis].resize(cells);
        // Working space for EnumerateLeavesAlongRay, sized here so that a ray query need not
        // allocate.
        m_raySpans[axis].resize(cells);
        for (size_t i = 0; i < cells; ++i) {
            // Each edge is computed from its index and not by adding up sizes, so rounding errors
            // do not pile up along the axis. With origin -512 and size 64, cell 8 spans 0 to 64.
            m_cellMins[axis][i] = m_origin[axis] + static_cast<float>(i) * m_leafSize[axis];
            m_cellMaxs[axis][i] = m_cellMins[axis][i] + m_leafSize[axis];
        }
    }
    m_hasViewBox = false;
    m_portalAreas.clear();
    m_portals.clear();
    m_occluders.clear();
    m_bogusLeaf = -1;
    // Needs the new cell counts, since it resizes the visibility table to LeafCount().
    SetAllLeavesVisible();
}

// A leaf size of one keeps the divisions by leaf size defined while the grid has no cells.
void LeafWorld::Clear() { BuildGrid(Vector(), Vector(1.0f, 1.0f, 1.0f), 0, 0, 0); }

// Cells are half open here: a point on a shared face belongs to the higher cell only, whereas
// CellsTouching reports both sides. With origin -512, size 64 and 16 cells, x = 0 falls in cell 8
// and x = 512 is outside, giving -1.
int32_t LeafWorld::LeafAt(const Vector& point) const {
    int32_t cell[3];
    const int32_t n[3] = {m_nx, m_ny, m_nz};
    for (int axis = 0; axis < 3; ++axis) {
        const float f = std::floor((point[axis] - m_origin[axis]) / m_leafSize[axis]);
        // Compared as floats, so a point far outside is turned away before the cast to int32_t
        // could overflow.
        if (f < 0.0f || f >= static_cast<float>(n[axis])) return -1;
        cell[axis] = static_cast<int32_t>(f);
    }
    return LeafIndex(cell[0], cell[1], cell[2]);
}

void LeafWorld::GetLeafBounds(int32_t leaf, Vector& mins, Vector& maxs) const {
    const int32_t x = leaf % m_nx, y = (leaf / m_nx) % m_ny, z = leaf / (m_nx * m_ny);
    if (ValidLeaf(leaf)) {
        const size_t cx = static_cast<size_t>(x), cy = static_cast<size_t>(y), cz = static_cast<size_t>(z);
        mins = Vector(m_cellMins[0][cx], m_cellMins[1][cy], m_cellMins[2][cz]);
        maxs = Vector(m_cellMaxs[0][cx], m_cellMaxs[1][cy], m_cellMaxs[2][cz]);
        return;
    }
    // A number past the end is decoded by the same rule and yields a box beyond the grid. In a 16
    // x 16 x 1 grid, leaf 256 becomes x 0, y 0, z 1, one layer above the real leaves.
    mins = Vector(m_origin.x + static_cast<float>(x) * m_leafSize.x,
                  m_origin.y + static_cast<float>(y) * m_leafSize.y,
                  m_origin.z + static_cast<float>(z) * m_leafSize.z);
    maxs = mins + m_leafSize;
}

// Gives the inclusive cell range a box touches on each axis, clipped to the grid. With origin -512
// and size 64, a box from 0 to 10 has a low quotient of 8, which becomes cell 7, and a high
// quotient of about 8.16, which becomes cell 8. When empty is set, lo and hi are not to be used.
LeafWorld::CellRange LeafWorld::CellsTouching(const Vector& mins, const Vector& maxs) const {
    CellRange range{};
    const int32_t n[3] = {m_nx, m_ny, m_nz};
    range.empty = LeafCount() == 0;
    for (int axis = 0; axis < 3 && !range.empty; ++axis) {
        // A box whose face lies on a leaf boundary touches the leaves on
        // both sides.
        const float lo = CeilOf((mins[axis] - m_origin[axis]) / m_leafSize[axis]) - 1.0f;
        const float hi = FloorOf((maxs[axis] - m_origin[axis]) / m_leafSize[axis]);
        const float top = static_cast<float>(n[axis] - 1);
        // The last test catches boxes whose mins lie cells beyond their maxs; a well-formed box
        // never has lo above hi.
        if (hi < 0.0f || lo > top || lo > hi) {
            range.empty = true;
            break;
        }
        // Clipping is decided on the floats, so a box far larger than the grid never reaches the
        // casts with a value too big for int32_t.
        range.lo[axis] = lo < 0.0f ? 0 : static_cast<int32_t>(lo);
        range.hi[axis] = hi > top ? n[axis] - 1 : static_cast<int32_t>(hi);
    }
    return range;
}

// Returns the leaves with x changing fastest, the same order in which EnumerateLeavesInBox visits
// them, but without touching the query counter or adding m_bogusLeaf.
std::vector<int32_t> LeafWorld::LeavesInBox(const Vector& mins, const Vector& maxs) const {
    std::vector<int32_t> leaves;
    const CellRange r = CellsTouching(mins, maxs);
    if (r.empty) return leaves;
    for (int32_t z = r.lo[2]; z <= r.hi[2]; ++z)
        for (int32_t y = r.lo[1]; y <= r.hi[1]; ++y)
            for (int32_t x = r.lo[0]; x <= r.hi[0]; ++x) leaves.push_back(LeafIndex(x, y, z));
    return leaves;
}

void LeafWorld::SetLeafArea(int32_t leaf, int32_t area) {
    if (ValidLeaf(leaf)) m_areas[static_cast<size_t>(leaf)] = area;
}

int32_t LeafWorld::LeafArea(int32_t leaf) const {
    return ValidLeaf(leaf) ? m_areas[static_cast<size_t>(leaf)] : -1;
}

// Gives an area only when all the leaves share it: areas 0, 0, 1 yield -1, as do a null or empty
// list.
int32_t LeafWorld::AreaOfLeaves(const int32_t* leaves, int32_t count) const {
    if (!leaves || count <= 0) return -1;
    const int32_t area = LeafArea(leaves[0]);
    for (int32_t i = 1; i < count; ++i)
        if (LeafArea(leaves[i]) != area) return -1;
    return area;
}

// Replaces the whole visible set. m_visibleList keeps the caller's order, which LeafScene relies
// on for nearest-first leaves, while m_visible answers single lookups.
void LeafWorld::SetVisibleLeaves(const std::vector<int32_t>& leaves) {
    m_visible.assign(static_cast<size_t>(LeafCount()), 0);
    m_visibleList.clear();
    for (int32_t leaf : leaves) {
        // The flag table also serves as the record of leaves already listed, so a duplicate keeps
        // its first place.
        if (!ValidLeaf(leaf) || m_visible[static_cast<size_t>(leaf)]) continue;
        m_visible[static_cast<size_t>(leaf)] = 1;
        m_visibleList.push_back(static_cast<uint16_t>(leaf));
    }
}

void LeafWorld::SetAllLeavesVisible() {
    std::vector<int32_t> all(static_cast<size_t>(LeafCount()));
    for (int32_t i = 0; i < LeafCount(); ++i) all[static_cast<size_t>(i)] = i;
    SetVisibleLeaves(all);
}

bool LeafWorld::IsLeafVisible(int32_t leaf) const {
    return ValidLeaf(leaf) && m_visible[static_cast<size_t>(leaf)];
}

bool LeafWorld::AnyLeafVisible(const int32_t* leaves, int32_t count) const {
    for (int32_t i = 0; leaves && i < count; ++i)
        if (IsLeafVisible(leaves[i])) return true;
    return false;
}

void LeafWorld::SetViewBox(const Vector& mins, const Vector& maxs) {
    m_hasViewBox = true;
    m_viewBox = Box{mins, maxs};
}

// The view is a plain box. Without one nothing is culled, and a box that just touches its face is
// kept.
bool LeafWorld::CullBox(const Vector& mins, const Vector& maxs) const {
    return m_hasViewBox && !Overlaps(mins, maxs, m_viewBox.mins, m_viewBox.maxs);
}

// m_portalAreas and m_portals are parallel: the same index must describe the same area. A second
// call for an area replaces its box.
void LeafWorld::SetAreaPortal(int32_t area, const Vector& mins, const Vector& maxs) {
    for (size_t i = 0; i < m_portalAreas.size(); ++i) {
        if (m_portalAreas[i] == area) {
            m_portals[i] = Box{mins, maxs};
            return;
        }
    }
    m_portalAreas.push_back(area);
    m_portals.push_back(Box{mins, maxs});
}

// The view box is tested first, so a portal can only narrow what the view sees. An area without a
// portal passes whatever survives the cull.
bool LeafWorld::BoxTouchesAreaFrustum(const Vector& mins, const Vector& maxs, int32_t area) const {
    if (CullBox(mins, maxs)) return false;
    for (size_t i = 0; i < m_portalAreas.size(); ++i)
        if (m_portalAreas[i] == area) return Overlaps(mins, maxs, m_portals[i].mins, m_portals[i].maxs);
    return true;
}

void LeafWorld::AddOccluder(const Vector& mins, const Vector& maxs) {
    m_occluders.push_back(Box{mins, maxs});
}

// One occluder must contain the whole box. Two that cover it only between them do not hide it.
bool LeafWorld::IsOccluded(const Vector& mins, const Vector& maxs) const {
    for (const Box& occluder : m_occluders)
        if (Inside(mins, maxs, occluder.mins, occluder.maxs)) return true;
    return false;
}

// Returns false as soon as the visitor asks to stop, true when the walk runs to its end. The query
// is counted even if it touches nothing.
bool LeafWorld::EnumerateLeavesInBox(const Vector& mins, const Vector& maxs, ISpatialLeafEnumerator* visitor,
                                     int32_t context) {
    ++m_boxQueries;
    const CellRange r = CellsTouching(mins, maxs);
    if (!r.empty) {
        for (int32_t z = r.lo[2]; z <= r.hi[2]; ++z)
            for (int32_t y = r.lo[1]; y <= r.hi[1]; ++y)
                for (int32_t x = r.lo[0]; x <= r.hi[0]; ++x)
                    if (!visitor->VisitLeaf(LeafIndex(x, y, z), context)) return false;
    }
    // Visited after the real leaves, even when the range was empty. BuildGrid resets it to -1,
    // which turns this off.
    if (m_bogusLeaf >= 0 && !visitor->VisitLeaf(m_bogusLeaf, context)) return false;
    return true;
}

// Starts from the cells touched by the cube around the sphere, then drops those the sphere itself
// does not reach.
bool LeafWorld::EnumerateLeavesInSphere(const Vector& center, float radius, ISpatialLeafEnumerator* visitor,
                                        int32_t context) {
    ++m_sphereQueries;
    const Vector reach(radius, radius, radius);
    const CellRange r = CellsTouching(center - reach, center + reach);
    if (!r.empty) {
        for (int32_t z = r.lo[2]; z <= r.hi[2]; ++z) {
            for (int32_t y = r.lo[1]; y <= r.hi[1]; ++y) {
                for (int32_t x = r.lo[0]; x <= r.hi[0]; ++x) {
                    const int32_t leaf = LeafIndex(x, y, z);
                    const int32_t cell[3] = {x, y, z};
                    // Squared distance from the centre to the nearest point of the box.
                    float d2 = 0.0f;
                    for (int axis = 0; axis < 3; ++axis) {
                        const float c = center[axis];
                        const size_t i = static_cast<size_t>(cell[axis]);
                        const float lo = m_cellMins[axis][i], hi = m_cellMaxs[axis][i];
                        // Zero when the centre lies within the cell on this axis, so only axes on
                        // which it is outside add distance.
                        const float gap = c < lo ? lo - c : (c > hi ? c - hi : 0.0f);
                        d2 += gap * gap;
                    }
                    // Touching counts. With a cell ending at 64 on x and y, a centre at 70, 70
                    // level with it and radius 8, the squared distance is 72 against 64, so the
                    // corner cell is skipped.
                    if (d2 > radius * radius) continue;
                    if (!visitor->VisitLeaf(leaf, context)) return false;
                }
            }
        }
    }
    if (m_bogusLeaf >= 0 && !visitor->VisitLeaf(m_bogusLeaf, context)) return false;
    return true;
}

bool LeafWorld::EnumerateLeavesAlongRay(const RaySweep& ray, ISpatialLeafEnumerator* visitor,
                                        int32_t context) {
    ++m_rayQueries;
    const Vector end = ray.start + ray.delta;
    const Vector mins(MinOf(ray.start.x, end.x), MinOf(ray.start.y, end.y), MinOf(ray.start.z, end.z));
    const Vector maxs(MaxOf(ray.start.x, end.x), MaxOf(ray.start.y, end.y), MaxOf(ray.start.z, end.z));
    // The range covers the box around the entire sweep, so a slanted path still leaves cells in it
    // that the slab tests below must reject.
    const CellRange r = CellsTouching(mins - ray.extents, maxs + ray.extents);
    if (!r.empty) {
        // The swept box touches a leaf when its centre's path touches the
        // leaf grown by the box's half size. Each axis's slab of a cell
        // depends on that axis's cell number alone, so the slabs are worked
        // out once per row of cells, and a whole row or layer the path
        // misses is passed over at once.
        for (int axis = 0; axis < 3; ++axis) {
            // Only cells in the range are refreshed; entries outside it may be left from earlier
            // rays and are not read. The spans are shared members, so a visitor must not start
            // another ray query on this world during the walk.
            for (int32_t c = r.lo[axis]; c <= r.hi[axis]; ++c) {
                const size_t i = static_cast<size_t>(c);
                const Span span =
                    SlabOf(ray.start[axis], ray.delta[axis], m_cellMins[axis][i] - ray.extents[axis],
                           m_cellMaxs[axis][i] + ray.extents[axis]);
                m_raySpans[axis][i] = SlabSpan{span.enter, span.leave};
            }
        }
        for (int32_t z = r.lo[2]; z <= r.hi[2]; ++z) {
            float z0 = 0.0f, z1 = 1.0f;
            const SlabSpan& sz = m_raySpans[2][static_cast<size_t>(z)];
            if (!Narrow(z0, z1, sz.enter, sz.leave)) continue;
            for (int32_t y = r.lo[1]; y <= r.hi[1]; ++y) {
                // Each row starts from a copy of its layer's interval, so narrowing one row leaves
                // the next unaffected.
                float y0 = z0, y1 = z1;
                const SlabSpan& sy = m_raySpans[1][static_cast<size_t>(y)];
                if (!Narrow(y0, y1, sy.enter, sy.leave)) continue;
                for (int32_t x = r.lo[0]; x <= r.hi[0]; ++x) {
                    float t0 = y0, t1 = y1;
                    const SlabSpan& sx = m_raySpans[0][static_cast<size_t>(x)];
                    // Example with 64-unit cells from 0 and no extents: on a path from (32, 32) to
                    // (160, 96), row 1 narrows the interval to 0.5..1, while column 0 is left at
                    // 0.25, so that cell is skipped.
                    if (!Narrow(t0, t1, sx.enter, sx.leave)) continue;
                    if (!visitor->VisitLeaf(LeafIndex(x, y, z), context)) return false;
                }
            }
        }
    }
    if (m_bogusLeaf >= 0 && !visitor->VisitLeaf(m_bogusLeaf, context)) return false;
    return true;
}

// The call is counted even when there is no world, in which case the answer is false.
bool FakeRenderView::AreAnyLeavesVisible(const int32_t* leaves, int32_t count) {
    ++m_calls;
    return m_world && m_world->AnyLeafVisible(leaves, count);
}

// Records the draw instead of rendering it. For brush models each surface is offered to the
// surface renderer, and those for which it returns true are counted as left to the engine.
void FakeRenderView::DrawBrushModel(IClientEntity* baseentity, model_t* model, const Vector& origin,
                                    const QAngle& angles, bool sort) {
    BrushDraw draw{baseentity, model, origin, angles, sort};
    draw.blend = m_blend;
    if (m_surfaceRenderer && model && model->type == MODEL_TYPE_BRUSH) {
        const int32_t surfaces = static_cast<int32_t>(model->surfaceMaterials.size());
        for (int32_t i = 0; i < surfaces; ++i) {
            ++draw.rendererSurfaces;
            if (m_surfaceRenderer->RenderBrushModelSurface(baseentity, model, i)) ++draw.engineDrawnSurfaces;
        }
    }
    // Stored last so that the record carries the finished surface counts.
    m_brushDraws.push_back(draw);
}

// ---- The engine client's world operations ------------------------------------

int32_t FakeEngineClient::GetLeafCount() { return m_leafWorld ? m_leafWorld->LeafCount() : 0; }

// Hands out the world itself as the query interface, or null when no world is set.
ISpatialQuery* FakeEngineClient::GetSpatialQuery() { return m_leafWorld; }

int32_t FakeEngineClient::GetLeavesArea(const int32_t* leaves, int32_t count) {
    return m_leafWorld ? m_leafWorld->AreaOfLeaves(leaves, count) : -1;
}

bool FakeEngineClient::CullBox(const Vector& mins, const Vector& maxs) {
    return m_leafWorld && m_leafWorld->CullBox(mins, maxs);
}

// Without a world the answer is false, unlike a world with no view box and no portals, which
// answers true.
bool FakeEngineClient::DoesBoxTouchAreaFrustum(const Vector& mins, const Vector& maxs, int32_t area) {
    return m_leafWorld && m_leafWorld->BoxTouchesAreaFrustum(mins, maxs, area);
}

bool FakeEngineClient::IsOccluded(const Vector& mins, const Vector& maxs) {
    return m_leafWorld && m_leafWorld->IsOccluded(mins, maxs);
}

void FakeEngineClient::Con_NPrintf(int32_t line, const char* format, ...) {
    // Once the store is full, further lines are only counted, before any formatting is done.
    if (m_notifyLines.size() >= kMaxNotifyRecords) {
        ++m_notifyDropped;
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    // Makes the text an empty string when format is null. Longer output is cut to 511 characters
    // and the terminator.
    text[0] = '\0';
    if (format) std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_notifyLines.push_back(NotifyLine{line, text});
}

void FakeRenderView::Forget() {
    m_brushDraws.clear();
    ClearBrushShadowDraws();
    m_quads.clear();
    ClearWorldDraws();
    m_touchedLights.clear();
}

// The counterpart of Forget: a kind of record added to one needs adding to the other. The call
// counter m_calls is not part of the test.
bool FakeRenderView::HoldsNothing() const {
    return m_brushDraws.empty() && m_brushShadowDraws.empty() && m_brushShadowDrawCount == 0 &&
           m_quads.empty() && m_translucentDraws.empty() && m_worldDrawFlags.empty() &&
           m_touchedLights.empty();
}

}  // namespace host
