/*
 * Composes, scales and blends rotations held as quaternions, and converts them to and from
 * matrices, axis-angle pairs and Euler angles. Since q and -q are one rotation, the plain blends
 * first align the second input with the first and then call their unaligned counterparts, which
 * take the signs as given. Conversion to Euler angles goes through a matrix, while conversion from
 * them is direct. The formulas assume unit quaternions, and results are built in locals where an
 * output may also be an input.
 */
#include <cmath>

#include "math/matrix.h"

namespace {

inline float SinExact(double radians) { return static_cast<float>(std::sin(radians)); }

}  // namespace

float Quaternion_Dot(const Quaternion& p, const Quaternion& q) {
    return p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w;
}

float Quaternion_Normalize(Quaternion& q) {
    const float lengthSq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (lengthSq == 0.0f) return 0.0f;
    // The ordinary square root, not the processor-chosen one: blended bone
    // rotations must come out the same on every processor.
    const float length = std::sqrt(lengthSq);
    const float inv = 1.0f / length;
    q.x *= inv;
    q.y *= inv;
    q.z *= inv;
    q.w *= inv;
    return length;
}

// The squared distances differ by a - b = -4 * dot(p, q), so q is negated exactly when the dot
// product is negative, rounding aside. A tie keeps q.
void Quaternion_Align(const Quaternion& p, const Quaternion& q, Quaternion& out) {
    float a = 0.0f, b = 0.0f;
    for (int i = 0; i < 4; ++i) {
        a += (p[i] - q[i]) * (p[i] - q[i]);
        b += (p[i] + q[i]) * (p[i] + q[i]);
    }
    if (a > b) {
        out = Quaternion(-q.x, -q.y, -q.z, -q.w);
    } else if (&out != &q) {
        out = q;
    }
}

// Aligning q first can flip the sign of the whole product, which leaves the rotation unchanged but
// matters to code that compares components. The locals a and b allow `out` to be either input.
void Quaternion_Multiply(const Quaternion& p, const Quaternion& q, Quaternion& out) {
    const Quaternion a = p;
    Quaternion b;
    Quaternion_Align(a, q, b);
    out.x = a.x * b.w + a.y * b.z - a.z * b.y + a.w * b.x;
    out.y = -a.x * b.z + a.y * b.w + a.z * b.x + a.w * b.y;
    out.z = a.x * b.y - a.y * b.x + a.z * b.w + a.w * b.z;
    out.w = -a.x * b.x - a.y * b.y - a.z * b.z + a.w * b.w;
}

// The vector part's length is the sine of the half angle, so asin, a multiply by t and sin give
// the new length. A 90 degree turn about z has z = 0.7071; t = 0.5 takes the half angle from 45 to
// 22.5 degrees, giving z = 0.3827 and w = 0.9239.
void Quaternion_Scale(const Quaternion& p, float t, Quaternion& out) {
    const float r = g_FastMath.Sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // Rounding can push the length just past 1, where asin would return NaN.
    const float s = r < 1.0f ? r : 1.0f;
    const float scaledSin = SinExact(std::asin(static_cast<double>(s)) * static_cast<double>(t));
    // The epsilon keeps the identity, whose vector part is zero, from dividing by zero.
    const float k = scaledSin / (s + MATH_NORMALIZE_EPSILON);
    const float cosSq = 1.0f - scaledSin * scaledSin;
    float w = g_FastMath.Sqrt(cosSq > 0.0f ? cosSq : 0.0f);
    // The square root loses the sign of w. Restoring it keeps the result on p's side of the
    // sphere; with the wrong sign the turn would be reversed.
    if (p.w < 0.0f) w = -w;
    out = Quaternion(p.x * k, p.y * k, p.z * k, w);
}

void Quaternion_SlerpUnaligned(const Quaternion& p, const Quaternion& q, float t, Quaternion& out) {
    const float cosom = Quaternion_Dot(p, q);
    Quaternion result;
    if (1.0f + cosom > 0.000001f) {
        float sp, sq;
        // This test also catches a dot product rounded above 1, so acos below stays within its
        // domain.
        if (1.0f - cosom > 0.000001f) {
            // For perpendicular inputs omega is 90 degrees, and t = 0.5 gives both weights 0.7071,
            // so the result keeps unit length.
            const float omega = static_cast<float>(std::acos(static_cast<double>(cosom)));
            const float inv = 1.0f / SinExact(omega);
            sp = SinExact((1.0f - t) * omega) * inv;
            sq = SinExact(t * omega) * inv;
        } else {
            // Nearly equal: the sines vanish, the straight line is as good.
            sp = 1.0f - t;
            sq = t;
        }
        for (int i = 0; i < 4; ++i) result[i] = sp * p[i] + sq * q[i];
    } else {
        // Opposite: the great circle is undefined, so turn through a
        // quaternion perpendicular to both. All four components are blended,
        // so the path starts at p and stays on the unit sphere.
        const Quaternion perpendicular(-q.y, q.x, -q.w, q.z);
        const float sp = SinExact((1.0f - t) * (MATH_PI * 0.5f));
        const float sq = SinExact(t * (MATH_PI * 0.5f));
        for (int i = 0; i < 4; ++i) result[i] = sp * p[i] + sq * perpendicular[i];
    }
    out = result;
}

// Alignment makes the dot product non-negative, so unit inputs take the shorter arc and do not
// reach the opposite case.
void Quaternion_Slerp(const Quaternion& p, const Quaternion& q, float t, Quaternion& out) {
    Quaternion aligned;
    Quaternion_Align(p, q, aligned);
    Quaternion_SlerpUnaligned(p, aligned, t, out);
}

// A straight-line blend pulled back to unit length: cheaper than slerp, but the turn rate varies
// with t. If q is -p, t = 0.5 cancels to zero and Quaternion_Normalize leaves it zero;
// Quaternion_Blend avoids this by aligning.
void Quaternion_BlendUnaligned(const Quaternion& p, const Quaternion& q, float t, Quaternion& out) {
    const float sp = 1.0f - t;
    Quaternion result;
    for (int i = 0; i < 4; ++i) result[i] = sp * p[i] + t * q[i];
    Quaternion_Normalize(result);
    out = result;
}

void Quaternion_Blend(const Quaternion& p, const Quaternion& q, float t, Quaternion& out) {
    Quaternion aligned;
    Quaternion_Align(p, q, aligned);
    Quaternion_BlendUnaligned(p, aligned, t, out);
}

void Quaternion_BlendTowardIdentity(const Quaternion& p, float t, Quaternion& out) {
    const float sp = 1.0f - t;
    Quaternion result(p.x * sp, p.y * sp, p.z * sp, 0.0f);
    // Toward the identity on p's side of the sphere.
    result.w = p.w < 0.0f ? p.w * sp - t : p.w * sp + t;
    Quaternion_Normalize(result);
    out = result;
}

// Expects a unit quaternion; other lengths bring scale or skew into the matrix. For z = w =
// 0.7071, column 0 comes out as (0, 1, 0), a 90 degree turn about z.
void Quaternion_ToMatrix3x4(const Quaternion& q, Matrix3x4& m) {
    m[0][0] = 1.0f - 2.0f * q.y * q.y - 2.0f * q.z * q.z;
    m[1][0] = 2.0f * (q.x * q.y + q.w * q.z);
    m[2][0] = 2.0f * (q.x * q.z - q.w * q.y);
    m[0][1] = 2.0f * (q.x * q.y - q.w * q.z);
    m[1][1] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.z * q.z;
    m[2][1] = 2.0f * (q.y * q.z + q.w * q.x);
    m[0][2] = 2.0f * (q.x * q.z + q.w * q.y);
    m[1][2] = 2.0f * (q.y * q.z - q.w * q.x);
    m[2][2] = 1.0f - 2.0f * q.x * q.x - 2.0f * q.y * q.y;
}

void Quaternion_ToMatrix3x4WithOrigin(const Quaternion& q, const Vector& origin, Matrix3x4& m) {
    Quaternion_ToMatrix3x4(q, m);
    Matrix3x4_SetColumn(origin, 3, m);
}

void Matrix3x4_ToQuaternionAndOrigin(const Matrix3x4& m, Quaternion& q, Vector& origin) {
    // For a rotation this is 4 * w * w, so the first branch is taken when |w| exceeds one half.
    // Otherwise x, y and z share at least 3/4 of the squared length, and the largest of them is at
    // least one half in magnitude.
    const float trace = m[0][0] + m[1][1] + m[2][2] + 1.0f;
    Quaternion r;
    // Build from the largest of w, x, y, z so the divisor of the
    // normalisation is never near zero.
    if (trace > 1.0000001f) {
        // Each candidate is the quaternion times four times its chosen component, a factor that
        // normalising removes. The chosen component comes out positive, so w may be negative in
        // the other branches.
        r = Quaternion(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1], trace);
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        r = Quaternion(m[0][0] + 1.0f - m[1][1] - m[2][2], m[1][0] + m[0][1], m[2][0] + m[0][2],
                       m[2][1] - m[1][2]);
    } else if (m[1][1] > m[2][2]) {
        r = Quaternion(m[1][0] + m[0][1], m[1][1] + 1.0f - m[0][0] - m[2][2], m[2][1] + m[1][2],
                       m[0][2] - m[2][0]);
    } else {
        r = Quaternion(m[2][0] + m[0][2], m[2][1] + m[1][2], m[2][2] + 1.0f - m[0][0] - m[1][1],
                       m[1][0] - m[0][1]);
    }
    Quaternion_Normalize(r);
    origin = Vector(m[0][3], m[1][3], m[2][3]);
    q = r;
}

void Quaternion_FromAxisAngle(const Vector& axis, float degrees, Quaternion& q) {
    const float half = degrees * MATH_DEG_TO_RAD * 0.5f;
    float s, c;
    Math_SinCosExact(half, s, c);
    q = Quaternion(axis.x * s, axis.y * s, axis.z * s, c);
}

void Quaternion_ToAxisAngle(const Quaternion& q, Vector& axis, float& degrees) {
    // A normalised quaternion may carry w a hair beyond 1; acos would give NaN.
    const double w = q.w > 1.0f ? 1.0 : (q.w < -1.0f ? -1.0 : static_cast<double>(q.w));
    float angle = static_cast<float>(2.0 * std::acos(w) * static_cast<double>(MATH_RAD_TO_DEG));
    // Brings 0..360 down to at most 180 while the axis stays as stored: w = -0.5 gives 240,
    // returned as -120 about the same axis.
    if (angle > 180.0f) angle -= 360.0f;
    Vector v(q.x, q.y, q.z);
    g_FastMath.Normalize(v);
    axis = v;
    degrees = angle;
}

// Expands the product of the z, y and x half-angle quaternions, so the x turn is applied first and
// the z turn last.
void Quaternion_FromEulerRadians(const EulerRadians& radians, Quaternion& q) {
    float sr, cr, sp, cp, sy, cy;
    Math_SinCosExact(radians.x * 0.5f, sr, cr);
    Math_SinCosExact(radians.y * 0.5f, sp, cp);
    Math_SinCosExact(radians.z * 0.5f, sy, cy);
    q.x = sr * cp * cy - cr * sp * sy;
    q.y = cr * sp * cy + sr * cp * sy;
    q.z = cr * cp * sy - sr * sp * cy;
    q.w = cr * cp * cy + sr * sp * sy;
}

// The component order differs between the types: radians x, y, z come from angles z, x, y.
// Quaternion_ToEulerRadians uses the same mapping, so the two must change together.
void Quaternion_FromQAngle(const QAngle& angles, Quaternion& q) {
    Quaternion_FromEulerRadians(
        EulerRadians(angles.z * MATH_DEG_TO_RAD, angles.x * MATH_DEG_TO_RAD, angles.y * MATH_DEG_TO_RAD), q);
}

void Quaternion_ToQAngle(const Quaternion& q, QAngle& angles) {
    Matrix3x4 m;
    Quaternion_ToMatrix3x4(q, m);
    Matrix3x4_ToAngles(m, angles);
}

void Quaternion_ToEulerRadians(const Quaternion& q, EulerRadians& radians) {
    QAngle angles;
    Quaternion_ToQAngle(q, angles);
    radians =
        EulerRadians(angles.z * MATH_DEG_TO_RAD, angles.x * MATH_DEG_TO_RAD, angles.y * MATH_DEG_TO_RAD);
}

QAngle QAngle_TurnToward(const QAngle& from, const QAngle& to, float t) {
    Quaternion a;
    Quaternion b;
    Quaternion_FromQAngle(from, a);
    Quaternion_FromQAngle(to, b);
    Quaternion blended;
    Quaternion_Slerp(a, b, t, blended);
    QAngle out;
    Quaternion_ToQAngle(blended, out);
    return out;
}
