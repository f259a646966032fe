/*
 * Describes the multiplayer physics box and physics prop to the networking code. Each gets a
 * receive table that nests its base class's table and adds the physics mode and mass, plus a class
 * entry tying a network name to that table and to a creation function. The prop's table also fills
 * a collision box, which its world bounds are computed from on request.
 */
#include "entities/c_multiplayerphysics.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/matrix.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Offsets count from the start of the whole derived object, which is why the nested base tables
// sit at offset 0. The classes have virtual functions, so offsetof draws the warning silenced
// above.
#define BOX_FIELD(field) static_cast<int32_t>(offsetof(CPhysBoxMultiplayer, field))
#define PROP_FIELD(field) static_cast<int32_t>(offsetof(CPhysicsPropMultiplayer, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_PhysBoxMultiplayer)
    NetProp_DataTable("baseclass", 0, 0, &DT_PhysBox::g_RecvTable),
    NetProp_Int("m_iPhysicsMode", BOX_FIELD(m_iPhysicsMode), 4),
    NetProp_Float("m_fMass", BOX_FIELD(m_fMass)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_PhysicsPropMultiplayer)
    NetProp_DataTable("baseclass", 0, 0, &DT_PhysicsProp::g_RecvTable),
    NetProp_Int("m_iPhysicsMode", PROP_FIELD(m_iPhysicsMode), 4),
    NetProp_Float("m_fMass", PROP_FIELD(m_fMass)),
    NetProp_Vector("m_collisionMins", PROP_FIELD(m_collisionMins)),
    NetProp_Vector("m_collisionMaxs", PROP_FIELD(m_collisionMaxs)),
END_NET_RECV_TABLE()
// clang-format on
#undef BOX_FIELD
#undef PROP_FIELD
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_PhysBoxMultiplayerClass("CPhysBoxMultiplayer", &CPhysBoxMultiplayer::CreateNetworked,
                                            nullptr, &DT_PhysBoxMultiplayer::g_RecvTable);
    NetClassEntry g_PhysicsPropMultiplayerClass("CPhysicsPropMultiplayer",
                                                &CPhysicsPropMultiplayer::CreateNetworked, nullptr,
                                                &DT_PhysicsPropMultiplayer::g_RecvTable);
}  // namespace

IClientNetworkable* CPhysBoxMultiplayer::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<CPhysBoxMultiplayer>(entityIndex, serial);
}

NetClassEntry* CPhysBoxMultiplayer::GetNetClassEntry() { return &g_PhysBoxMultiplayerClass; }

IClientNetworkable* CPhysicsPropMultiplayer::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<CPhysicsPropMultiplayer>(entityIndex, serial);
}

NetClassEntry* CPhysicsPropMultiplayer::GetNetClassEntry() { return &g_PhysicsPropMultiplayerClass; }

// Leaves both outputs untouched when either pointer is null, so a caller cannot ask for one corner
// alone.
void CPhysicsPropMultiplayer::GetWorldBounds(Vector* mins, Vector* maxs) {
    if (!mins || !maxs) return;
    // Must come before the transform is read: the collision box is stored in the prop's own axes,
    // and an outdated transform would place it where the prop used to be.
    RecomputeWorldTransform();
    Bounds_Transform(GetWorldTransform(), m_collisionMins, m_collisionMaxs, *mins, *maxs);
}
