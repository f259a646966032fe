// A one-shot puff of dust at a point.
// Stand-in: the puff comes with the dust effects; today each call is
// recorded (fxcallrecord.h) and nothing is drawn.
#pragma once
#include "math/vector.h"

void FX_Dust(const Vector& origin, const Vector& direction, float size, float speed);
