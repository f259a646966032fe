// Two stateless angle helpers the game's simulation shares: easing an angle
// toward a target, and the orientation that stands on a surface normal.
#pragma once
#include "math/vector.h"

// Turns *angle (degrees) one frame toward target at `speed` degrees/s; within
// 45 degrees of the target the speed falls with the remaining difference,
// never below a hundredth of it, so the target is reached in finite time.
// Answers the signed size of the move.
float Approach_AngleEased(float target, float speed, float limit, float frame_time, float* angle);

// The angles of the orientation whose up axis is `direction` (unit length)
// and whose forward axis is its up perpendicular turned by `turn` degrees
// toward its right perpendicular. Writes them to out and returns out.
QAngle& Build_AnglesWithRoll(QAngle& out, const Vector& direction, float turn);
