/*
 * Pins the 4x4 matrix functions: copying, transposing, multiplying, inverting, transforming points
 * and building rotations, scales and projections. Elements are indexed [row][column] and vectors
 * are columns, so the right-hand factor of a product acts first and translation sits in column 3.
 * Results are compared with a tolerance, exactly, or against fixed bit patterns that reveal a
 * change in the order of the arithmetic. Several functions may write to their own input, which is
 * checked against a call with a separate output.
 */
#include <cmath>
#include <cstring>

#include "math/matrix4x4.h"
#include "mathtest.h"

using mathtest::Bits;

namespace {

// Takes the values row by row: index 7 goes to row 1, column 3. A braced list with fewer than 16
// values still compiles and leaves the rest 0, so count them when adding a matrix.
Matrix4x4 FromRows(const float (&values)[16]) {
    Matrix4x4 m;
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = values[i];
    return m;
}

Matrix4x4 Identity() {
    Matrix4x4 m;
    Matrix4x4_SetIdentity(m);
    return m;
}

// Stricter than comparing elements with ==: +0 and -0 count as different, while NaNs with
// identical bits count as equal.
bool SameBits(const Matrix4x4& a, const Matrix4x4& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

void ExpectBits(const Matrix4x4& m, const uint32_t (&bits)[16], const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Bits(m[i / 4][i % 4]), bits[i]) << what << " m" << i / 4 << i % 4;
}

void ExpectNear(const Matrix4x4& a, const Matrix4x4& b, float tol) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << "m" << i << j;
}

// Has no symmetry and a bottom row other than 0, 0, 0, 1, so swapped indices or a shortcut for
// affine matrices would show in the results.
const Matrix4x4 kGeneral = FromRows({2, 0.5f, -1, 3, 0.25f, 4, 1, -2, 1, -3, 5, 0.5f, 0, 1, 2, 1});

TEST(Matrix4x4Math, CopyTransposeAndProducts) {
    Matrix4x4 copy;
    EXPECT_EQ(&copy.CopyFrom(kGeneral), &copy);
    EXPECT_TRUE(SameBits(copy, kGeneral));

    Matrix4x4 t, inPlace = kGeneral;
    Matrix4x4_Transpose(kGeneral, t);
    // Source and destination are one object here; a plain element-by-element copy would overwrite
    // values it still has to read.
    Matrix4x4_Transpose(inPlace, inPlace);
    EXPECT_TRUE(SameBits(t, inPlace));
    EXPECT_EQ(t[0][2], kGeneral[2][0]);
    EXPECT_EQ(t[3][1], kGeneral[1][3]);

    Matrix4x4 product;
    Matrix4x4_MultiplyUnaliased(kGeneral, t, product);
    EXPECT_TRUE(SameBits(product, kGeneral * t));
    EXPECT_TRUE(SameBits(kGeneral * Identity(), kGeneral));
    // Column 2 of the transpose is row 2 of kGeneral, so this element is row 1 times row 2: 0.25 -
    // 12 + 5 - 1 = -7.75, with no rounding.
    EXPECT_EQ(product[1][2], 0.25f * 1 + 4 * -3 + 1 * 5 + -2 * 0.5f);
}

TEST(Matrix4x4Math, MultiplyAliasingMatchesSeparateOutput) {
    Matrix4x4 r;
    Matrix4x4_BuildRotationAboutAxis(r, Vector(0.6f, 0, 0.8f), 33.0f);
    // Reference results with their own output, computed before the calls below reuse an operand as
    // the destination.
    Matrix4x4 separate, square;
    Matrix4x4_Multiply(kGeneral, r, separate);
    Matrix4x4_Multiply(kGeneral, kGeneral, square);
    Matrix4x4 outIsA = kGeneral;
    Matrix4x4_Multiply(outIsA, r, outIsA);
    EXPECT_TRUE(SameBits(outIsA, separate));
    Matrix4x4 outIsB = r;
    Matrix4x4_Multiply(kGeneral, outIsB, outIsB);
    EXPECT_TRUE(SameBits(outIsB, separate));
    // The hardest overlap: both operands and the output are the same matrix, so neither side may
    // be read after the first write.
    Matrix4x4 both = kGeneral;
    Matrix4x4_Multiply(both, both, both);
    EXPECT_TRUE(SameBits(both, square));

    ExpectBits(r,
               {0x3F65915Au, 0xBEDF158Bu, 0x3D9E97E3u, 0x00000000u, 0x3EDF158Bu, 0x3F56B31Du, 0xBEA75029u,
                0x00000000u, 0x3D9E97E3u, 0x3EA75029u, 0x3F7121C3u, 0x00000000u, 0x00000000u, 0x00000000u,
                0x00000000u, 0x3F800000u},
               "rotation");
    ExpectBits(separate,
               {0x3FF78A8Eu, 0xBF476411u, 0xBF734FD4u, 0x40400000u, 0x4002D89Au, 0x4064A476u, 0xBEB1139Eu,
                0xC0000000u, 0xBCBE0100u, 0xBFA8ADDBu, 0x40B88E81u, 0x3F000000u, 0x3F1730BEu, 0x3FBF01A3u,
                0x3FC74DB9u, 0x3F800000u},
               "product");
}

TEST(Matrix4x4Math, InvertGeneral) {
    Matrix4x4 inv;
    ASSERT_TRUE(Matrix4x4_InvertGeneral(kGeneral, inv));
    ExpectBits(inv,
               {0x3EAF6C0Fu, 0x3E91D534u, 0x3E79652Eu, 0xBF147987u, 0x3D0743E4u, 0x3DFD9F50u, 0xBDC6ABB8u,
                0x3E49D751u, 0xBD687CB3u, 0x3D182C62u, 0x3DD57726u, 0x3E4515EDu, 0x3DA4DABFu, 0xBE4AE5D9u,
                0xBDE44292u, 0x3ED5FE6Au},
               "inverse");
    // Checked from both sides, since a true inverse must cancel the matrix on the left and on the
    // right.
    ExpectNear(kGeneral * inv, Identity(), 1e-6f);
    ExpectNear(inv * kGeneral, Identity(), 1e-6f);

    ASSERT_TRUE(Matrix4x4_InvertGeneral(Identity(), inv));
    EXPECT_TRUE(SameBits(inv, Identity()));

    // Pivoting swaps rows: a permutation comes back as its transpose.
    const Matrix4x4 permutation = FromRows({0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    // The first diagonal element is 0, so elimination cannot start without a row exchange. Only
    // zeros and ones take part, which is why the result can be compared bit for bit.
    Matrix4x4 transposed;
    Matrix4x4_Transpose(permutation, transposed);
    ASSERT_TRUE(Matrix4x4_InvertGeneral(permutation, inv));
    EXPECT_TRUE(SameBits(inv, transposed));
}

TEST(Matrix4x4Math, InvertGeneralRefusesSingularMatrices) {
    const struct {
        const char* name;
        Matrix4x4 m;
    } cases[] = {
        {"zero row", FromRows({1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 0, 1, 0})},
        {"equal rows", FromRows({1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0})},
        {"pivot exactly 0.001", FromRows({0.001f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {"zero matrix", Matrix4x4()},
    };
    for (const auto& c : cases) {
        // Filled with 9s so that a refused inversion that had already written part of its result
        // would be noticed: on failure the destination must stay as it was.
        Matrix4x4 dst = FromRows({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
        const Matrix4x4 before = dst;
        EXPECT_FALSE(Matrix4x4_InvertGeneral(c.m, dst)) << c.name;
        EXPECT_TRUE(SameBits(dst, before)) << c.name;
    }
    Matrix4x4 dst;
    // The other side of the limit: a pivot of 0.001 is refused, one of 0.0011 accepted, giving
    // about 909.09.
    EXPECT_TRUE(
        Matrix4x4_InvertGeneral(FromRows({0.0011f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), dst));
    EXPECT_NEAR(dst[0][0], 1.0f / 0.0011f, 1e-2f);
}

TEST(Matrix4x4Math, RotateAndProject) {
    Matrix4x4 m;
    m.SetFromAnglesAndOrigin(Vector(10, 20, 30), QAngle(0, 90, 0));
    Vector out;
    // Uses the 3x3 part alone: a yaw of 90 degrees turns x into y and the origin (10, 20, 30) has
    // no effect. The point transform further down adds it and gives (10, 21, 30).
    Matrix4x4_RotateVector(m, Vector(1, 0, 0), out);
    EXPECT_VEC_NEAR(out, 0.0f, 1.0f, 0.0f, 1e-7f);
    Vector inPlace(1, 0, 0);
    // Each output component depends on the whole input, so writing x early would spoil y and z if
    // the input were not read first.
    Matrix4x4_RotateVector(m, inPlace, inPlace);
    EXPECT_EQ(inPlace, out);
    Matrix4x4_TransformPointProjective(m, Vector(1, 0, 0), out);
    EXPECT_VEC_NEAR(out, 10.0f, 21.0f, 30.0f, 1e-5f);
    Vector p(1, 0, 0);
    Matrix4x4_TransformPointProjective(m, p, p);
    EXPECT_EQ(p, out);

    // The bottom row divides.
    Matrix4x4 projective = Identity();
    projective[3][3] = 0.0f;
    // w is now 0.5 * z, which is 4 for z = 8, so (2, 4, 8) becomes (0.5, 1, 2).
    projective[3][2] = 0.5f;
    Matrix4x4_TransformPointProjective(projective, Vector(2, 4, 8), out);
    EXPECT_EQ(out, Vector(0.5f, 1.0f, 2.0f));
    // w of zero: the zero vector, not infinities.
    Matrix4x4 flat = Identity();
    flat[3][3] = 0.0f;
    Matrix4x4_TransformPointProjective(flat, Vector(2, 4, 8), out);
    EXPECT_EQ(out, Vector(0, 0, 0));
}

TEST(Matrix4x4Math, SetFromAnglesAndOriginMatches3x4) {
    Matrix3x4 small;
    QAngle_ToMatrix3x4WithOrigin(QAngle(30, 45, 60), Vector(1, 2, 3), small);
    Matrix4x4 m;
    // The argument order is the reverse of the 3x4 function above: origin first, then angles.
    m.SetFromAnglesAndOrigin(Vector(1, 2, 3), QAngle(30, 45, 60));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(m[i][j], small[i][j]);
    EXPECT_EQ(m[3][0], 0.0f);
    EXPECT_EQ(m[3][1], 0.0f);
    EXPECT_EQ(m[3][2], 0.0f);
    EXPECT_EQ(m[3][3], 1.0f);
}

TEST(Matrix4x4Math, BuildTransforms) {
    Matrix4x4 t, s, rz, axisZ;
    Matrix4x4_BuildTranslation(t, Vector(1, 2, 3));
    Matrix4x4_BuildScale(s, Vector(2, 3, 4));
    Vector out;
    // Scale acts first, then translation: (1, 1, 1) becomes (2, 3, 4) and then (3, 5, 7). The
    // opposite order would give (4, 9, 16).
    Matrix4x4_TransformPointProjective(t * s, Vector(1, 1, 1), out);
    EXPECT_EQ(out, Vector(3, 5, 7));

    Matrix4x4_BuildRotateZ(rz, 90.0f);
    Matrix4x4_RotateVector(rz, Vector(1, 0, 0), out);
    EXPECT_VEC_NEAR(out, 0.0f, 1.0f, 0.0f, 1e-7f);
    EXPECT_EQ(rz[2][2], 1.0f);
    EXPECT_EQ(rz[3][3], 1.0f);
    EXPECT_EQ(rz[0][3], 0.0f);
    for (float degrees : {-170.0f, -30.0f, 0.0f, 33.0f, 90.0f, 271.0f}) {
        Matrix4x4_BuildRotateZ(rz, degrees);
        Matrix4x4_BuildRotationAboutAxis(axisZ, Vector(0, 0, 1), degrees);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_EQ(rz[i][j], axisZ[i][j]) << degrees;
    }
    // Rotating about an axis leaves the axis where it is and keeps lengths.
    Matrix4x4 r;
    // Already of unit length: 0.36 + 0.64 = 1.
    const Vector axis(0.6f, 0, 0.8f);
    Matrix4x4_BuildRotationAboutAxis(r, axis, 77.0f);
    Matrix4x4_RotateVector(r, axis, out);
    EXPECT_VEC_NEAR(out, axis.x, axis.y, axis.z, 1e-6f);
    Matrix4x4_RotateVector(r, Vector(0, 1, 0), out);
    EXPECT_NEAR(DotProduct(out, out), 1.0f, 1e-6f);
    // (0, 1, 0) is perpendicular to the axis, so it turns by the full angle and its dot product
    // with the result is cos 77 degrees, about 0.225.
    EXPECT_NEAR(DotProduct(out, Vector(0, 1, 0)), std::cos(77.0 * M_PI / 180.0), 1e-6);
}

TEST(Matrix4x4Math, UnitCubeBounds) {
    Vector mins, maxs;
    Matrix4x4_UnitCubeBounds(Identity(), mins, maxs);
    EXPECT_EQ(mins, Vector(0, 0, 0));
    EXPECT_EQ(maxs, Vector(1, 1, 1));

    // A world-to-volume matrix that maps [-10, 30] x [0, 4] x [5, 6] to the unit cube.
    Matrix4x4 toVolume, scale, move;
    Matrix4x4_BuildTranslation(move, Vector(10, 0, -5));
    Matrix4x4_BuildScale(scale, Vector(1.0f / 40.0f, 0.25f, 1.0f));
    // Moves first and scales second: x = -10 goes to 0 and x = 30 to 40 / 40 = 1. The inverse
    // bounds must recover the original box.
    Matrix4x4_Multiply(scale, move, toVolume);
    Matrix4x4_InverseUnitCubeBounds(toVolume, mins, maxs);
    EXPECT_VEC_NEAR(mins, -10.0f, 0.0f, 5.0f, 1e-5f);
    EXPECT_VEC_NEAR(maxs, 30.0f, 4.0f, 6.0f, 1e-5f);

    // A matrix without inverse bounds nothing.
    Matrix4x4_InverseUnitCubeBounds(Matrix4x4(), mins, maxs);
    // Mins above maxs mark an empty box, so a caller must not take this result for a real volume.
    EXPECT_EQ(mins, Vector(99999, 99999, 99999));
    EXPECT_EQ(maxs, Vector(-99999, -99999, -99999));
}

TEST(Matrix4x4Math, PerspectiveTexture) {
    Matrix4x4 p;
    // Depth is 100 / 99 * (z - 1) / z for these planes: 0 at z = 1, 1 at z = 100 and 0.90909 at z
    // = 10. Positive x and y map towards 0, not 1, so (10, 0, 10), on the edge of the 90 degree
    // field, lands at x = 0.
    Matrix4x4_BuildPerspectiveTexture(p, 90.0f, 90.0f, 1.0f, 100.0f);
    const struct {
        Vector point, expected;
    } cases[] = {
        {Vector(0, 0, 1), Vector(0.5f, 0.5f, 0.0f)},
        {Vector(0, 0, 100), Vector(0.5f, 0.5f, 1.0f)},
        {Vector(10, 0, 10), Vector(0.0f, 0.5f, 0.9090909f)},
        {Vector(-5, 5, 5), Vector(1.0f, 0.0f, 0.8080808f)},
        {Vector(3, 4, 0), Vector(0, 0, 0)},  // in the projector's eye plane
    };
    for (const auto& c : cases) {
        Vector out;
        Matrix4x4_TransformPointProjective(p, c.point, out);
        EXPECT_VEC_NEAR(out, c.expected.x, c.expected.y, c.expected.z, 1e-6f);
    }

    Matrix4x4_BuildPerspectiveTexture(p, 90.0f, 60.0f, 4.0f, 4096.0f);
    ExpectBits(p,
               {0xBF000000u, 0x00000000u, 0x3F000000u, 0x00000000u, 0x00000000u, 0xBF5DB3D7u, 0x3F000000u,
                0x00000000u, 0x00000000u, 0x00000000u, 0x3F802008u, 0xC0802008u, 0x00000000u, 0x00000000u,
                0x3F800000u, 0x00000000u},
               "projection");
    Vector out;
    Matrix4x4_TransformPointProjective(p, Vector(10, -20, 300), out);
    // x is 0.5 - 0.5 * 10 / 300, about 0.48333. With a 60 degree field, y is 0.5 + 0.866 * 20 /
    // 300, about 0.5577.
    EXPECT_EQ(Bits(out.x), 0x3EF77778u);
    EXPECT_EQ(Bits(out.y), 0x3F0EC7B9u);
    EXPECT_EQ(Bits(out.z), 0x3F7CD565u);
}

}  // namespace
