// The partition entry: deferred moves through the dirty list, flushed before
// each partition query, one move per entity however often it changed.
#include <gtest/gtest.h>

#include "collisiontestenv.h"

namespace qmtest {
namespace {

// Each test drives one entity or a few through Collision() setters that queue them, then calls
// Flush() or Query() and reads the moves and boxes recorded by the partition, along with the dirty
// list's length and the entity's dirty flag. A flush takes queued handles off the list, moves the
// entries that qualify and puts postponed ones back.
class PartitionEntryTest : public CollisionWorld {};

TEST_F(PartitionEntryTest, PointEntityMovesAsTheSinglePointAtItsOrigin) {
    CollisionEntity& e = Make(1, Vector(10, 20, 30));
    e.Collision().SetSolidKind(SOLID_KIND_AXIS_BOX);
    // Creating the entry adds nothing to the move count: the two flushes below account for both
    // moves expected at the end.
    e.Collision().CreatePartitionEntry();
    ASSERT_NE(e.Collision().GetPartitionHandle(), PARTITION_INVALID_HANDLE);
    EXPECT_EQ(ElementOf(e).entity, e.AsHandleEntity());
    // The zero radius is what makes this entity a point. It gets no unit of slack, so mins and
    // maxs both equal the origin exactly.
    ASSERT_EQ(e.Collision().BoundingRadius(), 0.0f);

    Flush();
    ExpectVector(ElementOf(e).mins, Vector(10, 20, 30));
    ExpectVector(ElementOf(e).maxs, Vector(10, 20, 30));

    e.SetPose(Vector(-5, 0, 7), QAngle());
    e.Collision().QueuePartitionUpdate();
    Flush();
    ExpectVector(ElementOf(e).mins, Vector(-5, 0, 7));
    ExpectVector(ElementOf(e).maxs, Vector(-5, 0, 7));
    EXPECT_EQ(ElementOf(e).moves, 2);
}

TEST_F(PartitionEntryTest, ManyChangesBetweenQueriesGiveOneMoveWithAUnitOfSlack) {
    CollisionEntity& e = MakeSolid(2, Vector(100, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    // Taken as a baseline, so the checks below hold whatever number of moves the setup has already
    // caused.
    const int32_t movesBefore = ElementOf(e).moves;

    e.Collision().SetCollisionBox(Vector(-3, -3, -3), Vector(3, 3, 3));
    e.Collision().SetCollisionBox(Vector(-2, -3, 0), Vector(3, 3, 4));
    e.Collision().SetSolidBits(SOLIDBIT_WORLD_ALIGNED);
    e.SetPose(Vector(110, 0, 0), QAngle());
    e.Collision().QueuePartitionUpdate();
    // Two box changes, a solid bit, a new pose and an explicit request still leave a single list
    // entry, because an entity already flagged dirty isn't added again.
    EXPECT_EQ(DirtyCount(), 1);

    Flush();
    EXPECT_EQ(ElementOf(e).moves, movesBefore + 1);
    // Only the last state counts: origin (110,0,0) plus the box (-2,-3,0)..(3,3,4) is
    // (108,-3,0)..(113,3,4), and one unit on each side gives (107,-4,-1)..(114,4,5).
    ExpectVector(ElementOf(e).mins, Vector(107, -4, -1));
    ExpectVector(ElementOf(e).maxs, Vector(114, 4, 5));
    EXPECT_EQ(e.m_iEFlags & EFL_DIRTY_PARTITION_ENTRY, 0);
    EXPECT_EQ(DirtyCount(), 0);

    // With the list empty, a second flush must not move the entry again.
    Flush();
    EXPECT_EQ(ElementOf(e).moves, movesBefore + 1);
}

TEST_F(PartitionEntryTest, QueriesFindTheMovedBoxes) {
    CollisionEntity& near = MakeSolid(3, Vector(0, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    CollisionEntity& far = MakeSolid(4, Vector(50, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    // The vectors are compared in order, so the partition must report near before far in the
    // second query as well.
    EXPECT_EQ(Query(Vector(-4, -4, -4), Vector(4, 4, 4)), std::vector<IHandleEntity*>{near.AsHandleEntity()});

    // The move waits for the next query, which then already sees it.
    far.SetPose(Vector(3, 0, 0), QAngle());
    // At x = 3 the box spans 2..4, or 1..5 with slack, which reaches into the query box; at x = 50
    // it was far outside.
    far.Collision().QueuePartitionUpdate();
    EXPECT_EQ(Query(Vector(-4, -4, -4), Vector(4, 4, 4)),
              (std::vector<IHandleEntity*>{near.AsHandleEntity(), far.AsHandleEntity()}));
}

TEST_F(PartitionEntryTest, PostponingEntitySurvivesEveryFlushUntilItsFlagClears) {
    CollisionEntity& e = MakeSolid(5, Vector(0, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    const int32_t movesBefore = ElementOf(e).moves;
    e.m_iEFlags |= EFL_POSTPONE_PARTITION_UPDATE;
    e.Collision().SetCollisionBox(Vector(-2, -2, -2), Vector(2, 2, 2));

    for (int flush = 0; flush < 3; ++flush) {
        Flush();
        EXPECT_EQ(ElementOf(e).moves, movesBefore);
        ASSERT_EQ(DirtyCount(), 1);
        // The handle goes back on the list and the dirty flag stays set, so the pending move is
        // neither lost nor queued twice.
        EXPECT_EQ(DirtySpatialPartitionEntityList().At(0), e.Handle());
        EXPECT_NE(e.m_iEFlags & EFL_DIRTY_PARTITION_ENTRY, 0);
    }

    e.m_iEFlags &= ~EFL_POSTPONE_PARTITION_UPDATE;
    // Clearing the flag is enough. The handle is still listed, so nothing has to queue the entity
    // again; the half-size of 2 plus one unit of slack gives 3.
    Flush();
    EXPECT_EQ(ElementOf(e).moves, movesBefore + 1);
    ExpectVector(ElementOf(e).maxs, Vector(3, 3, 3));
    EXPECT_EQ(DirtyCount(), 0);
}

TEST_F(PartitionEntryTest, PostponedEntriesStayInTheOrderTheyWereSetApart) {
    CollisionEntity& a = Make(6);
    CollisionEntity& b = Make(7);
    CollisionEntity& c = Make(8);
    for (CollisionEntity* e : {&a, &b, &c}) {
        // The flag has to be set before the flush, or these entities would simply leave the list
        // instead of being set apart.
        e->m_iEFlags |= EFL_POSTPONE_PARTITION_UPDATE;
        e->Collision().QueuePartitionUpdate();
    }
    Flush();
    // Taken from the end: c, b, a.
    ASSERT_EQ(DirtyCount(), 3);
    // Queued as a, b, c, the entries come back as c, b, a: they are put back in the order they
    // were taken off, so one pass reverses them.
    EXPECT_EQ(DirtySpatialPartitionEntityList().At(0), c.Handle());
    EXPECT_EQ(DirtySpatialPartitionEntityList().At(1), b.Handle());
    EXPECT_EQ(DirtySpatialPartitionEntityList().At(2), a.Handle());
}

TEST_F(PartitionEntryTest, EntitiesQueuedDuringTheFlushMoveInTheSamePass) {
    CollisionEntity& follower = MakeSolid(9, Vector(0, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    CollisionEntity& leader = MakeSolid(10, Vector(20, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    const int32_t followerMoves = ElementOf(follower).moves;
    // The leader's own box computation drags the follower along.
    leader.Collision().SetSurroundingBoxKind(SURROUND_BY_OWNER);
    // Runs inside the flush, when the leader's surrounding box is computed, so the list grows
    // while it is being worked through. A pass over a count fixed at the start would miss the
    // follower.
    leader.m_OnOwnBox = [&] {
        follower.SetPose(Vector(5, 0, 0), QAngle());
        follower.Collision().QueuePartitionUpdate();
    };

    Flush();
    EXPECT_EQ(leader.m_OwnBoxCalls, 1);
    EXPECT_EQ(ElementOf(follower).moves, followerMoves + 1);
    // Origin 5, minus the half-size of 1 and the unit of slack, gives 3 on x.
    ExpectVector(ElementOf(follower).mins, Vector(3, -2, -2));
    EXPECT_EQ(DirtyCount(), 0);
}

TEST_F(PartitionEntryTest, TheWorldIsNeverQueued) {
    // Index 0 is the world, which is kept out of both the dirty list and the shadow manager's
    // renderable queue.
    CollisionEntity& world = Make(0);
    world.Collision().SetSolidKind(SOLID_KIND_BRUSH);
    world.Collision().SetCollisionBox(Vector(-4096, -4096, -4096), Vector(4096, 4096, 4096));
    world.Collision().QueuePartitionUpdate();
    EXPECT_EQ(DirtyCount(), 0);
    EXPECT_EQ(world.m_iEFlags & EFL_DIRTY_PARTITION_ENTRY, 0);
    EXPECT_EQ(ClientShadowMgr()->TotalCalls(CClientShadowMgr::Op::QueueRenderable), 0);
    // Its box still changed.
    EXPECT_NE(world.m_iEFlags & EFL_DIRTY_SURROUNDING_BOX, 0);
}

TEST_F(PartitionEntryTest, FlushWaitsWhileAbsolutePositionsAreHeldBack) {
    CollisionEntity& e = MakeSolid(11, Vector(0, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    const int32_t movesBefore = ElementOf(e).moves;
    // This switch is static and so shared by all entities. It is turned on again further down, and
    // the checks in between are EXPECTs, which let the test run on to that point even when they
    // fail.
    C_BaseEntity::SetAbsRecomputeEnabled(false);
    e.Collision().SetCollisionBox(Vector(-2, -2, -2), Vector(2, 2, 2));
    Flush();
    EXPECT_EQ(ElementOf(e).moves, movesBefore);
    EXPECT_EQ(DirtyCount(), 1);

    C_BaseEntity::SetAbsRecomputeEnabled(true);
    Flush();
    EXPECT_EQ(ElementOf(e).moves, movesBefore + 1);
    EXPECT_EQ(DirtyCount(), 0);
}

TEST_F(PartitionEntryTest, HandlesOfEntitiesThatLeftAreDropped) {
    CollisionEntity& gone = MakeSolid(12, Vector(0, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    gone.Collision().SetCollisionBox(Vector(-2, -2, -2), Vector(2, 2, 2));
    ASSERT_EQ(DirtyCount(), 1);
    // Destroying the entity releases its partition entry but leaves its handle on the dirty list,
    // to be sorted out by the next flush.
    Destroy(gone);
    EXPECT_EQ(m_partition.LiveElements(), 0);
    // The slot is taken again, under a new serial.
    CollisionEntity& successor = Make(12);
    // The slot index matches but the serial differs, so the old handle must not resolve to the
    // successor.
    ASSERT_NE(successor.Handle(), DirtySpatialPartitionEntityList().At(0));
    const int32_t moves = m_partition.ElementMovedCalls();

    Flush();
    EXPECT_EQ(DirtyCount(), 0);
    // Neither the successor nor the released entry may be moved, and the partition must not be
    // called with a handle it has already given up.
    EXPECT_EQ(m_partition.ElementMovedCalls(), moves);
    EXPECT_EQ(m_partition.StaleHandleCalls(), 0);
    EXPECT_EQ(successor.m_iEFlags & EFL_DIRTY_PARTITION_ENTRY, 0);
}

// One row of the solidity table: three inputs set on a fresh entity, and whether a flush should
// move its entry.
struct SolidityCase {
    const char* name;
    int32_t solidKind;
    uint16_t solidBits;
    int32_t engineFlags;
    bool moved;
};

TEST_F(PartitionEntryTest, OnlySolidsTriggersAndFlaggedEntitiesMove) {
    const SolidityCase cases[] = {
        {"no solid", SOLID_KIND_NONE, 0, 0, false},
        {"not-solid bit", SOLID_KIND_AXIS_BOX, SOLIDBIT_NOT_SOLID, 0, false},
        {"trigger without solid", SOLID_KIND_NONE, SOLIDBIT_TRIGGER, 0, true},
        {"kept even when not solid", SOLID_KIND_NONE, 0, EFL_PARTITION_EVEN_WHEN_NOT_SOLID, true},
        {"solid box", SOLID_KIND_AXIS_BOX, 0, 0, true},
    };
    int32_t index = 20;
    for (const SolidityCase& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionEntity& e = Make(index++, Vector(1, 2, 3));
        e.Collision().SetSolidKind(c.solidKind);
        e.Collision().SetSolidBits(c.solidBits);
        e.m_iEFlags |= c.engineFlags;
        e.Collision().CreatePartitionEntry();
        // Solidity, bits and flags are all in place before the flush, which is when they decide
        // whether the entry moves.
        e.Collision().QueuePartitionUpdate();
        Flush();
        // Exactly one move for those that qualify, as all the changes fall before a single flush.
        // The others lose their dirty flag too, so a non-solid entity doesn't linger on the list.
        EXPECT_EQ(ElementOf(e).moves, c.moved ? 1 : 0);
        EXPECT_EQ(e.m_iEFlags & EFL_DIRTY_PARTITION_ENTRY, 0);
    }
}

TEST_F(PartitionEntryTest, EntryIsReleasedWithTheEntityAndOnlyOnce) {
    CollisionEntity& e = MakeSolid(30, Vector(0, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1));
    const SpatialPartitionHandle_t handle = e.Collision().GetPartitionHandle();
    e.Collision().DestroyPartitionEntry();
    EXPECT_EQ(e.Collision().GetPartitionHandle(), PARTITION_INVALID_HANDLE);
    EXPECT_EQ(m_partition.Find(handle), nullptr);
    // The second call finds the invalid handle and must not reach the partition; the stale-handle
    // count at the end would show it if it did.
    e.Collision().DestroyPartitionEntry();

    // A queued entity without an entry is simply taken off the list.
    e.Collision().SetCollisionBox(Vector(-2, -2, -2), Vector(2, 2, 2));
    Flush();
    EXPECT_EQ(DirtyCount(), 0);

    // A new entry can be made after a release, and this one is left for the entity's destruction
    // to free.
    e.Collision().CreatePartitionEntry();
    Destroy(e);
    EXPECT_EQ(m_partition.LiveElements(), 0);
    EXPECT_EQ(m_partition.StaleHandleCalls(), 0);
}

TEST_F(PartitionEntryTest, ListHooksIntoThePartitionForItsLifeAndEmptiesAtLevelEnd) {
    EXPECT_TRUE(m_partition.IsInstalled(&DirtySpatialPartitionEntityList()));
    EXPECT_STREQ(DirtySpatialPartitionEntityList().Name(), "CDirtySpatialPartitionEntityList");
    // The list does no per-frame work; partition queries trigger the flush.
    EXPECT_FALSE(DirtySpatialPartitionEntityList().RunsPerFrame());

    CollisionEntity& e = Make(31);
    e.Collision().QueuePartitionUpdate();
    EXPECT_EQ(DirtyCount(), 1);
    // Level end empties the list without needing a flush.
    DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
    EXPECT_EQ(DirtyCount(), 0);

    DirtySpatialPartitionEntityList().Shutdown();
    // The list was the only callback installed, so removing it brings the count to zero.
    EXPECT_EQ(m_partition.InstalledCallbacks(), 0);
}

}  // namespace
}  // namespace qmtest
