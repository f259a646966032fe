// Rigid transforms: the 3x4 matrix of bones, attachments and entities, the
// quaternion that carries rotations through blending, and the conversions
// among them, degree angles, radian Euler triples and axis-angle pairs.
// Outputs may alias inputs only where noted.
#pragma once
#include "math/mathlib.h"

// Rows of four floats; columns 0, 1, 2 are the forward, left and up axes and
// column 3 the origin. In m[r][c] the first index is the row.
struct Matrix3x4 {
    float m[3][4] = {};

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }
};
static_assert(sizeof(Matrix3x4) == 48, "twelve packed floats");

// w is the scalar part. q and -q are the same rotation.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};
static_assert(sizeof(Quaternion) == 16, "four packed floats");

// ---- Matrices ----------------------------------------------------------

void Matrix3x4_SetIdentity(Matrix3x4& m);
void Matrix3x4_Copy(const Matrix3x4& src, Matrix3x4& dst);
inline void Matrix3x4_GetColumn(const Matrix3x4& m, int column, Vector& v) {
    v.x = m[0][column];
    v.y = m[1][column];
    v.z = m[2][column];
}
// The translation column.
inline Vector Matrix3x4_GetOrigin(const Matrix3x4& m) { return Vector(m[0][3], m[1][3], m[2][3]); }
inline void Matrix3x4_SetColumn(const Vector& v, int column, Matrix3x4& m) {
    m[0][column] = v.x;
    m[1][column] = v.y;
    m[2][column] = v.z;
}
void Matrix3x4_FromAxes(Matrix3x4& m, const Vector& origin, const Vector& xAxis, const Vector& yAxis,
                        const Vector& zAxis);
void Matrix3x4_TransformPoint(const Vector& p, const Matrix3x4& m, Vector& out);
// For orthonormal rotations only.
void Matrix3x4_InverseTransformPoint(const Vector& p, const Matrix3x4& m, Vector& out);
void Matrix3x4_RotateVector(const Vector& v, const Matrix3x4& m, Vector& out);
void Matrix3x4_InverseRotateVector(const Vector& v, const Matrix3x4& m, Vector& out);
// out = a * b (b applied first). Either input may be `out`.
void Matrix3x4_Concat(const Matrix3x4& a, const Matrix3x4& b, Matrix3x4& out);
// Rigid transforms only. `in` may be `out`.
void Matrix3x4_InvertOrthonormal(const Matrix3x4& in, Matrix3x4& out);
// Results in [-180, 180].
void Matrix3x4_ToAngles(const Matrix3x4& m, QAngle& angles);

void QAngle_ToMatrix3x4(const QAngle& angles, Matrix3x4& m);
void QAngle_ToInverseMatrix3x4(const QAngle& angles, Matrix3x4& m);
void QAngle_ToMatrix3x4WithOrigin(const QAngle& angles, const Vector& origin, Matrix3x4& m);
void QAngle_ToInverseMatrix3x4WithOrigin(const QAngle& angles, const Vector& origin, Matrix3x4& m);
void EulerRadians_ToMatrix3x4WithOrigin(const EulerRadians& radians, const Vector& origin, Matrix3x4& m);
void QAngle_TransformByMatrix3x4(QAngle& out, const QAngle& angles, const Matrix3x4& m);
void QAngle_InverseTransformByMatrix3x4(QAngle& out, const QAngle& angles, const Matrix3x4& m);
// The rotation taking `from` to `to`, as a unit axis and degrees (at most 180).
void QAngle_RotationDeltaAxisAngle(const QAngle& from, const QAngle& to, Vector& axisOut, float& degreesOut);

void Bounds_Transform(const Matrix3x4& m, const Vector& mins, const Vector& maxs, Vector& outMins,
                      Vector& outMaxs);
void Bounds_InverseTransform(const Matrix3x4& m, const Vector& mins, const Vector& maxs, Vector& outMins,
                             Vector& outMaxs);
void Bounds_Rotate(const Matrix3x4& m, const Vector& mins, const Vector& maxs, Vector& outMins,
                   Vector& outMaxs);

// ---- Quaternions -------------------------------------------------------

float Quaternion_Dot(const Quaternion& p, const Quaternion& q);
// Returns the length; a zero quaternion is left as it is and gives 0.
float Quaternion_Normalize(Quaternion& q);
// q or -q, whichever is nearer p. `q` may be `out`.
void Quaternion_Align(const Quaternion& p, const Quaternion& q, Quaternion& out);
// `p` or `q` may be `out`.
void Quaternion_Multiply(const Quaternion& p, const Quaternion& q, Quaternion& out);
// Scales the rotation angle by t; t = -1 gives the inverse.
void Quaternion_Scale(const Quaternion& p, float t, Quaternion& out);
void Quaternion_SlerpUnaligned(const Quaternion& p, const Quaternion& q, float t, Quaternion& out);
void Quaternion_Slerp(const Quaternion& p, const Quaternion& q, float t, Quaternion& out);
void Quaternion_BlendUnaligned(const Quaternion& p, const Quaternion& q, float t, Quaternion& out);
void Quaternion_Blend(const Quaternion& p, const Quaternion& q, float t, Quaternion& out);
void Quaternion_BlendTowardIdentity(const Quaternion& p, float t, Quaternion& out);
// Writes the rotation; the translation column keeps what it held.
void Quaternion_ToMatrix3x4(const Quaternion& q, Matrix3x4& m);
void Quaternion_ToMatrix3x4WithOrigin(const Quaternion& q, const Vector& origin, Matrix3x4& m);
void Matrix3x4_ToQuaternionAndOrigin(const Matrix3x4& m, Quaternion& q, Vector& origin);
// The axis is used as given, not normalised.
void Quaternion_FromAxisAngle(const Vector& axis, float degrees, Quaternion& q);
void Quaternion_ToAxisAngle(const Quaternion& q, Vector& axis, float& degrees);
void Quaternion_FromEulerRadians(const EulerRadians& radians, Quaternion& q);
void Quaternion_FromQAngle(const QAngle& angles, Quaternion& q);
void Quaternion_ToQAngle(const Quaternion& q, QAngle& angles);
// Angles from `from` toward `to` by `t` (0..1), along the shorter turn.
QAngle QAngle_TurnToward(const QAngle& from, const QAngle& to, float t);
void Quaternion_ToEulerRadians(const Quaternion& q, EulerRadians& radians);
