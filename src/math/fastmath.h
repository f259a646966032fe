// The processor-dependent layer of the math library. Square roots,
// reciprocal square roots, normalisation, the clamped inverse squared length
// and sine/cosine are reached only through g_FastMath, which Math_Init fills
// once from the processor's capabilities. The table holds the default
// routines from load time, so calls made before Math_Init work.
#pragma once
#include <cmath>
#include <cstdint>

#include "math/vector.h"

// Float epsilon: added to lengths before dividing so the zero vector stays zero.
constexpr float MATH_NORMALIZE_EPSILON = 1.1920929e-7f;

// The default normalisation, visible to callers whose inner loops need it
// inlined (through the table it is a call); returns the length before.
inline float Vector_NormalizeInline(Vector& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float inv = 1.0f / (length + MATH_NORMALIZE_EPSILON);
    v.x *= inv;
    v.y *= inv;
    v.z *= inv;
    return length;
}
// The same on a copy: the zero vector stays zero, as the epsilon keeps the
// reciprocal finite.
inline Vector Vector_NormalizedPadded(const Vector& v) {
    Vector out = v;
    Vector_NormalizeInline(out);
    return out;
}

struct FastMathRoutines {
    float (*Sqrt)(float x);
    float (*InvSqrt)(float x);
    float (*InvSqrtFast)(float x);
    float (*Normalize)(Vector& v);
    void (*NormalizeFast)(Vector& v);
    float (*InvLengthSquared)(const Vector& v);
    void (*SineCosine)(float radians, float& sinOut, float& cosOut);
    float (*Cos)(float radians);
};

extern FastMathRoutines g_FastMath;

// Default routines: full-precision arithmetic.
float Math_Sqrt(float x);
float Math_InvSqrt(float x);
float Vector_NormalizeReturnLength(Vector& v);
void Vector_NormalizeFast(Vector& v);
float Vector_InvLengthSquaredClamped(const Vector& v);
void FpuSinCos(float radians, float& sinOut, float& cosOut);
float FpuCos(float radians);

// 3DNow routines: the estimate instructions without refinement. Reproduced
// in portable arithmetic: the reciprocal square root estimate keeps 15
// mantissa bits and the reciprocal estimate 14, truncated; zero and
// denormal inputs estimate to the largest float of the input's sign, as the
// hardware saturates instead of producing infinity.
float Math_RSqrtEstimate3DNow(float x);
float Math_RcpEstimate3DNow(float x);
float Math_Sqrt3DNow(float x);
float Math_InvSqrt3DNow(float x);
float Vector_NormalizeReturnLength3DNow(Vector& v);
void Vector_NormalizeFast3DNow(Vector& v);
float Vector_InvLengthSquaredClamped3DNow(const Vector& v);

// SSE routines.
float Math_SqrtSSE(float x);
float Math_InvSqrtSSE(float x);
float Math_InvSqrtFastSSE(float x);
void Vector_NormalizeFastSSE(Vector& v);
float Vector_InvLengthSquaredClampedSSE(const Vector& v);
// Polynomial sine and cosine (maximum error about 1.6e-4 over +-20 radians).
// The SSE2 forms compute the same values with integer masks.
void Math_SinCosSSE(float radians, float& sinOut, float& cosOut);
float Math_CosSSE(float radians);
void Math_SinCosSSE2(float radians, float& sinOut, float& cosOut);
float Math_CosSSE2(float radians);

// Fills g_FastMath from GetCPUInformation() and the permissions, then the
// sine, screen and exponent tables. Called first thing at start-up; calling
// it again redoes the choice (tests forge a processor record this way).
void Math_Init(float gamma, float textureGamma, float brightness, int overbright, bool allow3DNow,
               bool allowSSE, bool allowSSE2, bool allowMMX);
void Math_InitTables();

// One turn is 256 entries.
extern float g_SineTable[256];
// Linear [0, 1] in 1023 steps to a screen byte, shaped by the texture gamma.
extern int32_t g_LinearToScreenTable[1024];
// Entry i is 2^(i - 128) / 255.
extern float g_ExponentTable[256];

void Gamma_BuildTables(float gamma, float textureGamma, float brightness, int overbright);
void ColorRGBExp_BuildTable();
int Gamma_LinearToScreenByte(float x);
float Gamma_FromLinear(float x);

// Packed HDR colour: three unsigned bytes scaled by 2^exponent.
struct ColorRGBExp32 {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    int8_t exponent;
};
static_assert(sizeof(ColorRGBExp32) == 4, "four bytes");

void ColorRGBExp_ToVector(const ColorRGBExp32& packed, Vector& out);
