#include "effects/fx_sparks.h"

#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"

void FX_ElectricSpark(const Vector& position, int32_t magnitude, int32_t widthFactor,
                      const Vector* direction) {
    FxCallRecord& r = FxCalls_Append(FxCallRecord::kElectricSpark);
    r.origin = position;
    r.magnitude = magnitude;
    r.widthFactor = widthFactor;
    r.hasDirection = direction != nullptr;
    if (direction) r.direction = *direction;
}

void FX_MetalSpark(const Vector& position, const Vector& direction, const Vector& surfaceNormal,
                   int32_t scale) {
    FxCallRecord& r = FxCalls_Append(FxCallRecord::kMetalSpark);
    r.origin = position;
    r.direction = direction;
    r.normal = surfaceNormal;
    r.magnitude = scale;
}

void FX_EnergySplash(const Vector& position, const Vector& normal, bool explosive) {
    FxCallRecord& r = FxCalls_Append(FxCallRecord::kEnergySplash);
    r.origin = position;
    r.direction = normal;
    r.explosive = explosive;
}

// Stand-in: the effects fired by name record their calls until their functions
// come with their own code.
RECORDING_CLIENT_EFFECT(g_GyrrikSparksEffect, "GyrrikSparks");
