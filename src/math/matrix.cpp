/*
 * Builds, combines and inverts 3x4 transforms, and carries points, directions, angles and boxes
 * through them. Columns 0 to 2 hold the rotated x, y and z axes (forward, left, up) and column 3
 * the origin, so a matrix takes local coordinates to its parent's. The inverse routines transpose
 * the rotation instead of solving for it, which holds only while the axes are perpendicular and of
 * unit length. Angle transforms go from angles to a matrix, through a concatenation, and back to
 * angles.
 */
#include "math/matrix.h"

#include <cmath>

namespace {

// Full-precision arc tangent, converted with the library's float constant.
inline float AtanDegrees(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) *
                              static_cast<double>(MATH_RAD_TO_DEG));
}

// The product applies b first, then a: b's origin is rotated by a before a's own origin is added.
// Entries of a and b are still read after parts of out are written, so out must be neither of
// them.
void ConcatUnaliased(const Matrix3x4& a, const Matrix3x4& b, Matrix3x4& out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        out[i][3] += a[i][3];
    }
}

// Writes only the 3x3 part; column 3 keeps what it held, so each caller fills it afterwards.
void RotationFromAngles(const QAngle& angles, Matrix3x4& m) {
    float sp, cp, sy, cy, sr, cr;
    Math_SinCosExact(angles.x * MATH_DEG_TO_RAD, sp, cp);
    Math_SinCosExact(angles.y * MATH_DEG_TO_RAD, sy, cy);
    Math_SinCosExact(angles.z * MATH_DEG_TO_RAD, sr, cr);
    m[0][0] = cp * cy;
    m[1][0] = cp * sy;
    m[2][0] = -sp;
    m[0][1] = sr * sp * cy - cr * sy;
    m[1][1] = sr * sp * sy + cr * cy;
    m[2][1] = sr * cp;
    m[0][2] = cr * sp * cy + sr * sy;
    m[1][2] = cr * sp * sy - sr * cy;
    m[2][2] = cr * cp;
}

void TransposeRotation(Matrix3x4& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) {
            const float t = m[i][j];
            m[i][j] = m[j][i];
            m[j][i] = t;
        }
}

// Centre and half-extent of a box.
inline void BoxCentreExtent(const Vector& mins, const Vector& maxs, Vector& centre, Vector& extent) {
    centre = (mins + maxs) * 0.5f;
    extent = maxs - centre;
}

}  // namespace

void Matrix3x4_SetIdentity(Matrix3x4& m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void Matrix3x4_Copy(const Matrix3x4& src, Matrix3x4& dst) { dst = src; }

void Matrix3x4_FromAxes(Matrix3x4& m, const Vector& origin, const Vector& xAxis, const Vector& yAxis,
                        const Vector& zAxis) {
    Matrix3x4_SetColumn(xAxis, 0, m);
    Matrix3x4_SetColumn(yAxis, 1, m);
    Matrix3x4_SetColumn(zAxis, 2, m);
    Matrix3x4_SetColumn(origin, 3, m);
}

void Matrix3x4_TransformPoint(const Vector& p, const Matrix3x4& m, Vector& out) {
    const Vector v = p;
    out.x = v.x * m[0][0] + v.y * m[0][1] + v.z * m[0][2] + m[0][3];
    out.y = v.x * m[1][0] + v.y * m[1][1] + v.z * m[1][2] + m[1][3];
    out.z = v.x * m[2][0] + v.y * m[2][1] + v.z * m[2][2] + m[2][3];
}

// Subtracts the origin first, then dots with the columns, which multiplies by the transpose. With
// axes of length 2 a point sent through Matrix3x4_TransformPoint and back would come out 4 times
// too large, not restored.
void Matrix3x4_InverseTransformPoint(const Vector& p, const Matrix3x4& m, Vector& out) {
    const Vector v(p.x - m[0][3], p.y - m[1][3], p.z - m[2][3]);
    out.x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0];
    out.y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1];
    out.z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2];
}

// For directions and offsets: the origin in column 3 is left out.
void Matrix3x4_RotateVector(const Vector& v, const Matrix3x4& m, Vector& out) {
    const Vector a = v;
    out.x = a.x * m[0][0] + a.y * m[0][1] + a.z * m[0][2];
    out.y = a.x * m[1][0] + a.y * m[1][1] + a.z * m[1][2];
    out.z = a.x * m[2][0] + a.y * m[2][1] + a.z * m[2][2];
}

void Matrix3x4_InverseRotateVector(const Vector& v, const Matrix3x4& m, Vector& out) {
    const Vector a = v;
    out.x = a.x * m[0][0] + a.y * m[1][0] + a.z * m[2][0];
    out.y = a.x * m[0][1] + a.y * m[1][1] + a.z * m[2][1];
    out.z = a.x * m[0][2] + a.y * m[1][2] + a.z * m[2][2];
}

void Matrix3x4_Concat(const Matrix3x4& a, const Matrix3x4& b, Matrix3x4& out) {
    if (&a != &out && &b != &out) {
        ConcatUnaliased(a, b, out);
        return;
    }
    // Both are copied because either one, or both, may be the output.
    const Matrix3x4 ta = a;
    const Matrix3x4 tb = b;
    ConcatUnaliased(ta, tb, out);
}

void Matrix3x4_InvertOrthonormal(const Matrix3x4& in, Matrix3x4& out) {
    // Saved first: when in and out are the same matrix, the last loop overwrites column 3 while
    // still needing the whole old origin.
    const Vector t(in[0][3], in[1][3], in[2][3]);
    if (&in == &out) {
        TransposeRotation(out);
    } else {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) out[i][j] = in[j][i];
    }
    // The inverse's origin is the old one negated and rotated back, so the old origin maps to
    // zero. A pure move by (5, 0, 0) inverts to (-5, 0, 0).
    for (int i = 0; i < 3; ++i) out[i][3] = -(out[i][0] * t.x + out[i][1] * t.y + out[i][2] * t.z);
}

// Pitch comes out within -90..90, as horizontal is not negative, and yaw within -180..180, unlike
// the 0..360 of Vector_ToAngles.
void Matrix3x4_ToAngles(const Matrix3x4& m, QAngle& angles) {
    const float fx = m[0][0], fy = m[1][0], fz = m[2][0];
    const float horizontal = g_FastMath.Sqrt(fx * fx + fy * fy);
    angles.x = AtanDegrees(-fz, horizontal);
    if (horizontal > 0.001f) {
        angles.y = AtanDegrees(fy, fx);
        // Both entries carry the cosine of pitch as a factor, which cancels in the arc tangent and
        // leaves the roll.
        angles.z = AtanDegrees(m[2][1], m[2][2]);
    } else {
        // Looking straight up or down: yaw comes from the left axis.
        angles.y = AtanDegrees(-m[0][1], m[1][1]);
        // Yaw and roll turn about the same line here, so only their combination can be recovered
        // and it goes into yaw: pitch 90, yaw 50, roll 20 reads back as yaw 30, roll 0.
        angles.z = 0.0f;
    }
}

void QAngle_ToMatrix3x4(const QAngle& angles, Matrix3x4& m) {
    RotationFromAngles(angles, m);
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
}

// The rows now hold the axes; the origin column stays zero, as the transposition does not touch
// it.
void QAngle_ToInverseMatrix3x4(const QAngle& angles, Matrix3x4& m) {
    QAngle_ToMatrix3x4(angles, m);
    TransposeRotation(m);
}

void QAngle_ToMatrix3x4WithOrigin(const QAngle& angles, const Vector& origin, Matrix3x4& m) {
    const Vector o = origin;
    RotationFromAngles(angles, m);
    Matrix3x4_SetColumn(o, 3, m);
}

void QAngle_ToInverseMatrix3x4WithOrigin(const QAngle& angles, const Vector& origin, Matrix3x4& m) {
    const Vector o = origin;
    QAngle_ToInverseMatrix3x4(angles, m);
    // The inverse's origin, as in Matrix3x4_InvertOrthonormal, from the rotation already
    // transposed by the call above.
    for (int i = 0; i < 3; ++i) m[i][3] = -(m[i][0] * o.x + m[i][1] * o.y + m[i][2] * o.z);
}

void EulerRadians_ToMatrix3x4WithOrigin(const EulerRadians& radians, const Vector& origin, Matrix3x4& m) {
    // Radians are ordered roll, pitch, yaw, while QAngle is pitch, yaw, roll, hence the shuffle.
    const QAngle angles(radians.y * MATH_RAD_TO_DEG, radians.z * MATH_RAD_TO_DEG,
                        radians.x * MATH_RAD_TO_DEG);
    QAngle_ToMatrix3x4WithOrigin(angles, origin, m);
}

// Reads the angles as relative to m and gives them in the frame m maps into. The work is done in
// locals, so out may be angles.
void QAngle_TransformByMatrix3x4(QAngle& out, const QAngle& angles, const Matrix3x4& m) {
    Matrix3x4 rotation, result;
    QAngle_ToMatrix3x4(angles, rotation);
    Matrix3x4_Concat(m, rotation, result);
    Matrix3x4_ToAngles(result, out);
}

void QAngle_InverseTransformByMatrix3x4(QAngle& out, const QAngle& angles, const Matrix3x4& m) {
    Matrix3x4 inverse, rotation, result;
    Matrix3x4_InvertOrthonormal(m, inverse);
    QAngle_ToMatrix3x4(angles, rotation);
    Matrix3x4_Concat(inverse, rotation, result);
    Matrix3x4_ToAngles(result, out);
}

// The components go in as z, x, y, the reverse of the shuffle in
// EulerRadians_ToMatrix3x4WithOrigin.
void QAngle_RotationDeltaAxisAngle(const QAngle& from, const QAngle& to, Vector& axisOut, float& degreesOut) {
    Quaternion qFrom, qTo, inverse, delta;
    Quaternion_FromEulerRadians(
        EulerRadians(from.z * MATH_DEG_TO_RAD, from.x * MATH_DEG_TO_RAD, from.y * MATH_DEG_TO_RAD), qFrom);
    Quaternion_FromEulerRadians(
        EulerRadians(to.z * MATH_DEG_TO_RAD, to.x * MATH_DEG_TO_RAD, to.y * MATH_DEG_TO_RAD), qTo);
    Quaternion_Scale(qFrom, -1.0f, inverse);
    Quaternion_Multiply(qTo, inverse, delta);
    Quaternion_Normalize(delta);
    Quaternion_ToAxisAngle(delta, axisOut, degreesOut);
}

namespace {

// Half-extents of a box after the matrix's rotation: each output axis takes
// the absolute projection of every input half-extent.
Vector RotatedExtent(const Matrix3x4& m, const Vector& e) {
    Vector out;
    // Absolute values keep opposite signs from cancelling: a yaw of 90 turns extents (1, 2, 3)
    // into (2, 1, 3), and 45 turns (1, 1, 0) into about (1.414, 1.414, 0).
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(m[i][0] * e.x) + std::fabs(m[i][1] * e.y) + std::fabs(m[i][2] * e.z);
    return out;
}

}  // namespace

// Gives the axis-aligned box around the rotated one, so repeated transforms grow it: an extent of
// (1, 1, 0) turned by 45 degrees and back becomes (2, 2, 0). Mins must not exceed maxs, because
// the absolute values would turn the -99999 extent left by Bounds_Clear into a huge real box.
// Outputs are written last and may be the inputs.
void Bounds_Transform(const Matrix3x4& m, const Vector& mins, const Vector& maxs, Vector& outMins,
                      Vector& outMaxs) {
    Vector c, e, cOut;
    BoxCentreExtent(mins, maxs, c, e);
    Matrix3x4_TransformPoint(c, m, cOut);
    const Vector eOut = RotatedExtent(m, e);
    outMins = cOut - eOut;
    outMaxs = cOut + eOut;
}

void Bounds_InverseTransform(const Matrix3x4& m, const Vector& mins, const Vector& maxs, Vector& outMins,
                             Vector& outMaxs) {
    Vector c, e, cOut, eOut;
    BoxCentreExtent(mins, maxs, c, e);
    Matrix3x4_InverseTransformPoint(c, m, cOut);
    // RotatedExtent with the indices swapped, so the extent follows the transposed rotation just
    // as the centre does.
    for (int i = 0; i < 3; ++i)
        eOut[i] = std::fabs(m[0][i] * e.x) + std::fabs(m[1][i] * e.y) + std::fabs(m[2][i] * e.z);
    outMins = cOut - eOut;
    outMaxs = cOut + eOut;
}

// The centre is rotated about the origin too, so an off-centre box swings round: a centre of (10,
// 0, 0) under a yaw of 90 moves to (0, 10, 0).
void Bounds_Rotate(const Matrix3x4& m, const Vector& mins, const Vector& maxs, Vector& outMins,
                   Vector& outMaxs) {
    Vector c, e, cOut;
    BoxCentreExtent(mins, maxs, c, e);
    Matrix3x4_RotateVector(c, m, cOut);
    const Vector eOut = RotatedExtent(m, e);
    outMins = cOut - eOut;
    outMaxs = cOut + eOut;
}
