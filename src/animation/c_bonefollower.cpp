/*
 * Registers the networked bone follower class and draws its one collision solid as a wireframe. A
 * network update writes the two index fields through the offsets in the receive table. While the
 * convar is non-zero the entity asks to be drawn, and drawing then looks the solid up by those
 * indexes and hands it to the engine with the entity's world transform.
 */
#include "animation/c_bonefollower.h"

#include <cstddef>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/physics.h"
#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"
#include "math/matrix.h"

extern ConVar vcollide_wireframe;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FOLLOWER_FIELD(field) static_cast<int32_t>(offsetof(C_BoneFollower, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BoneFollower)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Int("m_modelIndex", FOLLOWER_FIELD(m_modelIndex), 4),
    NetProp_Int("m_solidIndex", FOLLOWER_FIELD(m_solidIndex), 4),
END_NET_RECV_TABLE()
// clang-format on

#undef FOLLOWER_FIELD
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_BoneFollowerClass("CBoneFollower", &C_BoneFollower::CreateNetworked, nullptr,
                                      &DT_BoneFollower::g_RecvTable);
}  // namespace

NetClassEntry* C_BoneFollower::GetNetClassEntry() { return &g_BoneFollowerClass; }

IClientNetworkable* C_BoneFollower::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BoneFollower>(entityIndex, serial);
}

bool C_BoneFollower::WantsToDraw() { return vcollide_wireframe.GetInt() != 0; }

int32_t C_BoneFollower::DrawModel(int32_t) {
    if (!g_pModelInfo || !g_pEngineClient) return 1;
    // Both indexes come from the server: a model the engine does not know or
    // a solid outside the model's solids draws nothing.
    if (!g_pModelInfo->GetModel(m_modelIndex)) return 1;
    const PhysCollisionData* collision = g_pModelInfo->GetCollisionData(m_modelIndex);
    if (!collision || !collision->solids) return 1;
    // Only the low 15 bits count the solids: a raw 0x8003 gives 3, so m_solidIndex may be 0 to 2.
    const int32_t solids = collision->solidCount & 0x7FFF;
    if (m_solidIndex < 0 || m_solidIndex >= solids) return 1;
    const CPhysCollide* solid = collision->solids[m_solidIndex];
    if (!solid) return 1;

    // Built anew on each draw, so the wireframe follows the entity's current position and
    // rotation.
    Matrix3x4 transform;
    QAngle_ToMatrix3x4WithOrigin(GetWorldRotation(), GetWorldPosition(), transform);
    g_pEngineClient->DebugDrawPhysCollide(solid, nullptr, transform, kWireframeColour[0], kWireframeColour[1],
                                          kWireframeColour[2], kWireframeColour[3]);
    return 1;
}
