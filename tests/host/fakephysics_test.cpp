// The host's physics module: boxes that move by the host's documented rules,
// exact world boxes of rotated box models, and the slot numbers the client
// relies on when it calls the module by position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics.h"
#include "host/fakeengine.h"
#include "host/fakephysics.h"
#include "host/fakestaticprops.h"
#include "math/matrix.h"
#include "slotof.h"

namespace {

// ---- Slots ---------------------------------------------------------------

using hosttest::SlotOf;

// SlotOf turns a pointer to a virtual method into its position in the interface's table, counted
// from 0. Adding, removing or reordering a virtual method shifts those after it, and a caller
// going by position would then reach the wrong one. Numbers skipped here are slots this test does
// not check.
TEST(PhysicsSlots, NumberedOperationsLandAtTheirNumbers) {
    EXPECT_EQ(SlotOf(&IPhysics::CreateEnvironment), 5);
    EXPECT_EQ(SlotOf(&IPhysics::DestroyEnvironment), 6);
    EXPECT_EQ(SlotOf(&IPhysics::CreateObjectPairHash), 8);
    EXPECT_EQ(SlotOf(&IPhysics::DestroyObjectPairHash), 9);
    EXPECT_EQ(SlotOf(&IPhysics::CreateCollisionSet), 10);
    EXPECT_EQ(SlotOf(&IPhysics::FindCollisionSet), 11);
    EXPECT_EQ(SlotOf(&IPhysics::DestroyAllCollisionSets), 12);

    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::SetGravity), 3);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::CreateObject), 7);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::CreateStaticObject), 8);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::CreateFluidController), 10);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::CreateRagdollConstraint), 12);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::CreateConstraintGroup), 19);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::DestroyObject), 20);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::DestroyConstraint), 23);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::DestroyConstraintGroup), 24);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::SetCollisionSolver), 25);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::Simulate), 26);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::SetTimeStep), 29);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::SetCollisionEventHandler), 32);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::SetLevelShutdown), 43);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::GetActiveObjectCount), 44);
    EXPECT_EQ(SlotOf(&IPhysicsEnvironment::GetActiveObjects), 45);

    // Pairs of actual and expected slot, compared in one loop. A failure prints the entry's place
    // in this list, not its slot: entry 12 is GetMass, whose slot is 14.
    const std::vector<std::pair<int, int>> object = {
        {SlotOf(&IPhysicsObject::IsStatic), 1},
        {SlotOf(&IPhysicsObject::Wake), 2},
        {SlotOf(&IPhysicsObject::Sleep), 3},
        {SlotOf(&IPhysicsObject::IsAsleep), 4},
        {SlotOf(&IPhysicsObject::SetGameData), 5},
        {SlotOf(&IPhysicsObject::GetGameData), 6},
        {SlotOf(&IPhysicsObject::SetGameFlags), 7},
        {SlotOf(&IPhysicsObject::GetGameFlags), 8},
        {SlotOf(&IPhysicsObject::SetGameIndex), 9},
        {SlotOf(&IPhysicsObject::GetGameIndex), 10},
        {SlotOf(&IPhysicsObject::SetCallbackFlags), 11},
        {SlotOf(&IPhysicsObject::GetCallbackFlags), 12},
        {SlotOf(&IPhysicsObject::GetMass), 14},
        {SlotOf(&IPhysicsObject::SetRagdollActivated), 23},
        {SlotOf(&IPhysicsObject::EnableMotion), 26},
        {SlotOf(&IPhysicsObject::RecheckCollisionFilter), 27},
        {SlotOf(&IPhysicsObject::LocalToWorld), 28},
        {SlotOf(&IPhysicsObject::LocalToWorldVector), 30},
        {SlotOf(&IPhysicsObject::ApplyForceCenter), 32},
        {SlotOf(&IPhysicsObject::ApplyForceOffset), 33},
        {SlotOf(&IPhysicsObject::SetPosition), 37},
        {SlotOf(&IPhysicsObject::SetPositionMatrix), 38},
        {SlotOf(&IPhysicsObject::GetPosition), 39},
        {SlotOf(&IPhysicsObject::GetPositionMatrix), 40},
        {SlotOf(&IPhysicsObject::SetVelocity), 41},
        {SlotOf(&IPhysicsObject::GetVelocity), 43},
        {SlotOf(&IPhysicsObject::AddVelocity), 44},
        {SlotOf(&IPhysicsObject::GetVelocityAtPoint), 45},
        {SlotOf(&IPhysicsObject::GetShadowController), 51},
        {SlotOf(&IPhysicsObject::GetCollide), 52},
        {SlotOf(&IPhysicsObject::IsMovable), 55},
        {SlotOf(&IPhysicsObject::GetContents), 69},
        {SlotOf(&IPhysicsObject::SetContents), 70},
        {SlotOf(&IPhysicsObject::CreateFrictionSnapshot), 72},
        {SlotOf(&IPhysicsObject::DestroyFrictionSnapshot), 73},
    };
    for (size_t i = 0; i < object.size(); ++i) EXPECT_EQ(object[i].first, object[i].second) << "entry " << i;

    EXPECT_EQ(SlotOf(&IPhysicsCollision::CollideGetExtent), 17);
    EXPECT_EQ(SlotOf(&IPhysicsCollision::CollideGetAABB), 18);
    EXPECT_EQ(SlotOf(&IPhysicsCollision::BBoxToCollide), 19);
    EXPECT_EQ(SlotOf(&IPhysicsCollision::CreateKeyParser), 26);
    EXPECT_EQ(SlotOf(&IPhysicsCollision::DestroyKeyParser), 27);
    EXPECT_EQ(SlotOf(&IPhysicsCollision::SupportsVirtualTerrain), 46);
    EXPECT_EQ(SlotOf(&IPhysicsKeyParser::ParseMaterialTable), 6);

    EXPECT_EQ(SlotOf(&IPhysicsSurfaceProps::ParseSurfaceData), 1);
    EXPECT_EQ(SlotOf(&IPhysicsSurfaceProps::GetSurfaceIndex), 3);
    EXPECT_EQ(SlotOf(&IPhysicsSurfaceProps::GetSurfaceData), 5);
    EXPECT_EQ(SlotOf(&IPhysicsSurfaceProps::GetString), 6);
    EXPECT_EQ(SlotOf(&IPhysicsSurfaceProps::SetWorldMaterialIndexTable), 8);

    EXPECT_EQ(SlotOf(&IPhysicsCollisionSet::EnableCollisions), 0);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionSet::DisableCollisions), 1);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionSet::ShouldCollide), 2);
    EXPECT_EQ(SlotOf(&IPhysicsObjectPairHash::IsObjectPairInHash), 3);
    EXPECT_EQ(SlotOf(&IPhysicsObjectPairHash::RemoveAllPairsForObject), 4);
    EXPECT_EQ(SlotOf(&IPhysicsConstraint::SetJointFriction), 8);
    EXPECT_EQ(SlotOf(&IPhysicsConstraintGroup::Activate), 1);
    EXPECT_EQ(SlotOf(&IPhysicsConstraintGroup::IsInErrorState), 2);
    EXPECT_EQ(SlotOf(&IPhysicsConstraintGroup::ClearErrorState), 3);
    EXPECT_EQ(SlotOf(&IPhysicsFluidController::GetSurfacePlane), 3);
    EXPECT_EQ(SlotOf(&IPhysicsFrictionSnapshot::RecomputeFriction), 8);
    EXPECT_EQ(SlotOf(&IPhysicsFrictionSnapshot::ClearFrictionForce), 9);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionData::GetContactPoint), 1);

    // The client's own tables, in the order the module calls them.
    EXPECT_EQ(SlotOf(&IPhysicsCollisionEvent::OnPostCollision), 1);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionEvent::OnFriction), 2);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionEvent::OnStartTouch), 3);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionEvent::OnEndTouch), 4);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionEvent::OnFluidStartTouch), 5);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionEvent::OnFluidEndTouch), 6);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionEvent::Reserved9), 9);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionSolver::AllowCollision), 0);
    EXPECT_EQ(SlotOf(&IPhysicsCollisionSolver::SolverQuery3), 3);
    EXPECT_EQ(SlotOf(&IDravixKeyHandler::ReadKey), 0);
    EXPECT_EQ(SlotOf(&IDravixKeyHandler::SetDefaults), 1);
}

// ---- A small world -------------------------------------------------------

class HostPhysics : public ::testing::Test {
protected:
    void SetUp() override {
        // The module returns the plain interface. The cast to the host's class gives the tests its
        // extra accessors, such as SetStepHook and Constraint.
        env = static_cast<host::FakePhysicsEnvironment*>(physics.CreateEnvironment());
        ASSERT_NE(env, nullptr);
    }

    // A box of the given size centred on its origin.
    IPhysicsObject* Box(const Vector& size, const Vector& origin, const QAngle& angles = QAngle(),
                        float mass = 4.0f) {
        // Half the size on each side of the origin: a size of (2, 4, 6) gives a model from (-1,
        // -2, -3) to (1, 2, 3). An object's origin is therefore its centre, and a box resting on
        // the ground has z equal to half its height.
        const Vector half = size * 0.5f;
        CPhysCollide* collide = collision.BBoxToCollide(Vector() - half, half);
        PhysObjectParams params{};
        params.mass = mass;
        params.name = "box";
        params.enableCollisions = true;
        return env->CreateObject(collide, 0, origin, angles, &params);
    }

    // Passes null for the angles: GetPosition fills in whichever outputs it is given, and other
    // tests ask for the angles alone in the same way.
    static Vector Origin(const IPhysicsObject* object) {
        Vector origin;
        object->GetPosition(&origin, nullptr);
        return origin;
    }

    std::vector<IPhysicsObject*> Active() const {
        // The buffer is sized from the count before it is filled. Nothing may step the environment
        // or destroy objects between the two calls, or the list could differ from the size
        // allotted.
        std::vector<IPhysicsObject*> out(static_cast<size_t>(env->GetActiveObjectCount()));
        env->GetActiveObjects(out.data());
        return out;
    }

    host::FakePhysics physics;
    host::FakePhysicsCollision collision;
    // Null until SetUp has run. A fixture derived from this one that overrides SetUp must call
    // HostPhysics::SetUp first, as HostContacts does.
    host::FakePhysicsEnvironment* env = nullptr;
};

// ---- Integration ---------------------------------------------------------

TEST_F(HostPhysics, TeleportedBoxEndsWhereExplicitEulerStepsPutIt) {
    env->SetGravity(Vector(0.0f, 0.0f, -800.0f));
    IPhysicsObject* box = Box(Vector(8, 8, 8), Vector(0, 0, 4));
    // The teleport puts the box high enough that six steps end at z = 1857.5, so the ground plane
    // plays no part in the result.
    box->SetPosition(Vector(16.0f, -8.0f, 2048.0f), QAngle(0.0f, 90.0f, 0.0f), true);
    const Vector velocity(64.0f, -32.0f, 96.0f);
    box->SetVelocity(&velocity, nullptr);

    // Worked out apart from the host: v += g dt, then x += v dt, per step.
    const float dt = 0.125f;
    // A step of one eighth keeps all these values exact in binary floating point, which is why the
    // test can compare with EXPECT_EQ. The first step takes vz from 96 to -4 and z from 2048 to
    // 2047.5.
    float x = 16.0f, y = -8.0f, z = 2048.0f, vz = 96.0f;
    for (int step = 0; step < 6; ++step) {
        env->Simulate(dt);
        // Velocity has to change before position, as in the host. Moving first would add up 0 to 5
        // instead of 1 to 6 and end at 1932.5 instead of 1857.5.
        vz += -800.0f * dt;
        x += 64.0f * dt;
        y += -32.0f * dt;
        z += vz * dt;
        ASSERT_EQ(env->GetActiveObjectCount(), 1) << "step " << step;
    }
    const Vector end = Origin(box);
    EXPECT_EQ(end.x, x);
    EXPECT_EQ(end.y, y);
    EXPECT_EQ(end.z, z);
    // The same result in closed form: step k falls by k g dt squared, and the six steps sum to 21.
    // That is 2048 + 72 - 262.5 = 1857.5.
    EXPECT_EQ(end.z, 2048.0f + 6 * 96.0f * dt - 800.0f * dt * dt * 21.0f);  // 1 + 2 + ... + 6
    Vector v;
    box->GetVelocity(&v, nullptr);
    // Six steps each take 100 off the upward speed: 96 - 600 = -504.
    EXPECT_EQ(v.z, 96.0f - 6 * 800.0f * dt);
    QAngle angles;
    box->GetPosition(nullptr, &angles);
    // No angular velocity was given, so the yaw set by the teleport must come through all six
    // steps unchanged.
    EXPECT_EQ(angles.y, 90.0f);
}

TEST_F(HostPhysics, ImpulsesAndAngularVelocity) {
    IPhysicsObject* box = Box(Vector(2, 2, 2), Vector(0, 0, 100), QAngle(), 4.0f);
    box->ApplyForceCenter(Vector(40.0f, 0.0f, 0.0f));  // 10 units/s on 4 kg
    const Vector spin(0.0f, 0.0f, 90.0f);              // yaw, degrees/s
    // The null linear part leaves the 10 units/s from the push alone. Half a second then gives x =
    // 5 and a yaw of 45 degrees. Spin about z shows up in angles.y, since the angles keep yaw in
    // their second component.
    box->AddVelocity(nullptr, &spin);
    env->Simulate(0.5f);
    QAngle angles;
    Vector origin;
    box->GetPosition(&origin, &angles);
    EXPECT_EQ(origin.x, 5.0f);
    EXPECT_EQ(angles.y, 45.0f);

    // A point one unit ahead on +x moves with the spin: pi/2 rad/s sideways.
    Vector pointVelocity;
    // The result is the linear velocity plus spin cross offset. The spin must be taken in radians
    // here: 90 degrees/s is about 1.5708, and z cross x points along +y, so x keeps its 10
    // units/s.
    box->GetVelocityAtPoint(origin + Vector(1, 0, 0), &pointVelocity);
    EXPECT_FLOAT_EQ(pointVelocity.x, 10.0f);
    EXPECT_NEAR(pointVelocity.y, 1.5707964f, 1e-5f);

    // Frozen objects stop and ignore pushes; static ones never move.
    box->EnableMotion(false);
    box->ApplyForceCenter(Vector(40.0f, 0.0f, 0.0f));
    env->Simulate(0.5f);
    EXPECT_EQ(Origin(box).x, 5.0f);
    EXPECT_FALSE(box->IsMovable());
    PhysObjectParams params{};
    params.mass = 1.0f;
    IPhysicsObject* wall = env->CreateStaticObject(
        collision.BBoxToCollide(Vector(-1, -1, -1), Vector(1, 1, 1)), 0, Vector(0, 0, 50), QAngle(), &params);
    const Vector push(1, 2, 3);
    wall->SetVelocity(&push, nullptr);
    // Gravity is switched on just for this last step, so the wall has both a velocity and gravity
    // to ignore. The active count of 0 covers the frozen box as well as the wall.
    env->SetGravity(Vector(0, 0, -800));
    env->Simulate(0.5f);
    EXPECT_TRUE(wall->IsStatic());
    EXPECT_EQ(Origin(wall), Vector(0, 0, 50));
    EXPECT_EQ(env->GetActiveObjectCount(), 0);
}

// ---- World boxes ---------------------------------------------------------

TEST_F(HostPhysics, WorldBoxBoundsTheRotatedCorners) {
    // A 2 x 4 x 6 box turned 30 degrees about z: half extents on x and y
    // are 1 cos 30 + 2 sin 30 and 1 sin 30 + 2 cos 30.
    CPhysCollide* box = collision.BBoxToCollide(Vector(-1, -2, -3), Vector(1, 2, 3));
    const Vector origin(10, 20, 30);
    Vector mins, maxs;
    collision.CollideGetAABB(&mins, &maxs, box, origin, QAngle(0, 30, 0));
    // hx is about 1.866 and hy about 2.232, so the world box runs from 8.134 to 11.866 on x and
    // from 17.768 to 22.232 on y. A turn about z leaves the height alone: 30 plus or minus 3.
    const float hx = 0.8660254f + 1.0f, hy = 0.5f + 1.7320508f;
    EXPECT_NEAR(mins.x, 10 - hx, 1e-5f);
    EXPECT_NEAR(maxs.x, 10 + hx, 1e-5f);
    EXPECT_NEAR(mins.y, 20 - hy, 1e-5f);
    EXPECT_NEAR(maxs.y, 20 + hy, 1e-5f);
    EXPECT_FLOAT_EQ(mins.z, 27.0f);
    EXPECT_FLOAT_EQ(maxs.z, 33.0f);

    // Off-centre boxes at mixed angles, against corners turned by the
    // client's own rotation maths.
    struct Case {
        Vector mins, maxs, origin;
        QAngle angles;
    } cases[] = {
        {Vector(0, 0, 0), Vector(2, 4, 6), Vector(10, 20, 30), QAngle(0, 30, 0)},
        {Vector(-3, 1, -2), Vector(5, 2, 7), Vector(-4, 0, 16), QAngle(20, 45, 10)},
        {Vector(-1, -1, 0), Vector(1, 1, 72), Vector(0, 0, 0), QAngle(-75, 200, -30)},
        {Vector(-8, -8, -8), Vector(8, 8, 8), Vector(1, 2, 3), QAngle(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Matrix3x4 m;
        QAngle_ToMatrix3x4(c.angles, m);
        // Starts inside out, low above high, so the first corner replaces both ends on each axis.
        Vector lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for (int corner = 0; corner < 8; ++corner) {
            // The three bits of corner choose the maximum or minimum on x, y and z. Corner 5,
            // binary 101, takes maxs.x, mins.y and maxs.z, and counting from 0 to 7 visits each
            // corner once.
            const Vector p((corner & 1) ? c.maxs.x : c.mins.x, (corner & 2) ? c.maxs.y : c.mins.y,
                           (corner & 4) ? c.maxs.z : c.mins.z);
            for (int j = 0; j < 3; ++j) {
                // Row j of the matrix turns the local corner onto world axis j, and the origin is
                // added afterwards. Adding it before the turn would swing the box around the world
                // origin.
                const float w = c.origin[j] + m[j][0] * p.x + m[j][1] * p.y + m[j][2] * p.z;
                lo[j] = std::min(lo[j], w);
                hi[j] = std::max(hi[j], w);
            }
        }
        CPhysCollide* collide = collision.BBoxToCollide(c.mins, c.maxs);
        collision.CollideGetAABB(&mins, &maxs, collide, c.origin, c.angles);
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(mins[j], lo[j], 1e-4f) << "axis " << j << " yaw " << c.angles.y;
            EXPECT_NEAR(maxs[j], hi[j], 1e-4f) << "axis " << j << " yaw " << c.angles.y;
        }
        // The farthest point along +x is the corner that sets the box's
        // maximum x.
        const Vector far = collision.CollideGetExtent(collide, c.origin, c.angles, Vector(1, 0, 0));
        // Only x is compared. In the unrotated case four corners share the largest x, so the y and
        // z of the returned point depend on which of them is picked.
        EXPECT_NEAR(far.x, hi.x, 1e-4f);
    }

    // An object answers with its own model, placed where it is.
    IPhysicsObject* object = Box(Vector(2, 4, 6), origin, QAngle(0, 30, 0));
    Vector objectOrigin;
    QAngle objectAngles;
    object->GetPosition(&objectOrigin, &objectAngles);
    // Box builds the same model as at the start of this test, (-1, -2, -3) to (1, 2, 3), at the
    // same origin and yaw. The hx worked out by hand therefore applies again.
    collision.CollideGetAABB(&mins, &maxs, object->GetCollide(), objectOrigin, objectAngles);
    EXPECT_NEAR(maxs.x, 10 + hx, 1e-5f);
    EXPECT_EQ(object->GetSphereRadius(), 0.0f);
}

// A box stays where it was made while later ones are added (the client
// keeps the pointer in its save records), until the host forgets them all.
TEST_F(HostPhysics, BoxesStayPutUntilForgotten) {
    const int before = collision.BoxesMade();
    CPhysCollide* first = collision.BBoxToCollide(Vector(-1, -2, -3), Vector(4, 5, 6));
    // Storage that moved its elements while growing would leave first dangling. Adding 64 more
    // boxes gives it ample reason to grow before first is used again.
    for (int i = 0; i < 64; ++i) collision.BBoxToCollide(Vector(-8, -8, -8), Vector(8, 8, 8));
    EXPECT_EQ(collision.BoxesMade(), before + 65);
    Vector mins, maxs;
    collision.CollideGetAABB(&mins, &maxs, first, Vector(0, 0, 0), QAngle());
    EXPECT_EQ(mins, Vector(-1, -2, -3));
    EXPECT_EQ(maxs, Vector(4, 5, 6));

    // Pointers from before this call, first among them, must not be used afterwards. The count
    // restarts at 0, so the next box is number 1.
    collision.ForgetBoxes();
    EXPECT_EQ(collision.BoxesMade(), 0);
    CPhysCollide* again = collision.BBoxToCollide(Vector(0, 0, 0), Vector(2, 2, 2));
    EXPECT_EQ(collision.BoxesMade(), 1);
    collision.CollideGetAABB(&mins, &maxs, again, Vector(1, 1, 1), QAngle());
    EXPECT_EQ(mins, Vector(1, 1, 1));
    EXPECT_EQ(maxs, Vector(3, 3, 3));
}

TEST_F(HostPhysics, PositionMatrixRoundTripsThroughAngles) {
    IPhysicsObject* box = Box(Vector(2, 2, 2), Vector(0, 0, 0));
    Matrix3x4 m;
    // All three angles are nonzero, so a wrong rotation order or sign on the way through the
    // stored angles would show in the matrix that comes back. Column 3 carries the origin, hence
    // the four columns compared below.
    QAngle_ToMatrix3x4WithOrigin(QAngle(30, -60, 15), Vector(5, 6, 7), m);
    box->SetPositionMatrix(m, true);
    Matrix3x4 back;
    box->GetPositionMatrix(&back);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(back[i][j], m[i][j], 1e-5f) << i << "," << j;

    // A local point and direction go through the same frame.
    Vector world, direction;
    box->LocalToWorld(&world, Vector(1, 2, 3));
    box->LocalToWorldVector(&direction, Vector(1, 2, 3));
    Vector expected;
    Matrix3x4_TransformPoint(Vector(1, 2, 3), m, expected);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(world[j], expected[j], 1e-4f);
        // Taking column 3 away removes the origin from the expected point. What remains is the
        // turned vector, because a direction must not be shifted by the object's position.
        EXPECT_NEAR(direction[j], expected[j] - m[j][3], 1e-4f);
    }
}

// ---- Sleep and the moved objects -----------------------------------------

TEST_F(HostPhysics, OnlyAwakeObjectsMoveAndAreListed) {
    env->SetGravity(Vector(0, 0, -100));
    IPhysicsObject* a = Box(Vector(2, 2, 2), Vector(0, 0, 100));
    IPhysicsObject* b = Box(Vector(2, 2, 2), Vector(10, 0, 100));
    IPhysicsObject* c = Box(Vector(2, 2, 2), Vector(20, 0, 100));
    b->Sleep();
    EXPECT_TRUE(b->IsAsleep());

    env->Simulate(0.25f);
    // The sleeping b takes no part in the step: it is missing from the list and keeps its height
    // in spite of gravity.
    EXPECT_EQ(Active(), (std::vector<IPhysicsObject*>{a, c}));
    EXPECT_EQ(Origin(b).z, 100.0f);

    // A woken object moves again; the list keeps creation order.
    b->Wake();
    c->Sleep();
    env->Simulate(0.25f);
    EXPECT_EQ(Active(), (std::vector<IPhysicsObject*>{a, b}));

    // A push wakes a sleeper.
    const Vector push(0, 0, 10);
    c->AddVelocity(&push, nullptr);
    EXPECT_FALSE(c->IsAsleep());

    // A destroyed object leaves the list at once.
    env->DestroyObject(a);
    // c is awake again by now but is not listed. The list dates from the last Simulate, during
    // which c slept, and destroying a just takes a out of it.
    EXPECT_EQ(Active(), (std::vector<IPhysicsObject*>{b}));
    // Destroying the same object twice is refused and counted, so a test can detect the mistake by
    // reading RejectedDestroys.
    env->DestroyObject(a);
    EXPECT_EQ(env->RejectedDestroys(), 1);

    // A step of no time moves nothing and empties the list.
    env->Simulate(0.0f);
    EXPECT_EQ(env->GetActiveObjectCount(), 0);
    // A step that is not a number is treated like a step of no time.
    env->Simulate(std::nanf(""));
    EXPECT_EQ(env->GetActiveObjectCount(), 0);
    // Two steps of a quarter second, the zero step and the NaN step: calls that move nothing are
    // counted too.
    EXPECT_EQ(env->SimulateCalls(), 4);
}

// The hook stands in for the module's callbacks: it runs inside Simulate,
// once the objects have moved and the active list is known.
TEST_F(HostPhysics, StepHookRunsInsideSimulateAfterTheObjectsMoved) {
    env->SetGravity(Vector(0, 0, -100));
    IPhysicsObject* box = Box(Vector(2, 2, 2), Vector(0, 0, 100));
    // The starting values differ from the expected ones, so a hook that never ran would fail the
    // checks.
    int activeSeen = -1;
    float heightSeen = 0.0f;
    // The hook refers to this test's locals, so the environment must not be stepped with it once
    // the test body has ended.
    env->SetStepHook([&](host::FakePhysicsEnvironment& e) {
        activeSeen = e.GetActiveObjectCount();
        heightSeen = Origin(box).z;
    });
    env->Simulate(0.25f);
    EXPECT_EQ(activeSeen, 1);
    // One step gives a speed of 25 and a drop of 6.25, so the hook must see 93.75. A hook run
    // before the move would see 100.
    EXPECT_EQ(heightSeen, 100.0f - 100.0f * 0.25f * 0.25f);
}

// ---- Shadows -------------------------------------------------------------

TEST_F(HostPhysics, ShadowReachesItsTargetWithinItsSpeeds) {
    env->SetGravity(Vector(0, 0, -800));
    IPhysicsObject* box = Box(Vector(2, 2, 2), Vector(0, 0, 50));
    EXPECT_EQ(box->GetShadowController(), nullptr);
    // The limits are 100 units and 90 degrees per second. The two flags allow the shadow to move
    // and to turn; the turret further down passes false for the first.
    box->SetupAsShadow(100.0f, 90.0f, true, true);
    EXPECT_NE(box->GetShadowController(), nullptr);
    // The third argument asks for a teleport and the last gives the time to arrive. With a time of
    // 0 the speed limits alone set the pace.
    box->MoveShadow(Vector(100, 0, 50), QAngle(0, 45, 0), false, 0.0f);

    // 25 units and 22.5 degrees per quarter second, no gravity.
    const float expectedX[] = {25, 50, 75, 100, 100};
    const float expectedYaw[] = {22.5f, 45, 45, 45, 45};
    for (int step = 0; step < 5; ++step) {
        env->Simulate(0.25f);
        Vector origin;
        QAngle angles;
        box->GetPosition(&origin, &angles);
        EXPECT_FLOAT_EQ(origin.x, expectedX[step]) << "step " << step;
        EXPECT_EQ(origin.z, 50.0f);
        EXPECT_FLOAT_EQ(angles.y, expectedYaw[step]) << "step " << step;
    }
    EXPECT_EQ(Origin(box), Vector(100, 0, 50));
    // The list describes the latest step. The fifth step had nothing left to do, so it leaves the
    // list empty.
    EXPECT_EQ(env->GetActiveObjectCount(), 0);  // arrived: no longer moving

    // Given time to arrive, the way is shared out evenly over that time.
    box->MoveShadow(Vector(140, 0, 50), QAngle(0, 45, 0), false, 1.0f);
    // 40 units in 1 s is 10 per quarter second, below the limit of 100 units/s. On the next step
    // 30 units remain for 0.75 s, which again gives 10.
    env->Simulate(0.25f);
    EXPECT_FLOAT_EQ(Origin(box).x, 110.0f);
    Vector velocity;
    box->GetVelocity(&velocity, nullptr);
    EXPECT_FLOAT_EQ(velocity.x, 40.0f);
    env->Simulate(0.25f);
    EXPECT_FLOAT_EQ(Origin(box).x, 120.0f);

    // A teleport lands at once, whatever the speeds.
    box->MoveShadow(Vector(-500, 0, 0), QAngle(0, 180, 0), true, 0.0f);
    // Checked without a Simulate in between: a teleport takes effect inside MoveShadow itself.
    EXPECT_EQ(Origin(box), Vector(-500, 0, 0));

    // Motion not allowed: only the angles follow.
    IPhysicsObject* turret = Box(Vector(2, 2, 2), Vector(0, 0, 10));
    turret->SetupAsShadow(1000.0f, 1000.0f, false, true);
    turret->MoveShadow(Vector(50, 50, 50), QAngle(0, -90, 0), false, 0.0f);
    // At 1000 degrees/s a quarter second allows 250 degrees, so the 90 degree turn is done in one
    // step. The origin must neither head for the target nor fall under gravity.
    env->Simulate(0.25f);
    QAngle angles;
    turret->GetPosition(nullptr, &angles);
    EXPECT_EQ(Origin(turret), Vector(0, 0, 10));
    EXPECT_EQ(angles.y, -90.0f);
}

// ---- Gravity and the ground ----------------------------------------------

TEST_F(HostPhysics, FallingBoxesLandOnTheGroundPlane) {
    env->SetGravity(Vector(0, 0, -800));
    // 2 units tall, 10 above ground: after 0.125 s it would be at -2.5.
    IPhysicsObject* box = Box(Vector(2, 2, 2), Vector(0, 0, 10));
    const Vector slide(50, 0, 0);
    box->SetVelocity(&slide, nullptr);
    env->Simulate(0.125f);
    // The box is set down with its centre at half its height, z = 1. The sideways move of that
    // step still counts in full: 50 * 0.125 = 6.25.
    EXPECT_EQ(Origin(box), Vector(6.25f, 0, 1));
    Vector v;
    box->GetVelocity(&v, nullptr);
    // Landing clears the whole velocity, the slide along x included, so the box does not glide on
    // across the ground.
    EXPECT_EQ(v, Vector());
    // The box moved during the step in which it landed, so it is listed this once.
    EXPECT_EQ(env->GetActiveObjectCount(), 1);

    // Resting on the plane it stays put and is no longer listed.
    for (int i = 0; i < 3; ++i) env->Simulate(0.125f);
    EXPECT_EQ(Origin(box), Vector(6.25f, 0, 1));
    EXPECT_EQ(env->GetActiveObjectCount(), 0);

    // A turned box lands on its lowest corner.
    IPhysicsObject* tilted = Box(Vector(2, 4, 6), Vector(0, 30, 20), QAngle(35, 20, 50));
    // Twenty steps make one second, far more than a fall from height 20 needs at this gravity, so
    // the box is at rest when it is measured.
    for (int i = 0; i < 20; ++i) env->Simulate(0.05f);
    Vector origin, mins, maxs;
    QAngle angles;
    tilted->GetPosition(&origin, &angles);
    collision.CollideGetAABB(&mins, &maxs, tilted->GetCollide(), origin, angles);
    // Exact equality: the host sets the lowest corner on the plane itself. The centre must lie
    // higher than 1, the half size along the model's shortest side.
    EXPECT_EQ(mins.z, 0.0f);
    EXPECT_GT(origin.z, 1.0f);

    // Gravity is the environment's: a box under weaker gravity falls less.
    env->SetGravity(Vector(0, 0, -100));
    IPhysicsObject* light = Box(Vector(2, 2, 2), Vector(0, 0, 100));
    env->Simulate(0.5f);
    // The speed after the step is 50 and the drop 25, leaving z = 75. With the earlier gravity of
    // 800 the same step would have taken the box to the ground.
    EXPECT_EQ(Origin(light).z, 100.0f - 100.0f * 0.25f);

    // Below the plane nothing holds a box up.
    IPhysicsObject* sunk = Box(Vector(2, 2, 2), Vector(0, 0, -40));
    env->Simulate(0.5f);
    // This box starts under the plane and must fall on to -65. Landing applies to boxes that come
    // down onto the plane and does not lift up those already beneath it.
    EXPECT_EQ(Origin(sunk).z, -40.0f - 100.0f * 0.25f);
}

// ---- Traces --------------------------------------------------------------

TEST_F(HostPhysics, TraceBoxHitsTheTurnedModel) {
    CPhysCollide* box = collision.BBoxToCollide(Vector(-4, -4, -4), Vector(4, 4, 4));
    struct Case {
        Vector from, to;
        QAngle angles;
        Vector rayMins, rayMaxs;
        float fraction;
        Vector normal;
        bool startSolid;
    } cases[] = {
        // Line along x into the face at x = -4: 16 of 32 units.
        {Vector(-20, 0, 0), Vector(12, 0, 0), QAngle(), Vector(), Vector(), 0.5f, Vector(-1, 0, 0), false},
        // A box ray of half size 2 meets the face 2 units earlier.
        {Vector(-20, 0, 0), Vector(12, 0, 0), QAngle(), Vector(-2, -2, -2), Vector(2, 2, 2), 14.0f / 32.0f,
         Vector(-1, 0, 0), false},
        // Turned 30 degrees, its -x face crosses the line at x = -4 / cos 30.
        {Vector(-20, 0, 0), Vector(12, 0, 0), QAngle(0, 30, 0), Vector(), Vector(), (20 - 4.6188022f) / 32.0f,
         Vector(-0.8660254f, -0.5f, 0), false},
        // Passing above it.
        {Vector(-20, 0, 10), Vector(12, 0, 10), QAngle(), Vector(), Vector(), 1.0f, Vector(), false},
        // Starting inside.
        {Vector(0, 0, 0), Vector(12, 0, 0), QAngle(), Vector(), Vector(), 0.0f, Vector(), true},
    };
    for (const Case& c : cases) {
        RaySweep ray;
        // Equal corners mean a ray without size, set up with Init. The other case goes through
        // InitBox, which also needs the extents.
        if (c.rayMins == c.rayMaxs) {
            ray.Init(c.from, c.to);
        } else {
            ray.InitBox(c.from, c.to, c.rayMins, c.rayMaxs);
        }
        TraceResult trace;
        collision.TraceBox(ray, box, Vector(), c.angles, &trace);
        EXPECT_NEAR(trace.fraction, c.fraction, 1e-5f) << c.from.z << " " << c.angles.y;
        EXPECT_EQ(trace.startsolid != 0, c.startSolid);
        // A trace that starts inside counts as a hit although its fraction is 0, so the fraction
        // alone does not decide the answer.
        EXPECT_EQ(trace.HitSomething(), c.fraction < 1.0f || c.startSolid);
        // The normal and end point are compared just for hits partway along. The miss has fraction
        // 1 and the inside start has 0, and neither has an entry face to compare. In the first
        // case the end point is -20 + 32 * 0.5 = -4.
        if (c.fraction > 0.0f && c.fraction < 1.0f) {
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(trace.planeNormal[j], c.normal[j], 1e-5f);
            EXPECT_NEAR(trace.endpos.x, c.from.x + (c.to.x - c.from.x) * c.fraction, 1e-4f);
        }
    }
}

// ---- What the module only keeps ------------------------------------------

TEST_F(HostPhysics, CollisionSetsAndPairHashesAnswerWhatWasEntered) {
    IPhysicsCollisionSet* set = physics.CreateCollisionSet(7, 3);
    EXPECT_EQ(physics.FindCollisionSet(7), set);
    EXPECT_EQ(physics.FindCollisionSet(8), nullptr);
    // Asking again for id 7 returns the existing set and does not resize it: with a size of 24,
    // index 3 would be valid, yet it is refused further down.
    EXPECT_EQ(physics.CreateCollisionSet(7, 24), set);
    set->EnableCollisions(0, 2);
    set->EnableCollisions(0, 1);
    // Pairs have no order: (0, 1) is switched off here as (1, 0), and (0, 2) is read back as (2,
    // 0).
    set->DisableCollisions(1, 0);
    EXPECT_TRUE(set->ShouldCollide(2, 0));
    EXPECT_FALSE(set->ShouldCollide(0, 1));
    EXPECT_FALSE(set->ShouldCollide(1, 2));
    set->EnableCollisions(0, 3);  // outside the set
    EXPECT_FALSE(set->ShouldCollide(0, 3));
    // A negative index answers false, just like one past the end, instead of reaching outside the
    // stored bits.
    EXPECT_FALSE(set->ShouldCollide(-1, 0));
    physics.DestroyAllCollisionSets();
    EXPECT_EQ(physics.FindCollisionSet(7), nullptr);

    auto* hash = static_cast<host::FakeObjectPairHash*>(physics.CreateObjectPairHash());
    // Just the addresses matter, standing for three objects. The values are never read, so they
    // are left unset.
    int a, b, c;
    hash->AddObjectPair(&a, &b);
    hash->AddObjectPair(&c, &a);
    EXPECT_TRUE(hash->IsObjectPairInHash(&b, &a));
    EXPECT_TRUE(hash->IsObjectPairInHash(&a, &c));
    EXPECT_FALSE(hash->IsObjectPairInHash(&b, &c));
    // Entered twice in either order, a pair counts once; a list stops at the
    // room given.
    IPhysicsObjectPairHash* asModule = hash;
    asModule->AddObjectPair(&b, &a);
    EXPECT_EQ(asModule->GetPairCountForObject(&a), 2);
    EXPECT_EQ(asModule->GetPairCountForObject(&b), 1);
    void* partners[2] = {nullptr, nullptr};
    EXPECT_EQ(asModule->GetPairListForObject(&a, 2, partners), 2);
    // The order of the partners is not promised, so either one is accepted.
    EXPECT_TRUE((partners[0] == &b && partners[1] == &c) || (partners[0] == &c && partners[1] == &b));
    partners[0] = partners[1] = nullptr;
    // The return value is the number written, not the number of pairs. With room for 1, a reports
    // 1 although it has 2 partners, and the second element is left untouched.
    EXPECT_EQ(asModule->GetPairListForObject(&a, 1, partners), 1);
    EXPECT_EQ(partners[1], nullptr);
    EXPECT_EQ(asModule->GetPairListForObject(&b, 2, partners), 1);
    EXPECT_EQ(partners[0], &a);
    hash->RemoveAllPairsForObject(&a);
    // Both pairs include a, so removing a empties the table.
    EXPECT_EQ(hash->PairCount(), 0);
    // Destroying null is ignored, not counted as a rejected destroy, as the last check of this
    // test shows.
    physics.DestroyObjectPairHash(nullptr);
    physics.DestroyObjectPairHash(hash);
    EXPECT_EQ(physics.LivePairHashes(), 0);
    EXPECT_EQ(physics.RejectedDestroys(), 0);
}

TEST_F(HostPhysics, EnvironmentKeepsItsSettingsAndRecordsRagdollParts) {
    env->SetTimeStep(0.015f);
    env->SetLevelShutdown(true);
    EXPECT_EQ(env->TimeStep(), 0.015f);
    EXPECT_TRUE(env->LevelShutdown());

    IPhysicsObject* parent = Box(Vector(2, 2, 2), Vector(0, 0, 10));
    IPhysicsObject* child = Box(Vector(2, 2, 2), Vector(0, 0, 14));
    IPhysicsConstraintGroup* group = env->CreateConstraintGroup(PhysConstraintGroupParams{0, 15, 3.0f});
    PhysRagdollConstraint record{};
    record.parentIndex = 0;
    record.childIndex = 1;
    record.axes[2].frictionTorque = 6.0f;
    // The child object comes before the parent in this call. Swapping them would still compile,
    // since both have the same type, so the test checks the recorded child below.
    IPhysicsConstraint* constraint = env->CreateRagdollConstraint(child, parent, group, record);
    ASSERT_NE(constraint, nullptr);
    constraint->SetJointFriction(0.0f, 12.0f);
    group->Activate();
    EXPECT_EQ(env->Constraint(0)->child, child);
    EXPECT_EQ(env->Constraint(0)->record.axes[2].frictionTorque, 6.0f);
    // The host keeps each SetJointFriction call as a pair of its arguments. back() is the latest
    // one, and second is its 12.
    EXPECT_EQ(env->Constraint(0)->frictionCalls.back().second, 12.0f);
    EXPECT_EQ(env->Group(0)->params.minErrorTicks, 15);
    EXPECT_EQ(env->Group(0)->activations, 1);
    // The error is set directly on the host's record, because this interface offers just reading
    // and clearing. The calls after it go through the interface, as a client's would.
    env->Group(0)->errorState = true;
    EXPECT_TRUE(group->IsInErrorState());
    group->ClearErrorState();
    EXPECT_FALSE(group->IsInErrorState());
    env->DestroyConstraint(constraint);
    env->DestroyConstraintGroup(group);
    EXPECT_EQ(env->ConstraintCount(), 0);
    EXPECT_EQ(env->GroupCount(), 0);
    // Without a collision model no object is made, so callers must be ready for a null result.
    EXPECT_EQ(env->CreateObject(nullptr, 0, Vector(), QAngle(), nullptr), nullptr);

    PhysFluidParams water{Vector(0, 0, 1), 64.0f};
    IPhysicsFluidController* fluid = env->CreateFluidController(parent, &water);
    Vector normal;
    float distance = 0;
    fluid->GetSurfacePlane(&normal, &distance);
    EXPECT_EQ(normal, Vector(0, 0, 1));
    EXPECT_EQ(distance, 64.0f);
}

TEST_F(HostPhysics, ObjectsSleepAfterStayingStillForTheSetSteps) {
    env->SetGravity(Vector(0, 0, -800));
    // Resting on the ground from the start; a falling one keeps moving.
    IPhysicsObject* resting = Box(Vector(2, 2, 2), Vector(0, 0, 1));
    IPhysicsObject* falling = Box(Vector(2, 2, 2), Vector(10, 0, 1000));
    // Ten still steps pass while falling asleep is off. The host counts them all the same, and the
    // next check relies on that.
    for (int i = 0; i < 10; ++i) env->Simulate(0.01f);
    EXPECT_FALSE(resting->IsAsleep()) << "off by default";

    // Steps already spent still count: the next one puts it to sleep.
    env->SetSleepAfterStillSteps(3);
    env->Simulate(0.01f);
    EXPECT_TRUE(resting->IsAsleep());
    // Wake sets the count back to 0. Two steps leave it at 2, under the limit, and the third
    // reaches it.
    resting->Wake();
    env->Simulate(0.01f);
    env->Simulate(0.01f);
    EXPECT_FALSE(resting->IsAsleep()) << "waking starts the count again";
    env->Simulate(0.01f);
    EXPECT_TRUE(resting->IsAsleep());
    EXPECT_FALSE(falling->IsAsleep());
    // A zero step counts nothing.
    resting->Wake();
    // Five steps exceed the limit of 3, so the box would fall asleep here if steps of no time were
    // counted.
    for (int i = 0; i < 5; ++i) env->Simulate(0.0f);
    EXPECT_FALSE(resting->IsAsleep());
}

TEST_F(HostPhysics, DestroyingAConstrainedObjectFirstIsNoted) {
    IPhysicsObject* parent = Box(Vector(2, 2, 2), Vector(0, 0, 10));
    IPhysicsObject* child = Box(Vector(2, 2, 2), Vector(0, 0, 14));
    IPhysicsObject* loose = Box(Vector(2, 2, 2), Vector(0, 0, 30));
    // A constraint may be made without a group. While it exists, neither of its two objects should
    // be destroyed.
    IPhysicsConstraint* constraint =
        env->CreateRagdollConstraint(child, parent, nullptr, PhysRagdollConstraint{});
    env->DestroyObject(loose);
    EXPECT_EQ(env->ObjectsDestroyedUnderConstraint(), 0);
    // The constraint still joins the parent, so this destroy is noted. The child is destroyed
    // after the constraint and adds nothing: constraints go first, then their objects.
    env->DestroyObject(parent);
    EXPECT_EQ(env->ObjectsDestroyedUnderConstraint(), 1);
    env->DestroyConstraint(constraint);
    env->DestroyObject(child);
    EXPECT_EQ(env->ObjectsDestroyedUnderConstraint(), 1);
}

TEST(HostSurfaceProps, NamesIndexesRecordsAndStrings) {
    host::FakePhysicsSurfaceProps props;
    // The default surface is there from the start at index 0, so the first surface added gets
    // index 1.
    EXPECT_EQ(props.GetSurfaceIndex("default"), 0);
    PhysSurfaceRecord metal{};
    metal.gameMaterial = 'M';
    // The record holds a string handle, not text. GetString turns it back into the text, and
    // answers null for a handle it does not know, such as 99.
    metal.impactHard = props.AddString("Metal.ImpactHard");
    EXPECT_EQ(props.AddSurface("metal", metal), 1);
    // Names are matched without regard to case. An unknown or null name gives -1, which
    // GetSurfaceData in turn answers with null.
    EXPECT_EQ(props.GetSurfaceIndex("METAL"), 1);
    EXPECT_EQ(props.GetSurfaceIndex("glass"), -1);
    EXPECT_EQ(props.GetSurfaceIndex(nullptr), -1);
    ASSERT_NE(props.GetSurfaceData(1), nullptr);
    EXPECT_EQ(props.GetSurfaceData(1)->gameMaterial, 'M');
    EXPECT_EQ(props.GetSurfaceData(2), nullptr);
    EXPECT_EQ(props.GetSurfaceData(-1), nullptr);
    EXPECT_STREQ(props.GetString(props.GetSurfaceData(1)->impactHard), "Metal.ImpactHard");
    EXPECT_STREQ(props.GetString(0), "");
    EXPECT_EQ(props.GetString(99), nullptr);

    props.ParseSurfaceData("scripts/surfaceproperties.txt", "metal { }");
    ASSERT_EQ(props.ParsedFiles().size(), 1u);
    EXPECT_EQ(props.ParsedFiles()[0].first, "scripts/surfaceproperties.txt");

    uint8_t table[128] = {};
    table[5] = 1;
    props.SetWorldMaterialIndexTable(table, 128);
    // A negative size and a null table are both refused and counted, and neither disturbs the
    // table kept from the first call: it still has 128 entries with entry 5 set.
    props.SetWorldMaterialIndexTable(table, -1);
    props.SetWorldMaterialIndexTable(nullptr, 128);
    ASSERT_EQ(props.WorldMaterialTable().size(), 128u);
    EXPECT_EQ(props.WorldMaterialTable()[5], 1);
    EXPECT_EQ(props.RejectedCalls(), 2);
}

TEST(HostPhysicsFactory, HandsOutTheHostsModule) {
    host::FakeEngine engine;
    // The factory is a static function with no engine argument, so the engine has to be made
    // current before it is asked for its modules.
    engine.MakeCurrent();
    CreateInterfaceFn factory = host::FakeEngine::PhysicsFactory();
    // The factory returns an untyped pointer that callers treat as the interface. The cast makes
    // the test compare the address of that interface, which can differ from the address of the
    // whole object when a class has several bases.
    EXPECT_EQ(factory(VPHYSICS_INTERFACE_VERSION, nullptr), static_cast<IPhysics*>(&engine.physicsModule));
    EXPECT_EQ(factory(VPHYSICS_COLLISION_INTERFACE_VERSION, nullptr),
              static_cast<IPhysicsCollision*>(&engine.physicsCollision));
    EXPECT_EQ(factory(VPHYSICS_SURFACEPROPS_INTERFACE_VERSION, nullptr),
              static_cast<IPhysicsSurfaceProps*>(&engine.physicsSurfaceProps));
}

}  // namespace

TEST(HostSurfaceProps, MovementRecordsFollowTheSurfaceAndItsFactors) {
    host::FakePhysicsSurfaceProps props;
    // The default surface moves a walker normally.
    const PhysSurfaceMoveRecord* plain = props.GetSurfaceMoveRecord(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->friction, 0.8f);
    EXPECT_EQ(plain->gameMaterial, 'C');
    EXPECT_FLOAT_EQ(plain->maxSpeedFactor, 1.0f);
    EXPECT_FLOAT_EQ(plain->jumpFactor, 1.0f);
    EXPECT_FALSE(plain->climbable);

    // Returns the index of the first surface added, concrete, which comes right after the default
    // at 0. The others are looked up by name.
    const int32_t concrete = props.AddMovementSurfaces();
    EXPECT_EQ(concrete, 1);
    struct Case {
        const char* name;
        float friction;
        uint16_t material;
        float speed;
        float jump;
        bool climbable;
    };
    for (const Case& c :
         {Case{"concrete", 0.8f, 'C', 1.0f, 1.0f, false}, Case{"ice", 0.1f, 'I', 1.0f, 1.0f, false},
          Case{"mud", 0.8f, 'D', 0.5f, 0.5f, false}, Case{"ladder", 0.8f, 'W', 1.0f, 1.0f, true}}) {
        SCOPED_TRACE(c.name);
        const int32_t index = props.GetSurfaceIndex(c.name);
        // Also catches a name that was not found, since -1 is below the index of concrete.
        ASSERT_GE(index, concrete);
        const PhysSurfaceMoveRecord* move = props.GetSurfaceMoveRecord(index);
        ASSERT_NE(move, nullptr);
        EXPECT_FLOAT_EQ(move->friction, c.friction);
        EXPECT_EQ(move->gameMaterial, c.material);
        EXPECT_FLOAT_EQ(move->maxSpeedFactor, c.speed);
        EXPECT_FLOAT_EQ(move->jumpFactor, c.jump);
        EXPECT_EQ(move->climbable, c.climbable);
        // The physics view of the same index agrees.
        EXPECT_FLOAT_EQ(props.GetSurfaceData(index)->friction, c.friction);
    }
    EXPECT_EQ(props.GetSurfaceMoveRecord(-1), nullptr);
    // This relies on ladder being the last surface added: one index further is past the end of the
    // table. Another surface added after it would make this check fail.
    EXPECT_EQ(props.GetSurfaceMoveRecord(props.GetSurfaceIndex("ladder") + 1), nullptr);

    // A record changed in place shows in the next movement record; the
    // earlier pointer stays valid as the table grows.
    const int32_t ice = props.GetSurfaceIndex("ice");
    const PhysSurfaceMoveRecord* before = props.GetSurfaceMoveRecord(ice);
    // Changes the friction through the physics record, not the movement record, to show that both
    // draw on the same surface.
    props.GetSurfaceData(ice)->friction = 0.05f;
    for (int i = 0; i < 40; ++i) props.AddSurface("extra" + std::to_string(i), PhysSurfaceRecord{});
    // Asking again after 40 more surfaces must give the same address, so a client may hold on to
    // the pointer. The old pointer then reads the new friction of 0.05.
    EXPECT_EQ(props.GetSurfaceMoveRecord(ice), before);
    EXPECT_FLOAT_EQ(before->friction, 0.05f);
}

// ---- Contacts, events and static props -------------------------------------

namespace {

// Notes the events an environment raises, as "start a b", "end a b",
// "post", "friction", "fluid" (a, b: the objects' names), and answers the
// solver's question from a veto list.
class EventRecorder final : public IPhysicsCollisionEvent, public IPhysicsCollisionSolver {
public:
    void OnPreCollision(PhysCollisionEventData*) override { log.push_back("pre"); }
    void OnPostCollision(PhysCollisionEventData*) override { log.push_back("post"); }
    void OnFriction(IPhysicsObject*, float, int32_t, int32_t, IPhysicsCollisionData*) override {
        log.push_back("friction");
    }
    void OnStartTouch(IPhysicsObject* a, IPhysicsObject* b, IPhysicsCollisionData*) override {
        log.push_back("start " + Name(a) + " " + Name(b));
    }
    void OnEndTouch(IPhysicsObject* a, IPhysicsObject* b, IPhysicsCollisionData*) override {
        log.push_back("end " + Name(a) + " " + Name(b));
    }
    void OnFluidStartTouch(IPhysicsObject*, IPhysicsFluidController*) override { log.push_back("fluid"); }
    // This event and the reserved ones are not logged, so the expected lists in the tests need no
    // entries for them.
    void OnFluidEndTouch(IPhysicsObject*, IPhysicsFluidController*) override {}
    void Reserved7(IPhysicsObject*) override {}
    void Reserved8(IPhysicsObject*) override {}
    void Reserved9(IPhysicsObject*) override {}

    // Counts the question before looking at the vetoes, so refused pairs are included in queries.
    // Pairs match in either order, because the host decides which object it passes first.
    int32_t AllowCollision(IPhysicsObject* a, IPhysicsObject* b, void*, void*) override {
        ++queries;
        for (const auto& pair : vetoed)
            if ((pair.first == a && pair.second == b) || (pair.first == b && pair.second == a)) return 0;
        return 1;
    }
    // The other solver questions get fixed answers, so a test can influence contacts through
    // AllowCollision alone.
    int32_t SolverQuery1(IPhysicsObject*, IPhysicsObject*, void*, void*, float) override { return 1; }
    bool SolverQuery2(IPhysicsObject*) override { return true; }
    bool SolverQuery3(IPhysicsObject*) override { return false; }

    // Works just for objects made by the host, whose class keeps the name given in the creation
    // parameters.
    static std::string Name(IPhysicsObject* object) {
        return static_cast<host::FakePhysicsObject*>(object)->Name();
    }

    std::vector<std::string> log;
    std::vector<std::pair<IPhysicsObject*, IPhysicsObject*>> vetoed;
    int queries = 0;
};

}  // namespace

class HostContacts : public HostPhysics {
protected:
    void SetUp() override {
        // Has to come first: it creates env, which the next two calls use. The one recorder serves
        // both as event handler and as solver.
        HostPhysics::SetUp();
        env->SetCollisionEventHandler(&recorder);
        env->SetCollisionSolver(&recorder);
    }
    // A 10-unit box named `name`, frozen in place unless it is given a speed.
    IPhysicsObject* Named(const char* name, const Vector& origin, bool isStatic = false) {
        // Two of these boxes touch when their centres are at most 10 apart on each axis. The
        // distances in the contact tests follow from that.
        CPhysCollide* collide = collision.BBoxToCollide(Vector(-5, -5, -5), Vector(5, 5, 5));
        PhysObjectParams params{};
        params.mass = 1.0f;
        params.name = name;
        params.enableCollisions = true;
        return isStatic ? env->CreateStaticObject(collide, 0, origin, QAngle(), &params)
                        : env->CreateObject(collide, 0, origin, QAngle(), &params);
    }

    EventRecorder recorder;
};

TEST_F(HostContacts, TouchesStartAndEndAsBoxesMeetAndPart) {
    IPhysicsObject* wall = Named("wall", Vector(0, 0, 50), true);
    IPhysicsObject* mover = Named("mover", Vector(-30, 0, 50));
    // 10 units per step of 0.01 s. The centre goes from -30 through -20, -10 and 0, and the double
    // step takes it to 20.
    const Vector speed(1000, 0, 0);
    mover->SetVelocity(&speed, nullptr);

    env->Simulate(0.01f);  // centre at -20: 10 apart
    EXPECT_TRUE(recorder.log.empty());
    env->Simulate(0.01f);  // -10: faces touch
    env->Simulate(0.01f);  // 0: overlapping, no new start
    env->Simulate(0.02f);  // 20: apart again
    // Contacts are reported but do not hold the mover back, so it passes straight through the
    // wall. The wall was made first and is named first in both events.
    const std::vector<std::string> expected = {"start wall mover", "end wall mover"};
    EXPECT_EQ(recorder.log, expected);
    EXPECT_EQ(static_cast<int>(env->Contacts().size()), 0);
    (void)wall;
}

TEST_F(HostContacts, TheSolverIsAskedForEveryTouchingPairAndCanVetoIt) {
    IPhysicsObject* a = Named("a", Vector(0, 0, 50));
    IPhysicsObject* b = Named("b", Vector(8, 0, 50));
    IPhysicsObject* c = Named("c", Vector(-8, 0, 50));
    Named("far", Vector(500, 0, 50));
    Named("static1", Vector(0, 100, 50), true);
    Named("static2", Vector(0, 104, 50), true);  // two static boxes never touch
    // Frozen boxes keep their distances over both steps. They are still checked for contacts
    // although they cannot move.
    for (IPhysicsObject* o : {a, b, c}) o->EnableMotion(false);
    recorder.vetoed.push_back({a, c});

    env->Simulate(0.01f);
    // far is out of reach of the others, and the two static boxes overlap but are never asked
    // about. The veto on a-c does not save its question, it just prevents the start event.
    EXPECT_EQ(recorder.queries, 2);  // a-b and a-c; b and c are 16 apart
    EXPECT_EQ(recorder.log, std::vector<std::string>{"start a b"});
    EXPECT_EQ(env->SolverQueries(), 2);

    // Vetoed later, a touching pair ends.
    recorder.vetoed.push_back({a, b});
    // Nothing has moved, yet the contact ends. The solver is asked again on each step for pairs
    // already touching, and a refusal counts as parting.
    env->Simulate(0.01f);
    EXPECT_EQ(recorder.log.back(), "end a b");
}

TEST_F(HostContacts, SnapshotsWalkTheContactsWithNormalsTowardThePartner) {
    IPhysicsObject* centre = Named("centre", Vector(0, 0, 50));
    // Relative to the centre box the overlap is 1 on x, 9 on y and 10 on z. The normal follows the
    // axis of least overlap, here x. For below the overlaps are 9, 10 and 1, so z is chosen.
    IPhysicsObject* east = Named("east", Vector(9, 1, 50));    // overlaps least along x
    IPhysicsObject* below = Named("below", Vector(1, 0, 41));  // least along z
    for (IPhysicsObject* o : {centre, east, below}) o->EnableMotion(false);
    env->Simulate(0.01f);

    IPhysicsFrictionSnapshot* snapshot = centre->CreateFrictionSnapshot();
    std::vector<std::pair<IPhysicsObject*, Vector>> seen;
    // A snapshot is a cursor: it stands on the first contact when made, and IsValid turns false
    // once it has moved past the last.
    for (; snapshot->IsValid(); snapshot->NextFrictionData()) {
        Vector normal;
        snapshot->GetSurfaceNormal(&normal);
        seen.emplace_back(snapshot->GetPartnerObject(), normal);
    }
    centre->DestroyFrictionSnapshot(snapshot);
    ASSERT_EQ(seen.size(), 2u);
    // The contacts come in the order in which the partners were created.
    EXPECT_EQ(seen[0].first, east);
    EXPECT_EQ(seen[0].second, Vector(1, 0, 0));
    EXPECT_EQ(seen[1].first, below);
    EXPECT_EQ(seen[1].second, Vector(0, 0, -1));

    IPhysicsFrictionSnapshot* fromEast = east->CreateFrictionSnapshot();
    ASSERT_TRUE(fromEast->IsValid());
    Vector normal;
    fromEast->GetSurfaceNormal(&normal);
    // The same contact seen from the other side: the normal points from the snapshot's owner to
    // its partner, so its sign flips.
    EXPECT_EQ(normal, Vector(-1, 0, 0));
    east->DestroyFrictionSnapshot(fromEast);

    // A destroyed partner leaves the contacts without an end touch.
    recorder.log.clear();
    env->DestroyObject(east);
    IPhysicsFrictionSnapshot* after = centre->CreateFrictionSnapshot();
    // below was second in the list before. It is now first, so the contact with east has gone at
    // once, without waiting for a step.
    EXPECT_EQ(after->GetPartnerObject(), below);
    centre->DestroyFrictionSnapshot(after);
    env->Simulate(0.01f);
    EXPECT_TRUE(recorder.log.empty());
}

TEST_F(HostContacts, QueuedEventsArriveInsideTheNextStepInOrderAfterItsTouches) {
    IPhysicsObject* a = Named("a", Vector(0, 0, 50));
    IPhysicsObject* b = Named("b", Vector(8, 0, 50));
    a->EnableMotion(false);
    b->EnableMotion(false);
    PhysCollisionEventData event{};
    // Queued with the names the other way round, so "end b a" in the log can be told from a touch
    // the host found itself, which would name a first.
    env->QueueTouch(b, a, false);
    env->QueueCollision(event);
    env->QueueFriction(a, 1.0f, 0, 0);
    env->QueueFluidStartTouch(a, nullptr);
    env->QueueTouch(a, b, true);
    EXPECT_EQ(env->QueuedEventCount(), 5);
    std::vector<std::string> inHook;
    // Copies the log at the moment the hook runs. The copy must already hold all six entries,
    // which places the hook after the queued events.
    env->SetStepHook([&](host::FakePhysicsEnvironment&) { inHook = recorder.log; });

    env->Simulate(0.01f);

    // The first entry is the contact found by the step, and the other five are the queued events
    // in the order they were entered. A queued start is passed on even though the pair is already
    // touching.
    const std::vector<std::string> expected = {"start a b", "end b a", "post",
                                               "friction",  "fluid",   "start a b"};
    EXPECT_EQ(recorder.log, expected);
    EXPECT_EQ(inHook, expected);
    EXPECT_EQ(env->QueuedEventCount(), 0);
    env->Simulate(0.01f);
    // The queue is emptied by the step that delivers it, and a continuing contact raises no second
    // start.
    EXPECT_EQ(recorder.log.size(), expected.size());
}

TEST_F(HostPhysics, CollisionSetBitsHoldAcrossWordBoundaries) {
    // With 70 members the indexes run past 32 and 64, where bits packed into 32-bit or 64-bit
    // words change from one word to the next.
    IPhysicsCollisionSet* set = physics.CreateCollisionSet(3, 70);
    set->EnableCollisions(31, 32);
    set->EnableCollisions(69, 0);
    EXPECT_TRUE(set->ShouldCollide(32, 31));
    EXPECT_TRUE(set->ShouldCollide(0, 69));
    // Neighbours of the bits that were set. A wrong shift or word index would most likely show up
    // in one of these.
    EXPECT_FALSE(set->ShouldCollide(31, 33));
    EXPECT_FALSE(set->ShouldCollide(30, 32));
    EXPECT_FALSE(set->ShouldCollide(64, 69));
    // Switched off in the opposite order from the one used to enable it. The pair 69 and 0 must
    // not be affected.
    set->DisableCollisions(32, 31);
    EXPECT_FALSE(set->ShouldCollide(31, 32));
    EXPECT_TRUE(set->ShouldCollide(69, 0));
}

TEST_F(HostPhysics, StaticPropsBecomeStaticBoxesWithTheHandlersDefaults) {
    struct Defaults final : IDravixKeyHandler {
        void ReadKey(void*, const char*, const char*) override {}
        void SetDefaults(void* data) override {
            ++calls;
            // The untyped pointer is a PhysSolid. The mass of 50 written here is later read from
            // the finished object, which shows that the defaults are applied before it is created.
            static_cast<PhysSolid*>(data)->params.mass = 50.0f;
        }
        int calls = 0;
    } defaults;
    host::FakeStaticPropMgr props(collision);
    props.props.push_back({Vector(-1, -1, 0), Vector(1, 1, 10), Vector(5, 0, 0), QAngle()});
    props.props.push_back({Vector(-2, -2, 0), Vector(2, 2, 4), Vector(9, 0, 0), QAngle(0, 90, 0)});
    IStaticPropMgrClient& asEngine = props;

    asEngine.CreateVPhysicsRepresentations(env, &defaults, nullptr);
    ASSERT_EQ(props.Objects().size(), 2u);
    // The handler is asked once for each prop, not once for the whole batch.
    EXPECT_EQ(defaults.calls, 2);
    auto* second = static_cast<host::FakePhysicsObject*>(props.Objects()[1]);
    EXPECT_TRUE(second->IsStatic());
    EXPECT_EQ(second->Name(), "prop_static");
    EXPECT_EQ(second->GetMass(), 50.0f);
    EXPECT_EQ(second->GetGameData(), nullptr);
    EXPECT_EQ(Origin(second), Vector(9, 0, 0));

    // Without an environment no objects are made and the earlier list is dropped. The call itself
    // is still recorded, which makes two.
    asEngine.CreateVPhysicsRepresentations(nullptr, nullptr, nullptr);
    EXPECT_TRUE(props.Objects().empty());
    EXPECT_EQ(props.Calls().size(), 2u);
    EXPECT_EQ(SlotOf(&IStaticPropMgrClient::CreateVPhysicsRepresentations), 0);
}
