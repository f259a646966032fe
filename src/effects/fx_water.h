// Water and slime surface effects: ripples and gunshot-style splashes.
// Stand-in: the particles come with the effects code; today each call is
// recorded so callers can be checked, and the lighting at a point answers
// full light (colour 1, 1, 1 and luminosity 1) until the engine's lighting
// query is bound.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"
#include "math/vector.h"

// The colour (lighting x 0.25 + 0.75 per channel) and luminosity (lighting
// luminance x 4, within 0.25 .. 1) that splashes at the point are drawn in.
void FX_SplashLightingAt(const Vector& point, Vector& colour, float& luminosity);
void FX_WaterRipple(const Vector& origin, float scale, const Vector* colour, float life, float alpha);
void FX_GunshotSplash(const Vector& origin, const Vector& normal, float scale);
void FX_GunshotSlimeSplash(const Vector& origin, const Vector& normal, float scale);

// What the calls above were given, in order.
struct WaterEffectRecord {
    enum Kind : int32_t { kRipple, kSplash, kSlimeSplash } kind;
    Vector origin;
    Vector normal;  // splashes only
    float scale;
    Vector colour;  // ripples only
    float life;     // ripples only
    float alpha;    // ripples only
};
const CUtlVector<WaterEffectRecord>& FX_WaterEffectRecords();
void FX_ClearWaterEffectRecords();
