// Ray, box, sphere and separating-axis tests run without the engine's trace.
#include "entities/collisionmaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "math/matrix.h"

namespace {

// Checks the intersection functions with hand-worked tables and with random sweeps held against a
// simpler calculation of the same answer. The small helpers build a ray from two points, give it a
// box, or place a box in the world, and the tests pass the results straight to the function under
// test. The table tests loop over named rows, so a failure message tells which row broke. Random
// tests use fixed seeds and count their hits, so that a run in which almost nothing intersects
// cannot pass. The tests share no mutable state and can run in any order. The constant below is an
// absolute tolerance, suited to the small coordinates used here.
constexpr float kEps = 1e-4f;

// Makes a ray without extents. Its delta is to minus from and is not normalised, so fractions run
// from 0 at the first point to 1 at the second.
TraceRay Line(const Vector& from, const Vector& to) {
    TraceRay ray;
    ray.Init(from, to);
    return ray;
}

// Makes a swept box. The bounds are relative to the traced point and need not be centred on it,
// which the test with the caller's start relies on.
TraceRay Box(const Vector& from, const Vector& to, const Vector& mins, const Vector& maxs) {
    TraceRay ray;
    ray.InitBox(from, to, mins, maxs);
    return ray;
}

// Compares each component on its own and carries on after a failure. Failures are reported at the
// lines in here, so callers in loops need SCOPED_TRACE to show which case was running.
void ExpectNear(const Vector& expected, const Vector& actual) {
    EXPECT_NEAR(expected.x, actual.x, kEps);
    EXPECT_NEAR(expected.y, actual.y, kEps);
    EXPECT_NEAR(expected.z, actual.z, kEps);
}

// Builds the box-to-world matrix. The second angle is the turn about z, so QAngle(0, 90, 0) sends
// the box's x axis along world y.
Matrix3x4 Placement(const QAngle& angles, const Vector& origin) {
    Matrix3x4 m;
    QAngle_ToMatrix3x4WithOrigin(angles, origin, m);
    return m;
}

// The expected values are a base of 0.001 plus a part that depends on the box. A line has no
// extents and keeps the base; extents (1, 2, 3) swept by (10, 0, 0) add 10 / 100 = 0.1.
TEST(SweptBoxOffset, LineIsFixedAndBoxGrowsWithExtentOverLength) {
    EXPECT_FLOAT_EQ(0.001f, SweptBoxOffset(Line(Vector(0, 0, 0), Vector(10, 0, 0))));
    // |extents . delta| / |delta|^2 for a long sweep, the raw product for a short one.
    EXPECT_FLOAT_EQ(
        0.101f, SweptBoxOffset(Box(Vector(0, 0, 0), Vector(10, 0, 0), Vector(-1, -2, -3), Vector(1, 2, 3))));
    // With a delta of 0.5 the product is 0.5 and is used as it is. Dividing by the squared length
    // 0.25 would give 2 instead, so this row pins the switch to the short form.
    EXPECT_FLOAT_EQ(0.501f, SweptBoxOffset(Box(Vector(0, 0, 0), Vector(0.5f, 0, 0), Vector(-1, -2, -3),
                                               Vector(1, 2, 3))));
}

TEST(RayTriangleBarycentric, Cases) {
    // Two unit edges along x and y from the origin make u equal to x and v equal to y where the
    // ray crosses z = 0, so the expected values can be read off the ray.
    const Vector a(0, 0, 0);
    const Vector b(1, 0, 0);
    const Vector c(0, 1, 0);
    struct Case {
        const char* name;
        Vector from;
        Vector to;
        bool askT;
        bool hit;
        float u;
        float v;
        float t;
    };
    // The fraction t is start z over the drop in z. Going from 4 to 2 gives 4 / 2 = 2, past the
    // end, and going from -1 to -2 gives -1, before the start. Both are refused when t is asked
    // for.
    const Case cases[] = {
        {"through the middle", Vector(0.25f, 0.5f, 1), Vector(0.25f, 0.5f, -1), true, true, 0.25f, 0.5f,
         0.5f},
        // No range test on u, v: outside the triangle but on its plane still answers.
        {"outside the edges", Vector(0.8f, 0.8f, 1), Vector(0.8f, 0.8f, -1), true, true, 0.8f, 0.8f, 0.5f},
        {"stops short", Vector(0.25f, 0.25f, 4), Vector(0.25f, 0.25f, 2), true, false, 0.25f, 0.25f, 2.0f},
        {"stops short, t not asked", Vector(0.25f, 0.25f, 4), Vector(0.25f, 0.25f, 2), false, true, 0.25f,
         0.25f, 0},
        {"starts behind", Vector(0.25f, 0.25f, -1), Vector(0.25f, 0.25f, -2), true, false, 0.25f, 0.25f,
         -1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        float u = -9;
        float v = -9;
        float t = -9;
        // A null t pointer also turns off the range test, which is why the same short ray is
        // refused in one row and accepted in the next.
        EXPECT_EQ(k.hit, RayTriangleBarycentric(Line(k.from, k.to), a, b, c, u, v, k.askT ? &t : nullptr));
        // These are checked for refused rows too: a ray rejected for its range has still had u, v
        // and t written. The ray lying in the plane, tested next, is the case that writes nothing.
        EXPECT_NEAR(k.u, u, kEps);
        EXPECT_NEAR(k.v, v, kEps);
        if (k.askT) {
            EXPECT_NEAR(k.t, t, kEps);
        }
    }
}

// A ray parallel to the plane has no crossing to solve for. The three outputs start at different
// values, so a write to any of them, or a mix-up between them, would show.
TEST(RayTriangleBarycentric, RayInThePlaneMissesAndLeavesOutputs) {
    float u = -9;
    float v = -7;
    float t = -5;
    EXPECT_FALSE(RayTriangleBarycentric(Line(Vector(-1, 0.2f, 0), Vector(2, 0.2f, 0)), Vector(0, 0, 0),
                                        Vector(1, 0, 0), Vector(0, 1, 0), u, v, &t));
    EXPECT_EQ(-9, u);
    EXPECT_EQ(-7, v);
    EXPECT_EQ(-5, t);
}

TEST(RayTriangleBarycentric, SweptBoxWidensTheAcceptedRange) {
    // t = 1.05 is past the end of a line but within the box's allowance.
    const Vector a(0, 0, 0);
    // The ray drops 2 units from z = 2.1, so it meets the plane at 2.1 / 2 = 1.05. Both calls use
    // the same path and differ just in the box.
    const Vector b(1, 0, 0);
    const Vector c(0, 1, 0);
    float u;
    float v;
    float t;
    EXPECT_FALSE(
        RayTriangleBarycentric(Line(Vector(0.2f, 0.2f, 2.1f), Vector(0.2f, 0.2f, 0.1f)), a, b, c, u, v, &t));
    EXPECT_TRUE(RayTriangleBarycentric(
        Box(Vector(0.2f, 0.2f, 2.1f), Vector(0.2f, 0.2f, 0.1f), Vector(-1, -1, -1), Vector(1, 1, 1)), a, b, c,
        u, v, &t));
    EXPECT_NEAR(1.05f, t, kEps);
}

// The unit box -1..1 on every axis.
TEST(IntersectRayWithBox, Table) {
    // The tolerance grows the box for the hit test but not in the reported plane. Stopping at x =
    // -1 with tolerance 0.1 meets x = -1.1 after 1.9 of 2 units, a fraction of 0.95, while the
    // plane distance stays 1.
    const Vector mins(-1, -1, -1);
    const Vector maxs(1, 1, 1);
    struct Case {
        const char* name;
        Vector start;
        Vector delta;
        float tolerance;
        bool hit;
        float fraction;
        bool startSolid;
        bool allSolid;
        Vector normal;
        float dist;
        int planeType;
    };
    // In the tie row x and y both reach -1 at 0.5, and the x face wins because a later axis must
    // be strictly later to replace it. In the two rows that start inside, the distance is 0.5, so
    // the plane passes through the start point and not through the face at x = 1.
    const Case cases[] = {
        {"enters min x", Vector(-3, 0, 0), Vector(4, 0, 0), 0, true, 0.5f, false, false, Vector(-1, 0, 0), 1,
         0},
        {"enters max x", Vector(3, 0, 0), Vector(-4, 0, 0), 0, true, 0.5f, false, false, Vector(1, 0, 0), 1,
         0},
        {"enters max z", Vector(0, 0.5f, 3), Vector(0, 0, -4), 0, true, 0.5f, false, false, Vector(0, 0, 1),
         1, 2},
        {"a tie keeps the first face", Vector(-3, -2, 0), Vector(4, 2, 0), 0, true, 0.5f, false, false,
         Vector(-1, 0, 0), 1, 0},
        // Ending exactly on the face gives t1 = t2 = 1: not a hit.
        {"ends on the face", Vector(-3, 0, 0), Vector(2, 0, 0), 0, false, 1, false, false, Vector(), 0, 0},
        {"ends on the face, tolerance", Vector(-3, 0, 0), Vector(2, 0, 0), 0.1f, true, 0.95f, false, false,
         Vector(-1, 0, 0), 1, 0},
        {"in a face plane, off the face", Vector(-3, -1, 2), Vector(6, 0, 0), 0, false, 1, false, false,
         Vector(), 0, 0},
        {"passes beside", Vector(-3, 3, 0), Vector(6, 0, 0), 0, false, 1, false, false, Vector(), 0, 0},
        {"starts inside, leaves", Vector(0.5f, 0, 0), Vector(4, 0, 0), 0, true, 0, true, false,
         Vector(1, 0, 0), 0.5f, 0},
        {"starts and ends inside", Vector(0.5f, 0, 0), Vector(0.25f, 0, 0), 0, true, 0, true, true,
         Vector(1, 0, 0), 0.5f, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TraceResult trace;
        // No row expects this value, so a hit that failed to write the plane distance would be
        // caught.
        trace.planeDist = -99;
        EXPECT_EQ(k.hit, IntersectRayWithBox(k.start, k.delta, mins, maxs, k.tolerance, trace));
        EXPECT_EQ(k.startSolid, trace.startsolid != 0);
        EXPECT_EQ(k.allSolid, trace.allsolid != 0);
        EXPECT_NEAR(k.fraction, trace.fraction, kEps);
        ExpectNear(k.start, trace.startpos);
        // One formula covers hits and misses, since a miss has fraction 1 and must report the full
        // end of the sweep.
        ExpectNear(k.start + k.delta * k.fraction, trace.endpos);
        EXPECT_EQ(k.hit ? 1 : 0, trace.contents);
        // The plane columns of a miss are placeholders and are not compared.
        if (k.hit) {
            ExpectNear(k.normal, trace.planeNormal);
            EXPECT_NEAR(k.dist, trace.planeDist, kEps);
            EXPECT_EQ(k.planeType, trace.planeType);
        }
    }
}

TEST(RayBoxSlabs, ReportsEnterExitAndSide) {
    BoxSlabResult r;
    // From y = -5 with a delta of 10 the slab from -1 to 1 is entered at 4 / 10 and left at 6 /
    // 10. The side is 1 for entry through the low y face.
    ASSERT_TRUE(RayBoxSlabs(Vector(0, -5, 0), Vector(0, 10, 0), Vector(-1, -1, -1), Vector(1, 1, 1), 0, r));
    EXPECT_NEAR(0.4f, r.t1, kEps);
    EXPECT_NEAR(0.6f, r.t2, kEps);
    EXPECT_EQ(1, r.hitSide);
    EXPECT_EQ(0, r.startSolid);
    // A miss on the first face clears start-solid and stops there.
    EXPECT_FALSE(RayBoxSlabs(Vector(-5, 0, 0), Vector(1, 0, 0), Vector(-1, -1, -1), Vector(1, 1, 1), 0, r));
    EXPECT_EQ(0, r.startSolid);
    // The result struct is reused from the hit above, so -1 here also shows that the call resets
    // the side.
    EXPECT_EQ(-1, r.hitSide);
}

// A 4 x 2 x 2 box turned 90 degrees about z and set at (10, 0, 0): its long
// axis runs along world y from -2 to 2.
TEST(IntersectLineWithOBB, ReportsInWorldSpace) {
    // In world space the turned box covers x from 9 to 11 and y from -2 to 2. The expected points,
    // normals and distances below are worked out from those ranges.
    const Matrix3x4 m = Placement(QAngle(0, 90, 0), Vector(10, 0, 0));
    const Vector mins(-2, -1, -1);
    const Vector maxs(2, 1, 1);
    // One trace serves the four calls without being cleared in between, so each call has to
    // overwrite what the last one left.
    TraceResult trace;
    ASSERT_TRUE(IntersectLineWithOBB(Vector(10, -5, 0), Vector(0, 10, 0), m, mins, maxs, 0, trace));
    EXPECT_NEAR(0.3f, trace.fraction, kEps);
    ExpectNear(Vector(10, -5, 0), trace.startpos);
    ExpectNear(Vector(10, -2, 0), trace.endpos);
    ExpectNear(Vector(0, -1, 0), trace.planeNormal);
    EXPECT_NEAR(2.0f, trace.planeDist, kEps);
    // The plane type is 3 even though this normal lies along a world axis. The oriented form does
    // not report the axis numbers 0 to 2 that the aligned box test gives.
    EXPECT_EQ(3, trace.planeType);
    EXPECT_EQ(1, trace.contents);

    // Across the short side: world x from 9 to 11.
    ASSERT_TRUE(IntersectLineWithOBB(Vector(14, 1, 0), Vector(-10, 0, 0), m, mins, maxs, 0, trace));
    EXPECT_NEAR(0.3f, trace.fraction, kEps);
    ExpectNear(Vector(1, 0, 0), trace.planeNormal);
    // The distance is measured from the world origin, so the box's own position is part of it: 10
    // + 1 = 11.
    EXPECT_NEAR(11.0f, trace.planeDist, kEps);

    // Would hit the unturned box; misses this one and leaves a cleared trace.
    EXPECT_FALSE(IntersectLineWithOBB(Vector(7.5f, -5, 0), Vector(0, 10, 0), m, mins, maxs, 0, trace));
    EXPECT_EQ(1.0f, trace.fraction);
    EXPECT_EQ(0, trace.contents);
    ExpectNear(Vector(7.5f, 5, 0), trace.endpos);

    // Starting inside and ending inside.
    ASSERT_TRUE(IntersectLineWithOBB(Vector(10, 0, 0), Vector(0, 1, 0), m, mins, maxs, 0, trace));
    EXPECT_EQ(1, trace.startsolid);
    EXPECT_EQ(1, trace.allsolid);
    EXPECT_EQ(0.0f, trace.fraction);
    ExpectNear(Vector(10, 0, 0), trace.endpos);
}

// A ray without extents must give the same answer through the general entry point as through the
// line function.
TEST(IntersectRayWithOBB, LineTakesTheLineForm) {
    const Matrix3x4 m = Placement(QAngle(20, 35, 10), Vector(3, -2, 1));
    const Vector mins(-2, -1, -0.5f);
    const Vector maxs(1, 3, 2);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-8, 8);
    for (int i = 0; i < 200; ++i) {
        const Vector from(coord(rng), coord(rng), coord(rng));
        const Vector to(coord(rng), coord(rng), coord(rng));
        TraceResult viaRay;
        TraceResult viaLine;
        const bool hitRay = IntersectRayWithOBB(Line(from, to), m, mins, maxs, 0, viaRay);
        const bool hitLine = IntersectLineWithOBB(from, to - from, m, mins, maxs, 0, viaLine);
        ASSERT_EQ(hitLine, hitRay);
        // Compared exactly, with no tolerance: both routes are expected to do the same arithmetic,
        // and a separate calculation could differ in the last bits.
        EXPECT_EQ(viaLine.fraction, viaRay.fraction);
    }
}

TEST(IntersectRayWithOBB, LineQuickRejectNeverDropsAHit) {
    // The quick reject is conservative: every hit the box-space slabs find
    // survives it.
    const Vector mins(-1, -2, -0.5f);
    const Vector maxs(2, 1, 0.5f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(-5, 5);
    std::uniform_real_distribution<float> angle(-180, 180);
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const Matrix3x4 m = Placement(QAngle(angle(rng), angle(rng), angle(rng)), Vector(coord(rng), 0, 0));
        const Vector from(coord(rng), coord(rng), coord(rng));
        const Vector delta(coord(rng), coord(rng), coord(rng));
        Vector localFrom;
        Vector localDelta;
        // The start is a point and takes the full inverse placement, while the delta is a
        // direction and must be rotated without the translation. A rigid placement keeps fractions
        // unchanged, so the local and world results can be compared directly.
        Matrix3x4_InverseTransformPoint(from, m, localFrom);
        Matrix3x4_InverseRotateVector(delta, m, localDelta);
        TraceResult local;
        const bool expected = IntersectRayWithBox(localFrom, localDelta, mins, maxs, 0, local);
        TraceResult world;
        // Equality is tested in both directions, so a false hit fails as well as a dropped one.
        ASSERT_EQ(expected, IntersectLineWithOBB(from, delta, m, mins, maxs, 0, world)) << "case " << i;
        if (expected) {
            ++hits;
            EXPECT_NEAR(local.fraction, world.fraction, kEps);
        }
    }
    // Guards against an empty proof: if the random lines rarely met the box, the comparison above
    // would pass without testing anything.
    EXPECT_GT(hits, 40);
}

TEST(IntersectRayWithOBB, SweptBoxAgainstAlignedBoxMatchesTheGrownBox) {
    // With no rotation the fifteen slabs reduce to the box grown by the
    // swept box's extents.
    Matrix3x4 identity;
    Matrix3x4_SetIdentity(identity);
    const Vector mins(-1, -2, -0.5f);
    const Vector maxs(2, 1, 0.5f);
    // Differs on each axis, so extents applied to the wrong axis would change the result.
    const Vector half(0.5f, 0.25f, 1);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> coord(-6, 6);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const Vector from(coord(rng), coord(rng), coord(rng));
        const Vector to(coord(rng), coord(rng), coord(rng));
        TraceResult grown;
        // Sweeping a centred box against a fixed box equals tracing its centre against the fixed
        // box grown by the half size on both sides. This gives an independent answer from the
        // aligned test.
        const bool expected = IntersectRayWithBox(from, to - from, mins - half, maxs + half, 0, grown);
        TraceResult swept;
        ASSERT_EQ(expected,
                  IntersectRayWithOBB(Box(from, to, half * -1.0f, half), identity, mins, maxs, 0, swept))
            << "case " << i;
        if (expected) {
            ++hits;
            EXPECT_NEAR(grown.fraction, swept.fraction, kEps);
            EXPECT_EQ(grown.startsolid, swept.startsolid);
            EXPECT_EQ(grown.allsolid, swept.allsolid);
        }
    }
    EXPECT_GT(hits, 20);
}

TEST(IntersectRayWithOBB, SweptBoxAgainstTurnedBox) {
    // The box -1..1 turned 45 degrees about z: a diamond reaching sqrt 2 along
    // world x and y. The swept cube has half size 0.5.
    const Matrix3x4 m = Placement(QAngle(0, 45, 0), Vector(0, 0, 0));
    // The diamond's faces lie at distance 1 from the origin along the diagonals, and its corners
    // at sqrt 2 along x and y.
    const Vector mins(-1, -1, -1);
    const Vector maxs(1, 1, 1);
    const Vector half(0.5f, 0.5f, 0.5f);
    const float r2 = std::sqrt(2.0f);
    struct Case {
        const char* name;
        float y;
        bool hit;
        float fraction;
        Vector normal;
    };
    // Entry is the latest of the slab entries. In the corner row the diagonal slab is entered at x
    // = -2.414 and the world x slab at -1.914, so world x decides and the fraction is 3.086 / 10.
    // In the face row the centre stops at x = 0.8 - sqrt 2 = -0.614, giving about 0.439. In the
    // last row the cube's underside is at y = 2, above the corner at 1.414.
    const Case cases[] = {
        // The cube's front face meets the diamond's corner: the world x slab.
        {"corner", 0, true, (5 - r2 - 0.5f) / 10, Vector(-1, 0, 0)},
        // The cube's lower front corner meets the diamond's upper-left face.
        {"face", 1.8f, true, (5 + 1.8f - 1 - r2) / 10, Vector(-1, 1, 0) * (1 / r2)},
        {"above", 2.5f, false, 1, Vector()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TraceResult trace;
        const TraceRay ray = Box(Vector(-5, k.y, 0), Vector(5, k.y, 0), half * -1.0f, half);
        EXPECT_EQ(k.hit, IntersectRayWithOBB(ray, m, mins, maxs, 0, trace));
        EXPECT_NEAR(k.fraction, trace.fraction, kEps);
        if (k.hit) {
            ExpectNear(k.normal, trace.planeNormal);
            // The plane passes through the end position of the traced point, not through the
            // surface of the box. In the corner row the distance is therefore sqrt 2 + 0.5.
            EXPECT_NEAR(DotProduct(trace.planeNormal, trace.endpos), trace.planeDist, kEps);
            EXPECT_EQ(3, trace.planeType);
        }
    }
}

TEST(IntersectRayWithOBB, SweptBoxReportsFromTheCallersStart) {
    // A box hanging off the traced point: its centre sits 0.5 ahead of it.
    Matrix3x4 identity;
    Matrix3x4_SetIdentity(identity);
    TraceResult trace;
    const TraceRay ray =
        Box(Vector(-6, 0, 0), Vector(4, 0, 0), Vector(0, -0.5f, -0.5f), Vector(1, 0.5f, 0.5f));
    ASSERT_TRUE(IntersectRayWithOBB(ray, identity, Vector(-1, -1, -1), Vector(1, 1, 1), 0, trace));
    // The leading face starts at x = -5 and meets the box at -1, so the sweep covers 4 of its 10
    // units. The traced point then stands at -2; positions taken from the swept box's centre would
    // be 0.5 too large.
    EXPECT_NEAR(0.4f, trace.fraction, kEps);
    ExpectNear(Vector(-6, 0, 0), trace.startpos);
    ExpectNear(Vector(-2, 0, 0), trace.endpos);
    ExpectNear(Vector(-1, 0, 0), trace.planeNormal);

    // Overlapping at the start and leaving: start-solid, not all-solid.
    const TraceRay inside =
        Box(Vector(1.2f, 0, 0), Vector(9, 0, 0), Vector(-0.5f, -0.5f, -0.5f), Vector(0.5f, 0.5f, 0.5f));
    // The swept box covers x from 0.7 to 1.7 at the start and overlaps the fixed one, which ends
    // at 1. The end at x = 9 is clear, so all-solid stays 0.
    ASSERT_TRUE(IntersectRayWithOBB(inside, identity, Vector(-1, -1, -1), Vector(1, 1, 1), 0, trace));
    EXPECT_EQ(1, trace.startsolid);
    EXPECT_EQ(0, trace.allsolid);
    EXPECT_EQ(0.0f, trace.fraction);
    ExpectNear(Vector(1.2f, 0, 0), trace.endpos);
}

// The calls run while the table is being built, and the loop just compares the stored answers.
TEST(SphereTests, Table) {
    struct Case {
        const char* name;
        bool expected;
        bool actual;
    };
    const Vector boxMins(-1, -1, -1);
    const Vector boxMaxs(1, 1, 1);
    // Contact counts for two spheres (distance 3, radii 1 + 2) but not for a sphere and a box. The
    // corner (1, 1, 1) is sqrt 3 = 1.732 from (2, 2, 2), between radii 1.7 and 1.8. For segments
    // the last two numbers add up to the reach. The final row shows that the end is respected: the
    // endless line passes 1 away, but the nearest segment point is sqrt 17 = 4.12 away, beyond 3.
    const Case cases[] = {
        {"spheres exactly touching", true, AreSpheresTouching(Vector(0, 0, 0), 1, Vector(3, 0, 0), 2)},
        {"spheres apart", false, AreSpheresTouching(Vector(0, 0, 0), 1, Vector(0, 3.01f, 0), 2)},
        {"sphere exactly touching a box", false,
         IsBoxIntersectingSphere(boxMins, boxMaxs, Vector(3, 0, 0), 2)},
        {"sphere into a box", true, IsBoxIntersectingSphere(boxMins, boxMaxs, Vector(3, 0, 0), 2.01f)},
        {"sphere off a box corner", false, IsBoxIntersectingSphere(boxMins, boxMaxs, Vector(2, 2, 2), 1.7f)},
        {"sphere over a box corner", true, IsBoxIntersectingSphere(boxMins, boxMaxs, Vector(2, 2, 2), 1.8f)},
        {"centre inside a box", true, IsBoxIntersectingSphere(boxMins, boxMaxs, Vector(0.5f, 0, 0), 0.1f)},
        {"segment passes at reach", true,
         IsSegmentNearSphere(Vector(0, 0, 0), Vector(10, 0, 0), Vector(5, 3, 0), 2, 1)},
        {"segment passes beyond reach", false,
         IsSegmentNearSphere(Vector(0, 0, 0), Vector(10, 0, 0), Vector(5, 3, 0), 2, 0.5f)},
        {"sphere behind the start", false,
         IsSegmentNearSphere(Vector(0, 0, 0), Vector(10, 0, 0), Vector(-3, 0, 0), 2, 0.5f)},
        {"sphere behind the start, in reach", true,
         IsSegmentNearSphere(Vector(0, 0, 0), Vector(10, 0, 0), Vector(-3, 0, 0), 2, 1)},
        {"sphere past the end", false,
         IsSegmentNearSphere(Vector(0, 0, 0), Vector(10, 0, 0), Vector(14, 1, 0), 3, 0)},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.expected, k.actual) << k.name;
    }
}

TEST(ClosestApproachOfLines, Cases) {
    float s = -9;
    float t = -9;
    // Meeting lines; directions need not be unit.
    EXPECT_TRUE(
        ClosestApproachOfLines(Vector(0, 0, 0), Vector(2, 0, 0), Vector(3, -1, 0), Vector(0, 5, 0), s, t));
    // The results are distances along the lines and not multiples of the directions passed in: the
    // meeting point (3, 0, 0) is 3 units along, where a multiple of (2, 0, 0) would be 1.5.
    EXPECT_FLOAT_EQ(3, s);
    EXPECT_FLOAT_EQ(1, t);
    // Skew lines: the distances are reported, but only equality counts as true.
    EXPECT_FALSE(
        ClosestApproachOfLines(Vector(0, 0, 0), Vector(1, 0, 0), Vector(3, -1, 1), Vector(0, 1, 0), s, t));
    EXPECT_FLOAT_EQ(3, s);
    EXPECT_FLOAT_EQ(1, t);
    EXPECT_FALSE(
        ClosestApproachOfLines(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 4, 0), Vector(-3, 0, 0), s, t));
    // Parallel lines have no single closest pair, so both distances come back as zero together
    // with false.
    EXPECT_EQ(0, s);
    EXPECT_EQ(0, t);
}

TEST(BoxRangeOnAxis, SumsTheExtremeCornerPerComponent) {
    float lo;
    float hi;
    // A negative axis component swaps which bound gives the low end. Low is -1 - 6 - 0.5 = -7.5,
    // using y = 3, and high is 2 + 2 + 2 = 6, using y = -1.
    BoxRangeOnAxis(Vector(1, -2, 0.5f), Vector(-1, -1, -1), Vector(2, 3, 4), lo, hi);
    EXPECT_FLOAT_EQ(-7.5f, lo);
    EXPECT_FLOAT_EQ(6.0f, hi);
    // Only components 0 and 2 count.
    BoxRangeOnAxis2(Vector(1, -2, 0.5f), 0, 2, Vector(-1, -1, -1), Vector(2, 3, 4), lo, hi);
    // Without the y component the sums are -1 - 0.5 and 2 + 2.
    EXPECT_FLOAT_EQ(-1.5f, lo);
    EXPECT_FLOAT_EQ(4.0f, hi);
}

TEST(FindSeparatingAxisOBB, Table) {
    const Vector mins(-1, -1, -1);
    const Vector maxs(1, 1, 1);
    struct Case {
        const char* name;
        QAngle angles1;
        Vector origin2;
        float tolerance;
        bool separated;
        Vector axis;
    };
    // Two unturned boxes need their centres more than 2 apart on an axis; at exactly 2 they count
    // as separated just with a tolerance. Turned by 45 degrees, box 1 reaches 1.414 along x, so
    // the limit becomes 2.414, and the rows at 2.6 and 2.3 fall on either side of it.
    const Case cases[] = {
        {"faces touching", QAngle(0, 0, 0), Vector(2, 0, 0), 0, false, Vector()},
        {"faces touching, tolerance", QAngle(0, 0, 0), Vector(2, 0, 0), 0.01f, true, Vector(1, 0, 0)},
        {"apart along z", QAngle(0, 0, 0), Vector(0.5f, 0, 2.5f), 0, true, Vector(0, 0, 1)},
        // Box 1 turned: its own axes overlap, box 2's x axis separates.
        {"box 2 axis", QAngle(0, 45, 0), Vector(2.6f, 0, 0), 0, true, Vector(1, 0, 0)},
        {"diamond into a face", QAngle(0, 45, 0), Vector(2.3f, 0, 0), 0, false, Vector()},
        // Parallel edges give a zero cross axis; a tolerance must not make it separate.
        {"overlapping, tolerance", QAngle(0, 0, 0), Vector(1, 0.5f, 0), 0.01f, false, Vector()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Vector axis(-9, -9, -9);
        EXPECT_EQ(k.separated, FindSeparatingAxisOBB(Vector(0, 0, 0), k.angles1, mins, maxs, k.origin2,
                                                     QAngle(0, 0, 0), mins, maxs, k.tolerance, axis));
        // The axis is compared for separated rows alone; the others carry a placeholder.
        if (k.separated) {
            ExpectNear(k.axis, axis);
        }
    }
}

// Projects the eight corners of a placed box on an axis.
void CornerRange(const Matrix3x4& m, const Vector& mins, const Vector& maxs, const Vector& axis, float& lo,
                 float& hi) {
    // The range starts inside out, so the first corner sets both ends.
    lo = 1e30f;
    hi = -1e30f;
    // The three low bits of the counter pick the high or low bound for x, y and z. For example, 5
    // takes high x, low y and high z.
    for (int c = 0; c < 8; ++c) {
        const Vector local((c & 1) ? maxs.x : mins.x, (c & 2) ? maxs.y : mins.y, (c & 4) ? maxs.z : mins.z);
        Vector world;
        Matrix3x4_TransformPoint(local, m, world);
        const float d = DotProduct(world, axis);
        lo = std::fmin(lo, d);
        hi = std::fmax(hi, d);
    }
}

TEST(FindSeparatingAxisOBB, ReportedAxisReallySeparates) {
    // Whatever axis is reported, the corners of the two boxes project onto it
    // as disjoint ranges; edge-pair axes must turn up among the cases.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> angle(-180, 180);
    std::uniform_real_distribution<float> coord(-4, 4);
    // The boxes are uneven and off centre, so code that assumed symmetric bounds would report axes
    // that do not separate them.
    const Vector mins1(-0.5f, -2, -0.3f);
    const Vector maxs1(1, 1.5f, 0.3f);
    const Vector mins2(-2, -0.2f, -0.4f);
    const Vector maxs2(0.5f, 0.2f, 1);
    int separated = 0;
    int edgeAxes = 0;
    for (int i = 0; i < 2000; ++i) {
        const QAngle a1(angle(rng), angle(rng), angle(rng));
        const QAngle a2(angle(rng), angle(rng), angle(rng));
        const Vector o1(coord(rng), coord(rng), coord(rng));
        const Vector o2(coord(rng), coord(rng), coord(rng));
        Vector axis;
        // An overlap verdict is skipped and not verified here; this test covers just the axes that
        // are reported.
        if (!FindSeparatingAxisOBB(o1, a1, mins1, maxs1, o2, a2, mins2, maxs2, 0, axis)) {
            continue;
        }
        ++separated;
        const Matrix3x4 m1 = Placement(a1, o1);
        const Matrix3x4 m2 = Placement(a2, o2);
        float lo1;
        float hi1;
        float lo2;
        float hi2;
        CornerRange(m1, mins1, maxs1, axis, lo1, hi1);
        CornerRange(m2, mins2, maxs2, axis, lo2, hi2);
        // Either box may lie on the low side. The slack absorbs rounding in the corner projections
        // when the gap is very small.
        EXPECT_TRUE(hi1 < lo2 + kEps || hi2 < lo1 + kEps) << "case " << i;
        bool faceAxis = false;
        for (int j = 0; j < 3; ++j) {
            // The matrix columns are the box's own axes in world space. A unit axis with a dot
            // product of plus or minus 1 against a column is parallel to it, so it is a face axis;
            // one that matches none of the six is counted as coming from an edge pair.
            const Vector c1(m1[0][j], m1[1][j], m1[2][j]);
            const Vector c2(m2[0][j], m2[1][j], m2[2][j]);
            faceAxis = faceAxis || std::fabs(std::fabs(DotProduct(c1, axis)) - 1) < 1e-5f ||
                       std::fabs(std::fabs(DotProduct(c2, axis)) - 1) < 1e-5f;
        }
        edgeAxes += faceAxis ? 0 : 1;
    }
    EXPECT_GT(separated, 100);
    // Without this check the test could pass with face axes alone and leave the edge-pair branch
    // unexercised.
    EXPECT_GT(edgeAxes, 0);
}

// The parallelogram at a = (0, 0, 0) with edges to b = (4, 0, 0) and
// c = (1, 2, 0): a sheared one, so u and v are not just x and y.
TEST(RayIntersectParallelogram, CoordinatesFollowTheEdgesAndTheFractionStaysWithinTheSweep) {
    // A point here is u * (4, 0) + v * (1, 2), so v = y / 2 and u = (x - v) / 4. For (2.5, 1) that
    // gives v = 0.5 and u = 2 / 4 = 0.5.
    const Vector a(0, 0, 0), b(4, 0, 0), c(1, 2, 0);
    struct Case {
        const char* what;
        Vector from, to, half;  // half: the swept box's half size
        bool hit;
        float u, v, t;
    };
    // The sweep from z = 5 to 1 reaches the plane at 5 / 4 = 1.25, refused for a line but within
    // the box's limit of 4. From 9 to 8 the fraction is 9, which is too far even with the box.
    const Case cases[] = {
        {"through the middle", Vector(2.5f, 1, 5), Vector(2.5f, 1, -5), Vector(), true, 0.5f, 0.5f, 0.5f},
        {"past an edge: reported, not refused", Vector(9, 4, 5), Vector(9, 4, -5), Vector(), true, 1.75f,
         2.0f, 0.5f},
        {"from below", Vector(1, 1, -2), Vector(1, 1, 2), Vector(), true, 0.125f, 0.5f, 0.5f},
        {"stops short", Vector(2, 1, 5), Vector(2, 1, 1), Vector(), false, 0, 0, 0},
        {"starts beyond", Vector(2, 1, -1), Vector(2, 1, -5), Vector(), false, 0, 0, 0},
        {"along the plane", Vector(-5, 1, 0), Vector(5, 1, 0), Vector(), false, 0, 0, 0},
        // A box of half size (0, 0, 3) has r = 3, which lets t run from -3 to
        // 4: a sweep stopping a quarter short still counts.
        {"a box reaching it", Vector(2, 1, 5), Vector(2, 1, 1), Vector(0, 0, 3), true, 0.375f, 0.5f, 1.25f},
        {"a box out of reach", Vector(2, 1, 9), Vector(2, 1, 8), Vector(0, 0, 3), false, 0, 0, 0},
    };
    for (const Case& c_ : cases) {
        TraceRay ray;
        // A zero half size gives a box without extents, so the plain line rows can go through the
        // same call.
        ray.InitBox(c_.from, c_.to, c_.half * -1.0f, c_.half);
        float u = -9, v = -9, t = -9;
        EXPECT_EQ(Ray_IntersectParallelogram(ray, a, b, c, u, v, &t), c_.hit) << c_.what;
        // Outputs after a refusal are not checked, so the zeros in those rows promise nothing.
        if (!c_.hit) continue;
        EXPECT_NEAR(u, c_.u, 1e-5f) << c_.what;
        EXPECT_NEAR(v, c_.v, 1e-5f) << c_.what;
        EXPECT_NEAR(t, c_.t, 1e-5f) << c_.what;
        // Without t asked for, the sweep's length does not matter.
        float u2 = -9, v2 = -9;
        EXPECT_TRUE(Ray_IntersectParallelogram(ray, a, b, c, u2, v2)) << c_.what;
        // Exact equality: asking for t must not change how u and v are computed.
        EXPECT_EQ(u2, u);
        EXPECT_EQ(v2, v);
    }
}

}  // namespace
