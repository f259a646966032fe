// The host's trace world over entity boxes and placed boxes, the tool framework's recorder
// and the recording render fakes the entity code draws through.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/collideable.h"
#include "entities/ihandleentity.h"
#include "host/fakeengine.h"
#include "host/traceworld.h"
#include "lattice/keyvalues.h"
#include "math/matrix.h"

namespace {

class Owner final : public IHandleEntity {
public:
    void SetOwnHandle(const EHandle& handle) override { m_handle = handle; }
    const EHandle& GetOwnHandle() const override { return m_handle; }

private:
    EHandle m_handle;
};

// A collision box placed by hand; only the placement and solidity are read.
class Box final : public ICollideable {
public:
    Box(const Vector& origin, const Vector& mins, const Vector& maxs)
        : origin(origin), mins(mins), maxs(maxs) {
        transform[0][0] = transform[1][1] = transform[2][2] = 1.0f;
        transform[0][3] = origin.x;
        transform[1][3] = origin.y;
        transform[2][3] = origin.z;
    }
    // Turns the box 90 degrees about z: its x axis points along world y.
    void TurnQuarter() {
        angles = QAngle(0.0f, 90.0f, 0.0f);
        transform[0][0] = 0.0f;
        transform[1][0] = 1.0f;
        transform[0][1] = -1.0f;
        transform[1][1] = 0.0f;
    }

    IHandleEntity* GetOwnerHandle() override { return &owner; }
    const Vector& GetBoxMins() const override { return mins; }
    const Vector& GetBoxMaxs() const override { return maxs; }
    void GetWorldTriggerBox(Vector*, Vector*) override {}
    bool TestRayCollision(const RaySweep&, uint32_t, TraceResult&) override { return false; }
    bool TestRayHitboxes(const RaySweep&, uint32_t, TraceResult&) override { return false; }
    int32_t GetCollisionModelSlot() override { return -1; }
    const model_t* GetCollisionModel() override { return nullptr; }
    const Vector& GetCollisionOrigin() override { return origin; }
    const QAngle& GetCollisionAngles() override { return angles; }
    const Matrix3x4& GetCollisionTransform() override { return transform; }
    int32_t GetSolidKind() const override { return solidKind; }
    int32_t GetSolidBits() const override { return solidBits; }
    IClientUnknown* GetOwnerUnknown() override { return nullptr; }
    int32_t GetCollisionClass() override { return 0; }
    void GetWorldSurroundingBox(Vector*, Vector*) override {}
    bool CanTouchTriggers() const override { return false; }
    const Matrix3x4* GetRootParentTransform() override { return nullptr; }
    const char* GetTypeName() override { return "Box"; }
    void NoteFieldChanged(void*) override {}
    void NoteStateChanged() override {}
    datadesc_t* GetPredictionFields() override { return nullptr; }

    Owner owner;
    Vector origin;
    Vector mins;
    Vector maxs;
    QAngle angles;
    Matrix3x4 transform;
    int32_t solidKind = 2;  // a box
    int32_t solidBits = 0;
};

class SkipOne final : public ITraceFilter {
public:
    bool ShouldHitEntity(IHandleEntity* entity, int32_t contentsMask) override {
        asked.push_back(entity);
        lastMask = contentsMask;
        return entity != skip;
    }
    TraceType_t GetTraceType() const override { return type; }

    IHandleEntity* skip = nullptr;
    TraceType_t type = TRACE_EVERYTHING;
    std::vector<IHandleEntity*> asked;
    int32_t lastMask = 0;
};

constexpr uint32_t kPickMask = 0x0200400B;

// Two boxes on the x axis, 16 units across, at x = 20 and x = 50.
class TraceWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.AddCollideable(&near);
        world.AddCollideable(&far);
    }
    TraceResult Line(const Vector& from, const Vector& to, ITraceFilter* filter = nullptr,
                     uint32_t mask = kPickMask) {
        RaySweep ray;
        ray.Init(from, to);
        TraceResult trace;
        world.TraceRay(ray, mask, filter, &trace);
        return trace;
    }

    host::TraceWorld world;
    Box near{Vector(20, 0, 0), Vector(-8, -8, -8), Vector(8, 8, 8)};
    Box far{Vector(50, 0, 0), Vector(-8, -8, -8), Vector(8, 8, 8)};
};

TEST_F(TraceWorldTest, LineHitsTheNearestBoxOnItsFacingSide) {
    struct Case {
        const char* what;
        Vector from, to;
        IHandleEntity* entity;
        float fraction;
        Vector normal;
        Vector end;
    };
    const Case cases[] = {
        {"from -x", Vector(-100, 0, 0), Vector(100, 0, 0), &near.owner, 112.0f / 200.0f, Vector(-1, 0, 0),
         Vector(12, 0, 0)},
        {"from +x", Vector(100, 0, 0), Vector(-100, 0, 0), &far.owner, 42.0f / 200.0f, Vector(1, 0, 0),
         Vector(58, 0, 0)},
        {"from above", Vector(20, 0, 100), Vector(20, 0, -100), &near.owner, 92.0f / 200.0f, Vector(0, 0, 1),
         Vector(20, 0, 8)},
        {"slanted", Vector(0, -20, 0), Vector(20, 20, 0), &near.owner, 24.0f / 40.0f, Vector(-1, 0, 0),
         Vector(12, 4, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TraceResult trace = Line(c.from, c.to);
        EXPECT_EQ(trace.entity, c.entity);
        EXPECT_FLOAT_EQ(trace.fraction, c.fraction);
        EXPECT_EQ(trace.planeNormal, c.normal);
        EXPECT_NEAR(trace.endpos.x, c.end.x, 1e-4f);
        EXPECT_NEAR(trace.endpos.y, c.end.y, 1e-4f);
        EXPECT_NEAR(trace.endpos.z, c.end.z, 1e-4f);
        EXPECT_EQ(trace.startpos, c.from);
        EXPECT_EQ(trace.contents, host::TraceWorld::kEntityContents);
        EXPECT_FALSE(trace.startsolid);
        EXPECT_FALSE(trace.allsolid);
        EXPECT_TRUE(trace.HitSomething());
    }
    // The plane record of the first case: the x = 12 face, looking down -x.
    const TraceResult trace = Line(Vector(-100, 0, 0), Vector(100, 0, 0));
    EXPECT_FLOAT_EQ(trace.planeDist, -12.0f);
    EXPECT_EQ(trace.planeType, 0);
    EXPECT_EQ(trace.planeSignBits, 1);
}

TEST_F(TraceWorldTest, LinePassingByOrStoppingShortMisses) {
    const std::pair<Vector, Vector> misses[] = {
        {Vector(-100, 9, 0), Vector(100, 9, 0)},      // beside both boxes
        {Vector(-100, 0, 0), Vector(11.9f, 0, 0)},    // ends before the near face
        {Vector(-100, -50, 0), Vector(100, 50, 40)},  // crosses above
        {Vector(0, 0, 0), Vector(0, 0, 0)},           // no length, outside
    };
    for (const auto& [from, to] : misses) {
        const TraceResult trace = Line(from, to);
        EXPECT_EQ(trace.fraction, 1.0f);
        EXPECT_EQ(trace.entity, nullptr);
        EXPECT_FALSE(trace.HitSomething());
        // start + delta: the end the caller asked for, to float rounding.
        EXPECT_NEAR(trace.endpos.x, to.x, 1e-4f);
        EXPECT_NEAR(trace.endpos.y, to.y, 1e-4f);
        EXPECT_NEAR(trace.endpos.z, to.z, 1e-4f);
    }
}

TEST_F(TraceWorldTest, FilterMaskAndSolidityDecideWhatCounts) {
    SkipOne filter;
    filter.skip = &near.owner;
    TraceResult trace = Line(Vector(-100, 0, 0), Vector(100, 0, 0), &filter);
    EXPECT_EQ(trace.entity, &far.owner);
    EXPECT_FLOAT_EQ(trace.fraction, 142.0f / 200.0f);
    EXPECT_EQ(filter.lastMask, static_cast<int32_t>(kPickMask));
    EXPECT_EQ(filter.asked.size(), 2u);

    filter.skip = nullptr;
    filter.type = TRACE_WORLD_ONLY;
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0), &filter).entity, nullptr);

    // A mask without the solid bit passes every entity box.
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0), nullptr, 0x4000).entity, nullptr);

    // No solid kind, or the not-solid bit: traced through.
    near.solidKind = 0;
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0)).entity, &far.owner);
    near.solidKind = 2;
    near.solidBits = 4;
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0)).entity, &far.owner);
    near.solidBits = 0;

    world.RemoveCollideable(&near);
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0)).entity, &far.owner);
}

TEST_F(TraceWorldTest, StartingInsideIsStartSolidAndAllSolidWhenItStaysIn) {
    TraceResult trace = Line(Vector(20, 0, 0), Vector(100, 0, 0));
    EXPECT_TRUE(trace.startsolid);
    EXPECT_FALSE(trace.allsolid);
    EXPECT_EQ(trace.fraction, 0.0f);
    EXPECT_EQ(trace.entity, &near.owner);
    EXPECT_FLOAT_EQ(trace.fractionleftsolid, 8.0f / 80.0f);
    EXPECT_EQ(trace.endpos, Vector(20, 0, 0));

    trace = Line(Vector(18, 0, 0), Vector(22, 1, 1));
    EXPECT_TRUE(trace.startsolid);
    EXPECT_TRUE(trace.allsolid);
    EXPECT_EQ(trace.fraction, 0.0f);

    // A start inside a far box beats a nearer face of another.
    trace = Line(Vector(50, 0, 0), Vector(-100, 0, 0));
    EXPECT_TRUE(trace.startsolid);
    EXPECT_EQ(trace.entity, &far.owner);
}

TEST_F(TraceWorldTest, TurnedBoxesAndSweptBoxes) {
    // Long along its own x: turned, it blocks y = 5 where the plain box does not.
    Box bar(Vector(0, 0, 0), Vector(-10, -1, -1), Vector(10, 1, 1));
    host::TraceWorld solo;
    solo.AddCollideable(&bar);
    RaySweep ray;
    ray.Init(Vector(-100, 5, 0), Vector(100, 5, 0));
    TraceResult trace;
    solo.TraceRay(ray, kPickMask, nullptr, &trace);
    EXPECT_FALSE(trace.HitSomething());

    bar.TurnQuarter();
    solo.TraceRay(ray, kPickMask, nullptr, &trace);
    EXPECT_EQ(trace.entity, &bar.owner);
    EXPECT_FLOAT_EQ(trace.fraction, 99.0f / 200.0f);
    EXPECT_NEAR(trace.planeNormal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(trace.planeNormal.y, 0.0f, 1e-6f);

    // A box 4 across meets the near face 2 units early and stops short of it;
    // the end position is where the traced-from point (its centre) stops.
    constexpr float kShort = host::TraceWorld::kStopShort;
    ray.InitBox(Vector(-100, 0, 0), Vector(100, 0, 0), Vector(-2, -2, -2), Vector(2, 2, 2));
    world.TraceRay(ray, kPickMask, nullptr, &trace);
    EXPECT_EQ(trace.entity, &near.owner);
    EXPECT_FLOAT_EQ(trace.fraction, (110.0f - kShort) / 200.0f);
    EXPECT_NEAR(trace.endpos.x, 10.0f - kShort, 1e-4f);
    // ...and it clips a box a line would pass beside.
    ray.InitBox(Vector(-100, 9, 0), Vector(100, 9, 0), Vector(-2, -2, -2), Vector(2, 2, 2));
    world.TraceRay(ray, kPickMask, nullptr, &trace);
    EXPECT_EQ(trace.entity, &near.owner);
    EXPECT_EQ(world.Traces(), 2);
}

// ---- Placed boxes and volumes ------------------------------------------------

constexpr int32_t kSolid = 0x1;
constexpr int32_t kWater = 0x20;
constexpr uint32_t kWaterMask = 0x4030;
constexpr uint32_t kSolidOrWaterMask = 0x0200403B;

// A floor under a pool of water; two entity boxes, one overlapping the
// other; a hand-placed collideable sitting in the water.
class PlacedBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        floorBox = world.AddWorldBox(Vector(-100, -100, -10), Vector(100, 100, 0), kSolid);
        water = world.AddVolume(Vector(-50, -50, 0), Vector(50, 50, 40), kWater);
        crateBox = world.AddEntityBox(&crate, Vector(20, 20, 0), Vector(30, 30, 10), 0x02000000);
        grateBox = world.AddEntityBox(&grate, Vector(25, 25, 0), Vector(35, 35, 10), 0x8);
        world.AddCollideable(&pillar);
        ASSERT_NE(floorBox, host::TraceWorld::kNoBox);
        ASSERT_NE(water, host::TraceWorld::kNoBox);
        ASSERT_NE(crateBox, host::TraceWorld::kNoBox);
        ASSERT_NE(grateBox, host::TraceWorld::kNoBox);
    }
    TraceResult Sweep(const Vector& from, const Vector& to, uint32_t mask, ITraceFilter* filter = nullptr,
                      float half = 0.0f) {
        RaySweep ray;
        if (half > 0.0f) {
            ray.InitBox(from, to, Vector(-half, -half, -half), Vector(half, half, half));
        } else {
            ray.Init(from, to);
        }
        TraceResult trace;
        world.TraceRay(ray, mask, filter, &trace);
        return trace;
    }

    host::TraceWorld world;
    Owner crate;
    Owner grate;
    Box pillar{Vector(-30, 0, 20), Vector(-4, -4, -4), Vector(4, 4, 4)};
    host::TraceWorld::BoxId floorBox = 0, water = 0, crateBox = 0, grateBox = 0;
};

TEST_F(PlacedBoxTest, PointContentsJoinEveryBoxHoldingThePoint) {
    struct Case {
        const char* what;
        Vector point;
        int32_t contents;
        IHandleEntity* entity;
    };
    const Case cases[] = {
        {"empty air", Vector(0, 0, 60), 0, nullptr},
        {"under the floor", Vector(0, 0, -20), 0, nullptr},
        {"in the floor", Vector(70, 0, -5), kSolid, nullptr},
        {"in the water", Vector(0, 0, 20), kWater, nullptr},
        {"on the water's surface", Vector(0, 0, 40), 0, nullptr},
        {"on the floor's top face", Vector(0, 0, 0), 0, nullptr},
        {"in the crate, under water", Vector(22, 22, 5), 0x02000000 | kWater, &crate},
        {"where crate and grate overlap", Vector(28, 28, 5), 0x02000008 | kWater, &crate},
        {"in the grate only", Vector(33, 33, 5), 0x8 | kWater, &grate},
        {"on the crate's face, in the grate", Vector(30, 28, 5), 0x8 | kWater, &grate},
        {"in the pillar's collision box", Vector(-30, 0, 20), kWater, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owner sentinel;
        IHandleEntity* entity = &sentinel;
        EXPECT_EQ(world.GetPointContents(c.point, &entity), c.contents);
        EXPECT_EQ(entity, c.entity);
        EXPECT_EQ(world.GetPointContents(c.point, nullptr), c.contents);
    }
    // Removing a box takes its contents with it; the crate's owner goes with
    // its last box.
    EXPECT_TRUE(world.RemoveBox(water));
    EXPECT_FALSE(world.RemoveBox(water));
    world.RemoveBoxesOf(&crate);
    IHandleEntity* entity = nullptr;
    EXPECT_EQ(world.GetPointContents(Vector(28, 28, 5), &entity), 0x8);
    EXPECT_EQ(entity, &grate);
    EXPECT_EQ(world.Boxes(), 2);
}

TEST_F(PlacedBoxTest, RefusesBoxesWithoutShapeContentsOrOwner) {
    const float nan = std::nanf("");
    EXPECT_EQ(world.AddWorldBox(Vector(0, 0, 0), Vector(-1, 1, 1), kSolid), host::TraceWorld::kNoBox);
    EXPECT_EQ(world.AddWorldBox(Vector(0, 0, 0), Vector(1, 1, 1), 0), host::TraceWorld::kNoBox);
    EXPECT_EQ(world.AddWorldBox(Vector(0, nan, 0), Vector(1, 1, 1), kSolid), host::TraceWorld::kNoBox);
    EXPECT_EQ(world.AddVolume(Vector(0, 0, 0), Vector(1, 1, INFINITY), kWater), host::TraceWorld::kNoBox);
    EXPECT_EQ(world.AddEntityBox(nullptr, Vector(0, 0, 0), Vector(1, 1, 1), kSolid),
              host::TraceWorld::kNoBox);
    EXPECT_FALSE(world.RemoveBox(host::TraceWorld::kNoBox));
    EXPECT_EQ(world.Boxes(), 4);
    // A flat box is accepted: a line crossing its plane still meets it.
    const host::TraceWorld::BoxId flat = world.AddWorldBox(Vector(60, -5, 50), Vector(60, 5, 60), kSolid);
    EXPECT_NE(flat, host::TraceWorld::kNoBox);
    EXPECT_FLOAT_EQ(Sweep(Vector(40, 0, 55), Vector(80, 0, 55), kSolid).fraction, 0.5f);
}

TEST_F(PlacedBoxTest, LineStopsAtAWorldBoxWithItsFaceAndContents) {
    const TraceResult trace = Sweep(Vector(70, 10, 50), Vector(70, 10, -50), kSolidOrWaterMask);
    EXPECT_FLOAT_EQ(trace.fraction, 0.5f);
    EXPECT_EQ(trace.endpos, Vector(70, 10, 0));
    EXPECT_EQ(trace.planeNormal, Vector(0, 0, 1));
    EXPECT_FLOAT_EQ(trace.planeDist, 0.0f);
    EXPECT_EQ(trace.planeType, 2);
    EXPECT_EQ(trace.contents, kSolid);
    EXPECT_EQ(trace.entity, nullptr);  // no world entity without an entity list
    EXPECT_FALSE(trace.startsolid);
    EXPECT_FALSE(trace.allsolid);

    // From below, the floor's underside at z = -10 faces down.
    const TraceResult under = Sweep(Vector(70, 10, -50), Vector(70, 10, 50), kSolidOrWaterMask);
    EXPECT_FLOAT_EQ(under.fraction, 0.4f);
    EXPECT_EQ(under.planeNormal, Vector(0, 0, -1));
    EXPECT_FLOAT_EQ(under.planeDist, 10.0f);
    EXPECT_EQ(under.planeSignBits, 4);
}

TEST_F(PlacedBoxTest, SweptBoxStopsEarlierByItsExtentsAndReportsTheTrueFace) {
    // A box 8 across falling onto the floor stops with its centre 4 above it,
    // and the stop-short distance more.
    constexpr float kShort = host::TraceWorld::kStopShort;
    const TraceResult trace = Sweep(Vector(70, 10, 50), Vector(70, 10, -50), kSolid, nullptr, 4.0f);
    EXPECT_FLOAT_EQ(trace.fraction, (46.0f - kShort) / 100.0f);
    EXPECT_EQ(trace.endpos, Vector(70, 10, 4 + kShort));
    EXPECT_EQ(trace.planeNormal, Vector(0, 0, 1));
    EXPECT_FLOAT_EQ(trace.planeDist, 0.0f);

    // Sideways into the floor's +x edge (x = 100): stopped 4 early.
    const TraceResult side = Sweep(Vector(150, 0, -5), Vector(50, 0, -5), kSolid, nullptr, 4.0f);
    EXPECT_FLOAT_EQ(side.fraction, (46.0f - kShort) / 100.0f);
    EXPECT_EQ(side.planeNormal, Vector(1, 0, 0));
    EXPECT_FLOAT_EQ(side.planeDist, 100.0f);

    // With its centre 5 above the floor the box clears it by 1; at 3 it
    // scrapes the floor's edge, where a line would pass well clear.
    EXPECT_FALSE(Sweep(Vector(150, 0, 5), Vector(60, 0, 5), kSolid, nullptr, 4.0f).HitSomething());
    EXPECT_TRUE(Sweep(Vector(150, 0, 3), Vector(60, 0, 3), kSolid, nullptr, 4.0f).HitSomething());
}

TEST_F(PlacedBoxTest, EveryHitOnOneFaceReportsItsDistanceExactly) {
    // Whatever the slant, length or sweep, a face is one plane: callers that
    // cache planes by exact comparison see one. Recomputing the distance
    // from the hit point would differ in the last bits.
    const Vector starts[] = {Vector(70.3f, 10.7f, 50.1f), Vector(-3.1f, 9.9f, 0.7f), Vector(1, 2, 333.3f)};
    const Vector ends[] = {Vector(-41.9f, -13.3f, -7.7f), Vector(77.7f, -0.3f, -0.9f), Vector(-9, 8, -0.01f)};
    for (int32_t i = 0; i < 3; ++i) {
        for (float half : {0.0f, 0.37f}) {
            SCOPED_TRACE(testing::Message() << i << " " << half);
            const TraceResult trace = Sweep(starts[i], ends[i], kSolid, nullptr, half);
            ASSERT_TRUE(trace.HitSomething());
            EXPECT_EQ(trace.planeNormal, Vector(0, 0, 1));
            EXPECT_EQ(trace.planeDist, 0.0f);
        }
    }
    // A box of the entity list, placed away from the origin: its face lies
    // at its origin plus its own extent.
    const TraceResult top = Sweep(Vector(-29.3f, 1.1f, 40.7f), Vector(-30.9f, -0.7f, 3.3f), kSolid);
    ASSERT_TRUE(top.HitSomething());
    EXPECT_EQ(top.planeNormal, Vector(0, 0, 1));
    EXPECT_EQ(top.planeDist, 24.0f);
}

TEST_F(PlacedBoxTest, StartingInsideWorldBoxesIsStartSolidOrAllSolid) {
    // Starts in the floor and leaves it 5 units into a 50-unit rise.
    TraceResult trace = Sweep(Vector(70, 0, -5), Vector(70, 0, 45), kSolid);
    EXPECT_TRUE(trace.startsolid);
    EXPECT_FALSE(trace.allsolid);
    EXPECT_EQ(trace.fraction, 0.0f);
    EXPECT_FLOAT_EQ(trace.fractionleftsolid, 0.1f);
    EXPECT_EQ(trace.contents, kSolid);
    EXPECT_EQ(trace.endpos, Vector(70, 0, -5));

    // Wholly inside the floor.
    trace = Sweep(Vector(70, 0, -8), Vector(80, 0, -2), kSolid);
    EXPECT_TRUE(trace.startsolid);
    EXPECT_TRUE(trace.allsolid);
    EXPECT_FLOAT_EQ(trace.fractionleftsolid, 1.0f);
}

TEST(TraceWorldOverlaps, StartInsideSeveralBoxesJoinsTheirSolidity) {
    // Three boxes around the start at x = 2: A to x 10, B to x 30, C to x 4.
    host::TraceWorld world;
    world.AddWorldBox(Vector(0, -1, -1), Vector(10, 1, 1), 0x1);
    world.AddWorldBox(Vector(-1, -1, -1), Vector(30, 1, 1), 0x2);
    world.AddWorldBox(Vector(-1, -1, -1), Vector(4, 1, 1), 0x4);
    auto line = [&](const Vector& to, uint32_t mask) {
        RaySweep ray;
        ray.Init(Vector(2, 0, 0), to);
        TraceResult trace;
        world.TraceRay(ray, mask, nullptr, &trace);
        return trace;
    };
    // B holds the whole ray though A, met first, does not: all-solid, with
    // the first box's contents.
    TraceResult trace = line(Vector(20, 0, 0), 0x3);
    EXPECT_TRUE(trace.startsolid);
    EXPECT_TRUE(trace.allsolid);
    EXPECT_EQ(trace.contents, 0x1);
    EXPECT_FLOAT_EQ(trace.fractionleftsolid, 1.0f);

    // Solid is left where the last of the boxes is left, whichever comes first.
    struct Case {
        uint32_t mask;
        float left;
    };
    for (const Case& c : {Case{0x1, 8.0f / 38.0f}, Case{0x4, 2.0f / 38.0f}, Case{0x5, 8.0f / 38.0f},
                          Case{0x7, 28.0f / 38.0f}}) {
        SCOPED_TRACE(c.mask);
        trace = line(Vector(40, 0, 0), c.mask);
        EXPECT_TRUE(trace.startsolid);
        EXPECT_FALSE(trace.allsolid);
        EXPECT_EQ(trace.fraction, 0.0f);
        EXPECT_FLOAT_EQ(trace.fractionleftsolid, c.left);
    }
}

TEST_F(PlacedBoxTest, WaterStopsOnlyTracesWhoseMaskAsksForIt) {
    SkipOne filter;
    // Down through the pool onto the floor.
    const Vector from(-10, -10, 60);
    const Vector to(-10, -10, -40);
    TraceResult trace = Sweep(from, to, 0x0200400B, &filter);
    EXPECT_FLOAT_EQ(trace.fraction, 0.6f);
    EXPECT_EQ(trace.contents, kSolid);

    trace = Sweep(from, to, kSolidOrWaterMask, &filter);
    EXPECT_FLOAT_EQ(trace.fraction, 0.2f);
    EXPECT_EQ(trace.endpos, Vector(-10, -10, 40));
    EXPECT_EQ(trace.contents, kWater);
    EXPECT_EQ(trace.planeNormal, Vector(0, 0, 1));
    EXPECT_EQ(trace.entity, nullptr);

    // A water-only mask ignores the floor: starting in the water is
    // start-solid for it, and below the pool nothing is there.
    trace = Sweep(Vector(-10, -10, 20), to, kWaterMask, &filter);
    EXPECT_TRUE(trace.startsolid);
    EXPECT_EQ(trace.contents, kWater);
    EXPECT_FLOAT_EQ(trace.fractionleftsolid, 20.0f / 60.0f);
    EXPECT_FALSE(Sweep(Vector(-10, -10, -2), Vector(-10, -10, -8), kWaterMask, &filter).HitSomething());
    // The world's boxes were never put to the filter.
    EXPECT_TRUE(filter.asked.empty());
}

TEST_F(PlacedBoxTest, FilterIsAskedAboutEntityBoxesOnlyAndCanSkipOne) {
    // Along +x at y 27, z 5: the crate's face at x 20, the grate's at 25, and a
    // wall at 60 behind both.
    world.AddWorldBox(Vector(60, -5, 0), Vector(70, 50, 20), kSolid);
    const Vector from(0, 27, 5);
    const Vector to(100, 27, 5);
    SkipOne filter;
    TraceResult trace = Sweep(from, to, 0x0200400B, &filter);
    EXPECT_EQ(trace.entity, &crate);
    EXPECT_FLOAT_EQ(trace.fraction, 0.2f);
    EXPECT_EQ(trace.contents, 0x02000000);
    EXPECT_EQ(filter.asked, (std::vector<IHandleEntity*>{&crate, &grate}));
    EXPECT_EQ(filter.lastMask, 0x0200400B);

    filter.asked.clear();
    filter.skip = &crate;
    trace = Sweep(from, to, 0x0200400B, &filter);
    EXPECT_EQ(trace.entity, &grate);
    EXPECT_FLOAT_EQ(trace.fraction, 0.25f);
    EXPECT_EQ(trace.contents, 0x8);
    EXPECT_EQ(filter.asked.size(), 2u);

    // With the grate out of the mask too, the wall behind is hit; the filter
    // is never asked about the wall.
    filter.asked.clear();
    trace = Sweep(from, to, 0x02004003, &filter);
    EXPECT_EQ(trace.entity, nullptr);
    EXPECT_FLOAT_EQ(trace.fraction, 0.6f);
    EXPECT_EQ(trace.contents, kSolid);
    EXPECT_EQ(filter.asked, (std::vector<IHandleEntity*>{&crate}));

    // World-only filters never see entity boxes; entities-only ones pass the
    // wall.
    filter.skip = nullptr;
    filter.asked.clear();
    filter.type = TRACE_WORLD_ONLY;
    EXPECT_FLOAT_EQ(Sweep(from, to, 0x0200400B, &filter).fraction, 0.6f);
    EXPECT_TRUE(filter.asked.empty());
    filter.type = TRACE_ENTITIES_ONLY;
    filter.skip = &crate;
    EXPECT_EQ(Sweep(from, to, 0x02000003, &filter).fraction, 1.0f);
}

TEST_F(PlacedBoxTest, ClipToOneEntityIgnoresEveryOtherOwner) {
    RaySweep ray;
    TraceResult trace;
    // The crate is nearer along this line, but only the grate is asked for.
    ray.Init(Vector(0, 27, 5), Vector(100, 27, 5));
    world.ClipRayToEntity(ray, 0xFFFFFFFF, &grate, &trace);
    EXPECT_EQ(trace.entity, &grate);
    EXPECT_FLOAT_EQ(trace.fraction, 0.25f);
    EXPECT_EQ(trace.contents, 0x8);
    EXPECT_EQ(trace.planeNormal, Vector(-1, 0, 0));

    // The mask still applies.
    world.ClipRayToEntity(ray, 0x02000000, &grate, &trace);
    EXPECT_EQ(trace.fraction, 1.0f);
    EXPECT_EQ(trace.entity, nullptr);
    EXPECT_EQ(trace.endpos, Vector(100, 27, 5));

    // A hand-placed collideable is found by its owner, through water and past
    // the floor; the not-solid bit does not hide it from a named clip.
    pillar.solidBits = host::TraceWorld::kSolidBitNotSolid;
    ray.Init(Vector(-30, 0, 60), Vector(-30, 0, -60));
    world.ClipRayToEntity(ray, 0x1, &pillar.owner, &trace);
    EXPECT_EQ(trace.entity, &pillar.owner);
    EXPECT_FLOAT_EQ(trace.fraction, 36.0f / 120.0f);
    EXPECT_EQ(trace.contents, host::TraceWorld::kEntityContents);
    pillar.solidKind = host::TraceWorld::kSolidNone;
    world.ClipRayToEntity(ray, 0x1, &pillar.owner, &trace);
    EXPECT_FALSE(trace.HitSomething());

    // A point inside the entity: a ray with no length starts and stays solid.
    ray.Init(Vector(22, 22, 5), Vector(22, 22, 5));
    world.ClipRayToEntity(ray, 0xFFFFFFFF, &crate, &trace);
    EXPECT_TRUE(trace.startsolid);
    EXPECT_TRUE(trace.allsolid);
    EXPECT_EQ(trace.entity, &crate);
    world.ClipRayToEntity(ray, 0xFFFFFFFF, &grate, &trace);
    EXPECT_FALSE(trace.HitSomething());

    // No entity, nothing to hit.
    ray.Init(Vector(0, 27, 5), Vector(100, 27, 5));
    world.ClipRayToEntity(ray, 0xFFFFFFFF, nullptr, &trace);
    EXPECT_FALSE(trace.HitSomething());
}

// ---- Ramps, surfaces and currents ---------------------------------------------

// A 45-degree ramp rising along +x from (0, _, 0) to (100, _, 100): the box
// 0..100 cut by z <= x. Its surface is index 3; a plain floor beside it keeps
// the default surface.
class RampTest : public ::testing::Test {
protected:
    void SetUp() override {
        ramp = world.AddWorldRamp(Vector(0, -50, 0), Vector(100, 50, 100), Vector(-1, 0, 1), 0.0f, kSolid);
        ASSERT_NE(ramp, host::TraceWorld::kNoBox);
        ASSERT_TRUE(world.SetSurface(ramp, 3));
        floorBox = world.AddWorldBox(Vector(-200, -50, -10), Vector(0, 50, 0), kSolid);
    }
    TraceResult Line(const Vector& from, const Vector& to, uint32_t mask = kSolid) {
        RaySweep ray;
        ray.Init(from, to);
        TraceResult trace;
        world.TraceRay(ray, mask, nullptr, &trace);
        return trace;
    }
    // A player-sized hull, its feet at the traced point.
    TraceResult Hull(const Vector& from, const Vector& to) {
        RaySweep ray;
        ray.InitBox(from, to, Vector(-16, -16, 0), Vector(16, 16, 72));
        TraceResult trace;
        world.TraceRay(ray, kSolid, nullptr, &trace);
        return trace;
    }

    host::TraceWorld world;
    host::TraceWorld::BoxId ramp = 0, floorBox = 0;
    const float r = std::sqrt(0.5f);
};

TEST_F(RampTest, LinesMeetTheCutOrTheBoxFacesAndReportTheirSurface) {
    struct Case {
        const char* what;
        Vector from, to;
        float fraction;  // 1: passes
        Vector normal;
        int16_t surface;
    };
    const Case cases[] = {
        {"down onto the slope", Vector(40, 0, 100), Vector(40, 0, 0), 0.6f, Vector(-r, 0, r), 3},
        {"level into the slope", Vector(-50, 0, 20), Vector(50, 0, 20), 0.7f, Vector(-r, 0, r), 3},
        {"into the high end", Vector(150, 0, 50), Vector(50, 0, 50), 0.5f, Vector(1, 0, 0), 3},
        {"up into the underside", Vector(50, 0, -50), Vector(50, 0, 50), 0.5f, Vector(0, 0, -1), 3},
        {"over the slope inside the box", Vector(10, 0, 60), Vector(50, 0, 90), 1.0f, Vector(), 0},
        {"down onto the floor beside it", Vector(-40, 0, 100), Vector(-40, 0, -100), 0.5f, Vector(0, 0, 1),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TraceResult trace = Line(c.from, c.to);
        EXPECT_NEAR(trace.fraction, c.fraction, 1e-5f);
        EXPECT_NEAR(trace.planeNormal.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(trace.planeNormal.y, c.normal.y, 1e-6f);
        EXPECT_NEAR(trace.planeNormal.z, c.normal.z, 1e-6f);
        EXPECT_EQ(trace.surfaceProps, c.surface);
        EXPECT_FALSE(trace.startsolid);
    }
    EXPECT_EQ(Line(Vector(40, 0, 100), Vector(40, 0, 0)).planeType, 3);
}

TEST_F(RampTest, PointContentsAndStartSolidFollowTheCut) {
    EXPECT_EQ(world.GetPointContents(Vector(60, 0, 40), nullptr), kSolid);  // under the slope
    EXPECT_EQ(world.GetPointContents(Vector(40, 0, 60), nullptr), 0);       // over it, inside the box
    // Starting under the slope is solid, and the surface is the ramp's.
    const TraceResult trace = Line(Vector(60, 0, 40), Vector(60, 0, 80));
    EXPECT_TRUE(trace.startsolid);
    EXPECT_FALSE(trace.allsolid);
    EXPECT_EQ(trace.surfaceProps, 3);
    EXPECT_NEAR(trace.fractionleftsolid, 0.5f, 1e-5f);
}

TEST_F(RampTest, HullLandsOnTheSlopeByItsLowCornerAndReportsTheTrueSurface) {
    // The hull's lower +x edge meets z = x: feet at x + 16, then stood off the
    // slope by the stop-short distance along its normal (that much / r upward).
    const TraceResult trace = Hull(Vector(40, 0, 200), Vector(40, 0, 0));
    ASSERT_TRUE(trace.HitSomething());
    EXPECT_NEAR(trace.endpos.z, 56.0f + host::TraceWorld::kStopShort / r, 1e-3f);
    EXPECT_NEAR(trace.planeNormal.x, -r, 1e-6f);
    EXPECT_NEAR(trace.planeNormal.z, r, 1e-6f);
    EXPECT_NEAR(trace.planeDist, 0.0f, 1e-3f);
    EXPECT_EQ(trace.surfaceProps, 3);
    // From there, a move straight along the slope starts clear and runs on.
    const Vector along(r * 40.0f, 0.0f, r * 40.0f);
    const TraceResult slide = Hull(trace.endpos, trace.endpos + along);
    EXPECT_FALSE(slide.startsolid);
    EXPECT_EQ(slide.fraction, 1.0f);
}

TEST_F(RampTest, RefusesRampsWithoutAPlaneAndSurfacesOfUnknownBoxes) {
    const float nan = std::nanf("");
    const int32_t before = world.Boxes();
    EXPECT_EQ(world.AddWorldRamp(Vector(0, 0, 0), Vector(1, 1, 1), Vector(0, 0, 0), 0.0f, kSolid),
              host::TraceWorld::kNoBox);
    EXPECT_EQ(world.AddWorldRamp(Vector(0, 0, 0), Vector(1, 1, 1), Vector(0, nan, 1), 0.0f, kSolid),
              host::TraceWorld::kNoBox);
    EXPECT_EQ(world.AddWorldRamp(Vector(0, 0, 0), Vector(1, 1, 1), Vector(0, 0, 1), INFINITY, kSolid),
              host::TraceWorld::kNoBox);
    EXPECT_EQ(world.AddWorldRamp(Vector(0, 0, 0), Vector(-1, 1, 1), Vector(0, 0, 1), 0.0f, kSolid),
              host::TraceWorld::kNoBox);
    EXPECT_EQ(world.Boxes(), before);
    EXPECT_FALSE(world.SetSurface(host::TraceWorld::kNoBox, 2));
    EXPECT_FALSE(world.SetSurface(9999, 2));
    // A normal that is not unit length is made so: the same ramp as the fixture's.
    host::TraceWorld other;
    other.AddWorldRamp(Vector(0, -50, 0), Vector(100, 50, 100), Vector(-3, 0, 3), 0.0f, kSolid);
    RaySweep ray;
    ray.Init(Vector(40, 0, 100), Vector(40, 0, 0));
    TraceResult trace;
    other.TraceRay(ray, kSolid, nullptr, &trace);
    EXPECT_NEAR(trace.fraction, 0.6f, 1e-5f);
    EXPECT_NEAR(trace.planeNormal.z, r, 1e-6f);
}

TEST(TraceWorldCurrents, CurrentVolumesAddTheirBitsWithoutSolidity) {
    host::TraceWorld world;
    constexpr int32_t kPushX = 0x40000;
    world.AddWorldBox(Vector(-100, -100, -10), Vector(100, 100, 0), kSolid);
    world.AddVolume(Vector(-50, -50, 0), Vector(50, 50, 40), kWater);
    const host::TraceWorld::BoxId current =
        world.AddVolume(Vector(0, -50, 0), Vector(50, 50, 40), kWater | kPushX);
    ASSERT_NE(current, host::TraceWorld::kNoBox);
    EXPECT_EQ(world.GetPointContents(Vector(-20, 0, 10), nullptr), kWater);
    EXPECT_EQ(world.GetPointContents(Vector(20, 0, 10), nullptr), kWater | kPushX);
    EXPECT_EQ(world.GetPointContents(Vector(20, 0, 10), nullptr) & host::TraceWorld::kContentsCurrentMask,
              kPushX);

    // The player's hull walks through the current; a mask asking for
    // currents stops at its face.
    RaySweep ray;
    ray.InitBox(Vector(-40, 0, 1), Vector(40, 0, 1), Vector(-16, -16, 0), Vector(16, 16, 72));
    TraceResult trace;
    world.TraceRay(ray, 0x0201400B, nullptr, &trace);
    EXPECT_FALSE(trace.HitSomething());
    ray.Init(Vector(-40, 0, 10), Vector(40, 0, 10));
    world.TraceRay(ray, static_cast<uint32_t>(host::TraceWorld::kContentsCurrentMask), nullptr, &trace);
    EXPECT_FLOAT_EQ(trace.fraction, 0.5f);
    EXPECT_EQ(trace.contents, kWater | kPushX);
}

// ---- The tool framework's recorder -------------------------------------------

TEST(ToolFrameworkFake, RecordsEachPostedTreeWithItsFrameAndHandle) {
    host::FakeEngine engine;
    void* bound = nullptr;
    engine.app.Get(VCLIENTENGINETOOLS_INTERFACE_VERSION, &bound, nullptr);
    ASSERT_EQ(bound, static_cast<IClientEngineTools*>(&engine.tools));
    IClientEngineTools* tools = &engine.tools;

    EXPECT_FALSE(engine.tools.IsRecording());
    engine.tools.SetRecording(true);
    EXPECT_TRUE(engine.tools.IsRecording());

    engine.globals.framecount = 7;
    int marker = 0;
    for (int index = 1; index <= 2; ++index) {
        KeyValues* state = new KeyValues("entity_state");
        state->StoreIntAt("index", index);
        state->StorePointerAt("entity", &marker);
        KeyValues* sub = state->LookupPath("camera", true);
        sub->StoreFloatAt("fov", 75.5f);
        sub->StoreStringAt("name", "main");
        tools->PostToolMessage(10 + index, state);
        state->Destroy();
    }
    engine.globals.framecount = 8;
    tools->PostToolMessage(11, nullptr);

    const auto& posts = engine.tools.Posts();
    ASSERT_EQ(posts.size(), 3u);
    // The copies outlive the client's trees, values and nesting included.
    EXPECT_EQ(posts[0].tree.name, "entity_state");
    EXPECT_EQ(posts[0].tree.Get("index"), "1");
    EXPECT_EQ(posts[1].tree.Get("index"), "2");
    const host::ToolMessageNode* entity = posts[1].tree.Find("entity");
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->isPointer);
    EXPECT_EQ(entity->pointer, reinterpret_cast<uintptr_t>(&marker));
    const host::ToolMessageNode* camera = posts[1].tree.Find("camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->Get("fov"), "75.5");
    EXPECT_EQ(camera->Get("name"), "main");
    EXPECT_EQ(posts[1].toolHandle, 12);
    EXPECT_EQ(posts[1].frame, 7);
    EXPECT_FALSE(posts[2].hadMessage);
    EXPECT_TRUE(posts[2].tree.name.empty());
    EXPECT_EQ(engine.tools.PostsInFrame(7), 2);
    EXPECT_EQ(engine.tools.PostsInFrame(8), 1);

    tools->PreRenderAllTools();
    tools->LevelInitPostEntityAllTools();
    EXPECT_EQ(engine.tools.PreRenders(), 1);
    EXPECT_EQ(engine.tools.LevelEvents(1), 1);
    EXPECT_EQ(engine.tools.LevelEvents(0), 0);
    EXPECT_FALSE(tools->IsThirdPersonCamera());
    engine.tools.SetThirdPersonCamera(true);
    EXPECT_TRUE(tools->IsThirdPersonCamera());
    EXPECT_EQ(engine.tools.EventLog(), (std::vector<int32_t>{5, 2}));

    // The view calls are kept with what was passed and changed in nothing.
    int32_t x = 1, y = 2, w = 300, h = 200;
    tools->AdjustEngineViewport(x, y, w, h);
    Vector origin(1, 2, 3);
    QAngle angles(10, 20, 0);
    float fov = 90.0f;
    EXPECT_FALSE(tools->SetupEngineView(origin, angles, fov));
    EXPECT_FALSE(tools->SetupAudioState(origin, angles));
    ASSERT_EQ(engine.tools.ViewportCalls().size(), 1u);
    EXPECT_EQ(engine.tools.ViewportCalls()[0].width, 300);
    ASSERT_EQ(engine.tools.CameraCalls().size(), 1u);
    EXPECT_EQ(engine.tools.CameraCalls()[0].fov, 90.0f);
    EXPECT_EQ(engine.tools.CameraCalls()[0].angles.y, 20.0f);
    ASSERT_EQ(engine.tools.ListenerCalls().size(), 1u);
    EXPECT_EQ(engine.tools.ListenerCalls()[0].origin.z, 3.0f);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(fov, 90.0f);
}

// ---- Recording render fakes ----------------------------------------------------

TEST(RenderFakes, BoundUnderTheirNamesAndRecordWhatEntitiesAsk) {
    host::FakeEngine engine;
    struct Binding {
        const char* name;
        void* object;
    };
    const Binding bindings[] = {
        {VENGINE_EFFECTS_INTERFACE_VERSION, static_cast<IVEngineEffects*>(&engine.engineEffects)},
        {ENGINE_TRACE_CLIENT_INTERFACE_VERSION, static_cast<IEngineTrace*>(&engine.trace)},
        {VDEBUG_OVERLAY_INTERFACE_VERSION, static_cast<IVDebugOverlay*>(&engine.debugOverlay)},
        {VENGINE_RENDERVIEW_INTERFACE_VERSION, static_cast<IVRenderView*>(&engine.renderView)},
        {VMODELINFO_CLIENT_INTERFACE_VERSION, static_cast<IVModelInfoClient*>(&engine.modelInfo)},
    };
    for (const Binding& b : bindings) {
        void* bound = nullptr;
        engine.app.Get(b.name, &bound, nullptr);
        EXPECT_EQ(bound, b.object) << b.name;
    }

    // Dynamic lights: one per key, cleared when asked again, none past the pool.
    IVEngineEffects* effects = &engine.engineEffects;
    dlight_t* light = effects->CL_AllocDlight(5);
    ASSERT_NE(light, nullptr);
    light->radius = 400.0f;
    light->r = 250;
    dlight_t* again = effects->CL_AllocDlight(5);
    EXPECT_EQ(again, light);
    EXPECT_EQ(again->radius, 0.0f);
    EXPECT_EQ(again->key, 5);
    again->radius = 210.0f;
    EXPECT_NE(effects->CL_AllocDlight(6), light);
    EXPECT_EQ(engine.engineEffects.Find(5)->radius, 210.0f);
    EXPECT_EQ(engine.engineEffects.Allocations(), (std::vector<int32_t>{5, 5, 6}));
    for (int32_t key = 7; engine.engineEffects.LiveLights() < host::FakeEngineEffects::kMaxDlights; ++key) {
        ASSERT_NE(effects->CL_AllocDlight(key), nullptr);
    }
    EXPECT_EQ(effects->CL_AllocDlight(1000), nullptr);
    EXPECT_NE(effects->CL_AllocDlight(6), nullptr);

    // Debug boxes and brush draws come back as given.
    IVDebugOverlay* overlay = &engine.debugOverlay;
    overlay->AddBoxOverlay(Vector(1, 2, 3), Vector(-1, -1, -1), Vector(1, 1, 1), QAngle(0, 90, 0), 190, 190,
                           0, 255, 0.01f);
    ASSERT_EQ(engine.debugOverlay.Boxes().size(), 1u);
    const host::FakeDebugOverlay::Box& box = engine.debugOverlay.Boxes()[0];
    EXPECT_EQ(box.origin, Vector(1, 2, 3));
    EXPECT_EQ(box.maxs, Vector(1, 1, 1));
    EXPECT_EQ(box.orientation, QAngle(0, 90, 0));
    EXPECT_EQ(box.r + box.g + box.b + box.a, 190 + 190 + 0 + 255);
    EXPECT_EQ(box.duration, 0.01f);

    const int32_t brush = engine.modelInfo.AddBrushSubmodel(Vector(-4, -4, -4), Vector(4, 4, 4));
    model_t* model = engine.modelInfo.Edit(brush);
    ASSERT_NE(model, nullptr);
    IVRenderView* view = &engine.renderView;
    view->DrawBrushModel(nullptr, model, Vector(5, 6, 7), QAngle(1, 2, 3), true);
    ASSERT_EQ(engine.renderView.BrushDraws().size(), 1u);
    EXPECT_EQ(engine.renderView.BrushDraws()[0].model, model);
    EXPECT_EQ(engine.renderView.BrushDraws()[0].origin, Vector(5, 6, 7));
    EXPECT_EQ(engine.renderView.BrushDraws()[0].angles, QAngle(1, 2, 3));
    EXPECT_TRUE(engine.renderView.BrushDraws()[0].sort);

    // Translucency answers are per model; a recompute is counted on its model.
    IVModelInfoClient* info = &engine.modelInfo;
    const int32_t studio = engine.modelInfo.AddStudio("models/ant.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
    engine.modelInfo.Edit(studio)->translucent = true;
    engine.modelInfo.Edit(brush)->materialProxy = true;
    EXPECT_TRUE(info->IsTranslucent(info->GetModel(studio)));
    EXPECT_FALSE(info->IsTranslucent(info->GetModel(brush)));
    EXPECT_TRUE(info->ModelHasMaterialProxy(info->GetModel(brush)));
    EXPECT_FALSE(info->ModelHasMaterialProxy(info->GetModel(studio)));
    EXPECT_FALSE(info->IsTranslucent(nullptr));
    info->RecomputeTranslucency(info->GetModel(studio));
    info->RecomputeTranslucency(nullptr);
    EXPECT_EQ(info->GetModel(studio)->translucencyRecomputes, 1);
    EXPECT_EQ(info->GetModel(brush)->translucencyRecomputes, 0);
    EXPECT_EQ(engine.modelInfo.Edit(engine.modelInfo.Count()), nullptr);
}

}  // namespace

namespace {

// Where a line straight down at (x, y) from high above first meets a solid;
// -1 when it meets none.
float GroundHeight(host::TraceWorld& world, float x, float y) {
    RaySweep ray;
    ray.Init(Vector(x, y, 1000.0f), Vector(x, y, -1000.0f));
    TraceResult trace;
    world.TraceRay(ray, host::TraceWorld::kContentsSolid, nullptr, &trace);
    return trace.fraction < 1.0f ? trace.endpos.z : -1.0f;
}

}  // namespace

TEST(TraceWorldStairs, EachTreadIsOneRiseAboveTheLastAndTheTopCarriesOnAsALanding) {
    host::TraceWorld world;
    std::vector<host::TraceWorld::BoxId> ids;
    ASSERT_TRUE(world.AddWorldStairs(Vector(100, 0, 10), 4, 6.0f, 12.0f, 64.0f,
                                     host::TraceWorld::kContentsSolid, ids));
    EXPECT_EQ(ids.size(), 4u);
    struct Case {
        float x, y, height;
    };
    const Case cases[] = {
        {99.0f, 0.0f, -1.0f},    // before the flight
        {106.0f, 0.0f, 16.0f},   // the first tread
        {118.0f, 31.0f, 22.0f},  // the second, at its side
        {130.0f, 0.0f, 28.0f},   // the third
        {142.0f, 0.0f, 34.0f},   // the fourth
        {159.0f, 0.0f, 34.0f},   // its landing, a run deeper
        {161.0f, 0.0f, -1.0f},   // past the landing
        {118.0f, 33.0f, -1.0f},  // beside the flight
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroundHeight(world, c.x, c.y), c.height) << "at " << c.x << ", " << c.y;
}

TEST(TraceWorldStairs, RefusesFlightsWithoutShapeAndPlacesNothing) {
    host::TraceWorld world;
    std::vector<host::TraceWorld::BoxId> ids;
    const int32_t solid = host::TraceWorld::kContentsSolid;
    EXPECT_FALSE(world.AddWorldStairs(Vector(), 0, 6.0f, 12.0f, 64.0f, solid, ids));
    EXPECT_FALSE(world.AddWorldStairs(Vector(), 3, -6.0f, 12.0f, 64.0f, solid, ids));
    EXPECT_FALSE(world.AddWorldStairs(Vector(), 3, 6.0f, NAN, 64.0f, solid, ids));
    EXPECT_FALSE(world.AddWorldStairs(Vector(), 3, 6.0f, 12.0f, 0.0f, solid, ids));
    // No contents: the first box is refused, so the flight is.
    EXPECT_FALSE(world.AddWorldStairs(Vector(), 3, 6.0f, 12.0f, 64.0f, 0, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(world.Boxes(), 0);
}
