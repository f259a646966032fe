/*
 * Checks the vector arithmetic, the scalar helpers and the random number generator against values
 * worked out by hand. Where the inputs are small whole numbers or binary fractions, plain equality
 * is enough; where rounding matters, the bits of the floats are compared or a tolerance is given.
 * The random tests depend on generator state that outlives a call, so each seeds it first and then
 * relies on the exact order of draws.
 */
#include <cmath>
#include <limits>

#include "math/crtrand.h"
#include "math/matrix.h"
#include "math/vector.h"
#include "mathtest.h"

using mathtest::Bits;

namespace {

TEST(VectorHelpers, Operators) {
    const Vector a(1, 2, 3), b(4, -5, 0.5f);
    EXPECT_EQ(a + b, Vector(5, -3, 3.5f));
    EXPECT_EQ(a - b, Vector(-3, 7, 2.5f));
    EXPECT_EQ(a * 2.0f, Vector(2, 4, 6));
    EXPECT_EQ(ScaleVector(2.0f, a), a * 2.0f);
    EXPECT_EQ(Vector_ComponentProduct(a, b), Vector(4, -10, 1.5f));
    Vector scaled;
    Vector_Scale(b, -2.0f, scaled);
    EXPECT_EQ(scaled, Vector(-8, 10, -1));
    // Division multiplies by one reciprocal.
    const Vector c(5, 7, 11);
    // Multiplying by a rounded 1/3 can differ in the last bit from dividing by 3, so the results
    // are compared bit for bit with the same products.
    const Vector q = c / 3.0f;
    const float inv = 1.0f / 3.0f;
    EXPECT_EQ(Bits(q.x), Bits(5.0f * inv));
    EXPECT_EQ(Bits(q.y), Bits(7.0f * inv));
    EXPECT_EQ(Bits(q.z), Bits(11.0f * inv));
}

TEST(VectorHelpers, EqualityAndNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Vector(1, 2, 3) == Vector(1, 2, 3));
    EXPECT_FALSE(Vector(1, 2, 3) != Vector(1, 2, 3));
    EXPECT_TRUE(Vector(1, 2, 3) != Vector(1, 2, 4));
    EXPECT_TRUE(Vector(0.0f, 0, 0) == Vector(-0.0f, 0, 0));
    // One NaN component makes a vector unequal even to itself, as with a plain float, so equality
    // cannot be a comparison of bytes.
    const Vector n(1, nan, 3);
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
}

TEST(VectorHelpers, Lengths) {
    // z is left out: sqrt(9 + 16) = 5, while all three components would give 13.
    EXPECT_EQ(Vector(3, 4, 12).HorizontalLength(), 5.0f);
    EXPECT_EQ(Vector(1, 2, 3).DistanceFrom(Vector(4, 6, 15)), 13.0f);
    EXPECT_EQ(Vector(1, 2, 3).DistanceFrom(Vector(1, 2, 3)), 0.0f);
}

TEST(VectorHelpers, ComponentMinMax) {
    Vector out;
    Vector_ComponentMin(Vector(1, 5, 3), Vector(2, 4, 3), out);
    EXPECT_EQ(out, Vector(1, 4, 3));
    Vector_ComponentMax(Vector(1, 5, 3), Vector(2, 4, 3), out);
    EXPECT_EQ(out, Vector(2, 5, 3));
    Vector a(1, 5, 3);
    // The output is also the first input, so a component must be read before it is overwritten.
    Vector_ComponentMin(a, Vector(2, 4, -3), a);
    EXPECT_EQ(a, Vector(1, 4, -3));
}

TEST(VectorHelpers, RemapValueClamped) {
    const struct {
        float x, a, b, c, d, expected;
    } cases[] = {
        {5, 0, 10, 100, 200, 150}, {-5, 0, 10, 100, 200, 100}, {15, 0, 10, 100, 200, 200},
        {0, 0, 10, 100, 200, 100}, {10, 0, 10, 100, 200, 200}, {7.5f, 10, 0, 0, 1, 0.25f},  // reversed range
        {3, 5, 5, 1, 2, 1},        {5, 5, 5, 1, 2, 2},         {9, 5, 5, 1, 2, 2},          // empty range
    };
    // The result is c + (d - c) * t, with t = (x - a) / (b - a) held to 0..1. For the reversed
    // range t = (7.5 - 10) / (0 - 10) = 0.25. An empty range has no t: x below it gives c, x at or
    // above it gives d.
    for (const auto& c : cases)
        EXPECT_EQ(RemapValueClamped(c.x, c.a, c.b, c.c, c.d), c.expected) << c.x << " " << c.a << " " << c.b;
}

TEST(VectorHelpers, Mix) {
    const Vector a(1, 2, 3), b(5, -2, 3);
    Vector out;
    Vector_Mix(a, b, 0.0f, out);
    EXPECT_EQ(out, a);
    Vector_Mix(a, b, 1.0f, out);
    EXPECT_EQ(out, b);
    // a + (b - a) * 0.25 gives 1 + 4 * 0.25 = 2 and 2 - 4 * 0.25 = 1.
    Vector_Mix(a, b, 0.25f, out);
    EXPECT_EQ(out, Vector(2, 1, 3));
}

// On a tie the later index wins: (1, 1, 2) gives 1 and (1, 1, 1) gives 2.
TEST(VectorHelpers, MinComponentIndex) {
    const struct {
        Vector v;
        int index;
    } cases[] = {{Vector(1, 1, 2), 1}, {Vector(2, 1, 1), 2}, {Vector(1, 1, 1), 2}, {Vector(0, 5, 5), 0},
                 {Vector(3, 2, 1), 2}, {Vector(1, 2, 3), 0}, {Vector(5, 0, 9), 1}, {Vector(1, 2, 1), 2}};
    for (const auto& c : cases) EXPECT_EQ(Vector_MinComponentIndex(c.v), c.index) << c.v.x << c.v.y << c.v.z;
}

TEST(VectorHelpers, PowRatio) {
    // The exponent is the third argument over the second: 8^(2/3) = 4, and 2^(10/1) = 1024.
    EXPECT_EQ(PowRatio(8, 3, 2), 4.0f);
    EXPECT_EQ(PowRatio(2, 1, 10), 1024.0f);
    EXPECT_EQ(PowRatio(0, 1, 2), 0.0f);
    EXPECT_EQ(PowRatio(5, 7, 0), 1.0f);
    EXPECT_NEAR(PowRatio(0.3f, 2.0f, 3.0f), std::pow(0.3, 1.5), 1e-7);
}

TEST(VectorHelpers, TransformPointByMatrix) {
    Matrix3x4 m;
    QAngle_ToMatrix3x4WithOrigin(QAngle(30, 45, 60), Vector(1, 2, 3), m);
    Vector a, b;
    TransformPointByMatrix(m, 4, -5, 6, a);
    Matrix3x4_TransformPoint(Vector(4, -5, 6), m, b);
    EXPECT_EQ(Bits(a.x), Bits(b.x));
    EXPECT_EQ(Bits(a.y), Bits(b.y));
    EXPECT_EQ(Bits(a.z), Bits(b.z));
}

// The run-time library's sequence for seed 1, reproduced whatever the host.
TEST(CrtRand, SequenceAndRange) {
    CRT_SRand(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int32_t e : expected) EXPECT_EQ(CRT_Rand(), e);
    CRT_SRand(12345);
    for (int i = 0; i < 100000; ++i) {
        const int32_t r = CRT_Rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, CRT_RAND_MAX);
    }
    // Seeding again restarts the sequence, however many numbers were drawn before.
    CRT_SRand(1);
    EXPECT_EQ(CRT_Rand(), 41);
}

TEST(CrtRand, RandomVectorsDrawXThenYThenZ) {
    CRT_SRand(1);
    EXPECT_EQ(RandomVectorInRange(0.0f, 32767.0f), Vector(41, 18467, 6334));
    Vector v;
    v.SetRandom(-1.0f, 1.0f);  // draws 26500, 19169, 15724
    // A draw r maps to low + (high - low) * r / 32767, so both ends of the range can be reached.
    EXPECT_EQ(v.x, -1.0f + 2.0f * 26500.0f / 32767.0f);
    EXPECT_EQ(v.y, -1.0f + 2.0f * 19169.0f / 32767.0f);
    EXPECT_EQ(v.z, -1.0f + 2.0f * 15724.0f / 32767.0f);
    for (int i = 0; i < 1000; ++i) {
        const Vector r = RandomVectorInRange(-3.0f, 5.0f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(r[k], -3.0f);
            EXPECT_LE(r[k], 5.0f);
        }
    }
}

}  // namespace
