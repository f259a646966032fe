// The scene model: event times, ramps and their evaluation, tags and their
// ordering, the type tables, Describe, the caps that bound outside data,
// and flex tracks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "animation/choreoscene.h"
#include "animation/interpolationcurves.h"
#include "tests/support/testsupport.h"

namespace {

// The high byte is the curve running into a sample and the low byte the curve running out of it.
// With both linear, the expected values further down can be worked out by plain interpolation.
const int32_t kLinear = CURVE_LINEAR_INTERP * 256 + CURVE_LINEAR_INTERP;

// ---- Identity and tables --------------------------------------------------------

void FirstEventOfTheProcess() {
    // Runs in the child process of the death test below. The result travels in the exit status and
    // the ids in a line on stderr, the stream that EXPECT_EXIT matches against.
    CChoreoScene scene;
    CChoreoEvent* first = scene.AllocEvent();
    CChoreoEvent* second = scene.AllocEvent();
    std::fprintf(stderr, "ids %d %d\n", first->GetId(), second->GetId());
    // _Exit ends the child without destructors or exit handlers, so nothing that runs at shutdown
    // can change the status. The status is 0 only for the ids 1 and 2 in that order.
    std::_Exit(first->GetId() == 1 && second->GetId() == 2 ? 0 : 1);
}

TEST(ChoreoEvent, FirstEventOfTheModuleHasIdOne) {
    // A fresh process: no other test has constructed an event yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test binary again for the child. The fast style forks
    // instead, and the child would then inherit an id counter already advanced by earlier tests.
    EXPECT_EXIT(FirstEventOfTheProcess(), ::testing::ExitedWithCode(0), "ids 1 2");
}

TEST(ChoreoEvent, IdsKeepRisingAcrossScenes) {
    CChoreoScene a, b;
    // The first id depends on which tests ran before in this process, so the checks are relative
    // to it. One counter serves both scenes and also an event constructed without a scene.
    const int32_t first = a.AllocEvent()->GetId();
    EXPECT_EQ(b.AllocEvent()->GetId(), first + 1);
    CChoreoEvent loose(nullptr);
    EXPECT_EQ(loose.GetId(), first + 2);
}

TEST(ChoreoEvent, TypeAndCaptionNames) {
    // Lookup by name ignores case. A name that is not in the table gives UNSPECIFIED, and a type
    // number outside the table, above or below, reads as "unspecified".
    EXPECT_EQ(CChoreoEvent::TypeForName("SPEAK"), CChoreoEvent::SPEAK);
    EXPECT_EQ(CChoreoEvent::TypeForName("permitresponses"), CChoreoEvent::PERMIT_RESPONSES);
    EXPECT_EQ(CChoreoEvent::TypeForName("dance"), CChoreoEvent::UNSPECIFIED);
    EXPECT_STREQ(CChoreoEvent::NameForType(CChoreoEvent::GENERIC), "generic");
    EXPECT_STREQ(CChoreoEvent::NameForType(40), "unspecified");
    EXPECT_STREQ(CChoreoEvent::NameForType(-3), "unspecified");
    EXPECT_EQ(CChoreoEvent::CCTypeForName("CC_Disabled"), CChoreoEvent::CC_DISABLED);
    // An unknown caption name falls back to CC_MASTER, not to an error value.
    EXPECT_EQ(CChoreoEvent::CCTypeForName("cc_other"), CChoreoEvent::CC_MASTER);
    // The name taken by number must lead back to the same number. A duplicated name would break
    // this, because two types would then share one lookup result.
    for (int32_t i = 0; i < CChoreoEvent::NUM_TYPES; ++i)
        EXPECT_EQ(CChoreoEvent::TypeForName(CChoreoEvent::NameForType(i)), i);
}

TEST(ChoreoEvent, BrokenNameTablesStopTheModule) {
    // A row's value must equal its index. Here index 1 holds 2, which is the pair of numbers the
    // message reports.
    const ChoreoNameRow wrongValue[] = {{0, "a"}, {2, "b"}};
    // The values are in order here, so it is the missing name that trips the check.
    const ChoreoNameRow noName[] = {{0, "a"}, {1, nullptr}};
    EXPECT_FATAL_ERROR(Choreo_CheckNameTable(wrongValue, 2, 0),
                       "g_NameMap:  Event type at 1 has wrong value (2)!");
    EXPECT_FATAL_ERROR(Choreo_CheckNameTable(wrongValue, 2, 1),
                       "g_CCNameMap:  Event type at 1 has wrong value (2)!");
    EXPECT_FATAL_ERROR(Choreo_CheckNameTable(noName, 2, 0),
                       "g_NameMap:  Event type at 1 has NULL name string!");
    EXPECT_FATAL_ERROR(Choreo_CheckNameTable(noName, 2, 1), "g_NameMap:  CC type at 1 has NULL name string!");
    // The module's own tables pass.
    Choreo_CheckNameTable(g_NameMap, CChoreoEvent::NUM_TYPES, 0);
    Choreo_CheckNameTable(g_CCNameMap, CChoreoEvent::NUM_CC_TYPES, 1);
}

TEST(ChoreoEvent, SetTypeDrivesFixedLength) {
    // SetType writes the fixed-length flag both ways: SPEAK raises it, GESTURE clears it again and
    // SUBSCENE raises it once more. A flag that was merely raised would fail the middle check.
    CChoreoEvent e(nullptr);
    e.SetType(CChoreoEvent::SPEAK);
    EXPECT_TRUE(e.IsFixedLength());
    e.SetType(CChoreoEvent::GESTURE);
    EXPECT_FALSE(e.IsFixedLength());
    e.SetType(CChoreoEvent::SUBSCENE);
    EXPECT_TRUE(e.IsFixedLength());
}

// ---- Times ------------------------------------------------------------------------

TEST(ChoreoEvent, StartAndEndTimes) {
    CChoreoEvent e(nullptr);
    // An end time of -1 means that the event has no end. Its duration is then 0, not the
    // difference of end and start.
    EXPECT_EQ(e.GetEndTime(), -1.0f);
    EXPECT_EQ(e.GetDuration(), 0.0f);
    e.SetStartTime(3.0f);
    // The -1 marker passes through unclamped even though it lies before the start at 3. Any other
    // end before the start is pulled up to it, as 2 becomes 3 below.
    e.SetEndTime(-1.0f);
    EXPECT_EQ(e.GetEndTime(), -1.0f);
    e.SetEndTime(2.0f);
    EXPECT_EQ(e.GetEndTime(), 3.0f);
    e.SetEndTime(5.0f);
    EXPECT_EQ(e.GetDuration(), 2.0f);
    e.SetStartTime(6.0f);  // past the end: the end follows
    EXPECT_EQ(e.GetEndTime(), 6.0f);
    // Start and end move together, from 6 to 7.5.
    e.OffsetTime(1.5f);
    EXPECT_EQ(e.GetStartTime(), 7.5f);
    EXPECT_EQ(e.GetEndTime(), 7.5f);
    CChoreoEvent point(nullptr);
    point.SetStartTime(1.0f);
    // The missing end must survive the shift: adding the offset to the marker would give -1 + 2 =
    // 1, which would read as a real end time.
    point.OffsetTime(2.0f);
    EXPECT_EQ(point.GetStartTime(), 3.0f);
    EXPECT_EQ(point.GetEndTime(), -1.0f);
    // Loop counts below -1 are raised to -1.
    point.SetLoopCount(-5);
    EXPECT_EQ(point.GetLoopCount(), -1);
}

TEST(ChoreoScene, DurationAndEventSpan) {
    CChoreoScene scene;
    EXPECT_EQ(scene.SceneDuration(), 0.0f);
    CChoreoEvent* a = scene.AllocEvent();
    a->SetStartTime(-2.0f);
    a->SetEndTime(1.0f);
    CChoreoEvent* point = scene.AllocEvent();
    // A point event has no end, so its start counts as its last moment. The duration is measured
    // from time 0: it is 4 here, although the span from the earliest event is 6.
    point->SetStartTime(4.0f);
    EXPECT_EQ(scene.SceneDuration(), 4.0f);
    EXPECT_EQ(scene.EarliestEventTime(), -2.0f);
    EXPECT_EQ(scene.LatestEventTime(), 4.0f);
    // A cached duration takes precedence over the 4 that the events give.
    scene.SetCachedDuration(9.0f);
    EXPECT_EQ(scene.SceneDuration(), 9.0f);
    // The rate is clamped to 10..240, so 5 becomes 10, 500 becomes 240 and 60 stays.
    for (int32_t fps : {5, 500, 60}) {
        scene.SetFrameRate(fps);
        EXPECT_EQ(scene.GetFrameRate(), fps < 10 ? 10 : (fps > 240 ? 240 : fps));
    }
}

// ---- Ramps ------------------------------------------------------------------------

TEST(ChoreoRamp, EmptyAndPointEvents) {
    CChoreoEvent e(nullptr);
    e.SetEndTime(2.0f);
    // A ramp without samples means full strength, also at times before the start and after the
    // end.
    for (float t : {-1.0f, 0.0f, 1.0f, 5.0f}) EXPECT_EQ(RampValue(e, t), 1.0f) << t;
    CChoreoEvent point(nullptr);
    // The sample sits exactly at the time asked for, yet the value is 0 because the event has no
    // end time.
    point.AddRampSample(0.0f, 0.5f);
    EXPECT_EQ(RampValue(point, 0.0f), 0.0f);
    EXPECT_EQ(point.Intensity(0.0f), 0.0f);
}

TEST(ChoreoRamp, HoldOutOfTheLeftSample) {
    CChoreoEvent e(nullptr);
    e.SetEndTime(2.0f);
    // The curve out of the left sample decides how the segment runs. A hold keeps 0.2 right up to
    // the next sample, so 1.49 still reads 0.2 with 1.5 holding 0.8.
    e.AddRampSample(0.5f, 0.2f)
        ->SetCurveType(CurveTypeFromText("curve_catmullrom_normalize_x_to_curve_hold"));
    e.AddRampSample(1.5f, 0.8f);
    EXPECT_FLOAT_EQ(RampValue(e, 1.0f), 0.2f);
    EXPECT_FLOAT_EQ(RampValue(e, 1.49f), 0.2f);
    // Without the hold the default curve runs between them.
    e.GetRamp().samples[0].SetCurveType(0);
    // Halfway between 0.2 and 0.8 lies 0.5. The bounds are loose so that the check does not depend
    // on the exact shape of the default curve.
    EXPECT_GT(RampValue(e, 1.0f), 0.3f);
    EXPECT_LT(RampValue(e, 1.0f), 0.7f);
}

TEST(ChoreoRamp, EdgesAndLinearSegments) {
    CChoreoEvent e(nullptr);
    e.SetStartTime(10.0f);
    e.SetEndTime(12.0f);
    // Each edge is filled as active flag, curve type and value. An active edge acts as a sample at
    // the event's start or end that the segments run from and to.
    SceneRamp& ramp = e.GetRamp();
    ramp.left = {1, static_cast<uint16_t>(kLinear), 0.4f};
    ramp.right = {1, static_cast<uint16_t>(kLinear), 0.0f};
    // Sample times count from the event's start, so 1.0 here is scene time 11.
    e.AddRampSample(1.0f, 1.0f)->SetCurveType(kLinear);
    struct Case {
        float t;  // relative to the start
        float value;
    };
    // Left pseudo-sample (0, 0.4) → (1, 1) → right pseudo-sample (2, 0).
    const Case cases[] = {{0.0f, 0.4f}, {0.5f, 0.7f}, {1.0f, 1.0f}, {1.5f, 0.5f}, {2.0f, 0.0f}, {3.0f, 0.0f}};
    // Halfway along the first segment the value is 0.4 + 0.5 × 0.6 = 0.7, and halfway along the
    // second it is 0.5. Past the end, at 3, the value is 0 as well.
    for (const Case& c : cases) EXPECT_NEAR(RampValue(e, c.t), c.value, 1e-5f) << c.t;
    // Intensity takes scene time.
    EXPECT_NEAR(e.Intensity(10.5f), 0.7f, 1e-5f);

    // Inactive edges read 0 whatever they hold.
    ramp.left.active = 0;
    bool edge = false;
    // Index -1 names the left pseudo-sample. Its stored 0.4 is ignored while the edge is inactive.
    EXPECT_EQ(e.CurveSample(-1, edge)->value, 0.0f);
    EXPECT_TRUE(edge);
    // The index one past the last sample names the right pseudo-sample, whose time is the
    // duration, 12 - 10 = 2.
    EXPECT_EQ(e.CurveSample(1, edge)->time, 2.0f);
    EXPECT_TRUE(edge);
    // The flag is written on each call, so a real sample sets it back to false after the two
    // edges.
    EXPECT_EQ(e.CurveSample(0, edge)->time, 1.0f);
    EXPECT_FALSE(edge);
}

TEST(ChoreoRamp, EventIntensityIsScaledByTheSceneRamp) {
    CChoreoScene scene;
    CChoreoEvent* e = scene.AllocEvent();
    e->SetStartTime(0.0f);
    e->SetEndTime(4.0f);
    SceneRamp& sceneRamp = scene.GetSceneRamp();
    // Equal values at both ends keep the scene ramp flat at 0.5. The event ends at 4 and so gives
    // the scene the length that the ramp covers.
    sceneRamp.Add(0.0f, 0.5f)->SetCurveType(kLinear);
    sceneRamp.Add(4.0f, 0.5f)->SetCurveType(kLinear);
    EXPECT_FLOAT_EQ(e->Intensity(2.0f), 0.5f);  // own ramp 1 × scene 0.5
    EXPECT_FLOAT_EQ(scene.SceneRampIntensity(2.0f), 0.5f);
}

TEST(ChoreoRamp, SortIsTheExchangeSortAndTrimHasATolerance) {
    // Values name the samples. The exchange sort does not keep equal times
    // in input order: swapping the -0.1 sample in carries b behind d, and a
    // is swapped ahead of c.
    CChoreoEvent e(nullptr);
    e.SetEndTime(1.0f);
    e.AddRampSample(1.0f, 0.1f);    // a
    e.AddRampSample(0.0f, 0.2f);    // b
    e.AddRampSample(1.0f, 0.3f);    // c
    e.AddRampSample(0.0f, 0.4f);    // d
    e.AddRampSample(-0.1f, 0.5f);   // dropped
    e.AddRampSample(1.005f, 0.6f);  // kept: within 0.01
    e.AddRampSample(1.02f, 0.7f);   // dropped
    // Pass one puts b and then the -0.1 sample in slot 0, which leaves a c d b behind it. Pass two
    // swaps a with d, giving d c a b, and pass three swaps c with b, giving d b a c. The two late
    // samples already stand last. Trimming follows the sort, so the dropped sample still
    // influences the order.
    e.ResortRamp();
    const CUtlVector<SceneRampSample>& s = e.GetRamp().samples;
    ASSERT_EQ(s.Count(), 5);
    const float order[] = {0.4f, 0.2f, 0.1f, 0.3f, 0.6f};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(s[i].value, order[i]) << i;

    CChoreoScene scene;
    CChoreoEvent* span = scene.AllocEvent();
    span->SetEndTime(2.0f);
    // The scene ramp is trimmed against the scene's duration, which the one event sets to 2. With
    // the same tolerance of 0.01, 2.009 stays and 2.011 goes.
    scene.GetSceneRamp().Add(2.009f, 1.0f);
    scene.GetSceneRamp().Add(2.011f, 1.0f);
    scene.ResortSceneRamp();
    EXPECT_EQ(scene.GetSceneRamp().samples.Count(), 1);
}

TEST(ChoreoRamp, CurveTypeBitsKeepTheSelectionFlag) {
    SceneRampSample s;
    // The flag is set before the curve type and cleared after it, so each setter has to leave the
    // other's value alone.
    s.SetSelected(true);
    s.SetCurveType(0x0F0F);
    EXPECT_TRUE(s.IsSelected());
    EXPECT_EQ(s.CurveType(), 0x0F0F);
    s.SetSelected(false);
    EXPECT_EQ(s.CurveType(), 0x0F0F);
}

// ---- Tags ---------------------------------------------------------------------------

TEST(ChoreoTags, ListsKeepTheirOrderAndTimes) {
    CChoreoEvent e(nullptr);
    e.SetStartTime(2.0f);
    e.SetEndTime(6.0f);
    // Tags are placed by their fraction of the event. On an event from 2 to 6, 0.75 is time 2 +
    // 0.75 × 4 = 5. Relative tags keep the order of adding, while the timing and absolute tags
    // below are ordered by that fraction.
    e.AddRelativeTag("second", 0.75f);
    e.AddRelativeTag("first", 0.25f);
    EXPECT_STREQ(e.GetRelativeTag(0)->GetName(), "second");  // file order
    EXPECT_EQ(e.FindRelativeTag("FIRST"), e.GetRelativeTag(1));
    EXPECT_EQ(e.FindRelativeTag("third"), nullptr);
    EXPECT_FLOAT_EQ(e.GetRelativeTag(0)->GetStartTime(), 5.0f);
    EXPECT_STREQ(e.GetRelativeTag(0)->GetClassName(), "CEventRelativeTag");

    // Added late first and read back early first, and the locked flag has to move along with its
    // tag.
    e.AddTimingTag("late", 0.9f, true);
    e.AddTimingTag("early", 0.1f, false);
    EXPECT_STREQ(e.GetTimingTag(0)->GetName(), "early");
    EXPECT_TRUE(e.GetTimingTag(1)->IsLocked());
    EXPECT_STREQ(e.GetTimingTag(0)->GetClassName(), "CFlexTimingTag");

    // SHIFTED and PLAYBACK are separate lists, each with its own count and order.
    e.AddAbsoluteTag(CChoreoEvent::SHIFTED, "b", 0.6f);
    e.AddAbsoluteTag(CChoreoEvent::SHIFTED, "a", 0.3f);
    e.AddAbsoluteTag(CChoreoEvent::PLAYBACK, "p", 0.5f);
    // 2 is neither of the two lists, so nothing is added and the result is null.
    EXPECT_EQ(e.AddAbsoluteTag(2, "x", 0.5f), nullptr);
    EXPECT_EQ(e.GetNumAbsoluteTags(CChoreoEvent::PLAYBACK), 1);
    CEventAbsoluteTag* a = e.GetAbsoluteTag(CChoreoEvent::SHIFTED, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "a");
    EXPECT_EQ(a->GetFlags(), 0);
    // 2 + 0.3 × 4 = 3.2. The way back is (4 - 2) / 4 = 0.5, as the next two lines check.
    EXPECT_FLOAT_EQ(a->GetAbsoluteTime(), 3.2f);
    a->SetAbsoluteTime(4.0f);
    EXPECT_FLOAT_EQ(a->GetPercentage(), 0.5f);
}

TEST(ChoreoTags, AbsoluteTimeOnAPointEventStaysFinite) {
    CChoreoEvent point(nullptr);
    point.SetStartTime(1.0f);
    CEventAbsoluteTag* tag = point.AddAbsoluteTag(CChoreoEvent::PLAYBACK, "t", 0.5f);
    // There is no duration to divide by, so the fraction becomes 0 instead of an infinity. The tag
    // then reads as the event's start, 1, and its earlier 0.5 is lost.
    tag->SetAbsoluteTime(3.0f);
    EXPECT_EQ(tag->GetPercentage(), 0.0f);
    EXPECT_EQ(tag->GetAbsoluteTime(), 1.0f);
}

TEST(ChoreoTags, LongNamesAreCut) {
    const std::string longName(300, 'n');
    CChoreoEvent e(nullptr);
    // Tag and actor names keep at most 127 characters, and the rest is cut without an error.
    EXPECT_EQ(std::string(e.AddRelativeTag(longName.c_str(), 0.5f)->GetName()), std::string(127, 'n'));
    CChoreoActor actor;
    actor.SetName(longName.c_str());
    EXPECT_EQ(std::string(actor.GetName()).size(), 127u);
}

// ---- Describe ---------------------------------------------------------------------

TEST(ChoreoEvent, Describe) {
    CChoreoScene scene;
    CChoreoActor* actor = scene.AllocActor();
    actor->SetName("Ant");
    CChoreoChannel* channel = scene.AllocChannel();
    channel->SetName("face");
    CChoreoEvent* e = scene.AllocEvent();
    e->SetName("smile");
    e->SetType(CChoreoEvent::EXPRESSION);
    e->SetParameters("happy.kfe");
    e->SetParameters2("grin");
    // Without an actor and a channel the text is just "global" and the name; type and parameters
    // are left out.
    EXPECT_STREQ(e->Describe(), "global smile");
    e->SetActor(actor);
    e->SetChannel(channel);
    EXPECT_STREQ(e->Describe(), "Ant : face : smile -- expression \"happy.kfe\" \"grin\"");
    // An out-of-range type is described as "unspecified", and the second parameter drops out of
    // the text.
    e->SetType(40);
    EXPECT_STREQ(e->Describe(), "Ant : face : smile -- unspecified \"happy.kfe\"");
    // Format characters in scene text stay text; long text stays within the buffer.
    e->SetType(CChoreoEvent::EXPRESSION);
    // If this text were ever used as a format string, its conversions would read arguments that
    // nobody passed.
    e->SetParameters("%s%n%x");
    const std::string longText(400, 'p');
    e->SetParameters2(longText.c_str());
    const std::string d = e->Describe();
    // rfind with position 0 tests for a prefix. The whole text cannot be compared because its
    // tail, closing quote included, is cut.
    EXPECT_EQ(d.rfind("Ant : face : smile -- expression \"%s%n%x\" \"ppp", 0), 0u);
    // The text is cut at 255 characters, however long the parameters are.
    EXPECT_EQ(d.size(), 255u);
}

// ---- Caps ---------------------------------------------------------------------------

TEST(ChoreoCaps, ListsStopAtTheirCapWithOneReport) {
    qmtest::SpewCapture spew;
    CChoreoScene scene;
    for (int32_t i = 0; i < kMaxSceneEvents; ++i) ASSERT_NE(scene.AllocEvent(), nullptr);
    // Refusal is a null result, so callers have to check what they get. Two refusals in a row
    // still make a single warning.
    EXPECT_EQ(scene.AllocEvent(), nullptr);
    EXPECT_EQ(scene.AllocEvent(), nullptr);
    EXPECT_EQ(scene.GetNumEvents(), kMaxSceneEvents);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);

    // Forget the event warning, so that the count at the end covers just the lists filled from
    // here on.
    spew.Clear();
    CChoreoEvent* e = scene.GetEvent(0);
    e->SetEndTime(10.0f);
    // The times rise by 0.001 and the event lasts 10, so the resort at the end of the test finds
    // nothing to trim.
    for (int32_t i = 0; i < kMaxRampSamples; ++i) ASSERT_NE(e->AddRampSample(0.001f * i, 0.5f), nullptr);
    EXPECT_EQ(e->AddRampSample(1.0f, 1.0f), nullptr);
    EXPECT_EQ(e->AddRampSample(1.0f, 1.0f), nullptr);
    for (int32_t i = 0; i < kMaxEventTags; ++i) ASSERT_NE(e->AddTimingTag("t", 0.5f, false), nullptr);
    EXPECT_EQ(e->AddTimingTag("t", 0.5f, false), nullptr);
    // Filling the timing tags does not use up room for relative tags.
    CEventRelativeTag* relative = e->AddRelativeTag("t", 0.5f);  // its own list still has room
    EXPECT_NE(relative, nullptr);
    EXPECT_EQ(relative, e->GetRelativeTag(0));
    for (int32_t i = 0; i < kMaxEventTracks; ++i) ASSERT_NE(e->AddTrack("c"), nullptr);
    EXPECT_EQ(e->AddTrack("c"), nullptr);
    CFlexAnimationTrack* track = e->GetTrack(0);
    for (int32_t i = 0; i < kMaxRampSamples; ++i) ASSERT_NE(track->AddSample(0.5f, 0.5f), nullptr);
    EXPECT_EQ(track->AddSample(0.5f, 0.5f), nullptr);
    // The ramp refused two samples but adds one warning, as do the other three lists.
    EXPECT_EQ(spew.Count(SpewType::Warning), 4);  // ramp, tags, tracks, track samples

    // Still usable.
    e->ResortRamp();
    // A full list has to survive the resort whole. With each sample at 0.5, the intensity is 0.5
    // whatever the order.
    EXPECT_EQ(e->GetRamp().samples.Count(), kMaxRampSamples);
    EXPECT_FLOAT_EQ(e->Intensity(0.5f), 0.5f);
}

// ---- Scene settings and ownership ---------------------------------------------------

TEST(ChoreoScene, ScaleSettings) {
    CChoreoScene scene;
    scene.SetScaleSetting("CCV_Timeline", 150);
    // Keys are matched without regard to case, so this replaces 150 by 90 and adds no second
    // entry.
    scene.SetScaleSetting("ccv_timeline", 90);
    int32_t value = 0;
    EXPECT_TRUE(scene.FindScaleSetting("CCV_TIMELINE", value));
    EXPECT_EQ(value, 90);
    EXPECT_EQ(scene.GetNumScaleSettings(), 1);
    EXPECT_FALSE(scene.FindScaleSetting("other", value));
    const std::string longKey(400, 'k');
    scene.SetScaleSetting(longKey.c_str(), 3);
    // The stored key was cut to 255 characters, so a key of exactly that length finds it.
    EXPECT_TRUE(scene.FindScaleSetting(std::string(255, 'k').c_str(), value));
    EXPECT_EQ(value, 3);
}

TEST(ChoreoScene, OwnsEverythingItHolds) {
    // Run under the leak checker: the scene frees actors, channels, events
    // with their tags, tracks and nested scenes, and the scale keys.
    auto* scene = new CChoreoScene();
    CChoreoActor* actor = scene->AllocActor();
    CChoreoChannel* channel = scene->AllocChannel();
    // The actor and the channel just refer to objects that the scene allocated. If they freed them
    // as well, deleting the scene would free the same memory twice.
    actor->AddChannel(channel);
    channel->SetActor(actor);
    CChoreoEvent* e = scene->AllocEvent();
    channel->AddEvent(e);
    e->AddRelativeTag("r", 0.1f);
    e->AddTimingTag("t", 0.2f, true);
    e->AddAbsoluteTag(CChoreoEvent::PLAYBACK, "a", 0.3f);
    e->AddTrack("jaw")->AddSample(0.0f, 1.0f);
    e->SetName("named");
    // The event takes over a nested scene given to it, so the test never deletes either of the
    // two.
    auto* sub = new CChoreoScene();
    sub->AllocEvent()->AddTrack("inner");
    e->SetSubScene(sub);
    e->SetSubScene(new CChoreoScene());  // replaces and frees the first
    scene->SetScaleSetting("key", 5);
    EXPECT_EQ(actor->FindChannelIndex(channel), 0);
    EXPECT_EQ(scene->FindActorIndex(actor), 0);
    // An index outside the list gives null, both past the end and below zero.
    EXPECT_EQ(scene->GetEvent(1), nullptr);
    EXPECT_EQ(channel->GetEvent(-1), nullptr);
    // Nothing is checked after this line: a leak or a double free shows in the memory checker, not
    // in an expectation.
    delete scene;
}

TEST(ChoreoScene, PrintKeepsSceneTextVerbatim) {
    // The callback is a plain function pointer, so the lambda cannot capture anything. A static
    // can be used without a capture, but it outlives the test and must be cleared first.
    static std::string printed;
    printed.clear();
    CChoreoScene scene;
    scene.SetPrintFunc([](const char* text) { printed += text; });
    qmtest::SpewCapture spew;
    // Level 2 indents by four spaces. The arguments "%d" and "%s" must come out as typed, which
    // would fail if the finished text were formatted a second time.
    scene.PrintIndented(2, "Event %s was missing tag %s for wav %s\n", "%d", "%s", "x");
    EXPECT_EQ(printed, "    Event %d was missing tag %s for wav x\n");
    EXPECT_EQ(spew.Text(SpewType::Message), printed);
    printed.clear();
    // Print adds no indent, and the "%n" in the argument stays text.
    scene.Print("%s", "%n");
    EXPECT_EQ(printed, "%n");
}

// ---- Flex tracks ----------------------------------------------------------------------

struct TrackFixture {
    CChoreoEvent event{nullptr};
    // The event owns the track, and this pointer just saves looking it up.
    CFlexAnimationTrack* track;
    // The range 0..1 makes the mapped value equal to the stored one, so tests that leave the range
    // alone can compare both directly. Sample times count in seconds from the event's start.
    TrackFixture(float start, float end) {
        event.SetStartTime(start);
        event.SetEndTime(end);
        track = event.AddTrack("jaw");
        track->SetMin(0.0f);
        track->SetMax(1.0f);
    }
};

TEST(FlexTrack, ZeroValuesBeforeAndAfterTheEvent) {
    TrackFixture f(2.0f, 3.0f);
    f.track->SetMin(-1.0f);
    f.track->SetMax(1.0f);
    f.track->AddSample(0.5f, 1.0f);
    // Zero of a −1..1 range is 0.5, mapped back to 0.
    EXPECT_FLOAT_EQ(f.track->ZeroValue(0, true), 0.5f);
    // Outside the event a track goes to its zero value: (0 - -1) / 2 = 0.5 of the range, which
    // maps back to -1 + 0.5 × 2 = 0.
    EXPECT_FLOAT_EQ(f.track->TrackIntensity(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(f.track->TrackIntensity(4.0f), 0.0f);
    // List 1 holds the balance. It is not mapped to the track's range, so its neutral 0.5 comes
    // back as it is.
    EXPECT_FLOAT_EQ(f.track->TrackIntensity(1.0f, 1), 0.5f);
    // An active edge supplies its own zero value.
    f.track->RightEdge() = {1, 0, 0.75f};
    // The edge's 0.75 maps to -1 + 0.75 × 2 = 0.5.
    EXPECT_FLOAT_EQ(f.track->TrackIntensity(4.0f), 0.5f);
    // Equal min and max: the zero value is 0 and nothing is mapped.
    f.track->SetMin(2.0f);
    // With min equal to max the range is 0 and cannot be divided by.
    f.track->SetMax(2.0f);
    // Switched off, because an active edge would answer with its own 0.75 instead of the computed
    // zero value.
    f.track->RightEdge().active = 0;
    EXPECT_EQ(f.track->ZeroValue(0, false), 0.0f);
    // No end time: the left zero value.
    CChoreoEvent point(nullptr);
    CFlexAnimationTrack* t = point.AddTrack("p");
    t->SetMax(1.0f);
    // The sample of 1.0 at time 0 does not show, because the event has no end time.
    t->AddSample(0.0f, 1.0f);
    EXPECT_EQ(t->TrackIntensity(0.0f), 0.0f);
    EXPECT_EQ(t->TrackValue(0, 0.0f), 0.0f);
}

TEST(FlexTrack, OneSampleRunsFromAndToThePseudoSamples) {
    TrackFixture f(2.0f, 3.0f);
    // The edges are filled in the order active flag, curve type, value.
    f.track->LeftEdge() = {1, static_cast<uint16_t>(kLinear), 0.2f};
    f.track->RightEdge() = {1, static_cast<uint16_t>(kLinear), 0.6f};
    f.track->AddSample(0.5f, 1.0f)->SetCurveType(kLinear);
    struct Case {
        float r;
        float value;
    };
    // (0, 0.2) → (0.5, 1) → (1, 0.6)
    const Case cases[] = {{0.0f, 0.2f}, {0.25f, 0.6f}, {0.5f, 1.0f}, {0.75f, 0.8f}, {1.0f, 0.6f}};
    // TrackValue takes time from the event's start and TrackIntensity takes scene time, hence the
    // added 2. At 0.25 the value is halfway from 0.2 to 1, which is 0.6, and at 0.75 halfway from
    // 1 to 0.6, which is 0.8.
    for (const Case& c : cases) {
        EXPECT_NEAR(f.track->TrackValue(0, c.r), c.value, 1e-5f) << c.r;
        EXPECT_NEAR(f.track->TrackIntensity(2.0f + c.r), c.value, 1e-5f) << c.r;
    }
    bool edge = false;
    // With one sample, index 1 is the right pseudo-sample at the event's end.
    EXPECT_EQ(f.track->TrackSample(1, 0, edge)->time, 1.0f);
    EXPECT_TRUE(edge);
    // The edges set above belong to the value list. The balance list gets a neutral 0.5 and the
    // default curve type at its ends.
    EXPECT_EQ(f.track->TrackSample(-1, 1, edge)->value, 0.5f);  // balance list
    EXPECT_EQ(f.track->TrackSample(-1, 1, edge)->CurveType(), 0);
}

TEST(FlexTrack, ExactlyOnASampleUsesTheSegmentStartingThere) {
    TrackFixture f(0.0f, 1.0f);
    // Linear into the sample, hold out of it.
    const int32_t holdOut = CURVE_LINEAR_INTERP * 256 + CURVE_HOLD;
    f.track->AddSample(0.25f, 0.2f)->SetCurveType(holdOut);
    f.track->AddSample(0.5f, 0.9f)->SetCurveType(kLinear);
    f.track->AddSample(0.75f, 0.1f)->SetCurveType(kLinear);
    // The segment ending at 0.5 would hold 0.2.
    EXPECT_FLOAT_EQ(f.track->TrackValue(0, 0.5f), 0.9f);
    // Inside the held segment the value stays at 0.2 although the next sample is 0.9.
    EXPECT_FLOAT_EQ(f.track->TrackValue(0, 0.4f), 0.2f);
    // Halfway between 0.5 and 0.75 the value is (0.9 + 0.1) / 2 = 0.5.
    EXPECT_NEAR(f.track->TrackValue(0, 0.625f), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(f.track->TrackValue(0, 0.25f), 0.2f);
}

TEST(FlexTrack, RangeMapping) {
    TrackFixture f(0.0f, 1.0f);
    f.track->SetMin(-2.0f);
    f.track->SetMax(2.0f);
    // Equal samples at both ends make the track flat, so what is left to test is the mapping.
    f.track->AddSample(0.0f, 0.75f)->SetCurveType(kLinear);
    f.track->AddSample(1.0f, 0.75f)->SetCurveType(kLinear);
    EXPECT_FLOAT_EQ(f.track->TrackIntensity(0.5f), 1.0f);  // −2 + 0.75 × 4
}

TEST(FlexTrack, ComboBalanceSplitsTheSides) {
    TrackFixture f(0.0f, 1.0f);
    f.track->AddSample(0.0f, 0.8f, 0)->SetCurveType(kLinear);
    f.track->AddSample(1.0f, 0.8f, 0)->SetCurveType(kLinear);
    // While the track is not a combo, balance reads 1 and each side gets the full value.
    EXPECT_FLOAT_EQ(f.track->Balance(0.5f), 1.0f);  // not combo
    EXPECT_FLOAT_EQ(f.track->SideIntensity(0.5f, 1), 0.8f);
    f.track->SetComboType(true);
    struct Case {
        float balance, side0, side1;
    };
    // Below 0.5 side 1 is scaled by balance / 0.5, so 0.25 gives 0.8 × 0.5 = 0.4. Above 0.5 side 0
    // is scaled by (1 - balance) / 0.5, so 0.75 gives 0.4 there. At 0.5 neither side is reduced.
    const Case cases[] = {{0.25f, 0.8f, 0.4f}, {0.75f, 0.4f, 0.8f}, {0.5f, 0.8f, 0.8f}};
    for (const Case& c : cases) {
        // This clears the balance list and leaves the value samples in list 0, which each case
        // reuses.
        f.track->RemoveAllSamples(1);
        f.track->AddSample(0.0f, c.balance, 1)->SetCurveType(kLinear);
        f.track->AddSample(1.0f, c.balance, 1)->SetCurveType(kLinear);
        EXPECT_FLOAT_EQ(f.track->Balance(0.5f), c.balance);
        EXPECT_FLOAT_EQ(f.track->SideIntensity(0.5f, 0), c.side0) << c.balance;
        EXPECT_FLOAT_EQ(f.track->SideIntensity(0.5f, 1), c.side1) << c.balance;
    }
    // Time 2 is past the end at 1, and the balance goes back to the centre.
    EXPECT_FLOAT_EQ(f.track->Balance(2.0f), 0.5f);  // outside the event
}

TEST(FlexTrack, SortTrimsBothListsAndEndChangesResort) {
    TrackFixture f(0.0f, 2.0f);
    f.track->AddSample(1.5f, 0.1f, 0);
    f.track->AddSample(0.5f, 0.2f, 0);
    f.track->AddSample(2.001f, 0.3f, 0);  // past the end: no tolerance for tracks
    f.track->AddSample(-0.01f, 0.4f, 1);
    f.track->AddSample(1.0f, 0.5f, 1);
    f.track->SortSamples(0);
    ASSERT_EQ(f.track->GetNumSamples(0), 2);
    EXPECT_EQ(f.track->GetSample(0, 0)->value, 0.2f);
    // SortSamples(0) handled list 1 too: its sample at -0.01 is gone.
    EXPECT_EQ(f.track->GetNumSamples(1), 1);
    // A shorter event trims its tracks at once.
    f.event.SetEndTime(1.0f);
    // The sample at 1.5 is now past the end and goes. The balance sample at exactly 1.0 stays,
    // since the end itself still belongs to the event.
    EXPECT_EQ(f.track->GetNumSamples(0), 1);
    EXPECT_EQ(f.track->GetNumSamples(1), 1);
    // There are two lists, 0 and 1, and any other index is refused with null.
    EXPECT_EQ(f.track->AddSample(0.0f, 0.0f, 2), nullptr);
}

TEST(FlexTrack, ControllerNumbers) {
    TrackFixture f(0.0f, 1.0f);
    // -1 stands for a number not set yet, and below also for a side that does not exist.
    EXPECT_EQ(f.track->ControllerNumber(0), -1);
    f.track->SetControllerNumber(4, 0);
    f.track->SetControllerNumber(7, 1);
    EXPECT_EQ(f.track->ControllerNumber(1), 4);  // not combo: side 0's
    f.track->SetComboType(true);
    EXPECT_EQ(f.track->ControllerNumber(1), 7);
    EXPECT_EQ(f.track->ControllerNumber(5), -1);
    f.event.SetTrackLookupSet(true);
    // Removing the tracks also clears the lookup flag, so tracks added later do not pass as
    // already looked up.
    f.event.RemoveAllTracks();
    EXPECT_FALSE(f.event.GetTrackLookupSet());
}

}  // namespace
