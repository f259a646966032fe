/*
 * Registers three map brushes and carries out their client-side work. The area portal window turns
 * view distance into an opacity and draws itself with it, followed by an optional background
 * brush. The LOD brush hands its distances to the shared fade computation, and the occluder passes
 * its networked state on to the engine. The distances and indices come from the receive tables,
 * which write straight into the members.
 */
#include "entities/c_mapbrushentities.h"

#include <cstddef>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "entities/c_baseplayer.h"
#include "entities/iclientrenderable.h"
#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/fades.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"
#include "render/viewrender.h"

ConVar lod_TransitionDist("lod_TransitionDist", "800", 0);
// Replicated from the server's settings; the client's fade reads only the
// transition length.
ConVar lod_Enable("lod_Enable", "0", 0);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define WINDOW_FIELD(field) static_cast<int32_t>(offsetof(C_FuncAreaPortalWindow, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_FuncAreaPortalWindow)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flFadeStartDist", WINDOW_FIELD(m_flFadeStartDist)),
    NetProp_Float("m_flFadeDist", WINDOW_FIELD(m_flFadeDist)),
    NetProp_Float("m_flTranslucencyLimit", WINDOW_FIELD(m_flTranslucencyLimit)),
    NetProp_Int("m_iBackgroundModelIndex", WINDOW_FIELD(m_iBackgroundModelIndex), 4),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_Func_LOD)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_fDisappearDist", static_cast<int32_t>(offsetof(C_Func_LOD, m_fDisappearDist))),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_FuncOccluder)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_bActive", static_cast<int32_t>(offsetof(C_FuncOccluder, m_bActive)), 1),
    NetProp_Int("m_nOccluderIndex", static_cast<int32_t>(offsetof(C_FuncOccluder, m_nOccluderIndex)), 4),
END_NET_RECV_TABLE()
// clang-format on

#undef WINDOW_FIELD
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_FuncAreaPortalWindowClass("CFuncAreaPortalWindow",
                                              &C_FuncAreaPortalWindow::CreateNetworked, nullptr,
                                              &DT_FuncAreaPortalWindow::g_RecvTable);
    NetClassEntry g_FuncLODClass("CFunc_LOD", &C_Func_LOD::CreateNetworked, nullptr,
                                 &DT_Func_LOD::g_RecvTable);
    NetClassEntry g_FuncOccluderClass("CFuncOccluder", &C_FuncOccluder::CreateNetworked, nullptr,
                                      &DT_FuncOccluder::g_RecvTable);

}  // namespace

// ============================================================================
// C_FuncAreaPortalWindow
// ============================================================================

NetClassEntry* C_FuncAreaPortalWindow::GetNetClassEntry() { return &g_FuncAreaPortalWindowClass; }

IClientNetworkable* C_FuncAreaPortalWindow::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_FuncAreaPortalWindow>(entityIndex, serial);
}

// Measures to the window's collision box rather than its origin, so a wide window fades by its
// nearest part. The result is used directly as the render blend in DrawModel.
float C_FuncAreaPortalWindow::DistanceFade() {
    float distance = m_Collision.DistanceToPoint(View_CurrentOrigin());
    // A zoom ratio of 0.5 makes a window 1000 units away fade as if it were at 500. Without a
    // local player the plain distance is used.
    if (C_BasePlayer* local = C_BasePlayer::LocalPlayer()) distance *= local->GetFOVZoomRatio();

    const float limit = m_flTranslucencyLimit;
    const float span = m_flFadeDist - m_flFadeStartDist;
    // A fade that ends where it starts (or before) is a step at the start;
    // dividing by the span would hand the blend an infinity or a NaN.
    if (!(span > 0.0f)) return distance < m_flFadeStartDist ? limit : 1.0f;

    // With a limit of 0.2, a start of 500 and a fade distance of 900, a distance of 700 gives 0.2
    // + 200 * 0.8 / 400 = 0.6. At 300 the line gives -0.2 and is raised to 0.2; at 1000 it gives
    // 1.2 and is cut to 1.
    float alpha = limit + (distance - m_flFadeStartDist) * (1.0f - limit) / span;
    if (alpha > 1.0f) alpha = 1.0f;
    if (alpha < limit) alpha = limit;
    return alpha;
}

// Returns 1 once the window's own brush has been submitted, whatever becomes of the background,
// and 0 when nothing was drawn.
int32_t C_FuncAreaPortalWindow::DrawModel(int32_t flags) {
    // The engine interfaces are tested along with the model because everything below calls through
    // them.
    if (!m_bDrawReady || !m_Model || !g_pModelInfo || !g_pRenderView) return 0;
    if (g_pModelInfo->GetModelType(m_Model) != MODEL_TYPE_BRUSH) return 0;

    const bool translucent = (static_cast<uint32_t>(flags) & kDrawTranslucent) != 0;
    // The blend is state of the render view, not an argument of the draw call, so it must be set
    // before the brush is drawn.
    g_pRenderView->SetBlend(DistanceFade());
    g_pRenderView->DrawBrushModel(this, const_cast<model_t*>(m_Model), GetRenderPosition(),
                                  GetRenderRotation(), translucent);

    if (m_iBackgroundModelIndex >= 0) {
        const model_t* background = g_pModelInfo->GetModel(m_iBackgroundModelIndex);
        // An index that yields no model, or a model that is not a brush, skips the background
        // without affecting the window.
        if (background && g_pModelInfo->GetModelType(background) == MODEL_TYPE_BRUSH) {
            // Without this the background would inherit the window's partial blend and let the
            // view through the portal show.
            g_pRenderView->SetBlend(1.0f);
            g_pRenderView->DrawBrushModel(this, const_cast<model_t*>(background), GetRenderPosition(),
                                          GetRenderRotation(), translucent);
        }
    }
    return 1;
}

// ============================================================================
// C_Func_LOD
// ============================================================================

NetClassEntry* C_Func_LOD::GetNetClassEntry() { return &g_FuncLODClass; }

IClientNetworkable* C_Func_LOD::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Func_LOD>(entityIndex, serial);
}

// With the default distance of 5000 and a transition of 800, the fade runs from 5000 to 5800
// units. The convar is read on each call, so a changed transition length takes effect at once.
uint8_t C_Func_LOD::GetAlphaOverride() {
    return Compute_RenderFadeAlpha(this, m_fDisappearDist, m_fDisappearDist + lod_TransitionDist.GetFloat(),
                                   1.0f);
}

// ============================================================================
// C_FuncOccluder
// ============================================================================

NetClassEntry* C_FuncOccluder::GetNetClassEntry() { return &g_FuncOccluderClass; }

IClientNetworkable* C_FuncOccluder::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_FuncOccluder>(entityIndex, serial);
}

// The base entity's work runs first, and the state then goes out for creation and later updates
// alike.
void C_FuncOccluder::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    // The flag arrives as a raw byte, so any nonzero value counts as active. Without an engine
    // interface the update is dropped.
    if (g_pEngineClient) g_pEngineClient->SetOccluderActive(m_nOccluderIndex, m_bActive != 0);
}
