// Physics ragdolls against the host's physics module: building from a
// model's collision text (limits, hostile indexes), collision rules, the
// initial pushes, animated friction, settling into sleep, bounds, the
// separation fix and tear-down.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entities/c_baseentity.h"
#include "lattice/convar.h"
#include "ragdolltestenv.h"
#include "support/testsupport.h"

namespace qmtest {
namespace {

// Unchecked cast: it holds only for objects made by the host's physics environment.
host::FakePhysicsObject* Fake(IPhysicsObject* object) {
    return static_cast<host::FakePhysicsObject*>(object);
}

Vector PositionOf(IPhysicsObject* object) {
    Vector position;
    object->GetPosition(&position, nullptr);
    return position;
}

Vector VelocityOf(IPhysicsObject* object) {
    Vector velocity;
    object->GetVelocity(&velocity, nullptr);
    return velocity;
}

// Each component is checked separately and without stopping the test, so a failure shows which
// axes are off.
void ExpectVec(const Vector& actual, const Vector& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Tests build a ragdoll with ThreeSolids, inspect it through Last and the host's environment, and,
// where they build several, call Release between rounds so that counts start again from the same
// baseline.
class RagdollTest : public RagdollWorld {
protected:
    void SetUp() override {
        RagdollWorld::SetUp();
        // The trace interface is a global that the base fixture's engine backs here. The object
        // count is taken after the base SetUp, so it covers only what the world itself put into
        // the environment.
        g_pEngineTrace = &engine.trace;
        m_worldObjects = Env()->ObjectCount();
    }
    // The global is cleared before the base fixture takes down the engine it points into.
    void TearDown() override {
        g_pEngineTrace = nullptr;
        RagdollWorld::TearDown();
    }

    // A three-bone model with three solids, its entity and its ragdoll built
    // at the origin.
    CRagdoll* ThreeSolids(const std::string& extraBlocks = "", bool constraints = true,
                          const Vector& force = Vector(), int32_t forceElement = -1) {
        // The solids form a chain one above the other. With constraints on, three solids give two
        // joints. Extra blocks go into the same collision text, which is how tests add rules or
        // friction.
        const int32_t model = AddModel(3, 3, studiotest::RagdollCollisionText(3, constraints, extraBlocks));
        m_model = model;
        // The result can be null when the model does not build, so callers assert on it before
        // use.
        return Ragdollize(MakeEntity(model), Vector(0, 0, 0), force, forceElement);
    }
    // The entity made most recently. Calling it before any entity exists would read the back of an
    // empty vector.
    RagdollEntity& Last() { return *m_entities.back(); }
    // The entity lets go of its physics object before the ragdoll that owns that object is
    // deleted. The pointer is then nulled so that nothing reaches the freed ragdoll through the
    // entity.
    void Release(RagdollEntity& e) {
        e.DravixSetObject(nullptr);
        delete e.m_pRagdoll;
        e.m_pRagdoll = nullptr;
    }
    // What the physics module still holds besides the world.
    void ExpectEmptyPhysics() {
        // Counts alone would miss a tear-down that frees everything in the wrong order. The last
        // two counters cover that: no object may go while a constraint still holds it, and no
        // destroy call may be turned away.
        EXPECT_EQ(Env()->ObjectCount(), m_worldObjects);
        EXPECT_EQ(Env()->ConstraintCount(), 0);
        EXPECT_EQ(Env()->GroupCount(), 0);
        EXPECT_EQ(Env()->ObjectsDestroyedUnderConstraint(), 0);
        EXPECT_EQ(Env()->RejectedDestroys(), 0);
    }

    // Objects in the environment before the test builds anything. Ragdoll objects are counted as
    // the difference from this.
    int m_worldObjects = 0;
    // Set by ThreeSolids only. Tests that call AddModel themselves keep the index in a local
    // instead.
    int32_t m_model = 0;
};

// ---- Building ---------------------------------------------------------------

TEST_F(RagdollTest, SolidCountDecidesWhetherAModelBuilds) {
    struct Case {
        int32_t solids;
        bool builds;
    };
    // The record has room for 24 elements, so 24 is the last count that builds and 25 the first
    // that does not.
    const Case cases[] = {{3, true}, {24, true}, {25, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.solids);
        SpewCapture spew;
        const int32_t model = AddModel(c.solids, c.solids, studiotest::RagdollCollisionText(c.solids, true));
        RagdollEntity& e = MakeEntity(model);
        CRagdoll* ragdoll = Ragdollize(e, Vector(0, 0, 0));
        // A refused model must leave no trace: no ragdoll, no physics object on the entity, and
        // nothing in the environment.
        if (!c.builds) {
            EXPECT_EQ(ragdoll, nullptr);
            EXPECT_EQ(spew.Text(SpewType::Message), "Bad ragdoll for ragdoll25.mdl\n");
            EXPECT_EQ(e.GetPhysicsObject(), nullptr);
            ExpectEmptyPhysics();
            continue;
        }
        ASSERT_NE(ragdoll, nullptr);
        EXPECT_EQ(spew.Text(SpewType::Message), "");
        EXPECT_EQ(ragdoll->RagdollBoneCount(), c.solids);
        EXPECT_EQ(Env()->ObjectCount() - m_worldObjects, c.solids);
        // A chain has one joint fewer than it has solids: 24 solids give 23.
        EXPECT_EQ(Env()->ConstraintCount(), c.solids - 1);
        // The entity's own physics object is the root element.
        EXPECT_EQ(e.GetPhysicsObject(), ragdoll->ElementObject(0));
        EXPECT_TRUE(ragdoll->IsValid());
        // Released in each round, because the constraint count above is absolute and would
        // otherwise include the previous round's joints.
        Release(e);
        ExpectEmptyPhysics();
    }
}

TEST_F(RagdollTest, ElementsJointsAndGroupFollowTheModel) {
    CRagdoll* ragdoll = ThreeSolids();
    ASSERT_NE(ragdoll, nullptr);
    const RagdollRecord& record = ragdoll->Record();
    ASSERT_EQ(record.listCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        host::FakePhysicsObject* object = Fake(record.list[i].pObject);
        // The bones stack upwards by 10 units, so the elements stand at z = 0, 10 and 20.
        ExpectVec(PositionOf(object), Vector(0, 0, 10.0f * static_cast<float>(i)));
        EXPECT_EQ(record.boneIndex[i], i);
        // The root gets parent -1, the same value the formula gives for i = 0.
        EXPECT_EQ(record.list[i].parentIndex, i - 1);
        EXPECT_EQ(object->GetGameIndex(), i);
        EXPECT_EQ(object->GetGameFlags(), kRagdollFlagElement | kRagdollFlagActivated);
        EXPECT_TRUE(object->RagdollActivated());
        EXPECT_FALSE(object->IsAsleep());
        // The collision text gives the solids masses 1, 2 and 3. The push test relies on these
        // numbers.
        EXPECT_EQ(object->Params().mass, static_cast<float>(i + 1));
        EXPECT_EQ(object->Params().rotInertiaLimit, 0.1f);
        EXPECT_EQ(object->Name(), "ragdoll3.mdl");
        EXPECT_EQ(object->GetGameData(), &Last());
        // "flesh" is unknown to the host's surfaces: "default" stands in.
        EXPECT_EQ(object->GetMaterialIndex(), engine.physicsSurfaceProps.GetSurfaceIndex("default"));
        // The offset is measured from the parent, so elements 1 and 2 both have 10 although
        // element 2 stands at 20. The root has no parent to measure from.
        if (i > 0) ExpectVec(record.list[i].originParentSpace, Vector(0, 0, 10));
    }
    EXPECT_EQ(record.list[0].pConstraint, nullptr);

    ASSERT_EQ(Env()->ConstraintCount(), 2);
    // Joint c ties element c to element c + 1, and the record keeps it with the child, so element
    // 0 has none.
    for (int32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        host::FakeConstraint* constraint = Env()->Constraint(c);
        EXPECT_EQ(constraint, record.list[c + 1].pConstraint);
        EXPECT_EQ(constraint->child, record.list[c + 1].pObject);
        EXPECT_EQ(constraint->parent, record.list[c].pObject);
        EXPECT_EQ(constraint->group, record.pGroup);
        EXPECT_EQ(constraint->record.axes[0].frictionTorque, 1.0f);
        EXPECT_EQ(constraint->record.axes[1].frictionTorque, 2.0f);
        EXPECT_EQ(constraint->record.axes[2].frictionTorque, 3.0f);
        // Column 3 holds the translation. The joint sits at the child's own origin, hence 0 here,
        // and 10 units up in the parent's frame, hence 10 below.
        EXPECT_EQ(constraint->record.attachedFrame[0][0], 1.0f);
        EXPECT_EQ(constraint->record.attachedFrame[2][3], 0.0f);
        EXPECT_EQ(constraint->record.referenceFrame[2][3], 10.0f);
    }
    ASSERT_EQ(Env()->GroupCount(), 1);
    host::FakeConstraintGroup* group = Env()->Group(0);
    EXPECT_EQ(group, record.pGroup);
    EXPECT_EQ(group->params.additionalIterations, 0);
    EXPECT_EQ(group->params.minErrorTicks, 15);
    EXPECT_EQ(group->params.errorTolerance, 3.0f);
    // One activation for the whole group, not one for each joint.
    EXPECT_EQ(group->activations, 1);

    EXPECT_NE(Last().GetEntityFlagWord() & EFL_PARTITION_EVEN_WHEN_NOT_SOLID, 0);
    // Model bounds (-10, -10, 0)..(10, 10, 40): half the diagonal.
    const float radius = std::sqrt(20.0f * 20.0f + 20.0f * 20.0f + 40.0f * 40.0f) * 0.5f;
    // The root of 400 + 400 + 1600 is about 48.99, so the radius is about 24.49. While the ragdoll
    // is awake its bounds are a cube of that half-size around the origin, whatever the pose.
    EXPECT_NEAR(ragdoll->Radius(), radius, 1e-4f);
    Vector mins, maxs;
    ragdoll->GetBounds(&mins, &maxs);
    ExpectVec(mins, Vector(-radius, -radius, -radius));
    ExpectVec(maxs, Vector(radius, radius, radius));

    // Lists the bones from the model alone, without a ragdoll, and must agree with the bone
    // indexes of the built record.
    int32_t bones[RAGDOLL_MAX_ELEMENTS] = {};
    EXPECT_EQ(
        Ragdoll_ListModelBones(bones, Last().GetStudioHeader(), engine.modelInfo.GetCollisionData(m_model)),
        3);
    EXPECT_EQ(bones[2], 2);
}

// Collision text is outside data: each fault drops what it names and
// nothing more, and the rest still tears down cleanly.
TEST_F(RagdollTest, HostileCollisionTextIsDroppedWithAMessage) {
    auto solid = [](int32_t index, const std::string& bone) {
        return "solid { index " + std::to_string(index) + " name \"" + bone + "\" mass 1 }\n";
    };
    auto joint = [](int32_t parent, int32_t child) {
        return "ragdollconstraint { parent " + std::to_string(parent) + " child " + std::to_string(child) +
               " }\n";
    };
    // A sound set of three solids. Most cases add one faulty block to it, so a lost element or an
    // extra joint can be traced to that block.
    const std::string three = solid(0, "rd0") + solid(1, "rd1") + solid(2, "rd2");
    std::string repeated;
    // Thirty blocks against room for 24: the first 24 become elements and 6 are dropped.
    for (int i = 0; i < 30; ++i) repeated += solid(0, "rd0");
    // The counts are what is left after the fault is dropped. In every row a ragdoll is still
    // built.
    struct Case {
        const char* name;
        std::string text;
        int32_t elements;
        int32_t constraints;
        SpewType channel;
        const char* message;  // empty: none on any channel
    };
    // In the first row only the solid with the unknown bone is lost, which leaves two elements. Of
    // two constraints on the same child the first one stays, so that row still expects one joint.
    // A negative parent and a solid index the model lacks are dropped without a word.
    const Case cases[] = {
        {"missing bone", solid(0, "rd0") + solid(1, "nosuchbone") + solid(2, "rd2"), 2, 0, SpewType::Message,
         "CRagdollProp::CreateObjects:  Couldn't Lookup Bone nosuchbone\n"},
        {"self-referencing constraint", three + joint(1, 1), 3, 0, SpewType::DevMessage,
         "Bogus constraint on ragdoll ragdoll3.mdl\n"},
        {"child past the elements", three + joint(0, 7), 3, 0, SpewType::DevMessage,
         "Ragdoll constraint 7 -> 0 on ragdoll3.mdl outside 3 elements; dropped\n"},
        {"parent past the elements", three + joint(24, 1), 3, 0, SpewType::DevMessage,
         "Ragdoll constraint 1 -> 24 on ragdoll3.mdl outside 3 elements; dropped\n"},
        {"negative parent", three + joint(-1, 1), 3, 0, SpewType::DevMessage, ""},
        {"second constraint on a child", three + joint(0, 2) + joint(1, 2), 3, 1, SpewType::DevMessage,
         "Ragdoll ragdoll3.mdl element 2 already has a constraint; dropped\n"},
        {"solid index outside the model", three + solid(5, "rd1"), 3, 0, SpewType::DevMessage, ""},
        {"more solid blocks than the record holds", repeated, 24, 0, SpewType::DevMessage,
         "Ragdoll ragdoll3.mdl has more than 24 solids; extra solid dropped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpewCapture spew;
        const int32_t model = AddModel(3, 3, c.text);
        RagdollEntity& e = MakeEntity(model);
        CRagdoll* ragdoll = Ragdollize(e, Vector(0, 0, 0));
        // Stops the test on null, since the lines below use the ragdoll.
        ASSERT_NE(ragdoll, nullptr);
        EXPECT_EQ(ragdoll->RagdollBoneCount(), c.elements);
        EXPECT_EQ(Env()->ConstraintCount(), c.constraints);
        if (c.message[0]) {
            // Said once, however often the ragdoll is looked at afterwards.
            EXPECT_NE(spew.Text(c.channel).find(c.message), std::string::npos) << spew.AllText();
            // The row with 24 elements drops 30 - 24 = 6 solids and says so for each. The others
            // hold a single fault and give a single message.
            EXPECT_EQ(spew.Count(c.channel), c.elements == 24 ? 6 : 1) << spew.AllText();
        } else {
            // A silent case is checked on all channels, so the channel named in its row does not
            // matter.
            EXPECT_EQ(spew.AllText(), "");
        }
        // The constraint count above is absolute, so each case must leave the environment as it
        // found it.
        Release(e);
        ExpectEmptyPhysics();
    }
}

TEST_F(RagdollTest, CollisionRulesDecideWhichElementsCollide) {
    // The flags say whether elements 0 and 1, 0 and 2, and 1 and 2 may collide.
    struct Case {
        const char* name;
        const char* rules;
        bool pair01, pair02, pair12;
        bool message;
    };
    // Without rules, pair 0,2 collides because neither is the other's parent. The selfcollisions
    // key ends the reading of pairs whether its value is 1 or 0: in the second row it comes first,
    // so nothing collides, and in the third only pair 0,2 was read before it. Listed pairs replace
    // the default, so parent and child can be made to collide and pair 0,2 is then off.
    const Case cases[] = {
        {"no rules: all but parent and child", "", false, true, false, false},
        {"selfcollisions ends later pairs", "collisionrules { selfcollisions 1 collisionpair 0,1 }", false,
         false, false, false},
        {"pairs before selfcollisions stay",
         "collisionrules { collisionpair 0,2 selfcollisions 0 collisionpair 1,2 }", false, true, false,
         false},
        {"listed pairs only", "collisionrules { collisionpair 0,1 collisionpair 1,2 }", true, false, true,
         false},
        {"pair outside the elements", "collisionrules { collisionpair 0,9 collisionpair -1,2 }", false, false,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpewCapture spew;
        // Sets live in the physics module and not in the ragdoll, so releasing the entity does not
        // clear them. Dropping them here means that the set found below was made in this round.
        engine.physicsModule.DestroyAllCollisionSets();
        ASSERT_NE(ThreeSolids(c.rules), nullptr);
        IPhysicsCollisionSet* set = engine.physicsModule.FindCollisionSet(m_model);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->ShouldCollide(0, 1), c.pair01);
        EXPECT_EQ(set->ShouldCollide(0, 2), c.pair02);
        EXPECT_EQ(set->ShouldCollide(1, 2), c.pair12);
        // The last row lists two bad pairs, 0,9 and -1,2, and each gives its own message.
        EXPECT_EQ(spew.Count(SpewType::DevMessage), c.message ? 2 : 0) << spew.AllText();
        Release(Last());
    }
}

TEST_F(RagdollTest, InitialPushes) {
    // The row gives the push handed to the ragdoll at creation and the velocity each element
    // should have right after, before any simulation step.
    struct Case {
        const char* name;
        Vector force;
        int32_t forceElement;
        Vector velocity[3];
    };
    // Masses 1, 2, 3: a pushed element takes force / mass; the others share
    // the force by mass at its position, force / total mass each.
    const Case cases[] = {
        {"no element and no position pushes nothing", Vector(0, 0, 1000), -1, {Vector(), Vector(), Vector()}},
        {"an element outside the ragdoll pushes nothing",
         Vector(0, 0, 600),
         7,
         {Vector(), Vector(), Vector()}},
        {"element 1 pushed, the rest share",
         Vector(0, 0, 600),
         1,
         {Vector(0, 0, 100), Vector(0, 0, 300), Vector(0, 0, 100)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRagdoll* ragdoll = ThreeSolids("", true, c.force, c.forceElement);
        ASSERT_NE(ragdoll, nullptr);
        // For a force of 600 on element 1, that element gets 600 / 2 = 300. The total mass is 6,
        // so elements 0 and 2 each get 600 / 6 = 100. Element 1 takes no part of the shared push,
        // or it would show 400.
        for (int32_t i = 0; i < 3; ++i) ExpectVec(VelocityOf(ragdoll->ElementObject(i)), c.velocity[i]);
        Release(Last());
    }
}

TEST_F(RagdollTest, BonesMovingBeforeDeathGiveTheElementsTheirSpeed) {
    const int32_t model = AddModel(3, 3, studiotest::RagdollCollisionText(3, true));
    RagdollEntity& e = MakeEntity(model);
    // The chain stands one unit lower in the earlier pose, so every bone rises by the same amount.
    const std::vector<Matrix3x4> before = ChainBones(Vector(0, 0, -1));
    const std::vector<Matrix3x4> now = ChainBones(Vector(0, 0, 0));
    // Created directly, since this test needs an earlier pose that differs from the current one,
    // and no force.
    e.m_pRagdoll =
        CRagdoll::Create(&e, e.GetStudioHeader(), Vector(), -1, before.data(), now.data(), now.data(), 0.1f);
    ASSERT_NE(e.m_pRagdoll, nullptr);
    // One unit in 0.1 seconds is 10 units per second, the same for all three elements whatever
    // their mass.
    for (int32_t i = 0; i < 3; ++i) ExpectVec(VelocityOf(e.m_pRagdoll->ElementObject(i)), Vector(0, 0, 10));
}

TEST_F(RagdollTest, AnimatedFrictionIsReadFromItsBlock) {
    // The second block holds only an unknown key. It must neither fail the build nor reset what
    // the first block set.
    CRagdoll* ragdoll = ThreeSolids(studiotest::RagdollFrictionBlock() + "animatedfriction { unknown 5 }\n");
    ASSERT_NE(ragdoll, nullptr);
    // The same text is parsed again into an empty record, to show that the parser alone gives the
    // values that building a ragdoll gives.
    RagdollRecord fresh;
    Ragdoll_ParseAnimatedFriction(Env(), fresh, m_model);
    const RagdollRecord* records[] = {&ragdoll->Record(), &fresh};
    for (const RagdollRecord* record : records) {
        EXPECT_EQ(record->animfrictionmin, 20);
        EXPECT_EQ(record->animfrictionmax, 80);
        EXPECT_EQ(record->animfrictiontimein, 0.5f);
        EXPECT_EQ(record->animfrictiontimehold, 1.0f);
        EXPECT_EQ(record->animfrictiontimeout, 2.0f);
    }
}

// ---- Running ----------------------------------------------------------------

TEST_F(RagdollTest, SleepsAfterStayingWithinAUnitForTheSleepTime) {
    // The default text ends in a letter. Conversion to a number stops there, so the value is still
    // 3.5.
    EXPECT_STREQ(ragdoll_sleepaftertime.GetDefault(), "3.5f");
    EXPECT_EQ(ragdoll_sleepaftertime.GetFloat(), 3.5f);
    CRagdoll* ragdoll = ThreeSolids();
    ASSERT_NE(ragdoll, nullptr);
    // Only the root is moved below. The settle rule follows its position, and the other two
    // elements stay at z = 10 and 20.
    IPhysicsObject* root = ragdoll->ElementObject(0);

    // Built at t = 10. Each update creeps half a unit and the elements keep
    // their speed, so only the settle rule can put them to sleep.
    auto update = [&](float t, float z) {
        engine.globals.curtime = t;
        root->SetPosition(Vector(0, 0, z), QAngle(), true);
        const Vector crawl(0, 0, 5);
        for (int32_t i = 0; i < 3; ++i) ragdoll->ElementObject(i)->SetVelocity(&crawl, nullptr);
        // The frame time passed is 0, so the settle time can come only from curtime, which is set
        // above.
        ragdoll->StepUpdate(0.0f);
    };
    float z = 0.0f;
    // The last step is at t = 13.25, 3.25 seconds after building and still short of 3.5. By then
    // the root has crept 6.5 units in all. Each step is only half a unit, and it is the step that
    // counts, not the distance from the start.
    for (int k = 1; k <= 13; ++k) {
        update(10.0f + 0.25f * static_cast<float>(k), z += 0.5f);
        ASSERT_FALSE(Ragdoll_IsAsleep(ragdoll->Record())) << "t = " << engine.globals.curtime;
    }
    // A second call at the same time does nothing.
    engine.globals.curtime = 13.25f;
    ragdoll->StepUpdate(0.0f);
    EXPECT_FALSE(Ragdoll_IsAsleep(ragdoll->Record()));

    // A jump of more than a unit on one axis starts the timer again.
    update(13.5f, z += 1.5f);
    // At t = 13.5 the full 3.5 seconds since building have passed, so without the jump of 1.5
    // units this very update would have put the ragdoll to sleep.
    EXPECT_FALSE(Ragdoll_IsAsleep(ragdoll->Record()));
    // The timer now runs from 13.5. The last step here is at 16.75, again 3.25 seconds in.
    for (int k = 1; k < 14; ++k) {
        update(13.5f + 0.25f * static_cast<float>(k), z += 0.5f);
        ASSERT_FALSE(Ragdoll_IsAsleep(ragdoll->Record())) << "t = " << engine.globals.curtime;
    }
    // 17.0 is 3.5 seconds after the jump, so the limit itself is enough. The root is now at z =
    // 15.
    update(17.0f, z += 0.5f);
    EXPECT_TRUE(Ragdoll_IsAsleep(ragdoll->Record()));
    // Falling asleep also stops the elements, which still had the crawl speed given to them before
    // the step.
    for (int32_t i = 0; i < 3; ++i) ExpectVec(VelocityOf(ragdoll->ElementObject(i)), Vector());

    // Asleep, the bounds are the elements' boxes around the origin.
    engine.globals.curtime = 17.25f;
    // A further update at a later time is needed: this is where the ragdoll takes note that all
    // its elements sleep and replaces the wide bounds by tight ones.
    ragdoll->StepUpdate(0.0f);
    EXPECT_TRUE(ragdoll->AllAsleep());
    Vector mins, maxs;
    ragdoll->GetBounds(&mins, &maxs);
    // Root at z, the other two elements still at 10 and 20, boxes 2 out.
    ExpectVec(mins, Vector(-2, -2, 8 - z));
    // With z = 15 the boxes reach from 10 - 2 = 8 up to 20 + 2 = 22, which is -7 to 7 relative to
    // the root. The root's own box, 13 to 17, lies inside that.
    ExpectVec(maxs, Vector(2, 2, 22 - z));
    ExpectVec(ragdoll->GetOrigin(), Vector(0, 0, z));

    // A push after settling starts the timer from now.
    ragdoll->NoteUpdated();
    engine.globals.curtime = 18.0f;
    ragdoll->ElementObject(0)->Wake();
    ragdoll->StepUpdate(0.0f);
    // The old timer started at 13.5, which is 4.5 seconds back and past the limit. Had it been
    // kept, this update would have sent the ragdoll straight back to sleep.
    EXPECT_FALSE(Ragdoll_IsAsleep(ragdoll->Record()));
}

TEST_F(RagdollTest, SimulatedBonesKeepTheirJointsWhereTheParentSaysSo) {
    CRagdoll* ragdoll = ThreeSolids();
    ASSERT_NE(ragdoll, nullptr);
    // Element 2 has drifted 5 units off its joint.
    ragdoll->ElementObject(2)->SetPosition(Vector(5, 0, 20), QAngle(), true);
    // The bone array has full model size because elements write to it by bone index. The flags
    // start at zero, so a bone without an element can be seen to stay unmarked.
    std::vector<Matrix3x4> bones(MAXSTUDIOBONES);
    uint8_t flags[MAXSTUDIOBONES] = {};
    ragdoll->MarkSimulatedBones(0, 0, 0, flags, bones.data());
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(flags[3], 0);
    // The x translation is 0 and not the drifted 5: the bone's position comes from the parent's
    // matrix and the stored offset, 10 + 10 = 20 in z, and not from the element's own position.
    EXPECT_EQ(bones[2][0][3], 0.0f);
    EXPECT_EQ(bones[2][2][3], 20.0f);
    // Valid elements are 0 to 2, so both 3, one past the end, and -1 must be refused.
    EXPECT_FALSE(Ragdoll_GetElementBoneMatrix(ragdoll->Record(), bones.data(), 3));
    EXPECT_FALSE(Ragdoll_GetElementBoneMatrix(ragdoll->Record(), bones.data(), -1));
}

TEST_F(RagdollTest, SeparationFixPullsBackABlockedElementOnly) {
    CRagdoll* ragdoll = ThreeSolids();
    ASSERT_NE(ragdoll, nullptr);
    host::FakeConstraintGroup* group = Env()->Group(0);

    // Stretched but free: nothing moves and the error is cleared.
    {
        SpewCapture spew;
        // The error state is set by hand, standing in for a joint that the simulation found
        // stretched.
        group->errorState = true;
        // Time has to move on from the t = 10 of the build, because an update at an unchanged time
        // does nothing.
        engine.globals.curtime = 11.0f;
        ragdoll->StepUpdate(0.0f);
        EXPECT_FALSE(group->errorState);
        EXPECT_EQ(spew.Text(SpewType::DevMessage), "Ragdoll separation flags: 0003 (640)\n");
    }

    // Element 2 pushed 6 units along x against another entity's box, with a
    // wall between it and its joint: it is put back on the joint.
    RagdollEntity& other = MakeEntity(m_model);
    PhysObjectParams params{};
    params.mass = 1.0f;
    // Makes the blocker belong to a different entity, so it is not taken for a part of the
    // ragdoll.
    params.gameData = &other;
    params.enableCollisions = true;
    CPhysCollide* box = engine.physicsCollision.BBoxToCollide(Vector(-2, -2, -2), Vector(2, 2, 2));
    // The blocker spans x = 8 to 12. Element 2 has a box 2 units out and is put at x = 6 below, so
    // it spans 4 to 8 and the two meet at x = 8.
    IPhysicsObject* blocker = Env()->CreateObject(box, 0, Vector(10, 0, 20), QAngle(), &params);
    ragdoll->ElementObject(2)->SetPosition(Vector(6, 0, 20), QAngle(), true);
    // A step of zero length, run once both objects are in place, so the module takes in the new
    // layout without any time passing.
    Env()->Simulate(0.0f);
    // The wall fills x = 2 to 3 at the element's height, across the line from the joint at x = 0
    // to the element at x = 6.
    engine.trace.AddWorldBox(Vector(2, -1, 19), Vector(3, 1, 21), host::TraceWorld::kContentsSolid);
    {
        SpewCapture spew;
        // Raised again, because the first part ended with the error cleared.
        group->errorState = true;
        engine.globals.curtime = 12.0f;
        ragdoll->StepUpdate(0.0f);
        ExpectVec(PositionOf(ragdoll->ElementObject(2)), Vector(0, 0, 20));
        EXPECT_TRUE(group->errorState);  // moved: the module must see the result first
        EXPECT_EQ(spew.Text(SpewType::DevMessage), "Ragdoll separation flags: 000f (640)\n");
    }
    // The blocker belongs to the test and not to a ragdoll, so nothing else here removes it.
    Env()->DestroyObject(blocker);
}

TEST_F(RagdollTest, RecordsNoRagdollCanRunOnAreInvalid) {
    CRagdoll* ragdoll = ThreeSolids();
    ASSERT_NE(ragdoll, nullptr);
    // A reference to the live record: the edits below change the ragdoll itself, not a copy.
    RagdollRecord& record = ragdoll->Record();
    // Apart from the count, only element 2's parent and bone are varied.
    struct Case {
        const char* name;
        int32_t count;
        int32_t parent2;
        int32_t bone2;
        bool valid;
    };
    // Each bad value sits just past a limit: 25 for a record of 24, parent 3 where the last
    // element is 2, and -2 below the -1 that marks a root. The last row cuts the count to 2 with
    // all links still sound, so only the leftover element makes it invalid.
    const Case cases[] = {
        {"as built", 3, 1, 2, true},
        {"no elements", 0, 1, 2, false},
        {"count past the record", 25, 1, 2, false},
        {"negative count", -4, 1, 2, false},
        {"parent past the elements", 3, 3, 2, false},
        {"parent below a root", 3, -2, 2, false},
        {"bone past a bone array", 3, 1, 128, false},
        // Element 2 keeps its object and joint: nothing would destroy them.
        {"an element past the count still built", 2, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three values are written in every round, so no row inherits a fault from the one
        // before.
        record.listCount = c.count;
        record.list[2].parentIndex = c.parent2;
        record.boneIndex[2] = c.bone2;
        EXPECT_EQ(ragdoll->IsValid(), c.valid);
        // Whatever the record says, walking it stays inside it.
        std::vector<Matrix3x4> bones(MAXSTUDIOBONES);
        uint8_t flags[MAXSTUDIOBONES] = {};
        // The results are not compared. The point is that these walks come back without reading or
        // writing outside the record, even for a count of 25 or -4.
        ragdoll->MarkSimulatedBones(0, 0, 0, flags, bones.data());
        Vector mins, maxs;
        Ragdoll_ComputeBounds(record, Vector(), &mins, &maxs);
    }
    // The record must be whole again before the fixture tears down, since the ragdoll finds its
    // objects and joints through it.
    record.listCount = 3;
    record.list[2].parentIndex = 1;
    record.boneIndex[2] = 2;
}

TEST_F(RagdollTest, SaveDescriptionNamesEveryField) {
    const datadesc_t* desc = CRagdoll::DataDescription();
    // Three fields for the record itself and four for each of the 24 elements: 3 + 4 * 24 = 99.
    ASSERT_EQ(desc->m_nFields, 99);
    EXPECT_STREQ(desc->m_pClassName, "CRagdoll");
    EXPECT_STREQ(desc->m_pFields[0].m_pName, "m_ragdoll.boneIndex");
    EXPECT_EQ(desc->m_pFields[0].m_nCount, RAGDOLL_MAX_ELEMENTS);
    EXPECT_STREQ(desc->m_pFields[1].m_pName, "m_ragdoll.listCount");
    EXPECT_STREQ(desc->m_pFields[2].m_pName, "m_ragdoll.pGroup");
    EXPECT_EQ(desc->m_pFields[2].m_Type, FIELD_CUSTOM);
    EXPECT_STREQ(desc->m_pFields[3].m_pName, "m_ragdoll.list[0].originParentSpace");
    // The last field: 3 + 4 * 23 + 3 = 98. An element's four fields start at 3 + 4 * i, with the
    // offset first, the object second and the parent index last.
    EXPECT_STREQ(desc->m_pFields[98].m_pName, "m_ragdoll.list[23].parentIndex");
    EXPECT_STREQ(desc->m_pFields[96].m_pName, "m_ragdoll.list[23].pObject");

    // Offsets land on the members they name.
    CRagdoll ragdoll;
    auto* base = reinterpret_cast<uint8_t*>(&ragdoll);
    auto at = [&](int field) { return base + desc->m_pFields[field].m_Offset[FIELD_OFFSET_OBJECT]; };
    EXPECT_EQ(at(1), reinterpret_cast<uint8_t*>(&ragdoll.Record().listCount));
    // 3 + 4 * 5 + 3 = 26, the parent index of element 5. An offset that was right for element 0
    // but used the wrong stride would miss here.
    EXPECT_EQ(at(3 + 4 * 5 + 3), reinterpret_cast<uint8_t*>(&ragdoll.Record().list[5].parentIndex));
    EXPECT_EQ(at(3 + 4 * 23 + 1), reinterpret_cast<uint8_t*>(&ragdoll.Record().list[23].pObject));
    // A field without the save flag would be left out of a saved game, so all are checked and the
    // index is printed on failure.
    for (int i = 0; i < desc->m_nFields; ++i) EXPECT_NE(desc->m_pFields[i].m_Flags & FIELDDESC_SAVE, 0) << i;
}

}  // namespace
}  // namespace qmtest
