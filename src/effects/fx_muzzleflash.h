// Muzzle flashes and smoke puffs in world space.
// Stand-in: the sprites and puffs come with the muzzle-flash effects; today
// each call is recorded (fxcallrecord.h) and nothing is drawn.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "math/vector.h"

// Flash sprites along the angles' forward direction. `colour`: three bytes
// r, g, b, or null for the default tint.
void FX_MuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle entity,
                     const uint8_t* colour, bool oneFrame);
// One large sprite at the origin.
void FX_GunshipMuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle entity,
                            const uint8_t* colour);
// Blue-spark streaks along the angles' forward direction.
void FX_SparkLineMuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle entity,
                              const uint8_t* colour);
// `count` puffs; `colour` three bytes or null; `alpha` -1 for a random one.
void FX_Smoke(const Vector& origin, const QAngle& angles, float scale, int32_t count, const uint8_t* colour,
              int32_t alpha);
// The flash in the local space of an entity's attachment (1-based), so that
// it moves with the gun. `colour` as above; `oneFrame`: gone after a frame.
void FX_MuzzleEffectAttached(float scale, EHandle entity, int32_t attachment, const uint8_t* colour,
                             bool oneFrame);
