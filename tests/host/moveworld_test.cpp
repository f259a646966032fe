// The trace world as movement meets it: a hull that lands, walks and slides
// must always start its next sweep outside every solid.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/enginetrace.h"
#include "host/traceworld.h"

namespace {

constexpr int32_t kSolid = host::TraceWorld::kContentsSolid;
constexpr uint32_t kPlayerMask = 0x0201400B;
constexpr float kShort = host::TraceWorld::kStopShort;

// A closed room: floor at z = 0, ceiling at 200, walls at x = +-200 and y = +-200, a
// 45-degree wall standing across the +x/+y corner and a ramp rising along -x.
class MoveWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.AddWorldBox(Vector(-220, -220, -10), Vector(220, 220, 0), kSolid);
        world.AddWorldBox(Vector(200, -220, 0), Vector(220, 220, 200), kSolid);
        world.AddWorldBox(Vector(-220, -220, 0), Vector(-200, 220, 200), kSolid);
        world.AddWorldBox(Vector(-220, 200, 0), Vector(220, 220, 200), kSolid);
        world.AddWorldBox(Vector(-220, -220, 0), Vector(220, -200, 200), kSolid);
        world.AddWorldBox(Vector(-220, -220, 200), Vector(220, 220, 210), kSolid);  // ceiling
        // Solid where x + y >= 250: a wall facing (-1, -1, 0).
        world.AddWorldRamp(Vector(50, 50, 0), Vector(200, 200, 200), Vector(-1, -1, 0), -250.0f, kSolid);
        // Rising 30 degrees from x = -40 to x = -200: solid where z <= (-40 - x) * tan 30.
        const float slope = std::tan(30.0f * 3.14159265f / 180.0f);
        world.AddWorldRamp(Vector(-200, -100, 0), Vector(-40, 0, 100), Vector(slope, 0, 1), -40.0f * slope,
                           kSolid);
    }
    TraceResult Sweep(const Vector& from, const Vector& to) {
        RaySweep ray;
        ray.InitBox(from, to, Vector(-16, -16, 0), Vector(16, 16, 72));
        TraceResult trace;
        world.TraceRay(ray, kPlayerMask, nullptr, &trace);
        return trace;
    }

    host::TraceWorld world;
};

TEST_F(MoveWorldTest, LandedHullWalksOnAndStandsOnTheFloor) {
    const TraceResult fall = Sweep(Vector(0, 0, 50.3f), Vector(0, 0, -49.7f));
    ASSERT_LT(fall.fraction, 1.0f);
    EXPECT_FALSE(fall.startsolid);
    EXPECT_NEAR(fall.endpos.z, kShort, 1e-5f);
    EXPECT_EQ(fall.planeNormal, Vector(0, 0, 1));
    EXPECT_FLOAT_EQ(fall.planeDist, 0.0f);

    // Walking on from where it landed: clear all the way.
    const TraceResult walk = Sweep(fall.endpos, fall.endpos + Vector(33.3f, -71.1f, 0));
    EXPECT_FALSE(walk.startsolid);
    EXPECT_EQ(walk.fraction, 1.0f);
    // A sweep of no length where it stands, and the two-unit ground probe:
    // the probe finds the floor at once but does not start in it.
    EXPECT_FALSE(Sweep(walk.endpos, walk.endpos).HitSomething());
    const TraceResult probe = Sweep(walk.endpos + Vector(0, 0, 2), walk.endpos - Vector(0, 0, 2));
    EXPECT_FALSE(probe.startsolid);
    EXPECT_LT(probe.fraction, 1.0f);
    EXPECT_EQ(probe.planeNormal, Vector(0, 0, 1));
    const TraceResult press = Sweep(walk.endpos, walk.endpos - Vector(0, 0, 5));
    EXPECT_FALSE(press.startsolid);
    EXPECT_EQ(press.fraction, 0.0f);
}

TEST_F(MoveWorldTest, HullNearerThanTheStopShortDistanceStopsWhereItIs) {
    // Feet 0.01 above the floor: within the stop-short distance, so a move
    // down goes nowhere, yet it is not in solid.
    const Vector at(0, 0, 0.01f);
    const TraceResult down = Sweep(at, at - Vector(0, 0, 10));
    EXPECT_FALSE(down.startsolid);
    EXPECT_EQ(down.fraction, 0.0f);
    EXPECT_NEAR(down.endpos.z, at.z, 1e-5f);
    // Resting exactly on the floor is outside it too, and a level move runs on.
    const TraceResult level = Sweep(Vector(0, 0, 0), Vector(50, 0, 0));
    EXPECT_FALSE(level.startsolid);
    EXPECT_EQ(level.fraction, 1.0f);
}

TEST_F(MoveWorldTest, HullSlidingAlongWallsNeverStartsInThem) {
    struct Case {
        const char* what;
        Vector start;
        Vector push;   // into the wall
        Vector along;  // the wall's direction
        Vector normal;
        float travel;  // at least this far along the wall before a corner stops it
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        {"square wall", Vector(100, 0, 1), Vector(150, 7.3f, 0), Vector(0, -1, 0), Vector(-1, 0, 0), 150.0f},
        {"45-degree wall", Vector(60, 40, 1), Vector(90.1f, 90.7f, 0), Vector(r, -r, 0), Vector(-r, -r, 0),
         85.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TraceResult hit = Sweep(c.start, c.start + c.push);
        ASSERT_LT(hit.fraction, 1.0f);
        EXPECT_NEAR(hit.planeNormal.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(hit.planeNormal.y, c.normal.y, 1e-6f);
        // Slide: each step moves along the wall with a little push into it,
        // as clipped velocity carries after rounding, from where the last stopped.
        Vector at = hit.endpos;
        for (int step = 0; step < 50; ++step) {
            const Vector move = c.along * 13.7f + c.normal * -0.001f;
            const TraceResult slide = Sweep(at, at + move);
            ASSERT_FALSE(slide.startsolid) << "step " << step;
            at = slide.endpos;
            if (slide.fraction < 1.0f) {
                // Pressed into the wall: what remains goes along it.
                const TraceResult rest = Sweep(at, at + c.along * 13.7f * (1.0f - slide.fraction));
                ASSERT_FALSE(rest.startsolid) << "step " << step;
                at = rest.endpos;
            }
            if (std::fabs(at.y) > 150.0f) break;
        }
        EXPECT_GT(at.DistanceFrom(hit.endpos), c.travel);
    }
}

TEST_F(MoveWorldTest, RandomWalkThroughTheRoomNeverStartsInSolid) {
    // Moves in any direction from where the last one stopped, like a player
    // bouncing about the room; rounding must never carry it inside.
    std::mt19937 rng(20);
    std::uniform_real_distribution<float> step(-60.0f, 60.0f);
    Vector at(0, 0, 30);
    int hits = 0;
    for (int move = 0; move < 3000; ++move) {
        const Vector to = at + Vector(step(rng), step(rng), step(rng) * 0.5f);
        const TraceResult trace = Sweep(at, to);
        ASSERT_FALSE(trace.startsolid) << "move " << move << " from " << at.x << " " << at.y << " " << at.z;
        hits += trace.fraction < 1.0f ? 1 : 0;
        at = trace.endpos;
    }
    EXPECT_GT(hits, 500);  // the walls, floor and ramps were met often
    EXPECT_EQ(world.Traces(), 3000);
}

}  // namespace
