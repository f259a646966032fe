// Sampling one animation into a pose: record decoding, defaults, masks and
// weights, saved first frames while a block is away, and included models.
#include <gtest/gtest.h>

#include <cstring>

#include "animation/studio_anim.h"
#include "tests/animation/studioposeenv.h"

namespace {

using namespace studiotest;

// Each test builds a small model in memory, binds it through a PoseWorld, samples it with
// Studio_SampleAnimation and compares the parent-relative position and rotation of each bone. The
// expected values are chosen so that a result shows where it came from: a stream, a raw record, a
// saved frame, a bone's default, or nothing written at all. For the last case the output arrays
// are first filled with the sentinel values below, which no animation here produces. The header
// must be bound before sampling, and the arrays need one entry per bone of the bound model.
const Vector kSentinelPos(-7.0f, -7.0f, -7.0f);
const Quaternion kSentinelQ(0.5f, 0.5f, 0.5f, 0.5f);

// Run this before a sample whose test must tell "written with the default" from "not written".
// Both arrays must hold at least n entries.
void FillSentinels(Vector* pos, Quaternion* q, int n) {
    for (int i = 0; i < n; ++i) {
        pos[i] = kSentinelPos;
        q[i] = kSentinelQ;
    }
}

// Exact comparison is right here, since an untouched entry still holds the very same floats.
void ExpectSentinel(const Vector& pos, const Quaternion& q, const char* what) {
    EXPECT_EQ(pos, kSentinelPos) << what;
    EXPECT_EQ(q.x, kSentinelQ.x) << what;
    EXPECT_EQ(q.w, kSentinelQ.w) << what;
}

// This is the result for a bone whose default is the origin, and for a delta bone without data.
// The comparisons are exact because these values are assigned, not computed by blending.
void ExpectIdentityZero(const Vector& pos, const Quaternion& q, const char* what) {
    EXPECT_EQ(pos, Vector(0, 0, 0)) << what;
    EXPECT_EQ(q.x, 0.0f) << what;
    EXPECT_EQ(q.y, 0.0f) << what;
    EXPECT_EQ(q.z, 0.0f) << what;
    EXPECT_EQ(q.w, 1.0f) << what;
}

// The child's x position runs 0 -> 10 and its yaw 0 -> 0.5 rad over two
// frames; the root has no record.
AnimDesc TwoFrameChildAnim(const StudioModelBuilder& m) {
    BoneTrack child;
    child.bone = 1;
    // Only x has a stream. The channels left empty contribute 0, so y and z come out as the bone's
    // default alone.
    child.positionFrames[0] = {0.0f, 10.0f};
    // Index 2 is the turn about z, in radians.
    child.rotationFrames[2] = {0.0f, 0.5f};
    AnimDesc a;
    a.name = "slide";
    a.frames = 2;
    a.boneData = EncodeBoneAnims(m, {child});
    return a;
}

TEST(StudioSample, StreamsBlendWithinTheFrameAndAbsentBonesTakeDefaults) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel();
    m.AddAnimation(TwoFrameChildAnim(m));
    SequenceDesc s;
    s.label = "slide";
    m.AddSequence(s);
    CStudioHeader* hdr = world.Bind("two.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    Vector pos[2];
    Quaternion q[2];
    FillSentinels(pos, q, 2);
    // Cycle 0.9999 of two frames is frame 0 at fraction 0.9999, not frame 1.
    Studio_SampleAnimation(hdr, pos, q, hdr->Sequence(0), 0, 0, 0.9999f, studio::bone::kUsedByAnything);
    // Frame 0 holds 0 and frame 1 holds 10, so the blend gives 0 + 0.9999 × 10 = 9.999.
    EXPECT_NEAR(pos[1].x, 9.999f, 1e-4f);
    EXPECT_EQ(pos[1].z, 10.0f);  // default added to the animated position
    Quaternion expected, a, b;
    Quaternion_FromEulerRadians(EulerRadians(0, 0, 0), a);
    Quaternion_FromEulerRadians(EulerRadians(0, 0, 0.5f), b);
    // The expected rotation goes through the same Euler conversion and blend helpers, so the check
    // depends on the frame pair and the fraction, not on the blend formula.
    Quaternion_Blend(a, b, 0.9999f, expected);
    EXPECT_FLOAT_EQ(q[1].z, expected.z);
    EXPECT_FLOAT_EQ(q[1].w, expected.w);
    ExpectIdentityZero(pos[0], q[0], "root without a record takes its default");

    // At cycle 1 the sample lands on the last frame with nothing to blend towards, hence the exact
    // 10 below. The arrays still hold the previous result, 9.999, so a skipped write would fail.
    Studio_SampleAnimation(hdr, pos, q, hdr->Sequence(0), 0, 0, 1.0f, studio::bone::kUsedByAnything);
    EXPECT_EQ(pos[1].x, 10.0f);
    // 0.5 rad × 180 / pi = 28.6479 degrees.
    EXPECT_NEAR(AngleDegrees(q[1]), 28.6479f, 1e-3f);
}

// Each of the three bones has a different reason: root has weight 0, child has weight but the
// wrong usage flag, and tip passes both checks.
TEST(StudioSample, OnlyMaskedWeightedBonesAreWritten) {
    PoseWorld world;
    StudioModelBuilder m("masked.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    BoneDesc child = MakeBone("child", 0, Vector(0, 0, 10));
    // Assigned rather than or-ed in, so the child loses the flags MakeBone gave it and no longer
    // answers the LOD 0 mask.
    child.flags = studio::bone::kUsedByHitbox;
    m.AddBone(child);
    m.AddBone(MakeBone("tip", 1, Vector(0, 0, 5)));
    m.AddAnimation(TwoFrameChildAnim(m));
    SequenceDesc s;
    s.label = "slide";
    // One weight per bone, in bone order.
    s.weights = {0.0f, 1.0f, 1.0f};
    m.AddSequence(s);
    CStudioHeader* hdr = world.Bind("masked.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    Vector pos[3];
    Quaternion q[3];
    FillSentinels(pos, q, 3);
    // The child does have a record, and at cycle 0.5 its x would be 5. Its sentinel therefore
    // survives only if the mask is checked before the record is applied.
    Studio_SampleAnimation(hdr, pos, q, hdr->Sequence(0), 0, 0, 0.5f, studio::bone::kUsedByVertexLod0);
    ExpectSentinel(pos[0], q[0], "weight 0");
    ExpectSentinel(pos[1], q[1], "outside the mask");
    // The tip is written although its parent was skipped: each bone is decided on its own, and its
    // position is relative to the parent.
    EXPECT_EQ(pos[2], Vector(0, 0, 5));
}

TEST(StudioSample, DeltaAnimationWithoutDataLeavesIdentityAndZero) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel();
    AnimDesc a;
    a.name = "empty_delta";
    // The animation carries the delta flag as well as the sequence, and has no bone data, so every
    // bone takes the no-record path.
    a.flags = studio::anim::kDelta;
    a.frames = 3;
    m.AddAnimation(a);
    SequenceDesc s;
    s.label = "d";
    s.flags = studio::seq::kDelta;
    m.AddSequence(s);
    CStudioHeader* hdr = world.Bind("two.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    Vector pos[2];
    Quaternion q[2];
    FillSentinels(pos, q, 2);
    Studio_SampleAnimation(hdr, pos, q, hdr->Sequence(0), 0, 0, 0.3f, studio::bone::kUsedByAnything);
    ExpectIdentityZero(pos[0], q[0], "root");
    // The child's default lies 10 up. Zero here shows that a delta animation falls back to "no
    // change" and not to the bone's default, which would be added a second time when the delta is
    // applied.
    ExpectIdentityZero(pos[1], q[1], "child");
}

TEST(StudioSample, RecordFlagsPickTheDecoder) {
    PoseWorld world;
    StudioModelBuilder m = TwoBoneModel();
    BoneTrack raw;
    raw.bone = 0;
    raw.rawRotation = true;
    // 0.25 + 0.75 = 1, so the stored quaternion has unit length.
    raw.rotation = Quaternion(0.5f, 0.0f, 0.0f, std::sqrt(0.75f));
    raw.rawPosition = true;
    raw.position = Vector(1.0f, -2.0f, 0.5f);
    BoneTrack delta;
    delta.bone = 1;
    delta.delta = true;
    // Both frames hold 4, so y does not depend on the frame or fraction chosen.
    delta.positionFrames[1] = {4.0f, 4.0f};
    AnimDesc a;
    a.name = "mixed";
    a.frames = 2;
    a.boneData = EncodeBoneAnims(m, {raw, delta});
    m.AddAnimation(a);
    SequenceDesc s;
    s.label = "mixed";
    m.AddSequence(s);
    CStudioHeader* hdr = world.Bind("two.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    Vector pos[2];
    Quaternion q[2];
    Studio_SampleAnimation(hdr, pos, q, hdr->Sequence(0), 0, 0, 0.0f, studio::bone::kUsedByAnything);
    // Raw values are taken as stored: no default added.
    EXPECT_EQ(pos[0], Vector(1.0f, -2.0f, 0.5f));
    EXPECT_EQ(q[0].x, 0.5f);
    EXPECT_NEAR(q[0].w, std::sqrt(0.75f), 1e-4f);
    // A delta record's stream is not offset by the bone's default, and a
    // delta record without rotation data is the identity.
    EXPECT_EQ(pos[1], Vector(0.0f, 4.0f, 0.0f));
    // Only the rotation is under test, so a zero Vector fills the position argument.
    ExpectIdentityZero(Vector(), q[1], "delta rotation");
}

TEST(StudioSample, SavedFirstFrameStandsInUntilTheBlockLoads) {
    PoseWorld world;
    StudioModelBuilder m("blocky.mdl");
    BoneDesc root = MakeBone("root", -1, Vector(0, 0, 0));
    // Or-ed in, so the usage flags from MakeBone remain and the bone still answers the sampling
    // mask.
    root.flags |= studio::bone::kHasSavedPos | studio::bone::kHasSavedRot;
    m.AddBone(root);
    BoneDesc child = MakeBone("child", 0, Vector(0, 0, 10));
    child.flags |= studio::bone::kHasSavedRot;
    m.AddBone(child);

    BoneTrack track;
    track.bone = 0;
    track.rawPosition = true;
    // Deliberately different from the saved (1, 2, 3), so the position tells which source was
    // read.
    track.position = Vector(8.0f, 8.0f, 8.0f);
    AnimDesc a;
    a.name = "streamed";
    a.frames = 2;
    // The bone data goes into block 1, which stays unavailable until LoadAnimBlock is called. The
    // saved first frame is readable before that.
    a.block = 1;
    a.boneData = EncodeBoneAnims(m, {track});
    const Quaternion saved(0.0f, 0.5f, 0.0f, std::sqrt(0.75f));
    // The lists hold one entry per bone with the matching flag, in bone order: one position for
    // the root, two rotations for root and child.
    a.firstFrame = EncodeFirstFrame(m, {Vector(1.0f, 2.0f, 3.0f)}, {saved, saved}, false);
    m.AddAnimation(a);
    SequenceDesc s;
    s.label = "streamed";
    m.AddSequence(s);
    CStudioHeader* hdr = world.Bind("blocky.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);

    Vector pos[2];
    Quaternion q[2];
    // The block is still away, so the saved frame is returned as it is, even though cycle 0.5 lies
    // between two frames.
    Studio_SampleAnimation(hdr, pos, q, hdr->Sequence(0), 0, 0, 0.5f, studio::bone::kUsedByAnything);
    EXPECT_EQ(pos[0], Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(q[0].y, 0.5f);
    // The child saves only its rotation: its position stays the default.
    EXPECT_EQ(pos[1], Vector(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(q[1].y, 0.5f);
    EXPECT_NEAR(q[1].w, std::sqrt(0.75f), 1e-6f);

    // The name and number must match the bound model and the animation's block. From here on the
    // block's records replace the saved frame.
    ASSERT_TRUE(world.engine.modelInfo.Studio().LoadAnimBlock("blocky.mdl", 1));
    Studio_SampleAnimation(hdr, pos, q, hdr->Sequence(0), 0, 0, 0.5f, studio::bone::kUsedByAnything);
    EXPECT_EQ(pos[0], Vector(8.0f, 8.0f, 8.0f));
    EXPECT_EQ(pos[1], Vector(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(q[1].y, 0.0f);  // no record: back to the default
}

// The two models number their bones differently: "hip" is 2 in the included model and 1 in the
// main one, where "extra" does not exist.
TEST(StudioSample, IncludedAnimationWritesThroughTheBoneRemap) {
    PoseWorld world;
    StudioModelBuilder anims("inc_anims.mdl");
    anims.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    anims.AddBone(MakeBone("extra", 0, Vector(0, 1, 0)));
    anims.AddBone(MakeBone("hip", 0, Vector(0, 0, 8)));
    BoneTrack extra, hip;
    extra.bone = 1;
    extra.rawPosition = true;
    // If the remap were skipped, this record for bone 1 would land on the main model's hip as (5,
    // 5, 5).
    extra.position = Vector(5.0f, 5.0f, 5.0f);
    hip.bone = 2;
    hip.rawPosition = true;
    hip.position = Vector(1.0f, 2.0f, 3.0f);
    AnimDesc a;
    a.name = "run";
    a.frames = 2;
    a.boneData = EncodeBoneAnims(anims, {extra, hip});
    anims.AddAnimation(a);
    SequenceDesc run;
    run.label = "run";
    anims.AddSequence(run);
    // Registered before the main model is bound, so that its include can be found when the models
    // are merged.
    world.Register("inc_anims.mdl", anims.Build());

    StudioModelBuilder main("inc_main.mdl");
    main.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    // The default differs from the included hip's 8, and neither equals the raw position expected
    // below.
    main.AddBone(MakeBone("hip", 0, Vector(0, 0, 9)));
    AnimDesc idle;
    idle.name = "idle";
    main.AddAnimation(idle);
    SequenceDesc s;
    s.label = "idle";
    main.AddSequence(s);
    main.AddInclude("inc_anims.mdl", "anims");
    CStudioHeader* hdr = world.Bind("inc_main.mdl", main.Build());
    ASSERT_NE(hdr, nullptr);
    ASSERT_TRUE(hdr->IsVirtualModelReady());

    int32_t runSeq = -1;
    for (int32_t i = 0; i < hdr->SequenceCount(); ++i)
        if (std::strcmp(hdr->Sequence(i).Label(), "run") == 0) runSeq = i;
    // Index 0 is the main model's own "idle", so an included sequence must come later. This also
    // catches the -1 of a failed search.
    ASSERT_GT(runSeq, 0);

    // Sized for the main model's two bones: writing the hip under its own index 2 would run past
    // the end.
    Vector pos[2];
    Quaternion q[2];
    FillSentinels(pos, q, 2);
    const StudioSequenceDesc seqdesc = hdr->Sequence(runSeq);
    Studio_SampleAnimation(hdr, pos, q, seqdesc, runSeq, seqdesc.Anim(0, 0), 0.0f,
                           studio::bone::kUsedByAnything);
    // The root has no record: the sequence group's default. The hip is the
    // included model's bone 2 but master bone 1.
    ExpectIdentityZero(pos[0], q[0], "root");
    EXPECT_EQ(pos[1], Vector(1.0f, 2.0f, 3.0f));
}

}  // namespace
