/*
 * Supplies the out-of-line vector and scalar helpers: lengths, per-component arithmetic, random
 * vectors, remapping and a point transform. Results depend on the arguments alone, except for the
 * random vectors, which advance the CRT_Rand generator by three draws.
 */
#include "math/vector.h"

#include <cmath>

#include "math/crtrand.h"
#include "math/fastmath.h"
#include "math/matrix.h"

float Vector::HorizontalLength() const { return g_FastMath.Sqrt(x * x + y * y); }

float Vector::DistanceFrom(const Vector& other) const {
    const float dx = x - other.x, dy = y - other.y, dz = z - other.z;
    return g_FastMath.Sqrt(dx * dx + dy * dy + dz * dz);
}

void Vector::SetRandom(float minVal, float maxVal) {
    const float range = maxVal - minVal;
    x = minVal + range * static_cast<float>(CRT_Rand()) / 32767.0f;
    y = minVal + range * static_cast<float>(CRT_Rand()) / 32767.0f;
    z = minVal + range * static_cast<float>(CRT_Rand()) / 32767.0f;
}

void Vector_Scale(const Vector& v, float s, Vector& out) {
    out.x = v.x * s;
    out.y = v.y * s;
    out.z = v.z * s;
}

// The output may be a or b, since a component is written only after its own inputs are read. A tie
// or a NaN on either side selects b, here and in Vector_ComponentMax.
void Vector_ComponentMin(const Vector& a, const Vector& b, Vector& out) {
    out.x = a.x < b.x ? a.x : b.x;
    out.y = a.y < b.y ? a.y : b.y;
    out.z = a.z < b.z ? a.z : b.z;
}

void Vector_ComponentMax(const Vector& a, const Vector& b, Vector& out) {
    out.x = a.x > b.x ? a.x : b.x;
    out.y = a.y > b.y ? a.y : b.y;
    out.z = a.z > b.z ? a.z : b.z;
}

float RemapValueClamped(float x, float a, float b, float c, float d) {
    // An empty input range has no inside: a step at b, not a 0/0 NaN.
    if (a == b) return x >= b ? d : c;
    // The input range may run backwards: x = 2.5 from 10..0 gives t = 0.75. Clamping t rather than
    // the result also lets c exceed d.
    float t = (x - a) / (b - a);
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return c + (d - c) * t;
}

Vector RandomVectorInRange(float minVal, float maxVal) {
    Vector v;
    v.SetRandom(minVal, maxVal);
    return v;
}

// The point arrives by value, so out may be the vector it came from. Column 3 is the translation,
// which makes this unsuitable for directions.
void TransformPointByMatrix(const Matrix3x4& m, float x, float y, float z, Vector& out) {
    out.x = x * m[0][0] + y * m[0][1] + z * m[0][2] + m[0][3];
    out.y = x * m[1][0] + y * m[1][1] + z * m[1][2] + m[1][3];
    out.z = x * m[2][0] + y * m[2][1] + z * m[2][2] + m[2][3];
}

Vector ScaleVector(float s, const Vector& v) { return Vector(v.x * s, v.y * s, v.z * s); }

Vector Vector_ComponentProduct(const Vector& a, const Vector& b) {
    return Vector(a.x * b.x, a.y * b.y, a.z * b.z);
}

// t is not limited, so values outside 0..1 extrapolate.
void Vector_Mix(const Vector& a, const Vector& b, float t, Vector& out) {
    out.x = a.x + (b.x - a.x) * t;
    out.y = a.y + (b.y - a.y) * t;
    out.z = a.z + (b.z - a.z) * t;
}

int Vector_MinComponentIndex(const Vector& v) {
    if (v.x < v.y) return v.x < v.z ? 0 : 2;
    return v.y < v.z ? 1 : 2;
}

// For example a = 8, b = 3, c = 2 gives 4. A negative a has no real logarithm and yields NaN.
float PowRatio(float a, float b, float c) {
    const long double exponent =
        std::log(static_cast<long double>(a)) * static_cast<long double>(c) / static_cast<long double>(b);
    return static_cast<float>(std::exp(exponent));
}
