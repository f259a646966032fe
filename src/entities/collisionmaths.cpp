/*
 * Answers geometric queries on rays, swept boxes, spheres and boxes by plain arithmetic, keeping
 * no state between calls. The box tests share one clipper: RayBoxSlabs feeds it the six faces of
 * an aligned box, IntersectRayWithOBB the thirty sides of fifteen slabs, and both gather an enter
 * and an exit fraction in a BoxSlabResult that is then turned into a trace. A line against an
 * oriented box is screened in world space first, then carried into box space, run through the
 * aligned test and its plane turned back. FindSeparatingAxisOBB works apart from these, on the
 * relative rotation and offset of two boxes.
 */
#include "entities/collisionmaths.h"

#include <cmath>

#include "math/mathlib.h"

namespace {

// A fraction of the sweep, not a distance: for a line it is the whole allowance, so a hit at t =
// 1.0005 still counts and one at 1.002 does not.
constexpr float kLineOffset = 0.001f;
// Below this the triangle's plane and the ray are taken as parallel.
constexpr float kParallelDet = 1e-6f;
// Squared length under which a cross of two unit axes is taken as no axis.
constexpr float kParallelAxisSqr = 1e-6f;

// A column of a box-to-world matrix is a box axis in world coordinates; since the rotation is
// orthonormal, a row is a world axis in box coordinates, which spares an inverse.
Vector RotationColumn(const Matrix3x4& m, int column) {
    return Vector(m[0][column], m[1][column], m[2][column]);
}

Vector RotationRow(const Matrix3x4& m, int row) { return Vector(m[row][0], m[row][1], m[row][2]); }

// Describes a sweep that meets nothing. The plane fields are left as they were, so they mean
// something only after a test has returned true.
void ClearTrace(const Vector& start, const Vector& delta, TraceResult& trace) {
    trace.startpos = start;
    trace.endpos = start + delta;
    trace.fraction = 1.0f;
    trace.contents = 0;
    trace.allsolid = 0;
    trace.startsolid = 0;
}

// One side of a slab: d1 is how far the start lies outside it, d2 the end.
// Returns false when the whole segment lies outside.
bool ClipSide(float d1, float d2, float tolerance, int32_t side, BoxSlabResult& out) {
    // Distances are positive outside the face, so two positive ones settle the miss whatever the
    // other sides say. An end exactly on the face, at 0, counts as inside.
    if (d1 > 0.0f && d2 > 0.0f) {
        out.startSolid = 0;
        return false;
    }
    // Both ends are inside this face, so it limits neither fraction. Leaving here also keeps a
    // sweep parallel to the slab, where d1 equals d2, away from the divisions below.
    if (d1 <= 0.0f && d2 <= 0.0f) {
        return true;
    }
    if (d1 > 0.0f) {
        out.startSolid = 0;
    }
    // Moving inwards, the tolerance stops the sweep short of the face: d1 = 10, d2 = -10 and a
    // tolerance of 1 give 9 / 20 = 0.45 instead of 0.5. A start nearer than the tolerance gives 0,
    // because a negative fraction would read as no entry.
    if (d1 > d2) {
        float t = d1 - tolerance;
        if (t < 0.0f) {
            t = 0.0f;
        }
        t /= (d1 - d2);
        // The segment is inside the box once it has passed its last entry side, so the largest
        // fraction wins and names the face hit. On a tie the side tested first stays.
        if (t > out.t1) {
            out.t1 = t;
            out.hitSide = side;
        }
    } else {
        // Moving outwards d1 is zero or negative: d1 = -10, d2 = 10 and a tolerance of 1 give -9 /
        // -20 = 0.45. The earliest exit is kept.
        const float t = (d1 + tolerance) / (d1 - d2);
        if (t < out.t2) {
            out.t2 = t;
        }
    }
    return true;
}

// t1 stays at -1 until an entry side is crossed, and crossing one clears startSolid. A finished
// pass therefore shows either a start inside or a t1 of at least 0.
bool SlabsMet(const BoxSlabResult& r) { return r.startSolid || (r.t1 < r.t2 && r.t1 >= 0.0f); }

// The start-inside report shared by the box forms.
void FillStartSolid(const Vector& start, float t2, TraceResult& trace) {
    trace.startsolid = 1;
    // t2 keeps its initial 1 when the segment crosses no side on its way out, so the end is inside
    // as well. An exit brought to 0 or below by the tolerance is reported the same way.
    trace.allsolid = (t2 <= 0.0f || t2 >= 1.0f) ? 1 : 0;
    trace.fraction = 0.0f;
    trace.endpos = start;
    trace.contents = 1;
    // No face was crossed, so a plane across x through the start is reported. IntersectLineWithOBB
    // reads it as box axis 0.
    trace.planeNormal = Vector(1.0f, 0.0f, 0.0f);
    trace.planeDist = start.x;
    trace.planeType = 0;
}

// Half size of the world-aligned swept box projected on a world direction.
float ProjectedExtent(const Vector& worldDirection, const Vector& extents) {
    // Absolute components pick the corner farthest along the direction: (0.6, -0.8, 0) with
    // extents (10, 5, 20) gives 6 + 4 + 0 = 10.
    return std::fabs(worldDirection.x) * extents.x + std::fabs(worldDirection.y) * extents.y +
           std::fabs(worldDirection.z) * extents.z;
}

}  // namespace

// Dividing the box's reach along the sweep by the squared length turns it into a fraction of
// delta: extents (16, 16, 36) moved by (100, 0, 0) give 1600 / 10000 + 0.001 = 0.161. Below one
// unit of length the divisor is 1, so a zero delta does not divide by zero.
float SweptBoxOffset(const TraceRay& ray) {
    if (ray.isRay) {
        return kLineOffset;
    }
    const float lengthSqr = DotProduct(ray.delta, ray.delta);
    const float q = lengthSqr < 1.0f ? 1.0f : 1.0f / lengthSqr;
    const float spread = std::fabs(ray.extents.x * ray.delta.x) + std::fabs(ray.extents.y * ray.delta.y) +
                         std::fabs(ray.extents.z * ray.delta.z);
    return spread * q + kLineOffset;
}

// Solves start + t * delta = a + u * e1 + v * e2 by Cramer's rule, the Moller-Trumbore method. The
// sign of det is not tested, so the triangle is hit from both sides. A caller that wants the
// triangle itself checks u >= 0, v >= 0 and u + v <= 1.
bool RayTriangleBarycentric(const TraceRay& ray, const Vector& a, const Vector& b, const Vector& c, float& u,
                            float& v, float* t) {
    const Vector e1 = b - a;
    const Vector e2 = c - a;
    const Vector p = CrossProduct(ray.delta, e2);
    const float det = DotProduct(e1, p);
    if (std::fabs(det) < kParallelDet) {
        return false;
    }
    const Vector s = ray.start - a;
    const Vector q = CrossProduct(s, e1);
    u = DotProduct(s, p) / det;
    v = DotProduct(ray.delta, q) / det;
    if (t == nullptr) {
        return true;
    }
    *t = DotProduct(e2, q) / det;
    // By now u, v and t are written, so a false from this range check leaves new values in them,
    // unlike the parallel case.
    const float slack = SweptBoxOffset(ray);
    return *t >= -slack && *t <= 1.0f + slack;
}

// Solves the same equations as RayTriangleBarycentric but holds the results in locals until the
// range check has passed, so a false return leaves u, v and t alone.
bool Ray_IntersectParallelogram(const TraceRay& ray, const Vector& a, const Vector& b, const Vector& c,
                                float& u, float& v, float* t) {
    const Vector e1 = b - a;
    const Vector e2 = c - a;
    const Vector p = CrossProduct(ray.delta, e2);
    const float det = DotProduct(e1, p);
    if (std::fabs(det) < kParallelDet) return false;
    const Vector s = ray.start - a;
    const Vector q = CrossProduct(s, e1);
    const float hitU = DotProduct(s, p) / det;
    const float hitV = DotProduct(ray.delta, q) / det;
    if (t) {
        const float hitT = DotProduct(e2, q) / det;
        const float r = Vector_Length(ray.extents);
        if (!(hitT >= -r && hitT <= 1.0f + r)) return false;
        *t = hitT;
    }
    u = hitU;
    v = hitV;
    return true;
}

bool RayBoxSlabs(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs,
                 float tolerance, BoxSlabResult& out) {
    out = BoxSlabResult();
    // The side number carries the face: side % 3 is the axis, and below 3 means the minimum face.
    // Callers decode hitSide the same way.
    for (int32_t side = 0; side < 6; ++side) {
        const int axis = side % 3;
        float d1;
        float d2;
        if (side < 3) {
            d1 = mins[axis] - start[axis];
            d2 = d1 - delta[axis];
        } else {
            d1 = start[axis] - maxs[axis];
            d2 = d1 + delta[axis];
        }
        if (!ClipSide(d1, d2, tolerance, side, out)) {
            return false;
        }
    }
    return SlabsMet(out);
}

bool IntersectRayWithBox(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs,
                         float tolerance, TraceResult& trace) {
    ClearTrace(start, delta, trace);
    BoxSlabResult slabs;
    if (!RayBoxSlabs(start, delta, mins, maxs, tolerance, slabs)) {
        return false;
    }
    trace.startsolid = slabs.startSolid;
    if (slabs.t1 < slabs.t2 && slabs.t1 >= 0.0f) {
        trace.fraction = slabs.t1;
        trace.endpos = start + delta * slabs.t1;
        trace.contents = 1;
        trace.planeNormal = Vector(0.0f, 0.0f, 0.0f);
        const int axis = slabs.hitSide % 3;
        if (slabs.hitSide < 3) {
            trace.planeNormal[axis] = -1.0f;
            // A plane's distance is its normal dotted with a point on it: for a minimum face at x
            // = -16 the normal is (-1, 0, 0) and the distance 16.
            trace.planeDist = -mins[axis];
        } else {
            trace.planeNormal[axis] = 1.0f;
            trace.planeDist = maxs[axis];
        }
        trace.planeType = static_cast<uint8_t>(axis);
        return true;
    }
    if (slabs.startSolid) {
        FillStartSolid(start, slabs.t2, trace);
        return true;
    }
    return false;
}

bool IntersectLineWithOBB(const Vector& start, const Vector& delta, const Matrix3x4& boxToWorld,
                          const Vector& mins, const Vector& maxs, float tolerance, TraceResult& trace) {
    ClearTrace(start, delta, trace);

    // Separating axes over the doubled segment reject most misses before the
    // start is carried into box space.
    const Vector localCentre = (mins + maxs) * 0.5f;
    Vector centre;
    Matrix3x4_TransformPoint(localCentre, boxToWorld, centre);
    const Vector e = maxs - localCentre;
    // The midpoint of a segment from start to start + 2 * delta, seen from the box centre, so that
    // delta itself is the half length. The real segment is its first half: a separation found here
    // holds for it too, and a miss let through is caught by the exact test below.
    const Vector m = start + delta - centre;
    Vector axes[3];
    float g[3];
    for (int j = 0; j < 3; ++j) {
        axes[j] = RotationColumn(boxToWorld, j);
        g[j] = std::fabs(DotProduct(delta, axes[j]));
        if (std::fabs(DotProduct(m, axes[j])) > e[j] + g[j]) {
            return false;
        }
    }
    // The other three axes are the crosses of delta with the box axes. With k computed once, a dot
    // product with a box axis gives the projected distance for each.
    const Vector k = CrossProduct(delta, m);
    if (std::fabs(DotProduct(k, axes[0])) > e[1] * g[2] + e[2] * g[1] ||
        std::fabs(DotProduct(k, axes[1])) > e[0] * g[2] + e[2] * g[0] ||
        std::fabs(DotProduct(k, axes[2])) > e[0] * g[1] + e[1] * g[0]) {
        return false;
    }

    Vector localStart;
    Vector localDelta;
    Matrix3x4_InverseTransformPoint(start, boxToWorld, localStart);
    Matrix3x4_InverseRotateVector(delta, boxToWorld, localDelta);
    TraceResult local;
    if (!IntersectRayWithBox(localStart, localDelta, mins, maxs, tolerance, local)) {
        return false;
    }
    trace.fraction = local.fraction;
    trace.contents = local.contents;
    trace.allsolid = local.allsolid;
    trace.startsolid = local.startsolid;
    // A rigid transform keeps fractions, so the box-space fraction applies to the world segment
    // unchanged.
    trace.endpos = start + delta * local.fraction;
    const int axis = local.planeType;
    const float sign = local.planeNormal[axis] < 0.0f ? -1.0f : 1.0f;
    // The local normal has a single component of 1 or -1, so turning it into the world takes just
    // that matrix column and the sign.
    trace.planeNormal = RotationColumn(boxToWorld, axis) * sign;
    trace.planeDist = DotProduct(trace.planeNormal, trace.endpos);
    trace.planeType = 3;
    return true;
}

bool IntersectRayWithOBB(const TraceRay& ray, const Matrix3x4& boxToWorld, const Vector& mins,
                         const Vector& maxs, float tolerance, TraceResult& trace) {
    if (ray.isRay) {
        return IntersectLineWithOBB(ray.start, ray.delta, boxToWorld, mins, maxs, tolerance, trace);
    }
    // The clipping below works from ray.start; startOffset enters only the reported start, end and
    // plane distance.
    const Vector traceStart = ray.start + ray.startOffset;
    ClearTrace(traceStart, ray.delta, trace);

    const Vector localCentre = (mins + maxs) * 0.5f;
    Vector centre;
    Matrix3x4_TransformPoint(localCentre, boxToWorld, centre);
    const float reach = Vector_Length(maxs - localCentre) + Vector_Length(ray.extents);
    if (!IsSegmentNearSphere(ray.start, ray.delta, centre, reach, tolerance)) {
        return false;
    }

    // Fifteen slabs in box space: per world axis i, the box's face slab i, the
    // slab across world axis i, and the three box-axis x world-axis edges.
    constexpr int kSlabs = 15;
    Vector normals[kSlabs];
    float lo[kSlabs];
    float hi[kSlabs];
    static constexpr int kPairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const int base = i * 5;
        const Vector boxAxisWorld = RotationColumn(boxToWorld, i);
        // Widening the target's slabs by the swept box's half size lets the sweep be clipped as a
        // plain line. The swept box stays world-aligned, hence the projection in world
        // coordinates.
        const float faceWiden = ProjectedExtent(boxAxisWorld, ray.extents);
        normals[base] = Vector(0.0f, 0.0f, 0.0f);
        normals[base][i] = 1.0f;
        lo[base] = mins[i] - faceWiden;
        hi[base] = maxs[i] + faceWiden;

        // World axis i seen from the box.
        const Vector worldAxisLocal = RotationRow(boxToWorld, i);
        normals[base + 1] = worldAxisLocal;
        BoxRangeOnAxis(worldAxisLocal, mins, maxs, lo[base + 1], hi[base + 1]);
        lo[base + 1] -= ray.extents[i];
        hi[base + 1] += ray.extents[i];

        for (int j = 0; j < 3; ++j) {
            Vector boxAxis(0.0f, 0.0f, 0.0f);
            boxAxis[j] = 1.0f;
            const Vector n = CrossProduct(boxAxis, worldAxisLocal);
            Vector nWorld;
            Matrix3x4_RotateVector(n, boxToWorld, nWorld);
            const float widen = ProjectedExtent(nWorld, ray.extents);
            const int slab = base + 2 + j;
            normals[slab] = n;
            // The cross with box axis j has no component j, so the other two suffice. Where the
            // two axes are parallel n is zero, and so are range and widening: both clips then pass
            // without effect.
            BoxRangeOnAxis2(n, kPairs[j][0], kPairs[j][1], mins, maxs, lo[slab], hi[slab]);
            lo[slab] -= widen;
            hi[slab] += widen;
        }
    }

    Vector localStart;
    Vector localDelta;
    Matrix3x4_InverseTransformPoint(ray.start, boxToWorld, localStart);
    Matrix3x4_InverseRotateVector(ray.delta, boxToWorld, localDelta);
    BoxSlabResult slabs;
    for (int s = 0; s < kSlabs; ++s) {
        const float p = DotProduct(normals[s], localStart);
        const float dp = DotProduct(normals[s], localDelta);
        const float dLow = lo[s] - p;
        if (!ClipSide(dLow, dLow - dp, tolerance, s * 2, slabs)) {
            return false;
        }
        const float dHigh = p - hi[s];
        if (!ClipSide(dHigh, dHigh + dp, tolerance, s * 2 + 1, slabs)) {
            return false;
        }
    }

    if (slabs.t1 < slabs.t2 && slabs.t1 >= 0.0f) {
        trace.fraction = slabs.t1;
        trace.endpos = traceStart + ray.delta * slabs.t1;
        trace.contents = 1;
        trace.startsolid = slabs.startSolid;
        // Sides were numbered two to a slab, even for the low face and odd for the high one. The
        // stored normals point to the high side, so a low face needs the opposite direction.
        const int slab = slabs.hitSide / 2;
        const Vector localNormal = (slabs.hitSide & 1) ? normals[slab] : normals[slab] * -1.0f;
        Matrix3x4_RotateVector(localNormal, boxToWorld, trace.planeNormal);
        // Edge slabs are crosses of unit axes; a trace's plane is unit length.
        const float length = Vector_Length(trace.planeNormal);
        if (length > 0.0f) {
            trace.planeNormal = trace.planeNormal * (1.0f / length);
        }
        trace.planeDist = DotProduct(trace.planeNormal, trace.endpos);
        trace.planeType = 3;
        return true;
    }
    if (slabs.startSolid) {
        FillStartSolid(traceStart, slabs.t2, trace);
        return true;
    }
    return false;
}

bool IsSegmentNearSphere(const Vector& start, const Vector& delta, const Vector& centre, float radius,
                         float extraRadius) {
    // Testing k before dividing covers a zero delta: k is 0, s becomes 0 and lengthSqr is not
    // divided by.
    const float k = DotProduct(centre - start, delta);
    const float lengthSqr = DotProduct(delta, delta);
    float s;
    if (k <= 0.0f) {
        s = 0.0f;
    } else if (k <= lengthSqr) {
        s = k / lengthSqr;
    } else {
        s = 1.0f;
    }
    const Vector nearest = start + delta * s - centre;
    const float reach = radius + extraRadius;
    return reach * reach >= DotProduct(nearest, nearest);
}

bool AreSpheresTouching(const Vector& centre1, float radius1, const Vector& centre2, float radius2) {
    const Vector d = centre2 - centre1;
    const float reach = radius1 + radius2;
    return reach * reach >= DotProduct(d, d);
}

bool IsBoxIntersectingSphere(const Vector& mins, const Vector& maxs, const Vector& centre, float radius) {
    float distSqr = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float d = 0.0f;
        if (centre[i] < mins[i]) {
            d = mins[i] - centre[i];
        } else if (centre[i] > maxs[i]) {
            d = centre[i] - maxs[i];
        }
        distSqr += d * d;
    }
    // An axis on which the centre lies between the faces adds nothing. With a radius of 0 even a
    // centre inside fails, because 0 < 0 is false.
    return distSqr < radius * radius;
}

bool ClosestApproachOfLines(const Vector& point1, const Vector& direction1, const Vector& point2,
                            const Vector& direction2, float& s, float& t) {
    Vector d1 = direction1;
    Vector d2 = direction2;
    const float len1 = Vector_Length(d1);
    const float len2 = Vector_Length(d2);
    if (len1 > 0.0f) {
        d1 = d1 * (1.0f / len1);
    }
    if (len2 > 0.0f) {
        d2 = d2 * (1.0f / len2);
    }
    const Vector n = CrossProduct(d1, d2);
    const float nLengthSqr = DotProduct(n, n);
    // A direction of zero length, left as it was above, ends here as well as parallel lines.
    if (nLengthSqr == 0.0f) {
        s = 0.0f;
        t = 0.0f;
        return false;
    }
    const Vector w = point2 - point1;
    // With point1 at the origin along x and point2 at (5, 3, 2) along y, n is (0, 0, 1), s is 5
    // and t is -3. The nearest points are (5, 0, 0) and (5, 0, 2), so the result is false.
    s = DotProduct(CrossProduct(w, d2), n) / nLengthSqr;
    t = DotProduct(CrossProduct(w, d1), n) / nLengthSqr;
    return point1 + d1 * s == point2 + d2 * t;
}

// Tries fifteen axes in turn: the three of box 1, the three of box 2 and the nine crosses of their
// edges. The sums run in box 1's frame, and axis is written in world space just before a true
// return.
bool FindSeparatingAxisOBB(const Vector& origin1, const QAngle& angles1, const Vector& mins1,
                           const Vector& maxs1, const Vector& origin2, const QAngle& angles2,
                           const Vector& mins2, const Vector& maxs2, float tolerance, Vector& axis) {
    Matrix3x4 rot1;
    Matrix3x4 rot2;
    QAngle_ToMatrix3x4(angles1, rot1);
    QAngle_ToMatrix3x4(angles2, rot2);
    const Vector centre1 = (mins1 + maxs1) * 0.5f;
    const Vector centre2 = (mins2 + maxs2) * 0.5f;
    const Vector h1 = (maxs1 - mins1) * 0.5f;
    const Vector h2 = (maxs2 - mins2) * 0.5f;

    // Box 2's centre frame seen from box 1's centre frame.
    Vector centre2World;
    Matrix3x4_RotateVector(centre2, rot2, centre2World);
    centre2World = centre2World + origin2;
    Vector offset;
    Matrix3x4_InverseRotateVector(centre2World - origin1, rot1, offset);
    const Vector T = offset - centre1;
    float R[3][3];
    float A[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The cosine between axis i of box 1 and axis j of box 2; column j is thus box 2's
            // axis j seen from box 1.
            R[i][j] = DotProduct(RotationColumn(rot1, i), RotationColumn(rot2, j));
            A[i][j] = std::fabs(R[i][j]);
        }
    }

    for (int i = 0; i < 3; ++i) {
        const float r2 = A[i][0] * h2[0] + A[i][1] * h2[1] + A[i][2] * h2[2];
        // The tolerance is added to the distance, so a positive one reports separation early: half
        // sizes of 16 and 16 at a distance of 31.95 with a tolerance of 0.1 compare 32.05 with 32.
        if (std::fabs(T[i]) + tolerance > h1[i] + r2) {
            axis = RotationColumn(rot1, i);
            return true;
        }
    }
    for (int j = 0; j < 3; ++j) {
        const float r1 = A[0][j] * h1[0] + A[1][j] * h1[1] + A[2][j] * h1[2];
        const float proj = T[0] * R[0][j] + T[1] * R[1][j] + T[2] * R[2][j];
        if (std::fabs(proj) + tolerance > r1 + h2[j]) {
            axis = RotationColumn(rot2, j);
            return true;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float r1 = h1[i1] * A[i2][j] + h1[i2] * A[i1][j];
            const float r2 = h2[j1] * A[i][j2] + h2[j2] * A[i][j1];
            // T dotted with the cross of the two edges. In box 1's frame that cross has no
            // component i, which leaves two terms.
            const float proj = T[i2] * R[i1][j] - T[i1] * R[i2][j];
            if (std::fabs(proj) + tolerance > r1 + r2) {
                const Vector edgeAxis = CrossProduct(RotationColumn(rot1, i), RotationColumn(rot2, j));
                // Parallel edges span no axis: both sides of the test are
                // zero there, and a positive tolerance alone would call any
                // pair of boxes separated.
                if (DotProduct(edgeAxis, edgeAxis) < kParallelAxisSqr) {
                    continue;
                }
                axis = edgeAxis;
                return true;
            }
        }
    }
    return false;
}

namespace {

// Adds component k of the box's extent along the axis to the range.
void AddRangeComponent(const Vector& axis, int k, const Vector& mins, const Vector& maxs, float& outMin,
                       float& outMax) {
    const float a = axis[k] * mins[k];
    const float b = axis[k] * maxs[k];
    // A negative component swaps the ends: -1 over 2..5 gives -5..-2.
    if (axis[k] >= 0.0f) {
        outMin += a;
        outMax += b;
    } else {
        outMin += b;
        outMax += a;
    }
}

}  // namespace

void BoxRangeOnAxis(const Vector& axis, const Vector& mins, const Vector& maxs, float& outMin,
                    float& outMax) {
    outMin = 0.0f;
    outMax = 0.0f;
    for (int k = 0; k < 3; ++k) AddRangeComponent(axis, k, mins, maxs, outMin, outMax);
}

// The third component is skipped without a check, so an axis that is not zero there gets a wrong
// range.
void BoxRangeOnAxis2(const Vector& axis, int c0, int c1, const Vector& mins, const Vector& maxs,
                     float& outMin, float& outMax) {
    outMin = 0.0f;
    outMax = 0.0f;
    AddRangeComponent(axis, c0, mins, maxs, outMin, outMax);
    AddRangeComponent(axis, c1, mins, maxs, outMin, outMax);
}
