/*
 * Holds boxes under reusable handles and finds them by testing every live one, with no spatial
 * tree. The box, sphere and ray queries each note their arguments for tests, fill a QueryShape and
 * pass it to Enumerate, which runs the callbacks, gathers matches through Meets and then visits
 * them. Operations that change an existing element go through Live, which counts dead handles.
 * Enumerators and callbacks may change the partition or start another query while one is running.
 */
#include "host/fakepartition.h"

#include "engine/enginetrace.h"

#include <algorithm>

namespace host {

namespace {

// Boxes that share a face or a corner touch.
bool Touches(const Vector& aMins, const Vector& aMaxs, const Vector& bMins, const Vector& bMaxs) {
    // One separated axis is enough to rule out contact. The comparisons are strict, so spans 0..1
    // and 1..2 touch: 0 > 2 and 1 < 1 are both false.
    for (int i = 0; i < 3; ++i)
        if (aMins[i] > bMaxs[i] || aMaxs[i] < bMins[i]) return false;
    return true;
}

}  // namespace

// Counts a dead or out-of-range handle as a stale call; Find does the same lookup without
// counting. The pointer may dangle once CreateHandle grows m_elements.
FakeSpatialPartition::Element* FakeSpatialPartition::Live(SpatialPartitionHandle_t handle) {
    if (handle >= m_elements.size() || !m_live[handle]) {
        ++m_staleCalls;
        return nullptr;
    }
    return &m_elements[handle];
}

SpatialPartitionHandle_t FakeSpatialPartition::CreateHandle(IHandleEntity* entity, int32_t listMask,
                                                            const Vector& mins, const Vector& maxs) {
    SpatialPartitionHandle_t handle;
    if (!m_free.empty()) {
        // The lowest free handle first, so tests can predict handles.
        auto lowest = std::min_element(m_free.begin(), m_free.end());
        // With 0, 1 and 2 made and then 2 and 0 destroyed, the free list holds 2, 0 and the next
        // handle is 0.
        handle = *lowest;
        m_free.erase(lowest);
    } else if (m_elements.size() < static_cast<size_t>(kMaxElements)) {
        handle = static_cast<SpatialPartitionHandle_t>(m_elements.size());
        m_elements.emplace_back();
        // m_live must grow together with m_elements, as both are indexed by the handle.
        m_live.push_back(0);
    } else {
        return PARTITION_INVALID_HANDLE;
    }
    Element& e = m_elements[handle];
    e = Element{};
    e.entity = entity;
    e.listMask = listMask;
    e.mins = mins;
    e.maxs = maxs;
    m_live[handle] = 1;
    return handle;
}

void FakeSpatialPartition::DestroyHandle(SpatialPartitionHandle_t handle) {
    if (!Live(handle)) return;
    m_live[handle] = 0;
    m_elements[handle] = Element{};
    m_free.push_back(handle);
}

void FakeSpatialPartition::ElementMoved(SpatialPartitionHandle_t handle, const Vector& mins,
                                        const Vector& maxs) {
    // Counted before the handle is checked, so moves of dead handles are included; the element's
    // own move count is not raised for them.
    ++m_movedCalls;
    Element* e = Live(handle);
    if (!e) return;
    e->mins = mins;
    e->maxs = maxs;
    ++e->moves;
}

void FakeSpatialPartition::Insert(int32_t listMask, SpatialPartitionHandle_t handle) {
    if (Element* e = Live(handle)) e->listMask |= listMask;
}

// Clears just the given bits: 7 with 4 removed leaves 3. An element left with mask 0 stays live
// but matches no query.
void FakeSpatialPartition::Remove(int32_t listMask, SpatialPartitionHandle_t handle) {
    if (Element* e = Live(handle)) e->listMask &= ~listMask;
}

void FakeSpatialPartition::InstallQueryCallback(IPartitionQueryCallback* callback) {
    // Null and repeated callbacks are dropped, so a callback installed twice still runs once per
    // query.
    if (callback && !IsInstalled(callback)) m_callbacks.push_back(callback);
}

// Does nothing for a callback that is not installed. A query already running works from its own
// copy and may still call the removed one.
void FakeSpatialPartition::RemoveQueryCallback(IPartitionQueryCallback* callback) {
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

bool FakeSpatialPartition::IsInstalled(const IPartitionQueryCallback* callback) const {
    return std::find(m_callbacks.begin(), m_callbacks.end(), callback) != m_callbacks.end();
}

void FakeSpatialPartition::EnumerateElementsInBox(int32_t listMask, const Vector& mins, const Vector& maxs,
                                                  IPartitionEnumerator* enumerator) {
    // Noted before the query runs, so a box query nested inside this one leaves its own values in
    // m_lastQuery afterwards.
    ++m_lastQuery.count;
    m_lastQuery.listMask = listMask;
    m_lastQuery.mins = mins;
    m_lastQuery.maxs = maxs;
    QueryShape shape;
    shape.mins = mins;
    shape.maxs = maxs;
    Enumerate(listMask, shape, enumerator);
}

void FakeSpatialPartition::EnumerateElementsInSphere(int32_t listMask, const Vector& origin, float radius,
                                                     IPartitionEnumerator* enumerator) {
    ++m_lastSphere.count;
    m_lastSphere.listMask = listMask;
    m_lastSphere.origin = origin;
    m_lastSphere.radius = radius;
    QueryShape shape;
    shape.sphere = true;
    shape.origin = origin;
    shape.radius = radius;
    Enumerate(listMask, shape, enumerator);
}

void FakeSpatialPartition::EnumerateElementsAlongRay(int32_t listMask, const RaySweep& ray, bool,
                                                     IPartitionEnumerator* enumerator) {
    // Tests see only the count and the latest mask for rays. The unnamed bool parameter has no
    // effect.
    ++m_rayQueries;
    m_lastRayMask = listMask;
    QueryShape shape;
    shape.ray = true;
    shape.origin = ray.start + ray.startOffset;
    shape.delta = ray.delta;
    shape.extents = ray.extents;
    Enumerate(listMask, shape, enumerator);
}

bool FakeSpatialPartition::QueryShape::Meets(const Vector& boxMins, const Vector& boxMaxs, float& entry) const {
    entry = 0.0f;
    if (ray) {
        // Slabs of the box grown by the ray's extents.
        float enter = 0.0f;
        // The range 0 to 1 covers the sweep from origin to origin + delta, so boxes behind the
        // start or past the end are missed.
        float leave = 1.0f;
        for (int i = 0; i < 3; ++i) {
            const float lo = boxMins[i] - extents[i];
            const float hi = boxMaxs[i] + extents[i];
            // No movement on this axis would mean dividing by zero; the start must already lie
            // within the slab, and then the axis does not limit the range.
            if (delta[i] == 0.0f) {
                if (origin[i] < lo || origin[i] > hi) return false;
                continue;
            }
            float t0 = (lo - origin[i]) / delta[i];
            float t1 = (hi - origin[i]) / delta[i];
            // A negative delta meets the high side first, so the two are put in order.
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            // Equality passes, so a grazing touch counts. On one axis, origin 0, delta 10, extent
            // 1 and box 4..6 give a slab of 3..7, and so enter 0.3 and leave 0.7.
            if (!(enter <= leave)) return false;
        }
        // Stays 0 when the sweep starts inside the grown box, which sorts such elements first.
        entry = enter;
        return true;
    }
    if (!sphere) return Touches(boxMins, boxMaxs, mins, maxs);
    // Distance from the origin to the nearest point of the box.
    float distSqr = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Stays 0 while the origin lies within the box's span on this axis. Gaps of 3, 4 and 0 sum
        // to 25, which a sphere of radius 5 just reaches.
        float d = 0.0f;
        if (origin[i] < boxMins[i])
            d = boxMins[i] - origin[i];
        else if (origin[i] > boxMaxs[i])
            d = origin[i] - boxMaxs[i];
        distSqr += d * d;
    }
    return distSqr <= radius * radius;
}

void FakeSpatialPartition::Enumerate(int32_t listMask, const QueryShape& shape,
                                     IPartitionEnumerator* enumerator) {
    // Each nesting depth keeps its own scratch lists, reused from query to
    // query, so a steady stream of queries allocates nothing and a query
    // made from inside an enumerator or callback leaves the outer one's
    // lists alone.
    const size_t depth = m_queryDepth++;
    // This can move every depth's lists, so the code below goes through m_scratch[depth] each time
    // instead of holding a reference across outside calls.
    if (m_scratch.size() <= depth) m_scratch.resize(depth + 1);
    // A callback may move elements or remove itself: run a copy of the list.
    m_scratch[depth].callbacks.assign(m_callbacks.begin(), m_callbacks.end());
    // Callbacks finish before any box is tested, so elements they move are matched at their new
    // place. The loop is indexed because a callback may start a query that grows m_scratch.
    for (size_t i = 0; i < m_scratch[depth].callbacks.size(); ++i)
        m_scratch[depth].callbacks[i]->OnPreQuery();
    // The matches are taken before any is visited, so an enumerator that
    // changes the partition does not change this query.
    m_scratch[depth].found.clear();
    m_scratch[depth].byEntry.clear();
    // Going up by handle gives box and sphere queries their visiting order.
    for (size_t h = 0; h < m_elements.size(); ++h) {
        const Element& e = m_elements[h];
        float entry = 0.0f;
        if (m_live[h] && (e.listMask & listMask) && shape.Meets(e.mins, e.maxs, entry))
            m_scratch[depth].byEntry.emplace_back(entry, e.entity);
    }
    // Rays visit the nearest entry first; the stable sort keeps equal entries in handle order.
    if (shape.ray)
        std::stable_sort(m_scratch[depth].byEntry.begin(), m_scratch[depth].byEntry.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& match : m_scratch[depth].byEntry) m_scratch[depth].found.push_back(match.second);
    // Indexed: a nested query may grow m_scratch and move the lists.
    for (size_t i = 0; i < m_scratch[depth].found.size(); ++i)
        if (enumerator->EnumElement(m_scratch[depth].found[i]) == PartitionIteration::Stop) break;
    // Reached after an early Stop too; each query must give its depth back, or later ones would
    // use ever deeper scratch lists.
    --m_queryDepth;
}

// Keeps a running mask for tests: suppressing 6 and then unsuppressing 2 leaves 4. Enumerate goes
// by each element's own list mask. The log is optional and gets the mask as passed, not the
// running one.
void FakeSpatialPartition::SuppressLists(int32_t listMask, bool suppress) {
    ++m_calls;
    if (suppress)
        m_suppressed |= listMask;
    else
        m_suppressed &= ~listMask;
    if (m_log)
        m_log->push_back(std::string(suppress ? "Suppress " : "Unsuppress ") + std::to_string(listMask));
}

const FakeSpatialPartition::Element* FakeSpatialPartition::Find(SpatialPartitionHandle_t handle) const {
    if (handle >= m_elements.size() || !m_live[handle]) return nullptr;
    return &m_elements[handle];
}

// Counts the flags in m_live, since m_elements also keeps blank entries for freed handles.
int32_t FakeSpatialPartition::LiveElements() const {
    return static_cast<int32_t>(std::count(m_live.begin(), m_live.end(), uint8_t{1}));
}

}  // namespace host
