/*
 * Describes the networked door: its receive table nests the base entity's and adds one float,
 * addressed by its offset in the object, and the class entry ties that table to the factory.
 */
#include "entities/c_basedoor.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseDoor)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_Float("m_flWaveHeight", static_cast<int32_t>(offsetof(C_BaseDoor, m_flWaveHeight))),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

        namespace {
    // GetNetClassEntry returns this same object, so all doors share one entry.
    NetClassEntry g_BaseDoorClass("CBaseDoor", &C_BaseDoor::CreateNetworked, nullptr,
                                  &DT_BaseDoor::g_RecvTable);
}  // namespace

NetClassEntry* C_BaseDoor::GetNetClassEntry() { return &g_BaseDoorClass; }

IClientNetworkable* C_BaseDoor::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseDoor>(entityIndex, serial);
}
