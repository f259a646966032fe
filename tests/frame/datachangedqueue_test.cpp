// The data-changed queue: one notification per entity per update, "created"
// outranking "changed", none for an entity gone before delivery.
#include <gtest/gtest.h>

#include <vector>

#include "frame/datachangedqueue.h"
#include "frame/testentities.h"

using qmtest::TestEntity;

namespace {

// Runs the shared queue through adding, delivering and removing entities. Each entity carries its
// own slot, m_ChangeQueueSlot, which DataChangedQueue_Add fills in and delivery sets back to -1; a
// further Add through a filled slot merges into the waiting element and returns false.
// DataChangedQueue_Deliver then calls OnDataChanged on the waiting entities in turn, and the test
// entities record what they get. The fixture drains the queue after each test so that nothing
// waits into the next.
class DataChangedQueueTest : public ::testing::Test {
protected:
    void TearDown() override {
        DataChangedQueue_Deliver();
        ASSERT_EQ(DataChangedQueue_Count(), 0);
    }
};

TEST_F(DataChangedQueueTest, OneNotificationPerEntityAndCreatedWins) {
    struct Case {
        std::vector<int32_t> updates;
        int32_t delivered;
    } cases[] = {
        {{DATA_UPDATE_CREATED, DATA_UPDATE_DATATABLE_CHANGED}, DATA_UPDATE_CREATED},
        {{DATA_UPDATE_DATATABLE_CHANGED, DATA_UPDATE_CREATED}, DATA_UPDATE_CREATED},
        {{DATA_UPDATE_DATATABLE_CHANGED, DATA_UPDATE_DATATABLE_CHANGED}, DATA_UPDATE_DATATABLE_CHANGED},
        {{7, 7, 7}, 7},  // any other type is a change and is handed on as it came
    };
    for (const Case& c : cases) {
        TestEntity e;
        int added = 0;
        // Only the first Add of each case makes an element and returns true. With changed then
        // created, the second call just raises the waiting type to created.
        for (int32_t type : c.updates) added += DataChangedQueue_Add(&e, type, &e.m_ChangeQueueSlot) ? 1 : 0;
        EXPECT_EQ(added, 1);
        EXPECT_GE(e.m_ChangeQueueSlot, 0);
        DataChangedQueue_Deliver();
        EXPECT_EQ(e.m_Changes, std::vector<int32_t>{c.delivered});
        EXPECT_EQ(e.m_ChangeQueueSlot, -1);
        EXPECT_EQ(DataChangedQueue_Count(), 0);
    }
}

TEST_F(DataChangedQueueTest, DeliversInOrderOfFirstQueueing) {
    std::vector<int32_t> order;
    struct Ordered : TestEntity {
        std::vector<int32_t>* order = nullptr;
        void OnDataChanged(int32_t) override { order->push_back(m_Index); }
    } a, b, c;
    a.m_Index = 1, b.m_Index = 2, c.m_Index = 3;
    a.order = b.order = c.order = &order;
    DataChangedQueue_Add(&b, 1, &b.m_ChangeQueueSlot);
    DataChangedQueue_Add(&a, 1, &a.m_ChangeQueueSlot);
    DataChangedQueue_Add(&c, 1, &c.m_ChangeQueueSlot);
    // This entity is already waiting, so it keeps its first place: the order is 2, 1, 3 and not 1,
    // 3, 2.
    DataChangedQueue_Add(&b, 0, &b.m_ChangeQueueSlot);
    DataChangedQueue_Deliver();
    EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 3}));
}

TEST_F(DataChangedQueueTest, AnEntityGoneBeforeDeliveryIsNeverNotified) {
    TestEntity keep;
    auto* gone = new TestEntity;
    DataChangedQueue_Add(gone, DATA_UPDATE_CREATED, &gone->m_ChangeQueueSlot);
    DataChangedQueue_Add(&keep, DATA_UPDATE_CREATED, &keep.m_ChangeQueueSlot);
    delete gone;  // the destructor drops its element
    EXPECT_EQ(DataChangedQueue_Count(), 1);
    DataChangedQueue_Deliver();
    EXPECT_EQ(keep.m_Changes.size(), 1u);

    // -1 is the slot of an entity that is not queued, so removing it must do nothing.
    DataChangedQueue_Remove(-1);
    DataChangedQueue_Remove(70000);  // never a queue position
    EXPECT_EQ(DataChangedQueue_Count(), 0);
}

TEST_F(DataChangedQueueTest, NotificationsMayQueueAndReleaseOthers) {
    // The first entity's notification queues a third and releases the second.
    struct Chain : TestEntity {
        TestEntity* queue = nullptr;
        TestEntity* release = nullptr;
        void OnDataChanged(int32_t type) override {
            TestEntity::OnDataChanged(type);
            if (queue) DataChangedQueue_Add(queue, 1, &queue->m_ChangeQueueSlot);
            // The destructor takes this entity's element out of the queue in the middle of
            // delivery, so Deliver must not go on to it.
            delete release;
            release = nullptr;
        }
    } first;
    auto* second = new TestEntity;
    TestEntity third;
    // Enough entities to make the queue's storage grow during delivery.
    std::vector<TestEntity> many(40);
    first.queue = &third;
    first.release = second;
    // The releasing entity has to be queued ahead of the released one, which is then still waiting
    // when it is deleted.
    DataChangedQueue_Add(&first, 0, &first.m_ChangeQueueSlot);
    DataChangedQueue_Add(second, 0, &second->m_ChangeQueueSlot);
    DataChangedQueue_Deliver();
    EXPECT_EQ(first.m_Changes, std::vector<int32_t>{0});
    // Queued during delivery, yet notified by the same Deliver call.
    EXPECT_EQ(third.m_Changes, std::vector<int32_t>{1});
    EXPECT_EQ(DataChangedQueue_Count(), 0);

    struct Grower : TestEntity {
        std::vector<TestEntity>* others = nullptr;
        void OnDataChanged(int32_t type) override {
            TestEntity::OnDataChanged(type);
            // Forty additions from inside one notification: an element reference held across the
            // callback would dangle once the storage moves.
            for (TestEntity& o : *others) DataChangedQueue_Add(&o, 1, &o.m_ChangeQueueSlot);
        }
    } grower;
    grower.others = &many;
    DataChangedQueue_Add(&grower, 1, &grower.m_ChangeQueueSlot);
    DataChangedQueue_Deliver();
    for (const TestEntity& o : many) EXPECT_EQ(o.m_Changes, std::vector<int32_t>{1});
}

}  // namespace
