// Surrounding boxes taken from the physics object, with the host's physics
// module standing in for the engine's.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collisiontestenv.h"
#include "engine/physics.h"
#include "entities/physics.h"
#include "host/fakephysics.h"

namespace qmtest {
namespace {

// A host physics object answering the three queries the collision property
// asks: asleep, collision model and sphere radius.
std::unique_ptr<host::FakePhysicsObject> MakeObject(bool asleep, const CPhysCollide* collide, float radius) {
    // The caller owns the object, while entities hold only a raw pointer to it, so it has to
    // outlive that use. A null collide makes an object without a model, which leaves the sphere
    // radius to answer for its size.
    auto object = std::make_unique<host::FakePhysicsObject>(collide, 0, Vector(), QAngle(), nullptr, false);
    if (asleep) object->Sleep();
    object->SetSphereRadius(radius);
    return object;
}

// Puts a host collision module behind the global g_pPhysicsCollision for the length of each test,
// and builds physics-driven entities whose object, move type and surrounding kind the tests then
// vary.
class CollisionPhysicsTest : public CollisionWorld {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        // Kept so that TearDown can put it back. Otherwise the global would point into this
        // fixture after m_collision is gone.
        m_previous = g_pPhysicsCollision;
        g_pPhysicsCollision = &m_collision;
        // Every collision model here is a box of half-size 5 around the
        // origin it is placed at.
        m_model = m_collision.BBoxToCollide(Vector(-5, -5, -5), Vector(5, 5, 5));
    }
    void TearDown() override {
        g_pPhysicsCollision = m_previous;
        CollisionWorld::TearDown();
    }

    // A physics-driven entity at (10,0,0) with the collision box
    // (-1,-1,-1)..(1,1,1).
    CollisionEntity& MakePhysical(int32_t index, int32_t surroundKind, IPhysicsObject* object) {
        CollisionEntity& e = Make(index, Vector(10, 0, 0), QAngle(0, 45, 0));
        e.Collision().SetSolidKind(SOLID_KIND_PHYSICS);
        // World-aligned on purpose: with the 45 degrees of yaw above, a turning box would reach
        // about 1.41 along x and y instead of 1, and the expected (9,-1,-1)..(11,1,1) would not
        // hold.
        e.Collision().SetSolidBits(SOLIDBIT_WORLD_ALIGNED);
        e.Collision().SetCollisionBox(Vector(-1, -1, -1), Vector(1, 1, 1));
        e.Collision().SetSurroundingBoxKind(surroundKind);
        e.m_MoveType = MOVETYPE_VPHYSICS;
        // The entity doesn't own the object. Tests reset this pointer to null before the object
        // dies, since the entity lives on in the world.
        e.m_PhysicsBody = object;
        return e;
    }

    host::FakePhysicsCollision m_collision;
    IPhysicsCollision* m_previous = nullptr;
    const CPhysCollide* m_model = nullptr;
};

// One row: the surrounding kind, the state of the entity and its object, and the world-space box
// that should result.
struct PhysicsCase {
    const char* name;
    int32_t surroundKind;
    uint8_t moveType;
    bool hasObject;
    bool asleep;
    bool hasCollide;
    float radius;
    Vector mins;
    Vector maxs;
};

// SURROUND_COLLISION_BOX turns to the object only if it exists, is asleep and physics moves the
// entity; otherwise the plain collision box is used. SURROUND_BEST_COLLISION_BOX ignores sleep and
// move type: it takes the model's box if there is a model, the sphere's if there is only a radius,
// and otherwise the bare origin.
TEST_F(CollisionPhysicsTest, SurroundingBoxComesFromThePhysicsObjectWhenItsKindSaysSo) {
    // Both pairs are centred on the entity's origin (10,0,0): half-size 1 for the collision box
    // and 5 for the model. The sphere row works the same way, radius 3 giving 7..13 on x.
    const Vector box(9, -1, -1), boxMax(11, 1, 1);
    const Vector model(5, -5, -5), modelMax(15, 5, 5);
    const PhysicsCase cases[] = {
        {"asleep mover, model", SURROUND_COLLISION_BOX, MOVETYPE_VPHYSICS, true, true, true, 0, model,
         modelMax},
        {"awake mover", SURROUND_COLLISION_BOX, MOVETYPE_VPHYSICS, true, false, true, 0, box, boxMax},
        {"asleep, not moved by physics", SURROUND_COLLISION_BOX, MOVETYPE_NONE, true, true, true, 0, box,
         boxMax},
        {"no object", SURROUND_COLLISION_BOX, MOVETYPE_VPHYSICS, false, false, false, 0, box, boxMax},
        {"best, model", SURROUND_BEST_COLLISION_BOX, MOVETYPE_NONE, true, false, true, 0, model, modelMax},
        {"best, sphere",
         SURROUND_BEST_COLLISION_BOX,
         MOVETYPE_NONE,
         true,
         false,
         false,
         3,
         {7, -3, -3},
         {13, 3, 3}},
        {"best, neither",
         SURROUND_BEST_COLLISION_BOX,
         MOVETYPE_NONE,
         true,
         false,
         false,
         0,
         {10, 0, 0},
         {10, 0, 0}},
        {"best, no object",
         SURROUND_BEST_COLLISION_BOX,
         MOVETYPE_NONE,
         false,
         false,
         false,
         0,
         {10, 0, 0},
         {10, 0, 0}},
        {"never physics", SURROUND_COLLISION_BOX_ONLY, MOVETYPE_VPHYSICS, true, true, true, 0, box, boxMax},
    };
    int32_t index = 100;
    for (const PhysicsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The object is built for every row; hasObject only decides whether the entity gets to see
        // it.
        auto object = MakeObject(c.asleep, c.hasCollide ? m_model : nullptr, c.radius);
        CollisionEntity& e = MakePhysical(index++, c.surroundKind, c.hasObject ? object.get() : nullptr);
        // Replaces the move type set by MakePhysical, and has to come before the box is asked for.
        e.m_MoveType = c.moveType;
        Vector mins, maxs;
        e.Collision().GetWorldSurroundingBox(&mins, &maxs);
        ExpectVector(mins, c.mins);
        ExpectVector(maxs, c.maxs);
        // The object is destroyed at the end of this pass, the entity is not, so the pointer must
        // be cleared first.
        e.m_PhysicsBody = nullptr;
    }
}

TEST_F(CollisionPhysicsTest, ModelBoxIsAskedAtTheCollisionOriginAndAngles) {
    auto object = MakeObject(false, m_model, 0.0f);
    CollisionEntity& e = MakePhysical(120, SURROUND_BEST_COLLISION_BOX, object.get());
    // A turning box hands the owner's angles over: the model's 10-unit box
    // turned by 45 degrees of yaw reaches 5 * sqrt(2) along x and y.
    e.Collision().SetSolidBits(0);
    Vector mins, maxs;
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    // About 7.07, so x runs from roughly 2.93 to 17.07 and y from -7.07 to 7.07. Yaw turns about
    // z, which therefore keeps its plain half-size of 5.
    const float r = 5.0f * 1.41421356f;
    EXPECT_NEAR(mins.x, 10 - r, 1e-3f);
    EXPECT_NEAR(mins.y, -r, 1e-3f);
    EXPECT_NEAR(maxs.x, 10 + r, 1e-3f);
    EXPECT_NEAR(maxs.y, r, 1e-3f);
    EXPECT_NEAR(mins.z, -5, 1e-4f);
    EXPECT_NEAR(maxs.z, 5, 1e-4f);

    // A world-aligned box is asked with zero angles.
    e.Collision().SetSolidBits(SOLIDBIT_WORLD_ALIGNED);
    // The same entity is asked again, so the change of solid bits must have made the earlier box
    // out of date.
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    ExpectVector(mins, Vector(5, -5, -5));
    ExpectVector(maxs, Vector(15, 5, 5));
    e.m_PhysicsBody = nullptr;
}

TEST_F(CollisionPhysicsTest, PhysicsBoxGrowsToHoldTheTriggerBox) {
    auto object = MakeObject(false, nullptr, 2.0f);
    CollisionEntity& e = MakePhysical(121, SURROUND_BEST_COLLISION_BOX, object.get());
    // The 4 units widen the collision box by 4 on each side in x and y, giving 5..15 and -5..5,
    // but raise only its top, by 2, from 1 to 3. Its bottom stays at -1, so the sphere, reaching
    // down to -2, sets the lowest z of the joined box.
    e.Collision().UseTriggerBox(true, 4.0f);
    Vector mins, maxs;
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    // Sphere (8,-2,-2)..(12,2,2) joined with the trigger box (5,-5,-1)..(15,5,3).
    ExpectVector(mins, Vector(5, -5, -2));
    ExpectVector(maxs, Vector(15, 5, 3));
    e.m_PhysicsBody = nullptr;
}

// SURROUND_COLLISION_BOX needs a physics solid, the physics move type and an object all at once,
// and each is missing in one row. The best and owner kinds answer yes even with none of them, as
// does the unknown kind 200, while the remaining kinds answer no even with all three.
TEST_F(CollisionPhysicsTest, WhetherPhysicsMovesTheSurroundingBox) {
    const struct {
        int32_t surroundKind;
        int32_t solidKind;
        uint8_t moveType;
        bool hasObject;
        bool moves;
    } cases[] = {
        {SURROUND_COLLISION_BOX, SOLID_KIND_PHYSICS, MOVETYPE_VPHYSICS, true, true},
        {SURROUND_COLLISION_BOX, SOLID_KIND_PHYSICS, MOVETYPE_VPHYSICS, false, false},
        {SURROUND_COLLISION_BOX, SOLID_KIND_PHYSICS, MOVETYPE_NONE, true, false},
        {SURROUND_COLLISION_BOX, SOLID_KIND_AXIS_BOX, MOVETYPE_VPHYSICS, true, false},
        {SURROUND_BEST_COLLISION_BOX, SOLID_KIND_NONE, MOVETYPE_NONE, false, true},
        {SURROUND_BY_OWNER, SOLID_KIND_NONE, MOVETYPE_NONE, false, true},
        {SURROUND_HITBOXES, SOLID_KIND_PHYSICS, MOVETYPE_VPHYSICS, true, false},
        {SURROUND_SPECIFIED, SOLID_KIND_PHYSICS, MOVETYPE_VPHYSICS, true, false},
        {SURROUND_ROTATION_EXPANDED, SOLID_KIND_PHYSICS, MOVETYPE_VPHYSICS, true, false},
        {SURROUND_COLLISION_BOX_ONLY, SOLID_KIND_PHYSICS, MOVETYPE_VPHYSICS, true, false},
        {200, SOLID_KIND_NONE, MOVETYPE_NONE, false, true},
    };
    auto object = MakeObject(false, nullptr, 0.0f);
    // One entity serves all rows. That works because each pass sets all four inputs again,
    // including a null object, so nothing carries over from the row before.
    CollisionEntity& e = Make(122);
    for (const auto& c : cases) {
        e.Collision().SetSurroundingBoxKind(c.surroundKind);
        e.Collision().SetSolidKind(c.solidKind);
        e.m_MoveType = c.moveType;
        e.m_PhysicsBody = c.hasObject ? object.get() : nullptr;
        EXPECT_EQ(e.Collision().PhysicsMovesSurroundingBox(), c.moves)
            << "kind " << c.surroundKind << " solid " << c.solidKind;
    }
    // The object goes away with this function, before TearDown runs, so the entity must let go of
    // it here.
    e.m_PhysicsBody = nullptr;
}

}  // namespace
}  // namespace qmtest
