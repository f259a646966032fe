// Entities simulated by move type in the host's trace world: once per tick,
// thinks with their time warning, velocity clean-up, clipping, bounces that
// come to rest, water crossings, and the pooled touch and ground links.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "collisiontestenv.h"
#include "enginebinding.h"
#include "entities/c_baseentity.h"
#include "entities/dataobjects.h"
#include "frame/gamemovement.h"
#include "host/fakeengine.h"
#include "host/traceworld.h"
#include "lattice/convar.h"
#include "support/testsupport.h"

// Drives entities through the client physics code one tick at a time and checks where they end up,
// how fast they move and which links they hold. A fixture binds a fake engine, sets its clock to
// tick 100 and makes boxes that count their thinks and touches. A test sets a move type and
// velocity, calls PhysicsSimulate, and must call NextTick before simulating the same entity again.
// Touch and ground links come from pools shared by all entities, so teardown destroys the entities
// first and then checks that both pools are empty.
extern ConVar think_limit;

namespace qmtest {
namespace {

// Seconds per tick. A speed of 100 covers 100 * 0.015 = 1.5 units in one tick.
constexpr float kTick = 0.015f;

// A mover whose thinks and touch events are counted.
class Mover : public CollisionEntity {
public:
    void MainThink() {
        ++mainThinks;
        // Moving the fake clock inside the think makes it look slow without any real waiting, so
        // the time warning can be tested exactly.
        if (thinkCost > 0.0f) clock->SetTime(clock->GetTime() + thinkCost);
        // Marks the entity while its thinks are still being run, which is the moment the caller
        // has to notice.
        if (killInMain) m_iEFlags |= EFL_KILLME;
    }
    void ContextThink() { ++contextThinks; }
    void OnTouchBegin(C_BaseEntity* other) override { starts.push_back(other); }
    void OnTouchEnd(C_BaseEntity* other) override { ends.push_back(other); }
    // Runs only when a test stores it in m_TouchFunc. It counts repeated touches too, unlike the
    // begin and end lists.
    void TouchCounter(C_BaseEntity*) { ++touches; }
    // The three results are deliberately unrelated: the velocity is not the step divided by the
    // time. A test can therefore tell whether the caller takes each value as the hook left it.
    void ApplyCustomMovement(Vector& origin, Vector& velocity, QAngle& angles, Vector&) override {
        origin = origin + customStep;
        velocity = Vector(7, 0, 0);
        angles.y += 10.0f;
    }
    Vector customStep;

    int mainThinks = 0;
    int contextThinks = 0;
    int touches = 0;
    bool killInMain = false;
    float thinkCost = 0.0f;  // seconds the engine clock moves during the main think
    host::FakeEngineClient* clock = nullptr;
    std::vector<C_BaseEntity*> starts;
    std::vector<C_BaseEntity*> ends;
};

class EntityPhysicsTest : public CollisionWorld {
protected:
    void SetUp() override {
        CollisionWorld::SetUp();
        BindEngineInterfaces(m_engine);
        // This must follow BindEngineInterfaces, which points the partition at the engine's own.
        // The collision fixture's partition is the one wanted here.
        g_pSpatialPartition = &m_partition;
        g_pEngineTrace = &m_engine.trace;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        m_engine.trace.AttachEntityList(&ClientEntityList());
        m_engine.globals.interval_per_tick = kTick;
        m_engine.globals.frametime = kTick;
        m_engine.globals.tickcount = 100;
        // Time and tick count have to agree, since thinks are scheduled by time but stored by
        // tick. 100 ticks of 0.015 s give 1.5 s.
        m_engine.globals.curtime = 100 * kTick;
        ASSERT_TRUE(DataObjectAccessSystem().Init());
    }
    void TearDown() override {
        // Entities go first, while the engine pointers and the data object system they may need
        // are still in place. Only then do the link counts below mean anything: a count above zero
        // is a link that outlived its entities.
        for (auto& e : m_movers) e.reset();
        m_entities.clear();
        EXPECT_EQ(C_BaseEntity::TouchLinkCount(), 0);
        EXPECT_EQ(C_BaseEntity::GroundLinkCount(), 0);
        DataObjectAccessSystem().Shutdown();
        m_engine.trace.AttachEntityList(nullptr);
        g_pEngineTrace = nullptr;
        g_pEngineSound = nullptr;
        g_pSoundEmitter = nullptr;
        UnbindEngineInterfaces();
        CollisionWorld::TearDown();
    }

    Mover& MakeMover(int32_t index, const Vector& origin, const Vector& mins = Vector(-2, -2, -2),
                     const Vector& maxs = Vector(2, 2, 2)) {
        // Each mover lives in its own allocation, so the references handed out stay valid when the
        // vector grows.
        m_movers.push_back(std::make_unique<Mover>());
        Mover& m = *m_movers.back();
        m.clock = &m_engine.engineClient;
        m.Enter(index);
        m.SetPose(origin, QAngle());
        m.Collision().SetSolidKind(SOLID_KIND_AXIS_BOX);
        m.Collision().SetCollisionBox(mins, maxs);
        return m;
    }
    void NextTick() {
        // Both values move together. Advancing only the time would leave the entity already
        // simulated for this tick.
        ++m_engine.globals.tickcount;
        m_engine.globals.curtime += kTick;
    }
    int32_t Played(const char* name) const {
        int32_t n = 0;
        for (const host::EmittedSound& sound : m_engine.engineSound.Emitted())
            if (sound.sample.find(name) != std::string::npos) ++n;
        return n;
    }

    host::FakeEngine m_engine;
    std::vector<std::unique_ptr<Mover>> m_movers;
};

// ---------------------------------------------------------------------------
// Simulation and thinking

TEST_F(EntityPhysicsTest, SecondSimulateInOneTickDoesNothing) {
    Mover& m = MakeMover(3, Vector(0, 0, 100));
    m.SetMovementKind(4);  // flies in a straight line
    m.SetWorldVelocity(Vector(100, 0, 0));
    // This sets the function alone. The next call sets the time, and the think is due at once
    // because that time is now.
    m.ScheduleContextThink(static_cast<EntityThinkFn>(&Mover::MainThink));
    m.ScheduleThink(m_engine.globals.curtime);

    m.PhysicsSimulate();
    EXPECT_EQ(m.mainThinks, 1);
    EXPECT_FLOAT_EQ(m.GetWorldPosition().x, 1.5f);
    // A think is due again, so the unchanged count below shows that the second call was turned
    // away and did not merely lack work.
    m.ScheduleThink(m_engine.globals.curtime);
    m.PhysicsSimulate();
    EXPECT_EQ(m.mainThinks, 1);
    EXPECT_FLOAT_EQ(m.GetWorldPosition().x, 1.5f);

    NextTick();
    // The think scheduled during the last tick is overdue by now and runs, and the entity moves
    // another 1.5 units to 3.0.
    m.PhysicsSimulate();
    EXPECT_EQ(m.mainThinks, 2);
    EXPECT_FLOAT_EQ(m.GetWorldPosition().x, 3.0f);
    // A think runs once: it is cleared as it runs and its last tick recorded.
    EXPECT_EQ(m.GetThinkTick(-1), -1);
}

TEST_F(EntityPhysicsTest, ThinkThatMarksForDeletionStopsTheRemainingContexts) {
    Mover& m = MakeMover(3, Vector());
    m.ScheduleContextThink(static_cast<EntityThinkFn>(&Mover::MainThink));
    m.ScheduleThink(m_engine.globals.curtime);
    m.ScheduleContextThink(static_cast<EntityThinkFn>(&Mover::ContextThink), m_engine.globals.curtime,
                           "later");
    m.killInMain = true;

    // False tells the caller that the entity is going away and must not be simulated further. The
    // context is due as well, so its zero count shows that the loop stopped after the main think.
    EXPECT_FALSE(m.RunThinks(C_BaseEntity::THINK_ALL));
    EXPECT_EQ(m.mainThinks, 1);
    EXPECT_EQ(m.contextThinks, 0);

    // Without the deletion the context runs; kinds pick main, contexts or both.
    m.m_iEFlags &= ~EFL_KILLME;
    m.killInMain = false;
    EXPECT_TRUE(m.RunThinks(C_BaseEntity::THINK_MAIN_ONLY));
    EXPECT_EQ(m.contextThinks, 0);
    // The context is still due from its first scheduling, because the earlier run stopped before
    // reaching it.
    EXPECT_TRUE(m.RunThinks(C_BaseEntity::THINK_ALL_BUT_MAIN));
    EXPECT_EQ(m.contextThinks, 1);
    // A think not yet due waits.
    m.ScheduleThink(m_engine.globals.curtime + 1.0f, "later");
    EXPECT_TRUE(m.RunThinks(C_BaseEntity::THINK_ALL));
    EXPECT_EQ(m.contextThinks, 1);
}

TEST_F(EntityPhysicsTest, ThinkLimitTimesOnlyWhenSetAndWarnsOnceOverIt) {
    struct Case {
        const char* limit;
        float cost;
        int lines;
    } cases[] = {{"0", 0.012f, 0}, {"10", 0.012f, 1}, {"10", 0.008f, 0}};
    Mover& m = MakeMover(3, Vector());
    m.ScheduleContextThink(static_cast<EntityThinkFn>(&Mover::MainThink));
    // The cost is measured as a difference of engine times, so any start value will do.
    m_engine.engineClient.SetTime(50.0f);
    for (const Case& c : cases) {
        // The limit is in milliseconds and the cost in seconds. A cost of 0.012 s is 12 ms: over a
        // limit of 10 it gives one line, while a limit of 0 turns the timing off. A cost of 8 ms
        // stays under the limit.
        think_limit.SetString(c.limit);
        m.thinkCost = c.cost;
        // A think is cleared as it runs, so each case has to schedule it again.
        m.ScheduleThink(m_engine.globals.curtime);
        SpewCapture spew;
        EXPECT_TRUE(m.RunThinks(C_BaseEntity::THINK_ALL));
        const std::string text = spew.Text(SpewType::Message);
        EXPECT_EQ(spew.Count(SpewType::Message), c.lines) << c.limit << " " << c.cost << ": " << text;
        if (c.lines) {
            EXPECT_NE(text.find("thinking for 12."), std::string::npos) << text;
            // Searching backwards from position 0 can match only at the start, so this checks the
            // prefix.
            EXPECT_EQ(text.rfind("CLIENT:  ", 0), 0u) << text;
        }
    }
    // The variable is shared by the whole test program, so the test leaves 10 behind whatever its
    // last case set.
    think_limit.SetString("10");
}

TEST_F(EntityPhysicsTest, BadMoveTypeWarnsAndLeavesTheEntityInPlace) {
    Mover& m = MakeMover(3, Vector(5, 0, 0));
    m.SetMovementKind(9);
    // With a working move type this speed would carry it from 5 to 6.5, so staying at 5 is a real
    // result.
    m.SetWorldVelocity(Vector(100, 0, 0));
    SpewCapture spew;
    m.PhysicsSimulate();
    EXPECT_NE(spew.Text(SpewType::Warning).find("bad movetype 9"), std::string::npos);
    EXPECT_EQ(m.GetWorldPosition(), Vector(5, 0, 0));
}

TEST_F(EntityPhysicsTest, CustomMovementTakesWhatTheHookLeavesAndStopsAtWalls) {
    MakeMover(2, Vector(10, 0, 0), Vector(-1, -10, -10), Vector(1, 10, 10));  // a wall at x 9..11
    Mover& m = MakeMover(3, Vector(0, 0, 0));
    m.SetMovementKind(11);
    m.customStep = Vector(3, 0, 0);
    m.PhysicsSimulate();
    // Exactly the hook's step. The velocity of 7 it also returned is stored but not added to the
    // position in the same tick.
    EXPECT_EQ(m.GetWorldPosition(), Vector(3, 0, 0));
    EXPECT_EQ(m.GetParentRelativeVelocity(), Vector(7, 0, 0));
    EXPECT_FLOAT_EQ(m.GetWorldRotation().y, 10.0f);

    // Another 6 would carry the box's side from 5 to 11, through the wall at 9.
    m.customStep = Vector(6, 0, 0);
    NextTick();
    m.PhysicsSimulate();
    // The box reaches 2 units ahead of its centre, so touching the wall at 9 puts the centre at 7.
    // The sweep stops slightly short of that, hence the range from 6.9 to 7.
    EXPECT_LT(m.GetWorldPosition().x, 7.0f);
    EXPECT_GT(m.GetWorldPosition().x, 6.9f);
}

TEST_F(EntityPhysicsTest, BaseVelocityJoinsOnceAndGravityMovesByTheMeanSpeed) {
    Mover& carried = MakeMover(3, Vector());
    carried.SetMovementKind(7);  // thinks only
    carried.SetBaseVelocity(Vector(10, 0, 0));
    carried.PhysicsSimulate();
    // Base velocity is added with half a tick's extra share: 10 * (1 + 0.0075) = 10.075. It is
    // then cleared, so it cannot be added again.
    EXPECT_FLOAT_EQ(carried.GetWorldVelocity().x, 10.0f * (1.0f + kTick * 0.5f));
    EXPECT_EQ(carried.GetBaseVelocity(), Vector());

    // Already applied this tick: kept for later, the mark cleared.
    carried.SetBaseVelocity(Vector(10, 0, 0));
    // This bit says that the base velocity has already been used. Simulation then leaves both
    // velocities alone and drops only the bit.
    carried.m_fFlags |= 0x800000;
    NextTick();
    carried.PhysicsSimulate();
    EXPECT_FLOAT_EQ(carried.GetWorldVelocity().x, 10.0f * (1.0f + kTick * 0.5f));
    EXPECT_EQ(carried.GetBaseVelocity(), Vector(10, 0, 0));
    EXPECT_FALSE(carried.m_fFlags & 0x800000);

    sv_gravity.SetString("800");
    Mover& faller = MakeMover(4, Vector(0, 0, 100));
    faller.SetMovementKind(5);
    faller.m_flGravity = 0.5f;
    faller.PhysicsSimulate();
    // Half of gravity 800 over one tick is 400 * 0.015 = 6 units/s downwards.
    EXPECT_FLOAT_EQ(faller.GetWorldVelocity().z, -0.5f * 800.0f * kTick);
    // The speed goes from 0 to -6 within the tick, so the move uses the mean of -3: 3 * 0.015 =
    // 0.045 units, from 100 to 99.955. Using the final speed would double the fall.
    EXPECT_FLOAT_EQ(faller.GetWorldPosition().z, 100.0f - 0.5f * 0.5f * 800.0f * kTick * kTick);
    // Without gravity (flag 0x400) it keeps its speed.
    faller.m_fFlags |= 0x400;
    NextTick();
    faller.PhysicsSimulate();
    // The speed stays at the -6 gained in the first tick. The flag stops the pull but does not
    // clear the velocity.
    EXPECT_FLOAT_EQ(faller.GetWorldVelocity().z, -0.5f * 800.0f * kTick);
}

// ---------------------------------------------------------------------------
// Velocity, clipping

TEST_F(EntityPhysicsTest, SanitiseClampsToMaxVelocityAndZeroesNonFiniteWithAMessage) {
    Mover& m = MakeMover(3, Vector());
    sv_maxvelocity.SetString("1500");
    m.SetWorldVelocity(Vector(2000, -2000, 10));
    m.SanitiseVelocity();
    // Each component is clamped on its own, not the length, so the direction of a fast velocity
    // can change.
    EXPECT_EQ(m.GetWorldVelocity(), Vector(1500, -1500, 10));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    m.SetWorldVelocity(Vector(nan, inf, 20));
    SpewCapture spew;
    m.SanitiseVelocity();
    // Only the bad components become zero and the finite 20 survives. Each bad component reports
    // itself, which makes two messages.
    EXPECT_EQ(m.GetWorldVelocity(), Vector(0, 0, 20));
    EXPECT_EQ(spew.Count(SpewType::Message), 2);
    EXPECT_EQ(spew.Lines()[0].text.rfind("Got a NaN velocity on ", 0), 0u);
}

TEST(EntityPhysicsClip, ClipVelocityToPlane) {
    struct Case {
        Vector in, normal;
        float overbounce;
        Vector out;
        int32_t blocked;
    } cases[] = {
        {Vector(100, 0, -50), Vector(0, 0, 1), 1.0f, Vector(100, 0, 0), 1},
        {Vector(100, 0, -50), Vector(1, 0, 0), 1.0f, Vector(0, 0, -50), 2},
        {Vector(0, 0, -50), Vector(0, 0, 1), 2.0f, Vector(0, 0, 50), 1},
        {Vector(10, 0.05f, -10), Vector(0, 0, -1), 1.0f, Vector(10, 0, 0), 0},  // small parts snap to 0
    };
    for (const Case& c : cases) {
        Vector out;
        // The result is in - normal * (dot(in, normal) * overbounce). In the third case the dot is
        // -50 and the overbounce 2, so z becomes -50 + 100 = 50. The return value is 1 for a plane
        // facing up, 2 for an upright one and 0 for one facing down.
        EXPECT_EQ(C_BaseEntity::ClipVelocityToPlane(c.in, c.normal, out, c.overbounce), c.blocked);
        EXPECT_EQ(out, c.out);
    }
}

// ---------------------------------------------------------------------------
// Bounces and water

TEST_F(EntityPhysicsTest, SlowReboundOnAStandableFloorComesToRestStandingOnIt) {
    // The top of the floor lies at z 0. A mover at 2.5 has its underside at 0.5, so falling faster
    // than about 33 units/s reaches the floor within a tick.
    Mover& floor = MakeMover(2, Vector(0, 0, -10), Vector(-100, -100, -10), Vector(100, 100, 10));
    Mover& ball = MakeMover(3, Vector(0, 0, 2.5f));
    ball.SetMovementKind(4, 1);  // flies, bounces
    ball.m_flElasticity = 0.5f;
    // It falls 0.75 units, enough to cross the 0.5 gap. Half of 50 is left after the bounce, too
    // slow to leave the floor again.
    ball.SetWorldVelocity(Vector(0, 0, -50));

    ball.PhysicsSimulate();
    EXPECT_EQ(ball.GetStandingOn(), &floor);
    EXPECT_TRUE(ball.m_fFlags & 0x1);
    EXPECT_EQ(ball.GetWorldVelocity(), Vector());
    EXPECT_EQ(C_BaseEntity::GroundLinkCount(), 1);
    // Both heard the impact.
    EXPECT_EQ(C_BaseEntity::TouchLinkCount(), 2);

    // A slider stops on the floor at once: the clip leaves nothing downwards.
    Mover& slider = MakeMover(5, Vector(-50, 0, 2.5f));
    slider.SetMovementKind(4, 0);
    slider.SetWorldVelocity(Vector(0, 0, -60));
    slider.PhysicsSimulate();
    EXPECT_EQ(slider.GetStandingOn(), &floor);
    EXPECT_EQ(slider.GetWorldVelocity(), Vector());

    // A fast one bounces back up instead.
    Mover& fast = MakeMover(4, Vector(50, 0, 2.5f));
    fast.SetMovementKind(4, 1);
    fast.m_flElasticity = 0.5f;
    // Half of 400 is still a fast rebound, so it stays off the ground and keeps moving up.
    fast.SetWorldVelocity(Vector(0, 0, -400));
    fast.PhysicsSimulate();
    EXPECT_EQ(fast.GetStandingOn(), nullptr);
    EXPECT_GT(fast.GetWorldVelocity().z, 0.0f);
}

TEST_F(EntityPhysicsTest, EnteringWaterHalvesOnlyVerticalSpeedAndPlaysOnce) {
    m_engine.trace.AddVolume(Vector(-100, -100, -100), Vector(100, 100, 0), host::TraceWorld::kContentsWater);
    Mover& m = MakeMover(3, Vector(0, 0, 5));
    m.SetMovementKind(4);
    m.SetWorldVelocity(Vector(100, 0, -400));

    m.PhysicsSimulate();  // 6 units down: into the water
    // Only z is halved, from -400 to -200. The sideways 100 is kept.
    EXPECT_EQ(m.GetWorldVelocity(), Vector(100, 0, -200));
    EXPECT_EQ(Played("BaseEntity.EnterWater"), 1);
    EXPECT_GE(m.m_nWaterLevel, 1);

    NextTick();
    // It sinks 3 more units, from -1 to -4. It was in water already, so there is neither a second
    // halving nor a second sound.
    m.PhysicsSimulate();
    EXPECT_EQ(m.GetWorldVelocity(), Vector(100, 0, -200));
    EXPECT_EQ(Played("BaseEntity.EnterWater"), 1);

    // Fast enough to lift the whole box above the surface at z 0 in one tick.
    m.SetWorldVelocity(Vector(0, 0, 2000));
    NextTick();
    m.PhysicsSimulate();
    EXPECT_EQ(m.m_nWaterLevel, 0);
    EXPECT_EQ(Played("BaseEntity.ExitWater"), 1);
}

TEST_F(EntityPhysicsTest, WaterLevelByDepth) {
    m_engine.trace.AddVolume(Vector(-100, -100, -100), Vector(100, 100, 0), host::TraceWorld::kContentsWater);
    struct Case {
        Vector origin, mins, maxs;
        uint8_t level;
    } cases[] = {
        {Vector(0, 0, -10), Vector(), Vector(), 3},                  // a point
        {Vector(0, 0, 10), Vector(-2, -2, 0), Vector(2, 2, 4), 0},   // above
        {Vector(0, 0, -2), Vector(-2, -2, 0), Vector(2, 2, 10), 1},  // feet
        {Vector(0, 0, -8), Vector(-2, -2, 0), Vector(2, 2, 10), 2},  // centre under, eyes above
    };
    for (const Case& c : cases) {
        // The water surface is at z 0. The box at -2 has its centre at 3 and is only wet at the
        // feet. The one at -8 has its centre at -3 but its eyes at 1, so it gets level 2.
        Mover& m = MakeMover(-1, c.origin, c.mins, c.maxs);
        m.m_vecViewOffset = Vector(0, 0, 9);
        m.RefreshWaterLevel();
        EXPECT_EQ(m.m_nWaterLevel, c.level) << c.origin.z;
        // The water type is checked only for cases that are in water.
        if (c.level) {
            EXPECT_EQ(m.GetWaterType(), host::TraceWorld::kContentsWater);
        }
    }
}

// ---------------------------------------------------------------------------
// Touch and ground links

TEST_F(EntityPhysicsTest, TouchingOneEntityTwiceKeepsOneLinkAndStartsOnce) {
    Mover& a = MakeMover(3, Vector());
    Mover& b = MakeMover(4, Vector(3, 0, 0));
    a.m_TouchFunc = static_cast<EntityTouchFn>(&Mover::TouchCounter);
    touchlink_t* first = a.MarkTouching(&b);
    ASSERT_NE(first, nullptr);
    // The second call finds the existing link and returns it. The touch function runs again, but
    // the begin event does not.
    EXPECT_EQ(a.MarkTouching(&b), first);
    EXPECT_EQ(C_BaseEntity::TouchLinkCount(), 1);
    EXPECT_EQ(a.starts.size(), 1u);
    EXPECT_EQ(a.touches, 2);
    EXPECT_TRUE(a.HasTouchLinks());

    // Self and never-touching entities make no link.
    EXPECT_EQ(a.MarkTouching(&a), nullptr);
    // The flag is set on the entity doing the touching; b refuses although a is willing.
    b.m_fFlags |= 0x400000;
    EXPECT_EQ(b.MarkTouching(&a), nullptr);
    EXPECT_EQ(C_BaseEntity::TouchLinkCount(), 1);

    // An untouch check without a renewed touch ends it.
    a.SetUntouchPending(true);
    EXPECT_TRUE(a.NeedsTouchCheck());
    // The link was not renewed since the check was requested, so it is freed and the end event
    // sent. The pending mark is cleared as well, or the entity would be checked again for nothing.
    a.CheckUntouch();
    EXPECT_EQ(a.ends.size(), 1u);
    EXPECT_EQ(C_BaseEntity::TouchLinkCount(), 0);
    EXPECT_FALSE(a.HasTouchLinks());
    EXPECT_FALSE(a.NeedsTouchCheck());
}

TEST_F(EntityPhysicsTest, RemovalReleasesTheOtherSidesLinks) {
    Mover& a = MakeMover(3, Vector());
    Mover& b = MakeMover(4, Vector(3, 0, 0));
    TraceResult trace;
    a.ImpactBoth(&b, trace);
    EXPECT_EQ(C_BaseEntity::TouchLinkCount(), 2);
    b.SetStandingOn(&a);
    EXPECT_EQ(C_BaseEntity::GroundLinkCount(), 1);

    // Slot 0 is a, the first mover made. The reference to it is dead from here on, so the checks
    // below use b and the pool counts only.
    m_movers[0].reset();  // a goes
    EXPECT_EQ(C_BaseEntity::TouchLinkCount(), 0);
    EXPECT_EQ(C_BaseEntity::GroundLinkCount(), 0);
    // Freeing a's links also ends b's side of the touch. Only the number of events is checked,
    // because the recorded pointer no longer leads to an entity.
    ASSERT_EQ(b.ends.size(), 1u);
    // The stale ground clears the on-ground flag at the next simulation.
    b.SetMovementKind(4);
    // Removing the ground frees the link but leaves b's flag set until b is next simulated.
    b.PhysicsSimulate();
    EXPECT_FALSE(b.m_fFlags & 0x1);
}

TEST_F(EntityPhysicsTest, TouchLinkPoolRefusesThe1025thWithItsMessage) {
    Mover& hub = MakeMover(3, Vector());
    std::vector<Mover*> others;
    // One mover more than the pool has links, so the last one has to be refused.
    for (int32_t i = 0; i < C_BaseEntity::kTouchLinkPoolSize + 1; ++i)
        others.push_back(&MakeMover(-1, Vector(0, 0, static_cast<float>(i) * 10.0f)));
    for (int32_t i = 0; i < C_BaseEntity::kTouchLinkPoolSize; ++i)
        ASSERT_NE(hub.MarkTouching(others[i]), nullptr);
    SpewCapture spew;
    // A full pool gives null and a developer message, so callers must cope with having no link.
    // The count below shows that the refusal changed nothing.
    EXPECT_EQ(hub.MarkTouching(others.back()), nullptr);
    EXPECT_EQ(spew.Text(SpewType::DevMessage), "AllocTouchLink: failed to allocate touchlink_t.\n");
    EXPECT_EQ(C_BaseEntity::TouchLinkCount(), C_BaseEntity::kTouchLinkPoolSize);
    // Teardown would do this too, but here one call has to empty a full pool.
    C_BaseEntity::ReleaseAllTouches(&hub);
    EXPECT_EQ(C_BaseEntity::TouchLinkCount(), 0);
}

TEST_F(EntityPhysicsTest, StandingOnKeepsOneGroundLinkAndTheFlag) {
    Mover& ground = MakeMover(2, Vector());
    Mover& other = MakeMover(5, Vector());
    Mover& m = MakeMover(3, Vector(0, 0, 4));
    m.SetStandingOn(&ground);
    // Standing on the same ground again must not take a second link from the pool.
    m.SetStandingOn(&ground);
    EXPECT_EQ(C_BaseEntity::GroundLinkCount(), 1);
    EXPECT_EQ(m.GetStandingOn(), &ground);
    EXPECT_TRUE(m.m_fFlags & 0x1);
    // Asking for a pair that is already linked returns its link, so both calls give the same
    // pointer. An entity cannot be its own ground.
    EXPECT_EQ(C_BaseEntity::AllocGroundLink(&ground, &m), C_BaseEntity::AllocGroundLink(&ground, &m));
    EXPECT_EQ(C_BaseEntity::AllocGroundLink(&ground, &ground), nullptr);

    // The old ground's link is released as the new one is made, so the count stays at 1 and the
    // 0x1 state bit passes from one ground to the other.
    m.SetStandingOn(&other);
    EXPECT_EQ(C_BaseEntity::GroundLinkCount(), 1);
    EXPECT_EQ(ground.m_TouchLinkState & 0x1, 0);
    EXPECT_EQ(other.m_TouchLinkState & 0x1, 0x1);
    // Leaving the ground has to undo the flag, the link and the handle together. If one were left,
    // the entity would be half standing.
    m.SetStandingOn(nullptr);
    EXPECT_FALSE(m.m_fFlags & 0x1);
    EXPECT_EQ(C_BaseEntity::GroundLinkCount(), 0);
    EXPECT_FALSE(m.m_hGroundEntity.IsValid());
}

}  // namespace
}  // namespace qmtest
