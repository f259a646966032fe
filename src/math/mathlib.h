// Vector and angle math: the conventions every position, direction and
// orientation in the module is expressed in. Square roots and normalisation
// go through g_FastMath; the sines and cosines of angle conversions are taken
// at full precision. Outputs may alias inputs only where noted.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "math/fastmath.h"
#include "math/vector.h"

constexpr float MATH_DEG_TO_RAD = 0.017453292f;
constexpr float MATH_RAD_TO_DEG = 57.29578f;
constexpr float MATH_PI = 3.14159265f;
constexpr float MATH_TWO_PI = 6.28318531f;
constexpr float MATH_HALF_PI = 1.57079633f;
// What Bounds_Clear leaves: mins above maxs, so the first point sets both.
constexpr float MATH_BOUNDS_EMPTY = 99999.0f;

// True for an infinity or a NaN, read from the bits so that no compiler
// setting can fold the test away.
inline bool IsInfOrNan(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7F800000u) == 0x7F800000u;
}

inline bool Vector_IsFinite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Held to 0..1; NaN passes through.
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Held to 0..1, with NaN (a degenerate range's fraction) as 0.
inline float Clamp01NaNToZero(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v < 1.0f ? v : 1.0f;
}
// Held to 0..1, with NaN and both infinities as 0: a received weight or
// encoded value that is no number at all counts for nothing, rather than
// for the end of the range an infinity points to.
inline float Clamp01NonFiniteToZero(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The three clamps to [lo, hi] differ only in what NaN becomes; each caller
// keeps the rule its results were pinned with. With crossed bounds (lo > hi)
// all three answer one of the bounds for a number.
//
// NaN (a 0 / 0 quotient) gives lo. So does everything not above lo, so the
// answer there is lo to the bit: -0 against a low end of +0 gives +0.
inline float ClampNaNToLow(float v, float lo, float hi) {
    if (!(v > lo)) return lo;
    return v > hi ? hi : v;
}
// NaN passes through, as no comparison holds for it; below lo gives lo first.
inline float ClampNaNPasses(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// NaN gives 0, which need not lie within [lo, hi]: a value that was never a
// number reads as nothing rather than as an end of the range.
inline float ClampNaNToZero(float v, float lo, float hi) {
    if (!(v >= lo)) return std::isnan(v) ? 0.0f : lo;
    return v > hi ? hi : v;
}

// Colours, alphas and particle sizes worked out in floats (often from what a
// server sent) become bytes through these; none wraps or reaches undefined
// conversion. NaN and everything not above 0 give 0, 255 and above (infinity
// too) give 255, and the rest truncates.
inline uint8_t ByteTruncNaNToZero(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}
// A 0..1 fraction scaled to 0..255 and truncated; NaN gives 0, 1 and above 255.
inline uint8_t UnitToByteTruncNaNToZero(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(v * 255.0f);
}
// As UnitToByteTruncNaNToZero, but rounded to the nearest byte: 0.5 / 255
// already gives 1.
inline uint8_t UnitToByteRoundedNaNToZero(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<uint8_t>(scaled + 0.5f);
}
// An integer held to 0..255.
inline uint8_t ClampToByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
// Sums of 32-bit numbers (geometry from files, screen sizes) worked out in
// 64 bits and held to the 32-bit range rather than wrapped.
inline int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}
// -1, 0 or 1: a three-way comparison from a difference.
inline int32_t SignOf(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Axis types below 3 name the axis the normal lies on.
enum PlaneAxisType : uint8_t {
    PLANE_X = 0,
    PLANE_Y = 1,
    PLANE_Z = 2,
    PLANE_ANYX = 3,
};

struct Plane {
    Vector normal;
    float dist = 0.0f;
    uint8_t type = PLANE_ANYX;
    uint8_t signbits = 0;  // bit i set when normal[i] < 0
    uint8_t pad[2] = {0, 0};
};
static_assert(sizeof(Plane) == 20, "planes are packed in frustum arrays");

// Box_PlaneSide results.
enum BoxPlaneSide : int32_t {
    BOX_FRONT = 1,
    BOX_BACK = 2,
    BOX_CROSSING = 3,
};

// `add` added to `angles` component by component.
inline void AddAngles(QAngle& angles, const QAngle& add) {
    angles = QAngle(angles.x + add.x, angles.y + add.y, angles.z + add.z);
}

inline float DotProduct(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Inline: bone solving calls it several times per limb per frame.
inline void Vector_Cross(const Vector& a, const Vector& b, Vector& out) {
    const Vector result(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    out = result;
}
inline Vector CrossProduct(const Vector& a, const Vector& b) {
    Vector out;
    Vector_Cross(a, b, out);
    return out;
}
void Vector_AddScaled(const Vector& a, float s, const Vector& b, Vector& out);

void QAngle_ToForward(const QAngle& angles, Vector& forward);
inline Vector QAngle_Forward(const QAngle& angles) {
    Vector forward;
    QAngle_ToForward(angles, forward);
    return forward;
}
// An angle in degrees taken to 16 bits, as angles travel: 0 .. 360 in steps
// of 360 / 65536, negative angles wrapping round.
inline float AngleMod16(float degrees) {
    return static_cast<float>(static_cast<int32_t>(degrees * 182.04445f) & 0xFFFF) * 0.0054931640625f;
}
// Any of the outputs may be null.
void QAngle_ToBasis(const QAngle& angles, Vector* forward, Vector* right, Vector* up);
// Pitch and yaw in [0, 360); roll 0.
void Vector_ToAngles(const Vector& direction, QAngle& angles);
void Vector_BasisFromForward(const Vector& forward, Vector& right, Vector& up);
// `in` may be `out`.
void Vector_RotateYaw(const Vector& in, float degrees, Vector& out);

void Vector_Clamp(const Vector& mins, const Vector& maxs, const Vector& point, Vector& out);
void Bounds_Clear(Vector& mins, Vector& maxs);
void Bounds_AddPoint(const Vector& point, Vector& mins, Vector& maxs);
int Box_PlaneSide(const Vector& mins, const Vector& maxs, const Plane& plane);
// True when the box lies wholly behind any of the six planes.
bool Frustum_CullBox(const Vector& mins, const Vector& maxs, const Plane* planes);

float Line_ProjectParameter(const Vector& point, const Vector& a, const Vector& b, Vector& dirOut);
void Line_ClosestPoint(const Vector& point, const Vector& a, const Vector& b, Vector& closest,
                       float* tOut = nullptr);
void Segment_ClosestPoint(const Vector& point, const Vector& a, const Vector& b, Vector& closest,
                          float* tOut = nullptr);
float Segment_Distance(const Vector& point, const Vector& a, const Vector& b, float* tOut = nullptr);
float Segment_DistanceSquared(const Vector& point, const Vector& a, const Vector& b, float* tOut = nullptr);

float Value_Approach(float target, float value, float speed);
float Angle_Difference(float a, float b);
float Angle_WrapDelta(float a, float b);
float Angle_Normalize(float angle);

// Full-precision sine and cosine of an angle in radians, rounded to float.
void Math_SinCosExact(float radians, float& sinOut, float& cosOut);

// Full and horizontal (x, y) length of a vector.
float Vector_Length(const Vector& v);
// The length at full precision, where Vector_Length takes the fast square root.
inline float Vector_LengthExact(const Vector& v) { return std::sqrt(DotProduct(v, v)); }
float Vector_Length2D(const Vector& v);
// `v` made unit length by its Vector_Length, two ways: dividing each
// component by the length rounds once, multiplying by the length's
// reciprocal rounds twice, so the two can differ in the last bit and a
// caller whose results are pinned keeps the one it was written with. A vector
// whose length is not above 0 (zero, or NaN components) comes back as it is.
Vector Vector_NormalizedByDivision(const Vector& v);
Vector Vector_NormalizedByReciprocal(const Vector& v);
// As Vector_NormalizedByReciprocal, but a vector with NaN components comes
// back as the zero vector, not as it is: for a direction a point is moved
// along, where NaN would spread into the point and zero leaves it in place.
Vector Vector_NormalizedOrZero(const Vector& v);
// 0 when the value lies between a and b, in either order; otherwise how far
// it lies from the nearer of the two.
float DistanceOutsideRange(float value, float a, float b);
