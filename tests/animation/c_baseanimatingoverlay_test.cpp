// Animation layers: their interpolation, the layer vector and its
// interpolators, and the blend of the layers over the pose in order.
#include <gtest/gtest.h>

#include <cmath>

#include "animation/c_baseanimatingoverlay.h"
#include "animation/studio_pose.h"
#include "tests/animation/studioposeenv.h"

namespace {

using namespace studiotest;

// The playback rate of 3 is there to be lost: interpolated layers are expected to come out with a
// rate of 0, which a default of 0 could not show.
C_AnimationLayer Layer(int32_t sequence, float cycle, float weight, float prevCycle = 0.0f,
                       int32_t order = 0) {
    C_AnimationLayer l;
    l.m_nSequence = sequence;
    l.m_flCycle = cycle;
    l.m_flWeight = weight;
    l.m_flPrevCycle = prevCycle;
    l.m_nOrder = order;
    l.m_flPlaybackRate = 3.0f;
    return l;
}

using Ops = InterpolatedElementOps<C_AnimationLayer>;

TEST(LayerInterpolation, TwoPointBlendsCycleAndWeightAndTakesTheRestFromTheNewer) {
    // When looping samples lie half a turn or more apart, the lower one counts as one turn ahead.
    // So 0.9 to 0.1 runs from 0.9 to 1.1, and t = 0.75 gives 1.05, read as 0.05. Backwards, 0.1 to
    // 0.9 runs from 1.1 to 0.9, and t = 0.25 gives 1.05 again.
    const struct {
        float older, newer, t;
        bool looping;
        float cycle;
    } cases[] = {
        {0.2f, 0.6f, 0.5f, false, 0.4f},
        {0.2f, 0.6f, 0.5f, true, 0.4f},  // less than half a turn apart: plain blend
        {0.9f, 0.1f, 0.5f, true, 0.0f},  // across the wrap
        {0.9f, 0.1f, 0.75f, true, 0.05f},
        {0.1f, 0.9f, 0.25f, true, 0.05f},  // backwards across the wrap
        {0.25f, 0.75f, 0.5f, true, 0.0f},  // exactly half a turn counts as wrapped
        {0.9f, 0.1f, 0.5f, false, 0.5f},
    };
    for (const auto& c : cases) {
        const C_AnimationLayer older = Layer(4, c.older, 0.2f, 0.1f, 2);
        const C_AnimationLayer newer = Layer(5, c.newer, 0.6f, 0.3f, 3);
        C_AnimationLayer out;
        Ops::TwoPoint(out, older, newer, c.t, c.looping);
        EXPECT_NEAR(out.m_flCycle, c.cycle, 1e-5f) << c.older << "->" << c.newer << " t=" << c.t;
        EXPECT_NEAR(out.m_flWeight, 0.2f + 0.4f * c.t, 1e-6f);
        // Sequence, previous cycle and order can't be blended in a meaningful way, so they come
        // whole from the newer layer. The playback rate comes from neither: both inputs have 3 and
        // the result is 0.
        EXPECT_EQ(out.m_nSequence, 5);
        EXPECT_EQ(out.m_flPrevCycle, 0.3f);
        EXPECT_EQ(out.m_nOrder, 3);
        EXPECT_EQ(out.m_flPlaybackRate, 0.0f);
    }
}

TEST(LayerInterpolation, CurveFollowsHermiteAndUnwrapsLoopingSamples) {
    C_AnimationLayer out;
    // Evenly spaced samples lie on a straight line.
    Ops::Curve(out, Layer(1, 0.1f, 0.0f), Layer(1, 0.2f, 0.0f), Layer(1, 0.3f, 1.0f), 0.5f, false);
    // The result lies between the second and third samples, here halfway from 0.2 to 0.3; the
    // first sample only shapes the curve.
    EXPECT_NEAR(out.m_flCycle, 0.25f, 1e-6f);
    // The weight is blended linearly even here: halfway from 0 to 1 is 0.5. A Hermite curve
    // through 0, 0, 1 with the sample differences as tangents would give 0.375.
    EXPECT_NEAR(out.m_flWeight, 0.5f, 1e-6f);
    // The same line wrapped: 0.8, 0.9, 1.0 written as 0.8, 0.9, 0.0.
    Ops::Curve(out, Layer(1, 0.8f, 0.0f), Layer(1, 0.9f, 0.0f), Layer(1, 0.0f, 0.0f), 0.5f, true);
    EXPECT_NEAR(out.m_flCycle, 0.95f, 1e-5f);
    Ops::Curve(out, Layer(1, 0.9f, 0.0f), Layer(1, 0.0f, 0.0f), Layer(1, 0.1f, 0.0f), 0.5f, true);
    // Here the wrap lies between the first two samples. Unwrapped they read -0.1, 0.0, 0.1, so the
    // midpoint of the last two is 0.05.
    EXPECT_NEAR(out.m_flCycle, 0.05f, 1e-5f);
    // Without the looping flag the wrap is taken literally.
    Ops::Curve(out, Layer(1, 0.8f, 0.0f), Layer(1, 0.9f, 0.0f), Layer(1, 0.0f, 0.0f), 0.5f, false);
    EXPECT_LT(out.m_flCycle, 0.9f);
}

TEST(LayerInterpolation, ResultsAreClampedAndNeverExtrapolated) {
    C_AnimationLayer out;
    // Both samples are the same, so blending changes nothing and only the clamps show. The upper
    // limits are 2048 for the sequence, 2 for the cycle and 5 for the weight, and the previous
    // cycle stops at -2.
    Ops::TwoPoint(out, Layer(9000, 5.0f, 9.0f, -7.0f), Layer(9000, 5.0f, 9.0f, -7.0f), 0.5f, false);
    EXPECT_EQ(out.m_nSequence, 2048);
    EXPECT_EQ(out.m_flCycle, 2.0f);
    EXPECT_EQ(out.m_flPrevCycle, -2.0f);
    EXPECT_EQ(out.m_flWeight, 5.0f);

    Ops::TwoPoint(out, Layer(-40, NAN, -9.0f), Layer(-40, NAN, -9.0f), 0.5f, false);
    EXPECT_EQ(out.m_nSequence, -1);
    EXPECT_EQ(out.m_flCycle, 0.0f);  // NaN reads as 0
    EXPECT_EQ(out.m_flWeight, -5.0f);

    // Extrapolating returns the newer layer unchanged, however large the amount is.
    Ops::Extrapolate(out, Layer(1, 0.1f, 0.1f), Layer(2, 0.3f, 0.4f), 3.0f);
    EXPECT_EQ(out.m_nSequence, 2);
    EXPECT_EQ(out.m_flCycle, 0.3f);
    EXPECT_EQ(out.m_flWeight, 0.4f);
}

// Counts the tracked variables whose data pointer is the present address of a layer. One that
// still points into storage the layers have left is not counted, so the result shows stale
// pointers as well as missing entries.
int32_t TrackedLayerVars(C_BaseAnimatingOverlay& e) {
    int32_t n = 0;
    for (int32_t i = 0; i < e.TrackedVarCount(); ++i)
        for (int32_t k = 0; k < e.GetLayerCount(); ++k)
            if (e.TrackedVarAt(i).data == e.GetLayer(k)) ++n;
    return n;
}

TEST(OverlayLayers, ResizeKeepsOneNamedInterpolatorPerLayer) {
    C_BaseAnimatingOverlay e;
    // The entity tracks variables of its own before it has layers, so the counts below are
    // relative to this one.
    const int32_t baseVars = e.TrackedVarCount();
    e.ResizeLayers(3);
    ASSERT_EQ(e.GetLayerCount(), 3);
    EXPECT_EQ(e.TrackedVarCount(), baseVars + 3);
    EXPECT_EQ(TrackedLayerVars(e), 3);
    EXPECT_STREQ(e.LayerInterpolator(2)->GetLabel(), "C_BaseAnimatingOverlay::m_iv_AnimOverlay02");
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e.GetLayer(i)->m_nOrder, 0) << "resized layers start zeroed";
        EXPECT_EQ(e.LayerInterpolator(i)->GetElementCount(), 1);
    }

    // Marks the layer that should survive: shrinking drops layers from the end, along with their
    // interpolators and tracked entries, and keeps the contents of the rest.
    e.GetLayer(0)->m_nSequence = 7;
    e.ResizeLayers(1);
    ASSERT_EQ(e.GetLayerCount(), 1);
    EXPECT_EQ(e.GetLayer(0)->m_nSequence, 7);
    EXPECT_EQ(e.m_iv_AnimOverlay.Count(), 1);
    EXPECT_EQ(e.LayerInterpolator(1), nullptr);
    EXPECT_STREQ(e.LayerInterpolator(0)->GetLabel(), "C_BaseAnimatingOverlay::m_iv_AnimOverlay00");
    EXPECT_EQ(e.TrackedVarCount(), baseVars + 1);
    EXPECT_EQ(TrackedLayerVars(e), 1);

    // A count beyond the labels is held at 15.
    e.ResizeLayers(40);
    // The labels run from 00 to 14, one for each possible interpolator, which is where the limit
    // of 15 comes from.
    EXPECT_EQ(e.GetLayerCount(), 15);
    EXPECT_STREQ(e.LayerInterpolator(14)->GetLabel(), "C_BaseAnimatingOverlay::m_iv_AnimOverlay14");
    EXPECT_EQ(TrackedLayerVars(e), 15);
    e.ResizeLayers(0);
    EXPECT_EQ(e.TrackedVarCount(), baseVars);
}

TEST(OverlayLayers, ReserveZeroFillsWithoutCountingAndSetCountLeavesInterpolators) {
    C_BaseAnimatingOverlay e;
    e.ResizeLayers(1);
    e.ReserveLayers(4);
    EXPECT_EQ(e.GetLayerCount(), 1);
    ASSERT_GE(e.m_AnimOverlay.NumAllocated(), 4);
    for (int32_t i = 1; i < 4; ++i) {
        // These slots lie past the layer count, so they are read from the storage itself.
        const C_AnimationLayer& l = e.m_AnimOverlay.Base()[i];
        EXPECT_EQ(l.m_nOrder, 0);
        EXPECT_EQ(l.m_flWeight, 0.0f);
    }

    e.SetLayerCount(3);
    EXPECT_EQ(e.GetLayerCount(), 3);
    // SetLayerCount adds default layers, whose order is off, whereas ResizeLayers adds zeroed ones
    // with order 0. It also leaves the interpolators alone, so there can be more layers than
    // interpolators.
    EXPECT_FALSE(e.GetLayer(2)->IsActive()) << "a default layer is switched off";
    EXPECT_EQ(e.m_iv_AnimOverlay.Count(), 1);
    e.SetLayerCount(0);
    EXPECT_EQ(e.GetLayerCount(), 0);
}

TEST(OverlayLayers, InterpolatorsFollowLayersThatAClientSideGrowthMoved) {
    C_BaseAnimatingOverlay e;
    e.ResizeLayers(2);
    // With no interpolation delay, InterpolateAt(1.0) reads the history at time 1.0 itself, where
    // the sample below is recorded.
    e.LayerInterpolator(0)->SetInterpAmount(0.0f);
    e.SetLayerCount(64);  // far past the reserved room: the storage moves
    ASSERT_EQ(e.GetLayerCount(), 64);
    // There are 64 layers but still only two interpolators, and both must point at the new
    // storage.
    EXPECT_EQ(TrackedLayerVars(e), 2);

    // The interpolator writes the layer where it is now.
    *e.GetLayer(0) = Layer(3, 0.5f, 1.0f);
    // Records a cycle of 0.5, after which the layer is set to 0.9. Only an interpolator that
    // writes to the moved layer can bring back the 0.5.
    e.LayerInterpolator(0)->RecordChange(1.0f);
    e.GetLayer(0)->m_flCycle = 0.9f;
    e.LayerInterpolator(0)->InterpolateAt(1.0f);
    EXPECT_EQ(e.GetLayer(0)->m_flCycle, 0.5f);
}

// ---- History reconciliation ---------------------------------------------

TEST(OverlayLayers, ASequenceChangeBetweenSamplesStartsAtTheNewPreviousCycle) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel("recon.mdl");
    AnimDesc still;
    still.name = "still";
    m.AddAnimation(still);
    // Both sequences are alike in the model; what matters to the test is that their numbers
    // differ.
    for (const char* label : {"a", "b"}) {
        SequenceDesc d;
        d.label = label;
        m.AddSequence(d);
    }
    CStudioHeader* hdr = world.Bind("recon.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    C_BaseAnimatingOverlay e;
    e.ResizeLayers(1);
    CInterpolatedVar<C_AnimationLayer>* iv = e.LayerInterpolator(0);
    iv->SetInterpAmount(0.0f);
    *e.GetLayer(0) = Layer(0, 0.8f, 0.5f, 0.0f);
    // Each call copies the layer as it stands into the history, so the layer is rewritten before
    // every sample.
    iv->RecordChange(1.0f);
    *e.GetLayer(0) = Layer(0, 0.9f, 0.5f, 0.0f);
    iv->RecordChange(2.0f);
    *e.GetLayer(0) = Layer(1, 0.4f, 1.0f, 0.2f);  // sequence 1 restarted at 0.2
    iv->RecordChange(3.0f);

    // Plain interpolation would blend the old sequence's cycle in.
    iv->InterpolateAt(2.5f);
    // Time 2.5 lies between the samples 0.9 and 0.4, which belong to different sequences, so the
    // blend is a cycle that neither run ever had.
    EXPECT_GT(e.GetLayer(0)->m_flCycle, 0.4f);

    // The older sample is replaced by the new run's start, its previous cycle of 0.2. Halfway from
    // there to 0.4 is 0.3. It takes the new weight as well, as 0.5 and 1.0 would otherwise give
    // 0.75.
    e.ReconcileLayerHistory(hdr, 2.5f);
    EXPECT_EQ(e.GetLayer(0)->m_nSequence, 1);
    EXPECT_NEAR(e.GetLayer(0)->m_flCycle, 0.3f, 1e-3f);
    EXPECT_NEAR(e.GetLayer(0)->m_flWeight, 1.0f, 1e-6f);
    // Set just below the restart cycle, 0.2 - 0.01, so that an event exactly at 0.2 still lies
    // after it.
    EXPECT_NEAR(e.m_flOverlayPrevEventCycle[0], 0.19f, 1e-6f);
    // The sample before was moved onto the new run's line: one span back
    // from 0.2 towards 0.4 is 0.0.
    const C_AnimationLayer& before = iv->HistoryValues(2)[0];
    EXPECT_EQ(before.m_nSequence, 1);
    EXPECT_NEAR(before.m_flCycle, 0.0f, 1e-5f);
}

// ---- Blending -------------------------------------------------------------

AnimDesc HoldChild(const StudioModelBuilder& m, const char* name, const Vector& at) {
    // Both frames hold the same position, so the animation gives the same pose at any cycle and
    // the blend tests depend only on weight and order. The builder must already have its bones, as
    // the track is encoded against them.
    BoneTrack child;
    child.bone = 1;
    for (int axis = 0; axis < 3; ++axis) child.positionFrames[axis] = {at[axis], at[axis]};
    AnimDesc a;
    a.name = name;
    a.frames = 2;
    a.boneData = EncodeBoneAnims(m, {child});
    return a;
}

class OverlayBlendTest : public ::testing::Test {
protected:
    void SetUp() override {
        StudioModelBuilder m = TwoBoneModel("layers.mdl");
        m.AddAnimation(HoldChild(m, "up", Vector(0, 0, 20)));
        m.AddAnimation(HoldChild(m, "side", Vector(8, 0, 0)));
        SequenceDesc up;
        up.label = "up";
        // The grid names animations by the order in which they were added, so sequence 0 plays
        // "up" and sequence 1 plays "side".
        up.grid = {0};
        m.AddSequence(up);
        SequenceDesc side;
        side.label = "side";
        side.grid = {1};
        m.AddSequence(side);
        hdr = world.Bind("layers.mdl", m.Build());
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // header without a check of their own.
        ASSERT_NE(hdr, nullptr);
    }
    // Animations move the child from its rest position (0, 0, 10): "up" by
    // 20 along z, "side" by 8 along x.
    // The child's position after blending the entity's layers over the
    // rest pose.
    Vector Blend() {
        // Each call starts again from the rest pose, so repeated calls don't add up. The layers
        // are the entity's own, though, and changes that blending makes to them remain.
        Vector pos[2];
        Quaternion q[2];
        Studio_DefaultPose(hdr, pos, q);
        const float poses[24] = {};
        e.BlendLayers(hdr, pos, q, poses, 1.0f, 0x7fffffff);
        return pos[1];
    }

    PoseWorld world;
    CStudioHeader* hdr = nullptr;
    C_BaseAnimatingOverlay e;
};

TEST_F(OverlayBlendTest, WeightAboveOneBlendsAsOne) {
    e.SetLayerCount(1);
    *e.GetLayer(0) = Layer(0, 0.0f, 1.0f);
    const Vector full = Blend();
    // The rest height of 10 plus the full 20 of "up" gives 30; at weight 0.5 half of it is added,
    // which gives 20.
    EXPECT_NEAR(full.z, 30.0f, 1e-4f);
    e.GetLayer(0)->m_flWeight = 1.7f;
    const Vector over = Blend();
    EXPECT_NEAR(over.z, full.z, 1e-5f);
    e.GetLayer(0)->m_flWeight = 0.5f;
    EXPECT_NEAR(Blend().z, 20.0f, 1e-3f);
}

TEST_F(OverlayBlendTest, DuplicateOrBadOrdersSwitchLayersOff) {
    e.SetLayerCount(4);
    *e.GetLayer(0) = Layer(0, 0.0f, 1.0f, 0.0f, 3);
    *e.GetLayer(1) = Layer(1, 0.0f, 1.0f, 0.0f, 3);   // same order as layer 0
    *e.GetLayer(2) = Layer(1, 0.0f, 1.0f, 0.0f, -1);  // bad orders from the wire
    *e.GetLayer(3) = Layer(1, 0.0f, 1.0f, 0.0f, 99);
    // Blending is what finds the bad orders and switches those layers off, so it has to run before
    // the orders are checked. Of two layers with the same order, the one with the lower index
    // keeps it.
    const Vector child = Blend();
    EXPECT_EQ(e.GetLayer(0)->m_nOrder, 3);
    for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(e.GetLayer(i)->m_nOrder, C_AnimationLayer::kOrderOff) << i;
    // Only the "up" layer reached the pose.
    EXPECT_NEAR(child.x, 0.0f, 1e-4f);
    EXPECT_NEAR(child.z, 30.0f, 1e-4f);
}

TEST_F(OverlayBlendTest, LayersBlendInOrderNotIndex) {
    // "side" at order 0 then "up" at order 1 over it: the later one wins
    // fully at weight 1.
    e.SetLayerCount(2);
    *e.GetLayer(0) = Layer(0, 0.0f, 1.0f, 0.0f, 1);
    *e.GetLayer(1) = Layer(1, 0.0f, 1.0f, 0.0f, 0);
    // Blending by index would put "side" last and leave the child at (8, 0, 10).
    const Vector child = Blend();
    EXPECT_NEAR(child.x, 0.0f, 1e-4f);
    EXPECT_NEAR(child.z, 30.0f, 1e-4f);
}

TEST_F(OverlayBlendTest, BadSequencesAndWeightsAreSkipped) {
    const Vector rest(0, 0, 10);
    // The model has sequences 0 and 1, so 2 is the first invalid one. The last three cases use the
    // valid sequence 0, so only the weight can be the reason for the skip.
    const struct {
        int32_t sequence;
        float weight;
    } cases[] = {{-1, 1.0f}, {2, 1.0f}, {-7, 1.0f}, {0, 0.0f}, {0, -0.5f}, {0, NAN}};
    for (const auto& c : cases) {
        e.SetLayerCount(1);
        *e.GetLayer(0) = Layer(c.sequence, 0.0f, c.weight);
        const Vector child = Blend();
        EXPECT_NEAR(child.z, rest.z, 1e-4f) << c.sequence << " " << c.weight;
        // Dropping the layer makes the next case start from a newly added one and not from
        // whatever blending left in it.
        e.SetLayerCount(0);
    }
    // A NaN cycle reads as 0 and still blends.
    e.SetLayerCount(1);
    *e.GetLayer(0) = Layer(0, NAN, 1.0f);
    EXPECT_NEAR(Blend().z, 30.0f, 1e-4f);
}

}  // namespace
