// The two-bone limb solver: reach limits, the straight leg, the degenerate
// limbs that used to write NaN, knee directions from a chain, bone alignment
// and the local transform recovered from world matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "animation/studio.h"
#include "animation/studio_iksolve.h"
#include "tests/animation/studioposeenv.h"
#include "tests/host/studiobuilder.h"

namespace {

using namespace studiotest;

constexpr int32_t kHip = 0;
constexpr int32_t kKnee = 1;
constexpr int32_t kFoot = 2;

float Dist(const Vector& a, const Vector& b) { return Vector_Length(a - b); }

void ExpectOrthonormal(const Matrix3x4& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(DotProduct(Column(m, i), Column(m, j)), i == j ? 1.0f : 0.0f, 1e-4f) << i << "," << j;
}

// A leg in the X-Z plane: hip at `hip`, knee `a` away bent forward (+X),
// foot `b` below the knee. Each bone's X axis runs down its link, Z is +Y
// (so no new link direction in the plane is parallel to it).
void Leg(Matrix3x4* bones, float a, float b, const Vector& hip = Vector(0, 0, 100), float bend = 0.3f) {
    const Vector thigh = Vector(std::sin(bend), 0, -std::cos(bend)) * a;
    const Vector H = hip;
    const Vector K = H + thigh;
    const Vector F = K + Vector(0, 0, -b);
    auto place = [](Matrix3x4& m, const Vector& at, const Vector& to) {
        Vector x = to - at;
        x = x / Vector_Length(x);
        const Vector z(0, 1, 0);
        Vector y;
        Vector_Cross(z, x, y);
        Matrix3x4_FromAxes(m, at, x, y, z);
    };
    place(bones[kHip], H, K);
    place(bones[kKnee], K, F);
    place(bones[kFoot], F, F + Vector(1, 0, 0));
}

// ---- Reach -------------------------------------------------------------------

struct ReachCase {
    const char* name;
    float a, b;
    Vector target;       // relative to the hip
    float expectLength;  // of the solved foot offset
};

TEST(IKSolve, FootOffsetIsHeldWithinTheLegsReach) {
    const ReachCase cases[] = {
        // Beyond a + b = 20: pulled in to 0.9998 of it, the foot ends short.
        {"beyond reach", 10, 10, Vector(0, 0, -30), 20.0f * 0.9998f},
        // Closer than 1.05 x |10 - 4| = 6.3: pushed out to that distance.
        {"too close", 10, 4, Vector(2, 0, -2), 6.3f},
        // In reach: the foot lands on the target.
        {"in reach", 10, 10, Vector(3, 0, -15), std::sqrt(9.0f + 225.0f)},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix3x4 bones[3];
        Leg(bones, c.a, c.b);
        const Vector H = Origin(bones[kHip]);
        ASSERT_TRUE(Studio_SolveLimb(kHip, kKnee, kFoot, H + c.target, bones));

        const Vector K = Origin(bones[kKnee]);
        const Vector F = Origin(bones[kFoot]);
        EXPECT_NEAR(Dist(F, H), c.expectLength, 1e-3f);
        // Along the target's direction from the hip.
        const Vector dir = c.target / Vector_Length(c.target);
        EXPECT_NEAR(DotProduct(F - H, dir), c.expectLength, 1e-3f);
        // The links keep their lengths and the bones point down them.
        EXPECT_NEAR(Dist(K, H), c.a, 1e-3f);
        EXPECT_NEAR(Dist(F, K), c.b, 1e-3f);
        EXPECT_NEAR(DotProduct(Column(bones[kHip], 0), (K - H) / c.a), 1.0f, 1e-4f);
        EXPECT_NEAR(DotProduct(Column(bones[kKnee], 0), (F - K) / c.b), 1.0f, 1e-4f);
        ExpectOrthonormal(bones[kHip]);
        ExpectOrthonormal(bones[kKnee]);
        // The knee stays on the side it was bent to.
        EXPECT_GT(K.x - H.x, 0.0f);
    }
}

TEST(IKSolve, StraightLegWithoutKneeDirectionChangesNothing) {
    Matrix3x4 bones[3];
    Leg(bones, 10, 10, Vector(0, 0, 100), 0.0f);
    Matrix3x4 before[3];
    std::memcpy(before, bones, sizeof bones);
    EXPECT_FALSE(Studio_SolveLimb(kHip, kKnee, kFoot, Vector(3, 0, 90), bones));
    EXPECT_EQ(std::memcmp(before, bones, sizeof bones), 0);
}

// ---- Degenerate limbs ----------------------------------------------------------

TEST(IKSolve, DegenerateLimbsReturnFalseWithoutNaN) {
    struct Case {
        const char* name;
        float a, b;
        Vector target;  // relative to the hip
        Vector kneeDir;
    };
    const Case cases[] = {
        // a = b: nothing pushes the target off the hip, so |P| = 0.
        {"target on the hip", 10, 10, Vector(0, 0, 0), Vector(1, 0, 0)},
        // The knee hint along P spans no plane.
        {"knee hint along the leg", 10, 10, Vector(0, 0, -15), Vector(0, 0, -1)},
        {"target not a number", 10, 10, Vector(NAN, 0, -15), Vector(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix3x4 bones[3];
        // Hip at the origin, knee straight below it: the knee hint D is
        // then (KP - H) + KD x reach x 100, parallel to P in the second case.
        Leg(bones, c.a, c.b, Vector(0, 0, 0), 0.0f);
        Matrix3x4 before[3];
        std::memcpy(before, bones, sizeof bones);
        EXPECT_FALSE(
            Studio_SolveLimbWithKnee(kHip, kKnee, kFoot, c.target, Vector(0, 0, 0), c.kneeDir, bones));
        EXPECT_EQ(std::memcmp(before, bones, sizeof bones), 0);
    }
}

TEST(IKSolve, TwoJointSolveClampsTheRadicandAndRefusesAZeroOffset) {
    struct Case {
        const char* name;
        float a, b;
        Vector P;
        bool closes;
        float r;  // expected knee offset along P
    };
    const Case cases[] = {
        // r = (10 + 24 / 10) / 2 = 6.2 > a: a^2 - r^2 < 0, clamped to 0.
        {"r beyond a", 5, 1, Vector(10, 0, 0), false, 6.2f},
        // r = (5 - 99 / 5) / 2 = -7.4: r^2 > a^2 again.
        {"r behind the hip", 1, 10, Vector(5, 0, 0), false, -7.4f},
        // 3-4-5 triangle: r = (5 + (9 - 16) / 5) / 2 = 1.8, q = 2.4.
        {"closes", 3, 4, Vector(5, 0, 0), true, 1.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector knee(NAN, NAN, NAN);
        EXPECT_EQ(Studio_TwoJointSolve(c.a, c.b, c.P, Vector(0, 1, 0), knee), c.closes);
        EXPECT_NEAR(knee.x, c.r, 1e-5f);
        EXPECT_TRUE(std::isfinite(knee.y));
        EXPECT_GE(knee.y, 0.0f);  // toward the hint
        EXPECT_EQ(knee.z, 0.0f);
        if (c.closes)
            EXPECT_NEAR(knee.y, 2.4f, 1e-5f);
        else
            EXPECT_EQ(knee.y, 0.0f);
    }

    Vector untouched(7, 8, 9);
    EXPECT_FALSE(Studio_TwoJointSolve(10, 10, Vector(0, 0, 0), Vector(0, 1, 0), untouched));
    EXPECT_EQ(untouched, Vector(7, 8, 9));
}

// ---- Chains and knee directions -------------------------------------------------

// A three-bone model with one chain; bend is the hip link's bending direction.
BuiltModel LegModel(const Vector& bend) {
    StudioModelBuilder m("chain.mdl");
    m.AddBone(MakeBone("hip", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("knee", 0, Vector(10, 0, 0)));
    m.AddBone(MakeBone("foot", 1, Vector(10, 0, 0)));
    IKChainDesc chain;
    chain.name = "leg";
    chain.bones[0] = kHip;
    chain.bones[1] = kKnee;
    chain.bones[2] = kFoot;
    chain.idealBend[0] = bend;
    m.AddIKChain(chain);
    AnimDesc anim;
    anim.name = "idle";
    anim.frames = 1;
    m.AddAnimation(anim);
    SequenceDesc seq;
    seq.label = "idle";
    m.AddSequence(seq);
    return m.Build();
}

TEST(IKSolve, ChainBendsTheKneeAlongTheHipsBendingDirection) {
    // The hip's own -Y axis is world +X in the leg fixture (Y = Z x X with
    // X pointing down, Z = +Y), so bending along hip -Y bends the knee forward
    // even from a straight leg, which Studio_SolveLimb refuses.
    BuiltModel built = LegModel(Vector(0, -1, 0));
    const StudioModelHeader hdr(built.bytes.data());
    ASSERT_EQ(Studio_CheckModel(built.bytes.data(), static_cast<int32_t>(built.bytes.size())).ok, true);

    Matrix3x4 bones[3];
    Leg(bones, 10, 10, Vector(0, 0, 100), 0.0f);
    const Vector H = Origin(bones[kHip]);
    ASSERT_TRUE(Studio_SolveLimbChain(hdr.IKChain(0), H + Vector(0, 0, -15), bones));
    const Vector K = Origin(bones[kKnee]);
    EXPECT_GT(K.x, 1.0f);
    EXPECT_NEAR(K.y, 0.0f, 1e-4f);
    EXPECT_NEAR(Dist(Origin(bones[kFoot]), H + Vector(0, 0, -15)), 0.0f, 1e-4f);

    // Without a bending direction the chain goes through Studio_SolveLimb.
    BuiltModel plain = LegModel(Vector(0, 0, 0));
    const StudioModelHeader plainHdr(plain.bytes.data());
    Leg(bones, 10, 10, Vector(0, 0, 100), 0.0f);
    EXPECT_FALSE(Studio_SolveLimbChain(plainHdr.IKChain(0), H + Vector(0, 0, -15), bones));
    Leg(bones, 10, 10, Vector(0, 0, 100), 0.3f);
    EXPECT_TRUE(Studio_SolveLimbChain(plainHdr.IKChain(0), H + Vector(0, 0, -15), bones));
}

// ---- Bone alignment and local transforms ----------------------------------------

TEST(IKSolve, AlignBoneXTurnsTheAxesAndKeepsTheOrigin) {
    Matrix3x4 m;
    Matrix3x4_FromAxes(m, Vector(1, 2, 3), Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
    ASSERT_TRUE(Studio_AlignBoneX(m, Vector(0, 3, 0)));
    EXPECT_EQ(Origin(m), Vector(1, 2, 3));
    EXPECT_NEAR(Column(m, 0).y, 1.0f, 1e-6f);
    // Y = old Z x new X = (0,0,1) x (0,1,0) = (-1,0,0); Z = X x Y = (0,0,1).
    EXPECT_NEAR(Column(m, 1).x, -1.0f, 1e-6f);
    EXPECT_NEAR(Column(m, 2).z, 1.0f, 1e-6f);
    ExpectOrthonormal(m);

    // Along the old Z axis, or no direction at all: nothing to turn by.
    for (const Vector& dir : {Vector(0, 0, 2), Vector(0, 0, 0)}) {
        Matrix3x4 same = m;
        EXPECT_FALSE(Studio_AlignBoneX(same, dir));
        EXPECT_EQ(std::memcmp(&same, &m, sizeof m), 0);
    }
}

TEST(IKSolve, LocalFromWorldUndoesTheParent) {
    PoseWorld world;
    CStudioHeader* hdr = world.Bind("chain.mdl", LegModel(Vector(0, 0, 0)));
    ASSERT_NE(hdr, nullptr);

    Matrix3x4 bones[3];
    QAngle_ToMatrix3x4WithOrigin(QAngle(10, 40, -20), Vector(5, 6, 7), bones[kHip]);
    Quaternion localQ;
    Quaternion_FromQAngle(QAngle(-30, 15, 5), localQ);
    const Vector localPos(10, 1, -2);
    Matrix3x4 local;
    Quaternion_ToMatrix3x4WithOrigin(localQ, localPos, local);
    Matrix3x4_Concat(bones[kHip], local, bones[kKnee]);

    Vector pos[3];
    Quaternion q[3];
    Studio_LocalFromWorld(hdr, kKnee, bones, pos, q);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pos[kKnee][k], localPos[k], 1e-4f);
    Quaternion aligned;
    Quaternion_Align(localQ, q[kKnee], aligned);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(aligned[k], localQ[k], 1e-5f);

    // The root has no parent to undo: its world matrix is its local one.
    Studio_LocalFromWorld(hdr, kHip, bones, pos, q);
    EXPECT_EQ(pos[kHip], Vector(5, 6, 7));

    // A bone outside the model writes nothing.
    pos[kFoot] = Vector(1, 2, 3);
    Studio_LocalFromWorld(hdr, 3, bones, pos, q);
    Studio_LocalFromWorld(hdr, -1, bones, pos, q);
    EXPECT_EQ(pos[kFoot], Vector(1, 2, 3));
}

}  // namespace
