// A one-shot puff of dust at a point, lit by the world light there.
#pragma once
#include <cstdint>

#include "math/vector.h"

// Particles of one puff, at most.
constexpr int32_t kDustPuffMaxParticles = 32;

void FX_Dust(const Vector& origin, const Vector& direction, float size, float speed);
