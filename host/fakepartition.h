// The engine's spatial partition in memory: elements with a box and a list
// mask under 16-bit handles, query callbacks run before every enumeration,
// box enumeration over the lists of a mask, and the suppressed lists. Tests
// read each element's state back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/spatialpartition.h"
#include "math/vector.h"

namespace host {

class FakeSpatialPartition final : public ISpatialPartition {
public:
    struct Element {
        IHandleEntity* entity = nullptr;  // not owned
        int32_t listMask = 0;
        Vector mins;
        Vector maxs;
        int32_t moves = 0;  // ElementMoved calls for this element
    };

    SpatialPartitionHandle_t CreateHandle(IHandleEntity* entity, int32_t listMask, const Vector& mins,
                                          const Vector& maxs) override;
    void DestroyHandle(SpatialPartitionHandle_t handle) override;
    void ElementMoved(SpatialPartitionHandle_t handle, const Vector& mins, const Vector& maxs) override;
    void Insert(int32_t listMask, SpatialPartitionHandle_t handle) override;
    void Remove(int32_t listMask, SpatialPartitionHandle_t handle) override;
    void InstallQueryCallback(IPartitionQueryCallback* callback) override;
    void RemoveQueryCallback(IPartitionQueryCallback* callback) override;
    void EnumerateElementsInBox(int32_t listMask, const Vector& mins, const Vector& maxs,
                                IPartitionEnumerator* enumerator) override;
    void SuppressLists(int32_t listMask, bool suppress) override;
    void EnumerateElementsInSphere(int32_t listMask, const Vector& origin, float radius,
                                   IPartitionEnumerator* enumerator) override;
    int32_t GetSuppressedLists() override { return m_suppressed; }
    // Elements whose box the swept ray enters, nearest entry first (ties in
    // handle order); the coarse flag changes nothing here.
    void EnumerateElementsAlongRay(int32_t listMask, const RaySweep& ray, bool coarseTest,
                                   IPartitionEnumerator* enumerator) override;
    int32_t RayQueries() const { return m_rayQueries; }
    int32_t LastRayListMask() const { return m_lastRayMask; }

    // Suppression changes are logged here ("Suppress 172", "Unsuppress 172").
    void AttachLog(std::vector<std::string>* log) { m_log = log; }
    int32_t Suppressed() const { return m_suppressed; }
    // SuppressLists calls.
    int Calls() const { return m_calls; }

    // The live element under a handle; null for a free or unknown handle.
    const Element* Find(SpatialPartitionHandle_t handle) const;
    int32_t LiveElements() const;
    int32_t InstalledCallbacks() const { return static_cast<int32_t>(m_callbacks.size()); }
    bool IsInstalled(const IPartitionQueryCallback* callback) const;
    int32_t ElementMovedCalls() const { return m_movedCalls; }
    // Calls naming a handle that is not live: the caller lost track of one.
    int32_t StaleHandleCalls() const { return m_staleCalls; }
    // The box queries so far, and the last one's list mask and box.
    struct BoxQuery {
        int32_t count = 0;
        int32_t listMask = 0;
        Vector mins;
        Vector maxs;
    };
    const BoxQuery& LastBoxQuery() const { return m_lastQuery; }
    struct SphereQuery {
        int32_t count = 0;
        int32_t listMask = 0;
        Vector origin;
        float radius = 0.0f;
    };
    const SphereQuery& LastSphereQuery() const { return m_lastSphere; }
    // The most handles that can be live at once.
    static constexpr int32_t kMaxElements = PARTITION_INVALID_HANDLE;

private:
    Element* Live(SpatialPartitionHandle_t handle);

    // A box, a sphere that meets boxes coming within its radius, or a ray
    // (a segment swept by its extents) that meets the boxes it enters.
    struct QueryShape {
        bool sphere = false;
        bool ray = false;
        Vector mins, maxs;
        Vector origin;
        float radius = 0.0f;
        Vector delta;    // ray: from origin to its end
        Vector extents;  // ray: half size of the swept box
        // `entry` is where along the ray (0..1) the box is entered; 0 for
        // other shapes.
        bool Meets(const Vector& boxMins, const Vector& boxMaxs, float& entry) const;
    };
    void Enumerate(int32_t listMask, const QueryShape& shape, IPartitionEnumerator* enumerator);

    // One query's copies of the callbacks and of the matching elements.
    struct QueryScratch {
        std::vector<IPartitionQueryCallback*> callbacks;
        std::vector<IHandleEntity*> found;
        std::vector<std::pair<float, IHandleEntity*>> byEntry;  // ray queries
    };

    std::vector<Element> m_elements;
    std::vector<uint8_t> m_live;
    std::vector<SpatialPartitionHandle_t> m_free;
    std::vector<IPartitionQueryCallback*> m_callbacks;
    std::vector<std::string>* m_log = nullptr;
    int32_t m_suppressed = 0;
    int m_calls = 0;
    int32_t m_movedCalls = 0;
    int32_t m_staleCalls = 0;
    int32_t m_rayQueries = 0;
    int32_t m_lastRayMask = 0;
    BoxQuery m_lastQuery;
    SphereQuery m_lastSphere;
    size_t m_queryDepth = 0;
    std::vector<QueryScratch> m_scratch;  // one per nesting depth
};

}  // namespace host
