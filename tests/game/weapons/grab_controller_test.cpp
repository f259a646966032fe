// The grab controller: what attaching does to a prop's parts and what
// detaching gives back, the hold error, the pull inside the physics step,
// where the target sits in front of the eye, when a hold must end, axis
// snapping, the saved record's description and the pickup entity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "frame/classmap.h"
#include "frame/datadesc.h"
#include "game/weapons/grab_controller.h"
#include "lattice/convar.h"
#include "math/matrix.h"
#include "support/testsupport.h"
#include "tests/game/weapons/grabworld.h"

namespace {

using namespace weapontest;

// Fixture with one controller that holds at most one prop between attach_object and detach_object.
// The tests write straight into its error clock, contact amount and shadow record to reach a state
// without simulating up to it.
class GrabTest : public GrabWorld {
protected:
    void TearDown() override {
        // Let go before the base takes its world down, so the motion controller and the saved part
        // values go back while the environment and the prop are still there. Several tests have
        // already detached by now, so detaching with nothing held has to be harmless.
        m_grab.detach_object(false);
        GrabWorld::TearDown();
    }
    // Attaches a prop straight ahead of the eye.
    GrabProp* Held(int32_t parts = 1, float mass = 5.0f) {
        // Placed 40 units along +x, which is where the eye looks by default. The grab point is the
        // prop's own position and the angles are zero.
        GrabProp* prop = Prop(Eye() + Vector(40.0f, 0.0f, 0.0f), parts, mass);
        m_grab.attach_object(m_local, prop, prop->GetPhysicsObject(), prop->GetWorldPosition(), QAngle());
        return prop;
    }
    // The radius update_hold keeps between eye and object: the player's box
    // across, plus how far the prop's box reaches along the view.
    static float Radius(const Vector& forward = Vector(1, 0, 0)) {
        // The first term is half the diagonal of the player's square footprint. The second is how
        // far a cube reaches along the view: for (1, 0, 0) that is kPropHalf, for (0.707, 0.707,
        // 0) about 1.41 × kPropHalf.
        return std::sqrt(2.0f) * kPlayerHalf +
               kPropHalf * (std::fabs(forward.x) + std::fabs(forward.y) + std::fabs(forward.z));
    }
    // update_hold moves its target once per framecount, so a test that changes the eyes or the
    // walls must call this before it expects a new target.
    void NextFrame() { ++m_engine.globals.framecount; }

    CGrabController m_grab;
};

TEST_F(GrabTest, AttachingLightensEveryPartAndDetachingGivesEverythingBack) {
    // Parts other than the grabbed one weigh 1 / max(1, parts × 0.13333334). Seven parts give
    // 0.933, which counts as 1; eight give 1.0666667, the first count above it; fifteen give 2, so
    // each weighs 0.5.
    struct Case {
        int32_t parts;
        float partMass;  // of every part but the grabbed one
    } cases[] = {{1, 1.0f}, {7, 1.0f}, {8, 1.0f / 1.0666667f}, {15, 1.0f / 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts);
        GrabProp* prop = Prop(Eye() + Vector(40.0f, 0.0f, 0.0f), c.parts, 3.0f);
        IPhysicsObject* grabbed = prop->GetPhysicsObject();
        const float damping = 0.25f;
        // Set before attaching, because this is the value the hold has to remember. 0.25 differs
        // from the 10 used during the hold, so a missed restore shows up.
        for (int32_t i = 0; i < c.parts; ++i) prop->parts[i]->SetDamping(nullptr, &damping);
        m_grab.attach_object(m_local, prop, grabbed, prop->GetWorldPosition(), QAngle());

        // The load weight is the sum of the masses as they were before the parts were lightened:
        // 15 parts of 3 give 45, although the grabbed part now weighs 1.
        EXPECT_FLOAT_EQ(m_grab.m_flLoadWeight, 3.0f * static_cast<float>(c.parts));
        EXPECT_EQ(m_grab.attached_entity(), prop);
        ASSERT_EQ(m_env.MotionControllerCount(), 1);
        EXPECT_EQ(m_env.MotionController(0)->handler, &m_grab);
        // Only the grabbed part is put under the motion controller, however many parts the prop
        // has.
        EXPECT_EQ(m_env.MotionController(0)->CountObjects(), 1);
        EXPECT_FALSE(prop->IsEntityBit25Clear());
        // The grabbed part goes to a mass of 1 whatever the part count, and it alone loses drag.
        // The loop below starts at 1 to leave it out.
        EXPECT_FLOAT_EQ(grabbed->GetMass(), 1.0f);
        EXPECT_FALSE(grabbed->IsDragEnabled());
        EXPECT_EQ(grabbed->GetGameFlags() & 0x4, 0x4);
        for (int32_t i = 1; i < c.parts; ++i) {
            EXPECT_NEAR(prop->parts[i]->GetMass(), c.partMass, 1e-6f) << i;
            float rot = 0.0f;
            prop->parts[i]->GetDamping(nullptr, &rot);
            EXPECT_EQ(rot, 10.0f);
            EXPECT_TRUE(prop->parts[i]->IsDragEnabled());
        }
        // The error clock starts a second below zero and each physics step adds its dt, so at
        // 0.015 a step it takes about 67 steps to rise above zero.
        EXPECT_EQ(m_grab.m_errorTime, -1.0f);
        EXPECT_EQ(m_grab.m_contactAmount, 0.0f);

        const Vector moving(5.0f, 0.0f, 0.0f);
        // Every part is set moving, so that the zero velocities checked after the detach can only
        // come from detach_object(true).
        for (IPhysicsObject* part : prop->parts) part->SetVelocity(&moving, &moving);
        m_grab.detach_object(true);
        EXPECT_EQ(m_grab.attached_entity(), nullptr);
        EXPECT_EQ(m_env.MotionControllerCount(), 0);
        EXPECT_TRUE(prop->IsEntityBit25Clear());
        for (IPhysicsObject* part : prop->parts) {
            EXPECT_FLOAT_EQ(part->GetMass(), 3.0f);
            float rot = 0.0f;
            part->GetDamping(nullptr, &rot);
            EXPECT_EQ(rot, 0.25f);
            EXPECT_TRUE(part->IsDragEnabled());
            EXPECT_EQ(part->GetGameFlags() & 0x4, 0);
            // The parts are left awake, so that they react to their restored mass and drag instead
            // of hanging where they were released.
            EXPECT_FALSE(part->IsAsleep());
            Vector velocity;
            part->GetVelocity(&velocity, nullptr);
            EXPECT_EQ(velocity, Vector());
        }
    }
}

TEST_F(GrabTest, OnlyTheFirstThirtyTwoPartsAreTouched) {
    // Eight parts more than the 32 the controller handles. The load weight also stops there: 32 ×
    // 2 = 64, not 80.
    GrabProp* prop = Held(40, 2.0f);
    // 32 parts counted: factor 32 × 0.13333334.
    EXPECT_FLOAT_EQ(m_grab.m_flLoadWeight, 64.0f);
    // Index 31 is the last part inside the limit. The factor is 32 × 0.13333334 = 4.267, so it
    // weighs about 0.234.
    EXPECT_NEAR(prop->parts[31]->GetMass(), 1.0f / (32.0f * 0.13333334f), 1e-5f);
    for (size_t i = 32; i < prop->parts.size(); ++i) EXPECT_FLOAT_EQ(prop->parts[i]->GetMass(), 2.0f);
    m_grab.detach_object(false);
    // Giving back must stop at the same limit as taking. Parts 32 to 39 had nothing saved, so they
    // have to keep their 2 through the detach as well.
    for (IPhysicsObject* part : prop->parts) EXPECT_FLOAT_EQ(part->GetMass(), 2.0f);
}

TEST_F(GrabTest, AnEntityFlagClearBeforeTheHoldIsClearAgainAfterItAndASetOneStaysSet) {
    GrabProp* prop = Prop(Eye() + Vector(40.0f, 0.0f, 0.0f));
    // The opposite starting state to the other tests. Detaching has to put back what was there
    // before the hold, not simply make the bit clear.
    prop->SetEntityBit25Clear(false);
    m_grab.attach_object(m_local, prop, prop->GetPhysicsObject(), Vector(), QAngle());
    m_grab.detach_object(false);
    EXPECT_FALSE(prop->IsEntityBit25Clear());
}

TEST_F(GrabTest, TheHoldErrorIsSmoothedHalvedForJumpsTripledForMarkedObjectsAndLostWithThePhysics) {
    GrabProp* prop = Held();
    EXPECT_EQ(m_grab.compute_hold_error(), 0.0f) << "right after attaching";

    // 10 units off after half a second: error = 0.5 × 0 + 0.5 × 10.
    Vector at;
    prop->GetPhysicsObject()->GetPosition(&at, nullptr);
    // The error is the distance from the object to the shadow target, so moving the target stands
    // in for the object lagging behind.
    m_grab.m_shadow.targetPosition = at + Vector(0.0f, 10.0f, 0.0f);
    m_grab.m_errorTime = 0.5f;
    EXPECT_FLOAT_EQ(m_grab.compute_hold_error(), 5.0f);
    EXPECT_EQ(m_grab.m_errorTime, 0.0f);
    // The stored error is 5 at this point, yet the answer is 0: without time on the clock nothing
    // is measured, and the old value is not handed out.
    EXPECT_EQ(m_grab.compute_hold_error(), 0.0f) << "no time passed";

    // Seconds beyond one count as one; a jump faster than maxSpeed halves.
    m_grab.m_errorTime = 3.0f;
    // The clock is cut to 1 before the speed is judged: 2000 units in 1 second is above the
    // maxSpeed of 1000, so the distance counts as 1000. Over the uncut 3 seconds it would be 667 a
    // second and would not be halved. At a full second the earlier error of 5 has no weight left.
    m_grab.m_shadow.targetPosition = at + Vector(0.0f, 2000.0f, 0.0f);
    EXPECT_FLOAT_EQ(m_grab.compute_hold_error(), 1000.0f);

    // This flag makes the measured distance count three times: 4 units become 12. With the clock
    // at 1 the previous 1000 is smoothed away completely.
    prop->SetEntityFlagWord(prop->GetEntityFlagWord() | 0x100000);
    m_grab.m_errorTime = 1.0f;
    m_grab.m_shadow.targetPosition = at + Vector(0.0f, 4.0f, 0.0f);
    EXPECT_FLOAT_EQ(m_grab.compute_hold_error(), 12.0f);

    qmtest::SpewCapture spew;
    // The physics object goes away in the middle of a hold. The answer of 9999 is far above the
    // limit of 12 these tests pass to update_hold, and the controller detaches itself, so the
    // motion controller is gone as well.
    prop->DravixReleaseObject();
    m_grab.m_errorTime = 0.1f;
    EXPECT_EQ(m_grab.compute_hold_error(), 9999.0f);
    EXPECT_NE(spew.AllText().find("Object attached to Physcannon has no physics object\n"), std::string::npos);
    EXPECT_EQ(m_grab.attached_entity(), nullptr);
    EXPECT_EQ(m_env.MotionControllerCount(), 0);
}

TEST_F(GrabTest, ThePhysicsStepPullsTheObjectThroughTheShadowComputation) {
    GrabProp* prop = Held();
    auto* object = Fake(prop->GetPhysicsObject());
    Vector start;
    object->GetPosition(&start, nullptr);
    // The target is straight up, so gravity works against the pull, and turned, so the angular
    // side has something to do.
    m_grab.set_hold_target(start + Vector(0.0f, 0.0f, 3.0f), QAngle(0.0f, 30.0f, 0.0f));

    m_env.Simulate(0.015f);
    EXPECT_EQ(m_env.MotionController(0)->handlerCalls, 1);
    ASSERT_EQ(object->ShadowControlCalls(), 1);
    EXPECT_FLOAT_EQ(object->LastShadowSecondsToArrive(), 0.03f) << "two ticks";
    // Unblocked, the contact amount climbs from 0 by 2 × dt a step; the
    // angular limit follows its cube.
    EXPECT_FLOAT_EQ(m_grab.m_contactAmount, 0.03f);
    // With a contact amount of 0.03 the limit is 3600 × 0.000027 = 0.0972, so a fresh hold hardly
    // turns the object. The full 3600 is reached only at an amount of 1.
    EXPECT_NEAR(object->LastShadowControl().maxAngular, 3600.0f * 0.03f * 0.03f * 0.03f, 1e-4f);
    EXPECT_FLOAT_EQ(m_grab.m_errorTime, -1.0f + 0.015f);
    // The 0.03 given to the shadow computation, less the 0.015 this step used up.
    EXPECT_FLOAT_EQ(m_grab.m_timeToArrive, 0.015f);
    Vector moved;
    object->GetPosition(&moved, nullptr);
    EXPECT_GT(moved.z, start.z) << "rose toward the target, against gravity";
    // The scaled limit must go into a copy. Written back, it would shrink again with each step,
    // and the record is also what gets saved.
    EXPECT_EQ(m_grab.m_shadow.maxAngular, 3600.0f) << "the controller's own record is not changed";

    // At 0.03 a step the contact amount would pass 1 after 34 steps, so these 40 also prove that
    // it is capped.
    for (int i = 0; i < 40; ++i) m_env.Simulate(0.015f);
    EXPECT_FLOAT_EQ(m_grab.m_contactAmount, 1.0f);
    object->GetPosition(&moved, nullptr);
    EXPECT_NEAR(moved.z, start.z + 3.0f, 1e-3f);
}

TEST_F(GrabTest, AnImmovableOrHeavierContactBlocksSpinAndIsNotPushedInto) {
    // A static partner blocks even at a mass of 1. The partner of 2 does not block, although the
    // held part itself weighs only 1 during the hold, so comparing against the lightened mass
    // would get the last case wrong.
    struct Case {
        bool isStatic;
        float partnerMass;
        bool blocked;
    } cases[] = {{true, 1.0f, true}, {false, 50.0f, true}, {false, 2.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partnerMass);
        GrabProp* prop = Held(1, 5.0f);
        auto* object = Fake(prop->GetPhysicsObject());
        Vector at;
        object->GetPosition(&at, nullptr);
        // A partner overlapping the prop's +y face.
        PhysObjectParams params{};
        params.mass = c.partnerMass;
        params.enableCollisions = true;
        // The slab is 2 thick and sits 4.5 along y, so it spans 3.5 to 5.5 from the prop's
        // position.
        CPhysCollide* slab = m_engine.physicsCollision.BBoxToCollide(Vector(-20, -1, -20), Vector(20, 1, 20));
        IPhysicsObject* partner = c.isStatic ? m_env.CreateStaticObject(slab, 0, at + Vector(0, 4.5f, 0), QAngle(), &params)
                                             : m_env.CreateObject(slab, 0, at + Vector(0, 4.5f, 0), QAngle(), &params);
        m_env.Simulate(0.015f);  // finds the contact
        // Halfway, so that the amount has room to move either way. It changes by 2 × dt = 0.2 in
        // the 0.1 step: down to 0.3 when blocked, up to 0.7 when free.
        m_grab.m_contactAmount = 0.5f;
        // Toward the partner, pitching and turning.
        m_grab.set_hold_target(at + Vector(0.0f, 10.0f, 0.0f), QAngle(10.0f, 30.0f, 0.0f));
        m_env.Simulate(0.1f);
        EXPECT_FLOAT_EQ(m_grab.m_contactAmount, c.blocked ? 0.3f : 0.7f);
        Vector velocity, spin;
        object->GetVelocity(&velocity, &spin);
        if (c.blocked) {
            EXPECT_LE(velocity.y, 0.0f) << "nothing left into the partner";
            // Against a blocker only the spin about the contact's normal
            // (y: the pitch) is kept.
            EXPECT_NE(spin.y, 0.0f);
            EXPECT_EQ(spin.x, 0.0f);
            EXPECT_EQ(spin.z, 0.0f) << "no turning against the blocker";
        } else {
            EXPECT_GT(velocity.y, 0.0f);
            EXPECT_NE(spin.z, 0.0f);
        }
        // Letting go with the velocity cleared clears the contacts' friction
        // too, so the object does not carry the pull's push away with it.
        const int clearsBefore = object->FrictionClears();
        m_grab.detach_object(true);
        object->GetVelocity(&velocity, &spin);
        EXPECT_EQ(velocity, Vector());
        EXPECT_EQ(spin, Vector());
        EXPECT_GE(object->FrictionClears(), clearsBefore + 1);
        // Each friction clear has to be followed by a recompute, so the two counts stay equal.
        EXPECT_EQ(object->FrictionRecomputes(), object->FrictionClears());
        // The next case puts its prop at the same spot, so the partner and the old physics object
        // must go first or they would add contacts of their own.
        m_env.DestroyObject(partner);
        prop->DravixReleaseObject();
    }
}

TEST_F(GrabTest, TheTargetSitsAheadOfTheEyeOrCloseInFrontOfAWall) {
    GrabProp* prop = Held();
    // With no offset between the grab point and the object's origin, the target is exactly the
    // point chosen along the view.
    m_grab.m_attachedPositionObjectSpace = Vector();
    const float radius = Radius();
    // The length the wall checks are measured against. The free target lies at radius + 24, and a
    // wall nearer than half of this length pulls it in to half the radius.
    const float distance = 24.0f + 2.0f * radius;

    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    const Vector free = m_grab.m_shadow.targetPosition;
    EXPECT_NEAR(free.DistanceFrom(Eye() + EyeForward() * (radius + 24.0f)), 0.0f, 1e-3f);

    // A wall nearer than half the distance; the prop itself is not a wall.
    m_engine.trace.AddWorldBox(Eye() + Vector(distance * 0.4f, -50, -50), Eye() + Vector(distance * 0.4f + 4, 50, 50),
                               1);
    NextFrame();
    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    EXPECT_NEAR(m_grab.m_shadow.targetPosition.DistanceFrom(Eye() + EyeForward() * (radius * 0.5f)), 0.0f, 1e-3f);
    (void)prop;
}

TEST_F(GrabTest, AWallBeyondHalfTheDistanceLeavesTheFreeTarget) {
    Held();
    const float radius = Radius();
    const float distance = 24.0f + 2.0f * radius;
    // Together with the wall at 0.4 in the test above, 0.6 brackets the switch at half the
    // distance.
    m_engine.trace.AddWorldBox(Eye() + Vector(distance * 0.6f, -50, -50), Eye() + Vector(distance * 0.6f + 4, 50, 50),
                               1);
    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    EXPECT_NEAR(m_grab.m_shadow.targetPosition.DistanceFrom(Eye() + EyeForward() * (radius + 24.0f)), 0.0f, 1e-3f);
}

TEST_F(GrabTest, TheTargetMovesOncePerFrameAndFollowsTheEyesWithinSeventyFiveDegreesOfPitch) {
    Held();
    const float radius = Radius();
    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    const Vector first = m_grab.m_shadow.targetPosition;
    m_local->SetEyeAngles(QAngle(0.0f, 90.0f, 0.0f));
    // The eyes have turned, but the frame has not advanced: the hold goes on and the target stays
    // where it was.
    EXPECT_TRUE(m_grab.update_hold(m_local, 12.0f));
    EXPECT_EQ(m_grab.m_shadow.targetPosition, first) << "same client frame";

    NextFrame();
    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    EXPECT_NEAR(m_grab.m_shadow.targetPosition.DistanceFrom(Eye() + Vector(0, radius + 24.0f, 0)), 0.0f, 1e-3f);

    // Looking straight up holds the object 75 degrees up.
    m_local->SetEyeAngles(QAngle(-90.0f, 0.0f, 0.0f));
    NextFrame();
    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    Vector forward;
    // Negative pitch looks up, so -90 is limited to -75. The radius follows the limited direction
    // too, which is why it is worked out from this forward vector and not from the eyes.
    QAngle_ToForward(QAngle(-75.0f, 0.0f, 0.0f), forward);
    EXPECT_NEAR(m_grab.m_shadow.targetPosition.DistanceFrom(Eye() + forward * (Radius(forward) + 24.0f)), 0.0f,
                1e-3f);
}

TEST_F(GrabTest, ATargetInsideThePlayerIsPushedOutToTheRadius) {
    Held();
    // A box around the eye, and a wall right in front: the close target
    // lands inside the player.
    const Vector eye = Eye();
    const float eyeUp = eye.z - m_local->GetWorldPosition().z;
    // The box runs 30 units above and below the eye, so the target's height is inside the player
    // and only a sideways push can bring it out.
    m_local->CollisionProp()->SetCollisionBox(Vector(-kPlayerHalf, -kPlayerHalf, eyeUp - 30.0f),
                                              Vector(kPlayerHalf, kPlayerHalf, eyeUp + 30.0f));
    m_engine.trace.AddWorldBox(eye + Vector(10, -50, -50), eye + Vector(14, 50, 50), 1);
    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    const Vector target = m_grab.m_shadow.targetPosition;
    const Vector centre = m_local->GetWorldCenter();
    // The distance is taken from the player's vertical axis at eye height. The push is level, so
    // the target keeps the eye's z.
    EXPECT_NEAR(target.DistanceFrom(Vector(centre.x, centre.y, eye.z)), Radius(), 1e-3f);
    EXPECT_NEAR(target.z, eye.z, 1e-3f);
    EXPECT_GT(target.x, centre.x) << "still in front";
}

TEST_F(GrabTest, TheTargetAnglesTurnWithThePlayerOrOnlyWithItsYaw) {
    GrabProp* prop = Held();
    m_grab.m_attachedAnglesPlayerSpace = QAngle(0.0f, 20.0f, 0.0f);
    m_grab.m_attachedPositionObjectSpace = Vector(2.0f, 0.0f, 0.0f);
    m_local->SetParentRelativeRotation(QAngle(0.0f, 30.0f, 0.0f));
    m_local->SetEyeAngles(QAngle(40.0f, 30.0f, 0.0f));
    // With this set, only the player's yaw is added to the held angles: 30 + 20 = 50, while the
    // eyes' pitch of 40 leaves the target pitch at 0. The target position still follows the
    // pitched view.
    m_grab.m_bIgnoreRelativePitch = true;
    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    EXPECT_NEAR(m_grab.m_shadow.targetRotation.y, 50.0f, 1e-3f);
    EXPECT_NEAR(m_grab.m_shadow.targetRotation.x, 0.0f, 1e-3f);
    // The object's own offset is taken off, turned by the target angles.
    Vector forward;
    QAngle_ToForward(QAngle(40.0f, 30.0f, 0.0f), forward);
    Vector offset;
    QAngle_ToForward(QAngle(0.0f, 50.0f, 0.0f), offset);
    // The object-space offset (2, 0, 0) turned by a yaw of 50 is twice that yaw's forward vector.
    // Taking it off puts the grabbed point, not the object's origin, on the view line.
    const Vector expected = Eye() + forward * (Radius(forward) + 24.0f) - offset * 2.0f;
    EXPECT_NEAR(m_grab.m_shadow.targetPosition.DistanceFrom(expected), 0.0f, 1e-2f);
    (void)prop;
}

TEST_F(GrabTest, TheHoldEndsWhenNothingIsHeldTheErrorIsTooLargeItIsStoodOnOrCannotMove) {
    EXPECT_FALSE(m_grab.update_hold(m_local, 12.0f)) << "nothing held";

    GrabProp* prop = Held();
    EXPECT_TRUE(m_grab.update_hold(m_local, 12.0f));

    // No frame passes between the calls in this test, yet the answers change, so the checks that
    // end a hold must run before the once-per-frame early return.
    m_local->SetGroundEntity(prop);
    EXPECT_FALSE(m_grab.update_hold(m_local, 12.0f)) << "stood on";
    m_local->SetGroundEntity(nullptr);
    EXPECT_TRUE(m_grab.update_hold(m_local, 12.0f));

    prop->GetPhysicsObject()->EnableMotion(false);
    EXPECT_FALSE(m_grab.update_hold(m_local, 12.0f)) << "frozen";
    prop->GetPhysicsObject()->EnableMotion(true);

    // Over the limit of 12 on purpose. With the clock at 0 the error answers 0, so this stored
    // value alone must not end the hold.
    m_grab.m_error = 13.0f;
    m_grab.m_errorTime = 0.0f;
    EXPECT_TRUE(m_grab.update_hold(m_local, 12.0f)) << "no time since the last error: answers 0";
    Vector at;
    prop->GetPhysicsObject()->GetPosition(&at, nullptr);
    // With a full second on the clock the distance counts whole: 13 is above 12. The target set
    // here has to be measured before update_hold replaces it.
    m_grab.m_shadow.targetPosition = at + Vector(0, 0, 13.0f);
    m_grab.m_errorTime = 1.0f;
    EXPECT_FALSE(m_grab.update_hold(m_local, 12.0f)) << "strayed too far";
}

TEST_F(GrabTest, TheDebugSettingDrawsTheTargetAndTheObject) {
    EXPECT_STREQ(g_debug_physcannon.GetDefault(), "0");
    EXPECT_EQ(g_debug_physcannon.Flags(), 0x6000);
    Held();
    const size_t before = m_engine.debugOverlay.Boxes().size();
    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    EXPECT_EQ(m_engine.debugOverlay.Boxes().size(), before);
    g_debug_physcannon.SetIntValue(1);
    // A new frame is needed for update_hold to work out its target again after the call above.
    NextFrame();
    ASSERT_TRUE(m_grab.update_hold(m_local, 12.0f));
    // The setting is shared by the whole program, so it is put back ahead of the box checks.
    g_debug_physcannon.SetIntValue(0);
    // Two boxes per update, in a fixed order: the target first, 2 units to each side, then the
    // object with the hold radius as its half size.
    ASSERT_EQ(m_engine.debugOverlay.Boxes().size(), before + 2);
    const auto& target = m_engine.debugOverlay.Boxes()[before];
    EXPECT_EQ(target.origin, m_grab.m_shadow.targetPosition);
    EXPECT_EQ(target.maxs, Vector(2, 2, 2));
    EXPECT_EQ(target.r, 0);
    EXPECT_EQ(target.g, 255);
    EXPECT_EQ(target.b, 255);
    EXPECT_EQ(target.a, 1);
    const auto& object = m_engine.debugOverlay.Boxes()[before + 1];
    EXPECT_NEAR(object.maxs.x, Radius(), 1e-4f);
    EXPECT_EQ(object.r, 255);
    EXPECT_EQ(object.b, 0);
}

TEST(GrabAxes, SnappingTurnsTheCarriedAxesOntoTheWorldsWithinTheThreshold) {
    // The threshold is a cosine, so a larger number is stricter: 0.94 lets an axis snap from
    // within 20 degrees, 0.99 only from within about 8. A yaw of 10 has a cosine of 0.985 and
    // therefore snaps at the first and not at the second.
    const float cos20 = std::cos(20.0f / 57.29578f);
    struct Case {
        QAngle in;
        float alignment;
        QAngle out;
    } cases[] = {
        {QAngle(0, 10, 0), cos20, QAngle(0, 0, 0)},
        {QAngle(0, 80, 0), cos20, QAngle(0, 90, 0)},
        {QAngle(0, -170, 0), cos20, QAngle(0, 180, 0)},
        {QAngle(0, 10, 0), 0.99f, QAngle(0, 10, 0)},  // only the upright axis snaps
        {QAngle(5, 10, -8), cos20, QAngle(0, 0, 0)},
    };
    for (const Case& c : cases) {
        const QAngle out = qm::weapon::snap_to_axes(c.in, c.alignment);
        // Compared as matrices because different angles can describe the same orientation: a yaw
        // of -180 and one of 180 must both pass.
        Matrix3x4 got, want;
        QAngle_ToMatrix3x4(out, got);
        QAngle_ToMatrix3x4(c.out, want);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[r][k], want[r][k], 1e-4f) << c.in.x << " " << c.in.y << " " << c.in.z;
    }
}

TEST(GrabRecord, TheShadowRecordIsSavedAsEightFieldsAndStartsWithTheControllersSpeeds) {
    const datadesc_t* desc = game_shadowcontrol_params_t::data_description();
    EXPECT_STREQ(desc->m_pClassName, "game_shadowcontrol_params_t");
    ASSERT_EQ(desc->m_nFields, 8);
    struct Field {
        const char* name;
        int32_t type;
    } fields[] = {{"targetPosition", 15}, {"targetRotation", 3}, {"maxAngular", 1},  {"maxDampAngular", 1},
                  {"maxSpeed", 1},        {"maxDampSpeed", 1},   {"dampFactor", 1}, {"teleportDistance", 1}};
    // Each field must begin where the one before it ends. With three floats each for position and
    // rotation, the offsets run 0, 12, 24, 28 and so on up to 44.
    int32_t offset = 0;
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_STREQ(desc->m_pFields[i].m_pName, fields[i].name);
        EXPECT_EQ(desc->m_pFields[i].m_Type, fields[i].type) << fields[i].name;
        EXPECT_EQ(desc->m_pFields[i].m_Offset[0], offset) << fields[i].name;
        EXPECT_NE(desc->m_pFields[i].m_Flags & FIELDDESC_SAVE, 0);
        offset += FieldType_Size(fields[i].type);
    }

    // A controller that has never attached anything has its speeds ready but holds no entity and
    // owns no motion controller.
    const CGrabController grab;
    EXPECT_EQ(grab.m_shadow.maxAngular, 3600.0f);
    EXPECT_EQ(grab.m_shadow.maxDampAngular, 3600.0f);
    EXPECT_EQ(grab.m_shadow.maxSpeed, 1000.0f);
    EXPECT_EQ(grab.m_shadow.maxDampSpeed, 2000.0f);
    EXPECT_EQ(grab.m_shadow.dampFactor, 1.0f);
    EXPECT_EQ(grab.m_shadow.teleportDistance, 0.0f);
    EXPECT_FALSE(grab.m_attachedEntity.IsValid());
    EXPECT_EQ(grab.m_controller, nullptr);
}

TEST_F(GrabTest, ThePickupEntityIsMadeByNameAndLetsGoWhenDestroyed) {
    C_BaseEntity* made = Get_ClassMap()->CreateByMapName("player_pickup");
    auto* pickup = dynamic_cast<CPlayerPickupController*>(made);
    ASSERT_NE(pickup, nullptr);
    EXPECT_STREQ(pickup->GetClassTypeName(), "CPlayerPickupController");
    // Two parts, because the second one shows at the end whether the lightened mass was given
    // back.
    GrabProp* prop = Prop(Eye() + Vector(40, 0, 0), 2, 4.0f);
    pickup->m_grabController.attach_object(m_local, prop, prop->GetPhysicsObject(), Vector(), QAngle());
    ASSERT_EQ(m_env.MotionControllerCount(), 1);
    // Imitates a motion controller that has come back from a saved game without its handler.
    // OnGameRestored has to point it at the pickup's own grab controller again.
    m_env.MotionController(0)->SetEventHandler(nullptr);
    pickup->OnGameRestored();
    EXPECT_EQ(m_env.MotionController(0)->handler, &pickup->m_grabController);
    // Destroying the entity has to end the hold by itself. Otherwise the motion controller would
    // keep a handler pointing into freed memory and the prop would stay lightened.
    delete pickup;
    EXPECT_EQ(m_env.MotionControllerCount(), 0);
    EXPECT_FLOAT_EQ(prop->parts[1]->GetMass(), 4.0f);
}

}  // namespace
