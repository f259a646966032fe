// The IK context: targets from rules, their latch across frames, the
// release of a target found out of reach, the chain solve, model and
// sequence locks, the target setters, and the context inside bone setup.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "animation/ikposesolver.h"
#include "animation/studio_pose.h"
#include "tests/animation/studiotestenv.h"
#include "tests/support/testsupport.h"

namespace {

using namespace studio;
using namespace studiotest;

const float kParams[2] = {0.5f, 0.5f};

void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

bool Finite(const Vector* pos, const Quaternion* q, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(pos[i][k]) || !std::isfinite(q[i][k]) || !std::isfinite(q[i].w)) return false;
    return true;
}

// Every frame of the context by hand: the pose is the model's default with
// the left hip turned about Y and the root moved, so tests move the foot
// the way an animation would.
class IKContextTest : public StudioStoreTest {
protected:
    // Builds "twoleg" with ground rules in "walk"; `write` adds more.
    void Bind(const std::function<void(BuiltModel&)>& write = nullptr) {
        BuiltModel built = TwoLegModel().Build();
        WriteTwoLegGroundRules(built, kTwoLegWalkAnim);
        if (write) write(built);
        const int32_t index = RegisterBytes("twoleg.mdl", std::move(built.bytes));
        hdr.Bind(Bytes(index));
        ASSERT_TRUE(hdr.IsValid());
        ik = std::make_unique<CIKPoseSolver>();
    }

    // One frame: begin, collect the walk's rules (when asked), refresh,
    // solve, on the default pose with the left hip turned about Y by
    // `hipSwing` radians and the root moved by `rootShift`. Leaves the pose
    // and the bone matrices behind.
    struct Frame {
        int32_t counter;
        float time;
        float cycle;
        float hipSwing;
        Vector rootShift;
        bool collect;
    };
    void Run(int32_t counter, float time, float cycle, float hipSwing = 0.0f, Vector rootShift = Vector(),
             bool collect = true) {
        Run(Frame{counter, time, cycle, hipSwing, rootShift, collect});
    }
    void Run(const Frame& f) {
        ik->BeginFrame(&hdr, angles, origin, f.time, f.counter, bone::kUsedByAnything);
        Studio_DefaultPose(&hdr, pos, q);
        pos[kTwoLegRoot] = pos[kTwoLegRoot] + f.rootShift;
        Quaternion_FromAxisAngle(Vector(0, 1, 0), f.hipSwing * MATH_RAD_TO_DEG, q[kTwoLegHipL]);
        if (f.collect) {
            const float params[2] = {0.5f, 0.5f};
            ik->CollectSequenceRules(hdr.Sequence(kTwoLegWalk), kTwoLegWalk, f.cycle, params, 1.0f);
        }
        StudioBoneBits computed;
        ik->RefreshTargets(pos, q, world, computed);
        animatedFoot = Origin(world[kTwoLegFootL]);
        ik->SolveChains(pos, q, world, computed);
        ASSERT_TRUE(Finite(pos, q, hdr.BoneCount()));
    }

    // The left foot's world position as the solved pose gives it.
    Vector SolvedFoot() {
        Matrix3x4 root, bones[kMaxBones];
        QAngle_ToMatrix3x4WithOrigin(angles, origin, root);
        StudioBoneBits computed;
        Studio_BoneChainToWorld(&hdr, root, pos, q, kTwoLegFootL, bones, computed);
        return Origin(bones[kTwoLegFootL]);
    }

    IKTargetState& Left() { return ik->Target(0); }

    CStudioHeader hdr{&engine.modelCache};
    std::unique_ptr<CIKPoseSolver> ik;
    QAngle angles{0.0f, 30.0f, 0.0f};
    Vector origin{50.0f, -20.0f, 8.0f};
    Vector pos[kMaxBones];
    Quaternion q[kMaxBones];
    Matrix3x4 world[kMaxBones];
    Vector animatedFoot;
};

// ---- targets and their latch ----------------------------------------------------

TEST_F(IKContextTest, BeginFrameMakesTwelveTargetsForAModelWithChains) {
    Bind();
    EXPECT_EQ(ik->TargetCount(), 0);
    ik->BeginFrame(&hdr, angles, origin, 1.0f, 1, bone::kUsedByAnything);
    ASSERT_EQ(ik->TargetCount(), ikrule::kMaxTargets);
    for (int32_t i = 0; i < ik->TargetCount(); ++i) EXPECT_EQ(ik->Target(i).prevFrameCounter, -9999);
    // A later frame keeps them (and their history).
    ik->Target(3).prevFrameCounter = 7;
    ik->BeginFrame(&hdr, angles, origin, 1.1f, 2, bone::kUsedByAnything);
    EXPECT_EQ(ik->Target(3).prevFrameCounter, 7);
    ik->ResetTargetHistory();
    EXPECT_EQ(ik->Target(3).prevFrameCounter, -9999);
}

TEST_F(IKContextTest, RulesBecomeTargetsWithSearchPoints) {
    Bind();
    Run(1, 2.0f, 0.1f);
    const IKTargetState& t = Left();
    EXPECT_EQ(t.chain, 0);
    EXPECT_EQ(t.type, ikrule::kGround);
    EXPECT_EQ(t.attachment, nullptr);
    EXPECT_FLOAT_EQ(t.weight, 1.0f);
    EXPECT_FLOAT_EQ(t.latchAmount, 1.0f);
    EXPECT_FLOAT_EQ(t.height, 12.0f);
    EXPECT_FLOAT_EQ(t.radius, 2.0f);
    EXPECT_TRUE(t.needsLatch);
    // The foot sits on its reference, so the reference is the foot.
    ExpectNear(t.idealPos, animatedFoot);
    ExpectNear(t.pos, animatedFoot);
    // Search points along hip -> foot: legs of 10.05 units, equal, so the
    // near point is the hip itself.
    const Vector hip = Origin(world[kTwoLegHipL]);
    const float leg = 2.0f * std::sqrt(101.0f);
    ExpectNear(t.closest, hip);
    const Vector dir = (animatedFoot - hip) / Vector_Length(animatedFoot - hip);
    ExpectNear(t.farthest, hip + dir * (leg * 0.99f));
    ExpectNear(t.lowest, hip + Vector(0, 0, -leg));
    EXPECT_TRUE(t.hasLatch) << "the solve plants a target that asked for a latch";
    ExpectNear(t.latchedPos, t.pos);
    // Unused slots stay off.
    for (int32_t i = 2; i < ik->TargetCount(); ++i) EXPECT_FALSE(ik->Target(i).HasWeight()) << i;
}

TEST_F(IKContextTest, LatchHoldsThePlantedFootWhileTheAnimationMovesIt) {
    Bind();
    Run(1, 2.0f, 0.1f, 0.0f);
    const Vector planted = Left().pos;
    ExpectNear(SolvedFoot(), planted);

    const float swings[] = {0.1f, 0.2f, 0.15f, -0.1f};
    int32_t counter = 1;
    for (float swing : swings) {
        SCOPED_TRACE(swing);
        ++counter;
        Run(counter, 2.0f + 0.015f * static_cast<float>(counter), 0.1f + 0.05f * static_cast<float>(counter),
            swing);
        EXPECT_GT(Vector_Length(animatedFoot - planted), 0.9f) << "the animation moved the foot";
        ExpectNear(Left().pos, planted);
        ExpectNear(SolvedFoot(), planted);
        // The other leg follows its own animation: its rule holds it where
        // it was planted too, which is where the still right hip keeps it.
        ExpectNear(Origin(world[kTwoLegFootR]), ik->Target(1).latchedPos);
    }
}

TEST_F(IKContextTest, LatchLetsGoAsItsAmountFalls) {
    // An unlatch rule on the left leg ramps in over cycles 0.4 .. 0.6 and
    // holds to 0.9.
    Bind([](BuiltModel& b) {
        IKRuleDesc r;
        r.type = ikrule::kUnlatch;
        r.chain = 0;
        r.slot = 0;
        r.start = 0.4f, r.peak = 0.6f, r.tail = 0.8f, r.end = 0.9f;
        // Rule 1 was the right leg's ground rule; the right leg goes free.
        WriteIKRule(b, kTwoLegWalkAnim, 1, r);
    });
    Run(1, 2.0f, 0.1f, 0.0f);
    const Vector planted = Left().pos;
    Run(2, 2.1f, 0.1f, 0.25f);
    const Vector offset = planted - Left().idealPos;
    ASSERT_GT(Vector_Length(offset), 1.0f);
    ExpectNear(Left().pos, planted);

    // Half way up the unlatch ramp: amount 1 -> 0.5 halves the offset. A
    // ground target lets its height follow the animation at once.
    Run(3, 2.2f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(Left().latchAmount, 0.5f);
    EXPECT_TRUE(Left().hasLatch);
    ExpectNear(Left().pos, Left().idealPos + Vector(offset.x, offset.y, 0.0f) * 0.5f);
    ExpectNear(SolvedFoot(), Left().pos);

    // Inside the unlatch window: amount 0 drops the latch; the foot is the
    // animation's again.
    Run(4, 2.3f, 0.7f, 0.25f);
    EXPECT_FLOAT_EQ(Left().latchAmount, 0.0f);
    EXPECT_FALSE(Left().hasLatch);
    ExpectNear(Left().pos, Left().idealPos);
    ExpectNear(SolvedFoot(), animatedFoot);
}

TEST_F(IKContextTest, AGapInTheFrameCounterDropsTheLatch) {
    struct Case {
        const char* name;
        int32_t next;
        bool reset;
        bool kept;
    };
    const Case cases[] = {
        {"next frame", 11, false, true},        {"same frame again", 10, false, true},
        {"a frame skipped", 12, false, false},  {"counter ran back", 9, false, false},
        {"negative counter", -1, false, false}, {"history reset", 11, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bind();
        Run(10, 2.0f, 0.1f, 0.0f);
        const Vector planted = Left().pos;
        if (c.reset) ik->ResetTargetHistory();
        Run(c.next, 2.1f, 0.2f, 0.25f);
        ASSERT_GT(Vector_Length(Left().idealPos - planted), 1.0f);
        ExpectNear(Left().pos, c.kept ? planted : Left().idealPos);
        ExpectNear(SolvedFoot(), c.kept ? planted : animatedFoot);
    }
}

// ---- release of an unreachable target ------------------------------------------

TEST_F(IKContextTest, AnUnreachableTargetRampsAReleaseInAndOut) {
    Bind();
    // Planted, then the body moves 15 units away: the planted foot lies 25
    // units from the hip, past a 20-unit leg.
    Run(1, 2.0f, 0.1f);
    EXPECT_EQ(ik->ChainRules(0).Count(), 1) << "a reachable target asks for no release";
    Run(2, 2.0f, 0.1f, 0.0f, Vector(15, 0, 0));
    ASSERT_FLOAT_EQ(Left().unreachableTime, 2.0f);

    // Frames 1/16 s apart, the rules no longer asking for the target: the
    // release grows by a quarter a frame while the target was unreachable
    // under 0.25 s ago, holding the latch open, then shrinks and lets the
    // latch go.
    struct Step {
        float ramp;  // -1: no release rule
        bool latchDropped;
    };
    const Step steps[] = {{0.25f, false}, {0.5f, false},  {0.75f, false}, {0.5f, true},
                          {0.25f, true},  {-1.0f, false}, {-1.0f, false}, {-1.0f, false}};
    int32_t counter = 2;
    for (const Step& s : steps) {
        ++counter;
        const float now = 2.0f + 0.0625f * static_cast<float>(counter - 2);
        SCOPED_TRACE(now);
        Run(counter, now, 0.1f, 0.0f, Vector(), false);
        const CUtlVector<IKActiveRule>& rules = ik->ChainRules(0);
        if (s.ramp < 0.0f) {
            EXPECT_TRUE(rules.IsEmpty());
            EXPECT_FALSE(Left().autoReleaseActive);
            continue;
        }
        ASSERT_EQ(rules.Count(), 1);
        const IKActiveRule& release = rules[0];
        const float w = 3.0f * s.ramp * s.ramp - 2.0f * s.ramp * s.ramp * s.ramp;
        EXPECT_EQ(release.type, ikrule::kRelease);
        EXPECT_EQ(release.chain, 0);
        EXPECT_EQ(release.slot, 0);
        EXPECT_NEAR(Left().autoRelease, s.ramp, 1e-5f);
        EXPECT_NEAR(release.weight, w, 1e-5f);
        EXPECT_FLOAT_EQ(release.commit, 1.0f);
        EXPECT_FLOAT_EQ(release.latched, s.latchDropped ? release.weight : 0.0f);
    }
}

TEST_F(IKContextTest, AnAutoReleaseLoosensItsTarget) {
    struct Case {
        float since;  // seconds since the target was found unreachable
        float weight, latchAmount;
    };
    // Ramps 0.5 and 0.25: release weights 0.5 and 0.15625.
    const Case cases[] = {{0.125f, 0.5f, 0.5f}, {0.0625f, 0.84375f, 0.84375f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.since);
        Bind();
        Run(1, 2.0f, 0.1f);
        Left().unreachableTime = 2.0f;
        Run(2, 2.0f + c.since, 0.1f);
        EXPECT_NEAR(Left().weight, c.weight, 1e-5f);
        EXPECT_NEAR(Left().latchAmount, c.latchAmount, 1e-5f);
    }
}

TEST_F(IKContextTest, AutoReleaseOfAChainOutsideTheModelWarns) {
    Bind();
    Run(1, 2.0f, 0.1f);
    Left().chain = 40;
    Left().unreachableTime = 2.0f;
    qmtest::SpewCapture spew;
    Run(2, 2.1f, 0.1f, 0.0f, Vector(), false);
    EXPECT_EQ(spew.Text(SpewType::DevWarning), "AutoIKRelease (twoleg) got an out of range chain 40 (2)\n");
    EXPECT_TRUE(ik->ChainRules(0).IsEmpty());
    EXPECT_FLOAT_EQ(Left().releaseUpdateTime, 2.1f);
}

// ---- the solve ------------------------------------------------------------------

TEST_F(IKContextTest, TheSolvedChainReachesTheTargetAndItsLocalsFollow) {
    Bind();
    ik->BeginFrame(&hdr, angles, origin, 2.0f, 1, bone::kUsedByAnything);
    Studio_DefaultPose(&hdr, pos, q);
    const float params[2] = {0.5f, 0.5f};
    ik->CollectSequenceRules(hdr.Sequence(kTwoLegWalk), kTwoLegWalk, 0.1f, params, 1.0f);
    StudioBoneBits computed;
    ik->RefreshTargets(pos, q, world, computed);
    // What the entity's placement does: the ground is 3 units higher and
    // tilted under the foot.
    const Vector raised = Left().pos + Vector(0, 0, 3);
    Left().PlaceAt(raised);
    Left().OrientByAngles(QAngle(10.0f, 45.0f, 0.0f));
    ik->SolveChains(pos, q, world, computed);

    ExpectNear(Origin(world[kTwoLegFootL]), raised);
    ExpectNear(SolvedFoot(), raised);
    // The foot takes the target's rotation (offset identity).
    Quaternion expected, got;
    Quaternion_FromQAngle(QAngle(10.0f, 45.0f, 0.0f), expected);
    Vector unused;
    Matrix3x4_ToQuaternionAndOrigin(world[kTwoLegFootL], got, unused);
    EXPECT_NEAR(std::fabs(Quaternion_Dot(expected, got)), 1.0f, 1e-4f);
    // The knee bends forward, not sideways: it stays in the leg's plane.
    Matrix3x4 root;
    QAngle_ToMatrix3x4WithOrigin(angles, origin, root);
    Vector kneeLocal;
    Matrix3x4_InverseTransformPoint(Origin(world[kTwoLegKneeL]), root, kneeLocal);
    EXPECT_NEAR(kneeLocal.y, 4.0f, 1e-3f);
    EXPECT_GT(kneeLocal.x, 0.0f);
}

TEST_F(IKContextTest, ATargetSetByHandOnASlotNoRuleNamesIsSolvedAndThenCleared) {
    Bind();
    Run(1, 2.0f, 0.1f);
    // A frame without rules: the caller drives the left leg from slot 7.
    ik->BeginFrame(&hdr, angles, origin, 2.1f, 2, bone::kUsedByAnything);
    Studio_DefaultPose(&hdr, pos, q);
    StudioBoneBits computed;
    ik->RefreshTargets(pos, q, world, computed);
    const Vector goal = Origin(world[kTwoLegFootL]) + Vector(2, 0, 3);
    IKTargetState& t = ik->Target(7);
    t.chain = 0;
    t.type = ikrule::kGround;
    t.weight = 1.0f;
    t.PlaceAt(goal);
    ik->SolveChains(pos, q, world, computed);
    ExpectNear(Origin(world[kTwoLegFootL]), goal);
    ExpectNear(SolvedFoot(), goal);

    // No rule names the slot: the next refresh takes its weight away.
    Run(3, 2.2f, 0.1f);
    EXPECT_FALSE(ik->Target(7).HasWeight());
}

TEST_F(IKContextTest, AContextKeptAcrossModelsSolvesEachModelsOwnChains) {
    Bind();
    Run(1, 2.0f, 0.1f);
    EXPECT_EQ(Left().chain, 0);
    ExpectNear(Left().idealPos, Origin(world[kTwoLegFootL]));

    // The same legs with the chains the other way round: rule 0 (chain 0)
    // now moves the right leg.
    BuiltModel built = TwoLegModel().Build();
    WriteTwoLegGroundRules(built, kTwoLegWalkAnim);
    for (int32_t chain = 0; chain < 2; ++chain) {
        const StudioIKChain desc = hdr.Header().IKChain(chain);
        for (int32_t link = 0; link < ikchain::kLinks; ++link) {
            const int64_t at = desc.Link(link).Base() - hdr.Header().Base() + iklink::kBone;
            const int32_t other = hdr.Header().IKChain(1 - chain).Link(link).Bone();
            WriteI32(built.bytes.data() + at, other);
        }
    }
    const int32_t index = RegisterBytes("twoleg_swapped.mdl", std::move(built.bytes));
    hdr.Bind(Bytes(index));
    ASSERT_TRUE(hdr.IsValid());
    ASSERT_EQ(hdr.Header().IKChain(0).Link(2).Bone(), kTwoLegFootR);

    // A gap in the counter: the latch of the other model's foot goes.
    Run(5, 2.1f, 0.1f, 0.25f);
    EXPECT_EQ(Left().chain, 0);
    ExpectNear(Left().idealPos, Origin(world[kTwoLegFootR]));
    ExpectNear(ik->Target(1).idealPos, animatedFoot);
}

// ---- locks --------------------------------------------------------------------

class IKLockTest : public IKContextTest {};

TEST_F(IKLockTest, AModelLockPutsTheFootBackWhereTheRunningPoseHadIt) {
    struct Case {
        float posWeight;
        float localQWeight;
    };
    const Case cases[] = {{1.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posWeight);
        StudioModelBuilder m = TwoLegModel();
        m.AddModelIKLock({0, c.posWeight, c.localQWeight});
        const int32_t index = Register("twoleg_lock.mdl", m);
        hdr.Bind(Bytes(index));
        ASSERT_TRUE(hdr.IsValid());
        ik = std::make_unique<CIKPoseSolver>();
        ik->BeginFrame(&hdr, angles, origin, 2.0f, 1, bone::kUsedByAnything);
        Studio_DefaultPose(&hdr, pos, q);
        Studio_MixSequenceIntoPose(&hdr, ik.get(), pos, q, kTwoLegStand, 0.5f, kParams, bone::kUsedByAnything,
                                   1.0f, 2.0f);
        const Vector recorded = SolvedFoot();
        const Quaternion footLocal = q[kTwoLegFootL];
        ik->RecordModelLocks(pos, q);
        EXPECT_EQ(ik->LockRules().Count(), 1);

        // What an autoplay sequence would do to the leg.
        Quaternion_FromAxisAngle(Vector(0, 1, 0), 20.0f, q[kTwoLegHipL]);
        const Vector moved = SolvedFoot();
        ASSERT_GT(Vector_Length(moved - recorded), 3.0f);
        ik->ApplyModelLocks(pos, q);
        EXPECT_EQ(ik->LockRules().Count(), 0) << "the apply takes back what the record put";
        ExpectNear(SolvedFoot(), recorded * c.posWeight + moved * (1.0f - c.posWeight));
        ASSERT_TRUE(Finite(pos, q, hdr.BoneCount()));
        if (c.localQWeight == 1.0f) {
            EXPECT_NEAR(std::fabs(Quaternion_Dot(q[kTwoLegFootL], footLocal)), 1.0f, 1e-5f);
        }
    }
}

TEST_F(IKLockTest, ASequenceLockHoldsTheFootThroughTheEntitysContext) {
    Bind();
    ik->BeginFrame(&hdr, angles, origin, 2.0f, 1, bone::kUsedByAnything);
    Studio_DefaultPose(&hdr, pos, q);
    const Vector before = SolvedFoot();

    // The kick swings the left hip by 0.5 rad at its last frame; its lock
    // keeps the left foot where the running pose had it.
    Vector freePos[kMaxBones];
    Quaternion freeQ[kMaxBones];
    Studio_DefaultPose(&hdr, freePos, freeQ);
    const int32_t mask = bone::kUsedByAnything;
    ASSERT_TRUE(Studio_CalcSequencePose(&hdr, freePos, freeQ, hdr.Sequence(kTwoLegKickLocked),
                                        kTwoLegKickLocked, 0.999f, kParams, mask, 2.0f));
    EXPECT_GT(std::fabs(freeQ[kTwoLegHipL].y), 0.1f) << "the kick turns the hip";

    for (int32_t frame = 0; frame < 3; ++frame) {
        Studio_DefaultPose(&hdr, pos, q);
        Studio_MixSequenceIntoPose(&hdr, ik.get(), pos, q, kTwoLegKickLocked, 0.999f, kParams, mask, 1.0f,
                                   2.0f);
        ExpectNear(SolvedFoot(), before);
        EXPECT_EQ(ik->LockRules().Count(), 0);
        ASSERT_TRUE(Finite(pos, q, hdr.BoneCount()));
    }
    // Nested in a model lock's record and apply, each takes back its own.
    ik->RecordModelLocks(pos, q);
    Studio_MixSequenceIntoPose(&hdr, ik.get(), pos, q, kTwoLegKickLocked, 0.999f, kParams, mask, 1.0f, 2.0f);
    ik->ApplyModelLocks(pos, q);
    EXPECT_EQ(ik->LockRules().Count(), 0);
    ExpectNear(SolvedFoot(), before);

    // Without a context the lock still holds.
    Studio_DefaultPose(&hdr, pos, q);
    Studio_MixSequenceIntoPose(&hdr, nullptr, pos, q, kTwoLegKickLocked, 0.999f, kParams, mask, 1.0f, 2.0f);
    Matrix3x4 identity, bones[kMaxBones];
    QAngle_ToMatrix3x4WithOrigin(QAngle(), Vector(), identity);
    StudioBoneBits computed;
    Studio_BoneChainToWorld(&hdr, identity, pos, q, kTwoLegFootL, bones, computed);
    ExpectNear(Origin(bones[kTwoLegFootL]), Vector(0, 4, 0));
}

// ---- setters --------------------------------------------------------------------

TEST(IKTargetSetters, FollowOwnerCarriesTheLatchWithThePlatform) {
    IKTargetState t;
    t.latchedPos = Vector(10, 0, 0);
    Quaternion_FromAxisAngle(Vector(0, 0, 1), 10.0f, t.latchedQ);
    t.BindOwner(7, Vector(0, 0, 0), QAngle(0, 0, 0));
    EXPECT_EQ(t.ownerIndex, 7);

    // Same transform: nothing moves.
    t.FollowOwner(Vector(0, 0, 0), QAngle(0, 0, 0));
    ExpectNear(t.latchedPos, Vector(10, 0, 0));

    // The platform turns 90 degrees about Z and rises 5.
    t.FollowOwner(Vector(0, 0, 5), QAngle(0, 90, 0));
    ExpectNear(t.latchedPos, Vector(0, 10, 5));
    Quaternion expected;
    Quaternion_FromAxisAngle(Vector(0, 0, 1), 100.0f, expected);
    EXPECT_NEAR(std::fabs(Quaternion_Dot(expected, t.latchedQ)), 1.0f, 1e-5f);
    // The bound transform is the binder's to change.
    ExpectNear(t.ownerOrigin, Vector(0, 0, 0));
    t.UnbindOwner();
    EXPECT_EQ(t.ownerIndex, -1);
}

TEST(IKTargetSetters, PlaceOnGroundLowersTheHeightOnSlopes) {
    struct Case {
        const char* name;
        Vector normal;
        float height;
    };
    const float s45 = std::sqrt(0.5f);
    const Case cases[] = {
        {"flat", Vector(0, 0, 1), 12.0f},
        {"45 degrees", Vector(s45, 0, s45), 12.0f - 2.0f * std::sqrt(1.0f - 0.5f) / s45},
        {"30 degrees", Vector(0.5f, 0, std::sqrt(0.75f)), 12.0f - 2.0f * 0.5f / std::sqrt(0.75f)},
        {"steeper than the slope limit", Vector(0.8f, 0, 0.6f), 10.0f},
        {"a wall", Vector(1, 0, 0), 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IKTargetState t;
        t.height = 12.0f;
        t.radius = 2.0f;
        t.PlaceOnGround(Vector(1, 2, 3), c.normal);
        ExpectNear(t.pos, Vector(1, 2, 3));
        EXPECT_NEAR(t.height, c.height, 1e-4f);
    }
}

TEST(IKTargetSetters, OrientToNormalTiltsTheFootOntoTheGround) {
    IKTargetState t;
    t.OrientByAngles(QAngle(0, 90, 0));  // X along +Y, Y along -X
    const float s45 = std::sqrt(0.5f);
    const Vector n(s45, 0, s45);
    t.OrientToNormal(n);
    Matrix3x4 m;
    Quaternion_ToMatrix3x4(t.q, m);
    Vector x, y, z;
    Matrix3x4_GetColumn(m, 0, x);
    Matrix3x4_GetColumn(m, 1, y);
    Matrix3x4_GetColumn(m, 2, z);
    ExpectNear(z, n, 1e-5f);
    ExpectNear(x, Vector(0, 1, 0), 1e-5f);  // the foot still points along +Y
    ExpectNear(y, Vector(-s45, 0, s45), 1e-5f);
    EXPECT_NEAR(std::sqrt(t.q.x * t.q.x + t.q.y * t.q.y + t.q.z * t.q.z + t.q.w * t.q.w), 1.0f, 1e-5f);

    // A normal along the foot's Y axis leaves no plane: the rotation stays.
    const Quaternion before = t.q;
    t.OrientToNormal(y);
    EXPECT_EQ(t.q.x, before.x);
    EXPECT_EQ(t.q.w, before.w);
}

TEST(IKTargetSetters, DropLatchReturnsTheLimbToTheAnimation) {
    IKTargetState t;
    t.idealPos = Vector(1, 2, 3);
    Quaternion_FromAxisAngle(Vector(1, 0, 0), 30.0f, t.idealQ);
    t.latchedPos = Vector(9, 9, 9);
    t.latchOffsetPos = Vector(4, 4, 4);
    Quaternion_FromAxisAngle(Vector(0, 1, 0), 30.0f, t.latchOffsetQ);
    t.latchAmount = 1.0f;
    t.weight = 0.7f;
    ASSERT_TRUE(t.HasWeight());
    t.DropLatch();
    ExpectNear(t.latchedPos, t.idealPos);
    EXPECT_FLOAT_EQ(Quaternion_Dot(t.latchedQ, t.idealQ), Quaternion_Dot(t.idealQ, t.idealQ));
    ExpectNear(t.latchOffsetPos, Vector());
    EXPECT_FLOAT_EQ(t.latchOffsetQ.w, 1.0f);
    EXPECT_EQ(t.latchAmount, 0.0f);
    EXPECT_FALSE(t.HasWeight());
}

// ---- inside bone setup --------------------------------------------------------

// Records the entity's IK steps and moves the left target the way a ground
// trace onto a raised floor would.
class PlacingAnimating : public C_BaseAnimating {
public:
    void RefreshIKTargetOwners(float) override { calls.push_back("owners"); }
    void PlaceIKTargets(float) override {
        calls.push_back("place");
        ASSERT_NE(m_pIk, nullptr);
        ASSERT_EQ(m_pIk->TargetCount(), ikrule::kMaxTargets);
        IKTargetState& left = m_pIk->Target(0);
        seenWeight = left.weight;
        left.PlaceAt(left.pos + lift);
    }
    std::vector<const char*> calls;
    float seenWeight = -1.0f;
    Vector lift{0, 0, 3};
};

class IKBoneSetupTest : public AnimatingStoreTest {
protected:
    void TearDown() override {
        entities.clear();
        AnimatingStoreTest::TearDown();
    }
    PlacingAnimating* Spawn(const char* name, int32_t clientFlags) {
        BuiltModel built = TwoLegModel().Build();
        WriteTwoLegGroundRules(built, kTwoLegWalkAnim);
        const int32_t index = store().Register(name, std::move(built.bytes));
        entities.push_back(std::make_unique<PlacingAnimating>());
        PlacingAnimating* e = entities.back().get();
        e->m_ClientFlags = clientFlags;
        e->SetWorldPosition(Vector(100, 0, 0));
        e->SetModelObject(engine.modelInfo.GetModel(index));
        e->OnNewModel();
        e->m_nSequence = kTwoLegWalk;
        e->m_flCycle = 0.3f;
        return e;
    }
    std::vector<std::unique_ptr<PlacingAnimating>> entities;
};

TEST_F(IKBoneSetupTest, BoneSetupPlacesAndSolvesTheTargets) {
    PlacingAnimating* off = Spawn("twoleg_off.mdl", kClientFlagNoIK);
    PlacingAnimating* on = Spawn("twoleg_on.mdl", 0);
    Matrix3x4 plain[8], solved[8];
    ASSERT_TRUE(off->SetupBones(plain, 8, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    ASSERT_TRUE(on->SetupBones(solved, 8, BONE_USED_BY_ANYTHING, engine.globals.curtime));

    EXPECT_EQ(off->m_pIk, nullptr);
    EXPECT_TRUE(off->calls.empty());
    ASSERT_NE(on->m_pIk, nullptr);
    EXPECT_EQ(on->calls, (std::vector<const char*>{"owners", "place"}));
    EXPECT_FLOAT_EQ(on->seenWeight, 1.0f) << "targets are refreshed before they are placed";

    // The left foot stands on the raised floor; its toe follows it; the
    // right leg keeps the animation's pose.
    ExpectNear(Origin(solved[kTwoLegFootL]), Origin(plain[kTwoLegFootL]) + Vector(0, 0, 3));
    ExpectNear(Origin(solved[kTwoLegToeL]), Origin(plain[kTwoLegToeL]) + Vector(0, 0, 3));
    ExpectNear(Origin(solved[kTwoLegHipL]), Origin(plain[kTwoLegHipL]));
    for (int32_t b : {kTwoLegHipR, kTwoLegKneeR, kTwoLegFootR})
        ExpectNear(Origin(solved[b]), Origin(plain[b]));

    // Next frame the planted foot stays where it was placed, though nothing
    // moves it any more.
    on->lift = Vector();
    engine.globals.framecount += 1;
    engine.globals.curtime += 0.015f;
    on->m_flCycle = 0.35f;
    off->m_flCycle = 0.35f;
    C_BaseAnimating::BumpBoneSetupCounter();
    const Vector planted = Origin(solved[kTwoLegFootL]);
    ASSERT_TRUE(on->SetupBones(solved, 8, BONE_USED_BY_ANYTHING, engine.globals.curtime));
    ExpectNear(Origin(solved[kTwoLegFootL]), planted);
}

}  // namespace
