// Sequence poses and mixing: cycle handling, the blend grid, additive and
// world-space sequences, auto layers, autoplay and the quaternion helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "animation/studio_pose.h"
#include "tests/animation/studioposeenv.h"

namespace {

using namespace studiotest;

// Builds small models in memory, plays their sequences and compares the bone-local positions and
// rotations with numbers worked out by hand. A track is encoded into an animation, a sequence
// names that animation by index, and Bind turns the built bytes into the header that the pose
// functions take. Studio_CalcSequencePose gives the pose of one sequence, while
// Studio_MixSequenceIntoPose blends a sequence into a running pose, so its arrays must already
// hold a starting pose. The two fixtures keep the world and the header as members, and the header
// is usable only once a model has been built and bound.
constexpr int32_t kMask = studio::bone::kUsedByAnything;

// The child's x runs 0 -> 10 over two frames: x = 10 × the played cycle.
AnimDesc RampAnim(const StudioModelBuilder& m, const char* name) {
    BoneTrack child;
    child.bone = 1;
    // Keys are offsets from the child's default position. Two frames make one step, so cycle 0.5
    // lands halfway between the keys at x = 5.
    child.positionFrames[0] = {0.0f, 10.0f};
    AnimDesc a;
    a.name = name;
    a.frames = 2;
    a.boneData = EncodeBoneAnims(m, {child});
    return a;
}

// The child held at a constant offset from its default position.
AnimDesc HoldAnim(const StudioModelBuilder& m, const char* name, const Vector& offset, int32_t flags = 0,
                  float yawRadians = 0.0f) {
    BoneTrack child;
    child.bone = 1;
    // The track's mark has to agree with the animation's flag: with kDelta the offset is added to
    // a running pose, without it the offset counts from the default position.
    child.delta = (flags & studio::anim::kDelta) != 0;
    // Two equal keys per axis make the value the same at any cycle, so tests that use this
    // animation can pass whatever cycle they like.
    for (int axis = 0; axis < 3; ++axis) child.positionFrames[axis] = {offset[axis], offset[axis]};
    // A zero yaw leaves the rotation without keys, so a test about positions carries no rotation
    // track for the child.
    if (yawRadians != 0.0f) child.rotationFrames[2] = {yawRadians, yawRadians};
    AnimDesc a;
    a.name = name;
    a.flags = flags;
    a.frames = 2;
    a.boneData = EncodeBoneAnims(m, {child});
    return a;
}

// The anim argument is the index an animation gets from the order of the AddAnimation calls. With
// a single cell in the grid there is nothing to blend between, which is why these sequences can be
// played with kNoPose.
SequenceDesc OneAnimSequence(const char* label, int16_t anim, int32_t flags = 0) {
    SequenceDesc s;
    s.label = label;
    s.grid = {anim};
    s.flags = flags;
    return s;
}

// Mixing blends into whatever pos and q already hold, so tests that start from the rest pose call
// this first.
void DefaultPose(CStudioHeader* hdr, Vector* pos, Quaternion* q) { Studio_DefaultPose(hdr, pos, q); }

// ---- Cycles ---------------------------------------------------------------

TEST(StudioPose, CycleIsClampedWrappedOrTakenFromTime) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel();
    // The three sequences share this one animation, so any difference between their results comes
    // from the sequence flags.
    m.AddAnimation(RampAnim(m, "ramp"));
    m.AddSequence(OneAnimSequence("once", 0));
    m.AddSequence(OneAnimSequence("loop", 0, studio::seq::kLooping));
    m.AddSequence(OneAnimSequence("clock", 0, studio::seq::kRealtime));
    BuiltModel built = m.Build();
    // The rate is written into the built bytes, so this has to happen before Bind for the header
    // to show it.
    PatchAnimFps(built.bytes, 0, 2.0f);  // two frames: 2 cycles per second
    CStudioHeader* hdr = world.Bind("two.mdl", built);
    ASSERT_NE(hdr, nullptr);

    struct Case {
        int32_t sequence;
        float cycle;
        float time;
        float x;
    };
    // Without looping the cycle is held between 0 and 0.9999, so 1.2 gives x = 9.999 and -0.5
    // gives 0. With looping the whole part is dropped towards the lower integer: -0.25 becomes
    // 0.75 and x = 7.5, while -2.75 becomes 0.25 and x = 2.5.
    const Case cases[] = {
        {0, 1.2f, 0.0f, 9.999f},  // non-looping stops short of the end
        {0, 0.99995f, 0.0f, 9.999f}, {0, -0.5f, 0.0f, 0.0f},
        {0, 0.5f, 0.0f, 5.0f},       {1, -0.25f, 0.0f, 7.5f},  // looping wraps
        {1, 1.25f, 0.0f, 2.5f},      {1, -2.75f, 0.0f, 2.5f},
        {2, 0.9f, 1.3f, 6.0f},  // realtime: frac(2 × 1.3) = 0.6, whatever the cycle
    };
    for (const Case& c : cases) {
        Vector pos[2];
        Quaternion q[2];
        DefaultPose(hdr, pos, q);
        ASSERT_TRUE(Studio_CalcSequencePose(hdr, pos, q, hdr->Sequence(c.sequence), c.sequence, c.cycle,
                                            kNoPose, kMask, c.time));
        EXPECT_NEAR(pos[1].x, c.x, 1e-3f) << "sequence " << c.sequence << " cycle " << c.cycle;
    }
    // The rate is frames per second divided by frame steps: 2 / (2 - 1) = 2.
    EXPECT_FLOAT_EQ(Studio_CyclesPerSecond(hdr, hdr->Sequence(0), 0, kNoPose), 2.0f);
}

TEST(StudioPose, AllZerosSingleAnimationPlaysNothing) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel();
    AnimDesc a = RampAnim(m, "zeros");
    // The ramp's bone data stays in the animation, so a pose that does not change shows that the
    // flag stops the playback and not a lack of data.
    a.flags = studio::anim::kAllZeros;
    a.frames = 1;  // one frame: adds nothing to the cycle rate either
    m.AddAnimation(a);
    m.AddSequence(OneAnimSequence("zeros", 0));
    CStudioHeader* hdr = world.Bind("two.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    // These values differ from the default pose, so a call that wrongly reset the arrays to the
    // default would be noticed as well as one that played the ramp.
    Vector pos[2] = {Vector(1, 2, 3), Vector(4, 5, 6)};
    Quaternion q[2] = {AboutZ(10.0f), AboutZ(20.0f)};
    // The false result tells the caller that nothing was written, and the checks below confirm
    // that the arrays still hold their starting values.
    EXPECT_FALSE(Studio_CalcSequencePose(hdr, pos, q, hdr->Sequence(0), 0, 0.5f, kNoPose, kMask, 0.0f));
    EXPECT_EQ(pos[0], Vector(1, 2, 3));
    EXPECT_EQ(pos[1], Vector(4, 5, 6));
    EXPECT_EQ(q[1].z, AboutZ(20.0f).z);
    EXPECT_EQ(Studio_CyclesPerSecond(hdr, hdr->Sequence(0), 0, kNoPose), 0.0f);

    // Through the main entry the running pose is left alone as well.
    Studio_MixSequenceIntoPose(hdr, nullptr, pos, q, 0, 0.5f, kNoPose, kMask, 1.0f, 0.0f);
    EXPECT_EQ(pos[1], Vector(4, 5, 6));
}

// ---- The blend grid -------------------------------------------------------

class GridPose : public ::testing::Test {
protected:
    void SetUp() override {
        StudioModelBuilder m = TwoBoneModel();
        // Corner (i, j) holds the child at (10 i, 10 j) from its default;
        // frame rates 30 and 60 by column over 11 frames.
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                AnimDesc a = HoldAnim(m, "corner", Vector(10.0f * i, 10.0f * j, 0.0f));
                a.name = "corner" + std::to_string(i) + std::to_string(j);
                // Just x and y get keys. The child's z therefore stays at its default of 10, the z
                // that each row of the bilinear test expects.
                BoneTrack t;
                t.bone = 1;
                for (int axis = 0; axis < 2; ++axis)
                    t.positionFrames[axis].assign(11, axis == 0 ? 10.0f * i : 10.0f * j);
                // Eleven frames are ten steps, so a column at 30 frames per second runs 3 cycles
                // per second and one at 60 runs 6.
                a.frames = 11;
                a.boneData = EncodeBoneAnims(m, {t});
                m.AddAnimation(a);
            }
        m.AddPoseParameter({"move_x", 0.0f, 1.0f, 0.0f});
        m.AddPoseParameter({"move_y", 0.0f, 1.0f, 0.0f});
        SequenceDesc s;
        s.label = "grid";
        // Cells run along a row first: corner (i, j) is cell i + 2 j. The loops above add the
        // animations in the same order, with i innermost, so cell and animation numbers agree.
        s.grid = {0, 1, 2, 3};
        s.groupSize[0] = s.groupSize[1] = 2;
        // The first parameter moves across the columns and the second across the rows. Swapping
        // them would exchange x and y in the expected positions.
        s.paramIndex[0] = 0;
        s.paramIndex[1] = 1;
        m.AddSequence(s);
        BuiltModel built = m.Build();
        // Odd animations are those of column 1, so the rate depends on the column and not on the
        // row.
        for (int a = 0; a < 4; ++a) PatchAnimFps(built.bytes, a, a % 2 ? 60.0f : 30.0f);
        hdr = world.Bind("grid.mdl", built);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests below can use hdr
        // without checking it again.
        ASSERT_NE(hdr, nullptr);
    }

    Vector ChildAt(float x, float y) {
        const float params[2] = {x, y};
        Vector pos[2];
        Quaternion q[2];
        DefaultPose(hdr, pos, q);
        // The corners are constant over time, so cycle 0.5 has no influence and the position shows
        // the blend weights alone. EXPECT is used because ASSERT cannot return from a function
        // that has a result.
        EXPECT_TRUE(Studio_CalcSequencePose(hdr, pos, q, hdr->Sequence(0), 0, 0.5f, params, kMask, 0.0f));
        return pos[1];
    }

    // The world is a member so that it outlives SetUp, since the test bodies go on using the
    // header that was bound in it.
    PoseWorld world;
    CStudioHeader* hdr = nullptr;
};

TEST_F(GridPose, CornersBlendBilinearly) {
    struct Case {
        float x, y;
        Vector expected;
    };
    // For (0.25, 0.5) the column weights are 0.75 and 0.25, giving x = 10 × 0.25 = 2.5, and equal
    // row weights give y = 5. In the second row a plain blend at 0.0005 would give x = 0.005,
    // outside the tolerance, so values that close to a corner must snap to it.
    const Case cases[] = {
        {0.25f, 0.5f, Vector(2.5f, 5.0f, 10.0f)},  // both between
        {0.0005f, 0.9995f, Vector(0, 10, 10)},     // only corner (0, 1)
        {0.75f, 0.0f, Vector(7.5f, 0, 10)},        // along the first row
        {1.0f, 0.4f, Vector(10, 4, 10)},           // along the last column
        {0.6f, 1.0f, Vector(6, 10, 10)},
        {2.0f, -1.0f, Vector(10, 0, 10)},  // outside the range: clamped
    };
    for (const Case& c : cases) {
        const Vector got = ChildAt(c.x, c.y);
        EXPECT_NEAR(got.x, c.expected.x, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(got.y, c.expected.y, 1e-3f) << c.x << "," << c.y;
        EXPECT_NEAR(got.z, c.expected.z, 1e-3f) << c.x << "," << c.y;
    }
}

TEST_F(GridPose, CyclesPerSecondWeighsTheCorners) {
    // Each weight is a column share times a row share: 0.75 × 0.5 = 0.375 for cells 0 and 2, 0.25
    // × 0.5 = 0.125 for cells 1 and 3. The rate is then 3 × 0.75 + 6 × 0.25 = 3.75 cycles per
    // second.
    const float params[2] = {0.25f, 0.5f};
    StudioAnimDesc anims[4];
    float weights[4];
    Studio_SequenceAnimations(hdr, hdr->Sequence(0), 0, params, anims, weights);
    EXPECT_FLOAT_EQ(weights[0], 0.375f);
    EXPECT_FLOAT_EQ(weights[1], 0.125f);
    EXPECT_FLOAT_EQ(weights[2], 0.375f);
    EXPECT_FLOAT_EQ(weights[3], 0.125f);
    EXPECT_EQ(anims[1], hdr->Animation(1));
    // 30 or 60 frames per second over 10 frame steps.
    EXPECT_FLOAT_EQ(Studio_CyclesPerSecond(hdr, hdr->Sequence(0), 0, params), 3.0f * 0.75f + 6.0f * 0.25f);

    // The model has one sequence, so index 5 is out of range. The array still holds the earlier
    // weights, which sum to 1, so a sum of 0 shows that the call resets them.
    Studio_SequenceAnimations(hdr, hdr->Sequence(0), 5, params, anims, weights);
    EXPECT_EQ(weights[0] + weights[1] + weights[2] + weights[3], 0.0f);
}

// ---- Additive and world-space sequences -----------------------------------

TEST(StudioPose, DeltaAtHalfWeightAddsHalfOfEachOffsetAndAngle) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel();
    // HoldAnim takes the yaw in radians, hence the factor on 60 degrees, while AboutZ takes
    // degrees.
    m.AddAnimation(HoldAnim(m, "nod", Vector(2, 4, 6), studio::anim::kDelta, 60.0f * 0.017453292f));
    m.AddSequence(OneAnimSequence("nod", 0, studio::seq::kDelta));
    m.AddSequence(OneAnimSequence("nod_post", 0, studio::seq::kDelta | studio::seq::kPost));
    CStudioHeader* hdr = world.Bind("two.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    // The plain and the kPost sequence must agree here because both turns are about z, where the
    // order of multiplication makes no difference. Half of (2, 4, 6) added to (1, 1, 1) is (2, 3,
    // 4), and half of 60 degrees added to 20 is 50.
    for (int32_t sequence : {0, 1}) {
        Vector pos[2] = {Vector(5, 5, 5), Vector(1, 1, 1)};
        Quaternion q[2] = {AboutZ(-15.0f), AboutZ(20.0f)};
        Studio_MixSequenceIntoPose(hdr, nullptr, pos, q, sequence, 0.0f, kNoPose, kMask, 0.5f, 0.0f);
        EXPECT_NEAR(pos[1].x, 2.0f, 1e-3f);
        EXPECT_NEAR(pos[1].y, 3.0f, 1e-3f);
        EXPECT_NEAR(pos[1].z, 4.0f, 1e-3f);
        EXPECT_NEAR(AngleDegrees(q[1]), 50.0f, 0.01f);
        // AngleDegrees gives the size of the turn without its direction, as the root's -15 reading
        // as 15 shows, so the sign is checked separately.
        EXPECT_GT(q[1].z, 0.0f);
        // The root has no record: a delta leaves it where it was.
        EXPECT_EQ(pos[0], Vector(5, 5, 5));
        EXPECT_NEAR(AngleDegrees(q[0]), 15.0f, 0.01f);
    }
}

TEST(StudioPose, WorldSpaceAtFullWeightCopiesAChildOfAWeightedParent) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel();
    BoneTrack root, child;
    root.bone = 0;
    root.rawRotation = true;
    root.rotation = AboutZ(90.0f);
    child.bone = 1;
    child.rawRotation = true;
    // This is 60 degrees about x (sin 30° = 0.5, cos 30° = √0.75). The running pose turns about z,
    // so a blend of the two could not pass for a copy.
    child.rotation = Quaternion(0.5f, 0.0f, 0.0f, std::sqrt(0.75f));
    child.rawPosition = true;
    child.position = Vector(3, 0, 10);
    AnimDesc a;
    a.name = "reach";
    a.frames = 2;
    a.boneData = EncodeBoneAnims(m, {root, child});
    m.AddAnimation(a);
    m.AddSequence(OneAnimSequence("reach", 0, studio::seq::kWorldSpace));
    CStudioHeader* hdr = world.Bind("two.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    Vector seqPos[2];
    Quaternion seqQ[2];
    // The reference is the sequence's own decoded pose and not the values written above, so the
    // exact comparisons below do not depend on how precisely the rotation is stored.
    ASSERT_TRUE(Studio_CalcSequencePose(hdr, seqPos, seqQ, hdr->Sequence(0), 0, 0.0f, kNoPose, kMask, 0.0f));

    Vector pos[2] = {Vector(7, 7, 7), Vector(1, 2, 3)};
    Quaternion q[2] = {AboutZ(-30.0f), AboutZ(45.0f)};
    Studio_MixSequenceIntoPose(hdr, nullptr, pos, q, 0, 0.0f, kNoPose, kMask, 1.0f, 0.0f);
    // Exact equality is intended: at full weight the child must take the sequence's values as they
    // are, and a detour through world space and back would leave rounding errors.
    EXPECT_EQ(pos[1], seqPos[1]);
    EXPECT_EQ(q[1].x, seqQ[1].x);
    EXPECT_EQ(q[1].w, seqQ[1].w);
    // The root turns to the sequence's world rotation and keeps its place.
    EXPECT_EQ(pos[0], Vector(7, 7, 7));
    // A quaternion and its negative are the same rotation, so the absolute dot product is what
    // must be 1.
    EXPECT_NEAR(std::fabs(Quaternion_Dot(q[0], seqQ[0])), 1.0f, 1e-5f);
}

TEST(StudioPose, WorldSpaceHalfWeightOnAChildKeepsItsWorldRotationHalfway) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel();
    BoneTrack child;
    child.bone = 1;
    child.rawRotation = true;
    child.rotation = Quaternion(0, 0, 0, 1);
    AnimDesc a;
    a.name = "level";
    a.frames = 2;
    a.boneData = EncodeBoneAnims(m, {child});
    m.AddAnimation(a);
    SequenceDesc s = OneAnimSequence("level", 0, studio::seq::kWorldSpace);
    // One weight per bone: the root takes no part and the child takes part fully, so the caller's
    // 0.5 is the child's whole blend weight.
    s.weights = {0.0f, 1.0f};
    m.AddSequence(s);
    CStudioHeader* hdr = world.Bind("two.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    // Root turned 80° about z, child at rest: the child's world rotation is
    // 80° and the sequence's is 0°; half weight leaves the child at 40° in
    // the world, -40° relative to its parent.
    Vector pos[2] = {Vector(0, 0, 0), Vector(0, 0, 10)};
    Quaternion q[2] = {AboutZ(80.0f), Quaternion(0, 0, 0, 1)};
    Studio_MixSequenceIntoPose(hdr, nullptr, pos, q, 0, 0.0f, kNoPose, kMask, 0.5f, 0.0f);
    EXPECT_NEAR(AngleDegrees(q[1]), 40.0f, 0.01f);
    // The product of z and w keeps its sign when the quaternion is negated, so a negative value
    // means a turn of -40 and not +40 degrees in either form.
    EXPECT_LT(q[1].z * q[1].w, 0.0f);
    EXPECT_NEAR(AngleDegrees(q[0]), 80.0f, 1e-3f);  // weight 0: untouched
}

// ---- Layers and autoplay --------------------------------------------------

class LayerPose : public ::testing::Test {
protected:
    // Sequence 0 holds the child at its default; sequence 1 moves it 10 in x.
    void Build(const AutoLayerDesc& layer, int32_t baseFlags = 0) {
        StudioModelBuilder m = TwoBoneModel("layers.mdl");
        m.AddAnimation(HoldAnim(m, "rest", Vector(0, 0, 0)));
        m.AddAnimation(HoldAnim(m, "push", Vector(10, 0, 0)));
        SequenceDesc base = OneAnimSequence("base", 0, baseFlags);
        base.layers = {layer};
        m.AddSequence(base);
        m.AddSequence(OneAnimSequence("push", 1));
        // The range -1 to 1 puts the 0.5 that ChildX passes by default at the middle value 0.
        m.AddPoseParameter({"lean", -1.0f, 1.0f, 0.0f});
        hdr = world.Bind("layers.mdl", m.Build());
        ASSERT_NE(hdr, nullptr);
    }

    float ChildX(float cycle, float weight, float startX = 0.0f, float lean = 0.5f) {
        const float params[1] = {lean};
        Vector pos[2];
        Quaternion q[2];
        DefaultPose(hdr, pos, q);
        // The start replaces just the child's x after the default pose is set. A value other than
        // 0 shows how much of the running pose survives the mix.
        pos[1].x = startX;
        Studio_MixSequenceIntoPose(hdr, nullptr, pos, q, 0, cycle, params, kMask, weight, 0.0f);
        return pos[1].x;
    }

    PoseWorld world;
    CStudioHeader* hdr = nullptr;
};

TEST_F(LayerPose, RampShapesTheLayerWeight) {
    struct Case {
        int32_t flags;
        float cycle;
        float weight;
        float x;
    };
    // The tail ramp at cycle 0.9 is (1 - 0.9) / (1 - 0.8) = 0.5 and at 0.85 it is 0.75. For the
    // cross fade the ramp 0.5 times the weight 0.5 is 0.25, and dividing by 0.25 plus the
    // remaining 0.5 gives one third, so x = 3.333.
    const Case cases[] = {
        {0, 0.9f, 1.0f, 5.0f},                                  // ramp 0.5 on the way out
        {0, 0.5f, 1.0f, 10.0f},                                 // between peak and tail
        {0, 0.1f, 1.0f, 0.0f},                                  // before start: skipped
        {0, 0.5f, 0.5f, 5.0f},                                  // scaled by the caller's weight
        {studio::autolayer::kSpline, 0.85f, 1.0f, 8.4375f},     // 3 r² - 2 r³ of 0.75
        {studio::autolayer::kNoBlend, 0.85f, 0.5f, 7.5f},       // the ramp alone
        {studio::autolayer::kXFade, 0.9f, 0.5f, 10.0f / 3.0f},  // 0.25 / (0.25 + 0.5)
    };
    for (const Case& c : cases) {
        AutoLayerDesc layer;
        layer.sequence = 1;
        layer.flags = c.flags;
        // With start equal to peak there is no rising part: the layer goes from nothing to full
        // weight at cycle 0.2.
        layer.start = layer.peak = 0.2f;
        layer.tail = 0.8f;
        layer.end = 1.0f;
        // The layer is part of the model data, so each row needs a newly built and bound model,
        // which replaces hdr.
        Build(layer);
        EXPECT_NEAR(ChildX(c.cycle, c.weight), c.x, 1e-3f) << "flags " << c.flags << " cycle " << c.cycle;
    }
}

TEST_F(LayerPose, PoseDrivenLayerRampsOnTheParameter) {
    AutoLayerDesc layer;
    layer.sequence = 1;
    layer.pose = 0;
    layer.flags = studio::autolayer::kPoseDriven;
    layer.start = -1.0f;
    // Peak and tail at the same value make a triangle: the weight rises from -1 to 0 and falls
    // again to 1. At -0.5 it is (-0.5 + 1) / 1 = 0.5, half of the push of 10.
    layer.peak = 0.0f;
    layer.tail = 0.0f;
    layer.end = 1.0f;
    Build(layer);
    // lean 0.25 of -1..1 is -0.5: halfway up the ramp, whatever the cycle.
    EXPECT_NEAR(ChildX(0.9f, 1.0f, 0.0f, 0.25f), 5.0f, 1e-3f);
    EXPECT_NEAR(ChildX(0.1f, 1.0f, 0.0f, 0.25f), 5.0f, 1e-3f);
}

TEST_F(LayerPose, LocalLayerMixesIntoTheSequencesOwnPose) {
    AutoLayerDesc layer;
    layer.sequence = 1;
    layer.flags = studio::autolayer::kLocal;
    // Both marks are set: kLocal on the layer and kLocalLayers on the sequence that carries it.
    Build(layer, studio::seq::kLocalLayers);
    // The layer lands in the base's pose at full weight (x 10), and that pose
    // is mixed at half weight into a running x of -10: 0. An ordinary layer
    // would give -5 then 2.5.
    EXPECT_NEAR(ChildX(0.5f, 0.5f, -10.0f), 0.0f, 1e-3f);
}

TEST(StudioPose, AutoplaySequencesPlayOnTheClock) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel();
    m.AddAnimation(RampAnim(m, "ramp"));
    m.AddSequence(OneAnimSequence("idle", 0));
    m.AddSequence(OneAnimSequence("tick", 0, studio::seq::kAutoplay | studio::seq::kLooping));
    BuiltModel built = m.Build();
    PatchAnimFps(built.bytes, 0, 1.0f);  // one cycle per second
    CStudioHeader* hdr = world.Bind("two.mdl", built);
    ASSERT_NE(hdr, nullptr);

    Vector pos[2];
    Quaternion q[2];
    DefaultPose(hdr, pos, q);
    // The cycle comes from the time: 2.25 seconds at one cycle per second wraps to 0.25, which
    // puts the ramp at x = 2.5.
    Studio_MixAutoplaySequences(hdr, nullptr, pos, q, kNoPose, kMask, 2.25f);
    EXPECT_NEAR(pos[1].x, 2.5f, 1e-3f);
}

// ---- Quaternion helpers ---------------------------------------------------

TEST(StudioPose, QuaternionHelpers) {
    Quaternion out;
    // The scale applies to the first rotation here and to the second in the call below. Either way
    // it halves the 60 degrees, and 30 + 20 = 50.
    Quaternion_ScaleMultiply(0.5f, AboutZ(60.0f), AboutZ(20.0f), out);
    EXPECT_NEAR(AngleDegrees(out), 50.0f, 0.01f);
    Quaternion_MultiplyScaled(AboutZ(20.0f), 0.5f, AboutZ(60.0f), out);
    EXPECT_NEAR(AngleDegrees(out), 50.0f, 0.01f);

    // q is aligned to p before the sum: -q adds the same as q.
    const Quaternion p(0, 0, 0, 1);
    const Quaternion q = AboutZ(90.0f);
    Quaternion a, b;
    Quaternion_AddAligned(p, 0.5f, q, a);
    Quaternion_AddAligned(p, 0.5f, Quaternion(-q.x, -q.y, -q.z, -q.w), b);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.w, b.w);
    // With p the identity, w is 1 + 0.5 × cos 45° ≈ 1.354. A value above 1 shows that the sum is
    // not normalized, so a caller that needs a unit quaternion has to normalize it.
    EXPECT_FLOAT_EQ(a.w, 1.0f + 0.5f * q.w);
}

}  // namespace
