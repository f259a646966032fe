/*
 * Receives the belt's speed from the server straight into m_flConveyorSpeed, alongside the base
 * entity's own properties, and registers the class with the factory that builds it from an entity
 * index and serial.
 */
#include "entities/c_funcconveyor.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_FuncConveyor)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flConveyorSpeed", static_cast<int32_t>(offsetof(C_FuncConveyor, m_flConveyorSpeed))),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

        namespace {
    // This one object is both the registration and what GetNetClassEntry returns, so it has to
    // live as long as the program.
    NetClassEntry g_FuncConveyorClass("CFuncConveyor", &C_FuncConveyor::CreateNetworked, nullptr,
                                      &DT_FuncConveyor::g_RecvTable);
}  // namespace

IClientNetworkable* C_FuncConveyor::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_FuncConveyor>(entityIndex, serial);
}

NetClassEntry* C_FuncConveyor::GetNetClassEntry() { return &g_FuncConveyorClass; }
