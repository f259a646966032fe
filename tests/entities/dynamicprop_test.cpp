// Dynamic props' hitbox render boxes and prop doors' shadow physics objects
// and shape traces.
#include <gtest/gtest.h>

#include "engine/enginetrace.h"
#include "entities/c_dynamicprop.h"
#include "tests/entities/proptestenv.h"

namespace qmtest {
namespace {

using host::ServerProp;

// Checks the draw bounds of dynamic props and the physics shadow of prop doors, comparing vectors
// component by component within 0.001. Props are spawned directly, while doors arrive as a
// simulated server message followed by DataChangedQueue_Deliver, which has to run before a test
// looks at what the door made of the message. The door tests then read the host's fake physics
// object to see what the door asked of it, or take the object away and check that moves and traces
// cope without it.
void ExpectNear(const Vector& got, const Vector& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
}

TEST_F(PropWorld, HitboxRenderBoxIsComputedAtMostOncePerFrame) {
    auto* prop = Spawn<C_DynamicProp>(Vector(50, 0, 0), QAngle(0, 90, 0));
    prop->m_bUseHitboxesForRenderBox = 1;
    Vector mins, maxs;
    prop->GetDrawBounds(mins, maxs);
    // The two hitboxes in the prop's own frame, whatever its turn.
    ExpectNear(mins, Vector(-1, -2, -1));
    ExpectNear(maxs, Vector(4, 2, 11));
    // The stamp equals the frame counter, which stands at 1 here, so the box counts as fresh until
    // the counter changes.
    EXPECT_EQ(prop->m_iCachedFrameCount, 1);

    // Within the frame the cache answers, even if it no longer matches.
    prop->m_vecCachedRenderMins = Vector(-9, -9, -9);
    // The planted value cannot come from the hitboxes, so getting it back proves that nothing was
    // recomputed.
    prop->GetDrawBounds(mins, maxs);
    ExpectNear(mins, Vector(-9, -9, -9));

    // A new frame number is all it takes to expire the cache. The planted -9 box is then
    // overwritten by the real one.
    engine.globals.framecount = 2;
    prop->GetDrawBounds(mins, maxs);
    ExpectNear(mins, Vector(-1, -2, -1));
}

TEST_F(PropWorld, RenderBoxWithoutHitboxesOrSequence) {
    auto* prop = Spawn<C_DynamicProp>();
    Vector mins, maxs;
    prop->GetDrawBounds(mins, maxs);
    ExpectNear(mins, Vector(-3, -3, 0));  // the sequence's box
    ExpectNear(maxs, Vector(3, 3, 20));

    prop->m_bUseHitboxesForRenderBox = 1;
    // With no valid sequence there are no bones to place hitboxes on, so the box is empty. The
    // stamp stays at -1, which shows that this empty answer was not cached as the frame's box.
    prop->m_nSequence = -1;
    prop->GetDrawBounds(mins, maxs);
    ExpectNear(mins, Vector());
    ExpectNear(maxs, Vector());
    EXPECT_EQ(prop->m_iCachedFrameCount, -1);
    EXPECT_FALSE(prop->WantsClientSideUpdate());

    prop->m_nSequence = 0;
    // The prop asks for client updates only if its sequence advances, so the answer has to agree
    // with a cycle rate other than zero.
    EXPECT_EQ(prop->WantsClientSideUpdate(), prop->SequenceCycleRate(0) != 0.0f);
    EXPECT_TRUE(prop->WantsClientSideUpdate()) << "a two-frame sequence at 10 frames/s moves";
}

class PropDoorTest : public PropWorld {
protected:
    C_BasePropDoor* MakeDoor(const Vector& origin) {
        // A wrong class in the class map gives null here instead of a bad pointer, which is why
        // the tests assert on the result before using it.
        auto* door = dynamic_cast<C_BasePropDoor*>(
            net.CreateEntity("CBasePropDoor", 4, 1,
                             {InBase(4, {ServerProp::Int("m_nModelIndex", m_model),
                                         ServerProp::Vec("m_vecOrigin", origin.x, origin.y, origin.z)})}));
        DataChangedQueue_Deliver();
        return door;
    }
    // The cast is unchecked. It holds only for objects made by the host's fake physics
    // environment.
    static host::FakePhysicsObject* Fake(IPhysicsObject* object) {
        return static_cast<host::FakePhysicsObject*>(object);
    }
};

TEST_F(PropDoorTest, ANetworkedDoorOwnsAShadowObjectThatLaterUpdatesMoveOverOneTick) {
    C_BasePropDoor* door = MakeDoor(Vector(10, 0, 0));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->CollisionProp()->GetSolidKind(), SOLID_KIND_PHYSICS);
    IPhysicsObject* object = door->GetPhysicsObject();
    ASSERT_NE(object, nullptr);
    // This is a reference into the fake object, so the checks after the update read its new state
    // without fetching it again. It must not be used once the door has released the object.
    const host::FakeShadowController& shadow = Fake(object)->Shadow();
    EXPECT_TRUE(Fake(object)->IsShadow());
    EXPECT_EQ(shadow.setups, 1);
    EXPECT_FALSE(shadow.allowMotion);
    EXPECT_FALSE(shadow.allowRotation);
    // Creation may already have moved the shadow, so the later count is taken relative to this
    // one.
    const int32_t movesAtCreation = shadow.moves;

    ASSERT_TRUE(net.UpdateEntity(4, {InBase(4, {ServerProp::Vec("m_vecOrigin", 10, 40, 0)})}));
    DataChangedQueue_Deliver();
    EXPECT_EQ(shadow.moves, movesAtCreation + 1);
    EXPECT_FALSE(shadow.lastTeleport);
    // The shadow gets one tick of 0.015 s to arrive, so it sweeps to the new place instead of
    // teleporting.
    EXPECT_EQ(shadow.lastTimeToArrive, 0.015f);
    ExpectNear(shadow.targetPosition, Vector(10, 40, 0));
    EXPECT_EQ(shadow.setups, 1) << "set up once, on creation";
}

TEST_F(PropDoorTest, WithoutItsObjectADoorIgnoresLaterMoves) {
    C_BasePropDoor* door = MakeDoor(Vector(10, 0, 0));
    ASSERT_NE(door, nullptr);
    door->DravixReleaseObject();
    ASSERT_EQ(door->GetPhysicsObject(), nullptr);
    // Counted after the release, so an object made anew by the update would show as one more.
    const int32_t objects = m_environment->ObjectCount();
    ASSERT_TRUE(net.UpdateEntity(4, {InBase(4, {ServerProp::Vec("m_vecOrigin", 10, 40, 0)})}));
    DataChangedQueue_Deliver();
    EXPECT_EQ(door->GetPhysicsObject(), nullptr);
    EXPECT_EQ(m_environment->ObjectCount(), objects);
}

TEST_F(PropDoorTest, ShapeTracesMeetTheDoorsCollisionModelAndReportItsMaterial) {
    C_BasePropDoor* door = MakeDoor(Vector(100, 0, 0));
    ASSERT_NE(door, nullptr);
    ASSERT_NE(door->GetPhysicsObject(), nullptr);

    RaySweep hit;
    hit.Init(Vector(0, 0, 0), Vector(200, 0, 0));
    TraceResult trace;
    EXPECT_TRUE(door->TraceAgainstShape(hit, 0xFFFFFFFFu, trace));
    // The door stands at x 100 and the ray stops at 98, so the model's near side is 2 units from
    // its origin.
    EXPECT_NEAR(trace.endpos.x, 98.0f, 1e-3f);
    EXPECT_EQ(trace.surfaceProps, door->GetPhysicsObject()->GetMaterialIndex());

    // The same ray shifted 50 units along y passes beside the model.
    RaySweep miss;
    miss.Init(Vector(0, 50, 0), Vector(200, 50, 0));
    EXPECT_FALSE(door->TraceAgainstShape(miss, 0xFFFFFFFFu, trace));

    // The ray that hit before now finds nothing, so the shape comes from the physics object and
    // not from the entity's own box.
    door->DravixReleaseObject();
    EXPECT_FALSE(door->TraceAgainstShape(hit, 0xFFFFFFFFu, trace));
}

}  // namespace
}  // namespace qmtest
