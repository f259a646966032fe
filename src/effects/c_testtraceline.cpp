/*
 * Shows where a shot along the entity's forward direction would stop: DrawModel traces anew at
 * each call, draws a white line to the end point and marks hits with boxes. The material is looked
 * up once, in the constructor. The receive table names no base class table, so it lists the
 * colour, origin, angles and parent itself.
 */
#include "effects/c_testtraceline.h"

#include <cstddef>

#include "engine/enginetrace.h"
#include "engine/materialsystem.h"
#include "entities/bullets.h"
#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/meshwriter.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define TRACELINE_FIELD(field) static_cast<int32_t>(offsetof(C_TestTraceline, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_TestTraceline)
    NetProp_Int("m_clrRender", TRACELINE_FIELD(m_clrRender), 4, 0, NetProxy_IntBytesLowFirst),
    NetProp_Vector("m_vecOrigin", TRACELINE_FIELD(m_vecNetworkOrigin)),
    NetProp_Float("m_angRotation[0]", TRACELINE_FIELD(m_angNetworkAngles.x)),
    NetProp_Float("m_angRotation[1]", TRACELINE_FIELD(m_angNetworkAngles.y)),
    NetProp_Float("m_angRotation[2]", TRACELINE_FIELD(m_angNetworkAngles.z)),
    NetProp_Int("moveparent", TRACELINE_FIELD(m_hNetworkMoveParent), 4, 0, NetProxy_EntityHandle),
END_NET_RECV_TABLE()
// clang-format on

#undef TRACELINE_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_TestTracelineClass("CTestTraceline", &C_TestTraceline::CreateNetworked, nullptr,
                                   &DT_TestTraceline::g_RecvTable);

// Solids, windows, monsters and grates: what a shot would stop at.
constexpr uint32_t kTracelineMask = 0x400B;

// Colour and position describe the current vertex, and AdvanceVertex completes it, so both must be
// set before each advance. The 1 counts lines, not vertices.
void DrawLine(IMaterial* material, const Vector& from, const Vector& to) {
    CMeshWriter writer;
    writer.Begin(materials->GetDynamicMesh(true, material), MATERIAL_LINES, 1);
    writer.Color4ub(255, 255, 255, 255);
    writer.Position(from);
    writer.AdvanceVertex();
    writer.Color4ub(255, 255, 255, 255);
    writer.Position(to);
    writer.AdvanceVertex();
    writer.End();
}

// The six faces of the cube of half-size h around `center`, one quad each.
void DrawBox(IMaterial* material, const Vector& center, float h, uint8_t r, uint8_t g, uint8_t b) {
    // Corner k has x from bit 0, y from bit 1, z from bit 2 (set: +h).
    Vector corners[8];
    // For example k = 5 is binary 101: +h in x, -h in y, +h in z.
    for (int32_t k = 0; k < 8; ++k)
        corners[k] = center + Vector((k & 1) ? h : -h, (k & 2) ? h : -h, (k & 4) ? h : -h);
    // Neighbours in each row differ in a single bit, so the four corners run around the face's
    // rim; an order such as 0, 3, 2, 1 would cross over itself.
    static constexpr int32_t kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    CMeshWriter writer;
    // Six quads make 24 vertices: each corner is written again for each of the three faces that
    // share it. The count must match the loops below.
    writer.Begin(materials->GetDynamicMesh(true, material), MATERIAL_QUADS, 6);
    for (const auto& face : kFaces) {
        for (int32_t corner : face) {
            writer.Color4ub(r, g, b, 255);
            writer.Position(corners[corner]);
            writer.AdvanceVertex();
        }
    }
    writer.End();
}

}  // namespace

C_TestTraceline::C_TestTraceline() {
    if (materials) m_pWireframe = materials->FindMaterial(kMaterialName, "Other textures");
}

IClientNetworkable* C_TestTraceline::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_TestTraceline>(entityIndex, serial);
}

NetClassEntry* C_TestTraceline::GetNetClassEntry() { return &g_TestTracelineClass; }

int32_t C_TestTraceline::DrawModel(int32_t) {
    const Vector& origin = GetWorldPosition();
    Vector forward;
    QAngle_ToForward(GetWorldRotation(), forward);
    const Vector end = origin + forward * kTraceLength;
    TraceResult trace;
    Trace_Line(origin, end, kTracelineMask, this, kNoCollisionGroup, &trace);
    // Without a material system nothing is drawn, yet the return value is the same as after
    // drawing.
    if (!materials) return 1;

    DrawLine(m_pWireframe, origin, trace.endpos);
    // A fraction of 1 means the trace ran its full length unhindered, so there is no hit to mark.
    // At 0.25 the green box sits a quarter of the way along.
    if (trace.fraction != 1.0f) DrawBox(m_pWireframe, trace.endpos, kMarkerHalfSize, 0, 255, 0);
    // The red box is for a trace that began inside something solid and came out again; one that
    // stayed in solid throughout gets none. It is independent of the green box, so one trace can
    // show both.
    if (!trace.allsolid && trace.fractionleftsolid != 0.0f)
        DrawBox(m_pWireframe, trace.startpos, kMarkerHalfSize, 255, 0, 0);
    return 1;
}
