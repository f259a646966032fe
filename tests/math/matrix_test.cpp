/*
 * Checks the 3x4 matrix routines against recorded float bits, against each other and against
 * hand-worked results. Most tests build a rotation from pitch, yaw and roll through one helper,
 * pass it to the routine under test, and compare entry by entry. Rows come first in the indexing:
 * columns 0 to 2 hold the forward, left and up axes and column 3 holds the translation. Bit
 * comparison is used where two routes must round identically, and a tolerance where they may
 * differ. The tests share constant sample data only, so they can run in any order.
 */
#include <cmath>
#include <cstring>

#include "math/matrix.h"
#include "mathtest.h"

using mathtest::Bits;

namespace {

// The expected bits are listed row by row, so m[1][2] is checked against bits[6]. Comparing bits
// rather than values catches a change of one rounding step and tells -0 from +0.
void ExpectMatrixBits(const Matrix3x4& m, const uint32_t (&bits)[12], const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(Bits(m[i][j]), bits[i * 4 + j]) << what << " m" << i << j;
}

// The tolerance is absolute and covers column 3 too, so two matrices with the same rotation but
// different origins do not match.
void ExpectMatrixNear(const Matrix3x4& a, const Matrix3x4& b, float tol) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << "m" << i << j;
}

// Parameter a is a reference, so sizeof(a) is the size of the whole matrix and not of a pointer.
// Unlike ==, this byte comparison treats -0 and +0 as different.
bool SameBits(const Matrix3x4& a, const Matrix3x4& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The 45-degree check in BoundsThroughTransforms expects a box centred on the origin, so it relies
// on the default Vector() being zero.
Matrix3x4 MatrixFromAngles(const QAngle& angles, const Vector& origin = Vector()) {
    Matrix3x4 m;
    QAngle_ToMatrix3x4WithOrigin(angles, origin, m);
    return m;
}

// The samples mix the zero rotation, a yaw beyond 180, both signs of each angle and a pitch of
// 89.9, just short of straight down. TransformAnglesByMatrix skips that last one.
const QAngle kSampleAngles[] = {QAngle(0, 0, 0),          QAngle(30, 45, 60),   QAngle(-12.5f, 200, 33),
                                QAngle(89.9f, -170, -45), QAngle(-60, 10, 179), QAngle(5, -95, -120)};

TEST(Matrix3x4Math, IdentityCopyColumns) {
    Matrix3x4 m;
    Matrix3x4_SetIdentity(m);
    Vector col;
    for (int i = 0; i < 4; ++i) {
        Matrix3x4_GetColumn(m, i, col);
        // Columns 0 to 2 are the unit axes. For i = 3 all three comparisons are false, which gives
        // the zero translation.
        EXPECT_EQ(col, Vector(i == 0, i == 1, i == 2));
    }
    // The origin is passed first but lands in column 3, after the three axes. The second axis (4,
    // 5, 6) becomes column 1, so c[2][1] below is 6.
    Matrix3x4_FromAxes(m, Vector(10, 11, 12), Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9));
    Matrix3x4 c;
    Matrix3x4_Copy(m, c);
    EXPECT_TRUE(SameBits(m, c));
    EXPECT_EQ(c[0][0], 1.0f);
    EXPECT_EQ(c[2][1], 6.0f);
    Matrix3x4_GetColumn(c, 3, col);
    EXPECT_EQ(col, Vector(10, 11, 12));
    Matrix3x4_SetColumn(Vector(-1, -2, -3), 2, c);
    Matrix3x4_GetColumn(c, 2, col);
    EXPECT_EQ(col, Vector(-1, -2, -3));
}

TEST(Matrix3x4Math, YawNinety) {
    Matrix3x4 m;
    QAngle_ToMatrix3x4(QAngle(0, 90, 0), m);
    Vector c0, c1;
    Matrix3x4_GetColumn(m, 0, c0);
    Matrix3x4_GetColumn(m, 1, c1);
    // A quarter turn carries forward from +x to +y and left from +y to -x. The small tolerance is
    // needed because 90 degrees has no exact float value in radians, so its cosine need not come
    // out as exactly 0.
    EXPECT_VEC_NEAR(c0, 0.0f, 1.0f, 0.0f, 1e-7f);
    EXPECT_VEC_NEAR(c1, -1.0f, 0.0f, 0.0f, 1e-7f);
    QAngle a;
    Matrix3x4_ToAngles(m, a);
    EXPECT_NEAR(a.x, 0.0f, 1e-5f);
    EXPECT_NEAR(a.y, 90.0f, 1e-5f);
    EXPECT_NEAR(a.z, 0.0f, 1e-5f);
}

// Columns are forward, left (= -right) and up, bit for bit.
TEST(Matrix3x4Math, ColumnsAreTheAngleBasis) {
    for (const QAngle& a : kSampleAngles) {
        Vector f, r, u, c0, c1, c2;
        QAngle_ToBasis(a, &f, &r, &u);
        const Matrix3x4 m = MatrixFromAngles(a);
        Matrix3x4_GetColumn(m, 0, c0);
        Matrix3x4_GetColumn(m, 1, c1);
        Matrix3x4_GetColumn(m, 2, c2);
        EXPECT_EQ(c0, f);
        EXPECT_EQ(c1, r * -1.0f);
        EXPECT_EQ(c2, u);
    }
}

TEST(Matrix3x4Math, AnglesRoundTrip) {
    for (float pitch = -89.0f; pitch <= 89.0f; pitch += 11.0f)
        for (float yaw = -180.0f; yaw < 180.0f; yaw += 23.0f)
            for (float roll = -170.0f; roll <= 170.0f; roll += 34.0f) {
                QAngle back;
                Matrix3x4_ToAngles(MatrixFromAngles(QAngle(pitch, yaw, roll)), back);
                EXPECT_NEAR(back.x, pitch, 2e-3f);
                // Differences are normalised before the check because one direction has two names:
                // a yaw of -180 that comes back as 180 differs by 360, which normalises to 0.
                EXPECT_NEAR(Angle_Normalize(back.y - yaw), 0.0f, 2e-3f) << pitch << " " << yaw << " " << roll;
                EXPECT_NEAR(Angle_Normalize(back.z - roll), 0.0f, 2e-3f)
                    << pitch << " " << yaw << " " << roll;
            }
}

// Straight up or down the angles lose a degree of freedom: roll becomes 0 and
// yaw carries the whole turn, but the rotation is the same.
TEST(Matrix3x4Math, GimbalAnglesKeepTheRotation) {
    for (float pitch : {90.0f, -90.0f})
        for (float yaw : {0.0f, 30.0f, -120.0f})
            for (float roll : {0.0f, 45.0f, -100.0f}) {
                const Matrix3x4 m = MatrixFromAngles(QAngle(pitch, yaw, roll));
                QAngle back;
                Matrix3x4_ToAngles(m, back);
                EXPECT_EQ(back.z, 0.0f);
                // The absolute value accepts either sign of pitch here. A wrong sign is still
                // caught by the matrix comparison that follows, since it would flip m[2][0].
                EXPECT_NEAR(std::fabs(back.x), 90.0f, 1e-3f);
                ExpectMatrixNear(MatrixFromAngles(back), m, 2e-6f);
            }
    // Looking straight down with no roll, yaw comes from the left column.
    QAngle back;
    // With pitch at 90 the forward column points along z and says nothing about yaw. The left
    // column is (-sin 30, cos 30, 0), about (-0.5, 0.866, 0), and still fixes yaw at 30.
    Matrix3x4_ToAngles(MatrixFromAngles(QAngle(90, 30, 0)), back);
    EXPECT_NEAR(back.y, 30.0f, 1e-4f);
}

// One input with three recorded results: its matrix row by row, the angles read back from that
// matrix, and the quaternion made directly from the angles. The angles read back have their own
// bits because a round trip need not return the input exactly.
struct AngleMatrixBits {
    QAngle angles;
    uint32_t matrix[12];
    uint32_t back[3];
    uint32_t quaternion[4];
};

const AngleMatrixBits kAngleMatrixBits[] = {
    {QAngle(30, 45, 60),
     {0x3F1CC470u, 0xBD420408u, 0x3F4A05AEu, 0x00000000u, 0x3F1CC470u, 0x3F28E4B2u, 0xBEDF0669u, 0x00000000u,
      0xBF000000u, 0x3F400000u, 0x3EDDB3D6u, 0x00000000u},
     {0x41F00001u, 0x42340000u, 0x42700001u},
     {0x3EB8896Au, 0x3EC8A79Eu, 0x3E4D6028u, 0x3F528663u}},
    {QAngle(-12.5f, 200, 33),
     {0xBF6ADBEAu, 0x3ECB9423u, 0xBC80A3C8u, 0x00000000u, 0xBEAAF6A2u, 0xBF3F6E2Au, 0x3F12E9A0u, 0x00000000u,
      0x3E5DA259u, 0x3F081F63u, 0x3F519C45u, 0x00000000u},
     {0xC1480000u, 0xC3200000u, 0x42040000u},
     {0x3D5C404Fu, 0x3E97A2D3u, 0x3F6EEAE3u, 0xBE48A92Bu}},
    {QAngle(89.9f, -170, -45),
     {0xBAE148CEu, 0x3F51B3E2u, 0xBF12D5D4u, 0x00000000u, 0xB99EE51Eu, 0xBF12D5E9u, 0xBF51B3F1u, 0x00000000u,
      0xBF7FFFE6u, 0xBAA1C1F1u, 0x3AA1C1F1u, 0x00000000u},
     {0x42B3CCCDu, 0xC32A0000u, 0xC2340000u},
     {0x3F206A57u, 0x3EA7440Du, 0xBF20B779u, 0x3EA71368u}},
};

TEST(Matrix3x4Math, AngleConversionBits) {
    for (const AngleMatrixBits& c : kAngleMatrixBits) {
        Matrix3x4 m;
        // The fourth entry of each recorded row is +0, so this call has to write the translation
        // column itself. Quaternion_ToMatrix3x4 differs: it leaves that column as it was.
        QAngle_ToMatrix3x4(c.angles, m);
        ExpectMatrixBits(m, c.matrix, "matrix");
        QAngle back;
        Matrix3x4_ToAngles(m, back);
        EXPECT_EQ(Bits(back.x), c.back[0]);
        EXPECT_EQ(Bits(back.y), c.back[1]);
        EXPECT_EQ(Bits(back.z), c.back[2]);
        Quaternion q;
        Quaternion_FromQAngle(c.angles, q);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(q[i]), c.quaternion[i]) << i;
    }
}

// Pins the exact rounding of concatenation, inversion and angle extraction, then checks with a
// point that the results also mean the right thing.
TEST(Matrix3x4Math, ConcatInvertAndTheirBits) {
    const Matrix3x4 a = MatrixFromAngles(QAngle(30, 45, 60), Vector(1, 2, 3));
    const Matrix3x4 b = MatrixFromAngles(QAngle(-12.5f, 200, 33), Vector(-5, 7, 0.25f));
    Matrix3x4 out, inv;
    Matrix3x4_Concat(a, b, out);
    ExpectMatrixBits(out,
                     {0xBEC017D8u, 0x3F32D250u, 0x3F1BFE4Bu, 0xC00C8DA2u, 0xBF605A43u, 0xBEF682E2u,
                      0x3C4A0AC0u, 0x405CA278u, 0x3E9A9F26u, 0xBF07864Du, 0x3F4AF55Au, 0x412DBB68u},
                     "concat");
    // For a pure rotation plus translation the inverse rotation is the transpose, which shows in
    // the two lists: entry 4 of the product, 0xBF605A43, is entry 1 of the inverse. The shortcut
    // does not hold for a matrix with scale or skew.
    Matrix3x4_InvertOrthonormal(out, inv);
    ExpectMatrixBits(inv,
                     {0xBEC017D8u, 0xBF605A43u, 0x3E9A9F26u, 0xBF8A7A5Eu, 0x3F32D250u, 0xBEF682E2u,
                      0xBF07864Du, 0x410F1312u, 0x3F1BFE4Bu, 0x3C4A0AC0u, 0x3F4AF55Au, 0xC0EA0256u},
                     "invert");
    QAngle angles;
    Matrix3x4_ToAngles(out, angles);
    EXPECT_EQ(Bits(angles.x), 0xC18C9EB6u);
    EXPECT_EQ(Bits(angles.y), 0xC2E25A21u);
    EXPECT_EQ(Bits(angles.z), 0xC206EE70u);

    // b applied first: transforming by the product is transforming by b, then a.
    const Vector p(3, -4, 5);
    Vector viaB, viaBoth, direct;
    Matrix3x4_TransformPoint(p, b, viaB);
    Matrix3x4_TransformPoint(viaB, a, viaBoth);
    Matrix3x4_TransformPoint(p, out, direct);
    EXPECT_VEC_NEAR(direct, viaBoth.x, viaBoth.y, viaBoth.z, 1e-5f);
    Vector back;
    // Two ways back must agree: undoing the matrix directly, and applying the inverse computed
    // above as an ordinary transform.
    Matrix3x4_InverseTransformPoint(direct, out, back);
    EXPECT_VEC_NEAR(back, p.x, p.y, p.z, 1e-5f);
    Matrix3x4_TransformPoint(direct, inv, back);
    EXPECT_VEC_NEAR(back, p.x, p.y, p.z, 1e-5f);
}

// Concat must allow its output to be the first input, the second, or both. The copies are needed
// because a and b are const and serve as inputs again.
TEST(Matrix3x4Math, ConcatAliasingMatchesSeparateOutput) {
    const Matrix3x4 a = MatrixFromAngles(QAngle(30, 45, 60), Vector(1, 2, 3));
    const Matrix3x4 b = MatrixFromAngles(QAngle(-12.5f, 200, 33), Vector(-5, 7, 0.25f));
    Matrix3x4 separate, square;
    Matrix3x4_Concat(a, b, separate);
    Matrix3x4_Concat(a, a, square);

    Matrix3x4 outIsA = a;
    Matrix3x4_Concat(outIsA, b, outIsA);
    EXPECT_TRUE(SameBits(outIsA, separate));
    Matrix3x4 outIsB = b;
    // Each row of the product needs all the rows of the second input, so writing row 0 into it
    // early would spoil rows 1 and 2.
    Matrix3x4_Concat(a, outIsB, outIsB);
    EXPECT_TRUE(SameBits(outIsB, separate));
    Matrix3x4 outIsBoth = a;
    Matrix3x4_Concat(outIsBoth, outIsBoth, outIsBoth);
    EXPECT_TRUE(SameBits(outIsBoth, square));
}

TEST(Matrix3x4Math, InvertInPlaceMatchesSeparateOutput) {
    for (const QAngle& angles : kSampleAngles) {
        const Matrix3x4 m = MatrixFromAngles(angles, Vector(4, -3, 9));
        Matrix3x4 separate, inPlace = m, product, identity;
        Matrix3x4_InvertOrthonormal(m, separate);
        // Transposing in place swaps pairs of entries, and the new translation depends on the old
        // rotation and origin, so old values must be kept until they have been used.
        Matrix3x4_InvertOrthonormal(inPlace, inPlace);
        EXPECT_TRUE(SameBits(separate, inPlace));
        // Inverse times original should be the identity with zero translation. This catches an
        // error that both calls above would share, which comparing them with each other cannot.
        Matrix3x4_Concat(separate, m, product);
        Matrix3x4_SetIdentity(identity);
        ExpectMatrixNear(product, identity, 2e-6f);
    }
}

TEST(Matrix3x4Math, InverseMatricesOfAngles) {
    for (const QAngle& angles : kSampleAngles) {
        const Vector origin(-2, 6, 1.5f);
        Matrix3x4 m, inverse, product, identity, transposed, expected;
        QAngle_ToMatrix3x4WithOrigin(angles, origin, m);
        QAngle_ToInverseMatrix3x4WithOrigin(angles, origin, inverse);
        Matrix3x4_InvertOrthonormal(m, expected);
        // Building the inverse straight from the angles must round exactly like building the
        // matrix and then inverting it.
        EXPECT_TRUE(SameBits(inverse, expected));
        Matrix3x4_Concat(inverse, m, product);
        Matrix3x4_SetIdentity(identity);
        ExpectMatrixNear(product, identity, 2e-6f);
        QAngle_ToInverseMatrix3x4(angles, transposed);
        for (int i = 0; i < 3; ++i) {
            // Without an origin the inverse is the bare transpose, so its translation is zero even
            // though m has one.
            EXPECT_EQ(transposed[i][3], 0.0f);
            for (int j = 0; j < 3; ++j) EXPECT_EQ(transposed[i][j], m[j][i]);
        }
    }
}

TEST(Matrix3x4Math, RotateVectorIgnoresTranslation) {
    const Matrix3x4 m = MatrixFromAngles(QAngle(0, 90, 0), Vector(100, 200, 300));
    Vector out, back;
    Matrix3x4_RotateVector(Vector(1, 0, 0), m, out);
    EXPECT_VEC_NEAR(out, 0.0f, 1.0f, 0.0f, 1e-7f);
    Matrix3x4_InverseRotateVector(out, m, back);
    EXPECT_VEC_NEAR(back, 1.0f, 0.0f, 0.0f, 1e-7f);
    Vector p;
    TransformPointByMatrix(m, 1, 0, 0, p);
    // The point (1, 0, 0) turns to (0, 1, 0) and then gains the origin, giving (100, 201, 300).
    // RotateVector above stops after the turn.
    EXPECT_VEC_NEAR(p, 100.0f, 201.0f, 300.0f, 1e-5f);
}

TEST(Matrix3x4Math, RadianEulerMatchesDegrees) {
    const EulerRadians r(0.3f, -0.7f, 2.1f);  // roll, pitch, yaw
    Matrix3x4 fromRadians, fromDegrees;
    EulerRadians_ToMatrix3x4WithOrigin(r, Vector(1, 2, 3), fromRadians);
    // The component orders differ: the radian type holds roll, pitch, yaw while QAngle takes
    // pitch, yaw, roll, hence y, z, x. The result must match bit for bit, so the radian route may
    // not round differently from this conversion.
    QAngle_ToMatrix3x4WithOrigin(QAngle(r.y * MATH_RAD_TO_DEG, r.z * MATH_RAD_TO_DEG, r.x * MATH_RAD_TO_DEG),
                                 Vector(1, 2, 3), fromDegrees);
    EXPECT_TRUE(SameBits(fromRadians, fromDegrees));
}

TEST(Matrix3x4Math, TransformAnglesByMatrix) {
    const Matrix3x4 parent = MatrixFromAngles(QAngle(10, 70, -20), Vector(5, 5, 5));
    for (const QAngle& local : kSampleAngles) {
        if (std::fabs(local.x) > 80.0f) continue;  // away from the gimbal angles
        QAngle world, back;
        // The output comes first in the argument list, before the local angles and the parent.
        QAngle_TransformByMatrix3x4(world, local, parent);
        Matrix3x4 expected, worldMatrix;
        Matrix3x4_Concat(parent, MatrixFromAngles(local), expected);
        worldMatrix = MatrixFromAngles(world);
        // Rotations are compared rather than angles, because different angles can describe one
        // rotation. Column 3 is left out since expected carries the parent's origin (5, 5, 5) and
        // worldMatrix has none.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(worldMatrix[i][j], expected[i][j], 2e-6f);
        QAngle_InverseTransformByMatrix3x4(back, world, parent);
        ExpectMatrixNear(MatrixFromAngles(back), MatrixFromAngles(local), 2e-5f);
    }
}

TEST(Matrix3x4Math, RotationDeltaAxisAngle) {
    const struct {
        QAngle from, to;
        Vector axis;
        float degrees;
    } cases[] = {
        {QAngle(0, 0, 0), QAngle(0, 90, 0), Vector(0, 0, 1), 90.0f},
        {QAngle(0, 90, 0), QAngle(0, 0, 0), Vector(0, 0, 1), -90.0f},
        {QAngle(0, 0, 0), QAngle(0, 0, 30), Vector(1, 0, 0), 30.0f},
        {QAngle(0, 0, 0), QAngle(-45, 0, 0), Vector(0, -1, 0), 45.0f},
        {QAngle(0, 30, 0), QAngle(0, 50, 0), Vector(0, 0, 1), 20.0f},
    };
    for (const auto& c : cases) {
        Vector axis;
        float degrees;
        QAngle_RotationDeltaAxisAngle(c.from, c.to, axis, degrees);
        // The same rotation may come as the opposite axis and angle.
        const float sign = DotProduct(axis, c.axis) < 0.0f ? -1.0f : 1.0f;
        // In the second case a result of 90 degrees about -z gives a sign of -1, which turns it
        // into -90 about +z, the form listed in the table.
        EXPECT_VEC_NEAR(axis * sign, c.axis.x, c.axis.y, c.axis.z, 1e-4f);
        EXPECT_NEAR(degrees * sign, c.degrees, 1e-3f);
    }
    Vector axis;
    float degrees;
    QAngle_RotationDeltaAxisAngle(QAngle(10, 20, 30), QAngle(10, 20, 30), axis, degrees);
    EXPECT_NEAR(degrees, 0.0f, 0.05f);
    // Equal orientations have no defined axis, so just its being a number is checked. Dividing a
    // zero vector by its zero length would give NaN.
    EXPECT_FALSE(std::isnan(axis.x));
}

TEST(Matrix3x4Math, BoundsThroughTransforms) {
    const Matrix3x4 m = MatrixFromAngles(QAngle(0, 90, 0), Vector(10, 0, 0));
    const Vector mins(-1, -2, -3), maxs(1, 2, 3);
    Vector outMins, outMaxs;
    Bounds_Transform(m, mins, maxs, outMins, outMaxs);
    // The turn sends (x, y) to (-y, x), so the y extent of -2 to 2 becomes the x extent and, moved
    // by 10, runs from 8 to 12.
    EXPECT_VEC_NEAR(outMins, 8.0f, -1.0f, -3.0f, 1e-6f);
    EXPECT_VEC_NEAR(outMaxs, 12.0f, 1.0f, 3.0f, 1e-6f);
    Vector backMins, backMaxs;
    Bounds_InverseTransform(m, outMins, outMaxs, backMins, backMaxs);
    // The original box comes back because a right-angle turn keeps it tight. After a 45-degree
    // turn, going back would enlarge it again.
    EXPECT_VEC_NEAR(backMins, -1.0f, -2.0f, -3.0f, 1e-6f);
    EXPECT_VEC_NEAR(backMaxs, 1.0f, 2.0f, 3.0f, 1e-6f);
    Bounds_Rotate(m, mins, maxs, outMins, outMaxs);
    EXPECT_VEC_NEAR(outMins, -2.0f, -1.0f, -3.0f, 1e-6f);
    EXPECT_VEC_NEAR(outMaxs, 2.0f, 1.0f, 3.0f, 1e-6f);

    // A 45-degree turn grows the box to hold the turned corners.
    Bounds_Transform(MatrixFromAngles(QAngle(0, 45, 0)), Vector(-1, -1, 0), Vector(1, 1, 0), outMins,
                     outMaxs);
    // The corner (1, -1) lands at x = cos 45 + sin 45, about 1.414, and the corner (-1, -1) gives
    // the lowest y, about -1.414.
    EXPECT_NEAR(outMaxs.x, std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(outMins.y, -std::sqrt(2.0f), 1e-6f);

    // Outputs may be the inputs.
    Vector a = mins, b = maxs;
    Bounds_Transform(m, a, b, a, b);
    // The new minimum y comes from the old minimum x, -1. Had a.x already been overwritten with 8,
    // this would fail.
    EXPECT_VEC_NEAR(a, 8.0f, -1.0f, -3.0f, 1e-6f);
    EXPECT_VEC_NEAR(b, 12.0f, 1.0f, 3.0f, 1e-6f);
}

}  // namespace
