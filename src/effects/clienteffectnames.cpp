/*
 * Keeps an ordered table of effect names and finds a name's position in it by a linear search.
 */
#include "effects/clienteffectnames.h"

#include "lattice/strtools.h"

// The index of an entry is its rank, so moving one changes the rank of those it passes. A list
// shorter than the count would leave null pointers at its end for the search to compare.
const char* const kClientEffectNames[kClientEffectNameCount] = {
    "ShakeRopes",
    "WheelDust",
    "bloodspray",
    "BloodImpact",
    "Explosion",
    "WaterSurfaceExplosion",
    "HelicopterMegaBomb",
    "RagdollImpact",
    "ShellEject",
    "RifleShellEject",
    "ShotgunShellEject",
    "Tracer",
    "TracerSound",
    "watersplash",
    "gunshotsplash",
    "waterripple",
    "GlassImpact",
    "RPGShotDown",
    "BoltImpact",
    "MuzzleFlash",
    "Smoke",
    "GunshipImpact",
    "CommandPointer",
    "TeslaHitboxes",
    "TeslaZap",
    "GyrrikSparks",
    "Sparkle",
    "Impact",
    "EjectBrass_9mm",
    "EjectBrass_12Gauge",
    "PhyscannonImpact",
};

int32_t ClientEffectNameRank(const char* effectName) {
    if (!effectName) return -1;
    for (int32_t i = 0; i < kClientEffectNameCount; ++i)
        if (V_CompareNoCase(kClientEffectNames[i], effectName) == 0) return i;
    return -1;
}
