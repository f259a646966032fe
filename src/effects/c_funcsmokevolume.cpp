#include "effects/c_funcsmokevolume.h"

#include "entities/networkedfactory.h"
#include "frame/recvprops.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_FuncSmokeVolume)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseParticleEntity::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

namespace {

NetClassEntry g_FuncSmokeVolumeClass("CFuncSmokeVolume", &C_FuncSmokeVolume::CreateNetworked, nullptr,
                                     &DT_FuncSmokeVolume::g_RecvTable);

}  // namespace

IClientNetworkable* C_FuncSmokeVolume::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_FuncSmokeVolume>(entityIndex, serial);
}

NetClassEntry* C_FuncSmokeVolume::GetNetClassEntry() { return &g_FuncSmokeVolumeClass; }
