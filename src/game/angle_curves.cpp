#include "game/angle_curves.h"

#include <cmath>

#include "math/mathlib.h"
#include "math/matrix.h"

namespace {

// Inside this many degrees of the target the turn slows down.
constexpr float kEaseBand = 45.0f;
constexpr float kInvEaseBand = 0.022222223f;
// The slowest share of the full speed: keeps the last degrees finite.
constexpr float kLeastShare = 0.01f;
constexpr float kDegToRad = 0.017453292f;

}  // namespace

float Approach_AngleEased(float target, float speed, float limit, float frame_time, float* angle) {
    const float d = Angle_Normalize(static_cast<float>(target - *angle));
    const float a = std::fabs(d);
    float share = 1.0f;
    if (a < kEaseBand) {
        share = a * kInvEaseBand;
        if (share < kLeastShare) share = kLeastShare;
        if (share > 1.0f) share = 1.0f;
    }
    float step = share * speed * frame_time;
    // Past the limit the angle goes round the far side instead, which lands
    // it on the target below.
    if (step > limit) step = a - limit;
    if (a < step) {
        *angle = target;
        return a;
    }
    if (d > 0.0f) {
        *angle = Angle_Normalize(*angle + step);
        return step;
    }
    *angle = Angle_Normalize(*angle - step);
    return -step;
}

QAngle& Build_AnglesWithRoll(QAngle& out, const Vector& direction, float turn) {
    Vector right;
    Vector up;
    Vector_BasisFromForward(direction, right, up);
    const float r = turn * kDegToRad;
    const float s = std::sin(r);
    const float c = std::cos(r);
    const Vector forward = up * c + right * s;
    const Vector left = right * c - up * s;
    Matrix3x4 m;
    Matrix3x4_SetColumn(forward, 0, m);
    Matrix3x4_SetColumn(left, 1, m);
    Matrix3x4_SetColumn(direction, 2, m);
    Matrix3x4_ToAngles(m, out);
    return out;
}
