#include "effects/fx_muzzleflash.h"

#include "effects/dispatcheffect.h"
#include "effects/fxcallrecord.h"

namespace {

FxCallRecord& RecordFlash(FxCallRecord::Kind kind, const Vector& origin, const QAngle& angles, float scale,
                          EHandle entity, const uint8_t* colour) {
    FxCallRecord& r = FxCalls_Append(kind);
    r.origin = origin;
    r.angles = angles;
    r.scale = scale;
    r.entity = entity;
    r.hasColour = colour != nullptr;
    if (colour)
        for (int i = 0; i < 3; ++i) r.colour[i] = colour[i];
    return r;
}

}  // namespace

void FX_MuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle entity,
                     const uint8_t* colour, bool oneFrame) {
    RecordFlash(FxCallRecord::kMuzzleEffect, origin, angles, scale, entity, colour).oneFrame = oneFrame;
}

void FX_GunshipMuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle entity,
                            const uint8_t* colour) {
    RecordFlash(FxCallRecord::kGunshipMuzzleEffect, origin, angles, scale, entity, colour);
}

void FX_SparkLineMuzzleEffect(const Vector& origin, const QAngle& angles, float scale, EHandle entity,
                              const uint8_t* colour) {
    RecordFlash(FxCallRecord::kSparkLineMuzzleEffect, origin, angles, scale, entity, colour);
}

void FX_Smoke(const Vector& origin, const QAngle& angles, float scale, int32_t count, const uint8_t* colour,
              int32_t alpha) {
    FxCallRecord& r = RecordFlash(FxCallRecord::kSmoke, origin, angles, scale, EHandle(), colour);
    r.count = count;
    r.alpha = alpha;
}

// Stand-in: the effects fired by name record their calls until their functions
// come with their own code.
RECORDING_CLIENT_EFFECT(g_MuzzleFlashEffect, "MuzzleFlash");
RECORDING_CLIENT_EFFECT(g_SmokeEffect, "Smoke");

void FX_MuzzleEffectAttached(float scale, EHandle entity, int32_t attachment, const uint8_t* colour,
                             bool oneFrame) {
    FxCallRecord& r = RecordFlash(FxCallRecord::kMuzzleEffectAttached, Vector(), QAngle(), scale, entity, colour);
    r.attachment = attachment;
    r.oneFrame = oneFrame;
}
