#include "effects/smokefog.h"

#include <algorithm>

#include "engine/materialsystem.h"
#include "frame/clienteffectprecache.h"
#include "lattice/libconnect.h"
#include "plinth/profile.h"
#include "render/meshwriter.h"

namespace {

constexpr const char* kFogMaterial = "particle/screenspace_fog";
constexpr const char* kFogTextureGroup = "ClientEffect textures";
// The quad lies at this depth inside the orthographic volume, whose depth
// range is wide enough for any z the quad could be given.
constexpr float kQuadDepth = 10.0f;
constexpr double kOrthoDepth = 99999.0;
// Smoke greys the screen rather than tinting it.
constexpr float kFogGrey = 0.3f;

IMaterial* g_pSmokeFogMaterial = nullptr;  // one reference while held
float g_flSmokeFogAlpha = 0.0f;
float g_flForcedAlpha = 0.0f;
float g_SmokeFogColor[3] = {0.0f, 0.0f, 0.0f};

void DropMaterial() {
    if (g_pSmokeFogMaterial) g_pSmokeFogMaterial->DecrementReferenceCount();
    g_pSmokeFogMaterial = nullptr;
}

// The fog material is cached for each level with the other effect
// materials, so its first draw never loads it.
CLIENTEFFECT_REGISTER_BEGIN(PrecacheSmokeFogOverlay)
CLIENTEFFECT_MATERIAL(kFogMaterial)
CLIENTEFFECT_REGISTER_END()

}  // namespace

void SmokeFogOverlay_Init() {
    DropMaterial();
    g_flSmokeFogAlpha = 0.0f;
    if (!materials) return;
    g_pSmokeFogMaterial = materials->FindMaterial(kFogMaterial, kFogTextureGroup, true);
    if (g_pSmokeFogMaterial) g_pSmokeFogMaterial->IncrementReferenceCount();
}

void SmokeFogOverlay_Shutdown() { DropMaterial(); }

float& SmokeFogOverlay_Alpha() { return g_flSmokeFogAlpha; }

void SmokeFogOverlay_SetForcedAlpha(float alpha) { g_flForcedAlpha = alpha; }

void SmokeFogOverlay_Draw() {
    PROFILE_SCOPE("SmokeFogOverlay_Draw", BUDGETGROUP_PARTICLE_RENDERING);
    const float alpha = g_flForcedAlpha > 0.0f ? g_flForcedAlpha : g_flSmokeFogAlpha;
    if (alpha == 0.0f || !g_pSmokeFogMaterial || !materials) return;

    g_SmokeFogColor[0] = g_SmokeFogColor[1] = g_SmokeFogColor[2] = kFogGrey;

    // The quad is drawn in a 0..1 screen space; whatever the view set up
    // comes back afterwards, so later passes keep their own projection.
    materials->MatrixMode(MATERIAL_PROJECTION);
    materials->PushMatrix();
    materials->LoadIdentity();
    materials->Ortho(0.0, 0.0, 1.0, 1.0, -kOrthoDepth, kOrthoDepth);
    materials->MatrixMode(MATERIAL_VIEW);
    materials->PushMatrix();
    materials->LoadIdentity();
    materials->MatrixMode(MATERIAL_MODEL);
    materials->PushMatrix();
    materials->LoadIdentity();

    if (IMaterialMesh* mesh = materials->GetDynamicMesh(true, g_pSmokeFogMaterial)) {
        const float r = std::clamp(g_SmokeFogColor[0], 0.0f, 1.0f);
        const float g = std::clamp(g_SmokeFogColor[1], 0.0f, 1.0f);
        const float b = std::clamp(g_SmokeFogColor[2], 0.0f, 1.0f);
        const float a = std::clamp(alpha, 0.0f, 1.0f);
        static const float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        CMeshWriter writer;
        writer.Begin(mesh, MATERIAL_QUADS, 1);
        for (const auto& corner : kCorners) {
            writer.Position(corner[0], corner[1], kQuadDepth);
            writer.Color4f(r, g, b, a);
            writer.TexCoord2f(0, 0.0f, 0.0f);
            writer.AdvanceVertex();
        }
        writer.End(false, true);
    }

    materials->MatrixMode(MATERIAL_PROJECTION);
    materials->PopMatrix();
    materials->MatrixMode(MATERIAL_VIEW);
    materials->PopMatrix();
    materials->MatrixMode(MATERIAL_MODEL);
    materials->PopMatrix();
}

void SmokeOverlay_Start() { SmokeFogOverlay_Init(); }
void SmokeOverlay_Stop() { SmokeFogOverlay_Shutdown(); }
void SmokeOverlay_SetStrength(float strength) { g_flSmokeFogAlpha = strength; }
float SmokeOverlay_GetStrength() { return g_flSmokeFogAlpha; }
