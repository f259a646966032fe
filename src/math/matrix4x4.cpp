/*
 * Builds, combines and inverts full 4x4 transforms, and finds the boxes that a unit cube is
 * carried into. The multiply core writes straight into its output and so needs a separate
 * destination; the alias-tolerant multiply copies its inputs and then calls it. The translation,
 * scale and rotation builders start from the identity and overwrite just the entries that differ.
 * Bounds of a view volume come from inverting its matrix and sending the cube's corners through
 * the inverse with a divide by w.
 */
#include "math/matrix4x4.h"

#include <cmath>

#include "plinth/dbg.h"

Matrix4x4& Matrix4x4::CopyFrom(const Matrix4x4& src) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = src.m[i][j];
    return *this;
}

// The right operand acts first on a column vector. The product is built in a local, so assigning
// it back to either operand is fine.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& other) const {
    Matrix4x4 result;
    Matrix4x4_MultiplyUnaliased(*this, other, result);
    return result;
}

void Matrix4x4::SetFromAnglesAndOrigin(const Vector& origin, const QAngle& angles) {
    Matrix3x4 rotation;
    QAngle_ToMatrix3x4WithOrigin(angles, origin, rotation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = rotation[i][j];
    // Matrix3x4 has no fourth row, so it is filled in here; this also clears whatever an already
    // used matrix held there.
    m[3][0] = m[3][1] = m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

void Matrix4x4_SetIdentity(Matrix4x4& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void Matrix4x4_Transpose(const Matrix4x4& src, Matrix4x4& dst) {
    if (&src == &dst) {
        // Each pair above the diagonal is swapped once. Starting j at 0 would swap every pair
        // twice and leave the matrix as it was.
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) {
                const float t = dst[i][j];
                dst[i][j] = dst[j][i];
                dst[j][i] = t;
            }
        return;
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dst[i][j] = src[j][i];
}

void Matrix4x4_MultiplyUnaliased(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& out) {
    Assert(&a != &out && &b != &out);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

void Matrix4x4_Multiply(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& out) {
    if (&a != &out && &b != &out) {
        Matrix4x4_MultiplyUnaliased(a, b, out);
        return;
    }
    // Copies are needed because each output entry written would replace an input that later
    // entries still read.
    const Matrix4x4 ta = a;
    const Matrix4x4 tb = b;
    Matrix4x4_MultiplyUnaliased(ta, tb, out);
}

void Matrix4x4_RotateVector(const Matrix4x4& m, const Vector& v, Vector& out) {
    // Without the copy, writing out.x would spoil the y and z rows when `out` is `v`.
    const Vector a = v;
    out.x = m[0][0] * a.x + m[0][1] * a.y + m[0][2] * a.z;
    out.y = m[1][0] * a.x + m[1][1] * a.y + m[1][2] * a.z;
    out.z = m[2][0] * a.x + m[2][1] * a.y + m[2][2] * a.z;
}

void Matrix4x4_TransformPointProjective(const Matrix4x4& m, const Vector& p, Vector& out) {
    const Vector a = p;
    const float w = m[3][0] * a.x + m[3][1] * a.y + m[3][2] * a.z + m[3][3];
    // A point in the eye plane has no projection; it collapses to the origin.
    const float inv = w != 0.0f ? 1.0f / w : 0.0f;
    out.x = (m[0][0] * a.x + m[0][1] * a.y + m[0][2] * a.z + m[0][3]) * inv;
    out.y = (m[1][0] * a.x + m[1][1] * a.y + m[1][2] * a.z + m[1][3]) * inv;
    out.z = (m[2][0] * a.x + m[2][1] * a.y + m[2][2] * a.z + m[2][3]) * inv;
}

// Reduces [src | I] to [I | inverse] in a scratch array, so `src` may be `dst`. Rows stay where
// they are; order[] records which stored row plays each logical row.
bool Matrix4x4_InvertGeneral(const Matrix4x4& src, Matrix4x4& dst) {
    float rows[4][8];
    int order[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            rows[i][j] = src[i][j];
            rows[i][j + 4] = i == j ? 1.0f : 0.0f;
        }

    for (int col = 0; col < 4; ++col) {
        // The starting value is also the singularity limit. It is absolute: a scale of 0.0005 on x
        // is refused even though an inverse exists.
        float best = 0.001f;
        int pivotAt = -1;
        for (int k = col; k < 4; ++k) {
            const float magnitude = std::fabs(rows[order[k]][col]);
            if (magnitude > best) {
                best = magnitude;
                pivotAt = k;
            }
        }
        if (pivotAt < 0) return false;

        const int t = order[col];
        order[col] = order[pivotAt];
        order[pivotAt] = t;

        float* pivotRow = rows[order[col]];
        // Held in a local because the division loop overwrites this entry while later columns
        // still need the divisor.
        const float pivot = pivotRow[col];
        for (int j = 0; j < 8; ++j) pivotRow[j] /= pivot;
        pivotRow[col] = 1.0f;

        // Rows above the pivot are cleared as well as those below, so no back substitution
        // follows.
        for (int k = 0; k < 4; ++k) {
            if (k == col) continue;
            float* row = rows[order[k]];
            const float factor = row[col];
            for (int j = 0; j < 8; ++j) row[j] -= pivotRow[j] * factor;
            row[col] = 0.0f;
        }
    }

    // Stored row order[i] ended with row i of the identity on its left, so its right half is row i
    // of the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dst[i][j] = rows[order[i]][j + 4];
    return true;
}

void Matrix4x4_BuildTranslation(Matrix4x4& out, const Vector& v) {
    Matrix4x4_SetIdentity(out);
    out[0][3] = v.x;
    out[1][3] = v.y;
    out[2][3] = v.z;
}

void Matrix4x4_BuildScale(Matrix4x4& out, const Vector& v) {
    Matrix4x4_SetIdentity(out);
    out[0][0] = v.x;
    out[1][1] = v.y;
    out[2][2] = v.z;
}

namespace {

inline void SinCosDegrees(float degrees, float& s, float& c) {
    const double radians = static_cast<double>(degrees) * 3.141592653589793 / 180.0;
    s = static_cast<float>(std::sin(radians));
    c = static_cast<float>(std::cos(radians));
}

}  // namespace

// Counterclockwise seen from +z: 90 degrees takes (1, 0, 0) to (0, 1, 0).
void Matrix4x4_BuildRotateZ(Matrix4x4& out, float degrees) {
    float s, c;
    SinCosDegrees(degrees, s, c);
    Matrix4x4_SetIdentity(out);
    out[0][0] = c;
    out[0][1] = -s;
    out[1][0] = s;
    out[1][1] = c;
}

// Rodrigues' formula written out. The diagonal x * x + (1 - x * x) * c equals c + k * x * x, which
// holds as a rotation only for a unit axis.
void Matrix4x4_BuildRotationAboutAxis(Matrix4x4& out, const Vector& axis, float degrees) {
    float s, c;
    SinCosDegrees(degrees, s, c);
    const float x = axis.x, y = axis.y, z = axis.z;
    const float k = 1.0f - c;
    Matrix4x4_SetIdentity(out);
    out[0][0] = x * x + (1.0f - x * x) * c;
    out[0][1] = k * x * y - s * z;
    out[0][2] = k * z * x + s * y;
    out[1][0] = k * x * y + s * z;
    out[1][1] = y * y + (1.0f - y * y) * c;
    out[1][2] = k * z * y - s * x;
    out[2][0] = k * z * x - s * y;
    out[2][1] = k * z * y + s * x;
    out[2][2] = z * z + (1.0f - z * z) * c;
}

void Matrix4x4_UnitCubeBounds(const Matrix4x4& m, Vector& mins, Vector& maxs) {
    Bounds_Clear(mins, maxs);
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of the index choose x, y and z; corner 5 is (1, 0, 1).
        const Vector p((corner & 1) ? 1.0f : 0.0f, (corner & 2) ? 1.0f : 0.0f, (corner & 4) ? 1.0f : 0.0f);
        Vector q;
        Matrix4x4_TransformPointProjective(m, p, q);
        Bounds_AddPoint(q, mins, maxs);
    }
}

void Matrix4x4_InverseUnitCubeBounds(const Matrix4x4& m, Vector& mins, Vector& maxs) {
    Matrix4x4 inverse;
    if (!Matrix4x4_InvertGeneral(m, inverse)) {
        Bounds_Clear(mins, maxs);
        return;
    }
    Matrix4x4_UnitCubeBounds(inverse, mins, maxs);
}

void Matrix4x4_BuildPerspectiveTexture(Matrix4x4& out, float fovX, float fovY, float zNear, float zFar) {
    // Entries not set below keep their initial zeros, [3][3] included, so w becomes the point's z.
    Matrix4x4 projection;
    // The constant is pi / 360, which halves the angle and converts it to radians. A field of view
    // of 90 gives 1 / tan(45 degrees) = 1.
    projection[0][0] = static_cast<float>(1.0 / std::tan(static_cast<double>(fovX) * 0.008726646259971648));
    projection[1][1] = static_cast<float>(1.0 / std::tan(static_cast<double>(fovY) * 0.008726646259971648));
    // With zNear 4 and zFar 12 these are 1.5 and -6: z = 4 gives 0 / 4 = 0, and z = 12 gives 12 /
    // 12 = 1.
    projection[2][2] = zFar / (zFar - zNear);
    projection[2][3] = zNear * zFar / (zNear - zFar);
    projection[3][2] = 1.0f;

    // Flip x and y, move the centre to (0.5, 0.5) and halve the range, so
    // clip space [-1, 1] becomes texture space [0, 1].
    Matrix4x4 flip, offset, scale, temp1, temp2;
    Matrix4x4_BuildScale(flip, Vector(-1.0f, -1.0f, 1.0f));
    Matrix4x4_SetIdentity(offset);
    offset[0][3] = 1.0f;
    offset[1][3] = 1.0f;
    Matrix4x4_BuildScale(scale, Vector(0.5f, 0.5f, 1.0f));

    // Applied right to left: project, flip, offset, halve. The offset is multiplied by w, so it is
    // a shift of 1 after the divide; a projected x of 1 goes to -1, then 0, while -1 ends at 1.
    Matrix4x4_MultiplyUnaliased(flip, projection, temp1);
    Matrix4x4_MultiplyUnaliased(offset, temp1, temp2);
    Matrix4x4_MultiplyUnaliased(scale, temp2, out);
}
