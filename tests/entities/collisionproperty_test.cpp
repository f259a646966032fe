// The collision property's own state: setters and what they mark dirty, the
// trigger and surrounding boxes, box space, the shared transforms and the
// owner queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "collisiontestenv.h"
#include "engine/enginetrace.h"
#include "frame/datadesc.h"
#include "trellis/trellis.h"

namespace qmtest {
namespace {

// Checks what collision properties answer and what their setters mark, on entities made by the
// base fixture. A test calls setters, then reads the property's values and the traces of the
// change: the owner's flags, the dirty list and the recorded shadow calls. Marks pile up, so tests
// that watch for one change clear earlier ones with Settle first. Expected boxes are worked out by
// hand from the entity's origin and the local corners. The tests on shared transforms and box
// sizes compare addresses, because those answers live in reused storage.
constexpr int32_t kBoxDirty = EFL_DIRTY_SURROUNDING_BOX | EFL_DIRTY_SURROUNDING_BOX_CHANGE;

class CollisionPropertyTest : public CollisionWorld {
protected:
    // Forgets every mark made so far, as the flush and the box rebuild would.
    void Settle(CollisionEntity& e) {
        // The flush empties the dirty list, and asking for the surrounding box makes the property
        // rebuild it, which clears its dirty flag. The change flag is then cleared by hand. The
        // shadow calls go last, so that those recorded by the earlier steps are dropped too.
        Flush();
        Vector mins, maxs;
        e.Collision().GetWorldSurroundingBox(&mins, &maxs);
        e.m_iEFlags &= ~EFL_DIRTY_SURROUNDING_BOX_CHANGE;
        ClientShadowMgr()->ClearRecordedCalls();
    }
};

// The radius is half the diagonal of the box, not the distance of its farthest corner from the
// origin. For (-1,-2,-3)..(5,2,3) the size is (6,4,6), so the radius is half the root of 88, about
// 4.69, while the farthest corner lies about 6.16 away.
TEST_F(CollisionPropertyTest, UnchangedBoxMarksNothingAndAChangedCornerRecomputesTheRadius) {
    CollisionEntity& e = Make(1);
    e.m_ShadowSlot = 7;
    e.Collision().SetCollisionBox(Vector(-1, -2, -3), Vector(1, 2, 3));
    EXPECT_FLOAT_EQ(e.Collision().BoundingRadius(), 0.5f * std::sqrt(56.0f));
    Settle(e);

    e.Collision().SetCollisionBox(Vector(-1, -2, -3), Vector(1, 2, 3));
    EXPECT_EQ(e.m_iEFlags, 0);
    EXPECT_EQ(DirtyCount(), 0);
    EXPECT_EQ(ClientShadowMgr()->RecordedCallCount(), 0);

    e.Collision().SetCollisionBox(Vector(-1, -2, -3), Vector(5, 2, 3));
    ExpectVector(e.Collision().GetBoxMins(), Vector(-1, -2, -3));
    ExpectVector(e.Collision().GetBoxMaxs(), Vector(5, 2, 3));
    EXPECT_FLOAT_EQ(e.Collision().BoundingRadius(), 0.5f * std::sqrt(88.0f));
    // An exact comparison, so an additional flag fails just as a missing one does.
    EXPECT_EQ(e.m_iEFlags, kBoxDirty | EFL_DIRTY_PARTITION_ENTRY);
    EXPECT_EQ(DirtyCount(), 1);
    // The shadow is requeued, then its texture marked for redrawing.
    ASSERT_EQ(ClientShadowMgr()->RecordedCallCount(), 2);
    const CClientShadowMgr::RecordedCall& queued = ClientShadowMgr()->RecordedCallAt(0);
    EXPECT_EQ(queued.op, CClientShadowMgr::Op::QueueRenderable);
    EXPECT_EQ(queued.renderable, e.AsRenderable());
    EXPECT_EQ(queued.value, 0);
    const CClientShadowMgr::RecordedCall& dirty = ClientShadowMgr()->RecordedCallAt(1);
    EXPECT_EQ(dirty.op, CClientShadowMgr::Op::MarkTextureDirty);
    EXPECT_EQ(dirty.handle, 7);
}

// The kind asked for on the child and the kind it must hold afterwards, given the kind of the
// topmost parent.
struct SolidKindCase {
    const char* name;
    bool parented;
    int32_t rootKind;
    int32_t asked;
    int32_t stored;
};

// The root of the parent chain decides, not the nearest parent. The middle entity is given no kind
// here, yet the child under a brush root stays a brush. The turned box is stored as asked although
// its root is no brush.
TEST_F(CollisionPropertyTest, BrushSolidUnderANonBrushRootBecomesAPhysicsSolid) {
    const SolidKindCase cases[] = {
        {"unparented brush", false, 0, SOLID_KIND_BRUSH, SOLID_KIND_BRUSH},
        {"brush under a box", true, SOLID_KIND_AXIS_BOX, SOLID_KIND_BRUSH, SOLID_KIND_PHYSICS},
        {"brush under nothing solid", true, SOLID_KIND_NONE, SOLID_KIND_BRUSH, SOLID_KIND_PHYSICS},
        {"brush under a brush", true, SOLID_KIND_BRUSH, SOLID_KIND_BRUSH, SOLID_KIND_BRUSH},
        {"box under a box", true, SOLID_KIND_AXIS_BOX, SOLID_KIND_TURNED_BOX, SOLID_KIND_TURNED_BOX},
    };
    int32_t index = 10;
    for (const SolidKindCase& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionEntity& root = Make(index++);
        // The root's kind and the parent links are in place before the child's kind is set, so
        // that its setter can see them.
        root.Collision().SetSolidKind(c.rootKind);
        CollisionEntity& middle = Make(index++);
        CollisionEntity& child = Make(index++);
        if (c.parented) {
            middle.SetParent(&root);
            child.SetParent(&middle);
        }
        child.Collision().SetSolidKind(c.asked);
        EXPECT_EQ(child.Collision().GetSolidKind(), c.stored);
        EXPECT_NE(child.m_iEFlags & EFL_DIRTY_SURROUNDING_BOX, 0);
    }
}

TEST_F(CollisionPropertyTest, AskingForTheStoredSolidKindMarksNothing) {
    CollisionEntity& e = Make(20);
    e.Collision().SetSolidKind(SOLID_KIND_TURNED_BOX);
    Settle(e);
    e.Collision().SetSolidKind(SOLID_KIND_TURNED_BOX);
    EXPECT_EQ(e.m_iEFlags, 0);
    EXPECT_EQ(DirtyCount(), 0);
}

struct SolidBitsCase {
    uint16_t bits;
    bool boxDirty;
    bool rulesRefreshed;
};

// The effects depend on the bits that changed, not on those that end up set, which is why clearing
// a bit does the same as setting it. Bits outside both groups, such as 0x8000, are stored without
// further effect.
TEST_F(CollisionPropertyTest, SolidBitsMarkTheBoxOrTellTheCollisionRules) {
    const SolidBitsCase cases[] = {
        {SOLIDBIT_TRIGGER, false, true},
        {SOLIDBIT_NOT_SOLID, false, true},
        {SOLIDBIT_USE_TRIGGER_BOX, true, false},
        {SOLIDBIT_WORLD_ALIGNED, true, false},
        {SOLIDBIT_ROOT_PARENT_ALIGNED, false, false},
        {0x8000, false, false},
        {SOLIDBIT_TRIGGER | SOLIDBIT_USE_TRIGGER_BOX, true, true},
    };
    int32_t index = 30;
    for (const SolidBitsCase& c : cases) {
        SCOPED_TRACE(c.bits);
        // Each row needs a new entity because m_RulesRefreshed accumulates: 1 after setting, 2
        // after clearing.
        CollisionEntity& e = Make(index++);
        e.Collision().SetSolidBits(c.bits);
        EXPECT_EQ(e.Collision().GetSolidBits(), c.bits);
        EXPECT_EQ((e.m_iEFlags & EFL_DIRTY_SURROUNDING_BOX) != 0, c.boxDirty);
        EXPECT_EQ(e.m_RulesRefreshed, c.rulesRefreshed ? 1 : 0);
        // Clearing them again marks and tells the same.
        e.m_iEFlags = 0;
        e.Collision().SetSolidBits(0);
        EXPECT_EQ((e.m_iEFlags & EFL_DIRTY_SURROUNDING_BOX) != 0, c.boxDirty);
        EXPECT_EQ(e.m_RulesRefreshed, c.rulesRefreshed ? 2 : 0);
    }
}

// The fraction is dropped, not rounded, and the value is held within 0..255: 2.9 gives 2, -3 gives
// 0 and 1e9 gives 255. NaN gives 0. The limits must be applied before the conversion, since
// converting a float that does not fit the integer type is undefined in C++.
TEST_F(CollisionPropertyTest, TriggerBloatIsTruncatedIntoAByte) {
    const struct {
        float bloat;
        int32_t stored;
    } cases[] = {
        {2.9f, 2},
        {0.99f, 0},
        {127.5f, 127},
        {255.0f, 255},
        {-3.0f, 0},
        {1e9f, 255},
        {std::numeric_limits<float>::infinity(), 255},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    CollisionEntity& e = Make(40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bloat);
        e.Collision().UseTriggerBox(true, c.bloat);
        EXPECT_EQ(e.Collision().GetTriggerBloat(), c.stored);
        EXPECT_EQ(e.Collision().GetSolidBits(), SOLIDBIT_USE_TRIGGER_BOX);
    }
    // Switching off clears the bit but still stores the bloat passed with it.
    e.Collision().UseTriggerBox(false, 4.0f);
    EXPECT_EQ(e.Collision().GetSolidBits(), 0);
    EXPECT_EQ(e.Collision().GetTriggerBloat(), 4);
}

// The trigger box bit is already set when the bloat goes from 2 to 6, so no solid bit changes and
// the mark must come from the bloat itself. Without it the cached box would keep the old reach.
TEST_F(CollisionPropertyTest, NewBloatOfAnEnabledTriggerBoxMarksTheBoxDirty) {
    CollisionEntity& e = Make(41);
    e.Collision().SetCollisionBox(Vector(-1, -1, -1), Vector(1, 1, 1));
    e.Collision().UseTriggerBox(true, 2.0f);
    Settle(e);
    Vector mins, maxs;
    e.Collision().UseTriggerBox(true, 6.0f);
    EXPECT_NE(e.m_iEFlags & EFL_DIRTY_SURROUNDING_BOX, 0);
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    ExpectVector(maxs, Vector(7, 7, 4));
}

// The bloat is added on both sides in x and y, but only half of it in z and only at the top. With
// a bloat of 10 the sides reach 11 and the top 1 + 5 = 6, while the bottom stays at -1. The
// surrounding box must grow by the same amounts.
TEST_F(CollisionPropertyTest, TriggerBoxReachesOutSidewaysAndHalfAsFarUp) {
    CollisionEntity& e = Make(42);
    e.Collision().SetSolidKind(SOLID_KIND_AXIS_BOX);
    e.Collision().SetCollisionBox(Vector(-1, -1, -1), Vector(1, 1, 1));
    e.Collision().UseTriggerBox(true, 10.0f);
    Vector mins, maxs;
    e.Collision().GetWorldTriggerBox(&mins, &maxs);
    ExpectVector(mins, Vector(-11, -11, -1));
    ExpectVector(maxs, Vector(11, 11, 6));
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    ExpectVector(mins, Vector(-11, -11, -1));
    ExpectVector(maxs, Vector(11, 11, 6));

    e.Collision().UseTriggerBox(false, 10.0f);
    e.Collision().GetWorldTriggerBox(&mins, &maxs);
    ExpectVector(mins, Vector(-1, -1, -1));
    ExpectVector(maxs, Vector(1, 1, 1));
}

// A specified box is complete as soon as it is set, so neither the flag nor the dirty list is
// touched. Its corners are relative to the entity: at (5,5,5), (-2,-2,-2)..(3,3,3) becomes
// (3,3,3)..(8,8,8).
TEST_F(CollisionPropertyTest, SpecifiedSurroundingBoxTakesEffectAtOnce) {
    CollisionEntity& e = Make(43, Vector(5, 5, 5));
    e.Collision().SetCollisionBox(Vector(-1, -1, -1), Vector(1, 1, 1));
    Settle(e);
    ASSERT_EQ(e.m_iEFlags & EFL_DIRTY_SURROUNDING_BOX, 0);

    const Vector mins(-2, -2, -2), maxs(3, 3, 3);
    e.Collision().SetSurroundingBoxKind(SURROUND_SPECIFIED, &mins, &maxs);
    EXPECT_EQ(e.m_iEFlags & EFL_DIRTY_SURROUNDING_BOX, 0);
    EXPECT_EQ(DirtyCount(), 0);
    Vector worldMins, worldMaxs;
    e.Collision().GetWorldSurroundingBox(&worldMins, &worldMaxs);
    ExpectVector(worldMins, Vector(3, 3, 3));
    ExpectVector(worldMaxs, Vector(8, 8, 8));

    // Any other kind is rebuilt on next use.
    e.Collision().SetSurroundingBoxKind(SURROUND_COLLISION_BOX);
    EXPECT_NE(e.m_iEFlags & EFL_DIRTY_SURROUNDING_BOX, 0);
    e.Collision().GetWorldSurroundingBox(&worldMins, &worldMaxs);
    ExpectVector(worldMins, Vector(4, 4, 4));
}

// The box is cached relative to the origin and shifted when the entity moves. The owner's
// (8,-1,-1)..(13,1,2) at (10,0,0) amounts to (-2,-1,-1)..(3,1,2), which at (20,5,0) gives
// (18,4,-1)..(23,6,2). The call counter tells a shifted cache from a new query.
TEST_F(CollisionPropertyTest, SurroundingBoxFollowsTranslationWithoutARebuild) {
    CollisionEntity& e = Make(44, Vector(10, 0, 0));
    e.m_bOwnBox = true;
    e.m_OwnMins = Vector(8, -1, -1);
    e.m_OwnMaxs = Vector(13, 1, 2);
    e.Collision().SetSurroundingBoxKind(SURROUND_BY_OWNER);
    Vector mins, maxs;
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    EXPECT_EQ(e.m_OwnBoxCalls, 1);

    e.SetPose(Vector(20, 5, 0), QAngle());
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    EXPECT_EQ(e.m_OwnBoxCalls, 1);
    ExpectVector(mins, Vector(18, 4, -1));
    ExpectVector(maxs, Vector(23, 6, 2));

    // Now the owner is asked again and repeats its fixed world corners, so the box is back at x =
    // 8 although the entity stands at 20.
    e.Collision().InvalidateSurroundingBox();
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    EXPECT_EQ(e.m_OwnBoxCalls, 2);
    ExpectVector(mins, Vector(8, -1, -1));
}

struct SurroundCase {
    const char* name;
    int32_t solidKind;
    int32_t surroundKind;
    float yaw;
    bool ownerAnswers;
    Vector mins;
    Vector maxs;
};

// Rotation expansion takes the larger reach of each axis to both sides: x reaches 1 and 4, so the
// box runs from 10 - 4 = 6 to 10 + 4 = 14, and y and z become -2..2 and -3..3. An axis box keeps
// its plain corners. A custom solid shrinks to the point (10,0,0) unless the owner answers. An
// unknown kind, or an owner that writes nothing, falls back to the collision box.
TEST_F(CollisionPropertyTest, SurroundingBoxIsBuiltByItsKind) {
    // The collision box (-1,-2,-3)..(4,1,2) at (10,0,0); the owner, when it
    // answers, gives (1,2,3)..(4,5,6).
    const SurroundCase cases[] = {
        {"collision box", SOLID_KIND_AXIS_BOX, SURROUND_COLLISION_BOX, 0, false, {9, -2, -3}, {14, 1, 2}},
        {"collision box only",
         SOLID_KIND_AXIS_BOX,
         SURROUND_COLLISION_BOX_ONLY,
         0,
         false,
         {9, -2, -3},
         {14, 1, 2}},
        {"best without physics",
         SOLID_KIND_AXIS_BOX,
         SURROUND_BEST_COLLISION_BOX,
         0,
         false,
         {9, -2, -3},
         {14, 1, 2}},
        {"hitboxes of an entity without any",
         SOLID_KIND_AXIS_BOX,
         SURROUND_HITBOXES,
         0,
         false,
         {9, -2, -3},
         {14, 1, 2}},
        {"owner writes nothing", SOLID_KIND_AXIS_BOX, SURROUND_BY_OWNER, 0, false, {9, -2, -3}, {14, 1, 2}},
        {"owner answers", SOLID_KIND_CUSTOM, SURROUND_BY_OWNER, 0, true, {1, 2, 3}, {4, 5, 6}},
        {"custom solid", SOLID_KIND_CUSTOM, SURROUND_COLLISION_BOX, 0, false, {10, 0, 0}, {10, 0, 0}},
        {"custom solid, expanded",
         SOLID_KIND_CUSTOM,
         SURROUND_ROTATION_EXPANDED,
         0,
         false,
         {10, 0, 0},
         {10, 0, 0}},
        {"expanded, turning",
         SOLID_KIND_TURNED_BOX,
         SURROUND_ROTATION_EXPANDED,
         0,
         false,
         {6, -2, -3},
         {14, 2, 3}},
        {"expanded, axis-aligned",
         SOLID_KIND_AXIS_BOX,
         SURROUND_ROTATION_EXPANDED,
         0,
         false,
         {9, -2, -3},
         {14, 1, 2}},
        {"turned a quarter",
         SOLID_KIND_TURNED_BOX,
         SURROUND_COLLISION_BOX,
         90,
         false,
         {9, -1, -3},
         {12, 4, 2}},
        {"unknown kind", SOLID_KIND_AXIS_BOX, 9, 0, false, {9, -2, -3}, {14, 1, 2}},
    };
    int32_t index = 50;
    for (const SurroundCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A yaw of 90 turns local (x,y) into (-y,x). The local y range -2..1 becomes x -1..2,
        // hence 9..12 in the world, and the local x range -1..4 becomes the y range.
        CollisionEntity& e = Make(index++, Vector(10, 0, 0), QAngle(0, c.yaw, 0));
        e.Collision().SetSolidKind(c.solidKind);
        e.Collision().SetCollisionBox(Vector(-1, -2, -3), Vector(4, 1, 2));
        e.Collision().SetSurroundingBoxKind(c.surroundKind);
        // Setting the owner's answer after the kind is early enough, because the owner is asked
        // when the box is built, not when its kind is chosen.
        e.m_bOwnBox = c.ownerAnswers;
        e.m_OwnMins = Vector(1, 2, 3);
        e.m_OwnMaxs = Vector(4, 5, 6);
        Vector mins, maxs;
        e.Collision().GetWorldSurroundingBox(&mins, &maxs);
        ExpectVector(mins, c.mins, 1e-4f);
        ExpectVector(maxs, c.maxs, 1e-4f);
    }
}

// The transforms come from a ring of four slots shared by all properties. A reference stays good
// for three further calls, and the fourth overwrites it, so a caller that needs the matrix longer
// has to copy it.
TEST_F(CollisionPropertyTest, FifthSharedTransformIsTheFirstAgain) {
    CollisionEntity& a = Make(70, Vector(1, 2, 3));
    CollisionEntity& b = Make(71, Vector(4, 5, 6));
    CollisionEntity& turning = Make(72, Vector(7, 8, 9), QAngle(0, 30, 0));
    turning.Collision().SetSolidKind(SOLID_KIND_TURNED_BOX);

    const Matrix3x4* first = &a.Collision().GetCollisionTransform();
    EXPECT_EQ((*first)[0][3], 1.0f);
    EXPECT_EQ((*first)[2][3], 3.0f);
    EXPECT_EQ((*first)[0][0], 1.0f);
    EXPECT_EQ((*first)[0][1], 0.0f);
    const Matrix3x4* second = &b.Collision().GetCollisionTransform();
    // A turning box answers with its owner's transform, and still takes a turn.
    const Matrix3x4* third = &turning.Collision().GetCollisionTransform();
    // If this call took no slot, the fifth call would land in the ring's last slot and not in the
    // first.
    EXPECT_EQ(third, &turning.GetWorldTransform());
    const Matrix3x4* fourth = &a.Collision().GetCollisionTransform();
    EXPECT_NE(first, second);
    EXPECT_NE(first, fourth);
    EXPECT_NE(second, fourth);
    EXPECT_EQ((*first)[0][3], 1.0f);

    const Matrix3x4* fifth = &b.Collision().GetCollisionTransform();
    EXPECT_EQ(fifth, first);
    EXPECT_EQ((*first)[0][3], 4.0f);
}

// The turned box covers world x 9..12, y -1..4 and z -3..2. The expected values follow from taking
// a world point into box space, comparing or clamping it there, and turning the result back.
TEST_F(CollisionPropertyTest, BoxSpaceFollowsTheTurnedBox) {
    // A quarter turn: box +x points along world +y.
    CollisionEntity& e = Make(80, Vector(10, 0, 0), QAngle(0, 90, 0));
    e.Collision().SetSolidKind(SOLID_KIND_TURNED_BOX);
    e.Collision().SetCollisionBox(Vector(-1, -2, -3), Vector(4, 1, 2));
    CCollisionProperty& c = e.Collision();

    Vector box;
    c.WorldPointToBoxSpace(Vector(10, 3, 0), &box);
    ExpectVector(box, Vector(3, 0, 0), 1e-5f);
    Vector world;
    c.BoxSpacePointToWorld(Vector(3, 0, 0), &world);
    ExpectVector(world, Vector(10, 3, 0), 1e-5f);

    EXPECT_TRUE(c.IsPointInBox(Vector(10, 3, 0)));
    // World x 11.999 is box y -1.999, just within the minimum of -2. An exact touch could be
    // decided by rounding in the turn.
    EXPECT_TRUE(c.ContainsWorldPoint(Vector(11.999f, 0, 0)));
    EXPECT_FALSE(c.IsPointInBox(Vector(10, 4.01f, 0)));
    // Box y is -3 here, beyond the minimum of -2, though the point would lie inside the unturned
    // box.
    EXPECT_FALSE(c.IsPointInBox(Vector(13, 0, 0)));

    Vector nearest;
    // In box space the point is (10,0,0). Its x is clamped to 4, which turns back into world y 4
    // and leaves the distance of 6 checked below.
    c.NearestPointOnBox(Vector(10, 10, 0), &nearest);
    ExpectVector(nearest, Vector(10, 4, 0), 1e-5f);
    c.NearestPointTo(Vector(10, 10, 0), &nearest);
    ExpectVector(nearest, Vector(10, 4, 0), 1e-5f);
    EXPECT_NEAR(c.DistanceToPoint(Vector(10, 10, 0)), 6.0f, 1e-5f);
    EXPECT_EQ(c.DistanceToPoint(Vector(10, 1, 0)), 0.0f);

    // The middle of the box is (1.5,-0.5,-0.5) in box space; the turn makes that x = 10 + 0.5 and
    // y = 1.5.
    c.UnitBoxToWorldSpace(Vector(0.5f, 0.5f, 0.5f), &world);
    ExpectVector(world, Vector(10.5f, 1.5f, -0.5f), 1e-5f);

    // Exactly zero angles take the plain path: world = origin + box.
    e.SetPose(Vector(10, 0, 0), QAngle());
    c.BoxSpacePointToWorld(Vector(3, 0, 0), &world);
    ExpectVector(world, Vector(13, 0, 0));
    // Box space (-4,5,0) lies 3 beyond the minimum x and 4 beyond the maximum y.
    EXPECT_NEAR(c.DistanceToPoint(Vector(6, 5, 0)), 5.0f, 1e-5f);
}

// A second stream with the same seed replays the draws, so a changed order or an additional draw
// before the last one gives other numbers and the comparison fails.
TEST_F(CollisionPropertyTest, RandomPointDrawsEachAxisFromTheEngineStreamInOrder) {
    CUniformRandomStream stream, replay;
    stream.SetSeed(7);
    replay.SetSeed(7);
    IUniformRandomStream* previous = g_pEngineRandom;
    // The global now points at a local object, so it has to be put back before the function ends.
    g_pEngineRandom = &stream;
    CollisionEntity& e = Make(81, Vector(100, 0, 0));
    e.Collision().SetCollisionBox(Vector(0, 0, 0), Vector(10, 20, 40));
    Vector world;
    e.Collision().RandomPointInBox(Vector(0, 0.5f, 0), Vector(1, 1, 0.25f), &world);
    g_pEngineRandom = previous;

    const float tx = replay.RandomFloat(0, 1);
    const float ty = replay.RandomFloat(0.5f, 1);
    const float tz = replay.RandomFloat(0, 0.25f);
    ExpectVector(world, Vector(100 + 10 * tx, 20 * ty, 40 * tz));
    // Half of 20 bounds y from below and a quarter of 40 bounds z from above, both at 10.
    EXPECT_GE(world.y, 10.0f);
    EXPECT_LE(world.z, 10.0f);
}

// Each call returns a reference to the next slot of shared storage. The first call, the 126 in the
// loop and the one after them use up all 128 slots, so the following call returns to the first and
// writes the new size over the old.
TEST_F(CollisionPropertyTest, BoxSizesComeFromARingOf128) {
    CollisionEntity& e = Make(82);
    e.Collision().SetCollisionBox(Vector(-1, -2, -3), Vector(4, 1, 2));
    const Vector* first = &e.Collision().GetBoxSize();
    ExpectVector(*first, Vector(5, 3, 5));
    e.Collision().SetCollisionBox(Vector(0, 0, 0), Vector(1, 1, 1));
    for (int i = 0; i < 126; ++i) EXPECT_NE(&e.Collision().GetBoxSize(), first);
    const Vector* last = &e.Collision().GetBoxSize();
    EXPECT_NE(last, first);
    ExpectVector(*first, Vector(5, 3, 5));
    EXPECT_EQ(&e.Collision().GetBoxSize(), first);
    ExpectVector(*first, Vector(1, 1, 1));
}

// The owner's angles need both a turned box and a clear world-aligned bit; otherwise the answer is
// zero.
TEST_F(CollisionPropertyTest, AnglesAreTheOwnersOnlyWhenTheBoxTurns) {
    const QAngle angles(10, 20, 30);
    CollisionEntity& e = Make(83, Vector(), angles);
    e.Collision().SetSolidKind(SOLID_KIND_TURNED_BOX);
    EXPECT_TRUE(e.Collision().GetCollisionAngles() == angles);
    EXPECT_TRUE(e.Collision().GetBoxAngles() == angles);
    e.Collision().SetSolidBits(SOLIDBIT_WORLD_ALIGNED);
    EXPECT_TRUE(e.Collision().GetCollisionAngles() == QAngle());
    e.Collision().SetSolidBits(0);
    e.Collision().SetSolidKind(SOLID_KIND_AXIS_BOX);
    EXPECT_TRUE(e.Collision().GetBoxAngles() == QAngle());
}

// Each row that must not touch has just one of the two obstacles, so each is tested alone. Being
// not solid is no obstacle.
TEST_F(CollisionPropertyTest, TriggersAreTouchedUnlessTriggerOrInTheNoTriggerGroup) {
    const struct {
        uint16_t bits;
        int32_t group;
        bool touches;
    } cases[] = {
        {0, 0, true},
        {SOLIDBIT_TRIGGER, 0, false},
        {0, COLLISION_GROUP_NO_TRIGGERS, false},
        {SOLIDBIT_NOT_SOLID, 5, true},
    };
    CollisionEntity& e = Make(84);
    for (const auto& c : cases) {
        e.Collision().SetSolidBits(c.bits);
        e.m_CollisionGroup = c.group;
        EXPECT_EQ(e.Collision().CanTouchTriggers(), c.touches) << c.bits << " " << c.group;
        EXPECT_EQ(e.Collision().GetCollisionClass(), c.group);
    }
}

// Being parented is not enough: without the bit the answer is null, and callers have to be ready
// for that. With it, the fourth column holds the root's origin (7,8,9), not the child's (1,1,1).
TEST_F(CollisionPropertyTest, RootAlignedBoxAnswersTheRootsTransform) {
    CollisionEntity& root = Make(85, Vector(7, 8, 9));
    CollisionEntity& child = Make(86, Vector(1, 1, 1));
    child.SetParent(&root);
    EXPECT_EQ(child.Collision().GetRootParentTransform(), nullptr);
    child.Collision().SetSolidBits(SOLIDBIT_ROOT_PARENT_ALIGNED);
    const Matrix3x4* transform = child.Collision().GetRootParentTransform();
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ((*transform)[0][3], 7.0f);
    EXPECT_EQ((*transform)[1][3], 8.0f);
    EXPECT_EQ((*transform)[2][3], 9.0f);
}

// The casts matter because, in a class with several bases, the address of a base part can differ
// from that of the whole object.
TEST_F(CollisionPropertyTest, OwnerQueriesReachTheOwner) {
    CollisionEntity& e = Make(87);
    CCollisionProperty& c = e.Collision();
    EXPECT_EQ(c.GetOwner(), static_cast<C_BaseEntity*>(&e));
    EXPECT_EQ(c.GetOwnerHandle(), e.AsHandleEntity());
    EXPECT_EQ(c.GetOwnerUnknown(), static_cast<IClientUnknown*>(&e));
    EXPECT_EQ(e.GetCollisionPart(), static_cast<ICollideable*>(&c));
    EXPECT_STREQ(c.GetTypeName(), "CCollisionProperty");
    e.m_nModelIndex = -3;
    EXPECT_EQ(c.GetCollisionModelSlot(), -3);
    EXPECT_EQ(c.GetCollisionModel(), nullptr);

    RaySweep ray;
    ray.Init(Vector(0, 0, 0), Vector(10, 0, 0));
    TraceResult trace;
    // Only the hitbox test is set to hit, and each call has its own mask, so the two requests
    // cannot be mistaken for each other on their way to the owner.
    e.m_bHitsHitboxes = true;
    EXPECT_FALSE(c.TestRayCollision(ray, 0x11, trace));
    EXPECT_EQ(e.m_LastMask, 0x11u);
    EXPECT_TRUE(c.TestRayHitboxes(ray, 0x22, trace));
    EXPECT_EQ(e.m_LastMask, 0x22u);

    // The plain entity base hits nothing and is its own client part.
    C_BaseEntity plain;
    EXPECT_FALSE(plain.CollisionProp()->TestRayCollision(ray, 1, trace));
    EXPECT_FALSE(plain.CollisionProp()->TestRayHitboxes(ray, 1, trace));
    EXPECT_EQ(plain.CollisionProp()->GetOwnerHandle(), static_cast<IClientUnknown*>(&plain));
}

// The members get values that differ from their cleared state, so one that the reset forgets shows
// up. The owner is set again, not cleared.
TEST_F(CollisionPropertyTest, ResetForOwnerClearsEverything) {
    CollisionEntity& e = Make(88);
    CCollisionProperty& c = e.Collision();
    c.SetCollisionBox(Vector(-1, -1, -1), Vector(1, 1, 1));
    c.SetSolidKind(SOLID_KIND_TURNED_BOX);
    c.UseTriggerBox(true, 3.0f);
    const Vector mins(-5, -5, -5), maxs(5, 5, 5);
    c.SetSurroundingBoxKind(SURROUND_SPECIFIED, &mins, &maxs);

    c.ResetForOwner(&e);
    EXPECT_EQ(c.GetOwner(), static_cast<C_BaseEntity*>(&e));
    ExpectVector(c.GetBoxMins(), Vector());
    ExpectVector(c.GetBoxMaxs(), Vector());
    EXPECT_EQ(c.BoundingRadius(), 0.0f);
    EXPECT_EQ(c.GetSolidKind(), SOLID_KIND_NONE);
    EXPECT_EQ(c.GetSolidBits(), 0);
    EXPECT_EQ(c.GetTriggerBloat(), 0);
    EXPECT_EQ(c.GetSurroundingBoxKind(), SURROUND_COLLISION_BOX);
    ExpectVector(c.GetSpecifiedSurroundingMins(), Vector());
    ExpectVector(c.GetSpecifiedSurroundingMaxs(), Vector());
}

// The surrounding kind and its specified corners are not among the five members described. Offsets
// count from the property object itself, not from the entity that holds it.
TEST_F(CollisionPropertyTest, PredictionDescriptionPointsAtTheNetworkedMembers) {
    CollisionEntity& e = Make(89);
    CCollisionProperty& c = e.Collision();
    c.SetCollisionBox(Vector(1, 2, 3), Vector(4, 5, 6));
    c.SetSolidKind(SOLID_KIND_TURNED_BOX);
    c.SetSolidBits(0x1234);
    c.UseTriggerBox(true, 9.0f);

    datadesc_t* desc = c.GetPredictionFields();
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc, c.GetPredictionFields());
    EXPECT_STREQ(desc->m_pClassName, "CCollisionProperty");
    EXPECT_EQ(desc->m_pBaseMap, nullptr);
    ASSERT_EQ(desc->m_nFields, 5);
    // A void placeholder stands in front of the first field. It is not counted in m_nFields, so
    // index 0 is the first real field.
    EXPECT_EQ(desc->m_pFields[-1].m_Type, FIELD_VOID);

    const struct {
        const char* name;
        FieldType type;
        int32_t bytes;
    } expected[] = {
        {"m_vecMins", FIELD_VECTOR, 12},        {"m_vecMaxs", FIELD_VECTOR, 12},
        {"m_nSolidType", FIELD_CHARACTER, 1},   {"m_usSolidFlags", FIELD_SHORT, 2},
        {"m_triggerBloat", FIELD_CHARACTER, 1},
    };
    const char* base = reinterpret_cast<const char*>(&c);
    for (int32_t i = 0; i < 5; ++i) {
        const fielddesc_t& f = desc->m_pFields[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(f.m_pName, expected[i].name);
        EXPECT_EQ(f.m_Type, expected[i].type);
        EXPECT_EQ(f.m_nCount, 1);
        EXPECT_EQ(f.m_Flags, FIELDDESC_INSENDTABLE);
        EXPECT_EQ(f.m_flTolerance, 0.0f);
        EXPECT_EQ(f.m_nSizeInBytes, expected[i].bytes);
    }
    // The offsets reach the values just set.
    Vector v;
    std::memcpy(&v, base + desc->m_pFields[0].m_Offset[FIELD_OFFSET_OBJECT], sizeof v);
    ExpectVector(v, Vector(1, 2, 3));
    std::memcpy(&v, base + desc->m_pFields[1].m_Offset[FIELD_OFFSET_OBJECT], sizeof v);
    ExpectVector(v, Vector(4, 5, 6));
    // Read as uint8_t because plain char may be signed, which would turn values above 127
    // negative.
    EXPECT_EQ(static_cast<uint8_t>(base[desc->m_pFields[2].m_Offset[FIELD_OFFSET_OBJECT]]),
              SOLID_KIND_TURNED_BOX);
    uint16_t bits;
    std::memcpy(&bits, base + desc->m_pFields[3].m_Offset[FIELD_OFFSET_OBJECT], sizeof bits);
    // UseTriggerBox adds its bit and leaves the bits of 0x1234 as they were.
    EXPECT_EQ(bits, 0x1234 | SOLIDBIT_USE_TRIGGER_BOX);
    EXPECT_EQ(static_cast<uint8_t>(base[desc->m_pFields[4].m_Offset[FIELD_OFFSET_OBJECT]]), 9);
}

}  // namespace
}  // namespace qmtest
