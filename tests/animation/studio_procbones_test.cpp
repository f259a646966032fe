// Procedural bones: the six-pose axis blend, the trigger blend of the
// quaternion bones, aiming at a bone or an attachment with and without the
// twist, the bones that are not procedural, and the model checks of their
// data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "animation/studio.h"
#include "animation/studio_procbones.h"
#include "tests/animation/studioposeenv.h"
#include "tests/host/studiobuilder.h"

namespace {

using namespace studiotest;

// Computes the world matrix of a procedural bone from the bones that drive it and compares it with
// a matrix worked out separately from the same rule data. ProcModel wraps a type number and a
// block of rule bytes in a four-bone model, Pose fills the world matrices, and the test then moves
// the driving bone. That has to happen before Studio_ProceduralBone runs, because it reads the
// drivers' world matrices and writes the result into the bone's own slot. Rule data with bad
// indexes goes to the model check as plain bytes without being bound, and the last test lays out a
// model with several procedural bones in index order.
constexpr int32_t kRoot = 0;
constexpr int32_t kControl = 1;
constexpr int32_t kProc = 2;
constexpr int32_t kTarget = 3;
// The indexes above must follow the order of the AddBone calls in ProcModel. The count doubles as
// the first index past the bones, which the tests of bad indexes rely on.
constexpr int32_t kBones = 4;
const Vector kProcDefaultPos(0, 0, 7);

Quaternion About(const Vector& axis, float degrees) {
    Quaternion q;
    Quaternion_FromAxisAngle(axis, degrees, q);
    return q;
}

// The tolerance is absolute and applies to each element, so rotation terms near 1 and positions
// near 50 are held to the same error.
void ExpectMatrixNear(const Matrix3x4& got, const Matrix3x4& want, float tol) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[r][c], want[r][c], tol) << "row " << r << " column " << c;
}

// Dividing by the length of a zero axis would leave a NaN or an infinity in the matrix, which this
// finds in any element.
bool Finite(const Matrix3x4& m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c])) return false;
    return true;
}

// "root", "control" and "target" under the root, and "proc" (under the root)
// carrying `type` and `data`; one attachment on "target", 5 units up.
StudioModelBuilder ProcModel(int32_t type, std::vector<uint8_t> data,
                             int32_t flags = studio::bone::kUsedByAnything |
                                             studio::bone::kFlagAlwaysProcedural) {
    StudioModelBuilder m("proc.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("control", kRoot, Vector(0, 0, 3)));
    BoneDesc proc = MakeBone("proc", kRoot, kProcDefaultPos);
    // A default turn of 20 degrees, together with the default position 7 up, tells the bone's
    // default transform apart from an identity and from the poses in the rule data.
    proc.quat = About(Vector(0, 0, 1), 20);
    proc.flags = flags;
    proc.procType = type;
    proc.procData = std::move(data);
    m.AddBone(proc);
    // The target has a higher index than the procedural bone. That works here because the tests
    // fill in its world matrix before they ask for the procedural one.
    m.AddBone(MakeBone("target", kRoot, Vector(0, 0, 0)));
    AttachmentDesc att;
    att.name = "tip";
    att.bone = kTarget;
    // Row 2 of column 3 is the z of the translation, so the attachment sits 5 up in the target's
    // own space.
    att.local[2][3] = 5.0f;
    m.AddAttachment(att);
    AnimDesc anim;
    anim.name = "idle";
    m.AddAnimation(anim);
    SequenceDesc seq;
    seq.label = "idle";
    m.AddSequence(seq);
    return m;
}

// World matrices: the root turned by `rootAngles` at (0, 0, 50); every
// other bone a marked matrix the procedural bone must overwrite.
void Pose(Matrix3x4* bones, const QAngle& rootAngles = QAngle()) {
    QAngle_ToMatrix3x4WithOrigin(rootAngles, Vector(0, 0, 50), bones[kRoot]);
    for (int32_t b = 1; b < kBones; ++b) {
        Matrix3x4_SetIdentity(bones[b]);
        // The marks 1001, 1002 and 1003 tell the bones apart, so a result that was never written,
        // or was taken from the wrong bone, is far from any expected value.
        bones[b][0][3] = 1000.0f + static_cast<float>(b);
    }
}

// Turns a pose given in the root's space into the expected world matrix. It reads the root's
// matrix, so Pose has to run first, and the root must stand on the left of the product.
Matrix3x4 UnderRoot(const Matrix3x4* bones, const Quaternion& q, const Vector& pos) {
    Matrix3x4 local, out;
    Quaternion_ToMatrix3x4WithOrigin(q, pos, local);
    Matrix3x4_Concat(bones[kRoot], local, out);
    return out;
}

// ---- Axis interpolation ------------------------------------------------------

AxisInterpDesc SixPoses() {
    AxisInterpDesc d;
    d.control = kControl;
    // Axis 2 is the control's z, so the test steers the blend by setting column 2 of the control's
    // matrix.
    d.axis = 2;
    const Vector axes[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};
    for (int32_t k = 0; k < 3; ++k) {
        // Slot 2 k is the pose for facing along +axis k and slot 2 k + 1 the one for -axis k, so
        // slot 5 belongs to -Z. The different lengths and angles keep any two slots from giving
        // the same result.
        d.pos[2 * k] = axes[k] * 2.0f;
        d.pos[2 * k + 1] = axes[k] * -3.0f;
        d.quat[2 * k] = About(axes[k], 40.0f);
        d.quat[2 * k + 1] = About(axes[k], -70.0f);
    }
    return d;
}

TEST(ProceduralBones, AxisInterpolationBlendsThePosesTheControlAxisFaces) {
    PoseWorld world;
    const AxisInterpDesc poses = SixPoses();
    CStudioHeader* hdr =
        world.Bind("proc.mdl", ProcModel(studio::proc::kAxisInterp, AxisInterpData(poses)).Build());
    ASSERT_NE(hdr, nullptr);

    Quaternion xy;
    // The control axis (0.6, 0.8, 0) gives the +X pose a weight of 0.6 and the +Y pose 0.8. They
    // sum to 1.4, so the turn goes from +Y towards +X by 0.6 / 1.4 ≈ 0.43, and the positions below
    // use the same shares.
    Quaternion_Slerp(poses.quat[2], poses.quat[0], 0.6f / 1.4f, xy);
    const Vector xyPos = (poses.pos[0] * 0.6f + poses.pos[2] * 0.8f) * (1.0f / 1.4f);
    Quaternion mixed;  // equal parts of -X, +Y and -Z
    // Halfway between the first two poses and then a third of the way to the last gives each a
    // weight of one third. The order of the steps matters, since chained slerps about different
    // axes depend on it.
    Quaternion_Slerp(poses.quat[2], poses.quat[1], 0.5f, mixed);
    Quaternion_Slerp(mixed, poses.quat[5], 1.0f / 3.0f, mixed);
    const Vector mixedPos = (poses.pos[1] + poses.pos[2] + poses.pos[5]) * (1.0f / 3.0f);

    struct Case {
        const char* name;
        QAngle rootAngles;
        Vector controlAxis;  // world
        Quaternion q;
        Vector pos;
        // Set where the control faces exactly one pose. That pose must come through unblended, so
        // its matrix is compared bit by bit instead of within a tolerance.
        bool exact;
    };
    // Equal components of a unit vector: the three poses it faces get equal weights.
    const float third = 1.0f / std::sqrt(3.0f);
    const Case cases[] = {
        {"+Z", QAngle(), Vector(0, 0, 1), poses.quat[4], poses.pos[4], true},
        {"-Z", QAngle(), Vector(0, 0, -1), poses.quat[5], poses.pos[5], true},
        {"X and Y", QAngle(), Vector(0.6f, 0.8f, 0), xy, xyPos, false},
        {"-X, +Y, -Z", QAngle(), Vector(-third, third, -third), mixed, mixedPos, false},
        // The root turned 90 degrees left: world +Y is the root's +X.
        {"in the parent's space", QAngle(0, 90, 0), Vector(0, 1, 0), poses.quat[0], poses.pos[0], false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix3x4 bones[kBones];
        Pose(bones, c.rootAngles);
        // This must follow Pose, which resets the control to an identity. Its origin keeps the
        // mark at x = 1001, so the expected results also show that the control's position has no
        // influence.
        Matrix3x4_SetColumn(c.controlAxis, 2, bones[kControl]);
        ASSERT_TRUE(Studio_ProceduralBone(hdr, kProc, bones));
        const Matrix3x4 want = UnderRoot(bones, c.q, c.pos);
        if (c.exact)
            EXPECT_EQ(std::memcmp(&bones[kProc], &want, sizeof want), 0);
        else
            ExpectMatrixNear(bones[kProc], want, 1e-5f);
    }
}

// ---- Quaternion interpolation ------------------------------------------------

TEST(ProceduralBones, QuaternionInterpolationWeighsTriggersByTheControlsLocalRotation) {
    // Weights fall to 0 at 90 degrees of control rotation from a trigger
    // (a quaternion angle of pi/4): 1 - 2 x (pi/4) x (2/pi) = 0.
    const float invTol = 2.0f / 3.14159265f;
    QuatInterpDesc d;
    d.control = kControl;
    // The first trigger fires at no turn of the control and the second at 90 degrees about X.
    // Their poses differ in both position and direction of turn, so a wrong weight shows up in
    // either.
    d.triggers.push_back({invTol, Quaternion(0, 0, 0, 1), Vector(4, 0, 0), About(Vector(0, 0, 1), 30)});
    d.triggers.push_back({invTol, About(Vector(1, 0, 0), 90), Vector(0, 4, 0), About(Vector(0, 0, 1), -30)});

    struct Case {
        const char* name;
        float controlRoll;  // degrees about the control's X, under the root
        Quaternion q;
        Vector pos;
    };
    // Halfway, the control is a quaternion angle of pi/8 from each trigger, so each weight is 1 -
    // 2 x (pi/8) x (2/pi) = 0.5 and the position is half of (4, 0, 0) plus half of (0, 4, 0). At
    // 180 degrees the second trigger is 90 degrees away and its weight is 0, while the first comes
    // out at -1, so neither counts.
    const Case cases[] = {
        {"on the first trigger", 0, d.triggers[0].quat, d.triggers[0].pos},
        {"on the second trigger", 90, d.triggers[1].quat, d.triggers[1].pos},
        // Half weight each: +30 and -30 about Z average to no turn.
        {"halfway", 45, Quaternion(0, 0, 0, 1), Vector(2, 2, 0)},
        // No trigger within reach: the first trigger's pose.
        {"far from both", 180, d.triggers[0].quat, d.triggers[0].pos},
    };
    PoseWorld world;
    CStudioHeader* hdr =
        world.Bind("proc.mdl", ProcModel(studio::proc::kQuatInterp, QuatInterpData(d)).Build());
    ASSERT_NE(hdr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix3x4 bones[kBones];
        // A turned root shows the control's rotation is taken under it.
        Pose(bones, QAngle(20, 60, 0));
        // The control is built on the turned root, so this must come after Pose has set the root.
        // Its roll relative to the root is then exactly the row's angle.
        bones[kControl] = UnderRoot(bones, About(Vector(1, 0, 0), c.controlRoll), Vector(0, 0, 3));
        ASSERT_TRUE(Studio_ProceduralBone(hdr, kProc, bones));
        ExpectMatrixNear(bones[kProc], UnderRoot(bones, c.q, c.pos), 1e-4f);
    }
}

TEST(ProceduralBones, QuaternionBoneWithoutTriggersKeepsItsDefaultTransform) {
    QuatInterpDesc d;
    d.control = kControl;
    PoseWorld world;
    CStudioHeader* hdr =
        world.Bind("proc.mdl", ProcModel(studio::proc::kQuatInterp, QuatInterpData(d)).Build());
    ASSERT_NE(hdr, nullptr);
    Matrix3x4 bones[kBones];
    Pose(bones, QAngle(0, 45, 0));
    // The bone still counts as handled without triggers: the call returns true and writes the
    // default transform, rather than leaving the slot to the caller.
    ASSERT_TRUE(Studio_ProceduralBone(hdr, kProc, bones));
    ExpectMatrixNear(bones[kProc], UnderRoot(bones, About(Vector(0, 0, 1), 20), kProcDefaultPos), 1e-5f);
}

// ---- Aiming -------------------------------------------------------------------

TEST(ProceduralBones, AimTurnsTheAimVectorAtTheTargetAndTwistsTheUpVector) {
    struct Case {
        const char* name;
        int32_t type;
        QAngle rootAngles;
        Vector targetOffset;  // world, from the base; an attachment adds 5 up
        Vector wantX;
    };
    // The wanted X is the direction from the base to the target at unit length: (-3, 4, 0) has
    // length 5 and gives (-0.6, 0.8, 0). For the attachment the offset of -5 and its own 5 up
    // cancel, which leaves a level aim along +X.
    const Case cases[] = {
        {"at a bone", studio::proc::kAimAtBone, QAngle(), Vector(0, 10, 0), Vector(0, 1, 0)},
        {"at a bone, root rolled", studio::proc::kAimAtBone, QAngle(0, 0, 90), Vector(10, 0, 0),
         Vector(1, 0, 0)},
        {"at a bone, root pitched", studio::proc::kAimAtBone, QAngle(30, 0, 0), Vector(-3, 4, 0),
         Vector(-0.6f, 0.8f, 0)},
        {"at an attachment", studio::proc::kAimAtAttachment, QAngle(), Vector(10, 0, -5), Vector(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AimDesc d;
        d.parent = kRoot;
        // The same field holds a bone index for one type and an attachment index for the other.
        // Attachment 0 is the tip on the target bone.
        d.aim = c.type == studio::proc::kAimAtBone ? kTarget : 0;
        d.basePos = Vector(0, 0, 2);
        PoseWorld world;
        CStudioHeader* hdr = world.Bind("proc.mdl", ProcModel(c.type, AimData(d)).Build());
        ASSERT_NE(hdr, nullptr);

        Matrix3x4 bones[kBones];
        Pose(bones, c.rootAngles);
        Vector base;
        // The base is given in the root's space and has to be carried into the world first. Under
        // a rolled or pitched root it is no longer straight above the root's origin.
        Matrix3x4_TransformPoint(d.basePos, bones[kRoot], base);
        // Just the target's origin is moved. Its rotation stays the identity that Pose set, so the
        // attachment remains 5 units up in the world.
        bones[kTarget][0][3] = base.x + c.targetOffset.x;
        bones[kTarget][1][3] = base.y + c.targetOffset.y;
        bones[kTarget][2][3] = base.z + c.targetOffset.z;
        ASSERT_TRUE(Studio_ProceduralBone(hdr, kProc, bones));

        const Matrix3x4& m = bones[kProc];
        for (int k = 0; k < 3; ++k) {
            // Aiming turns the bone about its base, so its origin must stay on the base however
            // far the target is.
            EXPECT_NEAR(Origin(m)[k], base[k], 1e-4f);
            EXPECT_NEAR(Column(m, 0)[k], c.wantX[k], 1e-5f);
        }
        // The bone's up axis is the parent's up, laid flat across the aim.
        Vector up = Column(bones[kRoot], 2);
        // Taking away the part of up that lies along the aim leaves the part across it, which is
        // then scaled to unit length. In none of the rows are the two parallel, so the length is
        // not zero.
        up = up - c.wantX * DotProduct(up, c.wantX);
        up = up / Vector_Length(up);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(Column(m, 2)[k], up[k], 1e-5f);
    }
}

TEST(ProceduralBones, AimSkipsRotationsWithoutAnAxis) {
    struct Case {
        const char* name;
        Vector aimVector, up;
        Vector targetOffset;
        Quaternion want;
    };
    // Each row takes away the axis of one rotation, where normalizing would divide by zero. The
    // step in question must be left out and the bone must still get a finite matrix.
    const Case cases[] = {
        // Aim parallel to up: no twist (its projections would be zero);
        // only the turn of +Z onto +X, 90 degrees about +Y.
        {"aim along up", Vector(0, 0, 1), Vector(0, 0, 1), Vector(10, 0, 0), About(Vector(0, 1, 0), 90)},
        // The target on the base: no aim direction at all.
        {"target on the base", Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, 0, 0), Quaternion(0, 0, 0, 1)},
        // Aim already along the target: the aim axis is zero.
        {"already aimed", Vector(1, 0, 0), Vector(0, 0, 1), Vector(10, 0, 0), Quaternion(0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AimDesc d;
        d.parent = kRoot;
        d.aim = kTarget;
        d.aimVector = c.aimVector;
        d.up = c.up;
        PoseWorld world;
        CStudioHeader* hdr = world.Bind("proc.mdl", ProcModel(studio::proc::kAimAtBone, AimData(d)).Build());
        ASSERT_NE(hdr, nullptr);
        Matrix3x4 bones[kBones];
        // A rolled root: the twist, had it run, would turn the bone.
        Pose(bones, c.up == c.aimVector ? QAngle(0, 0, 90) : QAngle());
        // The base position is left at its default, which puts the base on the root's origin at
        // (0, 0, 50). A zero offset therefore places the target exactly on it.
        bones[kTarget][0][3] = c.targetOffset.x;
        bones[kTarget][1][3] = c.targetOffset.y;
        bones[kTarget][2][3] = 50.0f + c.targetOffset.z;
        ASSERT_TRUE(Studio_ProceduralBone(hdr, kProc, bones));
        EXPECT_TRUE(Finite(bones[kProc]));
        Matrix3x4 want;
        // The wanted rotation is a world rotation that does not go through the root. In the first
        // row the root is rolled by 90 degrees and the bone still ends up with the plain turn
        // about +Y.
        Quaternion_ToMatrix3x4WithOrigin(c.want, Vector(0, 0, 50), want);
        ExpectMatrixNear(bones[kProc], want, 1e-5f);
    }
}

// ---- Bones that are not procedural, and the checks -----------------------------

TEST(ProceduralBones, OnlyFlaggedBonesOfTheFourTypesAreHandled) {
    struct Case {
        const char* name;
        int32_t type;
        int32_t flags;
        int32_t bone;
    };
    const int32_t flagged = studio::bone::kUsedByAnything | studio::bone::kFlagAlwaysProcedural;
    // The rule data is valid in each row, so what makes the call refuse is the flag, the type or
    // the index by itself.
    const Case cases[] = {
        {"not flagged", studio::proc::kAxisInterp, studio::bone::kUsedByAnything, kProc},
        {"type 0", 0, flagged, kProc},
        {"type 5", 5, flagged, kProc},
        {"bone past the model", studio::proc::kAxisInterp, flagged, kBones},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoseWorld world;
        CStudioHeader* hdr =
            world.Bind("proc.mdl", ProcModel(c.type, AxisInterpData(SixPoses()), c.flags).Build());
        // Bind must accept these models, including those with types 0 and 5, so the refusal below
        // comes from the call and not from a model that failed to load.
        ASSERT_NE(hdr, nullptr);
        // The extra slot gives index kBones a place inside the array, so a stray write there would
        // be caught by the comparison and not land outside it.
        Matrix3x4 bones[kBones + 1];
        Pose(bones);
        Matrix3x4 before[kBones + 1];
        std::memcpy(before, bones, sizeof bones);
        // On a false result the caller has to place the bone itself, so the matrices must be
        // untouched, down to the marks set by Pose.
        EXPECT_FALSE(Studio_ProceduralBone(hdr, c.bone, bones));
        EXPECT_EQ(std::memcmp(before, bones, sizeof bones), 0);
    }
}

TEST(ProceduralBones, ModelChecksRefuseDataThatPointsOutside) {
    // The bad descriptions differ from usable ones in a single field, so the name of the failed
    // check can be traced to that field.
    AxisInterpDesc badControl = SixPoses();
    badControl.control = kBones;
    AxisInterpDesc badAxis = SixPoses();
    badAxis.axis = 3;
    QuatInterpDesc quat;
    quat.control = kControl;
    quat.triggers.resize(1);
    std::vector<uint8_t> tooManyTriggers = QuatInterpData(quat);
    // The count is overwritten in the encoded bytes, because the data behind it holds a single
    // trigger. A count of 1000 then reaches past the end, and -1 tests the other side of the
    // range.
    studio::WriteI32(tooManyTriggers.data() + studio::proc::quat::kNumTriggers, 1000);
    std::vector<uint8_t> negativeTriggers = QuatInterpData(quat);
    studio::WriteI32(negativeTriggers.data() + studio::proc::quat::kNumTriggers, -1);
    AimDesc badParent;
    badParent.parent = -1;
    AimDesc badAimBone;
    badAimBone.aim = kBones;
    AimDesc badAttachment;
    // The model has one attachment, so index 1 is just past the list. As a bone index the same 1
    // is the control, which is why the last row reuses this data and expects it to pass.
    badAttachment.aim = 1;

    struct Case {
        const char* name;
        int32_t type;
        std::vector<uint8_t> data;
        const char* check;  // "" when accepted
    };
    const Case cases[] = {
        {"control past the bones", studio::proc::kAxisInterp, AxisInterpData(badControl),
         "procedural bone control"},
        {"axis 3", studio::proc::kAxisInterp, AxisInterpData(badAxis), "procedural bone control"},
        {"triggers past the model", studio::proc::kQuatInterp, tooManyTriggers, "procedural bone triggers"},
        {"negative trigger count", studio::proc::kQuatInterp, negativeTriggers, "procedural bone triggers"},
        {"aim parent -1", studio::proc::kAimAtBone, AimData(badParent), "procedural bone aim"},
        {"aim bone past the bones", studio::proc::kAimAtBone, AimData(badAimBone), "procedural bone aim"},
        {"attachment past the list", studio::proc::kAimAtAttachment, AimData(badAttachment),
         "procedural bone aim"},
        {"same attachment as a bone", studio::proc::kAimAtBone, AimData(badAttachment), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltModel built = ProcModel(c.type, c.data).Build();
        // The check works on the built bytes directly. Nothing is bound, so the bad data never
        // reaches the code that computes bones.
        const StudioCheckResult r =
            Studio_CheckModel(built.bytes.data(), static_cast<int32_t>(built.bytes.size()));
        EXPECT_STREQ(r.check, c.check);
        // A result is accepted exactly when it names no check, so both fields have to agree.
        EXPECT_EQ(r.ok, c.check[0] == '\0');
    }
}

TEST(ProceduralBones, BuilderModelOfEveryKindFollowsItsDrivers) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("procedural.mdl", ProceduralBonesModel().Build());
    ASSERT_NE(hdr, nullptr);
    ASSERT_EQ(hdr->BoneCount(), kProcBoneCount);

    // The default pose laid out bone by bone, procedural bones offered first.
    Matrix3x4 bones[kProcBoneCount];
    QAngle_ToMatrix3x4WithOrigin(QAngle(0, 30, 0), Vector(0, 0, 50), bones[kProcRoot]);
    // Ascending order matters: the plain bones have indexes below kProcShoulder, so their matrices
    // are in place before a procedural bone reads them.
    for (int32_t b = 1; b < kProcBoneCount; ++b) {
        const bool procedural = Studio_ProceduralBone(hdr, b, bones);
        EXPECT_EQ(procedural, b >= kProcShoulder) << b;
        // This is the caller's side of the contract: a bone that the call declines is placed from
        // its default rotation and position.
        if (!procedural) bones[b] = UnderRoot(bones, hdr->Bone(b).Quat(), hdr->Bone(b).Pos());
        EXPECT_TRUE(Finite(bones[b])) << b;
    }
    // The control's z lies along the root's: the shoulder takes the +Z pose.
    ExpectMatrixNear(bones[kProcShoulder], UnderRoot(bones, Quaternion(0, 0, 0, 1), Vector(4, 0, 1)), 1e-5f);
    // The control at rest sits on the first trigger.
    ExpectMatrixNear(bones[kProcElbow], UnderRoot(bones, Quaternion(0, 0, 0, 1), Vector(1, 0, 0)), 1e-4f);
    // Both aimers look from 2 up on the root, at the target and 5 above it.
    const Vector base = Origin(UnderRoot(bones, Quaternion(0, 0, 0, 1), Vector(0, 0, 2)));
    // The directions are taken from the finished matrices in world space, so the root's turn of 30
    // degrees is already in them.
    const Vector toTarget = Origin(bones[kProcTarget]) - base;
    const Vector toTip = toTarget + Vector(0, 0, 5);
    for (int k = 0; k < 3; ++k) {
        // Column 0 is the bone's aim direction and has unit length, so the offset is divided by
        // its length before the two are compared.
        EXPECT_NEAR(Column(bones[kProcEye], 0)[k], toTarget[k] / Vector_Length(toTarget), 1e-5f);
        EXPECT_NEAR(Column(bones[kProcPiston], 0)[k], toTip[k] / Vector_Length(toTip), 1e-5f);
    }
}

}  // namespace
