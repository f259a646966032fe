// IK rules: their ramps, error data, the merging of a rule over blended
// animations, the collection into the chains' lists, lock rules, and the
// checks that keep a bad rule from being read.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "animation/ikposesolver.h"
#include "animation/studio_ikrules.h"
#include "animation/studio_pose.h"
#include "tests/animation/studiotestenv.h"

namespace {

using namespace studio;
using studiotest::BuiltModel;
using studiotest::IKErrorSample;
using studiotest::IKRuleDesc;
using studiotest::StudioModelBuilder;
using studiotest::StudioStoreTest;

constexpr int32_t kFrames = 11;  // frame = cycle × 10 from the rule's start

IKRuleDesc Window(int32_t type, float start, float peak, float tail, float end) {
    IKRuleDesc r;
    r.type = type;
    r.start = start, r.peak = peak, r.tail = tail, r.end = end;
    return r;
}

// One sample per frame, position (frame, 0, 0), no rotation.
std::vector<IKErrorSample> RampSamples(int32_t count) {
    std::vector<IKErrorSample> out(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) out[static_cast<size_t>(i)].pos = Vector(static_cast<float>(i), 0, 0);
    return out;
}

// ---- Ramps of a rule and of an instance ---------------------------------------

struct RampCase {
    const char* name;
    float start, peak, tail, end;
    float cycle;
    float weight;
    int32_t frame;  // with first frame 2 and 11 frames
    float fraction;
};

const RampCase kRamps[] = {
    // x wraps to 1.05, inside [peak, tail).
    {"wrapped window at full weight", 0.9f, 0.95f, 1.1f, 1.2f, 0.05f, 1.0f, 3, 0.5f},
    // Binary fractions below, so frames and fractions are exact.
    {"before the start", 0.25f, 0.5f, 0.625f, 0.875f, 0.125f, 0.0f, 2, 0.0f},
    {"half way up", 0.25f, 0.5f, 0.625f, 0.875f, 0.375f, 0.5f, 3, 0.25f},
    {"quarter way up", 0.25f, 0.5f, 0.625f, 0.875f, 0.3125f, 0.15625f, 2, 0.625f},
    {"at the peak", 0.25f, 0.5f, 0.625f, 0.875f, 0.5f, 1.0f, 4, 0.5f},
    {"half way down", 0.25f, 0.5f, 0.625f, 0.875f, 0.75f, 0.5f, 7, 0.0f},
    // Past the end the frame holds at the end's.
    {"after the end", 0.25f, 0.5f, 0.625f, 0.875f, 0.9375f, 0.0f, 8, 0.25f},
};

TEST(StudioIKRamp, RuleAndInstanceRampsAgree) {
    // A bare rule and animation record: the ramp reads nothing else.
    std::vector<uint8_t> animBytes(kAnimDescBytes, 0), ruleBytes(kIKRuleBytes, 0);
    WriteI32(animBytes.data() + anim::kNumFrames, kFrames);
    WriteI32(ruleBytes.data() + ikrule::kFirstFrame, 2);
    for (const RampCase& c : kRamps) {
        SCOPED_TRACE(c.name);
        WriteF32(ruleBytes.data() + ikrule::kStart, c.start);
        WriteF32(ruleBytes.data() + ikrule::kPeak, c.peak);
        WriteF32(ruleBytes.data() + ikrule::kTail, c.tail);
        WriteF32(ruleBytes.data() + ikrule::kEnd, c.end);
        int32_t frame = -1;
        float fraction = -1.0f;
        const float w = Studio_IKRuleFrameAndRamp(StudioIKRule(ruleBytes.data()),
                                                  StudioAnimDesc(animBytes.data()), c.cycle, frame, fraction);
        EXPECT_NEAR(w, c.weight, 1e-5f);
        EXPECT_EQ(frame, c.frame);
        EXPECT_NEAR(fraction, c.fraction, 1e-4f);

        IKActiveRule instance;
        instance.start = c.start, instance.peak = c.peak, instance.tail = c.tail, instance.end = c.end;
        EXPECT_NEAR(Studio_IKInstanceRamp(instance, c.cycle), c.weight, 1e-5f);
    }
}

TEST(StudioIKRamp, NanWindowGivesTheFirstFrame) {
    std::vector<uint8_t> animBytes(kAnimDescBytes, 0), ruleBytes(kIKRuleBytes, 0);
    WriteI32(animBytes.data() + anim::kNumFrames, kFrames);
    WriteF32(ruleBytes.data() + ikrule::kStart, 0.0f);
    WriteF32(ruleBytes.data() + ikrule::kPeak, 0.1f);
    WriteF32(ruleBytes.data() + ikrule::kTail, 0.5f);
    WriteF32(ruleBytes.data() + ikrule::kEnd, std::nanf(""));
    int32_t frame = -1;
    float fraction = -1.0f;
    Studio_IKRuleFrameAndRamp(StudioIKRule(ruleBytes.data()), StudioAnimDesc(animBytes.data()), 0.7f, frame,
                              fraction);
    EXPECT_EQ(frame, 0);
    EXPECT_EQ(fraction, 0.0f);
}

// ---- A model with rules --------------------------------------------------------

// The chain model plus single-animation sequences whose one rule each test
// writes, and a two-animation blend along move_x.
class IKRuleModelTest : public StudioStoreTest {
protected:
    enum Seq : int32_t { kA = studiotest::kChainSequenceCount, kB, kBlend, kOneShot };

    void Describe(StudioModelBuilder& m) {
        for (const char* name : {"ik_a", "ik_b", "ik_c", "ik_d"}) {
            studiotest::AnimDesc a;
            a.name = name;
            a.frames = kFrames;
            a.numIKRules = 1;
            m_anims.push_back(m.AddAnimation(a));
        }
        auto single = [&](const char* label, int32_t anim, int32_t flags) {
            studiotest::SequenceDesc s;
            s.label = label;
            s.flags = flags;
            s.grid = {static_cast<int16_t>(anim)};
            s.numIKRules = 1;
            m.AddSequence(s);
        };
        single("ik_a", m_anims[0], seq::kLooping);
        single("ik_b", m_anims[1], seq::kLooping);
        studiotest::SequenceDesc blend;
        blend.label = "ik_blend";
        blend.flags = seq::kLooping;
        blend.grid = {static_cast<int16_t>(m_anims[2]), static_cast<int16_t>(m_anims[3])};
        blend.groupSize[0] = 2;
        blend.paramIndex[0] = 0;
        blend.paramStart[0] = -1.0f, blend.paramEnd[0] = 1.0f;
        blend.numIKRules = 1;
        m.AddSequence(blend);
        single("ik_oneshot", m_anims[0], 0);
    }

    // Builds the model, lets `write` place rules, binds it.
    void Bind(const std::function<void(BuiltModel&)>& write,
              const std::function<void(StudioModelBuilder&)>& alter = nullptr) {
        StudioModelBuilder m = studiotest::ChainModel();
        Describe(m);
        if (alter) alter(m);
        BuiltModel built = m.Build();
        if (write) write(built);
        const int32_t index = RegisterBytes("ikrules.mdl", std::move(built.bytes));
        hdr.Bind(Bytes(index));
        ASSERT_TRUE(hdr.IsValid());
        m_ik.emplace();
        ik().BeginFrame(&hdr, QAngle(), Vector(), 0.0f, 1, bone::kUsedByAnything);
    }

    void Collect(int32_t sequence, float cycle, float weight, float moveX = 0.5f) {
        const float pose[2] = {moveX, 0.5f};
        ik().CollectSequenceRules(hdr.Sequence(sequence), sequence, cycle, pose, weight);
    }

    std::vector<int32_t> m_anims;
    CStudioHeader hdr{&engine.modelCache};
    CIKPoseSolver& ik() { return *m_ik; }
    // Fresh for every Bind: targets are created once per solver.
    std::optional<CIKPoseSolver> m_ik;
};

// The ramp rows of the rules' collection: window, cycle, and what the
// chain's list holds afterwards.
struct CollectCase {
    const char* name;
    int32_t type;
    float start, peak, tail, end;
    float cycle, weight;
    int32_t stored;      // rules in chain 0's list
    float storedWeight;  // weight of the one stored
    float storedInWindow;
};

const CollectCase kCollect[] = {
    {"wrapped window at full weight", ikrule::kGround, 0.9f, 0.95f, 1.1f, 1.2f, 0.05f, 1.0f, 1, 1.0f, 1.0f},
    {"ground rule over 0.8 stays outside its window", ikrule::kGround, 0.1f, 0.2f, 0.8f, 0.9f, 0.95f, 1.0f, 1,
     0.001f, 1.0f},
    {"ground rule over 0.5 is dropped outside it", ikrule::kGround, 0.1f, 0.2f, 0.5f, 0.6f, 0.8f, 1.0f, 0,
     0.0f, 0.0f},
    {"lock rule outside its window is dropped", ikrule::kLock, 0.1f, 0.2f, 0.8f, 0.9f, 0.95f, 1.0f, 0, 0.0f,
     0.0f},
    {"rising, before the window", ikrule::kGround, 0.2f, 0.4f, 0.6f, 0.8f, 0.3f, 1.0f, 1, 0.5f, 0.0f},
    {"release at half commit is kept", ikrule::kRelease, 0.0f, 0.1f, 0.9f, 1.0f, 0.5f, 0.5f, 1, 1.0f, 1.0f},
};

TEST_F(IKRuleModelTest, CollectedRampsTable) {
    for (const CollectCase& c : kCollect) {
        SCOPED_TRACE(c.name);
        Bind([&](BuiltModel& b) {
            IKRuleDesc r = Window(c.type, c.start, c.peak, c.tail, c.end);
            r.errors = RampSamples(kFrames);
            studiotest::WriteIKRule(b, m_anims[0], 0, r);
        });
        Collect(kA, c.cycle, c.weight);
        const CUtlVector<IKActiveRule>& list = ik().ChainRules(0);
        ASSERT_EQ(list.Count(), c.stored);
        // A model with chains has its targets from the frame's start on.
        EXPECT_EQ(ik().TargetCount(), ikrule::kMaxTargets);
        if (c.stored == 0) continue;
        EXPECT_NEAR(list[0].weight, c.storedWeight, 1e-5f);
        EXPECT_EQ(list[0].inWindow, c.storedInWindow);
        EXPECT_FLOAT_EQ(list[0].latched, c.storedInWindow * list[0].weight);
        EXPECT_FLOAT_EQ(list[0].commit, c.weight);
        EXPECT_EQ(list[0].type, c.type);
    }
}

TEST_F(IKRuleModelTest, FullWeightReplacesTheChainsListAndAFullReleaseLeavesItEmpty) {
    Bind([&](BuiltModel& b) {
        IKRuleDesc ground = Window(ikrule::kGround, 0.0f, 0.1f, 0.9f, 1.0f);
        ground.errors = RampSamples(kFrames);
        studiotest::WriteIKRule(b, m_anims[0], 0, ground);
        studiotest::WriteIKRule(b, m_anims[1], 0, Window(ikrule::kRelease, 0.0f, 0.1f, 0.9f, 1.0f));
    });
    // Two partial ground rules pile up; a full one replaces them.
    Collect(kA, 0.5f, 0.5f);
    Collect(kA, 0.5f, 0.5f);
    EXPECT_EQ(ik().ChainRules(0).Count(), 2);
    Collect(kA, 0.5f, 1.0f);
    ASSERT_EQ(ik().ChainRules(0).Count(), 1);
    EXPECT_FLOAT_EQ(ik().ChainRules(0)[0].commit, 1.0f);

    // A release at full weight empties the list and is not stored.
    Collect(kB, 0.5f, 1.0f);
    EXPECT_EQ(ik().ChainRules(0).Count(), 0);
}

// Error samples are file data: a NaN or an infinite value must not reach
// the chain as a rule, while the same rule with sound samples does.
TEST_F(IKRuleModelTest, RuleWithNonFiniteErrorIsNotCollected) {
    struct Case {
        const char* name;
        Vector pos;
        Quaternion q;
        int32_t stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"sound sample", Vector(5, 0, 0), Quaternion(0, 0, 0, 1), 1},
        {"NaN position", Vector(nan, 0, 0), Quaternion(0, 0, 0, 1), 0},
        {"NaN rotation", Vector(5, 0, 0), Quaternion(nan, 0, 0, 1), 0},
        {"infinite position", Vector(0, std::numeric_limits<float>::infinity(), 0), Quaternion(0, 0, 0, 1),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bind([&](BuiltModel& b) {
            IKRuleDesc r = Window(ikrule::kLock, 0.0f, 0.1f, 0.9f, 1.0f);
            r.errors = RampSamples(kFrames);
            for (IKErrorSample& e : r.errors) e.pos = c.pos, e.q = c.q;
            studiotest::WriteIKRule(b, m_anims[0], 0, r);
        });
        Collect(kA, 0.5f, 1.0f);
        EXPECT_EQ(ik().ChainRules(0).Count(), c.stored);
    }
}

TEST_F(IKRuleModelTest, UnlatchAtFullWeightIsAppended) {
    Bind([&](BuiltModel& b) {
        IKRuleDesc ground = Window(ikrule::kGround, 0.0f, 0.1f, 0.9f, 1.0f);
        ground.errors = RampSamples(kFrames);
        studiotest::WriteIKRule(b, m_anims[0], 0, ground);
        studiotest::WriteIKRule(b, m_anims[1], 0, Window(ikrule::kUnlatch, 0.0f, 0.1f, 0.9f, 1.0f));
    });
    Collect(kA, 0.5f, 1.0f);
    Collect(kB, 0.5f, 1.0f);
    ASSERT_EQ(ik().ChainRules(0).Count(), 2);
    EXPECT_EQ(ik().ChainRules(0)[1].type, ikrule::kUnlatch);
}

TEST_F(IKRuleModelTest, CycleOutsideTheLoopIsWrappedOrClamped) {
    Bind([&](BuiltModel& b) {
        IKRuleDesc r = Window(ikrule::kLock, 0.0f, 0.4f, 0.6f, 1.0f);
        r.errors = RampSamples(kFrames);
        studiotest::WriteIKRule(b, m_anims[0], 0, r);
    });
    // Looping: 1.2 plays as 0.2, a quarter up the ramp's rise.
    Collect(kA, 1.2f, 1.0f);
    ASSERT_EQ(ik().ChainRules(0).Count(), 1);
    EXPECT_NEAR(ik().ChainRules(0)[0].weight, 0.5f, 1e-4f);
    // One-shot: 1.2 holds at 0.9999, the end of the fall.
    ik().BeginFrame(&hdr, QAngle(), Vector(), 0.0f, 2, bone::kUsedByAnything);
    Collect(kOneShot, 1.2f, 1.0f);
    EXPECT_EQ(ik().ChainRules(0).Count(), 0);
}

TEST_F(IKRuleModelTest, RealtimeSequenceTakesItsCycleFromTheClock) {
    int32_t anim = -1, sequence = -1;
    Bind(
        [&](BuiltModel& b) {
            IKRuleDesc r = Window(ikrule::kLock, 0.25f, 0.5f, 0.625f, 0.875f);
            r.errors = RampSamples(kFrames);
            studiotest::WriteIKRule(b, anim, 0, r);
        },
        [&](StudioModelBuilder& m) {
            studiotest::AnimDesc a;
            a.name = "ik_clock";
            a.frames = kFrames;
            a.fps = 10.0f;  // one cycle a second
            a.numIKRules = 1;
            anim = m.AddAnimation(a);
            studiotest::SequenceDesc s;
            s.label = "ik_clock";
            s.flags = seq::kRealtime | seq::kLooping;
            s.grid = {static_cast<int16_t>(anim)};
            s.numIKRules = 1;
            sequence = m.AddSequence(s);
        });
    // At 3.375 s the cycle is 0.375, half way up the rise, whatever cycle
    // the caller passes (0.9 lies past the window).
    ik().BeginFrame(&hdr, QAngle(), Vector(), 3.375f, 2, bone::kUsedByAnything);
    Collect(sequence, 0.9f, 1.0f);
    ASSERT_EQ(ik().ChainRules(0).Count(), 1);
    EXPECT_NEAR(ik().ChainRules(0)[0].weight, 0.5f, 1e-5f);
}

TEST_F(IKRuleModelTest, BlendedWindowsAreAveragedAcrossTheLoopPoint) {
    Bind([&](BuiltModel& b) {
        IKRuleDesc r = Window(ikrule::kGround, 0.9f, 0.95f, 1.05f, 1.1f);
        r.errors = RampSamples(kFrames);
        studiotest::WriteIKRule(b, m_anims[2], 0, r);
        r.start = 0.2f, r.peak = 0.25f, r.tail = 0.35f, r.end = 0.4f;
        r.errors = RampSamples(kFrames);
        studiotest::WriteIKRule(b, m_anims[3], 0, r);
    });
    // 0.9 and 0.2 + 1 average to 1.05, normalised to 0.05; a plain average
    // would give 0.55.
    Collect(kBlend, 0.15f, 1.0f, 0.5f);
    ASSERT_EQ(ik().ChainRules(0).Count(), 1);
    const IKActiveRule& r = ik().ChainRules(0)[0];
    EXPECT_NEAR(r.start, 0.05f, 1e-5f);
    EXPECT_NEAR(r.peak, 0.1f, 1e-5f);
    EXPECT_NEAR(r.end, 0.25f, 1e-5f);
}

TEST_F(IKRuleModelTest, BlendMergesFieldsAndSkipsAnimationsWithoutErrorData) {
    Bind([&](BuiltModel& b) {
        IKRuleDesc r = Window(ikrule::kAttachmentRule, 0.0f, 0.1f, 0.8f, 1.0f);
        r.height = 2.0f, r.radius = 4.0f, r.floor = 6.0f;
        r.errors = RampSamples(kFrames);
        r.attachment = "foot_tip";
        studiotest::WriteIKRule(b, m_anims[2], 0, r);
        r.height = 4.0f, r.radius = 8.0f, r.floor = 10.0f;
        r.errors.clear();  // no error data: adds no position or rotation
        r.slot = 3;
        studiotest::WriteIKRule(b, m_anims[3], 0, r);
    });
    // Cycle 0.9: half-way through the release (tail 0.8, end 1.0).
    Collect(kBlend, 0.9f, 1.0f, 0.5f);
    ASSERT_EQ(ik().ChainRules(0).Count(), 1);
    const IKActiveRule& r = ik().ChainRules(0)[0];
    EXPECT_FLOAT_EQ(r.height, 3.0f);
    EXPECT_FLOAT_EQ(r.radius, 6.0f);
    EXPECT_FLOAT_EQ(r.floor, 8.0f);
    EXPECT_NEAR(r.release, 0.5f, 1e-5f);
    EXPECT_EQ(r.slot, 3);  // the last contributing animation's
    ASSERT_NE(r.attachment, nullptr);
    EXPECT_STREQ(r.attachment, "foot_tip");
    // Only the first animation's sample counts, divided by its weight: frame
    // 9 of the samples, not half of it.
    EXPECT_NEAR(r.pos.x, 9.0f, 1e-4f);
    EXPECT_NEAR(r.q.w, 1.0f, 1e-5f);
}

TEST_F(IKRuleModelTest, BoneRelativeRuleMapsItsBoneAndHonoursTheMask) {
    Bind([&](BuiltModel& b) {
        IKRuleDesc r = Window(ikrule::kBoneRelative, 0.0f, 0.1f, 0.9f, 1.0f);
        r.bone = 2;
        r.errors = RampSamples(kFrames);
        studiotest::WriteIKRule(b, m_anims[0], 0, r);
    });
    Collect(kA, 0.5f, 1.0f);
    ASSERT_EQ(ik().ChainRules(0).Count(), 1);
    EXPECT_EQ(ik().ChainRules(0)[0].bone, 2);

    // A mask no bone answers drops the rule.
    ik().BeginFrame(&hdr, QAngle(), Vector(), 0.0f, 2, 0);
    Collect(kA, 0.5f, 1.0f);
    EXPECT_EQ(ik().ChainRules(0).Count(), 0);
}

// ---- Error data ------------------------------------------------------------------

TEST_F(IKRuleModelTest, UncompressedErrorIsSampledAndBlended) {
    int32_t ruleAt = 0;
    Bind([&](BuiltModel& b) {
        IKRuleDesc r = Window(ikrule::kLock, 0.0f, 0.1f, 1.0f, 1.0f);
        r.firstFrame = 1;
        r.errors = RampSamples(kFrames - 1);
        Quaternion turned;
        Quaternion_FromAxisAngle(Vector(0, 0, 1), 90.0f, turned);
        r.errors[4].q = turned;
        ruleAt = studiotest::WriteIKRule(b, m_anims[0], 0, r);
    });
    const StudioAnimDesc a = hdr.Animation(m_anims[0]);
    const StudioIKRule rule = hdr.AnimIKRule(a, 0);
    ASSERT_TRUE(rule.IsValid());
    Vector pos;
    Quaternion q;
    float w = 0.0f;
    // Cycle 0.3: frame 1 + 3 = 4, sample 3, exactly.
    ASSERT_TRUE(Studio_IKRuleError(&hdr, rule, a, 0.3f, pos, q, w));
    EXPECT_FLOAT_EQ(w, 1.0f);
    EXPECT_NEAR(pos.x, 3.0f, 1e-4f);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    // Cycle 0.35: half-way from sample 3 to 4, rotations blended half way.
    ASSERT_TRUE(Studio_IKRuleError(&hdr, rule, a, 0.35f, pos, q, w));
    EXPECT_NEAR(pos.x, 3.5f, 1e-4f);
    Quaternion half;
    Quaternion_FromAxisAngle(Vector(0, 0, 1), 45.0f, half);
    EXPECT_NEAR(q.z, half.z, 1e-3f);
    EXPECT_NEAR(q.w, half.w, 1e-3f);
    // Past the samples the last one holds: never read beyond them.
    ASSERT_TRUE(Studio_IKRuleError(&hdr, rule, a, 0.9999f, pos, q, w));
    EXPECT_NEAR(pos.x, 9.0f, 1e-3f);
    // Ramped out past the end: a lock rule gives false.
    EXPECT_FALSE(Studio_IKRuleError(&hdr, rule, a, 1.5f, pos, q, w));
}

TEST_F(IKRuleModelTest, CompressedErrorIsReadFromItsStreams) {
    Bind([&](BuiltModel& b) {
        IKRuleDesc r = Window(ikrule::kGround, 0.0f, 0.1f, 0.9f, 1.0f);
        for (int32_t f = 0; f < kFrames; ++f) {
            r.compressed[0].push_back(static_cast<float>(2 * f));  // x
            r.compressed[5].push_back(f < 5 ? 0.0f : 1.0f);        // yaw, radians
        }
        r.compressedScale[0] = 0.5f;
        r.compressedScale[5] = 1.0f / 1024.0f;
        studiotest::WriteIKRule(b, m_anims[0], 0, r);
    });
    const StudioAnimDesc a = hdr.Animation(m_anims[0]);
    const StudioIKRule rule = hdr.AnimIKRule(a, 0);
    Vector pos;
    Quaternion q;
    float w = 0.0f;
    // Frame 2 plus a half: x between 4 and 6; no rotation channel moves.
    ASSERT_TRUE(Studio_IKRuleError(&hdr, rule, a, 0.25f, pos, q, w));
    EXPECT_NEAR(pos.x, 5.0f, 1e-4f);
    EXPECT_EQ(pos.y, 0.0f);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f);
    // Frame 4 plus a half: the yaw steps from 0 to 1 radian, blended half way.
    ASSERT_TRUE(Studio_IKRuleError(&hdr, rule, a, 0.45f, pos, q, w));
    Quaternion expected;
    Quaternion_FromEulerRadians(EulerRadians(0.0f, 0.0f, 0.5f), expected);
    EXPECT_NEAR(q.z, expected.z, 1e-3f);
    EXPECT_NEAR(q.w, expected.w, 1e-3f);
    // A ground rule answers at zero weight too.
    ASSERT_TRUE(Studio_IKRuleError(&hdr, rule, a, 0.0f, pos, q, w));
    EXPECT_EQ(w, 0.0f);
}

TEST_F(IKRuleModelTest, NoErrorDataGivesFalseAndZeroWeight) {
    Bind([&](BuiltModel& b) {
        studiotest::WriteIKRule(b, m_anims[0], 0, Window(ikrule::kGround, 0, 0.1f, 0.9f, 1));
    });
    const StudioAnimDesc a = hdr.Animation(m_anims[0]);
    Vector pos;
    Quaternion q;
    float w = 1.0f;
    EXPECT_FALSE(Studio_IKRuleError(&hdr, hdr.AnimIKRule(a, 0), a, 0.5f, pos, q, w));
    EXPECT_EQ(w, 0.0f);
    // And the rule builds into nothing.
    Collect(kA, 0.5f, 1.0f);
    EXPECT_EQ(ik().ChainRules(0).Count(), 0);
}

// ---- Locks ---------------------------------------------------------------------

TEST_F(IKRuleModelTest, ModelLocksRecordTheEndBoneAndTheKnee) {
    Bind(nullptr, [](StudioModelBuilder&) {});
    Vector pos[kMaxBones];
    Quaternion q[kMaxBones];
    Studio_DefaultPose(&hdr, pos, q);
    ik().BeginFrame(&hdr, QAngle(0, 90, 0), Vector(100, 0, 0), 0.0f, 1, bone::kUsedByAnything);
    ik().RecordModelLocks(pos, q);
    ASSERT_EQ(ik().LockRules().Count(), 1);
    const IKActiveRule& lock = ik().LockRules()[0];
    Matrix3x4 root, world[kMaxBones];
    QAngle_ToMatrix3x4WithOrigin(QAngle(0, 90, 0), Vector(100, 0, 0), root);
    StudioBoneBits computed;
    Studio_BoneChainToWorld(&hdr, root, pos, q, 3, world, computed);
    Vector foot;
    Matrix3x4_GetColumn(world[3], 3, foot);
    EXPECT_EQ(lock.type, ikrule::kLock);
    EXPECT_EQ(lock.chain, 0);
    EXPECT_EQ(lock.slot, 0);
    EXPECT_NEAR(lock.pos.x, foot.x, 1e-4f);
    EXPECT_NEAR(lock.pos.y, foot.y, 1e-4f);
    EXPECT_NEAR(lock.pos.z, foot.z, 1e-4f);
    // The chain model's hip has no bending direction.
    EXPECT_EQ(lock.kneeDir.x, 0.0f);
    EXPECT_EQ(lock.kneeDir.y, 0.0f);
    EXPECT_EQ(lock.kneeDir.z, 0.0f);

    // The apply takes the record back off the list; a new frame leaves the
    // list alone.
    ik().ApplyModelLocks(pos, q);
    ASSERT_EQ(ik().LockRules().Count(), 0);

    // Outside the mask the lock stays in the list, zeroed.
    ik().BeginFrame(&hdr, QAngle(), Vector(), 0.0f, 2, 0);
    ik().RecordModelLocks(pos, q);
    ASSERT_EQ(ik().LockRules().Count(), 1);
    EXPECT_EQ(ik().LockRules()[0].type, 0);
}

TEST_F(IKRuleModelTest, SequenceLocksTurnTheKneeDirectionIntoTheWorld) {
    Bind(nullptr, [](StudioModelBuilder& m) {
        studiotest::IKChainDesc arm;
        arm.name = "arm";
        arm.bones[0] = 1, arm.bones[1] = 2, arm.bones[2] = 3;
        arm.idealBend[0] = Vector(1, 0, 0);
        m.AddIKChain(arm);
        m.Sequence(studiotest::kChainIdle).ikLocks.push_back({1, 1.0f, 0.0f});
    });
    Vector pos[kMaxBones];
    Quaternion q[kMaxBones];
    Studio_DefaultPose(&hdr, pos, q);
    // Yawed 90 degrees: +x turns to +y.
    ik().BeginFrame(&hdr, QAngle(0, 90, 0), Vector(0, 0, 0), 0.0f, 1, bone::kUsedByAnything);
    ik().RecordSequenceLocks(hdr.Sequence(studiotest::kChainIdle), pos, q);
    ASSERT_EQ(ik().LockRules().Count(), 1);
    const IKActiveRule& lock = ik().LockRules()[0];
    EXPECT_EQ(lock.chain, 1);
    EXPECT_NEAR(lock.kneeDir.x, 0.0f, 1e-5f);
    EXPECT_NEAR(lock.kneeDir.y, 1.0f, 1e-5f);
    EXPECT_NEAR(lock.kneeDir.z, 0.0f, 1e-5f);
    // The knee position is the knee's world position: hip at 10 up, knee 5
    // below it.
    EXPECT_NEAR(lock.kneePos.z, 5.0f, 1e-4f);
}

// ---- Rules in an animation block --------------------------------------------------

TEST_F(IKRuleModelTest, BadRuleInABlockIsNotRead) {
    StudioModelBuilder m = studiotest::ChainModel();
    studiotest::AnimDesc a;
    a.name = "blocked";
    a.frames = kFrames;
    a.block = 1;
    a.numIKRules = 2;
    a.ikRulesInBlock = true;
    a.boneData = studiotest::RawBoneRecords({1});
    const int32_t anim = m.AddAnimation(a);
    BuiltModel built = m.Build();
    ASSERT_EQ(built.blocks.size(), 1u);
    // Rule 1 names chain 5 of a one-chain model.
    std::vector<uint8_t>& block = built.blocks[0];
    const int32_t animAt = studiotest::ReadI32At(built.bytes, hdr::kLocalAnimIndex) + anim * kAnimDescBytes;
    const int32_t rules = studiotest::ReadI32At(built.bytes, animAt + anim::kAnimBlockIKRuleIndex);
    studiotest::PatchI32(block, rules + kIKRuleBytes + ikrule::kChain, 5);
    const int32_t index = store().Register("blocked.mdl", std::move(built.bytes), std::move(built.blocks));
    hdr.Bind(Bytes(index));
    ASSERT_TRUE(hdr.IsValid());
    ASSERT_TRUE(store().LoadAnimBlock("blocked.mdl", 1));
    const StudioAnimDesc desc = hdr.Animation(anim);
    EXPECT_TRUE(hdr.AnimIKRule(desc, 0).IsValid());
    EXPECT_FALSE(hdr.AnimIKRule(desc, 1).IsValid());
}

// ---- Checks of rules in the model ------------------------------------------------

// Rule 0 of the chain model's first animation ("idle", 10 frames), written
// with `edit` applied to a sound ground rule, then `patch` on the bytes.
struct RuleCheckCase {
    const char* name;
    const char* check;  // "" when the model passes
    std::function<void(IKRuleDesc&)> edit;
    std::function<void(std::vector<uint8_t>&, int32_t ruleAt)> patch;
};

const RuleCheckCase kRuleChecks[] = {
    {"sound ground rule", "", nullptr, nullptr},
    {"sound attachment rule", "",
     [](IKRuleDesc& r) {
         r.type = ikrule::kAttachmentRule;
         r.attachment = "foot_tip";
     },
     nullptr},
    {"chain past the count", "ik rule", [](IKRuleDesc& r) { r.chain = 1; }, nullptr},
    {"negative chain", "ik rule", [](IKRuleDesc& r) { r.chain = -1; }, nullptr},
    {"target slot 12", "ik rule", [](IKRuleDesc& r) { r.slot = 12; }, nullptr},
    {"bone past the bones", "ik rule", [](IKRuleDesc& r) { r.bone = 4; }, nullptr},
    {"bone below -1", "ik rule", [](IKRuleDesc& r) { r.bone = -2; }, nullptr},
    {"first frame past the frames", "ik rule", [](IKRuleDesc& r) { r.firstFrame = 10; }, nullptr},
    // Nine samples for ten frames: the last one lies past the data.
    {"samples ending past the model", "ik rule", [](IKRuleDesc& r) { r.errors.resize(9); },
     [](std::vector<uint8_t>& b, int32_t at) {
         const int32_t error = ReadI32(b.data() + at + ikrule::kError);
         studiotest::PatchI32(b, hdr::kLength, at + error + 9 * ikrule::kErrorBytes);
         b.resize(static_cast<size_t>(at + error + 9 * ikrule::kErrorBytes));
     }},
    {"compressed record past the model", "ik rule",
     [](IKRuleDesc& r) {
         r.errors.clear();
         r.compressed[0] = {1.0f, 2.0f};
     },
     [](std::vector<uint8_t>& b, int32_t at) {
         studiotest::PatchI32(b, at + ikrule::kCompressedError, 1 << 24);
     }},
    {"stream without its end", "ik rule",
     [](IKRuleDesc& r) {
         r.errors.clear();
         r.compressed[3] = {1.0f, 2.0f};
     },
     [](std::vector<uint8_t>& b, int32_t at) {
         // The stream's closing unit claims frames with no values.
         const int32_t record = at + ReadI32(b.data() + at + ikrule::kCompressedError);
         const int32_t stream = record + ReadI16(b.data() + record + ikrule::kCompressedOffsets + 6);
         b[static_cast<size_t>(stream + 2 + 2 * 2 + 1)] = 5;
     }},
    {"attachment name without its end", "ik rule",
     [](IKRuleDesc& r) {
         r.type = ikrule::kAttachmentRule;
         r.attachment = "foot_tip";
     },
     [](std::vector<uint8_t>& b, int32_t) {
         // The name is the last thing in the model; its terminator goes.
         while (b.back() == 0) b.pop_back();
         studiotest::PatchI32(b, hdr::kLength, static_cast<int32_t>(b.size()));
     }},
};

TEST(StudioIKRuleCheck, BadRulesRefuseTheModel) {
    for (const RuleCheckCase& c : kRuleChecks) {
        SCOPED_TRACE(c.name);
        StudioModelBuilder m = studiotest::ChainModel();
        m.Animation(0).numIKRules = 1;
        BuiltModel built = m.Build();
        IKRuleDesc r = Window(ikrule::kGround, 0.0f, 0.1f, 0.9f, 1.0f);
        r.errors = RampSamples(10);
        if (c.edit) c.edit(r);
        const int32_t at = studiotest::WriteIKRule(built, 0, 0, r);
        if (c.patch) c.patch(built.bytes, at);
        const StudioCheckResult result =
            Studio_CheckModel(built.bytes.data(), static_cast<int32_t>(built.bytes.size()));
        EXPECT_EQ(result.ok, c.check[0] == 0);
        EXPECT_STREQ(result.check, c.check);
    }
}

TEST(StudioIKRuleCheck, MoreThan32ChainsAreRefused) {
    StudioModelBuilder m = studiotest::ChainModel();
    for (int32_t i = 0; i < 31; ++i) m.AddIKChain({"extra", {1, 2, 3}, {}});
    std::vector<uint8_t> bytes = m.Build().bytes;
    EXPECT_TRUE(Studio_CheckModel(bytes.data(), static_cast<int32_t>(bytes.size())).ok);
    m.AddIKChain({"one_too_many", {1, 2, 3}, {}});
    bytes = m.Build().bytes;
    EXPECT_STREQ(Studio_CheckModel(bytes.data(), static_cast<int32_t>(bytes.size())).check, "ik chain count");
}

}  // namespace
