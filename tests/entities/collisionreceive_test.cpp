// "DT_CollisionProperty" decoded through the receive-table machinery, nested
// as "m_Collision" in a networked test class the host's network layer
// creates: each property goes through the property's setters.
#include <gtest/gtest.h>

#include <cmath>

#include "collisiontestenv.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "support/testsupport.h"

namespace qmtest {
namespace {

using host::ServerProp;
using host::ServerPropList;

// Sends property values through the host's network layer and checks what the collision property
// makes of them. Collision wraps a member list in the nested table, Create makes the entity at a
// fixed index from such a list, and Update sends another list to the same entity, where members
// left out keep their values. The tests then read the property, its owner's flags and the
// partition.
ServerPropList Collision(std::vector<ServerProp> members) {
    return ServerPropList{ServerProp::Table("m_Collision", std::move(members))};
}

class CollisionReceiveTest : public CollisionWorld {
protected:
    // The entity goes first, so that its partition entry is taken out before the world is torn
    // down.
    void TearDown() override {
        m_net.ReleaseEntity(kIndex);
        CollisionWorld::TearDown();
    }

    // The cast relies on the class name passed to the layer. A null result stays null, so callers
    // assert on the pointer before using it.
    C_CollisionNetEntity* Create(std::vector<ServerProp> members) {
        return static_cast<C_CollisionNetEntity*>(
            m_net.CreateEntity(kCollisionNetClassName, kIndex, 17, Collision(std::move(members))));
    }
    void Update(std::vector<ServerProp> members) {
        // A failed ASSERT leaves only this helper, not the calling test, and it needs a function
        // that returns void.
        ASSERT_TRUE(m_net.UpdateEntity(kIndex, Collision(members)));
    }

    static constexpr int32_t kIndex = 200;
    host::ClientNetworkLayer m_net{ClientClassList_Head(), &ClientEntityList()};
};

// The corners arrive as separate properties, so the radius is right only if it is recomputed after
// the second one.
TEST_F(CollisionReceiveTest, EveryPropertyReachesItsSetter) {
    C_CollisionNetEntity* e = Create({
        ServerProp::Vec("m_vecMins", -1, -2, -3),
        ServerProp::Vec("m_vecMaxs", 1, 2, 3),
        ServerProp::Int("m_nSolidType", SOLID_KIND_TURNED_BOX),
        ServerProp::Int("m_usSolidFlags", SOLIDBIT_TRIGGER | SOLIDBIT_USE_TRIGGER_BOX),
        ServerProp::Int("m_nSurroundType", SURROUND_ROTATION_EXPANDED),
        ServerProp::Int("m_triggerBloat", 12),
        ServerProp::Vec("m_vecSpecifiedSurroundingMins", -7, -8, -9),
        ServerProp::Vec("m_vecSpecifiedSurroundingMaxs", 7, 8, 9),
    });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(m_net.LastStats().written, 8);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);

    CCollisionProperty& c = e->Collision();
    ExpectVector(c.GetBoxMins(), Vector(-1, -2, -3));
    ExpectVector(c.GetBoxMaxs(), Vector(1, 2, 3));
    EXPECT_FLOAT_EQ(c.BoundingRadius(), 0.5f * std::sqrt(56.0f));
    EXPECT_EQ(c.GetSolidKind(), SOLID_KIND_TURNED_BOX);
    EXPECT_EQ(c.GetSolidBits(), SOLIDBIT_TRIGGER | SOLIDBIT_USE_TRIGGER_BOX);
    EXPECT_EQ(e->m_RulesRefreshed, 1);
    EXPECT_EQ(c.GetSurroundingBoxKind(), SURROUND_ROTATION_EXPANDED);
    EXPECT_EQ(c.GetTriggerBloat(), 12);
    ExpectVector(c.GetSpecifiedSurroundingMins(), Vector(-7, -8, -9));
    ExpectVector(c.GetSpecifiedSurroundingMaxs(), Vector(7, 8, 9));
    // The entity waits in the dirty list with its entry.
    EXPECT_NE(c.GetPartitionHandle(), PARTITION_INVALID_HANDLE);
    EXPECT_NE(e->m_iEFlags & EFL_DIRTY_PARTITION_ENTRY, 0);
    EXPECT_EQ(DirtyCount(), 1);
}

// A single corner is joined with the other one already stored. After both updates the size is
// (8,2,2), so the radius is half the root of 64 + 4 + 4 = 72.
TEST_F(CollisionReceiveTest, EachCornerArrivesAlone) {
    C_CollisionNetEntity* e =
        Create({ServerProp::Vec("m_vecMins", -1, -1, -1), ServerProp::Vec("m_vecMaxs", 1, 1, 1)});
    ASSERT_NE(e, nullptr);
    Update({ServerProp::Vec("m_vecMaxs", 4, 1, 1)});
    ExpectVector(e->Collision().GetBoxMins(), Vector(-1, -1, -1));
    ExpectVector(e->Collision().GetBoxMaxs(), Vector(4, 1, 1));
    Update({ServerProp::Vec("m_vecMins", -4, -1, -1)});
    ExpectVector(e->Collision().GetBoxMins(), Vector(-4, -1, -1));
    ExpectVector(e->Collision().GetBoxMaxs(), Vector(4, 1, 1));
    EXPECT_FLOAT_EQ(e->Collision().BoundingRadius(), 0.5f * std::sqrt(72.0f));
}

TEST_F(CollisionReceiveTest, UnchangedValuesMarkNothing) {
    const std::vector<ServerProp> state = {
        ServerProp::Vec("m_vecMins", -1, -1, -1),
        ServerProp::Vec("m_vecMaxs", 1, 1, 1),
        ServerProp::Int("m_nSolidType", SOLID_KIND_AXIS_BOX),
        ServerProp::Int("m_usSolidFlags", SOLIDBIT_USE_TRIGGER_BOX),
        ServerProp::Int("m_nSurroundType", SURROUND_SPECIFIED),
        ServerProp::Int("m_triggerBloat", 3),
        ServerProp::Vec("m_vecSpecifiedSurroundingMins", -2, -2, -2),
        ServerProp::Vec("m_vecSpecifiedSurroundingMaxs", 2, 2, 2),
    };
    C_CollisionNetEntity* e = Create(state);
    ASSERT_NE(e, nullptr);
    Flush();
    Vector mins, maxs;
    e->Collision().GetWorldSurroundingBox(&mins, &maxs);
    // With all flags at zero, the comparison after the repeated state catches a mark caused by any
    // of the eight values.
    e->m_iEFlags = 0;

    Update(state);
    EXPECT_EQ(e->m_iEFlags, 0);
    EXPECT_EQ(DirtyCount(), 0);

    // One changed byte or component is enough.
    const std::vector<ServerProp> changes[] = {
        {ServerProp::Int("m_nSurroundType", SURROUND_COLLISION_BOX)},
        {ServerProp::Int("m_triggerBloat", 4)},
        {ServerProp::Vec("m_vecSpecifiedSurroundingMins", -2, -2, -3)},
        {ServerProp::Vec("m_vecSpecifiedSurroundingMaxs", 2, 2.5f, 2)},
    };
    // Each change must make its own mark, since the flags are cleared before it. The first one has
    // already moved the kind away from SURROUND_SPECIFIED, and changed specified corners still
    // mark the box.
    for (const std::vector<ServerProp>& change : changes) {
        SCOPED_TRACE(change[0].name);
        e->m_iEFlags = 0;
        Update(change);
        EXPECT_NE(e->m_iEFlags & EFL_DIRTY_SURROUNDING_BOX, 0);
    }
    EXPECT_EQ(e->Collision().GetTriggerBloat(), 4);
    ExpectVector(e->Collision().GetSpecifiedSurroundingMaxs(), Vector(2, 2.5f, 2));
}

// A kind out of range is refused with a warning and the old one stays. Bloat and solid bits are
// cut to their width instead: 0x1FE becomes 0xFE and 0x12345 becomes 0x2345.
TEST_F(CollisionReceiveTest, OutOfRangeKindsAreRefusedAndWideIntegersKeepTheirLowBytes) {
    C_CollisionNetEntity* e = Create({
        ServerProp::Int("m_nSolidType", SOLID_KIND_AXIS_BOX),
        ServerProp::Int("m_nSurroundType", SURROUND_HITBOXES),
    });
    ASSERT_NE(e, nullptr);
    // Capturing starts after the entity is created, so the count covers the updates alone.
    SpewCapture spew;
    Update({
        ServerProp::Int("m_nSolidType", 7),
        ServerProp::Int("m_nSurroundType", 200),
        ServerProp::Int("m_triggerBloat", 0x1FE),
        ServerProp::Int("m_usSolidFlags", 0x12345),
    });
    EXPECT_EQ(e->Collision().GetSolidKind(), SOLID_KIND_AXIS_BOX);
    EXPECT_EQ(e->Collision().GetSurroundingBoxKind(), SURROUND_HITBOXES);
    EXPECT_EQ(spew.Count(SpewType::DevWarning), 2);
    EXPECT_EQ(e->Collision().GetTriggerBloat(), 0xFE);
    EXPECT_EQ(e->Collision().GetSolidBits(), 0x2345);

    // A solid kind of 0x103 arrives as its byte, kind 3.
    Update({ServerProp::Int("m_nSolidType", 0x103)});
    // The cut to a byte comes before the range check, or 0x103 would be refused as 7 was.
    EXPECT_EQ(e->Collision().GetSolidKind(), SOLID_KIND_TURNED_BOX);
    Vector mins, maxs;
    e->Collision().GetWorldSurroundingBox(&mins, &maxs);
}

// The entity is released while its handle still waits in the dirty list. The flush must drop that
// handle without calling the partition for it, which the stale count of 0 shows. TearDown then
// releases the same index again, now empty.
TEST_F(CollisionReceiveTest, ReleaseTakesTheEntryOutOfThePartition) {
    C_CollisionNetEntity* e = Create({ServerProp::Vec("m_vecMaxs", 1, 1, 1)});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(m_partition.LiveElements(), 1);
    EXPECT_TRUE(m_net.ReleaseEntity(kIndex));
    EXPECT_EQ(m_partition.LiveElements(), 0);
    // The queued handle no longer resolves.
    Flush();
    EXPECT_EQ(DirtyCount(), 0);
    EXPECT_EQ(m_partition.StaleHandleCalls(), 0);
}

}  // namespace
}  // namespace qmtest
