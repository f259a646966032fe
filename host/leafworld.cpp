#include "host/leafworld.h"
#include "host/modeltable.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "host/fakeengine.h"

namespace host {

namespace {

bool Overlaps(const Vector& aMins, const Vector& aMaxs, const Vector& bMins, const Vector& bMaxs) {
    return aMins.x <= bMaxs.x && aMaxs.x >= bMins.x && aMins.y <= bMaxs.y && aMaxs.y >= bMins.y &&
           aMins.z <= bMaxs.z && aMaxs.z >= bMins.z;
}

bool Inside(const Vector& mins, const Vector& maxs, const Vector& outerMins, const Vector& outerMaxs) {
    return mins.x >= outerMins.x && maxs.x <= outerMaxs.x && mins.y >= outerMins.y && maxs.y <= outerMaxs.y &&
           mins.z >= outerMins.z && maxs.z <= outerMaxs.z;
}

// Does the segment from `start` along `delta` pass through the box? A
// conservative slab test: touching counts.
bool SegmentTouchesBox(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs) {
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float s = start[axis], d = delta[axis];
        if (d == 0.0f) {
            if (s < mins[axis] || s > maxs[axis]) return false;
            continue;
        }
        float tNear = (mins[axis] - s) / d, tFar = (maxs[axis] - s) / d;
        if (tNear > tFar) std::swap(tNear, tFar);
        if (tNear > t0) t0 = tNear;
        if (tFar < t1) t1 = tFar;
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

void LeafWorld::BuildGrid(const Vector& origin, const Vector& leafSize, int32_t nx, int32_t ny, int32_t nz) {
    m_origin = origin;
    m_leafSize = leafSize;
    m_nx = nx > 0 ? nx : 0;
    m_ny = ny > 0 ? ny : 0;
    m_nz = nz > 0 ? nz : 0;
    m_areas.assign(static_cast<size_t>(LeafCount()), 0);
    m_hasViewBox = false;
    m_portalAreas.clear();
    m_portals.clear();
    m_occluders.clear();
    m_bogusLeaf = -1;
    SetAllLeavesVisible();
}

void LeafWorld::Clear() { BuildGrid(Vector(), Vector(1.0f, 1.0f, 1.0f), 0, 0, 0); }

int32_t LeafWorld::LeafAt(const Vector& point) const {
    int32_t cell[3];
    const int32_t n[3] = {m_nx, m_ny, m_nz};
    for (int axis = 0; axis < 3; ++axis) {
        const float f = std::floor((point[axis] - m_origin[axis]) / m_leafSize[axis]);
        if (f < 0.0f || f >= static_cast<float>(n[axis])) return -1;
        cell[axis] = static_cast<int32_t>(f);
    }
    return LeafIndex(cell[0], cell[1], cell[2]);
}

void LeafWorld::GetLeafBounds(int32_t leaf, Vector& mins, Vector& maxs) const {
    const int32_t x = leaf % m_nx, y = (leaf / m_nx) % m_ny, z = leaf / (m_nx * m_ny);
    mins = Vector(m_origin.x + static_cast<float>(x) * m_leafSize.x,
                  m_origin.y + static_cast<float>(y) * m_leafSize.y,
                  m_origin.z + static_cast<float>(z) * m_leafSize.z);
    maxs = mins + m_leafSize;
}

LeafWorld::CellRange LeafWorld::CellsTouching(const Vector& mins, const Vector& maxs) const {
    CellRange range{};
    const int32_t n[3] = {m_nx, m_ny, m_nz};
    range.empty = LeafCount() == 0;
    for (int axis = 0; axis < 3 && !range.empty; ++axis) {
        // A box whose face lies on a leaf boundary touches the leaves on
        // both sides.
        const float lo = std::ceil((mins[axis] - m_origin[axis]) / m_leafSize[axis]) - 1.0f;
        const float hi = std::floor((maxs[axis] - m_origin[axis]) / m_leafSize[axis]);
        const float top = static_cast<float>(n[axis] - 1);
        if (hi < 0.0f || lo > top || lo > hi) {
            range.empty = true;
            break;
        }
        range.lo[axis] = lo < 0.0f ? 0 : static_cast<int32_t>(lo);
        range.hi[axis] = hi > top ? n[axis] - 1 : static_cast<int32_t>(hi);
    }
    return range;
}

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

int32_t LeafWorld::AreaOfLeaves(const int32_t* leaves, int32_t count) const {
    if (!leaves || count <= 0) return -1;
    const int32_t area = LeafArea(leaves[0]);
    for (int32_t i = 1; i < count; ++i)
        if (LeafArea(leaves[i]) != area) return -1;
    return area;
}

void LeafWorld::SetVisibleLeaves(const std::vector<int32_t>& leaves) {
    m_visible.assign(static_cast<size_t>(LeafCount()), 0);
    m_visibleList.clear();
    for (int32_t leaf : leaves) {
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

bool LeafWorld::CullBox(const Vector& mins, const Vector& maxs) const {
    return m_hasViewBox && !Overlaps(mins, maxs, m_viewBox.mins, m_viewBox.maxs);
}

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

bool LeafWorld::BoxTouchesAreaFrustum(const Vector& mins, const Vector& maxs, int32_t area) const {
    if (CullBox(mins, maxs)) return false;
    for (size_t i = 0; i < m_portalAreas.size(); ++i)
        if (m_portalAreas[i] == area) return Overlaps(mins, maxs, m_portals[i].mins, m_portals[i].maxs);
    return true;
}

void LeafWorld::AddOccluder(const Vector& mins, const Vector& maxs) {
    m_occluders.push_back(Box{mins, maxs});
}

bool LeafWorld::IsOccluded(const Vector& mins, const Vector& maxs) const {
    for (const Box& occluder : m_occluders)
        if (Inside(mins, maxs, occluder.mins, occluder.maxs)) return true;
    return false;
}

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
    if (m_bogusLeaf >= 0 && !visitor->VisitLeaf(m_bogusLeaf, context)) return false;
    return true;
}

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
                    Vector mins, maxs;
                    GetLeafBounds(leaf, mins, maxs);
                    // Squared distance from the centre to the nearest point of the box.
                    float d2 = 0.0f;
                    for (int axis = 0; axis < 3; ++axis) {
                        const float c = center[axis];
                        const float lo = mins[axis], hi = maxs[axis];
                        const float gap = c < lo ? lo - c : (c > hi ? c - hi : 0.0f);
                        d2 += gap * gap;
                    }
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
    const Vector mins(std::fmin(ray.start.x, end.x), std::fmin(ray.start.y, end.y),
                      std::fmin(ray.start.z, end.z));
    const Vector maxs(std::fmax(ray.start.x, end.x), std::fmax(ray.start.y, end.y),
                      std::fmax(ray.start.z, end.z));
    const CellRange r = CellsTouching(mins - ray.extents, maxs + ray.extents);
    if (!r.empty) {
        for (int32_t z = r.lo[2]; z <= r.hi[2]; ++z) {
            for (int32_t y = r.lo[1]; y <= r.hi[1]; ++y) {
                for (int32_t x = r.lo[0]; x <= r.hi[0]; ++x) {
                    const int32_t leaf = LeafIndex(x, y, z);
                    Vector leafMins, leafMaxs;
                    GetLeafBounds(leaf, leafMins, leafMaxs);
                    // The swept box touches the leaf when its centre's path
                    // touches the leaf grown by the box's half size.
                    if (!SegmentTouchesBox(ray.start, ray.delta, leafMins - ray.extents,
                                           leafMaxs + ray.extents))
                        continue;
                    if (!visitor->VisitLeaf(leaf, context)) return false;
                }
            }
        }
    }
    if (m_bogusLeaf >= 0 && !visitor->VisitLeaf(m_bogusLeaf, context)) return false;
    return true;
}

bool FakeRenderView::AreAnyLeavesVisible(const int32_t* leaves, int32_t count) {
    ++m_calls;
    return m_world && m_world->AnyLeafVisible(leaves, count);
}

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
    m_brushDraws.push_back(draw);
}

// ---- The engine client's world operations ------------------------------------

int32_t FakeEngineClient::GetLeafCount() { return m_leafWorld ? m_leafWorld->LeafCount() : 0; }

ISpatialQuery* FakeEngineClient::GetSpatialQuery() { return m_leafWorld; }

int32_t FakeEngineClient::GetLeavesArea(const int32_t* leaves, int32_t count) {
    return m_leafWorld ? m_leafWorld->AreaOfLeaves(leaves, count) : -1;
}

bool FakeEngineClient::CullBox(const Vector& mins, const Vector& maxs) {
    return m_leafWorld && m_leafWorld->CullBox(mins, maxs);
}

bool FakeEngineClient::DoesBoxTouchAreaFrustum(const Vector& mins, const Vector& maxs, int32_t area) {
    return m_leafWorld && m_leafWorld->BoxTouchesAreaFrustum(mins, maxs, area);
}

bool FakeEngineClient::IsOccluded(const Vector& mins, const Vector& maxs) {
    return m_leafWorld && m_leafWorld->IsOccluded(mins, maxs);
}

void FakeEngineClient::Con_NPrintf(int32_t line, const char* format, ...) {
    if (m_notifyLines.size() >= kMaxNotifyRecords) {
        ++m_notifyDropped;
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    text[0] = '\0';
    if (format) std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_notifyLines.push_back(NotifyLine{line, text});
}

}  // namespace host
