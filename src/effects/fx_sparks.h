// Sparks and energy splashes.
// Stand-in: the streaks and flashes come with the spark effects; today each
// call is recorded (fxcallrecord.h) and nothing is drawn.
#pragma once
#include <cstdint>

#include "math/vector.h"

// Electric sparks: the magnitude scales their counts and sizes, the width
// factor their streak widths; `direction` may be null.
void FX_ElectricSpark(const Vector& position, int32_t magnitude, int32_t widthFactor, const Vector* direction);
// Metal sparks thrown along a direction off a surface; scale 1 or 2.
void FX_MetalSpark(const Vector& position, const Vector& direction, const Vector& surfaceNormal, int32_t scale);
void FX_EnergySplash(const Vector& position, const Vector& normal, bool explosive);
