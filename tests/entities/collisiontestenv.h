// The smallest world the collision property acts in: the host's partition
// bound as the engine's, the dirty list hooked into it, and entities that
// enter the client entity list and leave it again at the end of each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collisionentity.h"
#include "entities/collisionproperty.h"
#include "frame/engineinterfaces.h"
#include "host/fakepartition.h"
#include "render/clientshadowmgr.h"

namespace qmtest {

// Every element a box query finds, in the partition's order.
class CollectEnumerator final : public IPartitionEnumerator {
public:
    PartitionIteration EnumElement(IHandleEntity* entity) override {
        found.push_back(entity);
        return PartitionIteration::Continue;
    }
    std::vector<IHandleEntity*> found;
};

class CollisionWorld : public ::testing::Test {
protected:
    void SetUp() override {
        g_pSpatialPartition = &m_partition;
        DirtySpatialPartitionEntityList().Init();
        ClientShadowMgr()->ClearRecordedCalls();
    }
    void TearDown() override {
        m_entities.clear();
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        g_pSpatialPartition = nullptr;
        C_BaseEntity::SetAbsRecomputeEnabled(true);
    }

    CollisionEntity& Make(int32_t index, const Vector& origin = Vector(), const QAngle& angles = QAngle()) {
        m_entities.push_back(std::make_unique<CollisionEntity>());
        CollisionEntity& e = *m_entities.back();
        e.Enter(index);
        e.SetPose(origin, angles);
        return e;
    }

    // A solid axis-aligned box with a partition entry filed in the client
    // lists, its first move done.
    CollisionEntity& MakeSolid(int32_t index, const Vector& origin, const Vector& mins, const Vector& maxs) {
        CollisionEntity& e = Make(index, origin);
        e.Collision().SetSolidKind(SOLID_KIND_AXIS_BOX);
        e.Collision().SetCollisionBox(mins, maxs);
        e.Collision().CreatePartitionEntry();
        m_partition.Insert(PARTITION_CLIENT_LISTS, e.Collision().GetPartitionHandle());
        Flush();
        return e;
    }

    void Destroy(CollisionEntity& e) {
        for (auto it = m_entities.begin(); it != m_entities.end(); ++it)
            if (it->get() == &e) {
                m_entities.erase(it);
                return;
            }
    }

    std::vector<IHandleEntity*> Query(const Vector& mins, const Vector& maxs) {
        CollectEnumerator collect;
        m_partition.EnumerateElementsInBox(PARTITION_CLIENT_LISTS, mins, maxs, &collect);
        return collect.found;
    }
    // Any query runs the flush first.
    void Flush() { Query(Vector(-1e6f, -1e6f, -1e6f), Vector(1e6f, 1e6f, 1e6f)); }

    const host::FakeSpatialPartition::Element& ElementOf(CollisionEntity& e) {
        const host::FakeSpatialPartition::Element* element =
            m_partition.Find(e.Collision().GetPartitionHandle());
        EXPECT_NE(element, nullptr);
        static const host::FakeSpatialPartition::Element kNone;
        return element ? *element : kNone;
    }

    static int32_t DirtyCount() { return DirtySpatialPartitionEntityList().Count(); }

    host::FakeSpatialPartition m_partition;
    std::vector<std::unique_ptr<CollisionEntity>> m_entities;
};

inline void ExpectVector(const Vector& actual, const Vector& expected, float tolerance = 0.0f) {
    if (tolerance == 0.0f) {
        EXPECT_EQ(actual.x, expected.x);
        EXPECT_EQ(actual.y, expected.y);
        EXPECT_EQ(actual.z, expected.z);
    } else {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }
}

}  // namespace qmtest
