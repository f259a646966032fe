// A vector's length worked in double, for vectors that come from outside
// (a server's force or impulse): the square of a huge float component
// overflows to infinity in float, and the length with it, while in double
// it stays finite, so the vector can still be held to a length with its
// direction kept.
#pragma once
#include <cmath>

#include "math/vector.h"

inline double Vector_LengthSqrInDouble(const Vector& v) {
    const double x = v.x, y = v.y, z = v.z;
    return x * x + y * y + z * z;
}

inline double Vector_LengthInDouble(const Vector& v) { return std::sqrt(Vector_LengthSqrInDouble(v)); }
