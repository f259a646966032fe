/*
 * Turns a networked corpse into a thrown physics body that fades away, and registers a breakable
 * that adds no fields of its own. The constructor fixes the time the fade begins, OnDataChanged
 * throws the body once on creation and asks for a think every frame, and RunClientThink waits for
 * that time, then lowers the render alpha until the entity removes itself. The alpha stored in
 * m_clrRender is the fade's only progress state.
 */
#include "game/world/ragdoll.h"

#include <cstddef>

#include "animation/c_clientragdoll.h"
#include "engine/physics.h"
#include "entities/iclientnetworkable.h"
#include "entities/networkedfactory.h"
#include "entities/physics.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"

// Read once in the ragdoll_client constructor, as whole seconds, so a change affects corpses
// created afterwards and not those already lying there.
ConVar g_ragdoll_timeout("g_ragdoll_timeout", "15", 0x2000);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define RAGDOLL_FIELD(field) static_cast<int32_t>(offsetof(ragdoll_client, field))

// Nothing of the entity's base tables travels: the corpse is made whole
// from these fields.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_qm_ragdoll)
    NetProp_Vector("m_ragdoll_origin", RAGDOLL_FIELD(m_ragdoll_origin)),
    NetProp_Int("m_handle", RAGDOLL_FIELD(m_handle), 4, 0, NetProxy_EntityHandle),
    NetProp_Int("m_nModelIndex", RAGDOLL_FIELD(m_nModelIndex), 2),
    NetProp_Int("m_nForceBone", RAGDOLL_FIELD(m_nForceBone), 4),
    NetProp_Int("m_nSkin", RAGDOLL_FIELD(m_nSkin), 4),
    NetProp_Vector("m_vecForce", RAGDOLL_FIELD(m_vecForce)),
    NetProp_Vector("m_ragdoll_velocity", RAGDOLL_FIELD(m_ragdoll_velocity)),
    NetProp_Vector("m_ragdoll_angles", RAGDOLL_FIELD(m_ragdoll_angles)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_Breakable)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

#undef RAGDOLL_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_RagdollClass("ragdoll", &ragdoll_client::CreateNetworked, nullptr,
                             &DT_qm_ragdoll::g_RecvTable);
NetClassEntry g_BreakableClass("CBreakableNetwork", &CBreakableNetwork::CreateNetworked, nullptr,
                               &DT_Breakable::g_RecvTable);

// Without globals the frame lasts zero seconds, so the fade holds its alpha instead of jumping.
float FrameSeconds() { return g_pGlobals ? g_pGlobals->frametime : 0.0f; }

}  // namespace

// With the default of 15, a corpse built at game time 100 starts to fade once the clock has passed
// 115.
ragdoll_client::ragdoll_client()
    : m_removal_time(engineglobals::Now() + static_cast<float>(g_ragdoll_timeout.GetInt())) {}

ragdoll_client::~ragdoll_client() { PhysicsCollisionEvents().StopFrictionSound(this); }

IClientNetworkable* ragdoll_client::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<ragdoll_client>(entityIndex, serial);
}

NetClassEntry* ragdoll_client::GetNetClassEntry() { return &g_RagdollClass; }

void ragdoll_client::OnDataChanged(int32_t updateType) {
    C_BaseAnimatingOverlay::OnDataChanged(updateType);
    if (updateType != DATA_UPDATE_CREATED) return;
    // A corpse without a physics object is not thrown, but it still gets its think below and so
    // still fades.
    if (IPhysicsObject* body = GetPhysicsObject()) {
        // A networked speed of 200 units/s becomes 600 here; the spin is set to zero, so the throw
        // itself adds no tumble.
        const Vector velocity = m_ragdoll_velocity * kThrowScale;
        const Vector spin(0.0f, 0.0f, 0.0f);
        body->SetVelocity(&velocity, &spin);
    }
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

void ragdoll_client::RunClientThink() {
    if (engineglobals::Now() <= m_removal_time) return;
    SetRenderStyle(kRenderTransAlpha);
    const float speed = static_cast<float>(g_ragdoll_fadespeed.GetInt());  // alpha units a second
    // Each frame starts from the byte stored by the last one. At a fade speed of 600 and a frame
    // of 0.01 s, 255 becomes 249, then 243.
    float alpha = static_cast<float>(m_clrRender[3]) - speed * FrameSeconds();
    if (!(alpha > 0.0f)) alpha = 0.0f;  // a frame time that is no number ends the fade
    // A negative fade speed would raise the alpha past what a byte holds.
    if (alpha > 255.0f) alpha = 255.0f;
    const int32_t value = static_cast<int32_t>(alpha);
    SetRenderTintAlpha(static_cast<uint8_t>(value));
    // Removal comes last, since nothing here may touch the entity after it.
    if (value <= kRemoveAtAlpha) RemoveSelf();
}

// ---------------------------------------------------------------------------

IClientNetworkable* CBreakableNetwork::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<CBreakableNetwork>(entityIndex, serial);
}

NetClassEntry* CBreakableNetwork::GetNetClassEntry() { return &g_BreakableClass; }
