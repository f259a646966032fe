#include <cstdint>
#include <limits>

#include "math/fastmath.h"
#include "math/mathlib.h"
#include "mathtest.h"

using mathtest::Bits;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The three clamps differ only in NaN (and, for the low-end rule, in the sign
// of a zero at the low end); every other row answers alike.
TEST(MathHelpers, ClampsKeepTheirNaNRule) {
    struct Case {
        float value, lo, hi;
        float toLow, passes, toZero;  // expected results, compared bit for bit
    };
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f},
        {-3.0f, -2.0f, 2.0f, -2.0f, -2.0f, -2.0f},
        {7.0f, -2.0f, 2.0f, 2.0f, 2.0f, 2.0f},
        {kInf, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {-kInf, 1.0f, 8.0f, 1.0f, 1.0f, 1.0f},
        {kNaN, 1.0f, 8.0f, 1.0f, kNaN, 0.0f},
        {kNaN, -5.0f, 5.0f, -5.0f, kNaN, 0.0f},
        // -0 at a low end of +0: only the low-end rule answers the bound's bits.
        {-0.0f, 0.0f, 1.0f, 0.0f, -0.0f, -0.0f},
        // Crossed bounds give one of the bounds for any number.
        {5.0f, 4.0f, 2.0f, 2.0f, 2.0f, 2.0f},
        {3.0f, 4.0f, 2.0f, 4.0f, 4.0f, 4.0f},
        {1.0f, 4.0f, 2.0f, 4.0f, 4.0f, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in [" << c.lo << ", " << c.hi << "]");
        EXPECT_EQ(Bits(ClampNaNToLow(c.value, c.lo, c.hi)), Bits(c.toLow));
        EXPECT_EQ(Bits(ClampNaNPasses(c.value, c.lo, c.hi)), Bits(c.passes));
        EXPECT_EQ(Bits(ClampNaNToZero(c.value, c.lo, c.hi)), Bits(c.toZero));
    }
}

TEST(MathHelpers, NormalisersRoundTheirOwnWay) {
    mathtest::InitProductionMath();
    // Length 13 exactly: dividing and multiplying by 1/13 round x and z apart.
    const Vector v(3.0f, 4.0f, 12.0f);
    const Vector divided = Vector_NormalizedByDivision(v);
    const Vector multiplied = Vector_NormalizedByReciprocal(v);
    const float inv = 1.0f / 13.0f;
    EXPECT_EQ(Bits(divided.x), Bits(3.0f / 13.0f));
    EXPECT_EQ(Bits(divided.y), Bits(4.0f / 13.0f));
    EXPECT_EQ(Bits(divided.z), Bits(12.0f / 13.0f));
    EXPECT_EQ(Bits(multiplied.x), Bits(3.0f * inv));
    EXPECT_EQ(Bits(multiplied.y), Bits(4.0f * inv));
    EXPECT_EQ(Bits(multiplied.z), Bits(12.0f * inv));
    ASSERT_NE(Bits(divided.x), Bits(multiplied.x));  // the case tells the two apart
    ASSERT_NE(Bits(divided.z), Bits(multiplied.z));

    // The padded form multiplies by 1 / (length + epsilon).
    const Vector padded = Vector_NormalizedPadded(v);
    EXPECT_EQ(Bits(padded.x), Bits(3.0f * (1.0f / (13.0f + MATH_NORMALIZE_EPSILON))));

    // A vector with no length comes back as it was, signs and NaN included;
    // the padded form keeps a zero vector zero.
    const Vector zero(-0.0f, 0.0f, -0.0f);
    const Vector nan(kNaN, 1.0f, 2.0f);
    for (const Vector& in : {zero, nan}) {
        for (const Vector& out : {Vector_NormalizedByDivision(in), Vector_NormalizedByReciprocal(in)}) {
            EXPECT_EQ(Bits(out.x), Bits(in.x));
            EXPECT_EQ(Bits(out.y), Bits(in.y));
            EXPECT_EQ(Bits(out.z), Bits(in.z));
        }
    }
    EXPECT_EQ(Vector_NormalizedPadded(Vector(0.0f, 0.0f, 0.0f)), Vector(0.0f, 0.0f, 0.0f));

    // The zero-on-failure form rounds as the reciprocal one, and gives +0 on
    // every axis for both vectors without a length: NaN does not pass.
    const Vector orZero = Vector_NormalizedOrZero(v);
    EXPECT_EQ(Bits(orZero.x), Bits(multiplied.x));
    EXPECT_EQ(Bits(orZero.y), Bits(multiplied.y));
    EXPECT_EQ(Bits(orZero.z), Bits(multiplied.z));
    for (const Vector& in : {zero, nan}) {
        const Vector out = Vector_NormalizedOrZero(in);
        EXPECT_EQ(Bits(out.x), 0u);
        EXPECT_EQ(Bits(out.y), 0u);
        EXPECT_EQ(Bits(out.z), 0u);
    }
}

}  // namespace
