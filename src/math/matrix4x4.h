// General 4x4 matrices: projections, projected-texture matrices, texture
// transforms and view-volume bounds. Row-major on column vectors; in m[r][c]
// the first index is the row. Outputs may alias inputs only where noted.
#pragma once
#include "math/matrix.h"

struct Matrix4x4 {
    float m[4][4] = {};

    float* operator[](int row) { return m[row]; }
    const float* operator[](int row) const { return m[row]; }

    Matrix4x4& CopyFrom(const Matrix4x4& src);
    Matrix4x4 operator*(const Matrix4x4& other) const;
    // Rotation of the angles, translation `origin`, bottom row (0, 0, 0, 1).
    void SetFromAnglesAndOrigin(const Vector& origin, const QAngle& angles);
};
static_assert(sizeof(Matrix4x4) == 64, "sixteen packed floats");

void Matrix4x4_SetIdentity(Matrix4x4& m);
// `src` may be `dst`.
void Matrix4x4_Transpose(const Matrix4x4& src, Matrix4x4& dst);
// `out` must be neither `a` nor `b`.
void Matrix4x4_MultiplyUnaliased(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& out);
// Either input may be `out`.
void Matrix4x4_Multiply(const Matrix4x4& a, const Matrix4x4& b, Matrix4x4& out);
// Upper-left 3x3 only. `v` may be `out`.
void Matrix4x4_RotateVector(const Matrix4x4& m, const Vector& v, Vector& out);
// Divides by w; w of exactly 0 gives the zero vector. `p` may be `out`.
void Matrix4x4_TransformPointProjective(const Matrix4x4& m, const Vector& p, Vector& out);
// Gauss-Jordan with partial pivoting. False, with `dst` unwritten, when no
// pivot candidate exceeds 0.001 in magnitude.
bool Matrix4x4_InvertGeneral(const Matrix4x4& src, Matrix4x4& dst);
void Matrix4x4_BuildTranslation(Matrix4x4& out, const Vector& v);
void Matrix4x4_BuildScale(Matrix4x4& out, const Vector& v);
void Matrix4x4_BuildRotateZ(Matrix4x4& out, float degrees);
// `axis` must be unit length.
void Matrix4x4_BuildRotationAboutAxis(Matrix4x4& out, const Vector& axis, float degrees);
// Bounds of the unit cube [0, 1]^3 carried through m.
void Matrix4x4_UnitCubeBounds(const Matrix4x4& m, Vector& mins, Vector& maxs);
// World bounds of a view volume given its world-to-volume matrix. A matrix
// that cannot be inverted gives empty bounds.
void Matrix4x4_InverseUnitCubeBounds(const Matrix4x4& m, Vector& mins, Vector& maxs);
// World-to-texture matrix of a projector looking down +z: u and v in [0, 1]
// across the field of view, depth 0 at zNear and 1 at zFar.
void Matrix4x4_BuildPerspectiveTexture(Matrix4x4& out, float fovX, float fovY, float zNear, float zFar);
