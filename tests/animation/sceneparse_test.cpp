// Reading scene files: the grammar's values and defaults, the legacy ramp,
// trimming, the bounds on copied text, and every message of the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "scenetestenv.h"
#include "support/testsupport.h"

namespace {

using scenetest::DataFile;
using scenetest::SceneEnv;

struct SceneParse : ::testing::Test {
    SceneEnv env;
    qmtest::SpewCapture spew;
};

// The one event of a global-only scene.
CChoreoEvent* OnlyEvent(CChoreoScene& scene) {
    EXPECT_EQ(scene.GetNumEvents(), 1);
    return scene.GetNumEvents() > 0 ? scene.GetEvent(0) : nullptr;
}

TEST_F(SceneParse, AnEmptyFileGivesAnEmptySceneWithDefaults) {
    auto scene = env.Load(DataFile("empty.kcd"));
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->GetNumActors(), 0);
    EXPECT_EQ(scene->GetNumChannels(), 0);
    EXPECT_EQ(scene->GetNumEvents(), 0);
    EXPECT_EQ(scene->GetFrameRate(), 60);
    EXPECT_FALSE(scene->IsSnapEnabled());
    EXPECT_STREQ(scene->GetFileName(), "test.kcd");
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
}

TEST_F(SceneParse, FileLevelValuesAreReadAndBounded) {
    const struct {
        const char* text;
        int32_t fps;
        bool snap;
    } cases[] = {
        {"fps 5", 10, false},         {"fps 500", 240, false}, {"fps 60", 60, false},
        {"FPS 24 snap on", 24, true}, {"snap ON", 60, true},   {"snap yes", 60, false},
    };
    for (const auto& c : cases) {
        auto scene = env.Load(c.text);
        EXPECT_EQ(scene->GetFrameRate(), c.fps) << c.text;
        EXPECT_EQ(scene->IsSnapEnabled(), c.snap) << c.text;
    }
}

TEST_F(SceneParse, TimeLinesGiveStartAndEnd) {
    const struct {
        const char* line;
        float start, end;
    } cases[] = {
        {"time 2.5", 2.5f, 2.5f},       // the default end 1.0 is raised to the start
        {"time 0.2", 0.2f, 1.0f},       // the default end
        {"time 1 -1", 1.0f, -1.0f},     // no end
        {"time 0.2 ; 3", 0.2f, 1.0f},   // ';' ends the line's values
        {"time 0.2 # 3", 0.2f, 1.0f},   // so does '#'
        {"time 0.2 // 3", 0.2f, 1.0f},  // and a comment
        {"time 3 2", 3.0f, 3.0f},       // an end before the start is raised
        {"time 0.5\n 3", 0.5f, 1.0f},   // the end must be on the same line
        {"time -1.5e0 2.25", -1.5f, 2.25f},
        {"time nan 1e999", 0.0f, 0.0f},  // no number, and one past the float range
    };
    for (const auto& c : cases) {
        auto scene = env.Load(std::string("event section \"s\"\n{\n ") + c.line + "\n}\n");
        CChoreoEvent* e = OnlyEvent(*scene);
        ASSERT_TRUE(e) << c.line;
        EXPECT_FLOAT_EQ(e->GetStartTime(), c.start) << c.line;
        EXPECT_FLOAT_EQ(e->GetEndTime(), c.end) << c.line;
    }
}

TEST_F(SceneParse, EventItemsSetTheirFields) {
    auto scene = env.Load(
        "event SPEAK \"line\"\n{\n time 0 2\n loopcount -5\n param \"a b\"\n param2 \"x \"\n pitch 12\n"
        " yaw -7\n distancetotarget 3.5\n sequenceduration 1.25\n resumecondition\n lockbodyfacing\n"
        " forceshortmovement\n synctofollowinggesture\n cctype cc_disabled\n cctoken \"tok\"\n"
        " cc_usingcombinedfile\n cc_combinedusesgender\n cc_noattenuate\n unknownword\n}\n"
        "event bogus \"other\" { }\n");
    ASSERT_EQ(scene->GetNumEvents(), 2);
    CChoreoEvent* e = scene->GetEvent(0);
    EXPECT_EQ(e->GetType(), 5);
    EXPECT_TRUE(e->IsFixedLength());
    EXPECT_EQ(e->GetLoopCount(), -1);
    EXPECT_STREQ(e->GetParameters(), "a b");
    EXPECT_STREQ(e->GetParameters2(), "x");
    EXPECT_EQ(e->GetPitch(), 12);
    EXPECT_EQ(e->GetYaw(), -7);
    EXPECT_FLOAT_EQ(e->GetDistanceToTarget(), 3.5f);
    EXPECT_FLOAT_EQ(e->GetGestureSequenceDuration(), 1.25f);
    EXPECT_TRUE(e->IsResumeCondition());
    EXPECT_TRUE(e->IsLockBodyFacing());
    EXPECT_TRUE(e->IsForceShortMovement());
    EXPECT_TRUE(e->IsSyncToFollowingGesture());
    EXPECT_EQ(e->GetCloseCaptionType(), CChoreoEvent::CC_DISABLED);
    EXPECT_STREQ(e->GetCloseCaptionToken(), "tok");
    EXPECT_TRUE(e->IsUsingCombinedFile());  // global: the caption pass leaves it alone
    EXPECT_TRUE(e->IsCombinedUsingGender());
    EXPECT_TRUE(e->IsSuppressingCaptionAttenuation());
    EXPECT_EQ(e->GetActor(), nullptr);
    EXPECT_EQ(e->GetChannel(), nullptr);
    // An unknown type reads as "unspecified".
    EXPECT_EQ(scene->GetEvent(1)->GetType(), 0);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
}

// Each message of the reader comes from a file that provokes it.
TEST_F(SceneParse, EveryReaderMessageComesFromAFileThatProvokesIt) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"err_unexpected_token.kcd", "unexpected token bogus_keyword\n"},
        {"err_actor_brace.kcd", "expecting {"},
        {"err_channel_brace.kcd", "expecting {"},
        {"err_actor_item.kcd", "expecting channel got antenna\n"},
        {"err_channel_item.kcd", "expecting event got wings\n"},
        {"err_event_brace.kcd", "expecting {\n"},
        {"err_more_tokens.kcd", "expecting more tokens!"},
        {"err_relative_tag.kcd", "expecting relative tag\n"},
        {"err_tag_type.kcd", "expecting valid tag type!!!"},
        {"err_ramp_data.kcd", "expecting ramp data\n"},
        {"err_flex_data.kcd", "expecting flex animation data\n"},
        {"err_scalesettings_data.kcd", "expecting scalesettings data\n"},
    };
    for (const auto& c : cases) {
        spew.Clear();
        const std::string text = DataFile(c.file);
        ASSERT_FALSE(text.empty()) << c.file;
        auto scene = env.Load(text);
        ASSERT_TRUE(scene) << c.file;
        bool found = false;
        for (const auto& line : spew.Lines())
            found = found || (line.type == SpewType::Warning && line.text == c.message);
        EXPECT_TRUE(found) << c.file << " gave: " << spew.Text(SpewType::Warning);
    }
}

TEST_F(SceneParse, AfterAnUnexpectedTokenReadingStopsButTheSceneStays) {
    auto scene = env.Load(DataFile("err_unexpected_token.kcd"));
    EXPECT_EQ(scene->GetFrameRate(), 30);
    EXPECT_EQ(scene->GetNumActors(), 0);
}

// Scene text is only ever an argument: conversions in it print as written.
TEST_F(SceneParse, SceneTextNeverActsAsAFormat) {
    auto scene = env.Load("%s%n%x%%\n");
    EXPECT_EQ(spew.Text(SpewType::Warning), "unexpected token %s%n%x%%\n");
    auto tagged =
        env.Load("actor a { channel c { event lookat \"%n%s\" { time 0 1 relativetag \"%s\" \"%n\" } } }");
    EXPECT_NE(spew.Text(SpewType::Message).find("Event %n%s was missing tag %s for wav %n\n"),
              std::string::npos)
        << spew.AllText();
}

TEST_F(SceneParse, AnUnknownAbsoluteTagBlockIsReadToItsEndAndDropped) {
    auto scene = env.Load(DataFile("err_tag_type.kcd"));
    CChoreoEvent* e = OnlyEvent(*scene);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetNumAbsoluteTags(CChoreoEvent::PLAYBACK), 0);
    ASSERT_EQ(e->GetNumAbsoluteTags(CChoreoEvent::SHIFTED), 1);
    EXPECT_STREQ(e->GetAbsoluteTag(CChoreoEvent::SHIFTED, 0)->GetName(), "kept");
    EXPECT_STREQ(e->GetParameters(), "kept");
}

TEST_F(SceneParse, TheNominalSceneReadsWhole) {
    auto scene = env.Load(DataFile("nominal.kcd"));
    EXPECT_EQ(spew.Count(SpewType::Warning), 0) << spew.Text(SpewType::Warning);
    EXPECT_STREQ(scene->GetMapName(), "maps/nest_entrance");
    EXPECT_EQ(scene->GetFrameRate(), 30);
    EXPECT_TRUE(scene->IsSnapEnabled());
    ASSERT_EQ(scene->GetNumActors(), 1);
    CChoreoActor* worker = scene->GetActor(0);
    EXPECT_STREQ(worker->GetName(), "Worker");
    EXPECT_STREQ(worker->GetFaceModelName(), "models/worker.mdl");
    ASSERT_EQ(worker->GetNumChannels(), 4);
    EXPECT_EQ(scene->GetNumChannels(), 4);
    EXPECT_EQ(scene->GetNumEvents(), 7);
    const char* channelNames[] = {"audio", "look", "face", "body"};
    const int32_t channelEvents[] = {2, 1, 2, 1};
    for (int32_t c = 0; c < 4; ++c) {
        EXPECT_STREQ(worker->GetChannel(c)->GetName(), channelNames[c]);
        EXPECT_EQ(worker->GetChannel(c)->GetActor(), worker);
        EXPECT_EQ(worker->GetChannel(c)->GetNumEvents(), channelEvents[c]) << c;
    }

    // The global section belongs to no actor or channel.
    CChoreoEvent* section = scene->GetEvent(0);
    EXPECT_EQ(section->GetType(), CChoreoEvent::SECTION);
    EXPECT_EQ(section->GetActor(), nullptr);
    EXPECT_FALSE(section->HasEndTime());

    // Speech: tags in file order, caption group across tokens of other case.
    CChoreoEvent* greeting = worker->GetChannel(0)->GetEvent(0);
    CChoreoEvent* more = worker->GetChannel(0)->GetEvent(1);
    EXPECT_EQ(greeting->GetChannel(), worker->GetChannel(0));
    EXPECT_EQ(greeting->GetActor(), worker);
    ASSERT_EQ(greeting->GetNumRelativeTags(), 2);
    EXPECT_STREQ(greeting->GetRelativeTag(0)->GetName(), "queen");
    EXPECT_FLOAT_EQ(greeting->GetRelativeTag(1)->GetPercentage(), 0.9f);
    EXPECT_EQ(greeting->GetCloseCaptionType(), CChoreoEvent::CC_MASTER);
    EXPECT_EQ(greeting->GetNumSlaves(), 1);
    EXPECT_FLOAT_EQ(greeting->GetLastSlaveEndTime(), 3.6f);
    EXPECT_EQ(more->GetCloseCaptionType(), CChoreoEvent::CC_SLAVE);
    EXPECT_TRUE(more->IsSuppressingCaptionAttenuation());

    // The look is bound to the word "queen": 0.5 + 0.25 × 2 s.
    CChoreoEvent* look = worker->GetChannel(1)->GetEvent(0);
    EXPECT_FLOAT_EQ(look->GetStartTime(), 1.0f);
    EXPECT_FLOAT_EQ(look->GetEndTime(), 2.0f);
    EXPECT_TRUE(look->IsUsingRelativeTag());
    EXPECT_EQ(look->GetPitch(), 10);
    EXPECT_EQ(look->GetYaw(), -20);

    // Flex tracks in seconds; the sample past the 2 s event is gone.
    CChoreoEvent* smile = worker->GetChannel(2)->GetEvent(0);
    ASSERT_EQ(smile->GetNumTracks(), 2);
    CFlexAnimationTrack* mandible = smile->GetTrack(0);
    EXPECT_STREQ(mandible->GetFlexControllerName(), "mandible_open");
    EXPECT_TRUE(mandible->IsTrackActive());
    EXPECT_FALSE(mandible->IsComboType());
    EXPECT_EQ(mandible->GetMin(), 0.0f);
    EXPECT_EQ(mandible->GetMax(), 1.0f);
    ASSERT_EQ(mandible->GetNumSamples(0), 2);
    EXPECT_FLOAT_EQ(mandible->GetSample(1, 0)->time, 1.0f);
    EXPECT_EQ(mandible->GetSample(1, 0)->CurveType(), 0x020F);
    CFlexAnimationTrack* antennae = smile->GetTrack(1);
    EXPECT_TRUE(antennae->IsComboType());
    EXPECT_EQ(antennae->GetNumSamples(0), 1);
    ASSERT_EQ(antennae->GetNumSamples(1), 1);
    EXPECT_FLOAT_EQ(antennae->GetSample(0, 1)->value, 0.25f);
    // The event ramp and its left edge.
    ASSERT_EQ(smile->GetRamp().samples.Count(), 2);
    EXPECT_TRUE(smile->GetRamp().left.active);
    EXPECT_EQ(smile->GetRamp().left.curveType, 0x0606);
    EXPECT_FLOAT_EQ(smile->GetRamp().left.zeroValue, 0.1f);
    EXPECT_FALSE(smile->GetRamp().right.active);

    // The expression: one trailing blank of param2 dropped, the legacy ramp
    // 0.2 0.7 0.9 over 1 s.
    CChoreoEvent* content = worker->GetChannel(2)->GetEvent(1);
    EXPECT_STREQ(content->GetParameters2(), "content");
    const auto& ramp = content->GetRamp().samples;
    ASSERT_EQ(ramp.Count(), 3);
    const float times[] = {0.8f, 0.85f, 0.9f};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(ramp[i].time, times[i], 1e-6f) << i;
        EXPECT_FLOAT_EQ(ramp[i].value, 0.7f);
        EXPECT_EQ(ramp[i].CurveType(), 0);
    }

    // The gesture: absolute tags sorted by fraction, loop count at -1.
    CChoreoEvent* bow = worker->GetChannel(3)->GetEvent(0);
    ASSERT_EQ(bow->GetNumAbsoluteTags(CChoreoEvent::PLAYBACK), 2);
    EXPECT_STREQ(bow->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 0)->GetName(), "in");
    EXPECT_STREQ(bow->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 1)->GetName(), "apex");
    EXPECT_EQ(bow->GetAbsoluteTag(CChoreoEvent::PLAYBACK, 0)->GetFlags(), 0);
    EXPECT_EQ(bow->GetLoopCount(), -1);
    EXPECT_FLOAT_EQ(bow->GetGestureSequenceDuration(), 1.5f);
    EXPECT_TRUE(bow->IsSyncToFollowingGesture());

    // Scene ramp, scale settings, and the mask of the actor's event types
    // (the global section is not counted).
    EXPECT_EQ(scene->GetSceneRamp().samples.Count(), 2);
    int32_t value = 0;
    ASSERT_TRUE(scene->FindScaleSetting("TIMELINE_VIEW", value));
    EXPECT_EQ(value, 100);
    ASSERT_TRUE(scene->FindScaleSetting("face_tool", value));
    EXPECT_EQ(value, 50);
    EXPECT_EQ(scene->GetNumScaleSettings(), 2);
    const uint32_t expected = (1u << CChoreoEvent::SPEAK) | (1u << CChoreoEvent::LOOKAT) |
                              (1u << CChoreoEvent::FLEXANIMATION) | (1u << CChoreoEvent::EXPRESSION) |
                              (1u << CChoreoEvent::GESTURE);
    EXPECT_EQ(scene->GetEventTypeMask(), expected);
}

TEST_F(SceneParse, RampSamplesAreSortedAndTrimmedToTheOwner) {
    auto scene = env.Load(
        "event expression \"e\"\n{\n time 0 1\n event_ramp rightedge \"curve_hold_to_curve_hold\" 0.3\n"
        " {\n  1.02 0.1\n  0.5 0.5 \"curve_easein_to_curve_easeout\"\n  -0.1 0.2\n  1.005 0.9\n  0.25 0.4\n "
        "}\n}\n");
    CChoreoEvent* e = OnlyEvent(*scene);
    ASSERT_TRUE(e);
    const auto& samples = e->GetRamp().samples;
    ASSERT_EQ(samples.Count(), 3);
    EXPECT_FLOAT_EQ(samples[0].time, 0.25f);
    EXPECT_FLOAT_EQ(samples[1].time, 0.5f);
    EXPECT_EQ(samples[1].CurveType(), 0x0203);
    EXPECT_FLOAT_EQ(samples[2].time, 1.005f);
    EXPECT_FALSE(e->GetRamp().left.active);
    EXPECT_TRUE(e->GetRamp().right.active);
    EXPECT_EQ(e->GetRamp().right.curveType, 0x0F0F);
}

TEST_F(SceneParse, LegacyRampsFollowTheEventsDuration) {
    const struct {
        const char* items;
        std::vector<float> times;
    } cases[] = {
        {"time 0 2\n ramp 0.2 0.7 0.9", {1.6f, 1.7f, 1.8f}},
        {"ramp 0.2 0.7 0.9\n time 0 2", {1.6f, 1.7f, 1.8f}},                 // converted after the body
        {"time 0 2\n ramp 1 1 1", {}},                                       // the neutral ramp adds nothing
        {"time 0 2\n ramp 0.5", {1.0f, 1.5f, 2.0f}},                         // level and end default to 1
        {"time 0 2\n ramp 0.2 0.7 0.9\n event_ramp { 0.1 0.3\n }", {0.1f}},  // a real ramp wins
    };
    for (const auto& c : cases) {
        auto scene = env.Load(std::string("event expression \"e\"\n{\n ") + c.items + "\n}\n");
        EXPECT_EQ(spew.Count(SpewType::Warning), 0) << c.items;
        CChoreoEvent* e = OnlyEvent(*scene);
        ASSERT_TRUE(e) << c.items;
        const auto& samples = e->GetRamp().samples;
        ASSERT_EQ(samples.Count(), static_cast<int32_t>(c.times.size())) << c.items;
        for (int32_t i = 0; i < samples.Count(); ++i)
            EXPECT_NEAR(samples[i].time, c.times[i], 1e-5f) << c.items;
    }
}

TEST_F(SceneParse, FlexTracksScaleTrimAndSkipEmptyDisabledOnes) {
    auto scene = env.Load(
        "event flexanimation \"f\"\n{\n time 1 3\n flexanimations\n {\n"
        "  \"a\" range -1 1 leftedge \"curve_hold_to_curve_hold\" 0.25 { 0.5 0.5\n 1.001 0.7\n }\n"
        "  \"b\" disabled { }\n"
        "  \"c\" disabled { 0 0.2\n }\n"
        " }\n}\n"
        "event flexanimation \"early\"\n{\n flexanimations { \"x\" { 0 0.1\n 0.5 0.2\n } }\n time 2 4\n}\n");
    EXPECT_EQ(spew.Count(SpewType::Warning), 0) << spew.Text(SpewType::Warning);
    ASSERT_EQ(scene->GetNumEvents(), 2);
    CChoreoEvent* f = scene->GetEvent(0);
    ASSERT_EQ(f->GetNumTracks(), 2);  // "b" had nothing to keep
    CFlexAnimationTrack* a = f->GetTrack(0);
    EXPECT_EQ(a->GetMin(), -1.0f);
    EXPECT_TRUE(a->LeftEdge().active);
    EXPECT_FLOAT_EQ(a->LeftEdge().zeroValue, 0.25f);
    // Fractions of the 2 s event; the one just past its end is dropped.
    ASSERT_EQ(a->GetNumSamples(0), 1);
    EXPECT_FLOAT_EQ(a->GetSample(0, 0)->time, 1.0f);
    EXPECT_STREQ(f->GetTrack(1)->GetFlexControllerName(), "c");
    EXPECT_FALSE(f->GetTrack(1)->IsTrackActive());

    // Read before the time line: fractions scale by -1 - 0 and only time 0
    // survives the trim.
    CChoreoEvent* early = scene->GetEvent(1);
    ASSERT_EQ(early->GetNumTracks(), 1);
    ASSERT_EQ(early->GetTrack(0)->GetNumSamples(0), 1);
    EXPECT_EQ(early->GetTrack(0)->GetSample(0, 0)->time, 0.0f);
}

TEST_F(SceneParse, ScaleSettingsKeepAPositiveValuePerKeyWithoutCase) {
    auto scene = env.Load("scalesettings\n{\n \"view\" \"0\"\n \"tool\" \"-3\"\n \"TOOL\" \"0x20\"\n}\n");
    int32_t value = 0;
    ASSERT_TRUE(scene->FindScaleSetting("view", value));
    EXPECT_EQ(value, 100);
    ASSERT_TRUE(scene->FindScaleSetting("tool", value));
    EXPECT_EQ(value, 32);
    EXPECT_EQ(scene->GetNumScaleSettings(), 2);
}

TEST_F(SceneParse, CopiedTextKeepsItsBounds) {
    const std::string longName(300, 'n');
    const std::string longKey(600, 'k');
    auto scene = env.Load("mapname " + longName + "\nactor " + longName + " { nimbrelmodel " + longName +
                          "\n channel " + longName + " { event speak " + longName + " { tags { " + longName +
                          " 0.5 } } } }\nscalesettings { " + longKey + " 7 }\n");
    EXPECT_EQ(std::strlen(scene->GetMapName()), 127u);
    ASSERT_EQ(scene->GetNumActors(), 1);
    EXPECT_EQ(std::strlen(scene->GetActor(0)->GetName()), 127u);
    EXPECT_EQ(std::strlen(scene->GetActor(0)->GetFaceModelName()), 127u);
    EXPECT_EQ(std::strlen(scene->GetChannel(0)->GetName()), 127u);
    CChoreoEvent* e = OnlyEvent(*scene);
    ASSERT_TRUE(e);
    EXPECT_EQ(std::strlen(e->GetName()), 300u);  // event names are not cut
    EXPECT_EQ(std::strlen(e->GetRelativeTag(0)->GetName()), 127u);
    int32_t value = 0;
    EXPECT_TRUE(scene->FindScaleSetting(std::string(255, 'k').c_str(), value));
    EXPECT_EQ(value, 7);
    // A long file name is cut too.
    std::unique_ptr<CChoreoScene> named(LoadSceneFromBuffer(longName.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(std::strlen(named->GetFileName()), 127u);
}

}  // namespace

namespace {

// The text in memory of exactly its size, so a read past the terminator
// lands outside the allocation.
struct ExactText {
    std::unique_ptr<char[]> bytes;
    explicit ExactText(const std::string& text) : bytes(new char[text.size() + 1]) {
        std::memcpy(bytes.get(), text.c_str(), text.size() + 1);
    }
};

TEST_F(SceneParse, MoreOnLineLooksOnlyAtTheRestOfTheLine) {
    const struct {
        const char* text;  // the first token is read, then the rest asked about
        bool more;
    } cases[] = {
        {"a b", true},          {"a", false},          {"a   ", false},       {"a \t\r\n b", false},
        {"a ; b", false},       {"a #b", false},       {"a // b", false},     {"a /b", true},
        {"a \x80\xff b", true}, {"a \x80\xff", false}, {"a \x80\n b", false}, {"a\t\"b c\"", true},
    };
    CSceneTokenProcessor& tokens = SceneTokenizer();
    for (const auto& c : cases) {
        ExactText text(c.text);
        tokens.SetBuffer(text.bytes.get());
        tokens.NextToken(true);
        EXPECT_STREQ(tokens.Token(), "a") << c.text;
        EXPECT_EQ(tokens.MoreOnLine(), c.more) << c.text;
    }
    // Past the end: the token stays empty and no more is on the line.
    ExactText text("x");
    tokens.SetBuffer(text.bytes.get());
    for (int i = 0; i < 3; ++i) tokens.NextToken(true);
    EXPECT_STREQ(tokens.Token(), "");
    EXPECT_FALSE(tokens.MoreOnLine());
}

// Every file read from memory of exactly its size: the reader stops at the
// terminator whatever the file leaves open.
TEST_F(SceneParse, TruncatedFilesNeverReadPastTheirEnd) {
    const std::string nominal = DataFile("nominal.kcd");
    for (size_t cut = 0; cut < nominal.size(); cut += 7) {
        ExactText text(nominal.substr(0, cut));
        CSceneTokenProcessor& tokens = SceneTokenizer();
        tokens.SetBuffer(text.bytes.get());
        std::unique_ptr<CChoreoScene> scene(LoadSceneFromBuffer("cut.kcd", nullptr, &tokens, nullptr));
        ASSERT_TRUE(scene) << cut;
        EXPECT_LE(scene->GetNumEvents(), 7) << cut;
    }
}

}  // namespace

namespace {

// Past the scene's event cap the rest of the events are read and dropped
// with one report, and the file's later items still count.
TEST_F(SceneParse, EventsPastTheCapAreSkippedAndTheSceneStaysUsable) {
    std::string text;
    text.reserve(static_cast<size_t>(kMaxSceneEvents + 3) * 40);
    for (int32_t i = 0; i < kMaxSceneEvents + 3; ++i) text += "event expression e { time 0 1\n fps 99 }\n";
    text += "fps 30\n";
    auto scene = env.Load(text);
    EXPECT_EQ(scene->GetNumEvents(), kMaxSceneEvents);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1) << spew.Text(SpewType::Warning).substr(0, 200);
    EXPECT_EQ(scene->GetFrameRate(), 30);
    // Ids rise by one per event kept: the skipped ones took none in between.
    EXPECT_EQ(scene->GetEvent(kMaxSceneEvents - 1)->GetId() - scene->GetEvent(0)->GetId(),
              kMaxSceneEvents - 1);
}

}  // namespace
