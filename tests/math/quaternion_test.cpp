/*
 * Checks the quaternion routines: products, interpolation, scaling, and conversion to and from
 * matrices, angles and axis-angle form. Two fixed unit quaternions feed most of the arithmetic
 * tests, and matrix routines serve as an independent second route to the same rotation. A
 * quaternion and its negative are one rotation, so some checks ignore the overall sign, while
 * those on sign handling compare components or raw bits. One test runs with forged processor
 * features, to show that normalising does not depend on the chosen square root routine.
 */
#include <cmath>
#include <cstring>

#include "math/matrix.h"
#include "mathtest.h"

using mathtest::Bits;

namespace {

// Bits are given in index order, and each mismatch is reported with its component number, so one
// failing run shows how far a result has moved.
void ExpectQuatBits(const Quaternion& q, const uint32_t (&bits)[4], const char* what) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(q[i]), bits[i]) << what << " component " << i;
}

// The overall sign matters here: q does not match -q. Taking four floats lets callers write a
// negated or rearranged expectation in place. A tolerance of 0 demands equal values but still
// accepts -0 for 0.
void ExpectQuatNear(const Quaternion& q, float x, float y, float z, float w, float tol) {
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}

// The same rotation: equal up to sign.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tol) {
    // A negative dot product means b lies on the opposite side, so it is negated before comparing.
    // For (1, 0, 0, 0) and (-1, 0, 0, 0) the dot is -1 and the flipped b matches exactly.
    const float sign = Quaternion_Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    ExpectQuatNear(a, sign * b.x, sign * b.y, sign * b.z, sign * b.w, tol);
}

// Distinguishes q from -q and 0 from -0, so expected values have to spell out negative zeros.
bool SameBits(const Quaternion& a, const Quaternion& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

float Length(const Quaternion& q) { return std::sqrt(Quaternion_Dot(q, q)); }

Quaternion QuaternionFromAngles(const QAngle& a) {
    Quaternion q;
    Quaternion_FromQAngle(a, q);
    return q;
}

// These use the same angles as the matrices in ArithmeticBits, so results can be compared across
// both forms. They are initialised at namespace scope, so Quaternion_FromQAngle runs before a test
// body has forged any processor features.
const Quaternion kP = QuaternionFromAngles(QAngle(30, 45, 60));
const Quaternion kQ = QuaternionFromAngles(QAngle(-12.5f, 200, 33));

TEST(QuaternionMath, Normalize) {
    Quaternion zero(0, 0, 0, 0);
    // The return value is the length before normalising. A zero quaternion returns 0 and is left
    // untouched, where dividing by the length would fill it with NaN.
    EXPECT_EQ(Quaternion_Normalize(zero), 0.0f);
    EXPECT_TRUE(SameBits(zero, Quaternion(0, 0, 0, 0)));
    Quaternion q(0, 0, 3, 4);
    // The length is sqrt(9 + 16) = 5, so the components become 3/5 and 4/5.
    EXPECT_EQ(Quaternion_Normalize(q), 5.0f);
    ExpectQuatNear(q, 0, 0, 0.6f, 0.8f, 1e-7f);
}

// The length is the exact square root whatever routines the processor chose,
// so the 3DNow estimate must not leak into quaternion blending.
class QuaternionOnForgedCpu : public mathtest::ForgedCpu {};

TEST_F(QuaternionOnForgedCpu, NormalizeTakesTheOrdinarySquareRoot) {
    Forge(CPU_CAP_3DNOW | CPU_CAP_MMX);
    // Confirms that forging really switched the routine table to the 3DNow version. Otherwise the
    // checks below would pass without testing anything.
    ASSERT_EQ(g_FastMath.Sqrt, &Math_Sqrt3DNow);
    Quaternion q(1, 2, 3, 5);
    const float length = std::sqrt(39.0f);
    // The input must be one whose estimate differs from the exact root, or the next check could
    // not tell the two apart. The squares 1 + 4 + 9 + 25 give 39.
    ASSERT_NE(Bits(Math_Sqrt3DNow(39.0f)), Bits(length));
    EXPECT_EQ(Bits(Quaternion_Normalize(q)), Bits(length));
    const float inv = 1.0f / length;
    // The components are multiplied by the reciprocal of the length. Dividing each by the length
    // can round differently and fail this bit check.
    EXPECT_TRUE(SameBits(q, Quaternion(1.0f * inv, 2.0f * inv, 3.0f * inv, 5.0f * inv)));
}

TEST(QuaternionMath, AlignPicksTheNearerSign) {
    const Quaternion p(0, 0, 0, 1), near(0.1f, 0, 0, 0.99f), far(0.1f, 0, 0, -0.99f);
    Quaternion out;
    Quaternion_Align(p, near, out);
    // The dot of p with near is 0.99, so near passes through unchanged. With far it is -0.99, so
    // all four components are negated and the zeros become -0, as the next expectation spells out.
    EXPECT_TRUE(SameBits(out, near));
    Quaternion_Align(p, far, out);
    EXPECT_TRUE(SameBits(out, Quaternion(-0.1f, -0.0f, -0.0f, 0.99f)));
    Quaternion inPlace = far;
    // The output may be the quaternion being aligned.
    Quaternion_Align(p, inPlace, inPlace);
    EXPECT_TRUE(SameBits(inPlace, out));
}

// Pins the exact rounding of each operation for one fixed pair. A rewrite that is mathematically
// equal but orders its arithmetic differently can fail here while the tolerance tests still pass.
TEST(QuaternionMath, ArithmeticBits) {
    Quaternion out;
    Quaternion_Multiply(kP, kQ, out);
    ExpectQuatBits(out, {0x3E8F5513u, 0xBE22A470u, 0x3F5058F4u, 0xBEF7B17Eu}, "multiply");
    Quaternion_Slerp(kP, kQ, 0.3f, out);
    ExpectQuatBits(out, {0x3EA75C82u, 0x3EE88DDBu, 0x3F0EAB42u, 0x3F1D07F3u}, "slerp");
    Quaternion_Blend(kP, kQ, 0.3f, out);
    ExpectQuatBits(out, {0x3EAAC0F7u, 0x3EE70772u, 0x3F05B49Cu, 0x3F24655Cu}, "blend");
    Quaternion_Scale(kP, 0.25f, out);
    ExpectQuatBits(out, {0x3DC38E53u, 0x3DD4A2EAu, 0x3D59A39Eu, 0x3F7D1335u}, "scale");

    Matrix3x4 m;
    Quaternion_ToMatrix3x4WithOrigin(kP, Vector(1, 2, 3), m);
    const uint32_t matrixBits[12] = {0x3F1CC472u, 0xBD420418u, 0x3F4A05ACu, 0x3F800000u,
                                     0x3F1CC470u, 0x3F28E4B2u, 0xBEDF0664u, 0x40000000u,
                                     0xBEFFFFFDu, 0x3F3FFFFEu, 0x3EDDB3D9u, 0x40400000u};
    // Entry i sits at row i / 4, column i % 4, so i = 7 is m[1][3], the y of the origin.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Bits(m[i / 4][i % 4]), matrixBits[i]) << i;

    Vector axis;
    float degrees;
    Quaternion_ToAxisAngle(kP, axis, degrees);
    EXPECT_EQ(Bits(axis.x), 0x3F222B5Du);
    EXPECT_EQ(Bits(axis.y), 0x3F30556Fu);
    EXPECT_EQ(Bits(axis.z), 0x3EB47B7Du);
    EXPECT_EQ(Bits(degrees), 0x428AB638u);

    Matrix3x4 a, b, ab;
    QAngle_ToMatrix3x4WithOrigin(QAngle(30, 45, 60), Vector(1, 2, 3), a);
    QAngle_ToMatrix3x4WithOrigin(QAngle(-12.5f, 200, 33), Vector(-5, 7, 0.25f), b);
    Matrix3x4_Concat(a, b, ab);
    Quaternion fromMatrix;
    Vector origin;
    // Goes the long way round: the matrices of the same two rotations are multiplied and the
    // product turned back into a quaternion. The result differs from the direct multiply only in
    // the last digits, such as 0xBE22A472 against 0xBE22A470.
    Matrix3x4_ToQuaternionAndOrigin(ab, fromMatrix, origin);
    ExpectQuatBits(fromMatrix, {0x3E8F5513u, 0xBE22A472u, 0x3F5058F5u, 0xBEF7B17Eu}, "from matrix");
    EXPECT_EQ(origin, Vector(ab[0][3], ab[1][3], ab[2][3]));
}

// Fixes the order of composition: as with Matrix3x4_Concat, the second operand's rotation is
// applied first.
TEST(QuaternionMath, MultiplyComposesRotations) {
    // The product's matrix is the product of the matrices.
    Quaternion pq;
    Quaternion_Multiply(kP, kQ, pq);
    Matrix3x4 mp, mq, expected, got;
    Quaternion_ToMatrix3x4WithOrigin(kP, Vector(), mp);
    Quaternion_ToMatrix3x4WithOrigin(kQ, Vector(), mq);
    Matrix3x4_Concat(mp, mq, expected);
    Quaternion_ToMatrix3x4WithOrigin(pq, Vector(), got);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], expected[i][j], 2e-6f);
}

// Each component of a product mixes all four components of both inputs, so storing one result
// early would spoil the other three whenever the output is also an input.
TEST(QuaternionMath, MultiplyAliasingMatchesSeparateOutput) {
    Quaternion separate, square;
    Quaternion_Multiply(kP, kQ, separate);
    Quaternion_Multiply(kP, kP, square);
    Quaternion outIsP = kP;
    Quaternion_Multiply(outIsP, kQ, outIsP);
    EXPECT_TRUE(SameBits(outIsP, separate));
    Quaternion outIsQ = kQ;
    Quaternion_Multiply(kP, outIsQ, outIsQ);
    EXPECT_TRUE(SameBits(outIsQ, separate));
    Quaternion both = kP;
    Quaternion_Multiply(both, both, both);
    EXPECT_TRUE(SameBits(both, square));
}

TEST(QuaternionMath, ScaleTurnsByAFractionOfTheAngle) {
    Quaternion identity(0, 0, 0, 1), out, product;
    // Scaling by -1 reverses the turn, so the product with the original is no turn at all, up to
    // sign.
    Quaternion_Scale(kP, -1.0f, out);
    Quaternion_Multiply(kP, out, product);
    ExpectSameRotation(product, identity, 1e-6f);
    Quaternion_Scale(kP, 0.0f, out);
    ExpectQuatNear(out, 0, 0, 0, 1, 1e-7f);
    Quaternion_Scale(kP, 1.0f, out);
    ExpectQuatNear(out, kP.x, kP.y, kP.z, kP.w, 1e-6f);
    // Half of a 90-degree turn about z is a 45-degree turn.
    Quaternion q90, q45;
    Quaternion_FromAxisAngle(Vector(0, 0, 1), 90.0f, q90);
    Quaternion_FromAxisAngle(Vector(0, 0, 1), 45.0f, q45);
    Quaternion_Scale(q90, 0.5f, out);
    // The 90-degree turn has z = sin 45, about 0.707. Halving the angle gives z = sin 22.5, about
    // 0.383, and not half of 0.707.
    ExpectQuatNear(out, q45.x, q45.y, q45.z, q45.w, 1e-6f);
    // Negative w keeps its side of the sphere.
    Quaternion_Scale(Quaternion(-q90.x, -q90.y, -q90.z, -q90.w), 0.5f, out);
    ExpectQuatNear(out, -q45.x, -q45.y, -q45.z, -q45.w, 1e-6f);
}

TEST(QuaternionMath, SlerpEndsAndMiddle) {
    for (float t : {0.0f, 1.0f}) {
        Quaternion out;
        Quaternion_Slerp(kP, kQ, t, out);
        Quaternion aligned;
        Quaternion_Align(kP, kQ, aligned);
        // At t = 1 the path ends at kQ after alignment with kP, which may be -kQ, so the end point
        // is compared with the aligned copy.
        const Quaternion& expected = t == 0.0f ? kP : aligned;
        ExpectQuatNear(out, expected.x, expected.y, expected.z, expected.w, 1e-6f);
    }
    // Half-way about one axis is half the angle.
    Quaternion a, b, mid, expected;
    Quaternion_FromAxisAngle(Vector(0, 0, 1), 10.0f, a);
    Quaternion_FromAxisAngle(Vector(0, 0, 1), 70.0f, b);
    Quaternion_FromAxisAngle(Vector(0, 0, 1), 40.0f, expected);
    // Halfway between turns of 10 and 70 degrees about the same axis is 40 degrees.
    Quaternion_Slerp(a, b, 0.5f, mid);
    ExpectQuatNear(mid, expected.x, expected.y, expected.z, expected.w, 1e-6f);
    // The step 0.125 is exact in binary, so t reaches exactly 1 and the end point is included.
    // Repeatedly adding 0.1 would drift.
    for (float t = 0.0f; t <= 1.0f; t += 0.125f) {
        Quaternion out;
        Quaternion_Slerp(kP, kQ, t, out);
        EXPECT_NEAR(Length(out), 1.0f, 1e-6f);
    }
}

TEST(QuaternionMath, SlerpOfAQuaternionAndItsNegative) {
    const Quaternion neg(-kP.x, -kP.y, -kP.z, -kP.w);
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        // Aligned first: q and -q are one rotation, so nothing moves.
        Quaternion out;
        Quaternion_Slerp(kP, neg, t, out);
        ExpectQuatNear(out, kP.x, kP.y, kP.z, kP.w, 1e-6f);

        // Unaligned: the path turns through the perpendicular quaternion,
        // starting at p and staying unit length.
        Quaternion_SlerpUnaligned(kP, neg, t, out);
        EXPECT_NEAR(Length(out), 1.0f, 1e-6f) << t;
    }
    Quaternion start, end;
    Quaternion_SlerpUnaligned(kP, neg, 0.0f, start);
    ExpectQuatNear(start, kP.x, kP.y, kP.z, kP.w, 1e-7f);
    Quaternion_SlerpUnaligned(kP, neg, 1.0f, end);
    // Opposite quaternions have no single shortest path, so a perpendicular one is built by
    // swapping components in pairs and negating one of each. The products in its dot with neg
    // cancel: -yx + xy - wz + zw = 0. At t = 1 the result is therefore that perpendicular, not
    // neg.
    ExpectQuatNear(end, -neg.y, neg.x, -neg.w, neg.z, 1e-7f);
    EXPECT_NEAR(Quaternion_Dot(end, kP), 0.0f, 1e-6f);
}

// The usual slerp weights divide by the sine of the angle between the inputs, which is 0 for equal
// ones. Plain weights 1 - t and t are expected instead.
TEST(QuaternionMath, SlerpOfEqualQuaternionsUsesTheLinearWeights) {
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
        Quaternion out;
        Quaternion_SlerpUnaligned(kP, kP, t, out);
        ExpectQuatNear(out, kP.x, kP.y, kP.z, kP.w, 1e-7f);
        Quaternion expected;
        // The bit comparison fixes the weights and the order of the operations, and leaves no room
        // for a normalising step that changes the result.
        for (int i = 0; i < 4; ++i) expected[i] = (1.0f - t) * kP[i] + t * kP[i];
        EXPECT_TRUE(SameBits(out, expected));
    }
}

TEST(QuaternionMath, Blends) {
    Quaternion out;
    Quaternion_Blend(kP, kQ, 0.0f, out);
    ExpectQuatNear(out, kP.x, kP.y, kP.z, kP.w, 1e-6f);
    Quaternion_BlendUnaligned(kP, kQ, 0.6f, out);
    // A straight mix of two different unit quaternions is shorter than 1, so unit length here
    // shows that the blend normalises its result.
    EXPECT_NEAR(Length(out), 1.0f, 1e-6f);
    // The straight mix of q and -q is zero, and stays zero.
    Quaternion_BlendUnaligned(kP, Quaternion(-kP.x, -kP.y, -kP.z, -kP.w), 0.5f, out);
    // Half of each component plus half of its negative is exactly 0, and no direction is left to
    // normalise. Callers of the unaligned blend have to allow for a zero result.
    EXPECT_TRUE(SameBits(out, Quaternion(0, 0, 0, 0)));
    // Aligned first, the same pair blends to p.
    Quaternion_Blend(kP, Quaternion(-kP.x, -kP.y, -kP.z, -kP.w), 0.5f, out);
    ExpectQuatNear(out, kP.x, kP.y, kP.z, kP.w, 1e-6f);
}

// The second argument says how far to go: 0 keeps the input and 1 gives the identity exactly,
// hence the tolerance of 0. The identity is reached on the input's own side, so a negative w ends
// at -1.
TEST(QuaternionMath, BlendTowardIdentity) {
    Quaternion out;
    Quaternion_BlendTowardIdentity(kP, 1.0f, out);
    ExpectQuatNear(out, 0, 0, 0, 1, 0.0f);
    const Quaternion negW(-kP.x, -kP.y, -kP.z, -kP.w);
    Quaternion_BlendTowardIdentity(negW, 1.0f, out);
    ExpectQuatNear(out, 0, 0, 0, -1, 0.0f);
    Quaternion_BlendTowardIdentity(kP, 0.0f, out);
    ExpectQuatNear(out, kP.x, kP.y, kP.z, kP.w, 1e-6f);
    Quaternion_BlendTowardIdentity(kP, 0.5f, out);
    EXPECT_NEAR(Length(out), 1.0f, 1e-6f);
    // A larger w means a smaller turn, so the result has moved toward the identity.
    EXPECT_GT(out.w, kP.w);
}

TEST(QuaternionMath, ToMatrixKeepsTheTranslationColumn) {
    Matrix3x4 m;
    Matrix3x4_SetIdentity(m);
    m[0][3] = 7;
    m[1][3] = -8;
    m[2][3] = 9;
    // Only the 3x3 rotation part is written, so a caller must fill in the translation itself or
    // use the version that takes an origin.
    Quaternion_ToMatrix3x4(kP, m);
    EXPECT_EQ(m[0][3], 7.0f);
    EXPECT_EQ(m[1][3], -8.0f);
    EXPECT_EQ(m[2][3], 9.0f);
}

// At 180 degrees w is 0, so the other components cannot be found by dividing by it. The three half
// turns make x, y and z in turn the component to work from, and the zero turn covers w.
TEST(QuaternionMath, MatrixToQuaternionBranches) {
    const struct {
        Vector axis;
        float degrees;
        Quaternion expected;
    } cases[] = {
        {Vector(1, 0, 0), 180.0f, Quaternion(1, 0, 0, 0)},  // trace 0: the x branch
        {Vector(0, 1, 0), 180.0f, Quaternion(0, 1, 0, 0)},
        {Vector(0, 0, 1), 180.0f, Quaternion(0, 0, 1, 0)},
        {Vector(0, 0, 1), 0.0f, Quaternion(0, 0, 0, 1)},
        {Vector(0.6f, 0.8f, 0), 170.0f, Quaternion(0.6f * 0.9961947f, 0.8f * 0.9961947f, 0, 0.0871557f)},
    };
    for (const auto& c : cases) {
        Matrix3x4 m;
        Quaternion q, out;
        Quaternion_FromAxisAngle(c.axis, c.degrees, q);
        Quaternion_ToMatrix3x4WithOrigin(q, Vector(1, 2, 3), m);
        Vector origin;
        Matrix3x4_ToQuaternionAndOrigin(m, out, origin);
        // The 170-degree row has half angle 85, so its axis is scaled by sin 85 = 0.9961947 and w
        // is cos 85 = 0.0871557. Sign is ignored because either quaternion describes the matrix.
        ExpectSameRotation(out, c.expected, 1e-6f);
        EXPECT_EQ(origin, Vector(1, 2, 3));
    }
    // The exact 180-degree turn about x.
    Matrix3x4 flip;
    // Written directly from its axes, the matrix carries no sine or cosine rounding, so the result
    // can be required to match exactly, including the sign of its zeros.
    Matrix3x4_FromAxes(flip, Vector(), Vector(1, 0, 0), Vector(0, -1, 0), Vector(0, 0, -1));
    Quaternion out;
    Vector origin;
    Matrix3x4_ToQuaternionAndOrigin(flip, out, origin);
    EXPECT_TRUE(SameBits(out, Quaternion(1, 0, 0, 0)));
}

// The grid may include pitch of 90 and -90 because rotations are compared, not angles. Losing the
// split between yaw and roll there does no harm.
TEST(QuaternionMath, QuaternionMatrixQuaternionRoundTrip) {
    for (float pitch = -90.0f; pitch <= 90.0f; pitch += 15.0f)
        for (float yaw = -180.0f; yaw <= 180.0f; yaw += 40.0f)
            for (float roll = -180.0f; roll <= 180.0f; roll += 45.0f) {
                const Quaternion q = QuaternionFromAngles(QAngle(pitch, yaw, roll));
                Matrix3x4 m, fromAngles;
                Quaternion_ToMatrix3x4WithOrigin(q, Vector(), m);
                QAngle_ToMatrix3x4(QAngle(pitch, yaw, roll), fromAngles);
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], fromAngles[i][j], 2e-6f);
                Quaternion back;
                Vector origin;
                Matrix3x4_ToQuaternionAndOrigin(m, back, origin);
                ExpectSameRotation(back, q, 2e-6f);
            }
}

// Pitch stops at 85 and yaw at 175, clear of the gimbal and of the jump at 180, so the angles can
// be compared directly without normalising.
TEST(QuaternionMath, AngleConversionsRoundTrip) {
    for (float pitch = -85.0f; pitch <= 85.0f; pitch += 17.0f)
        for (float yaw = -175.0f; yaw <= 175.0f; yaw += 35.0f) {
            const QAngle angles(pitch, yaw, 25.0f);
            QAngle back;
            Quaternion_ToQAngle(QuaternionFromAngles(angles), back);
            EXPECT_NEAR(back.x, angles.x, 2e-3f);
            EXPECT_NEAR(back.y, angles.y, 2e-3f);
            EXPECT_NEAR(back.z, angles.z, 2e-3f);
            EulerRadians radians;
            Quaternion_ToEulerRadians(QuaternionFromAngles(angles), radians);
            // The radian type holds roll, pitch, yaw, so x is checked against angles.z, y against
            // angles.x and z against angles.y. The tolerance of 4e-5 radians is about 0.0023
            // degrees, close to the one used above.
            EXPECT_NEAR(radians.x, angles.z * MATH_DEG_TO_RAD, 4e-5f);
            EXPECT_NEAR(radians.y, angles.x * MATH_DEG_TO_RAD, 4e-5f);
            EXPECT_NEAR(radians.z, angles.y * MATH_DEG_TO_RAD, 4e-5f);
            Quaternion fromRadians;
            Quaternion_FromEulerRadians(radians, fromRadians);
            ExpectSameRotation(fromRadians, QuaternionFromAngles(angles), 2e-5f);
        }
}

TEST(QuaternionMath, AxisAngle) {
    Vector axis(9, 9, 9);
    float degrees = 99.0f;
    // The outputs start with nonzero values to show that both get written. No turn means no axis,
    // and the result is a zero vector, so callers cannot count on a unit axis.
    Quaternion_ToAxisAngle(Quaternion(0, 0, 0, 1), axis, degrees);
    EXPECT_EQ(degrees, 0.0f);
    EXPECT_EQ(axis, Vector(0, 0, 0));

    const struct {
        Vector axis;
        float degrees;
    } cases[] = {{Vector(0, 0, 1), 90.0f},
                 {Vector(1, 0, 0), -30.0f},
                 {Vector(0.6f, 0, 0.8f), 179.0f},
                 {Vector(0, 1, 0), 200.0f}};
    for (const auto& c : cases) {
        Quaternion q;
        Quaternion_FromAxisAngle(c.axis, c.degrees, q);
        Quaternion_ToAxisAngle(q, axis, degrees);
        // Angles come back in (-180, 180]; a negative angle comes back as the
        // positive angle about the negated axis.
        float expected = c.degrees > 180.0f ? c.degrees - 360.0f : c.degrees;
        Vector expectedAxis = c.axis;
        // A turn of -30 about +x is expected as 30 about -x. A turn of 200 about +y is different:
        // it comes back as -160 about the same axis, so no flip applies.
        if (c.degrees < 0.0f) {
            expected = -expected;
            expectedAxis = expectedAxis * -1.0f;
        }
        EXPECT_NEAR(degrees, expected, 1e-3f);
        const float sign = expected * degrees < 0.0f ? -1.0f : 1.0f;
        EXPECT_VEC_NEAR(axis * sign, expectedAxis.x, expectedAxis.y, expectedAxis.z, 1e-5f);
    }
    // The axis is taken as given.
    Quaternion q;
    Quaternion_FromAxisAngle(Vector(0, 0, 2), 60.0f, q);
    // With an axis of length 2, z is 2 * sin 30 = 1 while w stays cos 30, so the result is not a
    // unit quaternion. Callers must normalise the axis first.
    EXPECT_NEAR(q.z, 1.0f, 1e-6f);
    // w a hair above 1 after normalisation must not become NaN.
    Quaternion_ToAxisAngle(Quaternion(0, 0, 0, 1.0000001f), axis, degrees);
    // NaN equals nothing, itself included, so this equality would fail on it too.
    EXPECT_EQ(degrees, 0.0f);
}

}  // namespace
