/*
 * Provides square root, normalising and sine/cosine routines in default, 3DNow, SSE and SSE2
 * forms, reached through the function table g_FastMath. The table starts with the default
 * routines, so it works before Math_Init, which then picks replacements by the caller's flags and
 * the processor's capabilities and builds the math and gamma tables. The 3DNow forms use ordinary
 * arithmetic and cut the result to the precision of the estimate instructions. The SSE and SSE2
 * sine and cosine share one reduction to quarter turns and one polynomial, and differ in how they
 * make the signs.
 */
#include "math/fastmath.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "plinth/cpu.h"

// Filled by position, so the order must follow the members of FastMathRoutines: Sqrt, InvSqrt,
// InvSqrtFast, Normalize, NormalizeFast, InvLengthSquared, SineCosine, Cos.
FastMathRoutines g_FastMath = {
    &Math_Sqrt,
    &Math_InvSqrt,
    &Math_InvSqrt,
    &Vector_NormalizeReturnLength,
    &Vector_NormalizeFast,
    &Vector_InvLengthSquaredClamped,
    &FpuSinCos,
    &FpuCos,
};

namespace {

inline float LengthSquared(const Vector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Copying the bytes avoids the undefined behaviour of reading a float through an integer pointer.
inline uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

inline float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

// The 3DNow estimate instructions work on the magnitude, give the result the
// source's sign, treat denormals as zero and saturate instead of overflowing.
// `keptBits` is the number of mantissa bits the estimate is good for.
float Estimate3DNow(float x, double exact, int keptBits) {
    if (std::isnan(x)) return x;
    const bool negative = std::signbit(x);
    // Zero lands here too, so its estimate is a finite FLT_MAX instead of infinity; that lets
    // Math_Sqrt3DNow(0) come out as 0 * FLT_MAX = 0.
    if (std::fabs(x) < FLT_MIN) return negative ? -FLT_MAX : FLT_MAX;
    float r = static_cast<float>(exact);
    if (r != 0.0f && std::fabs(r) < FLT_MIN) r = 0.0f;  // no denormal results either
    // With 15 kept bits the mask is (1 << 8) - 1 = 0xFF, clearing the low 8 of the 23 mantissa
    // bits. This truncates, so the magnitude never rises: 0.2 becomes about 0.199997.
    const uint32_t dropped = (1u << (23 - keptBits)) - 1u;
    r = BitsFloat(FloatBits(r) & ~dropped);
    return negative ? -r : r;
}

}  // namespace

// ---- Default routines --------------------------------------------------

float Math_Sqrt(float x) { return std::sqrt(x); }

float Math_InvSqrt(float x) { return 1.0f / std::sqrt(x); }

float Vector_NormalizeReturnLength(Vector& v) { return Vector_NormalizeInline(v); }

void Vector_NormalizeFast(Vector& v) { Vector_NormalizeReturnLength(v); }

// Squared lengths below 1 count as 1, so the result never exceeds 1 and a zero vector gives 1
// without dividing by zero; (0, 3, 4) gives 1/25 = 0.04.
float Vector_InvLengthSquaredClamped(const Vector& v) {
    const float lengthSq = LengthSquared(v);
    return 1.0f / (lengthSq < 1.0f ? 1.0f : lengthSq);
}

void FpuSinCos(float radians, float& sinOut, float& cosOut) {
    sinOut = static_cast<float>(std::sin(static_cast<double>(radians)));
    cosOut = static_cast<float>(std::cos(static_cast<double>(radians)));
}

float FpuCos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }

// ---- 3DNow routines ----------------------------------------------------

float Math_RSqrtEstimate3DNow(float x) {
    return Estimate3DNow(x, 1.0 / std::sqrt(std::fabs(static_cast<double>(x))), 15);
}

float Math_RcpEstimate3DNow(float x) { return Estimate3DNow(x, 1.0 / std::fabs(static_cast<double>(x)), 14); }

float Math_Sqrt3DNow(float x) { return x * Math_RSqrtEstimate3DNow(x); }

float Math_InvSqrt3DNow(float x) { return 1.0f / Math_Sqrt3DNow(x); }

float Vector_NormalizeReturnLength3DNow(Vector& v) {
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return 0.0f;
    const float lengthSq = LengthSquared(v);
    const float r = Math_RSqrtEstimate3DNow(lengthSq);
    v.x *= r;
    v.y *= r;
    v.z *= r;
    // Squared length times inverse length is the length, so no second root is needed. For (3, 0,
    // 4) this is 25 * 0.199997, or about 4.9999.
    return lengthSq * r;
}

void Vector_NormalizeFast3DNow(Vector& v) { Vector_NormalizeReturnLength3DNow(v); }

float Vector_InvLengthSquaredClamped3DNow(const Vector& v) {
    const float lengthSq = LengthSquared(v);
    return Math_RcpEstimate3DNow(lengthSq < 1.0f ? 1.0f : lengthSq);
}

// ---- SSE routines ------------------------------------------------------

float Math_SqrtSSE(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }

float Math_InvSqrtFastSSE(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }

float Math_InvSqrtSSE(float x) {
    const float r = Math_InvSqrtFastSSE(x);
    // The Newton step turns the exact answers for 0 and infinity (infinity
    // and 0) into NaN; keep the estimate there.
    if (std::isinf(r) || r == 0.0f) return r;
    // One Newton step roughly doubles the correct digits of the estimate: for x = 4 and r = 0.4999
    // it gives 0.2499500 * 2.0004 = 0.49999997.
    return 0.5f * r * (3.0f - x * r * r);
}

void Vector_NormalizeFastSSE(Vector& v) {
    // For a squared length of exactly 0 the inverse root would be infinity, and 0 times infinity
    // would turn the components into NaN; the added epsilon prevents that.
    const float inv = Math_InvSqrtSSE(LengthSquared(v) + MATH_NORMALIZE_EPSILON);
    v.x *= inv;
    v.y *= inv;
    v.z *= inv;
}

float Vector_InvLengthSquaredClampedSSE(const Vector& v) {
    const __m128 lengthSq = _mm_set_ss(LengthSquared(v));
    // The operand order matters for NaN: maxss returns its second operand then, so a NaN length
    // counts as 1, whereas the default routine passes the NaN on.
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_max_ss(lengthSq, _mm_set_ss(1.0f))));
}

namespace {

constexpr float kTwoOverPi = 0.63661975f;
constexpr float kHalfPi = 1.5707964f;

// sin(pi/2 * u) / u for z = u^2 on [0, 1].
inline float SinQuadrantPoly(float z) {
    // Valid only for u from 0 to 1. At z = 1 the sum is about 0.99984, so the peaks of sine and
    // cosine fall slightly short of 1.
    return ((-0.004681754f * z + 0.079692625f) * z - 0.6459641f) * z + 1.5707964f;
}

// Reduction of a non-negative argument t (quarter turns): the quadrant index
// truncated as the processor truncates (out-of-range gives 0x80000000), and the
// fraction capped at 1 (a NaN fraction becomes 1, as minss returns its second
// operand then).
struct Quadrant {
    int32_t index;
    float fraction;
};

// For t = 2.5 the index is 2 and the fraction 0.5. When t is too large for an int32, the index
// converts back to -2147483648, the difference is huge and the cap makes it 1, so the polynomial
// still gets an argument in its range.
inline Quadrant ReduceQuarterTurns(__m128 t) {
    Quadrant q;
    q.index = _mm_cvttss_si32(t);
    const __m128 whole = _mm_cvtsi32_ss(_mm_setzero_ps(), q.index);
    q.fraction = _mm_cvtss_f32(_mm_min_ss(_mm_sub_ss(t, whole), _mm_set_ss(1.0f)));
    return q;
}

const uint32_t s_SignFlipTable[2] = {0u, 0x80000000u};

inline __m128 SignFromTable(uint32_t bit) {
    return _mm_load_ss(reinterpret_cast<const float*>(&s_SignFlipTable[bit & 1u]));
}

// Bit 1 of i moved to the sign position with integer vector instructions.
inline __m128 SignFromQuadrantBit(int32_t i) {
    return _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_cvtsi32_si128(i), _mm_cvtsi32_si128(2)), 30));
}

inline __m128 AbsSS(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }

// Yields polynomial arguments, not the sine and cosine themselves. Sine rises through even
// quadrants and falls through odd ones, so odd ones use 1 - fraction; cosine mirrors this. Signs
// are left to the callers.
inline void QuadrantSinCos(const Quadrant& q, float& s, float& c) {
    if ((q.index & 1) == 0) {
        s = q.fraction;
        c = 1.0f - q.fraction;
    } else {
        s = 1.0f - q.fraction;
        c = q.fraction;
    }
}

inline float Flip(float value, __m128 sign) { return _mm_cvtss_f32(_mm_xor_ps(_mm_set_ss(value), sign)); }

}  // namespace

void Math_SinCosSSE(float radians, float& sinOut, float& cosOut) {
    const __m128 x = _mm_set_ss(radians);
    const __m128 t = _mm_mul_ss(AbsSS(x), _mm_set_ss(kTwoOverPi));
    const Quadrant q = ReduceQuarterTurns(t);
    float s, c;
    QuadrantSinCos(q, s, c);
    // Takes the sign bit itself, so -0.0 counts as negative and keeps its sign in the sine.
    const uint32_t negative = static_cast<uint32_t>(_mm_movemask_ps(x)) & 1u;
    __m128 sinSign = _mm_xor_ps(SignFromTable(negative), SignFromTable(static_cast<uint32_t>(q.index) >> 1));
    // Sine is negative in quadrants 2 and 3, which is bit 1 of the index; cosine in 1 and 2, which
    // is bit 1 of index + 1. For 4 radians t is about 2.546 and the index 2, so both are flipped,
    // giving about -0.757 and -0.654.
    __m128 cosSign = SignFromTable(static_cast<uint32_t>(q.index + 1) >> 1);
    sinOut = Flip(s * SinQuadrantPoly(s * s), sinSign);
    cosOut = Flip(c * SinQuadrantPoly(c * c), cosSign);
}

// Uses cos(x) = sin(|x| + pi/2), so the input's sign is irrelevant and one polynomial is enough.
// For 1 radian t is about 1.637, the index 1 and s about 0.363, which gives 0.540.
float Math_CosSSE(float radians) {
    const __m128 t =
        _mm_mul_ss(_mm_add_ss(AbsSS(_mm_set_ss(radians)), _mm_set_ss(kHalfPi)), _mm_set_ss(kTwoOverPi));
    const Quadrant q = ReduceQuarterTurns(t);
    float s, c;
    QuadrantSinCos(q, s, c);
    return Flip(s * SinQuadrantPoly(s * s), SignFromTable(static_cast<uint32_t>(q.index) >> 1));
}

void Math_SinCosSSE2(float radians, float& sinOut, float& cosOut) {
    const __m128 x = _mm_set_ss(radians);
    // The input's sign stays a bit mask and is combined by xor with the quadrant's sign, so no
    // table is read.
    const __m128 signOfX = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u))));
    const __m128 t = _mm_mul_ss(AbsSS(x), _mm_set_ss(kTwoOverPi));
    const Quadrant q = ReduceQuarterTurns(t);
    float s, c;
    QuadrantSinCos(q, s, c);
    sinOut = Flip(s * SinQuadrantPoly(s * s), _mm_xor_ps(signOfX, SignFromQuadrantBit(q.index)));
    cosOut = Flip(c * SinQuadrantPoly(c * c),
                  SignFromQuadrantBit(static_cast<int32_t>(static_cast<uint32_t>(q.index) + 1u)));
}

float Math_CosSSE2(float radians) {
    const __m128 t =
        _mm_mul_ss(_mm_add_ss(AbsSS(_mm_set_ss(radians)), _mm_set_ss(kHalfPi)), _mm_set_ss(kTwoOverPi));
    const Quadrant q = ReduceQuarterTurns(t);
    float s, c;
    QuadrantSinCos(q, s, c);
    return Flip(s * SinQuadrantPoly(s * s), SignFromQuadrantBit(q.index));
}

// ---- Selection ---------------------------------------------------------

namespace {

void SelectRoutines(bool allow3DNow, bool allowSSE, bool allowSSE2) {
    const uint8_t caps = GetCPUInformation().m_Capabilities;

    // Starting from the defaults lets a repeated Math_Init with fewer flags drop routines chosen
    // earlier.
    g_FastMath.Sqrt = &Math_Sqrt;
    g_FastMath.InvSqrt = &Math_InvSqrt;
    g_FastMath.InvSqrtFast = &Math_InvSqrt;
    g_FastMath.Normalize = &Vector_NormalizeReturnLength;
    g_FastMath.NormalizeFast = &Vector_NormalizeFast;
    g_FastMath.InvLengthSquared = &Vector_InvLengthSquaredClamped;
    g_FastMath.SineCosine = &FpuSinCos;
    g_FastMath.Cos = &FpuCos;

    if (allow3DNow && (caps & CPU_CAP_3DNOW)) {
        g_FastMath.Sqrt = &Math_Sqrt3DNow;
        g_FastMath.InvSqrt = &Math_InvSqrt3DNow;
        g_FastMath.InvSqrtFast = &Math_InvSqrt3DNow;
        g_FastMath.Normalize = &Vector_NormalizeReturnLength3DNow;
        g_FastMath.NormalizeFast = &Vector_NormalizeFast3DNow;
        g_FastMath.InvLengthSquared = &Vector_InvLengthSquaredClamped3DNow;
    }
    // Runs after the 3DNow choice and overwrites all six of its entries, so SSE wins where both
    // are allowed and present.
    if (allowSSE && (caps & CPU_CAP_SSE)) {
        g_FastMath.Sqrt = &Math_SqrtSSE;
        g_FastMath.InvSqrt = &Math_InvSqrtSSE;
        g_FastMath.InvSqrtFast = &Math_InvSqrtFastSSE;
        // The exact normaliser is kept: its length is returned to callers.
        g_FastMath.Normalize = &Vector_NormalizeReturnLength;
        g_FastMath.NormalizeFast = &Vector_NormalizeFastSSE;
        g_FastMath.InvLengthSquared = &Vector_InvLengthSquaredClampedSSE;
        g_FastMath.SineCosine = &Math_SinCosSSE;
        g_FastMath.Cos = &Math_CosSSE;
    }
    // Tested apart from allowSSE: with only allowSSE2 set, sine and cosine change while the roots
    // keep their earlier choice.
    if (allowSSE2 && (caps & CPU_CAP_SSE2)) {
        g_FastMath.SineCosine = &Math_SinCosSSE2;
        g_FastMath.Cos = &Math_CosSSE2;
    }
}

}  // namespace

void Math_Init(float gamma, float textureGamma, float brightness, int overbright, bool allow3DNow,
               bool allowSSE, bool allowSSE2, bool allowMMX) {
    (void)allowMMX;  // nothing of the library uses MMX
    SelectRoutines(allow3DNow, allowSSE, allowSSE2);
    Math_InitTables();
    Gamma_BuildTables(gamma, textureGamma, brightness, overbright);
}
