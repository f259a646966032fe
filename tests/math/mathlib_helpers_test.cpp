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

// The clamps to 0..1 differ in what a value that is no number becomes: NaN
// passes, NaN gives 0 (an infinity its end), or anything not finite gives 0.
TEST(MathHelpers, UnitClampsKeepTheirNaNRule) {
    struct Case {
        float value;
        float passes, nanToZero, nonFiniteToZero;  // compared bit for bit
    };
    const Case cases[] = {
        {0.25f, 0.25f, 0.25f, 0.25f},   {-2.0f, 0.0f, 0.0f, 0.0f}, {3.0f, 1.0f, 1.0f, 1.0f},
        {1.0f, 1.0f, 1.0f, 1.0f},       {kInf, 1.0f, 1.0f, 0.0f},  {-kInf, 0.0f, 0.0f, 0.0f},
        {kNaN, kNaN, 0.0f, 0.0f},       {-0.0f, -0.0f, 0.0f, -0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(Bits(Clamp01(c.value)), Bits(c.passes));
        EXPECT_EQ(Bits(Clamp01NaNToZero(c.value)), Bits(c.nanToZero));
        EXPECT_EQ(Bits(Clamp01NonFiniteToZero(c.value)), Bits(c.nonFiniteToZero));
    }
}

// Bytes from floats never wrap: NaN and what is not above 0 give 0, the top
// of the range and past it 255; in between a value truncates, or rounds in
// the one rounding form.
TEST(MathHelpers, BytesFromFloatsHoldTheirRange) {
    struct Case {
        float value;
        int truncated, unitTruncated, unitRounded;
    };
    const Case cases[] = {
        {0.0f, 0, 0, 0},          {-0.0f, 0, 0, 0},         {-5.0f, 0, 0, 0},
        {kNaN, 0, 0, 0},          {-kInf, 0, 0, 0},         {kInf, 255, 255, 255},
        {0.999f, 0, 254, 255},    {1.0f, 1, 255, 255},      {0.5f, 0, 127, 128},
        {0.001f, 0, 0, 0},        {0.0025f, 0, 0, 1},       {254.99f, 254, 255, 255},
        {255.0f, 255, 255, 255},  {1.0e9f, 255, 255, 255},  {127.6f, 127, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(ByteTruncNaNToZero(c.value), c.truncated);
        EXPECT_EQ(UnitToByteTruncNaNToZero(c.value), c.unitTruncated);
        EXPECT_EQ(UnitToByteRoundedNaNToZero(c.value), c.unitRounded);
    }
}

TEST(MathHelpers, IntegersAreHeldNotWrapped) {
    const struct {
        int64_t value;
        int byte;
        int32_t int32;
        int32_t sign;
    } cases[] = {
        {0, 0, 0, 0},
        {-1, 0, -1, -1},
        {255, 255, 255, 1},
        {256, 255, 256, 1},
        {int64_t{INT32_MAX} + 1, 255, INT32_MAX, 1},
        {int64_t{INT32_MIN} - 1, 0, INT32_MIN, -1},
        {INT64_MIN, 0, INT32_MIN, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(ClampToByte(c.value), c.byte);
        EXPECT_EQ(ClampToInt32(c.value), c.int32);
        EXPECT_EQ(SignOf(c.value), c.sign);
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
