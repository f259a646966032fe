// Thinking and the entity's physics object: think ticks, named contexts and
// the no-think bit, the run hooks and a tick-ordered run over the records,
// the client think, and physics objects made, replaced, released, listed and
// read back in the host's physics environment.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "collisiontestenv.h"
#include "engine/physics.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "frame/clientsystems.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "host/fakephysics.h"
#include "host/modeltable.h"
#include "support/testsupport.h"

namespace qmtest {
namespace {

// The expected ticks below are worked out from this interval: 0.3 s / 0.015 is tick 20, 0.6 s is
// 40 and 1.5 s is 100. Changing it means recomputing those numbers.
constexpr float kTick = 0.015f;  // the engine's tick interval

// A world with a tick interval, the host's physics module and model table
// bound as the engine's, and the client physics environment set.
class ThinkWorld : public CollisionWorld {
protected:
    // The old pointers are saved before they are overwritten, so that TearDown can put them back.
    // The base fixture is set up first and taken down before the pointers are restored.
    void SetUp() override {
        CollisionWorld::SetUp();
        m_previousGlobals = g_pGlobals;
        m_previousModelInfo = g_pModelInfo;
        m_previousCollision = g_pPhysicsCollision;
        m_globals.interval_per_tick = kTick;
        g_pGlobals = &m_globals;
        g_pModelInfo = &m_models;
        g_pPhysicsCollision = &m_collision;
        // The downcast holds because m_physics is the host's fake module. The tests need the
        // fake's own type for its object list and its count of rejected destroys.
        m_environment = static_cast<host::FakePhysicsEnvironment*>(m_physics.CreateEnvironment());
        ClientPhysics().environment = m_environment;
    }
    // The physics environment must still be bound while the entities release their objects. The
    // saved pointers come back last, so the engine's globals don't go on pointing at members of a
    // fixture that is about to be destroyed.
    void TearDown() override {
        // Entities go first: their objects belong to the environment.
        for (auto& e : m_entities) e->DravixReleaseObject();
        CollisionWorld::TearDown();
        ClientPhysics().environment = nullptr;
        g_pPhysicsCollision = m_previousCollision;
        g_pModelInfo = m_previousModelInfo;
        g_pGlobals = m_previousGlobals;
    }

    // Compares addresses and never dereferences the argument, so a test may ask about an object
    // that has already been destroyed.
    bool InEnvironment(IPhysicsObject* object) const {
        for (int i = 0; i < m_environment->ObjectCount(); ++i)
            if (m_environment->Object(i) == object) return true;
        return false;
    }

    EngineGlobals m_globals{};
    EngineGlobals* m_previousGlobals = nullptr;
    IVModelInfoClient* m_previousModelInfo = nullptr;
    IPhysicsCollision* m_previousCollision = nullptr;
    host::ModelTable m_models;
    host::FakePhysicsCollision m_collision;
    host::FakePhysics m_physics;
    host::FakePhysicsEnvironment* m_environment = nullptr;
};

// ---------------------------------------------------------------------------
// Ticks, contexts and the no-think bit

TEST_F(ThinkWorld, TimesBecomeTicksRoundedToTheNearestAndNeverBecomesMinusOne) {
    // The two middle times sit on either side of half a tick: 0.007 / 0.015 is about 0.47 and
    // rounds to 0, while 0.008 / 0.015 is about 0.53 and rounds to 1. Truncation would give 0 for
    // both.
    struct Case {
        float time;
        int32_t tick;
    } cases[] = {
        {THINK_NEVER, -1}, {0.0f, 0}, {0.007f, 0}, {0.008f, 1}, {0.3f, 20}, {1.5f, 100}, {90.0f, 6000},
    };
    for (const Case& c : cases) EXPECT_EQ(C_BaseEntity::TimeToThinkTick(c.time), c.tick) << c.time;

    // Without a tick interval the answer stays a defined integer.
    m_globals.interval_per_tick = 0.0f;
    // Plain division by the zero interval would give infinity here and NaN for a time of 0, and
    // converting either to an integer is undefined in C++. The expected results are the largest
    // tick and 0.
    EXPECT_EQ(C_BaseEntity::TimeToThinkTick(1.0f), INT32_MAX);
    EXPECT_EQ(C_BaseEntity::TimeToThinkTick(0.0f), 0);
}

TEST_F(ThinkWorld, MainThinkScheduledAndUnscheduledKeepsTheNoThinkBit) {
    CollisionEntity& e = Make(-1);
    // Starting with no flags shows that scheduling "never" sets the no-think bit itself, rather
    // than finding it already set.
    e.m_iEFlags = 0;

    e.ScheduleThink(THINK_NEVER);
    EXPECT_EQ(e.m_nNextThinkTick, -1);
    EXPECT_EQ(e.GetScheduledThinkTick(), -1);
    EXPECT_NE(e.m_iEFlags & EFL_NO_THINK_SCHEDULED, 0);

    e.ScheduleThink(0.3f);
    EXPECT_EQ(e.m_nNextThinkTick, 20);
    EXPECT_EQ(e.m_iEFlags & EFL_NO_THINK_SCHEDULED, 0);

    // A context still due keeps the bit clear when the main think stops.
    e.ScheduleThink(0.6f, "Blink");
    // The bit speaks for the whole entity. The main think goes to -1, but "Blink" is still due at
    // tick 40, so the bit must stay clear until that context is unscheduled too.
    e.ScheduleThink(THINK_NEVER);
    EXPECT_EQ(e.m_iEFlags & EFL_NO_THINK_SCHEDULED, 0);
    EXPECT_TRUE(e.HasScheduledThink());
    e.ScheduleThink(THINK_NEVER, "Blink");
    EXPECT_FALSE(e.HasScheduledThink());
    EXPECT_NE(e.m_iEFlags & EFL_NO_THINK_SCHEDULED, 0);
}

TEST_F(ThinkWorld, ContextNamesMatchOverTheirFirst32CharactersWithCaseCounting) {
    CollisionEntity& e = Make(-1);
    // The part up to "chr" is exactly 32 characters long, so "_first" lies beyond what the name
    // comparison looks at.
    const char* longName = "a_context_name_of_exactly_32_chr_first";
    e.ScheduleThink(0.3f, longName);
    ASSERT_EQ(e.m_ThinkContexts.Count(), 1);
    // The new context starts with no function and last tick 0; its name is
    // the pooled copy.
    EXPECT_EQ(e.m_ThinkContexts[0].function, nullptr);
    EXPECT_EQ(e.m_ThinkContexts[0].lastThinkTick, 0);
    // Compares pointers, not text: the context must hold the pool's copy, which doesn't depend on
    // how long the caller's string lives.
    EXPECT_EQ(e.m_ThinkContexts[0].name, GameStrings_Intern(longName));

    // Only the 33rd character on differs: the same context.
    e.ScheduleThink(0.6f, "a_context_name_of_exactly_32_chr_second");
    EXPECT_EQ(e.m_ThinkContexts.Count(), 1);
    // Reading through the first name gives tick 40 from the second call (0.6 / 0.015), not the
    // original 20, so both names reached one context.
    EXPECT_EQ(e.GetScheduledThinkTick(longName), 40);
    EXPECT_EQ(e.FindThinkContext("a_context_name_of_exactly_32_chr"), 0);

    // The 32nd character differs: another context.
    e.ScheduleThink(0.9f, "a_context_name_of_exactly_32_chX");
    EXPECT_EQ(e.m_ThinkContexts.Count(), 2);
    EXPECT_EQ(e.GetScheduledThinkTick("a_context_name_of_exactly_32_chX"), 60);
    // An unknown name answers -1, the same value as a think that is never due. A caller that must
    // tell the two apart has to use FindThinkContext, which gives -1 only for a missing context.
    EXPECT_EQ(e.GetScheduledThinkTick("unknown"), -1);
    EXPECT_EQ(e.FindThinkContext("A_context_name_of_exactly_32_chr"), -1);
}

TEST_F(ThinkWorld, ANameDifferingOnlyInCaseReusesTheContextThePoolGivesItsName) {
    CollisionEntity& e = Make(-1);
    e.ScheduleThink(0.3f, "Fade");
    // The pool hands "fade" the copy "Fade": scheduling it again and again
    // must not add a context each time.
    for (int i = 0; i < 5; ++i) e.ScheduleThink(0.6f, "fade");
    // Six calls with two spellings leave one context. Its tick is 40 from the last 0.6 s call, so
    // the repeats updated the entry that "Fade" made at tick 20.
    ASSERT_EQ(e.m_ThinkContexts.Count(), 1);
    EXPECT_EQ(e.GetScheduledThinkTick("Fade"), 40);

    // An empty name is pooled as null and still found again.
    e.ScheduleThink(0.9f, "");
    e.ScheduleThink(1.5f, "");
    ASSERT_EQ(e.m_ThinkContexts.Count(), 2);
    EXPECT_EQ(e.m_ThinkContexts[1].name, nullptr);
    // The second call moved the same context from tick 60 (0.9 s) to tick 100 (1.5 s) instead of
    // adding a third entry.
    EXPECT_EQ(e.GetScheduledThinkTick(""), 100);
}

TEST_F(ThinkWorld, ByIndexFormsReachTheMainThinkAndTheContexts) {
    CollisionEntity& e = Make(-1);
    const int32_t context = e.RegisterThinkContext("Spin");
    ASSERT_EQ(context, 0);
    // A context that is registered but not yet scheduled has tick 0, not the -1 that means never.
    EXPECT_EQ(e.GetThinkTick(context), 0);

    // Index -1 stands for the main think and indexes from 0 for the contexts. The four times give
    // four different ticks (20, 40, 10 and 30), so a value written to the wrong field or the wrong
    // think shows up.
    e.SetNextThinkByIndex(-1, 0.3f);
    e.SetNextThinkByIndex(context, 0.6f);
    e.SetLastThinkByIndex(-1, 0.15f);
    e.SetLastThinkByIndex(context, 0.45f);
    EXPECT_EQ(e.GetThinkTick(-1), 20);
    EXPECT_EQ(e.GetThinkTick(context), 40);
    EXPECT_EQ(e.m_PrevThinkTick, 10);
    EXPECT_EQ(e.m_ThinkContexts[context].lastThinkTick, 30);

    e.SetNextThinkByIndex(-1, THINK_NEVER);
    EXPECT_EQ(e.m_iEFlags & EFL_NO_THINK_SCHEDULED, 0);  // "Spin" is still due
    e.SetNextThinkByIndex(context, THINK_NEVER);
    EXPECT_NE(e.m_iEFlags & EFL_NO_THINK_SCHEDULED, 0);

    // An index naming no context changes nothing and answers never.
    e.SetNextThinkByIndex(7, 0.3f);
    e.SetLastThinkByIndex(7, 0.3f);
    // The lookups fail on both sides of the valid range: 7 is past the one context at index 0, and
    // -2 is just below the -1 that names the main think.
    EXPECT_EQ(e.GetThinkTick(7), -1);
    EXPECT_EQ(e.GetThinkTick(-2), -1);
    // The ignored call at index 7 asked for a real time, 0.3 s. Had it been treated as a schedule,
    // it would have cleared this bit.
    EXPECT_NE(e.m_iEFlags & EFL_NO_THINK_SCHEDULED, 0);
}

// ---------------------------------------------------------------------------
// Think functions and the run hooks

// Thinks of a subclass, reached through the entity base's member pointers.
class ThinkingEntity : public CollisionEntity {
public:
    // Each think logs its name with the current tick, so comparing the log checks both the order
    // and the time of the runs.
    void MainThink() { log.push_back("main@" + std::to_string(m_Tick)); }
    void BlinkThink() { log.push_back("blink@" + std::to_string(m_Tick)); }
    void SpinThink() { log.push_back("spin@" + std::to_string(m_Tick)); }
    void Touched(C_BaseEntity* other) { touchedBy.push_back(other); }

    std::vector<std::string> log;
    std::vector<C_BaseEntity*> touchedBy;
    // Set by RunTicks before it calls any think of that tick; the thinks only read it.
    int32_t m_Tick = 0;
};

// A pointer to a derived class's member may be cast to the base's member pointer type, but calling
// through it is defined only on an object that really has that member. Use the result on entities
// from MakeThinker, not on those from Make.
template <typename F>
EntityThinkFn Think(F function) {
    return static_cast<EntityThinkFn>(function);
}

// What the tick-based think simulation does with the records: at each tick,
// every think due then, the main think first, each marked as run.
void RunTicks(ThinkingEntity& e, int32_t first, int32_t last) {
    // Both ends are included. Due means equal to the tick, so a think scheduled before `first` is
    // passed over, and one left at -1 never matches when the run starts at 0 or later.
    for (int32_t tick = first; tick <= last; ++tick) {
        e.m_Tick = tick;
        if (e.GetThinkTick(-1) == tick) {
            // The last-think setter takes seconds, so the tick is turned back into a time: 20 *
            // 0.015 is 0.3, which rounds to tick 20 again. It is recorded before the call, so the
            // think already sees the current tick as its last.
            e.SetLastThinkByIndex(-1, static_cast<float>(tick) * kTick);
            e.RunThinkFunc();
        }
        // The count is read again on every pass, so a context that a think adds while running is
        // visited in the same tick. Contexts without a function are skipped, since calling through
        // a null member pointer is undefined.
        for (int32_t i = 0; i < e.m_ThinkContexts.Count(); ++i) {
            if (e.GetThinkTick(i) != tick || !e.m_ThinkContexts[i].function) continue;
            e.SetLastThinkByIndex(i, static_cast<float>(tick) * kTick);
            (e.*(e.m_ThinkContexts[i].function))();
        }
    }
}

class ThinkRunTest : public ThinkWorld {
protected:
    // The entity goes into the fixture's m_entities so that TearDown releases its physics object
    // along with the others. The cast back down is valid because back() is the element pushed on
    // the line before.
    ThinkingEntity& MakeThinker() {
        m_entities.push_back(std::make_unique<ThinkingEntity>());
        auto& e = static_cast<ThinkingEntity&>(*m_entities.back());
        e.Enter(-1);
        return e;
    }
};

TEST_F(ThinkRunTest, ThinksScheduledOutOfOrderRunInTickOrder) {
    ThinkingEntity& e = MakeThinker();

    // Without a name the call sets the main think function and returns it. The time for it is
    // given separately by ScheduleThink below.
    EXPECT_EQ(e.ScheduleContextThink(Think(&ThinkingEntity::MainThink)), Think(&ThinkingEntity::MainThink));
    EXPECT_TRUE(e.m_ThinkContexts.IsEmpty());  // no name: only the main function
    e.ScheduleThink(0.3f);                     // tick 20
    // "Spin" is added before "Blink" but is due later, at 30 against 10. The log can then be right
    // only if the ticks, not the positions in the context list, decide the order.
    e.ScheduleContextThink(Think(&ThinkingEntity::SpinThink), 0.45f, "Spin");    // tick 30
    e.ScheduleContextThink(Think(&ThinkingEntity::BlinkThink), 0.15f, "Blink");  // tick 10
    // A time of 0 replaces the function and leaves the tick alone.
    e.ScheduleContextThink(Think(&ThinkingEntity::BlinkThink), 0.0f, "Spin");
    // Puts SpinThink back after the swap above; otherwise the run would log "blink@30" in place of
    // "spin@30".
    e.ScheduleContextThink(Think(&ThinkingEntity::SpinThink), 0.0f, "Spin");
    EXPECT_EQ(e.GetScheduledThinkTick("Spin"), 30);

    RunTicks(e, 0, 40);
    EXPECT_EQ(e.log, (std::vector<std::string>{"blink@10", "main@20", "spin@30"}));
    EXPECT_EQ(e.m_PrevThinkTick, 20);
    EXPECT_EQ(e.m_ThinkContexts[e.FindThinkContext("Spin")].lastThinkTick, 30);
    // Running a think does not unschedule it. The three ticks stay stored after they have passed,
    // so the no-think bit stays clear.
    EXPECT_EQ(e.m_iEFlags & EFL_NO_THINK_SCHEDULED, 0);
}

TEST_F(ThinkRunTest, RunHooksDoNothingWithoutAFunction) {
    ThinkingEntity& e = MakeThinker();
    CollisionEntity& other = Make(-1);
    // A new entity has neither a main think nor a touch function, and both hooks must return
    // without calling anything.
    e.RunThinkFunc();
    e.RunTouchFunc(&other);
    EXPECT_TRUE(e.log.empty());
    EXPECT_TRUE(e.touchedBy.empty());

    e.m_TouchFunc = static_cast<EntityTouchFn>(&ThinkingEntity::Touched);
    e.RunTouchFunc(&other);
    EXPECT_EQ(e.touchedBy, (std::vector<C_BaseEntity*>{&other}));
}

TEST_F(ThinkWorld, ClientThinkIsScheduledInTheClientThinkListAndNeverRemovesIt) {
    CollisionEntity& e = Make(-1);
    e.ScheduleClientThink(5.0f);
    // An ASSERT, because the next line looks up the time through this slot. The list keeps that
    // time in seconds, 5.0, not in ticks.
    ASSERT_NE(e.GetThinkSlot(), INVALID_THINK_HANDLE);
    EXPECT_EQ(ClientThinkList()->GetNextThinkTime(e.GetThinkSlot()), 5.0f);
    e.ScheduleClientThink(CLIENT_THINK_NEVER);
    EXPECT_EQ(e.GetThinkSlot(), INVALID_THINK_HANDLE);
}

// ---------------------------------------------------------------------------
// The physics object

class DravixTest : public ThinkWorld {
protected:
    // An entity with a studio model of bounds (-2,-3,-4)..(2,3,4) at a pose.
    CollisionEntity& MakeModelled(const Vector& origin, const QAngle& angles) {
        CollisionEntity& e = Make(-1, origin, angles);
        // Each call adds another model entry under the same name; the entity takes the index
        // returned here, after the collision data has been attached to that entry.
        const int32_t model = m_models.AddStudio("models/crate.mdl", Vector(-2, -3, -4), Vector(2, 3, 4));
        m_models.Edit(model)->collisionData = &m_crateData;
        e.SetModelIndex(model);
        return e;
    }
    // The crate's one solid: its bounds as a box.
    CPhysCollide m_crateBox{Vector(-2, -3, -4), Vector(2, 3, 4), 0};
    // The collision data points to this array and the array to the box. All three are fixture
    // members, so they outlive the test body and TearDown, during which models may still refer to
    // them.
    CPhysCollide* m_crateSolids[1] = {&m_crateBox};
    PhysCollisionData m_crateData{1, 0, m_crateSolids, "solid { index 0 }"};
    // A loose box object of the environment that no entity holds yet.
    IPhysicsObject* LooseObject(C_BaseEntity* owner) {
        // The owner is passed on, but the entity does not hold the object yet. The test must give
        // it to DravixSetObject, so that releasing the entity's object destroys it, or destroy it
        // itself.
        return PhysModelCreateBoxUnrotated(owner, Vector(-1, -1, -1), Vector(1, 1, 1), Vector(), false);
    }
    // Valid because the objects in these tests come from the fake environment. It gives access to
    // the shadow controller and the count of filter rechecks.
    static host::FakePhysicsObject* Fake(IPhysicsObject* object) {
        return static_cast<host::FakePhysicsObject*>(object);
    }
};

TEST_F(DravixTest, InitNormalBuildsTheModelsObjectAtTheEntityAndHandsItToPhysics) {
    CollisionEntity& e = MakeModelled(Vector(10, 20, 30), QAngle(0, 90, 0));
    IPhysicsObject* object = e.DravixInitNormal(SOLID_KIND_PHYSICS, SOLIDBIT_WORLD_ALIGNED, false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(e.GetPhysicsObject(), object);
    EXPECT_TRUE(InEnvironment(object));
    // Game data is a void pointer, so the entity is converted to C_BaseEntity first: the address
    // of a base part can differ from that of the whole object.
    EXPECT_EQ(object->GetGameData(), static_cast<void*>(static_cast<C_BaseEntity*>(&e)));
    EXPECT_EQ(e.m_MoveType, MOVETYPE_VPHYSICS);
    EXPECT_EQ(e.m_MoveCollide, 0);
    EXPECT_EQ(e.Collision().GetSolidKind(), SOLID_KIND_PHYSICS);
    EXPECT_EQ(e.Collision().GetSolidBits(), SOLIDBIT_WORLD_ALIGNED);
    EXPECT_FALSE(object->IsAsleep());
    Vector origin;
    QAngle angles;
    object->GetPosition(&origin, &angles);
    ExpectVector(origin, Vector(10, 20, 30));
    EXPECT_EQ(angles.y, 90.0f);
    // The bounds are in the object's own space. If the 90 degree yaw were baked into the shape,
    // the x extent would be 3 instead of 2.
    ExpectVector(object->GetCollide()->mins, Vector(-2, -3, -4));
    ExpectVector(object->GetCollide()->maxs, Vector(2, 3, 4));

    // Building again releases the first object; solid kind 0 builds none.
    EXPECT_EQ(e.DravixInitNormal(SOLID_KIND_NONE, 0, false), nullptr);
    EXPECT_EQ(e.GetPhysicsObject(), nullptr);
    // The count shows that the first object was destroyed, not merely dropped by the entity.
    EXPECT_EQ(m_environment->ObjectCount(), 0);
    EXPECT_EQ(e.Collision().GetSolidKind(), SOLID_KIND_NONE);
}

TEST_F(DravixTest, InitNormalWithoutAnEnvironmentLeavesTheMoveTypeAlone) {
    CollisionEntity& e = MakeModelled(Vector(), QAngle());
    ClientPhysics().environment = nullptr;
    EXPECT_EQ(e.DravixInitNormal(SOLID_KIND_PHYSICS, 0, false), nullptr);
    EXPECT_EQ(e.m_MoveType, MOVETYPE_NONE);
    // Bound again before TearDown, so the teardown runs with the environment that SetUp made.
    ClientPhysics().environment = m_environment;
}

TEST_F(DravixTest, OverwritingAHeldObjectWarnsAndDestroysTheOldOne) {
    CollisionEntity& e = Make(-1);
    IPhysicsObject* first = LooseObject(&e);
    IPhysicsObject* second = LooseObject(&e);
    e.DravixSetObject(first);

    // Capturing starts after the first object is set, so the text checked below comes from the
    // replacement alone.
    SpewCapture spew;
    e.DravixSetObject(second);
    EXPECT_EQ(spew.Text(SpewType::Warning), "Overwriting physics object for C_BaseEntity\n");
    EXPECT_EQ(e.GetPhysicsObject(), second);
    EXPECT_FALSE(InEnvironment(first));
    EXPECT_TRUE(InEnvironment(second));
    EXPECT_EQ(m_environment->RejectedDestroys(), 0);

    // Handing over the held object again is no replacement.
    spew.Clear();
    e.DravixSetObject(second);
    EXPECT_TRUE(spew.Lines().empty());
    // If the same pointer were treated as a replacement, the object would be destroyed while the
    // entity still held it.
    EXPECT_TRUE(InEnvironment(second));

    // Null lets go of it without a word; releasing then has nothing to do.
    e.DravixSetObject(nullptr);
    EXPECT_TRUE(spew.Lines().empty());
    EXPECT_EQ(e.GetPhysicsObject(), nullptr);
    // Setting null only makes the entity forget the object; it stays in the environment and is now
    // the caller's to destroy. The count of 0 then accounts for both objects.
    PhysDestroyObject(second, &e);
    EXPECT_EQ(m_environment->ObjectCount(), 0);
}

TEST_F(DravixTest, ReleaseDestroysTheObjectAndListingRespectsTheCapacity) {
    CollisionEntity& e = Make(-1);
    IPhysicsObject* list[2] = {nullptr, nullptr};
    EXPECT_EQ(e.DravixListObjects(list, 2), 0);

    IPhysicsObject* object = LooseObject(&e);
    e.DravixSetObject(object);
    // With a capacity of zero or less nothing may be written, even though an object is held; the
    // null entries of the list reveal a stray write.
    EXPECT_EQ(e.DravixListObjects(list, 0), 0);
    EXPECT_EQ(e.DravixListObjects(list, -1), 0);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(e.DravixListObjects(list, 2), 1);
    EXPECT_EQ(list[0], object);
    EXPECT_EQ(list[1], nullptr);

    e.DravixReleaseObject();
    EXPECT_EQ(e.GetPhysicsObject(), nullptr);
    EXPECT_FALSE(InEnvironment(object));
    e.DravixReleaseObject();  // nothing held: nothing destroyed
    EXPECT_EQ(m_environment->RejectedDestroys(), 0);
}

TEST_F(DravixTest, ShadowObjectTakesItsShapeFromTheSolidKind) {
    // The collision box set below differs from the model's bounds, so the expected mins and maxs
    // tell which one the shape came from. The axis box is made with yaw 0 although the entity is
    // turned by 30, since that kind does not turn.
    struct Case {
        const char* name;
        uint8_t solidKind;
        Vector mins, maxs;  // of the collision model made
        float yaw;          // of the object as made
    } cases[] = {
        {"axis box", SOLID_KIND_AXIS_BOX, Vector(-1, -1, 0), Vector(1, 1, 2), 0.0f},
        {"turned box", SOLID_KIND_TURNED_BOX, Vector(-1, -1, 0), Vector(1, 1, 2), 30.0f},
        {"model", SOLID_KIND_PHYSICS, Vector(-2, -3, -4), Vector(2, 3, 4), 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionEntity& e = MakeModelled(Vector(5, 6, 7), QAngle(0, 30, 0));
        e.Collision().SetSolidKind(c.solidKind);
        e.Collision().SetCollisionBox(Vector(-1, -1, 0), Vector(1, 1, 2));
        IPhysicsObject* object = e.DravixInitShadow(true, false);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(e.GetPhysicsObject(), object);
        ExpectVector(object->GetCollide()->mins, c.mins);
        ExpectVector(object->GetCollide()->maxs, c.maxs);
        QAngle angles;
        // The origin is not wanted here, and GetPosition accepts null for it.
        object->GetPosition(nullptr, &angles);
        EXPECT_EQ(angles.y, c.yaw);

        const host::FakeShadowController& shadow = Fake(object)->Shadow();
        EXPECT_TRUE(Fake(object)->IsShadow());
        EXPECT_EQ(shadow.maxSpeed, 10000.0f);
        EXPECT_EQ(shadow.maxAngularSpeed, 10000.0f);
        // The two flags follow the arguments of DravixInitShadow(true, false): motion allowed,
        // rotation not.
        EXPECT_TRUE(shadow.allowMotion);
        EXPECT_FALSE(shadow.allowRotation);
        EXPECT_TRUE(shadow.hasTarget);
        ExpectVector(shadow.targetPosition, Vector(5, 6, 7));
        // The target is the entity's full pose, even for the axis box, whose object itself was
        // made with yaw 0.
        EXPECT_EQ(shadow.targetAngles.y, 30.0f);
        e.DravixReleaseObject();
    }

    // No solid kind is set on this entity, so no shadow object is made, and the environment is
    // empty because the loop released each of its own.
    CollisionEntity& none = MakeModelled(Vector(), QAngle());
    EXPECT_EQ(none.DravixInitShadow(true, true), nullptr);
    EXPECT_EQ(m_environment->ObjectCount(), 0);
}

// ---------------------------------------------------------------------------
// Reading the object back

TEST_F(DravixTest, UpdateCopiesTheObjectsPoseIntoAnUnparentedPhysicsEntity) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Origin and angles are judged separately. Bad angles become zero while the origin is still
    // copied; a bad origin leaves the entity at (7, 7, 7) while the angles are still copied. One
    // bad component is enough to reject its whole triple.
    struct Case {
        const char* name;
        uint8_t moveType;
        Vector objectOrigin;
        QAngle objectAngles;
        Vector origin;  // of the entity afterwards
        QAngle angles;
        const char* message;  // printed, or ""
    } cases[] = {
        {"copied", MOVETYPE_VPHYSICS, Vector(1, 2, 3), QAngle(10, 20, 30), Vector(1, 2, 3),
         QAngle(10, 20, 30), ""},
        {"not a physics mover", MOVETYPE_NONE, Vector(1, 2, 3), QAngle(10, 20, 30), Vector(7, 7, 7),
         QAngle(0, 45, 0), ""},
        {"infinite third angle", MOVETYPE_VPHYSICS, Vector(1, 2, 3), QAngle(10, 20, inf), Vector(1, 2, 3),
         QAngle(0, 0, 0), "Infinite angles from dravix! (entity %s)\n"},
        {"nan first angle", MOVETYPE_VPHYSICS, Vector(1, 2, 3), QAngle(nan, 20, 30), Vector(1, 2, 3),
         QAngle(0, 0, 0), "Infinite angles from dravix! (entity %s)\n"},
        {"infinite origin", MOVETYPE_VPHYSICS, Vector(1, -inf, 3), QAngle(10, 20, 30), Vector(7, 7, 7),
         QAngle(10, 20, 30), "Infinite origin from dravix! (entity %s)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionEntity& e = Make(-1, Vector(7, 7, 7), QAngle(0, 45, 0));
        IPhysicsObject* object = LooseObject(&e);
        object->SetPosition(c.objectOrigin, c.objectAngles, true);
        e.DravixSetObject(object);
        e.m_MoveType = c.moveType;

        SpewCapture spew;
        e.DravixUpdate(object);
        ExpectVector(e.GetWorldPosition(), c.origin);
        ExpectVector(Vector(e.GetWorldRotation().x, e.GetWorldRotation().y, e.GetWorldRotation().z),
                     Vector(c.angles.x, c.angles.y, c.angles.z), 1e-3f);
        std::string expected = c.message;
        // The entity's class name is filled in here because the table exists before the entity
        // does. An empty message has no placeholder and stays empty, which then means that nothing
        // may be printed.
        if (const size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, e.GetEntityClassName());
        EXPECT_EQ(spew.Text(SpewType::Message), expected);
    }
}

TEST_F(DravixTest, ParentedEntityOnlyWarnsInTheDeveloperChannel) {
    CollisionEntity& parent = Make(-1, Vector(100, 0, 0));
    CollisionEntity& e = Make(-1, Vector(7, 7, 7), QAngle(0, 45, 0));
    e.SetParent(&parent);
    ASSERT_EQ(e.GetHierarchyParent(), &parent);
    const Vector before = e.GetParentRelativePosition();
    IPhysicsObject* object = LooseObject(&e);
    object->SetPosition(Vector(1, 2, 3), QAngle(10, 20, 30), true);
    e.DravixSetObject(object);
    e.m_MoveType = MOVETYPE_VPHYSICS;
    // Settling debris with a sleeping object would normally turn into debris on update. Setting
    // that up here shows that a parented entity skips this step as well as the pose copy.
    e.m_CollisionGroup = COLLISION_GROUP_SETTLING_DEBRIS;
    object->Sleep();

    SpewCapture spew;
    e.DravixUpdate(object);
    EXPECT_EQ(spew.Text(SpewType::DevWarning),
              std::string("Updating physics on object in hierarchy ") + e.GetEntityClassName() + "!\n");
    // The capture holds a single line, so the developer warning is the only thing printed.
    EXPECT_EQ(spew.Lines().size(), 1u);
    ExpectVector(e.GetParentRelativePosition(), before);
    EXPECT_EQ(e.m_CollisionGroup, COLLISION_GROUP_SETTLING_DEBRIS);
    EXPECT_EQ(Fake(object)->FilterRechecks(), 0);
}

TEST_F(DravixTest, SettlingDebrisBecomesDebrisOnlyOnceItsObjectSleeps) {
    // Both conditions are needed: the settling group and a sleeping object. The change of group
    // must also recheck the object's collision filters exactly once, and the rows without a change
    // must not recheck at all.
    struct Case {
        const char* name;
        int32_t group;
        bool asleep;
        int32_t groupAfter;
        int rechecks;
    } cases[] = {
        {"asleep settling debris", COLLISION_GROUP_SETTLING_DEBRIS, true, COLLISION_GROUP_DEBRIS, 1},
        {"awake settling debris", COLLISION_GROUP_SETTLING_DEBRIS, false, COLLISION_GROUP_SETTLING_DEBRIS, 0},
        {"asleep, other group", 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CollisionEntity& e = Make(-1);
        IPhysicsObject* object = LooseObject(&e);
        e.DravixSetObject(object);
        e.m_MoveType = MOVETYPE_VPHYSICS;
        e.m_CollisionGroup = c.group;
        if (c.asleep) object->Sleep();
        e.DravixUpdate(object);
        EXPECT_EQ(e.m_CollisionGroup, c.groupAfter);
        EXPECT_EQ(Fake(object)->FilterRechecks(), c.rechecks);
    }
}

TEST_F(DravixTest, CollisionClassRechecksTheFiltersOnlyWhenItChanges) {
    CollisionEntity& e = Make(-1);
    e.SetCollisionClass(5);  // no object yet: stored, nothing to recheck
    EXPECT_EQ(e.m_CollisionGroup, 5);
    IPhysicsObject* object = LooseObject(&e);
    e.DravixSetObject(object);
    // Storing the value already held does no work. Only the change from 5 to debris below causes a
    // recheck, so the count goes from 0 to 1.
    e.SetCollisionClass(5);
    EXPECT_EQ(Fake(object)->FilterRechecks(), 0);
    e.SetCollisionClass(COLLISION_GROUP_DEBRIS);
    EXPECT_EQ(e.m_CollisionGroup, COLLISION_GROUP_DEBRIS);
    EXPECT_EQ(Fake(object)->FilterRechecks(), 1);
}

// ---------------------------------------------------------------------------
// Solidity

TEST_F(DravixTest, SolidChecksFollowTheSolidKindBitsAndModel) {
    const int32_t brush = m_models.AddBrushSubmodel(Vector(-8, -8, -8), Vector(8, 8, 8));
    const int32_t studio = m_models.AddStudio("models/prop.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
    // The brush kind counts as brush solid even with a studio model, while the physics kind does
    // so only with a brush model. The not-standable bit rules out standing, but the not-solid bit
    // does not: the axis box row with it is not solid and can still be stood on.
    struct Case {
        uint8_t kind;
        uint16_t bits;
        int32_t model;
        bool solidNow, brushSolid, standable;
    } cases[] = {
        {SOLID_KIND_NONE, 0, studio, false, false, false},
        {SOLID_KIND_BRUSH, 0, studio, true, true, true},
        {SOLID_KIND_BRUSH, SOLIDBIT_NOT_STANDABLE, brush, true, true, false},
        {SOLID_KIND_AXIS_BOX, 0, studio, true, false, true},
        {SOLID_KIND_AXIS_BOX, SOLIDBIT_NOT_SOLID, studio, false, false, true},
        {SOLID_KIND_TURNED_BOX, 0, brush, true, false, false},
        {SOLID_KIND_PHYSICS, 0, studio, true, false, true},
        {SOLID_KIND_PHYSICS, 0, brush, true, true, true},
        {SOLID_KIND_PHYSICS, SOLIDBIT_NOT_STANDABLE, brush, true, true, false},
    };
    // The rows have no names, so a failure reports the row's number, counted from 0.
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        CollisionEntity& e = Make(-1);
        e.SetModelIndex(c.model);
        e.Collision().SetSolidKind(c.kind);
        e.Collision().SetSolidBits(c.bits);
        EXPECT_EQ(e.IsSolidNow(), c.solidNow);
        EXPECT_EQ(e.IsBrushSolid(), c.brushSolid);
        EXPECT_EQ(e.CanBeStoodOn(), c.standable);
    }
}

}  // namespace
}  // namespace qmtest
