// Sparks: bright streaks thrown from a hit that fall, may bounce and die
// within a second or two, and the flashes and energy splashes beside them.
#pragma once
#include <cstdint>

#include "effects/pixelvis.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

// The spark's material, which the dissolve's sparks draw with too.
constexpr const char* kSparkMaterial = "effects/spark";

// Electric sparks: the magnitude scales their counts, lives and flare sizes,
// the width factor their streak lengths; `direction` (may be null) biases
// where they fly.
void FX_ElectricSpark(const Vector& position, int32_t magnitude, int32_t widthFactor, const Vector* direction);
// Metal sparks thrown along a direction off a surface with its normal; a
// scale of 2 or more keeps every third spark alive longer.
void FX_MetalSpark(const Vector& position, const Vector& direction, const Vector& surfaceNormal, int32_t scale);
// Two expanding flashes and a few rising motes. `explosive` changes nothing.
void FX_EnergySplash(const Vector& position, const Vector& normal, bool explosive);
// A fan of long-lived, bouncing sparks off a surface (a blade scraping it).
void FX_MetalScrape(const Vector& position, const Vector& normal);

// Whether something stands between the point and the eye. Without a handle
// a world line trace to the main view's origin decides; with one, pixel
// visibility of a small proxy at the point (hidden when nothing of it shows).
bool FX_IsPointOccluded(const Vector& point, PixelVisHandle* handle);

// "effects/spark", looked up once and shared by every spark effect; looked
// up again after the particle manager dropped its materials. Null while the
// manager has no material system.
PMaterialHandle FX_SparkSubTexture(CParticleEffect& lookup);
