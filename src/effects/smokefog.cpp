// Drawing the overlay comes with the screen-overlay code; the material is
// already held from client start to shutdown.
#include "effects/smokefog.h"

#include "engine/materialsystem.h"
#include "lattice/libconnect.h"

namespace {
IMaterial* g_pSmokeFogMaterial = nullptr;
float g_flSmokeFogAlpha = 0.0f;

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
