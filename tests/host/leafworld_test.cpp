// The host's grid of leaves: which leaves a swept box, a box and a sphere
// touch, in the order the engine reports them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/enginetrace.h"
#include "host/leafworld.h"

namespace {

class Collect final : public ISpatialLeafEnumerator {
public:
    explicit Collect(int32_t stopAfter = -1) : m_stopAfter(stopAfter) {}
    bool VisitLeaf(int32_t leaf, int32_t context) override {
        leaves.push_back(leaf);
        contexts.push_back(context);
        return m_stopAfter < 0 || static_cast<int32_t>(leaves.size()) < m_stopAfter;
    }
    std::vector<int32_t> leaves;
    std::vector<int32_t> contexts;

private:
    int32_t m_stopAfter;
};

RaySweep Sweep(const Vector& start, const Vector& delta, float half) {
    RaySweep ray;
    ray.start = start;
    ray.delta = delta;
    ray.startOffset = Vector(0.0f, 0.0f, 0.0f);
    ray.extents = Vector(half, half, half);
    ray.isRay = half == 0.0f ? 1 : 0;
    ray.isSwept = 1;
    return ray;
}

// 4 x 4 x 2 leaves of 10 units from the origin: leaf x + 4y + 16z.
class LeafWorldTest : public ::testing::Test {
protected:
    LeafWorldTest() { world.BuildGrid(Vector(0.0f, 0.0f, 0.0f), Vector(10.0f, 10.0f, 10.0f), 4, 4, 2); }

    std::vector<int32_t> AlongRay(const Vector& start, const Vector& delta, float half) {
        Collect collect;
        EXPECT_TRUE(world.EnumerateLeavesAlongRay(Sweep(start, delta, half), &collect, 7));
        for (int32_t context : collect.contexts) EXPECT_EQ(context, 7);
        return collect.leaves;
    }

    host::LeafWorld world;
};

TEST_F(LeafWorldTest, SweptBoxLeavesInEngineOrder) {
    struct Case {
        const char* what;
        Vector start, delta;
        float half;
        std::vector<int32_t> leaves;
    };
    const Case cases[] = {
        {"straight down through two layers", Vector(15, 15, 15), Vector(0, 0, -10), 0.0f, {5, 21}},
        // Through the corner (20, 10) at half way: the four leaves round the
        // corner all touch it.
        {"diagonal through a corner", Vector(5, 5, 5), Vector(30, 10, 0), 0.0f, {0, 1, 2, 5, 6, 7}},
        {"from outside, ending on a face", Vector(-20, 5, 5), Vector(30, 0, 0), 0.0f, {0, 1}},
        {"reversed", Vector(10, 5, 5), Vector(-30, 0, 0), 0.0f, {0, 1}},
        // A box of half size 5 held still at a leaf's centre touches the
        // faces of its neighbours on every side.
        {"still box",
         Vector(15, 15, 5),
         Vector(0, 0, 0),
         5.0f,
         {0, 1, 2, 4, 5, 6, 8, 9, 10, 16, 17, 18, 20, 21, 22, 24, 25, 26}},
        {"box down the middle of a leaf", Vector(5, 5, 15), Vector(0, 0, -10), 2.0f, {0, 16}},
        {"wholly outside", Vector(-30, -30, 5), Vector(-10, 0, 0), 1.0f, {}},
        {"above the grid going up", Vector(5, 5, 25), Vector(0, 0, 100), 0.0f, {}},
        {"beside the grid, parallel to it", Vector(45, 5, 5), Vector(0, 30, 0), 2.0f, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(AlongRay(c.start, c.delta, c.half), c.leaves) << c.what;
}

TEST_F(LeafWorldTest, RayQueryStopsWhenTheVisitorSaysSoAndReportsTheBogusLeafLast) {
    Collect first(1);
    EXPECT_FALSE(world.EnumerateLeavesAlongRay(Sweep(Vector(5, 5, 5), Vector(30, 10, 0), 0.0f), &first, 0));
    EXPECT_EQ(first.leaves, std::vector<int32_t>({0}));

    world.SetBogusLeaf(99);
    EXPECT_EQ(AlongRay(Vector(-20, 5, 5), Vector(30, 0, 0), 0.0f), std::vector<int32_t>({0, 1, 99}));
    EXPECT_EQ(AlongRay(Vector(-30, -30, 5), Vector(-10, 0, 0), 0.0f), std::vector<int32_t>({99}));
    EXPECT_EQ(world.RayQueries(), 3);
}

TEST_F(LeafWorldTest, BoxSphereAndLeafBounds) {
    Collect box;
    world.EnumerateLeavesInBox(Vector(5, 5, 5), Vector(10, 10, 10), &box, 0);
    EXPECT_EQ(box.leaves, std::vector<int32_t>({0, 1, 4, 5, 16, 17, 20, 21}));
    EXPECT_EQ(world.LeavesInBox(Vector(5, 5, 5), Vector(10, 10, 10)), box.leaves);

    Collect sphere;
    world.EnumerateLeavesInSphere(Vector(10, 10, 5), 1.0f, &sphere, 0);
    EXPECT_EQ(sphere.leaves, std::vector<int32_t>({0, 1, 4, 5}));
    // Leaves 5 units off on two axes are 7.07 units from the centre: out
    // at a radius of 7, in at 7.1.
    Collect near;
    world.EnumerateLeavesInSphere(Vector(15, 15, 5), 7.0f, &near, 0);
    EXPECT_EQ(near.leaves, std::vector<int32_t>({1, 4, 5, 6, 9, 21}));
    Collect reach;
    world.EnumerateLeavesInSphere(Vector(15, 15, 5), 7.1f, &reach, 0);
    EXPECT_EQ(reach.leaves, std::vector<int32_t>({0, 1, 2, 4, 5, 6, 8, 9, 10, 17, 20, 21, 22, 25}));

    Vector mins, maxs;
    world.GetLeafBounds(21, mins, maxs);
    EXPECT_EQ(mins, Vector(10, 10, 10));
    EXPECT_EQ(maxs, Vector(20, 20, 20));
    world.GetLeafBounds(31, mins, maxs);
    EXPECT_EQ(mins, Vector(30, 30, 10));
    EXPECT_EQ(maxs, Vector(40, 40, 20));
}

// ---- The swept-box answers against a plain per-leaf test ----

// Every cell of the swept box's bounding range, each tested on its own with
// the slab test of a segment against the leaf grown by the half size.
bool SegmentTouchesBox(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs) {
    float t0 = 0.0f, t1 = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float s = start[axis], d = delta[axis];
        if (d == 0.0f) {
            if (s < mins[axis] || s > maxs[axis]) return false;
            continue;
        }
        float tNear = (mins[axis] - s) / d, tFar = (maxs[axis] - s) / d;
        if (tNear > tFar) std::swap(tNear, tFar);
        if (tNear > t0) t0 = tNear;
        if (tFar < t1) t1 = tFar;
        if (t0 > t1) return false;
    }
    return true;
}

std::vector<int32_t> PlainAlongRay(const host::LeafWorld& world, const RaySweep& ray) {
    const Vector end = ray.start + ray.delta;
    const Vector lo(std::fmin(ray.start.x, end.x), std::fmin(ray.start.y, end.y),
                    std::fmin(ray.start.z, end.z));
    const Vector hi(std::fmax(ray.start.x, end.x), std::fmax(ray.start.y, end.y),
                    std::fmax(ray.start.z, end.z));
    std::vector<int32_t> leaves;
    for (int32_t leaf : world.LeavesInBox(lo - ray.extents, hi + ray.extents)) {
        Vector mins, maxs;
        world.GetLeafBounds(leaf, mins, maxs);
        if (SegmentTouchesBox(ray.start, ray.delta, mins - ray.extents, maxs + ray.extents))
            leaves.push_back(leaf);
    }
    return leaves;
}

TEST(LeafWorldSweeps, AgreeWithAPerLeafSlabTest) {
    // Uneven leaves off the origin, and end points on a lattice of quarter
    // leaves, so that many paths run along faces and through corners.
    host::LeafWorld world;
    world.BuildGrid(Vector(-100.0f, -60.0f, -20.0f), Vector(40.0f, 30.0f, 20.0f), 6, 5, 3);
    uint32_t state = 2024;
    auto next = [&state](int32_t range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(range)) - range / 2;
    };
    const float halves[] = {0.0f, 2.5f, 7.5f, 15.0f};
    int32_t touched = 0;
    for (int32_t i = 0; i < 4000; ++i) {
        const Vector start(10.0f * static_cast<float>(next(34)), 7.5f * static_cast<float>(next(28)),
                           5.0f * static_cast<float>(next(18)));
        // A quarter of the paths keep still along one axis.
        Vector delta(10.0f * static_cast<float>(next(20)), 7.5f * static_cast<float>(next(20)),
                     5.0f * static_cast<float>(next(20)));
        if (i % 4 == 1) delta[i % 3] = 0.0f;
        const RaySweep ray = Sweep(start, delta, halves[i % 4]);
        Collect collect;
        world.EnumerateLeavesAlongRay(ray, &collect, 0);
        const std::vector<int32_t> expected = PlainAlongRay(world, ray);
        ASSERT_EQ(collect.leaves, expected) << "path " << i;
        touched += static_cast<int32_t>(expected.size());
    }
    // The paths reach into the grid often enough to mean something.
    EXPECT_GT(touched, 4000);
}

}  // namespace
