// Surrounding boxes taken from the physics object. The physics module is
// the engine's: local doubles answer the three object queries and the
// collision interface's box query.
#include <gtest/gtest.h>

#include <vector>

#include "collisiontestenv.h"
#include "engine/physics.h"
#include "entities/physics.h"

namespace qmtest {
namespace {

class TestPhysicsObject final : public IPhysicsObject {
public:
    bool IsAsleep() const override { return asleep; }
    const CPhysCollide* GetCollide() const override { return collide; }
    float GetSphereRadius() const override { return radius; }

    bool asleep = false;
    const CPhysCollide* collide = nullptr;
    float radius = 0.0f;
};

// Answers every collision model with a box of half-size 5 around the origin
// it is placed at, and records what it was asked.
class TestPhysicsCollision final : public IPhysicsCollision {
public:
    void CollideGetAABB(Vector* mins, Vector* maxs, const CPhysCollide* collide, const Vector& origin,
                        const QAngle& angles) override {
        asked.push_back({collide, origin, angles});
        *mins = origin - Vector(5, 5, 5);
        *maxs = origin + Vector(5, 5, 5);
    }

    struct Query {
        const CPhysCollide* collide;
        Vector origin;
        QAngle angles;
    };
    std::vector<Query> asked;
};

const CPhysCollide* FakeCollide() {
    static char s_Model;
    return reinterpret_cast<const CPhysCollide*>(&s_Model);
}

class CollisionPhysicsTest : public CollisionWorld {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        m_previous = g_pPhysicsCollision;
        g_pPhysicsCollision = &m_collision;
    }
    void TearDown() override {
        g_pPhysicsCollision = m_previous;
        CollisionWorld::TearDown();
    }

    // A physics-driven entity at (10,0,0) with the collision box
    // (-1,-1,-1)..(1,1,1).
    CollisionEntity& MakePhysical(int32_t index, int32_t surroundKind, TestPhysicsObject* object) {
        CollisionEntity& e = Make(index, Vector(10, 0, 0), QAngle(0, 45, 0));
        e.Collision().SetSolidKind(SOLID_KIND_PHYSICS);
        e.Collision().SetSolidBits(SOLIDBIT_WORLD_ALIGNED);
        e.Collision().SetCollisionBox(Vector(-1, -1, -1), Vector(1, 1, 1));
        e.Collision().SetSurroundingBoxKind(surroundKind);
        e.m_MoveType = MOVETYPE_VPHYSICS;
        e.m_PhysicsBody = object;
        return e;
    }

    TestPhysicsCollision m_collision;
    IPhysicsCollision* m_previous = nullptr;
};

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

TEST_F(CollisionPhysicsTest, SurroundingBoxComesFromThePhysicsObjectWhenItsKindSaysSo) {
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
        TestPhysicsObject object;
        object.asleep = c.asleep;
        object.collide = c.hasCollide ? FakeCollide() : nullptr;
        object.radius = c.radius;
        CollisionEntity& e = MakePhysical(index++, c.surroundKind, c.hasObject ? &object : nullptr);
        e.m_MoveType = c.moveType;
        Vector mins, maxs;
        e.Collision().GetWorldSurroundingBox(&mins, &maxs);
        ExpectVector(mins, c.mins);
        ExpectVector(maxs, c.maxs);
        e.m_PhysicsBody = nullptr;
    }
}

TEST_F(CollisionPhysicsTest, ModelBoxIsAskedAtTheCollisionOriginAndAngles) {
    TestPhysicsObject object;
    object.collide = FakeCollide();
    CollisionEntity& e = MakePhysical(120, SURROUND_BEST_COLLISION_BOX, &object);
    // A turning box hands the owner's angles over.
    e.Collision().SetSolidBits(0);
    Vector mins, maxs;
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    ASSERT_EQ(m_collision.asked.size(), 1u);
    EXPECT_EQ(m_collision.asked[0].collide, FakeCollide());
    ExpectVector(m_collision.asked[0].origin, Vector(10, 0, 0));
    EXPECT_TRUE(m_collision.asked[0].angles == QAngle(0, 45, 0));

    e.Collision().SetSolidBits(SOLIDBIT_WORLD_ALIGNED);
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    ASSERT_EQ(m_collision.asked.size(), 2u);
    EXPECT_TRUE(m_collision.asked[1].angles == QAngle());
    e.m_PhysicsBody = nullptr;
}

TEST_F(CollisionPhysicsTest, PhysicsBoxGrowsToHoldTheTriggerBox) {
    TestPhysicsObject object;
    object.radius = 2.0f;
    CollisionEntity& e = MakePhysical(121, SURROUND_BEST_COLLISION_BOX, &object);
    e.Collision().UseTriggerBox(true, 4.0f);
    Vector mins, maxs;
    e.Collision().GetWorldSurroundingBox(&mins, &maxs);
    // Sphere (8,-2,-2)..(12,2,2) joined with the trigger box (5,-5,-1)..(15,5,3).
    ExpectVector(mins, Vector(5, -5, -2));
    ExpectVector(maxs, Vector(15, 5, 3));
    e.m_PhysicsBody = nullptr;
}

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
    TestPhysicsObject object;
    CollisionEntity& e = Make(122);
    for (const auto& c : cases) {
        e.Collision().SetSurroundingBoxKind(c.surroundKind);
        e.Collision().SetSolidKind(c.solidKind);
        e.m_MoveType = c.moveType;
        e.m_PhysicsBody = c.hasObject ? &object : nullptr;
        EXPECT_EQ(e.Collision().PhysicsMovesSurroundingBox(), c.moves)
            << "kind " << c.surroundKind << " solid " << c.solidKind;
    }
    e.m_PhysicsBody = nullptr;
}

}  // namespace
}  // namespace qmtest
