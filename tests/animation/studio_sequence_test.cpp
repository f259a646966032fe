// Sequence queries: flags and names, activity and event resolution into the
// loaded model, weighted choice (plain and predicted), lookups by label and
// activity, the transition graph, linear motion and attachment matrices.
#include <gtest/gtest.h>

#include <string>

#include "animation/activitylist.h"
#include "animation/eventlist.h"
#include "animation/studio_sequence.h"
#include "lattice/stringpool.h"
#include "entities/c_baseentity.h"
#include "frame/usercmd.h"
#include "tests/animation/studioposeenv.h"
#include "tests/host/sharedtables.h"
#include "tests/support/testsupport.h"
#include "trellis/trellis.h"

namespace {

using namespace studiotest;

// The tests hard-code these two numbers, so the shared activity list has to give ACT_IDLE the
// number 1 and ACT_WALK the number 6 after a rebuild.
constexpr int32_t kActIdle = 1;
constexpr int32_t kActWalk = 6;
constexpr int32_t kEventNamed = kEventTypeNamed;

void FreshTables() { studiotest::RebuildSharedTables(); }

// Sets just the three fields the tests vary and leaves the rest at the description's defaults. An
// empty activity string is a real case: it marks a sequence that has no activity to look up.
SequenceDesc Seq(const char* label, const char* activity, int32_t weight) {
    SequenceDesc s;
    s.label = label;
    s.activityName = activity;
    s.activityWeight = weight;
    return s;
}

// The values are used directly as sequence indices, so their order must match the order of the
// AddSequence calls in QueryModel. A sequence inserted in the middle there needs an entry at the
// same place here.
enum Sequences : int32_t {
    kIdleHeavy,   // ACT_IDLE weight 3, with events
    kIdleLight,   // act_idle weight 1
    kWalkKeep,    // ACT_WALK weight -1
    kRunFast,     // ACT_RUN
    kRunLabel,    // labelled "ACT_RUN", no activity
    kUnknownAct,  // an activity the list does not have
    kZeroA,       // ACT_CROUCH weight 0, 0
    kZeroB,
    kZeroAfter,  // ACT_JUMP weights 2 then 0
    kZeroLast,
};

BuiltModel QueryModel() {
    StudioModelBuilder m = TwoBoneModel("query.mdl");
    AnimDesc still;
    still.name = "still";
    m.AddAnimation(still);
    SequenceDesc heavy = Seq("idle_heavy", "ACT_IDLE", 3);
    // The first two events carry number 0 and the named type, so their numbers must come from a
    // lookup by name. The third has number 77 and type 0, which means its name is not looked up.
    heavy.events = {
        {0.1f, 0, kEventNamed, "", "AE_CL_PLAYSOUND"},
        {0.2f, 0, kEventNamed, "", "AE_QUERY_PRIVATE"},
        {0.3f, 77, 0, "opts", "ignored"},
    };
    m.AddSequence(heavy);
    m.AddSequence(Seq("idle_light", "act_idle", 1));
    m.AddSequence(Seq("walk_keep", "ACT_WALK", -1));
    m.AddSequence(Seq("run_fast", "ACT_RUN", 1));
    // This label equals the activity name of the sequence added just before it.
    // LabelsBeatActivityNames depends on that clash, and on the labelled sequence coming second.
    m.AddSequence(Seq("ACT_RUN", "", 0));
    m.AddSequence(Seq("odd", "ACT_NOT_IN_THE_LIST", 1));
    m.AddSequence(Seq("crouch_a", "ACT_CROUCH", 0));
    m.AddSequence(Seq("crouch_b", "ACT_CROUCH", 0));
    m.AddSequence(Seq("jump_a", "ACT_JUMP", 2));
    m.AddSequence(Seq("jump_b", "ACT_JUMP", 0));
    AttachmentDesc tip;
    tip.name = "tip";
    tip.bone = 1;
    // Column 3 of row 0 is the x translation, the one value that AttachmentLocalMatrix later reads
    // back.
    tip.local[0][3] = 7.0f;
    m.AddAttachment(tip);
    return m.Build();
}

class SequenceQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The activity and event tables are shared by all tests in the process. Without a rebuild,
        // private names left by an earlier test would take number 40, which the event test expects
        // for its own first private name.
        FreshTables();
        hdr = world.Bind("query.mdl", QueryModel());
        // A fatal failure in SetUp makes the test body be skipped, so the tests can use hdr
        // without checking it again.
        ASSERT_NE(hdr, nullptr);
    }
    // The predicted-choice test hands over a command that lives on its own stack. Passing null
    // afterwards ends that, whatever way the test finished.
    void TearDown() override { C_BaseEntity::SeedPredictionRandom(nullptr); }

    PoseWorld world;
    CStudioHeader* hdr = nullptr;
};

TEST_F(SequenceQueryTest, ActivitiesResolveIntoTheModel) {
    int32_t weight = 0;
    // Binding the model does not resolve activities. The flag is still clear here and is set by
    // the first Sequence_GetActivity call on the sequence, so this check must stay ahead of that
    // call.
    EXPECT_EQ(Sequence_GetFlags(hdr, kIdleLight) & studio::seq::kActivityResolved, 0);
    EXPECT_EQ(Sequence_GetActivity(hdr, kIdleLight, &weight),
              kActIdle);  // case-insensitive name
    EXPECT_EQ(weight, 1);
    EXPECT_NE(Sequence_GetFlags(hdr, kIdleLight) & studio::seq::kActivityResolved, 0);
    EXPECT_EQ(hdr->Sequence(kIdleLight).Activity(),
              kActIdle);  // written into the bytes

    // Unknown names stay unresolved and are asked again next time.
    Sequence_GetActivity(hdr, kUnknownAct, &weight);
    EXPECT_EQ(Sequence_GetFlags(hdr, kUnknownAct) & studio::seq::kActivityResolved, 0);
    EXPECT_EQ(hdr->Sequence(kUnknownAct).Activity(), -1);
    // An empty name counts as resolved with the number as stored.
    Sequence_GetActivity(hdr, kRunLabel, &weight);
    EXPECT_NE(Sequence_GetFlags(hdr, kRunLabel) & studio::seq::kActivityResolved, 0);

    EXPECT_EQ(Studio_FindActivityByName(hdr, "act_run"),
              -1);  // not resolved yet: the stored number
    // Resolves every sequence at once, after which a search by name finds the number now stored in
    // run_fast. It also brings the model's activity list version up to date, which is checked
    // below.
    Studio_ResolveAllSequences(hdr);
    EXPECT_EQ(Studio_FindActivityByName(hdr, "act_run"), ActivityList_IndexForName("ACT_RUN"));
    EXPECT_EQ(Studio_FindActivityByName(hdr, "ACT_NOPE"), -1);
    EXPECT_EQ(hdr->OldestActivityListVersion(), ActivityList_Version());

    // A missing model answers 0, not the -1 used for a name that is not found, and the weight is
    // overwritten with 0 as well.
    EXPECT_EQ(Sequence_GetActivity(nullptr, 0, &weight), 0);
    EXPECT_EQ(weight, 0);
    EXPECT_EQ(Studio_FindActivityByName(nullptr, "ACT_IDLE"), 0);
    EXPECT_EQ(Sequence_GetFlags(hdr, 99), 0);
    EXPECT_EQ(Sequence_GetFlags(nullptr, 0), 0);
}

TEST_F(SequenceQueryTest, EventsResolveSharedAndPrivateNames) {
    // The descriptor is a view onto the model's bytes, not a snapshot. The numbers and flags
    // written by Sequence_GetEvents below therefore show through it even though it is const.
    const StudioSequenceDesc seqdesc = hdr->Sequence(kIdleHeavy);
    // Returns the event count and, as a side effect, resolves the names. The checks that follow
    // rely on this call having run first.
    ASSERT_EQ(Sequence_GetEvents(seqdesc), 3);
    EXPECT_NE(seqdesc.Flags() & studio::seq::kEventsResolved, 0);
    EXPECT_EQ(seqdesc.Event(0).Event(), 15);
    // A name from the shared table gains 16 in its type on top of the named type, while the
    // private name below keeps its type as stored.
    EXPECT_EQ(seqdesc.Event(0).Type(), kEventNamed | 16);
    // The first name the registry does not know becomes private event 40.
    EXPECT_EQ(seqdesc.Event(1).Event(), 40);
    EXPECT_EQ(EventList_IndexForName("AE_QUERY_PRIVATE"), 40);
    EXPECT_EQ(seqdesc.Event(1).Type(), kEventNamed);
    // Events numbered in the file keep their number and type.
    EXPECT_EQ(seqdesc.Event(2).Event(), 77);
    EXPECT_EQ(seqdesc.Event(2).Type(), 0);
    EXPECT_STREQ(seqdesc.Event(2).Options(), "opts");
}

TEST_F(SequenceQueryTest, WeightedChoiceFollowsWeights) {
    // A fixed seed makes the 4000 draws repeatable, so the tolerance below cannot fail now and
    // then.
    RandomSeed(1234);
    int32_t heavy = 0, light = 0;
    constexpr int kDraws = 4000;
    for (int i = 0; i < kDraws; ++i) {
        const int32_t s = Studio_SelectWeightedSequence(hdr, kActIdle, -1);
        ASSERT_TRUE(s == kIdleHeavy || s == kIdleLight) << s;
        (s == kIdleHeavy ? heavy : light)++;
    }
    // Weights 3 and 1 give 3 / (3 + 1) = 0.75. With 4000 draws the standard deviation is about
    // 0.007, so 0.03 leaves room for more than four of them.
    EXPECT_NEAR(static_cast<double>(heavy) / kDraws, 0.75, 0.03);

    const int32_t crouch = ActivityList_IndexForName("ACT_CROUCH");
    const int32_t jump = ActivityList_IndexForName("ACT_JUMP");
    // Guards against a name the list does not know. A lookup that failed would otherwise turn the
    // checks below into a search for the wrong activity.
    ASSERT_GT(crouch, 0);
    ASSERT_GT(jump, 0);
    for (int i = 0; i < 50; ++i) {
        // All weights 0: the last one wins; a 0 after a 2: never.
        EXPECT_EQ(Studio_SelectWeightedSequence(hdr, crouch, -1), kZeroB);
        EXPECT_EQ(Studio_SelectWeightedSequence(hdr, jump, -1), kZeroAfter);
    }
    // No sequence of the model has this activity, so the answer is -1. A null model gives 0
    // instead, and callers cannot tell that from sequence 0.
    EXPECT_EQ(Studio_SelectWeightedSequence(hdr, ActivityList_IndexForName("ACT_SWIM"), -1), -1);
    EXPECT_EQ(Studio_SelectWeightedSequence(nullptr, kActIdle, -1), 0);
}

TEST_F(SequenceQueryTest, NegativeWeightKeepsTheCurrentSequenceWithoutADraw) {
    RandomSeed(99);
    // Peeks at the first number of the stream. After reseeding, the choice runs and the next draw
    // must still be this number; had the choice used one draw, the second number of the stream
    // would appear instead. The wide range makes a chance match very unlikely.
    const int32_t expected = RandomInt(0, 1 << 30);
    RandomSeed(99);
    EXPECT_EQ(Studio_SelectWeightedSequence(hdr, kActWalk, kWalkKeep), kWalkKeep);
    EXPECT_EQ(RandomInt(0, 1 << 30), expected);
    // Not the current sequence: an ordinary match of weight 1.
    EXPECT_EQ(Studio_SelectWeightedSequence(hdr, kActWalk, -1), kWalkKeep);
}

TEST_F(SequenceQueryTest, PredictedCommandDrawsFromItsSeed) {
    CUserCmd command;
    // Seeds anew before each choice, so every call makes the first draw for that seed. Without
    // this the repeated calls would walk along one stream and could differ.
    auto choose = [&](int32_t seed) {
        command.seed = seed;
        C_BaseEntity::SeedPredictionRandom(&command);
        return Studio_SelectWeightedSequence(hdr, kActIdle, -1);
    };
    bool sawHeavy = false, sawLight = false;
    for (int32_t seed = 1; seed <= 64; ++seed) {
        const int32_t first = choose(seed);
        for (int k = 0; k < 5; ++k) {
            RandomSeed(seed * 31 + k);  // the ordinary stream plays no part
            ASSERT_EQ(choose(seed), first) << "seed " << seed;
        }
        // Repeating the same answer is not enough, since a constant answer would pass too. At odds
        // of 3 to 1, the chance that 64 seeds all give the heavy sequence is about one in a
        // hundred million.
        sawHeavy |= first == kIdleHeavy;
        sawLight |= first == kIdleLight;
    }
    EXPECT_TRUE(sawHeavy);
    EXPECT_TRUE(sawLight);
}

TEST_F(SequenceQueryTest, LabelsBeatActivityNames) {
    // Activity names answer with the numbers resolved into the model.
    Studio_ResolveAllSequences(hdr);
    // Sequence 3, run_fast, has this activity and comes first, yet sequence 4 wins by its label.
    // Labels are thus searched through the whole model before activity names are tried, and both
    // without regard to case.
    EXPECT_EQ(Studio_LookupSequence(hdr, "act_run"), kRunLabel);
    EXPECT_EQ(Studio_LookupSequence(hdr, "RUN_FAST"), kRunFast);
    EXPECT_EQ(Studio_LookupSequence(hdr, "ACT_WALK"),
              kWalkKeep);  // by activity name
    EXPECT_EQ(Studio_LookupSequence(hdr, "nothing"), -1);
    EXPECT_EQ(Studio_LookupSequence(nullptr, "walk_keep"), 0);
}

TEST_F(SequenceQueryTest, RebuiltActivityListIsPickedUp) {
    Studio_ResolveAllSequences(hdr);
    const int32_t version = ActivityList_Version();
    // Freeing the list raises its version by one. The model still holds the old stamp, which is
    // how later queries notice that its stored activity numbers may be stale.
    ActivityList_Free();
    EXPECT_EQ(ActivityList_Version(), version + 1);
    ActivityList_RegisterShared();
    // The model is behind; the weighted choice re-resolves and stamps it.
    EXPECT_NE(hdr->OldestActivityListVersion(), ActivityList_Version());
    EXPECT_EQ(Studio_SelectWeightedSequence(hdr, kActWalk, -1), kWalkKeep);
    EXPECT_EQ(hdr->OldestActivityListVersion(), ActivityList_Version());
}

TEST_F(SequenceQueryTest, NamesAndMessages) {
    qmtest::SpewCapture spew;
    EXPECT_STREQ(GetSequenceName(hdr, kRunFast), "run_fast");
    // A null model gets the placeholder name silently, while an index out of range gets the same
    // name plus a message. The empty capture is checked between the two for that reason.
    EXPECT_STREQ(GetSequenceName(nullptr, 0), "Unknown");
    EXPECT_TRUE(spew.AllText().empty());
    EXPECT_STREQ(GetSequenceName(hdr, 40), "Unknown");
    EXPECT_EQ(spew.AllText(), "Bad sequence in GetSequenceName() for model 'query.mdl'!\n");
    // AllText gathers everything since the last clear, so the exact comparison below needs an
    // empty capture.
    spew.Clear();
    Sequence_ResolveActivity(hdr, -3);
    EXPECT_EQ(spew.AllText(), "Bad sequence in GetSequenceActivityName() for model 'query.mdl'!\n");
}

TEST_F(SequenceQueryTest, AttachmentLocalMatrix) {
    Matrix3x4 m;
    // A marker value: if it is still 5 after a call with a bad index, the output matrix was left
    // alone. Index 0 then replaces it with the 7 stored in QueryModel.
    m[0][3] = 5.0f;
    Studio_AttachmentLocalMatrix(hdr, -1, m);
    EXPECT_EQ(m[0][3], 5.0f);
    Studio_AttachmentLocalMatrix(hdr, 3, m);  // no such attachment
    EXPECT_EQ(m[0][3], 5.0f);
    Studio_AttachmentLocalMatrix(hdr, 0, m);
    EXPECT_EQ(m[0][3], 7.0f);
    EXPECT_EQ(m[1][1], 1.0f);
}

// ---- Transition graph
// --------------------------------------------------------

// Nodes stand (1), crouch (2), prone (3).
enum GraphSequence : int32_t { kStandIdle, kCrouchIdle, kStandToCrouch, kProneIdle, kProneToCrouch };

// Builds the same five sequences with or without a node graph, so both transition tests can use
// the GraphSequence indices.
BuiltModel GraphModel(bool withNodes) {
    StudioModelBuilder m = TwoBoneModel(withNodes ? "graph.mdl" : "flat.mdl");
    AnimDesc still;
    still.name = "still";
    m.AddAnimation(still);
    // The calls below must follow the order of GraphSequence, since the sequences are numbered as
    // they are added.
    auto add = [&](const char* label, int32_t entry, int32_t exit, int32_t nodeFlags = 0) {
        SequenceDesc s;
        s.label = label;
        // The comma operators put all three assignments under the one condition. Without nodes,
        // the numbers passed in are dropped and the defaults stay.
        if (withNodes) s.entryNode = entry, s.exitNode = exit, s.nodeFlags = nodeFlags;
        m.AddSequence(s);
    };
    if (withNodes) {
        m.AddNode("stand");
        m.AddNode("crouch");
        m.AddNode("prone");
        // Nodes are numbered from 1 in the order added. Going from stand (1) to crouch (2) leads
        // to node 2 next. Pairs not set here, such as crouch to stand, have no route.
        m.SetNodeTransition(1, 2, 2);
        m.SetNodeTransition(2, 3, 3);
        m.SetNodeTransition(3, 1, 1);  // claimed, but no sequence bridges it
    }
    add("stand_idle", 1, 1);
    add("crouch_idle", 2, 2);
    add("stand_to_crouch", 1, 2);
    add("prone_idle", 3, 3);
    add("prone_to_crouch", 3, 2, 1);  // may play backwards
    return m.Build();
}

TEST(SequenceTransitions, GraphCases) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("graph.mdl", GraphModel(true));
    ASSERT_NE(hdr, nullptr);
    struct Case {
        const char* what;
        int32_t current, goal, directionIn;
        int32_t result, directionOut;
    };
    // The second row leaves crouch_idle at node 2 for node 3. No sequence runs 2 to 3, but
    // prone_to_crouch runs 3 to 2 and may be reversed, so it is returned with direction -1. In the
    // fourth row, direction 0 counts as backward: stand_to_crouch is left at its entry node 1, and
    // the way to node 2 is that same sequence played forward.
    const Case cases[] = {
        {"bridge played forward", kStandIdle, kCrouchIdle, 1, kStandToCrouch, 1},
        {"bridge played backward", kCrouchIdle, kProneIdle, 1, kProneToCrouch, -1},
        {"already at the goal's node", kStandIdle, kStandToCrouch, -1, kStandToCrouch, 1},
        {"backward uses the entry node", kStandToCrouch, kCrouchIdle, 0, kStandToCrouch, 1},
        {"no route keeps the direction", kCrouchIdle, kStandIdle, 3, kStandIdle, 3},
        {"out of range goal", kStandIdle, 9, 5, 9, 5},
        {"out of range current", -1, kProneIdle, 5, kProneIdle, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Direction is both input and output. The odd inputs 3 and 5 show whether the call left it
        // alone or wrote 1 or -1.
        int32_t direction = c.directionIn;
        EXPECT_EQ(Sequence_FindTransition(hdr, c.current, c.goal, direction), c.result);
        EXPECT_EQ(direction, c.directionOut);
    }

    qmtest::SpewCapture spew;
    int32_t direction = 1;
    // The table claims a step from node 3 to node 1, but no sequence joins the two either way. The
    // goal is returned all the same, with a message naming both nodes.
    EXPECT_EQ(Sequence_FindTransition(hdr, kProneIdle, kStandIdle, direction), kStandIdle);
    EXPECT_EQ(spew.AllText(), "error in transition graph: prone to stand\n");
    ASSERT_EQ(spew.Lines().size(), 1u);
    EXPECT_EQ(spew.Lines()[0].level, 2);
}

TEST(SequenceTransitions, ModelWithoutNodesGoesStraightToTheGoal) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("flat.mdl", GraphModel(false));
    ASSERT_NE(hdr, nullptr);
    int32_t direction = -1;
    EXPECT_EQ(Sequence_FindTransition(hdr, kStandIdle, kProneIdle, direction), kProneIdle);
    // A model without nodes still resets the direction to forward, whereas the null model below
    // leaves it at -1.
    EXPECT_EQ(direction, 1);
    direction = -1;
    EXPECT_EQ(Sequence_FindTransition(nullptr, kStandIdle, kProneIdle, direction), kProneIdle);
    EXPECT_EQ(direction, -1);
}

// ---- Linear motion
// -----------------------------------------------------------

TEST(SequenceLinearMotion, MotionAndTheMessageCap) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel("stride.mdl");
    AnimDesc walk;
    walk.name = "walk";
    // Two frames at 1 frame per second make one interval lasting one second. The 12 units covered
    // in it give the speed of 12 expected below.
    walk.frames = 2;
    walk.fps = 1.0f;
    MovementDesc segment;
    segment.endFrame = 1;
    segment.startSpeed = segment.endSpeed = 12.0f;
    segment.direction = Vector(1, 0, 0);
    segment.endPosition = Vector(12, 0, 0);
    walk.movements = {segment};
    m.AddAnimation(walk);
    m.AddSequence(Seq("walk", "ACT_WALK", 1));
    CStudioHeader* hdr = world.Bind("stride.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    // Starts from ones so that the zero expected in y proves the function wrote it.
    Vector motion(1, 1, 1);
    GetSequenceLinearMotion(hdr, 0, kNoPose, &motion);
    EXPECT_NEAR(motion.x, 12.0f, 1e-5f);
    EXPECT_EQ(motion.y, 0.0f);

    qmtest::SpewCapture spew;
    motion = Vector(1, 1, 1);
    GetSequenceLinearMotion(nullptr, 0, kNoPose, &motion);
    EXPECT_EQ(spew.AllText(), "Bad pstudiohdr in GetSequenceLinearMotion()!\n");
    // A null model leaves the output untouched, unlike the bad sequence index below, which zeroes
    // it.
    EXPECT_EQ(motion.x, 1.0f);

    spew.Clear();
    // Goes three calls past the cap. Exactly kMaxLinearMotionMessages lines are expected, so the
    // null model message above must not count towards the cap, nor may an earlier test have used
    // part of it.
    for (int i = 0; i < kMaxLinearMotionMessages + 3; ++i) {
        motion = Vector(1, 1, 1);
        GetSequenceLinearMotion(hdr, 5, kNoPose, &motion);
        EXPECT_EQ(motion.x, 0.0f);  // zeroed even once the messages stop
    }
    ASSERT_EQ(spew.Lines().size(), static_cast<size_t>(kMaxLinearMotionMessages));
    EXPECT_EQ(spew.Lines()[0].text,
              "Bad sequence (5 out of 1 max) in GetSequenceLinearMotion() for "
              "model 'stride.mdl'!\n");
}

}  // namespace

namespace {

// A model may name any number of events of its own. Past what the name
// registry holds, a new name stays unknown (its event does nothing), with
// one warning until the tables are rebuilt for the next level; names known
// already still resolve.
TEST(SequenceEventNames, AModelFullOfUnknownNamesFillsTheRegistryWithOneWarningAndGoesOn) {
    // The registry must hold nothing but the shared names here, or the count of admitted names
    // worked out below would be too high.
    studiotest::RebuildSharedTables();
    constexpr int32_t kFlood = 66000;  // more than the registry's 65535 names
    StudioModelBuilder m = TwoBoneModel("flood.mdl");
    AnimDesc still;
    still.name = "still";
    m.AddAnimation(still);
    SequenceDesc flood = Seq("flood", "ACT_IDLE", 1);
    for (int32_t i = 0; i < kFlood; ++i)
        flood.events.push_back({0.0f, 0, kEventNamed, "", "AE_FLOOD_" + std::to_string(i)});
    // Placed after the flood on purpose: when it is resolved the registry is already full, so it
    // succeeds only because the name is known.
    flood.events.push_back({0.0f, 0, kEventNamed, "", "AE_CL_PLAYSOUND"});
    m.AddSequence(flood);
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("flood.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    qmtest::SpewCapture spew;
    const StudioSequenceDesc seqdesc = hdr->Sequence(0);
    ASSERT_EQ(Sequence_GetEvents(seqdesc), kFlood + 1);
    EXPECT_EQ(EventList_Count(), CStringIdRegistry::kMaxEntries);
    // With 40 shared names, 65535 - 40 = 65495 new ones fit. Event 65494 gets the last number,
    // 65534, and event 65495 is the first to get none.
    const int32_t admitted = CStringIdRegistry::kMaxEntries - kSharedEventCount;
    EXPECT_EQ(seqdesc.Event(0).Event(), kSharedEventCount);
    EXPECT_EQ(seqdesc.Event(admitted - 1).Event(), kSharedEventCount + admitted - 1);
    EXPECT_EQ(seqdesc.Event(admitted).Event(), kEventNone);
    EXPECT_EQ(seqdesc.Event(kFlood - 1).Event(), kEventNone);
    EXPECT_EQ(seqdesc.Event(kFlood).Event(), 15) << "a shared name still resolves";
    // Compares the whole warning text, so a second warning would fail here although some 500 names
    // were turned away.
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "Animation event names: 65535 names already; further new event names are ignored until the "
              "level changes\n");

    // The next level's tables take new names again.
    studiotest::RebuildSharedTables();
    spew.Clear();
    // Numbering starts again right after the shared names, which shows that the flood's private
    // names are gone.
    EXPECT_EQ(EventList_RegisterPrivateEvent("AE_NEXT_LEVEL"), kSharedEventCount);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
}

}  // namespace
