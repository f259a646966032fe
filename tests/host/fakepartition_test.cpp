// The host's spatial partition: what the client's deferred moves rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/ihandleentity.h"
#include "host/fakepartition.h"

namespace {

// Collect downcasts each IHandleEntity it is handed to this type, so a partition searched through
// Query must hold NamedEntity objects and nothing else.
class NamedEntity final : public IHandleEntity {
public:
    explicit NamedEntity(std::string name) : m_name(std::move(name)) {}
    void SetOwnHandle(const EHandle& handle) override { m_handle = handle; }
    const EHandle& GetOwnHandle() const override { return m_handle; }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    EHandle m_handle;
};

class Collect final : public IPartitionEnumerator {
public:
    explicit Collect(int stopAfter = 1000) : m_stopAfter(stopAfter) {}
    // Adds the name before testing the limit, so the entity that reaches the limit is still
    // reported: a limit of 1 yields one name, then Stop.
    PartitionIteration EnumElement(IHandleEntity* entity) override {
        names.push_back(static_cast<NamedEntity*>(entity)->Name());
        return static_cast<int>(names.size()) >= m_stopAfter ? PartitionIteration::Stop
                                                             : PartitionIteration::Continue;
    }
    std::vector<std::string> names;

private:
    int m_stopAfter;
};

// Moves an element when the partition asks, as the client's flush does.
class MoveBeforeQuery final : public IPartitionQueryCallback {
public:
    void OnPreQuery() override {
        ++calls;
        // With no partition set the callback just counts. The target serves as both corners, which
        // leaves the element with a box of zero size at that point.
        if (partition) partition->ElementMoved(handle, target, target);
    }
    host::FakeSpatialPartition* partition = nullptr;
    SpatialPartitionHandle_t handle = PARTITION_INVALID_HANDLE;
    Vector target;
    int calls = 0;
};

// Names come back in the order the partition enumerates them. The tests compare whole vectors, so
// that order is part of what they check.
std::vector<std::string> Query(host::FakeSpatialPartition& p, int32_t mask, const Vector& mins,
                               const Vector& maxs, int stopAfter = 1000) {
    Collect collect(stopAfter);
    p.EnumerateElementsInBox(mask, mins, maxs, &collect);
    return collect.names;
}

TEST(FakeSpatialPartition, FindsElementsOfTheMaskWhoseBoxesTouchTheQuery) {
    host::FakeSpatialPartition p;
    NamedEntity a("a"), b("b"), c("c");
    p.CreateHandle(&a, 0x4, Vector(0, 0, 0), Vector(1, 1, 1));
    p.CreateHandle(&b, 0x8, Vector(0, 0, 0), Vector(1, 1, 1));
    const SpatialPartitionHandle_t hc = p.CreateHandle(&c, 0x4, Vector(2, 0, 0), Vector(3, 1, 1));

    // b has the same box as a but sits in list 0x8, and c begins at x = 2, beyond the query's 1.5.
    EXPECT_EQ(Query(p, 0x4, Vector(-1, -1, -1), Vector(1.5f, 1, 1)), std::vector<std::string>{"a"});
    // Touching at a face counts.
    EXPECT_EQ(Query(p, 0x4, Vector(1, 0, 0), Vector(2, 1, 1)), (std::vector<std::string>{"a", "c"}));
    // 0xC is 0x4 | 0x8: sharing one bit with the mask is enough for a match.
    EXPECT_EQ(Query(p, 0xC, Vector(0, 0, 0), Vector(1, 1, 1)), (std::vector<std::string>{"a", "b"}));
    // Both a and c touch this box, so a single name shows that Stop ends the enumeration.
    EXPECT_EQ(Query(p, 0x4, Vector(0, 0, 0), Vector(3, 1, 1), 1), std::vector<std::string>{"a"});

    // Remove takes the element out of the list but leaves its handle alive, which is why the same
    // handle can be inserted again and then moved.
    p.Remove(0x4, hc);
    EXPECT_EQ(Query(p, 0x4, Vector(2, 0, 0), Vector(3, 1, 1)), std::vector<std::string>{});
    p.Insert(0x4, hc);
    p.ElementMoved(hc, Vector(10, 10, 10), Vector(11, 11, 11));
    EXPECT_EQ(Query(p, 0x4, Vector(2, 0, 0), Vector(3, 1, 1)), std::vector<std::string>{});
    EXPECT_EQ(Query(p, 0x4, Vector(10, 10, 10), Vector(10, 10, 10)), std::vector<std::string>{"c"});
    ASSERT_NE(p.Find(hc), nullptr);
    // One move, from ElementMoved alone: Remove and Insert do not add to the count.
    EXPECT_EQ(p.Find(hc)->moves, 1);
    EXPECT_EQ(p.Find(hc)->listMask, 0x4);
}

TEST(FakeSpatialPartition, CallbacksRunBeforeEveryQueryUntilRemoved) {
    host::FakeSpatialPartition p;
    NamedEntity a("a");
    MoveBeforeQuery mover;
    mover.partition = &p;
    mover.handle = p.CreateHandle(&a, 0x1, Vector(0, 0, 0), Vector(0, 0, 0));
    mover.target = Vector(50, 50, 50);
    p.InstallQueryCallback(&mover);
    // Installing the same callback twice registers it once. Otherwise the single query below would
    // raise calls to 2.
    p.InstallQueryCallback(&mover);
    EXPECT_EQ(p.InstalledCallbacks(), 1);

    // The move made by the callback is what the query sees.
    EXPECT_EQ(Query(p, 0x1, Vector(49, 49, 49), Vector(51, 51, 51)), std::vector<std::string>{"a"});
    EXPECT_EQ(mover.calls, 1);

    p.RemoveQueryCallback(&mover);
    Query(p, 0x1, Vector(0, 0, 0), Vector(1, 1, 1));
    EXPECT_EQ(mover.calls, 1);
}

TEST(FakeSpatialPartition, FreedHandlesAreReusedAndStaleOnesCounted) {
    host::FakeSpatialPartition p;
    NamedEntity a("a"), b("b"), c("c");
    const SpatialPartitionHandle_t ha = p.CreateHandle(&a, 0x1, Vector(), Vector());
    const SpatialPartitionHandle_t hb = p.CreateHandle(&b, 0x1, Vector(), Vector());
    EXPECT_NE(ha, hb);
    p.DestroyHandle(ha);
    EXPECT_EQ(p.Find(ha), nullptr);
    EXPECT_EQ(p.LiveElements(), 1);

    // ha is already freed here. This move, the second destroy and the insert with the invalid
    // handle each count as one stale call, giving 3.
    p.ElementMoved(ha, Vector(1, 1, 1), Vector(1, 1, 1));
    p.DestroyHandle(ha);
    p.Insert(0x2, PARTITION_INVALID_HANDLE);
    EXPECT_EQ(p.StaleHandleCalls(), 3);

    const SpatialPartitionHandle_t hc = p.CreateHandle(&c, 0x1, Vector(), Vector());
    // The freed handle value is handed out again, so an old copy of ha now names c. The new
    // element starts with no moves of its own.
    EXPECT_EQ(hc, ha);
    EXPECT_EQ(p.Find(hc)->entity, static_cast<IHandleEntity*>(&c));
    EXPECT_EQ(p.Find(hc)->moves, 0);
}

TEST(FakeSpatialPartition, SuppressionIsKeptAndLogged) {
    host::FakeSpatialPartition p;
    std::vector<std::string> log;
    p.AttachLog(&log);
    p.SuppressLists(0xAC, true);
    EXPECT_EQ(p.Suppressed(), 0xAC);
    p.SuppressLists(0x04, false);
    // Unsuppressing clears just the given bits: 0xAC without 0x04 is 0xA8. The log writes masks in
    // decimal, so 0xAC appears as 172.
    EXPECT_EQ(p.Suppressed(), 0xA8);
    EXPECT_EQ(p.Calls(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"Suppress 172", "Unsuppress 4"}));
}

}  // namespace
