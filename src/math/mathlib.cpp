/*
 * Turns pitch, yaw and roll into direction vectors and back, and does the box, plane, segment and
 * angle arithmetic built on them. Angle conversions pass through one sine and cosine routine,
 * whose one-entry memo is the state kept here between calls. Square roots and normalisation go
 * through g_FastMath instead, so their low bits depend on the routines Math_Init chose. The
 * segment functions form a chain: a projection parameter, then a clamped closest point, then a
 * squared distance, then its root.
 */
#include "math/mathlib.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The last angle that went through the library and its answer. Building a
// transform, its bounds and its shadow's frame asks for the same yaw several
// times in a row; answering those from here gives the library's own bits at
// a fraction of its cost. The module does all its math on one thread.
struct SinCosMemo {
    uint32_t radianBits = 0;  // of +0.0, which never reaches the memo
    float sine = 0.0f;
    float cosine = 1.0f;
};
SinCosMemo g_LastSinCos;

}  // namespace

void Math_SinCosExact(float radians, float& sinOut, float& cosOut) {
    // Pitch and roll of anything standing upright are exactly zero: the sine
    // keeps the zero's sign and the cosine is one, as the library gives.
    if (radians == 0.0f) {
        sinOut = radians;
        cosOut = 1.0f;
        return;
    }
    uint32_t bits;
    std::memcpy(&bits, &radians, sizeof bits);
    // Compared as bits, not as floats: a NaN never equals itself, yet a repeated one still finds
    // its entry here.
    if (bits != g_LastSinCos.radianBits) {
        // One argument reduction for both (the compiler joins the two calls
        // where the library offers the pair).
        const double r = static_cast<double>(radians);
        g_LastSinCos.sine = static_cast<float>(std::sin(r));
        g_LastSinCos.cosine = static_cast<float>(std::cos(r));
        // The key changes together with both results; updating it alone would hand out the
        // previous angle's values.
        g_LastSinCos.radianBits = bits;
    }
    sinOut = g_LastSinCos.sine;
    cosOut = g_LastSinCos.cosine;
}

// Each component reads only its own inputs, so out may be a or b.
void Vector_AddScaled(const Vector& a, float s, const Vector& b, Vector& out) {
    out.x = a.x + s * b.x;
    out.y = a.y + s * b.y;
    out.z = a.z + s * b.z;
}

namespace {

struct AngleSines {
    float sp, cp, sy, cy, sr, cr;
};

AngleSines SinesOf(const QAngle& angles) {
    AngleSines s;
    Math_SinCosExact(angles.x * MATH_DEG_TO_RAD, s.sp, s.cp);
    Math_SinCosExact(angles.y * MATH_DEG_TO_RAD, s.sy, s.cy);
    Math_SinCosExact(angles.z * MATH_DEG_TO_RAD, s.sr, s.cr);
    return s;
}

inline double RadiansToDegrees(double radians) { return radians * 180.0 * 0.3183098861837907; }

}  // namespace

// Positive pitch looks down: pitch 90 with yaw 0 gives a z of -1, and pitch 270 gives +1.
void QAngle_ToForward(const QAngle& angles, Vector& forward) {
    float sp, cp, sy, cy;
    Math_SinCosExact(angles.x * MATH_DEG_TO_RAD, sp, cp);
    Math_SinCosExact(angles.y * MATH_DEG_TO_RAD, sy, cy);
    forward.x = cp * cy;
    forward.y = cp * sy;
    forward.z = -sp;
}

// At zero angles forward is +x, right is -y and up is +z. The right vector is therefore the
// negated second column of the matrix that QAngle_ToMatrix3x4 builds from the same angles.
void QAngle_ToBasis(const QAngle& angles, Vector* forward, Vector* right, Vector* up) {
    const AngleSines s = SinesOf(angles);
    if (forward) {
        forward->x = s.cp * s.cy;
        forward->y = s.cp * s.sy;
        forward->z = -s.sp;
    }
    if (right) {
        right->x = -s.sr * s.sp * s.cy + s.cr * s.sy;
        right->y = -s.sr * s.sp * s.sy - s.cr * s.cy;
        right->z = -s.sr * s.cp;
    }
    if (up) {
        up->x = s.cr * s.sp * s.cy + s.sr * s.sy;
        up->y = s.cr * s.sp * s.sy - s.sr * s.cy;
        up->z = s.cr * s.cp;
    }
}

// Reverses QAngle_ToForward, with roll set to 0 because a direction carries none. For (1, 0, 1)
// the yaw is 0 and the pitch is atan2(-1, 1) = -45, which becomes 315. The zero vector takes the
// vertical branch and gives pitch 90.
void Vector_ToAngles(const Vector& direction, QAngle& angles) {
    float pitch, yaw;
    if (direction.x == 0.0f && direction.y == 0.0f) {
        yaw = 0.0f;
        pitch = direction.z > 0.0f ? 270.0f : 90.0f;
    } else {
        yaw = static_cast<float>(
            RadiansToDegrees(std::atan2(static_cast<double>(direction.y), static_cast<double>(direction.x))));
        // atan2 answers within -180..180 degrees, so one added turn is enough.
        if (yaw < 0.0f) yaw += 360.0f;
        const float horizontal = g_FastMath.Sqrt(direction.x * direction.x + direction.y * direction.y);
        pitch = static_cast<float>(
            RadiansToDegrees(std::atan2(static_cast<double>(-direction.z), static_cast<double>(horizontal))));
        if (pitch < 0.0f) pitch += 360.0f;
    }
    angles.x = pitch;
    angles.y = yaw;
    angles.z = 0.0f;
}

void Vector_BasisFromForward(const Vector& forward, Vector& right, Vector& up) {
    if (forward.x == 0.0f && forward.y == 0.0f) {
        // Straight up or down: any horizontal right will do; this one is fixed.
        const float upX = -forward.z;
        right = Vector(0.0f, -1.0f, 0.0f);
        up = Vector(upX, 0.0f, 0.0f);
        return;
    }
    // Copied, and the results are kept in locals until the end, so right or up may be the same
    // vector as forward.
    const Vector f = forward;
    // The horizontal perpendicular: forward (1, 0, 0) gives right (0, -1, 0), and right x forward
    // then gives up (0, 0, 1). Forward needs no unit length, as both results are normalised.
    Vector r(f.y, -f.x, 0.0f);
    g_FastMath.Normalize(r);
    Vector u;
    Vector_Cross(r, f, u);
    g_FastMath.Normalize(u);
    right = r;
    up = u;
}

// Counter-clockwise seen from +z: 90 degrees takes (1, 0, z) to (0, 1, z).
void Vector_RotateYaw(const Vector& in, float degrees, Vector& out) {
    float s, c;
    Math_SinCosExact(degrees * MATH_DEG_TO_RAD, s, c);
    const Vector v = in;
    out.x = c * v.x - s * v.y;
    out.y = s * v.x + c * v.y;
    out.z = v.z;
}

// NaN fails both comparisons and passes through unchanged.
void Vector_Clamp(const Vector& mins, const Vector& maxs, const Vector& point, Vector& out) {
    for (int i = 0; i < 3; ++i) {
        const float p = point[i];
        if (p < mins[i])
            out[i] = mins[i];
        else if (p > maxs[i])
            out[i] = maxs[i];
        else
            out[i] = p;
    }
}

void Bounds_Clear(Vector& mins, Vector& maxs) {
    mins = Vector(MATH_BOUNDS_EMPTY, MATH_BOUNDS_EMPTY, MATH_BOUNDS_EMPTY);
    maxs = Vector(-MATH_BOUNDS_EMPTY, -MATH_BOUNDS_EMPTY, -MATH_BOUNDS_EMPTY);
}

// Two separate tests rather than an else: the first point after Bounds_Clear has to set both
// bounds. That works for coordinates within +-MATH_BOUNDS_EMPTY. A NaN component leaves its axis
// unchanged.
void Bounds_AddPoint(const Vector& point, Vector& mins, Vector& maxs) {
    for (int i = 0; i < 3; ++i) {
        const float p = point[i];
        if (p < mins[i]) mins[i] = p;
        if (p > maxs[i]) maxs[i] = p;
    }
}

// The results are bits, so BOX_CROSSING is front and back together. The axis branch compares one
// coordinate and relies on the normal being +1 along that axis. A box that ends exactly on the
// plane from behind counts as BOX_BACK there, but as BOX_CROSSING in the general branch, where d1
// >= dist also sets the front bit.
int Box_PlaneSide(const Vector& mins, const Vector& maxs, const Plane& plane) {
    if (plane.type < 3) {
        const int k = plane.type;
        if (plane.dist <= mins[k]) return BOX_FRONT;
        if (plane.dist >= maxs[k]) return BOX_BACK;
        return BOX_CROSSING;
    }
    float d1 = 0.0f, d2 = 0.0f;
    // The sign bits must agree with the normal, since they alone pick the corners. With a value of
    // 8 or more both projections stay 0 and only dist decides.
    if (plane.signbits < 8) {
        Vector nearCorner, farCorner;
        for (int i = 0; i < 3; ++i) {
            const bool negative = (plane.signbits >> i) & 1;
            // A negative normal component projects highest at the box's minimum: with normal (-1,
            // 0, 0) and x from 2 to 5, the far corner gives -2 and the near one -5.
            farCorner[i] = negative ? mins[i] : maxs[i];
            nearCorner[i] = negative ? maxs[i] : mins[i];
        }
        d1 = DotProduct(plane.normal, farCorner);
        d2 = DotProduct(plane.normal, nearCorner);
    }
    int sides = 0;
    if (d1 >= plane.dist) sides = BOX_FRONT;
    if (d2 < plane.dist) sides |= BOX_BACK;
    return sides;
}

// Compared for equality, because BOX_CROSSING contains the back bit too. The test is conservative:
// a box outside the frustum but not wholly behind any single plane is kept.
bool Frustum_CullBox(const Vector& mins, const Vector& maxs, const Plane* planes) {
    for (int i = 0; i < 6; ++i)
        if (Box_PlaneSide(mins, maxs, planes[i]) == BOX_BACK) return true;
    return false;
}

// The parameter is 0 at a and 1 at b, and is not clamped. For a = (0, 0, 0), b = (10, 0, 0) and
// point (5, 3, 0) it is (50 - 0) / 100 = 0.5.
float Line_ProjectParameter(const Vector& point, const Vector& a, const Vector& b, Vector& dirOut) {
    const Vector dir = b - a;
    dirOut = dir;
    const float lengthSq = DotProduct(dir, dir);
    // A segment shorter than about 0.003 counts as the point a, which avoids dividing by a length
    // near zero; dirOut is already set by then.
    if (lengthSq < 0.00001f) return 0.0f;
    return (DotProduct(dir, point) - DotProduct(dir, a)) / lengthSq;
}

void Line_ClosestPoint(const Vector& point, const Vector& a, const Vector& b, Vector& closest, float* tOut) {
    Vector dir;
    const float t = Line_ProjectParameter(point, a, b, dir);
    Vector_AddScaled(a, t, dir, closest);
    if (tOut) *tOut = t;
}

void Segment_ClosestPoint(const Vector& point, const Vector& a, const Vector& b, Vector& closest,
                          float* tOut) {
    Vector dir;
    float t = Line_ProjectParameter(point, a, b, dir);
    // Clamping the parameter, not the point, keeps the result on the segment and makes tOut agree
    // with it.
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    Vector_AddScaled(a, t, dir, closest);
    if (tOut) *tOut = t;
}

float Segment_DistanceSquared(const Vector& point, const Vector& a, const Vector& b, float* tOut) {
    Vector closest;
    Segment_ClosestPoint(point, a, b, closest, tOut);
    const Vector d = point - closest;
    return DotProduct(d, d);
}

float Segment_Distance(const Vector& point, const Vector& a, const Vector& b, float* tOut) {
    return g_FastMath.Sqrt(Segment_DistanceSquared(point, a, b, tOut));
}

// Never steps past the target, provided speed is not negative: from 7 towards 10 at speed 2 the
// values are 9, then exactly 10.
float Value_Approach(float target, float value, float speed) {
    const float delta = target - value;
    if (delta > speed) return value + speed;
    if (delta < -speed) return value - speed;
    return target;
}

// The signed shortest turn from b to a, whatever whole turns the inputs carry: 350 and 10 give 340
// - 360 = -20. Exactly opposite angles give -180 when a is the larger and +180 when b is.
float Angle_Difference(float a, float b) {
    float d = std::fmod(a - b, 360.0f);
    if (a > b) {
        if (d >= 180.0f) d -= 360.0f;
    } else {
        if (d <= -180.0f) d += 360.0f;
    }
    return d;
}

// Corrects by one turn at most, so the result is within +-180 only when the inputs differ by no
// more than 540 degrees. A difference of exactly 180 keeps its sign.
float Angle_WrapDelta(float a, float b) {
    float d = a - b;
    if (d < -180.0f)
        d += 360.0f;
    else if (d > 180.0f)
        d -= 360.0f;
    return d;
}

// fmod removes whole turns first, so a single correction is enough: 630 becomes 270, then -90.
// Both -180 and 180 can come back.
float Angle_Normalize(float angle) {
    float d = std::fmod(angle, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

float Vector_Length(const Vector& v) { return g_FastMath.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float Vector_Length2D(const Vector& v) { return v.HorizontalLength(); }

Vector Vector_NormalizedByDivision(const Vector& v) {
    const float length = Vector_Length(v);
    // Written as a negated test so that a NaN length is caught along with zero.
    if (!(length > 0.0f)) return v;
    return Vector(v.x / length, v.y / length, v.z / length);
}

Vector Vector_NormalizedByReciprocal(const Vector& v) {
    const float length = Vector_Length(v);
    if (!(length > 0.0f)) return v;
    return v * (1.0f / length);
}

Vector Vector_NormalizedOrZero(const Vector& v) {
    const float length = Vector_Length(v);
    if (!(length > 0.0f)) return Vector(0.0f, 0.0f, 0.0f);
    return v * (1.0f / length);
}

// The ends are sorted first, so 12 against 10 and 5 gives 2. A NaN value fails both tests and
// gives 0.
float DistanceOutsideRange(float value, float a, float b) {
    const float low = a < b ? a : b;
    const float high = a < b ? b : a;
    if (value < low) return low - value;
    if (value > high) return value - high;
    return 0.0f;
}
