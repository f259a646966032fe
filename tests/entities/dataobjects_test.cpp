// Per-entity data objects: the hashed tables of one kind, the access system
// that owns one table per kind, the watcher lists and removal of every
// object an entity has.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "entities/c_baseentity.h"
#include "entities/dataobjects.h"

namespace qmtest {
namespace {

// Entity addresses only serve as keys; the table never reaches through them.
const C_BaseEntity* Key(const std::vector<char>& storage, size_t i) {
    // Keys lie 8 bytes apart, so the storage must reach beyond i * 8. The result must never be
    // dereferenced, because no entity lives there.
    return reinterpret_cast<const C_BaseEntity*>(storage.data() + i * 8);
}

TEST(EntityDataInstantiator, CreateTwiceGivesOneZeroFilledObjectAndDestroyOfNoneChangesNothing) {
    CEntityDataInstantiator<ModelWidthScale> table;
    std::vector<char> storage(64);
    const C_BaseEntity* a = Key(storage, 1);
    const C_BaseEntity* b = Key(storage, 2);

    auto* first = static_cast<ModelWidthScale*>(table.CreateInstance(a));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->currentValue, 0.0f);
    EXPECT_EQ(first->endTime, 0.0f);
    // A mark other than zero: if the second create cleared the object again, the value of 2
    // checked further down would be lost.
    first->targetValue = 2.0f;
    EXPECT_EQ(table.CreateInstance(a), first);
    EXPECT_EQ(table.GetInstance(a), first);
    EXPECT_EQ(table.Count(), 1);

    // Looking up a missing key must not create an entry, as the count of 1 below confirms.
    EXPECT_EQ(table.GetInstance(b), nullptr);
    table.DestroyInstance(b);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(static_cast<ModelWidthScale*>(table.GetInstance(a))->targetValue, 2.0f);

    table.DestroyInstance(a);
    EXPECT_EQ(table.GetInstance(a), nullptr);
    EXPECT_EQ(table.Count(), 0);
}

// Keys 64 * 8 bytes apart share a bucket, so removal from the middle of a
// bucket moves its last pair into the hole: every other key must still find
// its own object.
TEST(EntityDataInstantiator, RemovalFromASharedBucketKeepsEveryOtherEntry) {
    CEntityDataInstantiator<StepSimulationData> table;
    // With 64 buckets, 200 keys put three or four in each: key 0 shares its bucket with 64, 128
    // and 192.
    constexpr size_t kKeys = 200;
    std::vector<char> storage(kKeys * 8 + 8);
    std::vector<void*> objects(kKeys);
    for (size_t i = 0; i < kKeys; ++i) {
        objects[i] = table.CreateInstance(Key(storage, i));
        // Each object carries its own number, so an entry that ends up with another key's object
        // is noticed.
        static_cast<StepSimulationData*>(objects[i])->lastProcessTick = static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < kKeys; i += 3) table.DestroyInstance(Key(storage, i));
    for (size_t i = 0; i < kKeys; ++i) {
        void* found = table.GetInstance(Key(storage, i));
        if (i % 3 == 0) {
            EXPECT_EQ(found, nullptr) << i;
        } else {
            // The same address as at creation: removal may move the pair inside its bucket, but
            // not the object it points to, so pointers held by callers stay valid.
            ASSERT_EQ(found, objects[i]) << i;
            EXPECT_EQ(static_cast<StepSimulationData*>(found)->lastProcessTick, static_cast<int32_t>(i));
        }
    }
    // Keys 0, 3, ... 198 were removed, (200 + 2) / 3 = 67 of them, which leaves 133.
    EXPECT_EQ(table.Count(), static_cast<int32_t>(kKeys - (kKeys + 2) / 3));
}

class DataObjectSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DataObjectAccessSystem().Init()); }
    // The system is shared by all tests, so its tables must not carry over. It may already be shut
    // down here, as at the end of InitFillsOnlyEmptyEntriesAndShutdownEmptiesAll, so a second
    // Shutdown has to work.
    void TearDown() override { DataObjectAccessSystem().Shutdown(); }
};

TEST_F(DataObjectSystemTest, InitFillsOnlyEmptyEntriesAndShutdownEmptiesAll) {
    CDataObjectAccessSystem& system = DataObjectAccessSystem();
    EXPECT_STREQ(system.Name(), "unnamed");
    IEntityDataInstantiator* before[NUM_DATAOBJECT_TYPES];
    for (int32_t type = 0; type < NUM_DATAOBJECT_TYPES; ++type) {
        before[type] = system.Instantiator(type);
        EXPECT_NE(before[type], nullptr) << type;
    }
    for (int32_t type = NUM_DATAOBJECT_TYPES; type < kMaxDataObjectKinds; ++type)
        EXPECT_EQ(system.Instantiator(type), nullptr) << type;
    // Kinds just outside either end of the table answer null instead of reading beyond it.
    EXPECT_EQ(system.Instantiator(-1), nullptr);
    EXPECT_EQ(system.Instantiator(kMaxDataObjectKinds), nullptr);

    // A second Init keeps the tables (and the objects in them).
    C_BaseEntity entity;
    void* object = system.CreateDataObject(MODELSCALE, &entity);
    // Replacing a table would lose the objects in it, so Init may fill only the empty entries. The
    // object created above must still be found afterwards.
    ASSERT_TRUE(system.Init());
    for (int32_t type = 0; type < NUM_DATAOBJECT_TYPES; ++type)
        EXPECT_EQ(system.Instantiator(type), before[type]);
    EXPECT_EQ(system.GetDataObject(MODELSCALE, &entity), object);

    system.Shutdown();
    for (int32_t type = 0; type < kMaxDataObjectKinds; ++type) EXPECT_EQ(system.Instantiator(type), nullptr);
    // With no tables left, both lookup and creation have to return null.
    EXPECT_EQ(system.GetDataObject(MODELSCALE, &entity), nullptr);
    EXPECT_EQ(system.CreateDataObject(MODELSCALE, &entity), nullptr);
}

TEST_F(DataObjectSystemTest, DestroyAllDataObjectsClearsBitsZeroToFiveAndEveryTable) {
    CDataObjectAccessSystem& system = DataObjectAccessSystem();
    C_BaseEntity entity;
    C_BaseEntity neighbour;
    for (int32_t type = 0; type < NUM_DATAOBJECT_TYPES; ++type) {
        ASSERT_NE(system.CreateDataObject(type, &entity), nullptr);
        ASSERT_NE(system.CreateDataObject(type, &neighbour), nullptr);
        // The objects are made through the system directly, so the test sets the entity's bit for
        // each kind itself.
        entity.m_TouchLinkState |= 1 << type;
    }
    entity.m_TouchLinkState |= 1 << 6;  // not a kind: left alone

    entity.DestroyAllDataObjects();
    // Bits 0 to 5 are cleared one by one and not by zeroing the field, so 64 remains.
    EXPECT_EQ(entity.m_TouchLinkState, 1 << 6);
    for (int32_t type = 0; type < NUM_DATAOBJECT_TYPES; ++type) {
        EXPECT_EQ(system.GetDataObject(type, &entity), nullptr) << type;
        EXPECT_NE(system.GetDataObject(type, &neighbour), nullptr) << type;
        // The neighbour's bits were never set, so its objects are removed here kind by kind.
        system.DestroyDataObject(type, &neighbour);
    }
}

TEST_F(DataObjectSystemTest, DestroyingAWatcherListGivesItsEntriesBack) {
    CDataObjectAccessSystem& system = DataObjectAccessSystem();
    C_BaseEntity entity;
    // The total covers every list in the process, so the test compares against this starting value
    // and not against zero.
    const int32_t before = PositionWatchers_TotalCount();
    auto* watchers = static_cast<CPositionWatcherList*>(system.CreateDataObject(POSITIONWATCHER, &entity));
    ASSERT_NE(watchers, nullptr);
    // The data object only holds the handle; the list is created separately and has to be attached
    // before the object can give it back.
    watchers->listHandle = PositionWatchers_CreateList();
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(PositionWatchers_Add(watchers->listHandle, EHandle(i + 1, 1)));
    EXPECT_EQ(PositionWatchers_Count(watchers->listHandle), 3);
    EXPECT_EQ(PositionWatchers_TotalCount(), before + 3);
    // Copied now because the watcher object no longer exists after the destroy below.
    const uint16_t list = watchers->listHandle;

    system.DestroyDataObject(POSITIONWATCHER, &entity);
    EXPECT_EQ(PositionWatchers_TotalCount(), before);
    // The handle of a destroyed list must be refused, or the entry would land in a list nobody
    // owns.
    EXPECT_FALSE(PositionWatchers_Add(list, EHandle(9, 1)));

    // The freed entries serve the next list.
    const uint16_t next = PositionWatchers_CreateList();
    EXPECT_TRUE(PositionWatchers_Add(next, EHandle(4, 1)));
    // Only the new entry is counted; nothing of the three earlier ones may show up in the new
    // list.
    EXPECT_EQ(PositionWatchers_Count(next), 1);
    auto* again = static_cast<CPositionWatcherList*>(system.CreateDataObject(POSITIONWATCHER, &entity));
    // Attaching the list to a new object hands over its cleanup, so destroying that object brings
    // the total back to the starting value.
    again->listHandle = next;
    system.DestroyDataObject(POSITIONWATCHER, &entity);
    EXPECT_EQ(PositionWatchers_TotalCount(), before);
}

}  // namespace
}  // namespace qmtest
