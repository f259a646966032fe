// Intersection tests that entity, bone, hitbox, shadow and particle code run
// without the engine's trace: rays against triangles and boxes, sphere tests
// and the separating-axis test of two oriented boxes. Single precision
// throughout; matrices are box-to-world 3x4 transforms.
#pragma once
#include <cstdint>

#include "engine/enginetrace.h"
#include "math/matrix.h"
#include "math/vector.h"

// What the slab test leaves behind. Fractions are along the segment's delta.
struct BoxSlabResult {
    float t1 = -1.0f;        // enter fraction
    float t2 = 1.0f;         // exit fraction
    int32_t hitSide = -1;    // 0..2 the minimum face of x, y, z; 3..5 the maximum face
    uint8_t startSolid = 1;  // cleared as soon as the start is found outside a face
};

// The allowance on t for a swept box: 0.001 for a line, more the larger the
// box is against the sweep.
float SweptBoxOffset(const TraceRay& ray);

// Barycentric hit of the ray's line with triangle abc: u weights b and v
// weights c (no range test). False when the ray runs along the plane (outputs
// untouched) or, when t is asked for, when t lies outside the segment.
bool RayTriangleBarycentric(const TraceRay& ray, const Vector& a, const Vector& b, const Vector& c, float& u,
                            float& v, float* t = nullptr);

// The ray's line against the parallelogram with corner a and edges a..b and
// a..c: u runs along a..b and v along a..c (0..1 inside; no range test
// here). False when the ray runs along the plane (|determinant| below 1e-6,
// outputs untouched) or, when t is asked for, when t lies outside
// [-r, 1 + r] for r the length of the ray's extents.
bool Ray_IntersectParallelogram(const TraceRay& ray, const Vector& a, const Vector& b, const Vector& c,
                                float& u, float& v, float* t = nullptr);

// True when the segment start..start+delta meets the axis-aligned box or
// starts inside it.
bool RayBoxSlabs(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs,
                 float tolerance, BoxSlabResult& out);

// As RayBoxSlabs, filling a trace (contents 1 on a hit).
bool IntersectRayWithBox(const Vector& start, const Vector& delta, const Vector& mins, const Vector& maxs,
                         float tolerance, TraceResult& trace);

// A line against a box given in its own space by mins and maxs and placed in
// the world by boxToWorld (rigid). The trace is reported in world space.
bool IntersectLineWithOBB(const Vector& start, const Vector& delta, const Matrix3x4& boxToWorld,
                          const Vector& mins, const Vector& maxs, float tolerance, TraceResult& trace);

// A line or a swept box against an oriented box; the trace is in world space.
bool IntersectRayWithOBB(const TraceRay& ray, const Matrix3x4& boxToWorld, const Vector& mins,
                         const Vector& maxs, float tolerance, TraceResult& trace);

// True when the segment comes within radius + extraRadius of the centre.
bool IsSegmentNearSphere(const Vector& start, const Vector& delta, const Vector& centre, float radius,
                         float extraRadius);

// Touching counts.
bool AreSpheresTouching(const Vector& centre1, float radius1, const Vector& centre2, float radius2);

// Touching does not count.
bool IsBoxIntersectingSphere(const Vector& mins, const Vector& maxs, const Vector& centre, float radius);

// The distances s and t along the (normalised) directions of the points of
// closest approach. True only when the two points coincide exactly; parallel
// lines give s = t = 0 and false.
bool ClosestApproachOfLines(const Vector& point1, const Vector& direction1, const Vector& point2,
                            const Vector& direction2, float& s, float& t);

// True when the two oriented boxes are separated (touching is not); axis then
// holds the separating direction (not normalised for edge pairs).
bool FindSeparatingAxisOBB(const Vector& origin1, const QAngle& angles1, const Vector& mins1,
                           const Vector& maxs1, const Vector& origin2, const QAngle& angles2,
                           const Vector& mins2, const Vector& maxs2, float tolerance, Vector& axis);

// The smallest and largest of axis . p over the box's corners.
void BoxRangeOnAxis(const Vector& axis, const Vector& mins, const Vector& maxs, float& outMin, float& outMax);
// The same over components c0 and c1 alone, for axes with a zero component.
void BoxRangeOnAxis2(const Vector& axis, int c0, int c1, const Vector& mins, const Vector& maxs,
                     float& outMin, float& outMax);
