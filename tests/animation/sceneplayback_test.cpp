// The passes that follow reading (relative tags, gesture hand-over, caption
// groups) and playback: what each step decides, the order it reports in,
// the reset, and the removal of events by type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenetestenv.h"
#include "support/testsupport.h"

namespace {

using scenetest::RecordingCallback;
using scenetest::SceneEnv;
using Calls = std::vector<std::string>;

// Tests that load short scene texts and check two stages. The first is what the passes after
// reading have already settled when the scene comes back. The second is what each clock step
// reports and which active flags it leaves. One fixture captures printed messages, since a failed
// tag binding shows up there. The other hands its scenes a recording callback, resets playback,
// then moves the clock one step at a time. Most playback tests load, set the clock, then step,
// because the decision rests on the time before the step as well as the one after it.
struct ScenePasses : ::testing::Test {
    SceneEnv env;
    qmtest::SpewCapture spew;
};

// A speech event with two words, and a look bound to one of them by wav name.
std::string BoundLook(const char* speechParams, const char* speechTime, const char* tag, const char* wav) {
    // The speech sits in channel 0 and the look in channel 1, which is where the test fetches it.
    // The look is written at 0 to 0.5, so a start of 0 afterwards means the binding moved nothing.
    return std::string("actor a\n{\n channel audio\n {\n  event speak line\n  {\n   time ") + speechTime +
           "\n   param \"" + speechParams +
           "\"\n   tags\n   {\n    hello 0.25\n    there 0.75\n   }\n  }\n }\n" +
           " channel look\n {\n  event lookat look\n  {\n   time 0 0.5\n   relativetag " + tag + " \"" + wav +
           "\"\n  }\n }\n}\n";
}

TEST_F(ScenePasses, ARelativeTagMovesTheEventOntoTheWord) {
    // A bound start is the speech start plus the tag's fraction of the speech length: 1 + 0.75 ×
    // (3 − 1) = 2.5. With an end of -1 there is no length to take a fraction of, so the look lands
    // on the speech start, 1.0.
    const struct {
        const char* params;
        const char* time;
        const char* tag;
        const char* wav;
        float start;  // of the look afterwards
        bool bound;
    } cases[] = {
        {"nest/worker_hello.wav", "1 3", "there", "worker_hello.wav", 2.5f, true},   // substring of the path
        {"nest/worker_hello.wav", "1 3", "THERE", "worker_hello", 2.5f, true},       // tag name without case
        {"nest/worker_hello.wav", "1 -1", "there", "worker_hello.wav", 1.0f, true},  // speech without end
        {"nest/worker_hello.wav", "1 3", "there", "Worker_Hello.wav", 0.0f, false},  // wav case must match
        {"nest/worker_hello.wav", "1 3", "nowhere", "worker_hello.wav", 0.0f, false},
    };
    for (const auto& c : cases) {
        // The failing rows compare the whole message text, so output from the row before has to be
        // gone before the next scene loads.
        spew.Clear();
        auto scene = env.Load(BoundLook(c.params, c.time, c.tag, c.wav));
        CChoreoEvent* look = scene->GetChannel(1)->GetEvent(0);
        ASSERT_TRUE(look) << c.tag << " " << c.wav;
        EXPECT_FLOAT_EQ(look->GetStartTime(), c.start) << c.tag << " " << c.wav;
        // The event is shifted as a whole: its end moves with its start and the written length of
        // 0.5 s is kept.
        EXPECT_FLOAT_EQ(look->GetEndTime(), c.start + 0.5f) << c.tag << " " << c.wav;
        EXPECT_EQ(look->IsUsingRelativeTag(), c.bound) << c.tag << " " << c.wav;
        if (c.bound) {
            EXPECT_EQ(spew.Text(SpewType::Message), "");
        } else {
            EXPECT_EQ(spew.Text(SpewType::Message),
                      std::string("Event look was missing tag ") + c.tag + " for wav " + c.wav + "\n");
            // A failed binding is dropped rather than kept for later: both names are emptied along
            // with the flag.
            EXPECT_STREQ(look->GetRelativeTagName(), "");
            EXPECT_STREQ(look->GetRelativeWavName(), "");
        }
    }
}

TEST_F(ScenePasses, GlobalEventsAreNotVisited) {
    auto scene = env.Load(
        "event lookat loose\n{\n time 0 1\n relativetag a b\n}\n"
        "event speak alone\n{\n time 0 1\n cctype cc_slave\n cc_usingcombinedfile\n}\n");
    // Nothing here could satisfy this tag, yet it stays bound and prints no message, unlike the
    // same miss inside a channel.
    EXPECT_TRUE(scene->GetEvent(0)->IsUsingRelativeTag());
    // Inside a channel, a slave without a token would have been turned into a master; a global one
    // keeps the type it was written with.
    EXPECT_EQ(scene->GetEvent(1)->GetCloseCaptionType(), CChoreoEvent::CC_SLAVE);
    // The mask stays zero although the scene holds a lookat and a speak event, so zero does not
    // mean that a scene is empty.
    EXPECT_EQ(scene->GetEventTypeMask(), 0u);
    EXPECT_EQ(spew.Text(SpewType::Message), "");
}

TEST_F(ScenePasses, SpeechSharingACaptionTokenFormsOneGroup) {
    // The speeches are listed out of time order and the tokens differ in case, so neither list
    // order nor spelling can produce the expected group by accident. By start time the group is
    // first (0 to 1), second2 (2 to 3.5) and third (4 to 5.5).
    auto scene = env.Load(
        "actor a\n{\n channel audio\n {\n"
        "  event speak third { time 4 5.5\n cctoken Greet }\n"
        "  event speak first { time 0 1\n cctoken greet\n cc_usingcombinedfile }\n"
        "  event speak second { time 2 3\n cctoken GREET\n cctype cc_disabled }\n"
        "  event speak second2 { time 2 3.5\n cctoken greet }\n"
        "  event speak lone { time 6 7\n cctype cc_slave\n cc_usingcombinedfile }\n"
        "  event speak keep { time 8 9\n cctype cc_master\n cc_usingcombinedfile }\n"
        "  event speak single { time 10 11\n cctoken only\n cctype cc_slave\n cc_usingcombinedfile }\n"
        " }\n}\n");
    CChoreoChannel* audio = scene->GetChannel(0);
    ASSERT_EQ(audio->GetNumEvents(), 7);
    CChoreoEvent* third = audio->GetEvent(0);
    CChoreoEvent* first = audio->GetEvent(1);
    CChoreoEvent* disabled = audio->GetEvent(2);
    // This variable is the event named second2; the one named second is the disabled caption
    // above.
    CChoreoEvent* second = audio->GetEvent(3);

    // In start order: first speaks for the group and holds the last end.
    EXPECT_EQ(first->GetCloseCaptionType(), CChoreoEvent::CC_MASTER);
    // The two slaves are second2 and third. The master itself is not counted, nor is the disabled
    // event that shares the token.
    EXPECT_EQ(first->GetNumSlaves(), 2);
    EXPECT_FLOAT_EQ(first->GetLastSlaveEndTime(), 5.5f);
    EXPECT_EQ(first->GetCloseCaptionMaster(), nullptr);
    for (CChoreoEvent* slave : {second, third}) {
        EXPECT_EQ(slave->GetCloseCaptionType(), CChoreoEvent::CC_SLAVE) << slave->GetName();
        // The group's last end is kept on the master alone; slaves hold zero.
        EXPECT_FLOAT_EQ(slave->GetLastSlaveEndTime(), 0.0f);
        EXPECT_TRUE(slave->IsUsingCombinedFile()) << slave->GetName();  // copied from the first
    }
    // A disabled caption stands alone whatever its token.
    EXPECT_EQ(disabled->GetCloseCaptionType(), CChoreoEvent::CC_DISABLED);
    EXPECT_EQ(disabled->GetNumSlaves(), 0);

    // A slave without token becomes a master on its own; a master without
    // token is left as it was.
    CChoreoEvent* lone = audio->GetEvent(4);
    EXPECT_EQ(lone->GetCloseCaptionType(), CChoreoEvent::CC_MASTER);
    // Promotion also clears the combined file flag that the text had set, while the event already
    // written as a master keeps its flag.
    EXPECT_FALSE(lone->IsUsingCombinedFile());
    EXPECT_TRUE(audio->GetEvent(5)->IsUsingCombinedFile());
    // A token of its own makes a group of one.
    CChoreoEvent* single = audio->GetEvent(6);
    // The token matches no other speech, so the written slave type gives way to master and the
    // combined flag goes, just as for the event without a token.
    EXPECT_EQ(single->GetCloseCaptionType(), CChoreoEvent::CC_MASTER);
    EXPECT_FALSE(single->IsUsingCombinedFile());
    EXPECT_EQ(single->GetNumSlaves(), 0);
}

TEST_F(ScenePasses, AGestureHandsOverAtTheNextOnesEntryTag) {
    const char* text =
        "actor a\n{\n channel body\n {\n"
        "  event gesture one { time 0 1\n synctofollowinggesture\n absolutetags playback_time { apex 0.5\n "
        "out 0.8\n } }\n"
        "  event gesture two { time 1 2\n absolutetags playback_time { in 0.2\n apex 0.6\n } }\n"
        " }\n}\n";
    auto scene = env.Load(text);
    CChoreoEvent* one = scene->GetChannel(0)->GetEvent(0);
    CChoreoEvent* two = scene->GetChannel(0)->GetEvent(1);
    // As read, no tag carries an entry or exit flag: nothing changed.
    EXPECT_FLOAT_EQ(one->GetEndTime(), 1.0f);
    EXPECT_FLOAT_EQ(one->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 1)->GetPercentage(), 0.8f);

    // The text gives no flags, so they are set by hand: exit on "out" of the first gesture, entry
    // on "in" of the second. Both have to be in place before the pass runs again.
    one->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 1)->SetFlags(CEventAbsoluteTag::kExit);
    two->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 0)->SetFlags(CEventAbsoluteTag::kEntry);
    // The entry time is 1 + 0.2 × 1 = 1.2 s. The first gesture's exit was at 0.8 s of a 1 s span,
    // which leaves the 0.2 s tail.
    scene->SyncGestures();
    // Entry at 1.2 s; the new end keeps the 0.2 s after the exit: 1.4 s.
    EXPECT_FLOAT_EQ(one->GetEndTime(), 1.4f);
    // "apex" stays at 0.5 s; the exit tag moves onto the entry time.
    EXPECT_NEAR(one->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 0)->GetPercentage(), 0.5f / 1.4f, 1e-6f);
    // Tags are stored as fractions of the event, so a longer event needs new fractions to hold its
    // times: the exit becomes 1.2 / 1.4, about 0.857.
    EXPECT_NEAR(one->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 1)->GetAbsoluteTime(), 1.2f, 1e-6f);
    // The hand-over stretches the earlier gesture only; the following one keeps its start.
    EXPECT_FLOAT_EQ(two->GetStartTime(), 1.0f);
}

TEST_F(ScenePasses, PlaybackTagsAreMadeToFallStrictly) {
    auto scene = env.Load(
        "actor a\n{\n channel body\n {\n"
        "  event gesture one { time 0 1\n synctofollowinggesture\n absolutetags playback_time { a 0.3\n out "
        "0.5\n } }\n"
        "  event gesture two { time 0.5 1.5\n absolutetags playback_time { in 0.1\n b 1.0\n c 1.0\n } }\n"
        " }\n}\n");
    CChoreoEvent* one = scene->GetChannel(0)->GetEvent(0);
    CChoreoEvent* two = scene->GetChannel(0)->GetEvent(1);
    one->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 1)->SetFlags(CEventAbsoluteTag::kExit);
    two->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 0)->SetFlags(CEventAbsoluteTag::kEntry);
    scene->SyncGestures();
    // Two tags at 1.0: the earlier one is pushed below the later one.
    EXPECT_FLOAT_EQ(two->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 2)->GetPercentage(), 1.0f);
    // The last tag keeps its place and the one before it gives way by 0.01.
    EXPECT_FLOAT_EQ(two->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 1)->GetPercentage(), 0.99f);
    // Already below its neighbour, so it is left alone.
    EXPECT_FLOAT_EQ(two->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 0)->GetPercentage(), 0.1f);
}

// ---------------------------------------------------------------------------
// playback
// ---------------------------------------------------------------------------

struct ScenePlayback : ::testing::Test {
    SceneEnv env;
    RecordingCallback callback;

    // The scene is handed a pointer to the fixture's callback, which outlives the scenes held in
    // the test bodies. The reset also places the clock, so a test wanting another starting time
    // must call SetTime after this.
    std::unique_ptr<CChoreoScene> Load(const std::string& text) {
        auto scene = env.Load(text, &callback);
        scene->ResetPlayback(true);
        return scene;
    }
    // The calls of one step.
    Calls Step(CChoreoScene& scene, float t) {
        // Both lists are cleared together because their entries run in parallel, one event pointer
        // for each reported line.
        callback.calls.clear();
        callback.events.clear();
        scene.AdvanceTime(t);
        return callback.calls;
    }
};

TEST_F(ScenePlayback, AnEventStartsOnlyWhenTheStepsLowerTimeIsInside) {
    auto scene = Load("event expression e { time 0.2 0.8 }\n");
    scene->SetTime(0.0f);
    // From 0 to 0.5 the lower time, 0, lies before the start at 0.2, so nothing happens even
    // though the step ends inside the event. The next step has 0.5 as its lower time and starts
    // it, and the one after has 1.0, past the end, and ends it. The number after @ is the clock
    // before the step.
    EXPECT_EQ(Step(*scene, 0.5f), Calls{});
    EXPECT_EQ(Step(*scene, 1.0f), (Calls{"start e@0.5"}));
    EXPECT_EQ(Step(*scene, 1.5f), (Calls{"end e@1"}));
    EXPECT_FLOAT_EQ(scene->GetTime(), 1.5f);

    // Backward from 1.0 to 0.5: the lower time lies inside, so it starts.
    auto back = Load("event expression e { time 0.2 0.8 }\n");
    back->SetTime(1.0f);
    EXPECT_EQ(Step(*back, 0.5f), (Calls{"start e@1"}));
    EXPECT_EQ(Step(*back, 0.4f), (Calls{"process e@0.5"}));
    // Going backward the lower time is the target: 0.1 lies below the start at 0.2, so the event
    // ends.
    EXPECT_EQ(Step(*back, 0.1f), (Calls{"end e@0.4"}));
}

TEST_F(ScenePlayback, APointEventStartsInTheStepOverItAndEndsInTheNext) {
    auto scene = Load("event firetrigger p { time 0.3 -1 }\n");
    scene->SetTime(0.25f);
    // The lower time, 0.25, is before the event at 0.3, which would keep an event with a length
    // from starting. A point has no inside to land in, so crossing it is enough.
    EXPECT_EQ(Step(*scene, 0.35f), (Calls{"start p@0.25"}));
    EXPECT_EQ(Step(*scene, 0.45f), (Calls{"end p@0.35"}));
    EXPECT_EQ(Step(*scene, 0.55f), Calls{});
}

TEST_F(ScenePlayback, DecisionsFollowTheFiveCodes) {
    auto scene = Load(
        "event expression plain { time 1 2 }\n"
        "event expression resume { time 1 2\n resumecondition }\n"
        "event speak held { time 1 2 }\n"
        "event section opens { time 1 -1 }\n");
    CChoreoEvent* plain = scene->GetEvent(0);
    CChoreoEvent* resume = scene->GetEvent(1);
    CChoreoEvent* held = scene->GetEvent(2);
    // DecideEventAction is asked directly with both times and a direction, so the scene's clock
    // plays no part. For speech from 1 to 2 with a section at 1, a forward step from 1.0 is
    // refused, while one from 1.5 starts it.
    const struct {
        CChoreoEvent* event;
        bool active;
        float from, to;
        bool forward;
        int32_t action;
    } cases[] = {
        {plain, false, 0.5f, 1.5f, true, kSceneActionNone},  // lower time before the start
        {plain, false, 1.5f, 1.6f, true, kSceneActionStart},
        {resume, false, 1.5f, 1.6f, true, kSceneActionStartResume},
        {plain, true, 1.5f, 1.6f, true, kSceneActionProcess},
        {plain, true, 2.5f, 2.6f, true, kSceneActionEnd},
        {plain, true, 1.0f, 0.5f, false, kSceneActionEnd},   // backward below the start
        {plain, false, 0.1f, 3.0f, true, kSceneActionNone},  // skipped whole: never started
        // Speech that starts where a section starts is held going forward.
        {held, false, 0.5f, 1.0f, true, kSceneActionNone},
        {held, false, 1.0f, 1.5f, true, kSceneActionNone},
        {held, true, 1.0f, 1.5f, true, kSceneActionEnd},
        {held, false, 1.5f, 2.0f, true, kSceneActionStart},
        {held, false, 1.5f, 1.0f, false, kSceneActionStart},
    };
    for (const auto& c : cases) {
        // Each row sets the active flag itself, so no row depends on the one before it.
        c.event->SetActive(c.active);
        EXPECT_EQ(scene->DecideEventAction(c.event, c.from, c.to, c.forward), c.action)
            << c.event->GetName() << " " << c.from << "->" << c.to;
    }
}

TEST_F(ScenePlayback, StepsAreDispatchedInTheSceneOrder) {
    // Equal spans of one actor follow its channel order whatever the names.
    auto channels = Load(
        "actor ant\n{\n"
        " channel first { event expression zzz { time 1 2 } }\n"
        " channel second { event expression aaa { time 1 2 } }\n"
        "}\n");
    channels->SetTime(1.0f);
    EXPECT_EQ(Step(*channels, 1.1f), (Calls{"start zzz@1", "start aaa@1"}));

    // Earlier start first; equal starts with ends: the later end first;
    // otherwise names; full ties keep scene order.
    auto scene = Load(
        "event firetrigger twin { time 2 -1 }\n"
        "event expression a { time 2 3 }\n"
        "event expression b { time 2 4 }\n"
        "event firetrigger pb { time 2 -1 }\n"
        "event firetrigger pa { time 2 -1 }\n"
        "event expression c { time 1.5 5 }\n"
        "event firetrigger twin { time 2 -1 }\n");
    scene->SetTime(2.0f);
    // All seven begin in one step, so only the ordering separates them. c leads by its start of
    // 1.5, b comes before a because 4 is later than 3 despite the names, and the point events
    // follow by name.
    EXPECT_EQ(Step(*scene, 2.05f), (Calls{"start c@2", "start b@2", "start a@2", "start pa@2", "start pb@2",
                                          "start twin@2", "start twin@2"}));
    ASSERT_EQ(callback.events.size(), 7u);
    // The twins share a name and their recorded lines are identical, so only the event pointers
    // show that the first in the scene came first.
    EXPECT_EQ(callback.events[5], scene->GetEvent(0));
    EXPECT_EQ(callback.events[6], scene->GetEvent(6));
}

TEST_F(ScenePlayback, CallbacksGetTheTimeBeforeTheStepAndMayMoveTheClock) {
    struct Mover final : IChoreoEventCallback {
        // Moves the clock from inside the step. The 7 has to survive, so a step must not write its
        // own target time once its callbacks have run.
        void StartEvent(float, CChoreoScene* scene, CChoreoEvent*) override { scene->SetTime(7.0f); }
        void EndEvent(float, CChoreoScene*, CChoreoEvent*) override {}
        void ProcessEvent(float, CChoreoScene*, CChoreoEvent*) override {}
        bool CheckEvent(float, CChoreoScene*, CChoreoEvent*) override { return false; }
    } mover;
    auto scene = env.Load("event expression e { time 1 2 }\n", &mover);
    scene->ResetPlayback(true);
    scene->SetTime(1.0f);
    scene->AdvanceTime(1.5f);
    EXPECT_FLOAT_EQ(scene->GetTime(), 7.0f);
    // The flag stays set although the clock now stands at 7, outside the event's 1 to 2.
    EXPECT_TRUE(scene->GetEvent(0)->IsActive());
    // Without a callback the flags still change and the clock follows.
    auto quiet = env.Load("event expression e { time 1 2 }\n");
    quiet->ResetPlayback(true);
    quiet->SetTime(1.0f);
    quiet->AdvanceTime(1.5f);
    EXPECT_TRUE(quiet->GetEvent(0)->IsActive());
    EXPECT_FLOAT_EQ(quiet->GetTime(), 1.5f);
}

TEST_F(ScenePlayback, ResetPreparesEveryEvent) {
    auto scene = Load(
        "event section s1 { time 0.5 -1 }\n"
        "event loop again { time 1 -1\n loopcount 3 }\n"
        "event expression e { time -0.5 4 }\n"
        "event section s2 { time 3 -1 }\n");
    ASSERT_EQ(scene->GetNumSectionEvents(), 2);
    EXPECT_STREQ(scene->GetSectionEvent(0)->GetName(), "s1");
    EXPECT_STREQ(scene->GetSectionEvent(1)->GetName(), "s2");
    EXPECT_EQ(scene->GetEvent(1)->GetNumLoopsRemaining(), 3);
    // Resetting forward puts the clock at the earliest start, which may be negative, not at zero.
    EXPECT_FLOAT_EQ(scene->GetTime(), -0.5f);
    // The step runs from -0.5 to 0, so its lower time is exactly the event's start, which counts
    // as inside.
    scene->AdvanceTime(0.0f);
    EXPECT_TRUE(scene->GetEvent(2)->IsActive());

    scene->ResetPlayback(false);
    EXPECT_FALSE(scene->GetEvent(2)->IsActive());
    // Resetting for backward play clears the active flag too, but puts the clock at the latest
    // end, here 4.
    EXPECT_FLOAT_EQ(scene->GetTime(), 4.0f);
    EXPECT_EQ(scene->GetNumSectionEvents(), 2);  // rebuilt, not appended twice
}

TEST_F(ScenePlayback, KeepingOnlyFacialEventsDropsTheRestAtOnce) {
    auto scene = Load(
        "event section opening { time 0 -1 }\n"
        "event expression globalface { time 0 1 }\n"
        "actor ant\n{\n channel face\n {\n"
        "  event expression smile { time 0 1 }\n"
        "  event speak line { time 0 1 }\n"
        "  event flexanimation brow { time 0 1 }\n"
        "  event section inner { time 1 -1 }\n"
        " }\n}\n");
    // Sections are gathered from the global events and from the channels alike.
    ASSERT_EQ(scene->GetNumSectionEvents(), 2);
    const int32_t keep[] = {CChoreoEvent::FLEXANIMATION, CChoreoEvent::EXPRESSION};
    scene->KeepOnlyEventTypes(keep, 2);
    // The section list is emptied by the same call, with no reset in between, so it never refers
    // to events that were removed.
    EXPECT_EQ(scene->GetNumSectionEvents(), 0);
    ASSERT_EQ(scene->GetNumEvents(), 3);
    EXPECT_STREQ(scene->GetEvent(0)->GetName(), "globalface");
    CChoreoChannel* face = scene->GetChannel(0);
    ASSERT_EQ(face->GetNumEvents(), 2);
    // What remains keeps the scene's order, not that of the keep list, which names the flex
    // animation first.
    EXPECT_STREQ(face->GetEvent(0)->GetName(), "smile");
    EXPECT_STREQ(face->GetEvent(1)->GetName(), "brow");
    // Playback goes on over what is left.
    scene->ResetPlayback(true);
    callback.calls.clear();
    scene->AdvanceTime(0.5f);
    // The reset puts the clock at 0, where the three remaining events start, so the step from 0 to
    // 0.5 starts each of them.
    EXPECT_EQ(callback.calls.size(), 3u);
}

TEST_F(ScenePlayback, ADeletedEventLeavesEveryList) {
    auto scene = Load(
        "actor ant\n{\n channel c\n {\n  event section s { time 1 -1 }\n  event speak x { time 1 2 }\n "
        "}\n}\n");
    ASSERT_EQ(scene->GetNumSectionEvents(), 1);
    // One call takes the section out of the scene's list, its channel's list and the section list.
    // Later events move down, so x is now at index 0.
    scene->DeleteEvent(scene->GetEvent(0));
    EXPECT_EQ(scene->GetNumSectionEvents(), 0);
    EXPECT_EQ(scene->GetNumEvents(), 1);
    ASSERT_EQ(scene->GetChannel(0)->GetNumEvents(), 1);
    EXPECT_STREQ(scene->GetChannel(0)->GetEvent(0)->GetName(), "x");
    // With the section gone the line is no longer held.
    scene->SetTime(1.0f);
    // With the section still at 1, a forward step from 1.0 would have held this speech back.
    scene->AdvanceTime(1.5f);
    EXPECT_TRUE(scene->GetEvent(0)->IsActive());
}

}  // namespace
