/*
 * Checks the routine table g_FastMath and the lookup tables that Math_Init fills, and pins many
 * float results down to the bit. The selection and precision tests forge a processor record, run
 * Math_Init again and then read g_FastMath; the fixture's TearDown puts the start-up choice back,
 * because routines and tables are state shared by the whole process. The bit tests call the
 * variants by name instead of going through g_FastMath. The table tests read whatever the last
 * Math_Init left behind, so they rely on the start-up gamma of 2.2 being in force again after a
 * test that changed it.
 */
#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "mathtest.h"

using mathtest::Bits;
using mathtest::ForgedCpu;

namespace {

// Because these are compile-time constants, an OR such as kSSE | kSSE2, which has type int, can
// still brace-initialise a uint8_t caps field without a narrowing error, provided the value fits
// in a byte.
constexpr uint8_t kSSE = CPU_CAP_SSE, kSSE2 = CPU_CAP_SSE2, k3DNow = CPU_CAP_3DNOW, kMMX = CPU_CAP_MMX;

// ---- Routine selection ---------------------------------------------------

struct SelectionCase {
    // Also becomes the suffix of the test's name once characters other than letters and digits are
    // replaced, so two rows must not end up with the same text.
    const char* name;
    // What the forged processor claims to have. The allow flags are separate permissions handed to
    // Math_Init; a capability without its permission is not used, nor a permission without its
    // capability.
    uint8_t caps;
    bool allow3DNow, allowSSE, allowSSE2;
    FastMathRoutines expected;
};

// InvSqrt and InvSqrtFast share one function here and in the 3DNow set; the SSE sets have a
// separate, coarser one for the fast slot.
const FastMathRoutines kDefaults = {&Math_Sqrt,
                                    &Math_InvSqrt,
                                    &Math_InvSqrt,
                                    &Vector_NormalizeReturnLength,
                                    &Vector_NormalizeFast,
                                    &Vector_InvLengthSquaredClamped,
                                    &FpuSinCos,
                                    &FpuCos};
// There is no 3DNow trig: the last two slots keep the default pair.
const FastMathRoutines k3DNowSet = {&Math_Sqrt3DNow,
                                    &Math_InvSqrt3DNow,
                                    &Math_InvSqrt3DNow,
                                    &Vector_NormalizeReturnLength3DNow,
                                    &Vector_NormalizeFast3DNow,
                                    &Vector_InvLengthSquaredClamped3DNow,
                                    &FpuSinCos,
                                    &FpuCos};
// Normalize stays at the default function even here, so that slot keeps the default's precision
// while its neighbours change.
const FastMathRoutines kSSESet = {&Math_SqrtSSE,
                                  &Math_InvSqrtSSE,
                                  &Math_InvSqrtFastSSE,
                                  &Vector_NormalizeReturnLength,
                                  &Vector_NormalizeFastSSE,
                                  &Vector_InvLengthSquaredClampedSSE,
                                  &Math_SinCosSSE,
                                  &Math_CosSSE};
// Differs from kSSESet in the two trig slots alone.
const FastMathRoutines kSSE2Set = {&Math_SqrtSSE,
                                   &Math_InvSqrtSSE,
                                   &Math_InvSqrtFastSSE,
                                   &Vector_NormalizeReturnLength,
                                   &Vector_NormalizeFastSSE,
                                   &Vector_InvLengthSquaredClampedSSE,
                                   &Math_SinCosSSE2,
                                   &Math_CosSSE2};
// A mixed table: the trig slots are chosen apart from the other six, so SSE2 trig can stand beside
// 3DNow roots.
const FastMathRoutines k3DNowWithSSE2Trig = {&Math_Sqrt3DNow,
                                             &Math_InvSqrt3DNow,
                                             &Math_InvSqrt3DNow,
                                             &Vector_NormalizeReturnLength3DNow,
                                             &Vector_NormalizeFast3DNow,
                                             &Vector_InvLengthSquaredClamped3DNow,
                                             &Math_SinCosSSE2,
                                             &Math_CosSSE2};

// The rows trace the order of choice: SSE first, then 3DNow, then the defaults, with SSE2 deciding
// the trig slots separately. In the last row SSE is present but not permitted, so six slots come
// from 3DNow and two from SSE2. In the row before it SSE2 is permitted but not among the
// capabilities, so trig stays at the defaults.
const SelectionCase kSelectionCases[] = {
    {"no capabilities", 0, true, true, true, kDefaults},
    {"MMX only", kMMX, true, true, true, kDefaults},
    {"everything, nothing allowed", kSSE | kSSE2 | k3DNow | kMMX, false, false, false, kDefaults},
    {"3DNow", k3DNow | kMMX, true, true, true, k3DNowSet},
    {"3DNow not allowed", k3DNow, false, true, true, kDefaults},
    {"SSE without SSE2", kSSE, true, true, true, kSSESet},
    {"SSE2 not allowed", kSSE | kSSE2, true, true, false, kSSESet},
    {"SSE and SSE2", kSSE | kSSE2, true, true, true, kSSE2Set},
    {"SSE wins over 3DNow", kSSE | kSSE2 | k3DNow | kMMX, true, true, true, kSSE2Set},
    {"SSE not allowed falls to 3DNow", kSSE | k3DNow, true, false, true, k3DNowSet},
    {"SSE2 trig without SSE", kSSE | kSSE2 | k3DNow, true, false, true, k3DNowWithSSE2Trig},
};

// Joins the forging fixture to a table row, so TearDown runs after each row and no forged choice
// reaches the next test.
class FastMathSelection : public ForgedCpu, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(FastMathSelection, InstallsTheRoutinesOfTheProcessorAndPermissions) {
    const SelectionCase& c = GetParam();
    // Must come before the comparisons, since it runs Math_Init, which rewrites g_FastMath. The
    // slots are then compared one by one so that a failure names the slot.
    Forge(c.caps, c.allow3DNow, c.allowSSE, c.allowSSE2);
    EXPECT_EQ(g_FastMath.Sqrt, c.expected.Sqrt);
    EXPECT_EQ(g_FastMath.InvSqrt, c.expected.InvSqrt);
    EXPECT_EQ(g_FastMath.InvSqrtFast, c.expected.InvSqrtFast);
    EXPECT_EQ(g_FastMath.Normalize, c.expected.Normalize);
    EXPECT_EQ(g_FastMath.NormalizeFast, c.expected.NormalizeFast);
    EXPECT_EQ(g_FastMath.InvLengthSquared, c.expected.InvLengthSquared);
    EXPECT_EQ(g_FastMath.SineCosine, c.expected.SineCosine);
    EXPECT_EQ(g_FastMath.Cos, c.expected.Cos);
}

INSTANTIATE_TEST_SUITE_P(Processors, FastMathSelection, ::testing::ValuesIn(kSelectionCases),
                         [](const ::testing::TestParamInfo<SelectionCase>& info) {
                             // GoogleTest wants parameter names made of letters, digits and
                             // underscores: "SSE2 not allowed" becomes SSE2_not_allowed.
                             std::string name = info.param.name;
                             // The cast to unsigned char matters because std::isalnum is undefined
                             // for negative values other than EOF.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Three choices follow each other with no TearDown between them. The last one, with no
// capabilities, shows that Sqrt returns to the default instead of keeping the SSE routine.
TEST_F(ForgedCpu, ChoiceFollowsTheRecordEachTimeMathInitRuns) {
    Forge(k3DNow);
    EXPECT_EQ(g_FastMath.Sqrt, &Math_Sqrt3DNow);
    Forge(kSSE | kSSE2);
    EXPECT_EQ(g_FastMath.Sqrt, &Math_SqrtSSE);
    Forge(0);
    EXPECT_EQ(g_FastMath.Sqrt, &Math_Sqrt);
}

// ---- Every selection keeps the contracts, within its precision -----------

struct PrecisionCase {
    const char* name;
    uint8_t caps;
    // A correctly rounded float is off by at most 2^-24, about 6e-8, so a tolerance of 1e-7 leaves
    // little room beyond rounding itself.
    float sqrtTol;     // relative
    float invSqrtTol;  // relative, slot 1
    // Bounds the normalisers too. The 3.7e-4 of the SSE rows lies just above 1.5 * 2^-12, the
    // error bound of the rsqrtss estimate.
    float fastTol;     // relative, slot 2
    // Absolute because sine and cosine pass through 0, where a relative error has no meaning. The
    // 1.6e-4 of the SSE rows is what the polynomial lacks at its peak: about 0.99984 instead of 1.
    float trigTol;     // absolute
};

const PrecisionCase kPrecisionCases[] = {
    {"default", 0, 1e-7f, 2e-7f, 2e-7f, 1e-7f},
    {"3DNow", k3DNow, 3.1e-5f, 3.1e-5f, 3.1e-5f, 1e-7f},
    {"SSE", kSSE, 1e-7f, 1e-6f, 3.7e-4f, 1.6e-4f},
    {"SSE2", kSSE | kSSE2, 1e-7f, 1e-6f, 3.7e-4f, 1.6e-4f},
};

class FastMathPrecision : public ForgedCpu, public ::testing::WithParamInterface<PrecisionCase> {};

TEST_P(FastMathPrecision, RoutinesMeetTheirContracts) {
    const PrecisionCase& c = GetParam();
    Forge(c.caps);
    for (float x : {1e-6f, 0.01f, 0.3f, 1.0f, 2.0f, 7.5f, 1234.5f, 3.0e7f}) {
        // The double reference has an error far below the tolerances. Dividing or multiplying by
        // it makes the error relative, so 1e-6 and 3e7 are judged by the same measure.
        const double root = std::sqrt(static_cast<double>(x));
        EXPECT_NEAR(g_FastMath.Sqrt(x) / root, 1.0, c.sqrtTol) << x;
        EXPECT_NEAR(g_FastMath.InvSqrt(x) * root, 1.0, c.invSqrtTol) << x;
        EXPECT_NEAR(g_FastMath.InvSqrtFast(x) * root, 1.0, c.fastTol) << x;
    }

    // Normalisation: unit length, the length returned, the zero vector kept.
    const Vector inputs[] = {Vector(3, 4, 12), Vector(-1.0f, 2.0f, 0.5f), Vector(1e4f, -2e4f, 5)};
    for (const Vector& in : inputs) {
        const double length = std::sqrt(double(in.x) * in.x + double(in.y) * in.y + double(in.z) * in.z);
        // Both routines work in place, so each gets its own copy and the input stays available for
        // comparison.
        Vector a = in, b = in;
        const float returned = g_FastMath.Normalize(a);
        g_FastMath.NormalizeFast(b);
        // The extra 1e-6 covers rounding in the float sums and products around the estimate.
        EXPECT_NEAR(returned / length, 1.0, c.fastTol + 1e-6);
        // Divides by in.x, so an input added to the list needs a nonzero x.
        EXPECT_NEAR(a.x * length / in.x, 1.0, c.fastTol + 1e-6);
        EXPECT_NEAR(std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), 1.0, c.fastTol + 1e-6);
        EXPECT_NEAR(std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z), 1.0, c.fastTol + 1e-6);
    }
    Vector zero(0, 0, 0), zeroFast(0, 0, 0);
    EXPECT_EQ(g_FastMath.Normalize(zero), 0.0f);
    g_FastMath.NormalizeFast(zeroFast);
    EXPECT_EQ(zero, Vector(0, 0, 0));
    EXPECT_EQ(zeroFast, Vector(0, 0, 0));

    // Clamped inverse squared length: 1 inside the unit ball.
    EXPECT_NEAR(g_FastMath.InvLengthSquared(Vector(0.5f, 0.5f, 0)), 1.0f, 4e-4f);
    // The squared length is held at 1 or more before it is inverted, so the zero vector gives 1
    // and not infinity, and (0.5, 0.5, 0), whose squared length is 0.5, gives 1 and not 2. The
    // tolerance of 4e-4 fits the coarsest selection.
    EXPECT_NEAR(g_FastMath.InvLengthSquared(Vector(0, 0, 0)), 1.0f, 4e-4f);
    EXPECT_NEAR(g_FastMath.InvLengthSquared(Vector(3, 4, 0)) * 25.0f, 1.0f, 4e-4f);

    // Forty radians are a little over six turns, so the quadrant and sign handling is exercised on
    // both sides of zero.
    for (float x = -20.0f; x <= 20.0f; x += 0.173f) {
        float s, co;
        g_FastMath.SineCosine(x, s, co);
        EXPECT_NEAR(s, std::sin(double(x)), c.trigTol) << x;
        EXPECT_NEAR(co, std::cos(double(x)), c.trigTol) << x;
        EXPECT_NEAR(g_FastMath.Cos(x), std::cos(double(x)), c.trigTol) << x;
    }
}

// The names are used unchanged here, so a row's name must contain no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Processors, FastMathPrecision, ::testing::ValuesIn(kPrecisionCases),
                         [](const ::testing::TestParamInfo<PrecisionCase>& info) { return info.param.name; });

// ---- Exact arithmetic ----------------------------------------------------

// The polynomial sine and cosine are plain float arithmetic: their bits are fixed.
struct TrigBits {
    float x;
    // Math_CosSSE has its own column because it rounds differently from the cosine of
    // Math_SinCosSSE: at 1.0 the two are 2 units in the last place apart, at 100.0 they are 50
    // apart.
    uint32_t sinBits, cosBits, cosOnlyBits;
};

// At 1.5707964 the expected cosine is -0, which only a comparison of bits tells from +0. The rows
// for 1 and -1 show the symmetry: the sine differs in its sign bit alone and the cosine is
// unchanged.
const TrigBits kTrigBits[] = {
    {0.0f, 0x00000000u, 0x3F7FF5B9u, 0x3F7FF5B9u},       {0.5f, 0x3EF57743u, 0x3F60A8ECu, 0x3F60A8ECu},
    {1.0f, 0x3F576A77u, 0x3F0A5141u, 0x3F0A513Fu},       {-1.0f, 0xBF576A77u, 0x3F0A5141u, 0x3F0A513Fu},
    {1.5707964f, 0x3F7FF5B9u, 0x80000000u, 0x80000000u}, {3.1415927f, 0x80000000u, 0xBF7FF5B9u, 0xBF7FF5B9u},
    {-2.5f, 0xBF193579u, 0xBF4D17A8u, 0xBF4D17A8u},      {10.0f, 0xBF0B44F5u, 0xBF56CD3Bu, 0xBF56CD41u},
    {-20.0f, 0xBF69B624u, 0x3ED0F02Fu, 0x3ED0F02Fu},     {100.0f, 0xBF01A14Du, 0x3F5CC09Bu, 0x3F5CC069u},
};

TEST(FastMathBits, PolynomialSineAndCosine) {
    for (const TrigBits& c : kTrigBits) {
        float s, co;
        Math_SinCosSSE(c.x, s, co);
        EXPECT_EQ(Bits(s), c.sinBits) << c.x;
        EXPECT_EQ(Bits(co), c.cosBits) << c.x;
        EXPECT_EQ(Bits(Math_CosSSE(c.x)), c.cosOnlyBits) << c.x;
    }
    // The documented end values.
    float s, co;
    // Sine is exact at 0 but cosine is not 1 there, so a caller cannot count on a zero angle
    // giving an exact identity rotation.
    Math_SinCosSSE(0.0f, s, co);
    EXPECT_EQ(s, 0.0f);
    EXPECT_NEAR(co, 0.99984f, 1e-5f);
    EXPECT_NEAR(Math_CosSSE(3.14159265f), -0.99984f, 1e-5f);
}

TEST(FastMathBits, SSE2TrigMatchesSSEBitForBit) {
    const float specials[] = {0.0f,
                              -0.0f,
                              1e-30f,
                              1e9f,
                              -1e9f,
                              3e10f,
                              std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    // Compares bits because NaN is unequal to itself and -0 equals +0 under ==; both occur among
    // the inputs.
    auto same = [](float x) {
        float s1, c1, s2, c2;
        Math_SinCosSSE(x, s1, c1);
        Math_SinCosSSE2(x, s2, c2);
        EXPECT_EQ(Bits(s1), Bits(s2)) << x;
        EXPECT_EQ(Bits(c1), Bits(c2)) << x;
        EXPECT_EQ(Bits(Math_CosSSE(x)), Bits(Math_CosSSE2(x))) << x;
    };
    for (float x = -50.0f; x <= 50.0f; x += 0.0371f) same(x);
    for (float x : specials) same(x);
}

TEST(FastMathBits, PolynomialTrigStaysBoundedOnHugeAndNaNInputs) {
    // Beyond the quadrant counter's range the result is meaningless but must
    // stay a finite value in [-1, 1] (a NaN input propagates).
    for (float x : {3e10f, -3e10f, 1e38f, std::numeric_limits<float>::infinity()}) {
        float s, c;
        Math_SinCosSSE2(x, s, c);
        // One check serves two purposes: any comparison with NaN is false, so a NaN result fails
        // just as a value above 1 does.
        EXPECT_LE(std::fabs(s), 1.0f) << x;
        EXPECT_LE(std::fabs(c), 1.0f) << x;
    }
}

// The 3DNow estimates are reproduced in portable arithmetic, so they too are exact.
struct Estimate3DNowBits {
    float x;
    // The first two are the raw estimates, the last two the functions giving a root and its
    // inverse. For 2.0 the root is exactly x times the rsqrt estimate: 0x3FB50400 is 0x3F350400
    // with the exponent one higher.
    uint32_t rsqrt, rcp, sqrt, invSqrt;
};

const Estimate3DNowBits k3DNowBits[] = {
    {1.0f, 0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u},
    {2.0f, 0x3F350400u, 0x3F000000u, 0x3FB50400u, 0x3F3505E6u},
    {0.3f, 0x3FE9B100u, 0x40555400u, 0x3F0C3700u, 0x3FE9B2D2u},
    {12345.678f, 0x3C137400u, 0x38A9DE00u, 0x42DE37C6u, 0x3C13757Au},
    {1e-20f, 0x50150200u, 0x60AD7800u, 0x2EDBE58Fu, 0x501503F2u},
};

TEST(FastMathBits, ThreeDNowEstimates) {
    for (const Estimate3DNowBits& c : k3DNowBits) {
        EXPECT_EQ(Bits(Math_RSqrtEstimate3DNow(c.x)), c.rsqrt) << c.x;
        EXPECT_EQ(Bits(Math_RcpEstimate3DNow(c.x)), c.rcp) << c.x;
        EXPECT_EQ(Bits(Math_Sqrt3DNow(c.x)), c.sqrt) << c.x;
        EXPECT_EQ(Bits(Math_InvSqrt3DNow(c.x)), c.invSqrt) << c.x;
        // Within the estimate's precision of the true values.
        EXPECT_NEAR(Math_RSqrtEstimate3DNow(c.x) * std::sqrt(double(c.x)), 1.0, 3.1e-5);
        // The reciprocal gets twice the room of the inverse root: about 2^-14 against 2^-15.
        EXPECT_NEAR(Math_RcpEstimate3DNow(c.x) * double(c.x), 1.0, 6.2e-5);
    }
    // Saturation where the hardware has no infinity; the sign follows the input.
    EXPECT_EQ(Math_RSqrtEstimate3DNow(0.0f), FLT_MAX);
    EXPECT_EQ(Math_RSqrtEstimate3DNow(-0.0f), -FLT_MAX);
    EXPECT_EQ(Math_RcpEstimate3DNow(1e-40f), FLT_MAX);  // denormal treated as zero
    // A finite FLT_MAX keeps x times the estimate at 0 here; with infinity, 0 times it would be
    // NaN.
    EXPECT_EQ(Math_Sqrt3DNow(0.0f), 0.0f);
    EXPECT_EQ(Math_RcpEstimate3DNow(-4.0f), -0.25f);
}

TEST(FastMathBits, Normalisers) {
    Vector v(3, 4, 12);
    // The true length is 13, or 0x41500000. The expected bits lie 286 units of 2^-20 below it,
    // about 12.99973, a relative error near 2.1e-5 and so inside the 3.1e-5 of the precision
    // table.
    EXPECT_EQ(Bits(Vector_NormalizeReturnLength3DNow(v)), 0x414FFEE2u);
    EXPECT_EQ(Bits(v.x), 0x3E6C4D80u);
    EXPECT_EQ(Bits(v.y), 0x3E9D8900u);
    EXPECT_EQ(Bits(v.z), 0x3F6C4D80u);
    EXPECT_EQ(Bits(Vector_InvLengthSquaredClamped3DNow(Vector(3, 4, 12))), 0x3BC1E400u);

    // The same vector through the default routine: the length is exact, and the components differ
    // from the 3DNow ones in their low bits.
    Vector d(3, 4, 12);
    EXPECT_EQ(Vector_NormalizeReturnLength(d), 13.0f);
    EXPECT_EQ(Bits(d.x), 0x3E6C4EC6u);
    EXPECT_EQ(Bits(d.y), 0x3E9D89D9u);
    EXPECT_EQ(Bits(d.z), 0x3F6C4EC6u);

    // Here the length, the root of about 53.000001, is not exact, so the rounding of the root is
    // pinned as well, along with a negative component.
    Vector e(1e-3f, 2, -7);
    EXPECT_EQ(Bits(Vector_NormalizeReturnLength(e)), 0x40E8F6A9u);
    EXPECT_EQ(Bits(e.x), 0x39100872u);
    EXPECT_EQ(Bits(e.y), 0x3E8CA83Fu);
    EXPECT_EQ(Bits(e.z), 0xBF76266Eu);
}

TEST(FastMath, ThreeDNowNormaliserLeavesTheZeroVector) {
    Vector v(0.0f, -0.0f, 0.0f);
    EXPECT_EQ(Bits(Vector_NormalizeReturnLength3DNow(v)), 0u);
    EXPECT_EQ(Bits(v.y), 0x80000000u);  // untouched, sign and all
    Vector w(0, 0, 0);
    Vector_NormalizeFast3DNow(w);
    EXPECT_EQ(w, Vector(0, 0, 0));
    // Too small to square: no NaN, no infinity.
    Vector tiny(1e-30f, 0, 0);
    // 1e-30 squared is 1e-60, far below the smallest float of about 1.4e-45, so the squared length
    // becomes 0 though x is not. Only a finite result is asked for, not unit length.
    Vector_NormalizeReturnLength3DNow(tiny);
    EXPECT_TRUE(std::isfinite(tiny.x));
}

TEST(FastMath, SSEInverseSquareRootKeepsZeroAndInfinity) {
    // Refining an estimate by multiplying it with x meets 0 times infinity at both of these ends,
    // which is NaN, so the two are pinned apart from ordinary inputs.
    EXPECT_TRUE(std::isinf(Math_InvSqrtSSE(0.0f)));
    EXPECT_EQ(Math_InvSqrtSSE(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_NEAR(Math_InvSqrtSSE(4.0f), 0.5f, 1e-7f);
}

// ---- Tables ----------------------------------------------------------------

TEST(MathTables, SineTable) {
    // One turn is 256 entries, so 64 is a quarter turn. Entry 128 is only near 0, because pi has
    // no exact floating-point value.
    EXPECT_EQ(g_SineTable[0], 0.0f);
    EXPECT_EQ(g_SineTable[64], 1.0f);
    EXPECT_NEAR(g_SineTable[128], 0.0f, 1e-7f);
    EXPECT_EQ(g_SineTable[192], -1.0f);
    EXPECT_EQ(Bits(g_SineTable[1]), 0x3CC90AB0u);
    EXPECT_EQ(Bits(g_SineTable[37]), 0x3F49D112u);
    EXPECT_EQ(Bits(g_SineTable[200]), 0xBF7B14BEu);
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(g_SineTable[i], std::sin(i * 2.0 * M_PI / 256.0), 1e-7) << i;
}

TEST(MathTables, LinearToScreenForTextureGamma22) {
    // Entry i is 255 * (i / 1023)^(1 / 2.2), truncated: entry 1 comes to about 10.9 and is stored
    // as 10.
    const struct {
        int index, value;
    } entries[] = {{0, 0}, {1, 10}, {2, 14}, {10, 31}, {100, 88}, {512, 186}, {1000, 252}, {1023, 255}};
    for (const auto& e : entries) EXPECT_EQ(g_LinearToScreenTable[e.index], e.value) << e.index;
    for (int i = 1; i < 1024; ++i) EXPECT_GE(g_LinearToScreenTable[i], g_LinearToScreenTable[i - 1]) << i;
}

// The fixture is used for its TearDown: the last call below leaves a first argument of 1.0 in
// force, which later tests must not inherit.
TEST_F(ForgedCpu, OnlyTheTextureGammaShapesTheScreenTable) {
    Math_Init(1.0f, 1.0f, 0.5f, 1, true, true, true, true);
    // With a texture gamma of 1 the curve is a straight line, and integer division truncates as
    // the table does: entry 512 is 127.
    for (int i = 0; i < 1024; ++i) EXPECT_EQ(g_LinearToScreenTable[i], i * 255 / 1023) << i;
    int32_t first[1024];
    // The second argument stays at 2.2 in this call and the next while the first, third, fourth
    // and the permissions change, so equal tables show that none of those has a part in it.
    Math_Init(3.0f, 2.2f, 0.5f, 4, false, false, false, false);
    std::memcpy(first, g_LinearToScreenTable, sizeof(first));
    Math_Init(1.0f, 2.2f, 0.0f, 2, true, true, true, true);
    EXPECT_EQ(std::memcmp(first, g_LinearToScreenTable, sizeof(first)), 0);
}

TEST(MathTables, LinearToScreenByte) {
    // Built inside the test because one row reads g_LinearToScreenTable, which must already be
    // filled. 0.5 * 1023 is 511.5 and truncates to entry 511. Values such as 1e30 have to be
    // limited before the conversion to an integer, which could not hold them.
    const struct {
        float x;
        int expected;
    } cases[] = {
        {-0.5f, 0},
        {0.0f, 0},
        {1.0f / 1023.0f * 1.5f, 10},  // entry 1
        {0.5f, g_LinearToScreenTable[511]},
        {1.0f, 255},
        {2.0f, 255},
        {1e30f, 255},
        {-1e30f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Gamma_LinearToScreenByte(c.x), c.expected) << c.x;
}

TEST(MathTables, ExponentTable) {
    // Entry i is 2^(i - 128) / 255, the index being a signed exponent plus 128: entry 128 is 1/255
    // and entry 135 is 128/255.
    const struct {
        int index;
        uint32_t bits;
    } entries[] = {{0, 0x00002020u},   {1, 0x00004040u},   {120, 0x37808081u},
                   {128, 0x3B808081u}, {135, 0x3F008081u}, {255, 0x7B008081u}};
    for (const auto& e : entries) EXPECT_EQ(Bits(g_ExponentTable[e.index]), e.bits) << e.index;
    // Entries below 10 are denormal and keep fewer bits.
    for (int i = 10; i < 256; ++i)
        EXPECT_NEAR(g_ExponentTable[i] * 255.0 / std::ldexp(1.0, i - 128), 1.0, 1e-6) << i;
}

TEST(MathTables, PackedColourToVector) {
    Vector v;
    // Each channel becomes its byte times 2 to the exponent: 255 / 256 is 0.99609375 and 128 / 256
    // is 0.5.
    ColorRGBExp_ToVector(ColorRGBExp32{255, 128, 0, -8}, v);
    EXPECT_NEAR(v.x, 0.99609375f, 1e-7f);
    EXPECT_NEAR(v.y, 0.5f, 1e-7f);
    EXPECT_EQ(v.z, 0.0f);
    ColorRGBExp_ToVector(ColorRGBExp32{1, 2, 3, 4}, v);
    EXPECT_NEAR(v.x, 16.0f, 1e-5f);
    EXPECT_NEAR(v.y, 32.0f, 1e-5f);
    EXPECT_NEAR(v.z, 48.0f, 1e-5f);
    // The lowest exponent uses a denormal table entry. Flushing it to zero would make the result
    // 0, which the first check catches; the true value is about 7.5e-37.
    ColorRGBExp_ToVector(ColorRGBExp32{255, 255, 255, -128}, v);
    EXPECT_GT(v.x, 0.0f);
    EXPECT_NEAR(v.x, std::ldexp(255.0, -128), 1e-40);
}

TEST(MathTables, GammaFromLinear) {
    // The ends must be exact, so that black and full white survive the conversion; the middle
    // follows the exponent 1 / 2.2 set at start-up.
    EXPECT_EQ(Gamma_FromLinear(0.0f), 0.0f);
    EXPECT_EQ(Gamma_FromLinear(1.0f), 1.0f);
    EXPECT_NEAR(Gamma_FromLinear(0.5f), std::pow(0.5, 1.0 / 2.2), 1e-6);
}

}  // namespace
