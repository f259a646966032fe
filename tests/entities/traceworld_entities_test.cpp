// The host's trace world over real entities: it finds them through the
// client entity list and clips against their collision property's boxes,
// turned with the entity when the solid kind turns.
#include <gtest/gtest.h>

#include "collisiontestenv.h"
#include "frame/cliententitylist.h"
#include "host/traceworld.h"

namespace qmtest {
namespace {

class TraceEntitiesTest : public CollisionWorld {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        m_trace.AttachEntityList(&ClientEntityList());
    }
    TraceResult Line(const Vector& from, const Vector& to) {
        RaySweep ray;
        ray.Init(from, to);
        TraceResult trace;
        m_trace.TraceRay(ray, 0x0200400B, nullptr, &trace);
        return trace;
    }
    host::TraceWorld m_trace;
};

TEST_F(TraceEntitiesTest, LineStopsAtTheNearestSolidEntityOfTheList) {
    CollisionEntity& near = MakeSolid(3, Vector(20, 0, 0), Vector(-4, -4, -4), Vector(4, 4, 4));
    CollisionEntity& far = MakeSolid(4, Vector(60, 0, 0), Vector(-4, -4, -4), Vector(4, 4, 4));
    TraceResult trace = Line(Vector(0, 0, 0), Vector(100, 0, 0));
    EXPECT_EQ(trace.entity, near.AsHandleEntity());
    EXPECT_FLOAT_EQ(trace.fraction, 0.16f);
    EXPECT_EQ(trace.planeNormal, Vector(-1, 0, 0));

    // A solid kind of none is traced through.
    near.Collision().SetSolidKind(SOLID_KIND_NONE);
    EXPECT_EQ(Line(Vector(0, 0, 0), Vector(100, 0, 0)).entity, far.AsHandleEntity());

    // Detached, nothing is there.
    m_trace.AttachEntityList(nullptr);
    EXPECT_FALSE(Line(Vector(0, 0, 0), Vector(100, 0, 0)).HitSomething());
}

TEST_F(TraceEntitiesTest, TurnedBoxFollowsTheEntitysYaw) {
    CollisionEntity& bar = MakeSolid(5, Vector(0, 0, 0), Vector(-10, -1, -1), Vector(10, 1, 1));
    bar.Collision().SetSolidKind(SOLID_KIND_TURNED_BOX);
    EXPECT_FALSE(Line(Vector(-50, 5, 0), Vector(50, 5, 0)).HitSomething());

    bar.SetPose(Vector(0, 0, 0), QAngle(0, 90, 0));
    const TraceResult trace = Line(Vector(-50, 5, 0), Vector(50, 5, 0));
    EXPECT_EQ(trace.entity, bar.AsHandleEntity());
    EXPECT_NEAR(trace.fraction, 49.0f / 100.0f, 1e-5f);
    EXPECT_NEAR(trace.planeNormal.x, -1.0f, 1e-5f);
}

TEST_F(TraceEntitiesTest, WorldBoxesNameTheWorldEntityAndClipsFindEntitiesInTheList) {
    CollisionEntity& world = Make(0);
    CollisionEntity& crate = MakeSolid(3, Vector(20, 0, 0), Vector(-4, -4, -4), Vector(4, 4, 4));
    MakeSolid(4, Vector(10, 0, 0), Vector(-2, -2, -2), Vector(2, 2, 2));
    ASSERT_NE(m_trace.AddWorldBox(Vector(40, -10, 15), Vector(50, 10, 25), 0x1), host::TraceWorld::kNoBox);

    // Above the entities only the world box is met, and it names index 0.
    TraceResult trace = Line(Vector(0, 0, 20), Vector(100, 0, 20));
    EXPECT_EQ(trace.entity, world.AsHandleEntity());
    EXPECT_FLOAT_EQ(trace.fraction, 0.4f);

    // The crate's box, reached through the list, behind a nearer entity the
    // clip ignores; the world's boxes are the world entity's to clip.
    RaySweep ray;
    ray.Init(Vector(0, 0, 0), Vector(100, 0, 0));
    m_trace.ClipRayToEntity(ray, 0x0200400B, crate.AsHandleEntity(), &trace);
    EXPECT_EQ(trace.entity, crate.AsHandleEntity());
    EXPECT_FLOAT_EQ(trace.fraction, 0.16f);
    EXPECT_EQ(trace.contents, host::TraceWorld::kEntityContents);
    m_trace.ClipRayToEntity(ray, 0x4000, crate.AsHandleEntity(), &trace);
    EXPECT_FALSE(trace.HitSomething());
    m_trace.ClipRayToEntity(ray, 0xFFFFFFFF, world.AsHandleEntity(), &trace);
    EXPECT_FALSE(trace.HitSomething());
    ray.Init(Vector(0, 0, 20), Vector(100, 0, 20));
    m_trace.ClipRayToEntity(ray, 0xFFFFFFFF, world.AsHandleEntity(), &trace);
    EXPECT_EQ(trace.entity, world.AsHandleEntity());
    EXPECT_FLOAT_EQ(trace.fraction, 0.4f);

    // Entities' collision boxes hold no point contents.
    IHandleEntity* inside = world.AsHandleEntity();
    EXPECT_EQ(m_trace.GetPointContents(Vector(20, 0, 0), &inside), 0);
    EXPECT_EQ(inside, nullptr);
}

}  // namespace
}  // namespace qmtest
