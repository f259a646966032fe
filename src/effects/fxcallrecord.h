// What the effect functions below the effects interface were asked to draw.
// Stand-in: the muzzle-flash, smoke, spark, splash and dust effects come with
// their own code; until then each call is recorded here, so that callers can
// be checked, and nothing is drawn.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "math/vector.h"

struct FxCallRecord {
    enum Kind : int32_t {
        kSmoke,
        kMuzzleEffect,
        kGunshipMuzzleEffect,
        kSparkLineMuzzleEffect,
        kElectricSpark,
        kMetalSpark,
        kEnergySplash,
        kDust,
    };
    Kind kind = kSmoke;
    Vector origin;
    Vector direction;  // sparks, splash, dust; the normal of a splash
    Vector normal;     // metal sparks
    bool hasDirection = false;  // electric sparks: a direction was given
    QAngle angles;     // smoke, muzzle effects
    float scale = 0.0f;
    float size = 0.0f;   // dust
    float speed = 0.0f;  // dust
    int32_t magnitude = 0;    // electric sparks; metal-spark scale
    int32_t widthFactor = 0;  // electric sparks
    int32_t count = 0;        // smoke
    int32_t alpha = 0;        // smoke
    bool hasColour = false;
    uint8_t colour[3] = {0, 0, 0};
    EHandle entity;       // muzzle effects
    bool oneFrame = false;  // muzzle effect
    bool explosive = false;  // energy splash
};

// Only the most recent kFxCallRecords are kept; recording allocates nothing.
constexpr int32_t kFxCallRecords = 64;
// Calls since the last clear, at most kFxCallRecords.
int32_t FxCalls_Count();
// Oldest first; null outside 0..count-1.
const FxCallRecord* FxCalls_At(int32_t i);
// The newest call of a kind since the last clear, or null.
const FxCallRecord* FxCalls_Last(FxCallRecord::Kind kind);
// Calls of a kind among those kept.
int32_t FxCalls_CountOf(FxCallRecord::Kind kind);
void FxCalls_Clear();

// A fresh record for a call, appended to the ring.
FxCallRecord& FxCalls_Append(FxCallRecord::Kind kind);
