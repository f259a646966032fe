// Drawing the overlay comes with the screen-overlay code; the material is
// already held from client start to shutdown.
#include "effects/smokefog.h"

#include "engine/materialsystem.h"
#include "lattice/libconnect.h"
#include "plinth/profile.h"

namespace {
IMaterial* g_pSmokeFogMaterial = nullptr;
float g_flSmokeFogAlpha = 0.0f;
float g_flForcedAlpha = 0.0f;

void DropMaterial() {
    if (g_pSmokeFogMaterial) g_pSmokeFogMaterial->DecrementReferenceCount();
    g_pSmokeFogMaterial = nullptr;
}
}  // namespace

void SmokeFogOverlay_Init() {
    DropMaterial();
    g_flSmokeFogAlpha = 0.0f;
    if (!materials) return;
    g_pSmokeFogMaterial = materials->FindMaterial("particle/screenspace_fog", "ClientEffect textures", true);
    if (g_pSmokeFogMaterial) g_pSmokeFogMaterial->IncrementReferenceCount();
}

void SmokeFogOverlay_Shutdown() { DropMaterial(); }

void SmokeOverlay_SetStrength(float strength) { g_flSmokeFogAlpha = strength; }
float SmokeOverlay_GetStrength() { return g_flSmokeFogAlpha; }

void SmokeFogOverlay_Draw() { PROFILE_SCOPE("SmokeFogOverlay_Draw", BUDGETGROUP_PARTICLE_RENDERING); }
void SmokeFogOverlay_SetForcedAlpha(float alpha) { g_flForcedAlpha = alpha; }
