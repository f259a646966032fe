// Sequence fades: the transition list keeps the replaced sequences before
// the current one and fades each from the moment it was replaced.
#include <gtest/gtest.h>

#include <cmath>

#include "animation/sequencetransition.h"
#include "animation/studio.h"
#include "tests/animation/studioposeenv.h"

namespace {

using namespace studiotest;

enum : int32_t { kA, kB, kC, kSnapSeq, kCount };

BuiltModel FadeModel() {
    StudioModelBuilder m = TwoBoneModel("fades.mdl");
    AnimDesc still;
    still.name = "still";
    m.AddAnimation(still);
    const struct {
        const char* label;
        float fadeIn, fadeOut;
        int32_t flags;
    } seqs[] = {{"a", 0.1f, 0.25f, 0},
                {"b", 0.375f, 0.4f, 0},
                {"c", 0.5f, 0.5f, 0},
                {"snap", 0.2f, 0.2f, studio::seq::kSnap}};
    for (const auto& s : seqs) {
        SequenceDesc d;
        d.label = s.label;
        d.fadeIn = s.fadeIn;
        d.fadeOut = s.fadeOut;
        d.flags = s.flags;
        m.AddSequence(d);
    }
    return m.Build();
}

class TransitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        hdr = world.Bind("fades.mdl", FadeModel());
        ASSERT_NE(hdr, nullptr);
        ASSERT_EQ(hdr->SequenceCount(), kCount);
    }
    // One frame as bone setup runs it.
    void Frame(int32_t sequence, float now, bool restart = false, bool allowFade = true) {
        list.NoteSequenceChange(hdr, sequence, restart, allowFade);
        list.Advance(hdr, sequence, 0.25f, 1.0f, now);
    }

    PoseWorld world;
    CStudioHeader* hdr = nullptr;
    SequenceTransitionList list;
};

TEST(AnimationLayer, ShapeAndFadeWeight) {
    static_assert(sizeof(C_AnimationLayer) == 32);
    C_AnimationLayer layer;
    EXPECT_FALSE(layer.IsActive());
    EXPECT_EQ(layer.m_nSequence, 0);
    EXPECT_EQ(ZeroedAnimationLayer().m_nOrder, 0);
    EXPECT_TRUE(ZeroedAnimationLayer().IsActive());

    layer.m_flLayerAnimtime = 10.0f;
    layer.m_flLayerFadeOuttime = 0.2f;
    const struct {
        float t, weight;
    } cases[] = {
        {9.9f, 1.0f},                                       // before the fade began
        {10.0f, 1.0f},                                      // x = 1
        {10.1f, 0.5f},                                      // smoothstep midpoint
        {10.05f, 0.84375f}, {10.2f, 0.0f}, {10.3f, -0.5f},  // past the end: x itself, below zero
    };
    for (const auto& c : cases) EXPECT_NEAR(layer.FadeWeight(c.t), c.weight, 1e-4f) << "t=" << c.t;

    for (float fade : {0.0f, -1.0f, NAN}) {
        layer.m_flLayerFadeOuttime = fade;
        EXPECT_EQ(layer.FadeWeight(10.0f), 0.0f) << fade;
    }
}

TEST_F(TransitionTest, InsertAtShiftsAndZeroes) {
    Frame(kA, 1.0f);
    Frame(kB, 1.05f);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.InsertAt(1), 1);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].m_nSequence, kA);
    EXPECT_EQ(list[1].m_nSequence, 0);
    EXPECT_EQ(list[1].m_nOrder, 0);
    EXPECT_EQ(list[1].m_flLayerAnimtime, 0.0f);
    EXPECT_EQ(list[2].m_nSequence, kB);
    // Outside 0..count nothing is inserted.
    EXPECT_EQ(list.InsertAt(4), -1);
    EXPECT_EQ(list.InsertAt(-1), -1);
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(TransitionTest, FirstFrameStartsNoFade) {
    Frame(kA, 1.0f);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].m_nSequence, kA);
    EXPECT_EQ(list[0].m_flCycle, 0.25f);
    EXPECT_EQ(list[0].m_flPlaybackRate, 1.0f);
    EXPECT_EQ(list[0].m_flLayerAnimtime, 1.0f);
    // Same sequence next frame: still one record.
    Frame(kA, 1.1f);
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(TransitionTest, ReplacedSequenceFadesOverTheShorterTime) {
    // A fades out in 0.25 s, B fades in over 0.375 s: A goes in 0.25 s,
    // counted from A's last frame as current.
    Frame(kA, 4.0f);
    Frame(kB, 4.0f);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].m_nSequence, kA);
    EXPECT_EQ(list[0].m_flLayerFadeOuttime, 0.25f);
    EXPECT_EQ(list[0].m_flWeight, 1.0f);
    EXPECT_EQ(list[0].m_flLayerAnimtime, 4.0f);
    EXPECT_EQ(list[1].m_nSequence, kB);

    Frame(kB, 4.125f);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FLOAT_EQ(list[0].m_flWeight, 0.5f);
    EXPECT_EQ(list[0].m_flLayerAnimtime, 4.0f);  // only the current record is re-stamped
    EXPECT_EQ(list[1].m_flLayerAnimtime, 4.125f);

    Frame(kB, 4.25f);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].m_nSequence, kB);
}

TEST_F(TransitionTest, QuickChangesStackFadingRecords) {
    Frame(kA, 1.0f);
    Frame(kB, 1.01f);
    Frame(kC, 1.02f);
    Frame(kA, 1.03f);
    ASSERT_EQ(list.Count(), 4);
    const int32_t order[] = {kA, kB, kC, kA};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list[i].m_nSequence, order[i]) << i;
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_GT(list[i].m_flWeight, 0.0f) << i;
        EXPECT_LE(list[i].m_flWeight, 1.0f) << i;
    }
    // Once every fade (at most 0.4 s) is over, only the current record remains.
    Frame(kA, 2.0f);
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(TransitionTest, SnapSequenceOrDisallowedFadeDropsOlderRecords) {
    const struct {
        int32_t to;
        bool allowFade;
    } cases[] = {{kSnapSeq, true}, {kC, false}};
    for (const auto& c : cases) {
        list.RemoveAll();
        Frame(kA, 1.0f);
        Frame(kB, 1.05f);
        ASSERT_EQ(list.Count(), 2);
        Frame(c.to, 1.1f, false, c.allowFade);
        ASSERT_EQ(list.Count(), 1) << c.to;
        EXPECT_EQ(list[0].m_nSequence, c.to);
    }
}

TEST_F(TransitionTest, ForcedRestartFadesTheOldCopy) {
    Frame(kB, 1.0f);
    Frame(kB, 1.1f, /*restart=*/true);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].m_nSequence, kB);
    EXPECT_FLOAT_EQ(list[0].m_flLayerFadeOuttime, 0.375f);  // min(B out 0.4, B in 0.375)
    EXPECT_EQ(list[1].m_nSequence, kB);
}

TEST_F(TransitionTest, NullHeaderAndUnknownSequences) {
    list.NoteSequenceChange(nullptr, kA, false, true);
    list.Advance(nullptr, kA, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(list.Count(), 0);

    // A sequence the model lacks has no fade: the old record drops out at
    // once, and the bad number is never looked up.
    Frame(kA, 1.0f);
    Frame(kCount + 7, 1.1f);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].m_nSequence, kCount + 7);
    Frame(-3, 1.2f);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0].m_nSequence, -3);
}

}  // namespace
