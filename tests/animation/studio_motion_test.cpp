// Sequence timing and motion: duration from frame rates, movement segments
// at and between cycles (with whole loops), blended sequence motion, and
// the bone transforms used when ragdolls are made.
#include <gtest/gtest.h>

#include "animation/studio_motion.h"
#include "animation/studio_pose.h"
#include "math/matrix.h"
#include "tests/animation/studioposeenv.h"

namespace {

using namespace studiotest;

const float kHalfPose[2] = {0.5f, 0.0f};

// "walk": 11 frames at 10 fps (one cycle a second). Frames 0..5 go 10
// units along x at constant speed; frames 5..10 speed up from 10 to 20
// along y, turning to yaw 30 and ending at (10, 15, 0).
AnimDesc WalkAnim() {
    AnimDesc a;
    a.name = "walk";
    a.frames = 11;
    a.fps = 10.0f;
    MovementDesc first;
    first.endFrame = 5;
    first.startSpeed = first.endSpeed = 10.0f;
    first.direction = Vector(1, 0, 0);
    first.endPosition = Vector(10, 0, 0);
    MovementDesc second;
    second.endFrame = 10;
    second.startSpeed = 10.0f;
    second.endSpeed = 20.0f;
    second.endYaw = 30.0f;
    second.direction = Vector(0, 1, 0);
    second.endPosition = Vector(10, 15, 0);
    a.movements = {first, second};
    return a;
}

enum MotionSequence : int32_t { kWalk, kStill, kDeltaStill, kBlend, kOneFrame, kSlow };

BuiltModel MotionModel() {
    StudioModelBuilder m = TwoBoneModel("motion.mdl");
    m.AddPoseParameter({"move", 0.0f, 1.0f, 0.0f});
    const int16_t walk = static_cast<int16_t>(m.AddAnimation(WalkAnim()));
    AnimDesc still;
    still.name = "still";
    still.frames = 11;
    still.fps = 10.0f;
    const int16_t stillAnim = static_cast<int16_t>(m.AddAnimation(still));
    still.name = "delta_still";
    still.flags = studio::anim::kDelta;
    const int16_t deltaAnim = static_cast<int16_t>(m.AddAnimation(still));
    AnimDesc one;
    one.name = "pose";
    one.frames = 1;
    one.fps = 30.0f;
    const int16_t oneAnim = static_cast<int16_t>(m.AddAnimation(one));
    AnimDesc slow;
    slow.name = "slow";
    slow.frames = 21;
    slow.fps = 10.0f;
    const int16_t slowAnim = static_cast<int16_t>(m.AddAnimation(slow));

    auto single = [&](const char* label, int16_t anim, int32_t flags = 0) {
        SequenceDesc s;
        s.label = label;
        s.flags = flags;
        s.grid = {anim};
        m.AddSequence(s);
    };
    single("walk", walk, studio::seq::kLooping);
    single("still", stillAnim);
    single("delta_still", deltaAnim, studio::seq::kDelta);
    SequenceDesc blend;
    blend.label = "blend";
    blend.grid = {walk, stillAnim};
    blend.groupSize[0] = 2;
    blend.paramIndex[0] = 0;
    m.AddSequence(blend);
    single("one_frame", oneAnim);
    single("slow", slowAnim);
    return m.Build();
}

void ExpectVector(const Vector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST(StudioMotion, DurationFollowsFrameRates) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("motion.mdl", MotionModel());
    ASSERT_NE(hdr, nullptr);
    EXPECT_NEAR(Studio_SequenceDuration(hdr, kWalk, kNoPose), 1.0f, 1e-6f);
    EXPECT_NEAR(Studio_SequenceDuration(hdr, kSlow, kNoPose), 2.0f, 1e-6f);
    EXPECT_NEAR(Studio_CyclesPerSecond(hdr, hdr->Sequence(kOneFrame), kOneFrame, kNoPose), 0.0f, 0.0f);
    EXPECT_EQ(Studio_SequenceDuration(hdr, kOneFrame, kNoPose), 0.0f);
    EXPECT_EQ(Studio_SequenceDuration(nullptr, kWalk, kNoPose), 0.0f);
}

TEST(StudioMotion, MotionAtCyclesTable) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("motion.mdl", MotionModel());
    ASSERT_NE(hdr, nullptr);
    const StudioAnimDesc walk = hdr->Animation(0);

    struct Case {
        float cycle;
        Vector position;
        float yaw;
    };
    const Case cases[] = {
        {0.0f, Vector(0, 0, 0), 0.0f},
        {0.25f, Vector(5, 0, 0), 0.0f},        // half the first segment
        {0.5f, Vector(10, 0, 0), 0.0f},        // its end
        {0.75f, Vector(10, 6.25f, 0), 15.0f},  // speeding up: 0.5×10 + 0.25×10/2
        {1.0f, Vector(10, 15, 0), 30.0f},
        {2.5f, Vector(30, 30, 0), 60.0f},    // cycle 0.5 plus two whole loops
        {-0.5f, Vector(0, -15, 0), -30.0f},  // cycle 0.5 one loop back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cycle);
        Vector pos(99, 99, 99);
        float yaw = 99.0f;
        ASSERT_TRUE(Studio_AnimMotionAt(walk, c.cycle, pos, yaw));
        ExpectVector(pos, c.position.x, c.position.y, c.position.z);
        EXPECT_NEAR(yaw, c.yaw, 1e-4f);
    }

    // Without segments there is no motion, and the outputs start at zero.
    Vector pos(99, 99, 99);
    float yaw = 99.0f;
    EXPECT_FALSE(Studio_AnimMotionAt(hdr->Animation(1), 0.5f, pos, yaw));
    ExpectVector(pos, 0, 0, 0);
    EXPECT_EQ(yaw, 0.0f);
}

TEST(StudioMotion, MotionBetweenIsInTheFirstCyclesFrame) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("motion.mdl", MotionModel());
    ASSERT_NE(hdr, nullptr);

    // From 0.75 (yaw 15) to 1.0: (0, 8.75, 0) in the world, seen from a
    // frame turned 15 degrees.
    Vector delta;
    float yaw = 0.0f;
    ASSERT_TRUE(Studio_AnimMotionBetween(hdr->Animation(0), 0.75f, 1.0f, delta, yaw));
    ExpectVector(delta, 8.75f * std::sin(15.0f * 0.017453292f), 8.75f * std::cos(15.0f * 0.017453292f), 0);
    EXPECT_NEAR(yaw, 15.0f, 1e-4f);
    EXPECT_FALSE(Studio_AnimMotionBetween(hdr->Animation(1), 0.0f, 1.0f, delta, yaw));
}

TEST(StudioMotion, SequenceMotionBlendsAndStandsStill) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("motion.mdl", MotionModel());
    ASSERT_NE(hdr, nullptr);

    Vector delta;
    QAngle angles;
    ASSERT_TRUE(Studio_SequenceMotionBetween(hdr, kWalk, 0.0f, 1.0f, kNoPose, delta, angles));
    ExpectVector(delta, 10, 15, 0);
    EXPECT_NEAR(angles.y, 30.0f, 1e-4f);

    // Half walk, half standing: half the walk's motion.
    ASSERT_TRUE(Studio_SequenceMotionBetween(hdr, kBlend, 0.0f, 1.0f, kHalfPose, delta, angles));
    ExpectVector(delta, 5, 7.5f, 0);
    EXPECT_NEAR(angles.y, 15.0f, 1e-4f);

    // An animation without movement that drives bone 0 moves by zero; an
    // additive one says nothing about motion.
    delta = Vector(1, 1, 1);
    EXPECT_TRUE(Studio_SequenceMotionBetween(hdr, kStill, 0.0f, 1.0f, kNoPose, delta, angles));
    ExpectVector(delta, 0, 0, 0);
    EXPECT_FALSE(Studio_SequenceMotionBetween(hdr, kDeltaStill, 0.0f, 1.0f, kNoPose, delta, angles));
    EXPECT_FALSE(Studio_SequenceMotionBetween(nullptr, kWalk, 0.0f, 1.0f, kNoPose, delta, angles));
}

TEST(StudioMotion, BoneVelocityAndRelativeReference) {
    Matrix3x4 from = IdentityMatrix();
    Matrix3x4 to;
    QAngle_ToMatrix3x4WithOrigin(QAngle(0, 90, 0), Vector(1, 2, 3), to);
    Vector linear, angular;
    Studio_BoneVelocity(linear, angular, from, to, 0.5f);
    ExpectVector(linear, 2, 4, 6);
    ExpectVector(angular, 0, 0, 180);
    Studio_BoneVelocity(linear, angular, from, to, 0.0f);  // no time step: one second
    ExpectVector(linear, 1, 2, 3);
    ExpectVector(angular, 0, 0, 90);

    // Bone a sits at x = 4 and bone b at x = 1 in the reference pose:
    // a seen from b is 3 along x.
    PoseWorld world;
    StudioModelBuilder m("refs.mdl");
    BoneDesc a = MakeBone("a", -1, Vector());
    a.poseToBone[0][3] = -4.0f;
    BoneDesc b = MakeBone("b", 0, Vector());
    b.poseToBone[0][3] = -1.0f;
    m.AddBone(a);
    m.AddBone(b);
    AnimDesc still;
    still.name = "still";
    m.AddAnimation(still);
    m.AddSequence(SequenceDesc{});
    CStudioHeader* hdr = world.Bind("refs.mdl", m.Build());
    ASSERT_NE(hdr, nullptr);
    Matrix3x4 rel;
    Studio_BoneRelativeReference(hdr, 0, 1, rel);
    EXPECT_NEAR(rel[0][3], 3.0f, 1e-5f);
    EXPECT_NEAR(rel[0][0], 1.0f, 1e-5f);
    rel[0][3] = 77.0f;
    Studio_BoneRelativeReference(hdr, 0, 2, rel);  // no such bone
    EXPECT_EQ(rel[0][3], 77.0f);
}

}  // namespace
