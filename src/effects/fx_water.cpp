#include "effects/fx_water.h"

#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"

namespace {
CUtlVector<WaterEffectRecord> g_Records;
}  // namespace

void FX_SplashLightingAt(const Vector&, Vector& colour, float& luminosity) {
    constexpr float kFullLight = 1.0f;
    colour = Vector(kFullLight * 0.25f + 0.75f, kFullLight * 0.25f + 0.75f, kFullLight * 0.25f + 0.75f);
    luminosity = kFullLight;
}

void FX_WaterRipple(const Vector& origin, float scale, const Vector* colour, float life, float alpha) {
    g_Records.Append(WaterEffectRecord{WaterEffectRecord::kRipple, origin, Vector(), scale,
                                       colour ? *colour : Vector(), life, alpha});
}

void FX_GunshotSplash(const Vector& origin, const Vector& normal, float scale) {
    g_Records.Append(
        WaterEffectRecord{WaterEffectRecord::kSplash, origin, normal, scale, Vector(), 0.0f, 0.0f});
}

void FX_GunshotSlimeSplash(const Vector& origin, const Vector& normal, float scale) {
    g_Records.Append(
        WaterEffectRecord{WaterEffectRecord::kSlimeSplash, origin, normal, scale, Vector(), 0.0f, 0.0f});
}

const CUtlVector<WaterEffectRecord>& FX_WaterEffectRecords() { return g_Records; }

void FX_ClearWaterEffectRecords() { g_Records.ClearAndFree(); }

// Stand-in: the effects fired by name record their calls until their functions
// come with their own code.
RECORDING_CLIENT_EFFECT(g_WaterSplashEffect, "watersplash");
RECORDING_CLIENT_EFFECT(g_GunshotSplashEffect, "gunshotsplash");
RECORDING_CLIENT_EFFECT(g_WaterRippleEffect, "waterripple");
