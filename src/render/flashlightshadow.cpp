// Flashlights: projected textures owned by the shadow manager. The owner's
// flashlight state becomes the light's world-to-texture matrix; projecting
// lights the world (unless told not to) and then either the flashlight's
// target and its children or every accepting renderable in its frustum.
#include "render/flashlightshadow.h"

#include <cmath>

#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"

namespace {

// Past this the direction is too close to straight up or down for the
// world's up axis to give a stable basis.
constexpr float kSteepDirection = 0.9f;
// Frustum edges are drawn this far above the true volume, so a light lying
// on a floor still shows its outline.
constexpr float kFrustumLineLift = 1.0f;

// Brush (receiver kind 0) and studio (2) models receive a targeted
// flashlight; other model types none.
void AttachToTargetPart(CClientShadowMgr& mgr, ShadowHandle handle, C_BaseEntity* entity) {
    const model_t* model = entity->GetModelObject();
    const int32_t type = model && g_pModelInfo ? g_pModelInfo->GetModelType(model) : 0;
    if (type == MODEL_TYPE_BRUSH)
        mgr.AttachShadowToReceiver(handle, entity->GetRenderPart(), SHADOW_RECEIVER_BRUSH_MODEL);
    else if (type == MODEL_TYPE_STUDIO)
        mgr.AttachShadowToReceiver(handle, entity->GetRenderPart(), SHADOW_RECEIVER_STUDIO_MODEL);
}

}  // namespace

void Flashlight_BuildBasis(const Vector& direction, Vector& right, Vector& up) {
    const Vector reference =
        std::fabs(direction.z) > kSteepDirection ? Vector(0.0f, 1.0f, 0.0f) : Vector(0.0f, 0.0f, 1.0f);
    Vector_Cross(reference, direction, right);
    right = Vector_NormalizedPadded(right);
    Vector_Cross(direction, right, up);
    up = Vector_NormalizedPadded(up);
}

void Flashlight_BuildWorldToTexture(const FlashlightState_t& state, Matrix4x4& worldToTexture) {
    Vector right, up;
    Flashlight_BuildBasis(state.direction, right, up);
    const Vector* const rows[3] = {&right, &up, &state.direction};
    Matrix4x4 view;
    for (int r = 0; r < 3; ++r) {
        view[r][0] = rows[r]->x;
        view[r][1] = rows[r]->y;
        view[r][2] = rows[r]->z;
        view[r][3] = -DotProduct(*rows[r], state.position);
    }
    view[3][3] = 1.0f;
    Matrix4x4 projection;
    Matrix4x4_BuildPerspectiveTexture(projection, state.fovDegrees, state.fovDegrees, state.nearDistance,
                                      state.farDistance);
    Matrix4x4_MultiplyUnaliased(projection, view, worldToTexture);
}

ShadowHandle CClientShadowMgr::CreateFlashlightShadow(const FlashlightState_t& state) {
    const ShadowHandle handle = CreateRecord(0xFFFFFFFFu, kShadowFlashlight);
    if (handle == SHADOW_HANDLE_INVALID) return handle;
    m_Shadows[handle].flashlightLightsWorld = true;
    SetFlashlightState(handle, state);
    RefreshShadow(handle, true);
    return handle;
}

void CClientShadowMgr::SetFlashlightState(ShadowHandle handle, const FlashlightState_t& state) {
    if (!IsShadowLive(handle)) return;
    ShadowRecord& record = m_Shadows[handle];
    Flashlight_BuildWorldToTexture(state, record.worldToShadow);
    if (g_pShadowMgr)
        g_pShadowMgr->UpdateFlashlightState(record.engineShadow, state, record.depthTexture.Get());
}

void CClientShadowMgr::ProjectFlashlight(ShadowHandle handle) {
    ShadowRecord& record = m_Shadows[handle];
    if (r_flashlightdrawfrustum.GetInt() != 0) Flashlight_DrawFrustum(record.worldToShadow);

    if (g_pShadowMgr) {
        if (record.flashlightLightsWorld) {
            g_pShadowMgr->ProjectFlashlight(record.engineShadow, record.worldToShadow);
        } else {
            g_pShadowMgr->EnableShadow(record.engineShadow, false);
            g_pShadowMgr->EnableShadow(record.engineShadow, true);
        }
    }
    if (r_flashlightmodels.GetInt() == 0) return;

    // A target that resolves takes the light alone, with its direct children.
    if (C_BaseEntity* target =
            ClientEntityList().BaseEntityFromHandle(EHandle::FromInt(record.flashlightTarget))) {
        for (C_BaseEntity* child = target->GetFirstHierarchyChild(); child;
             child = child->GetNextHierarchyPeer())
            AttachToTargetPart(*this, handle, child);
        AttachToTargetPart(*this, handle, target);
        return;
    }
    ClientLeafSystem()->FileShadowInFrustum(record.leafShadow, record.worldToShadow);
}

void Flashlight_DrawFrustum(const Matrix4x4& worldToTexture) {
    if (!g_pDebugOverlay) return;
    Matrix4x4 textureToWorld;
    if (!Matrix4x4_InvertGeneral(worldToTexture, textureToWorld)) return;
    // The unit cube's corners by bits (x 1, y 2, z 4); an edge joins two
    // corners that differ in one bit.
    for (int a = 0; a < 8; ++a) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (a & bit) continue;
            const int b = a | bit;
            const Vector cornerA(static_cast<float>(a & 1), static_cast<float>((a >> 1) & 1),
                                 static_cast<float>((a >> 2) & 1));
            const Vector cornerB(static_cast<float>(b & 1), static_cast<float>((b >> 1) & 1),
                                 static_cast<float>((b >> 2) & 1));
            Vector start, end;
            Matrix4x4_TransformPointProjective(textureToWorld, cornerA, start);
            Matrix4x4_TransformPointProjective(textureToWorld, cornerB, end);
            start.z += kFrustumLineLift;
            end.z += kFrustumLineLift;
            g_pDebugOverlay->AddLineOverlay(start, end, 255, 0, 0, false, 0.0f);
        }
    }
}
