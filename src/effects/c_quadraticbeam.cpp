/*
 * Receives the target, control point, width and scroll rate of a curved beam and draws it from the
 * entity's render position. GetDrawBounds gives the box around the curve, and DrawModel binds the
 * model's material and hands the three points on.
 */
#include "effects/c_quadraticbeam.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/recvprops.h"
#include "render/beamshapes.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define QBEAM_FIELD(field) static_cast<int32_t>(offsetof(C_QuadraticBeam, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_QuadraticBeam)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Vector("m_targetPosition", QBEAM_FIELD(m_targetPosition)),
    NetProp_Vector("m_controlPosition", QBEAM_FIELD(m_controlPosition)),
    NetProp_Float("m_scrollRate", QBEAM_FIELD(m_scrollRate)),
    NetProp_Float("m_flWidth", QBEAM_FIELD(m_flWidth)),
END_NET_RECV_TABLE()
// clang-format on

#undef QBEAM_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_QuadraticBeamClass("CEnvQuadraticBeam", &C_QuadraticBeam::CreateNetworked, nullptr,
                                   &DT_QuadraticBeam::g_RecvTable);

}  // namespace

IClientNetworkable* C_QuadraticBeam::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_QuadraticBeam>(entityIndex, serial);
}

NetClassEntry* C_QuadraticBeam::GetNetClassEntry() { return &g_QuadraticBeamClass; }

// A quadratic Bézier curve stays within the triangle of its three points, so their box holds it
// without sampling the curve. With the origin at x = 10, the target at 40 and the control point at
// 0, x runs from -10 to 30.
void C_QuadraticBeam::GetDrawBounds(Vector& mins, Vector& maxs) {
    const Vector& origin = GetRenderPosition();
    mins = origin;
    maxs = origin;
    for (const Vector* p : {&m_targetPosition, &m_controlPosition}) {
        for (int32_t axis = 0; axis < 3; ++axis) {
            if ((*p)[axis] < mins[axis]) mins[axis] = (*p)[axis];
            if ((*p)[axis] > maxs[axis]) maxs[axis] = (*p)[axis];
        }
    }
    mins = mins - origin;
    maxs = maxs - origin;
}

int32_t C_QuadraticBeam::DrawModel(int32_t) {
    // Returning 0 reports that nothing was drawn.
    if (!BeamShape_BindMaterial(GetModel(), 0.0f, m_nRenderMode)) return 0;
    const Vector colour(m_clrRender[0] / 255.0f, m_clrRender[1] / 255.0f, m_clrRender[2] / 255.0f);
    // The scroll offset is rate times time; without the globals the texture stands still.
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    Beam_DrawQuadratic(GetRenderPosition(), m_controlPosition, m_targetPosition, m_flWidth, colour,
                       m_scrollRate * now);
    return 1;
}
