#include "effects/c_func_dust.h"

#include "entities/networkedfactory.h"
#include "frame/recvprops.h"

// The dust volume's table has no base-class property: the volume needs
// nothing of the entity's networked state but what its own properties carry.
// clang-format off
BEGIN_NET_RECV_TABLE(DT_Func_Dust)
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_TEDust)
END_NET_RECV_TABLE()
// clang-format on

namespace {

NetClassEntry g_FuncDustClass("CFunc_Dust", &C_Func_Dust::CreateNetworked, nullptr,
                              &DT_Func_Dust::g_RecvTable);
NetClassEntry g_TEDustClass("CTEDust", nullptr, &C_TEDust::CreateEvent, &DT_TEDust::g_RecvTable);

C_TEDust g_TEDust;

}  // namespace

IClientNetworkable* C_Func_Dust::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Func_Dust>(entityIndex, serial);
}

NetClassEntry* C_Func_Dust::GetNetClassEntry() { return &g_FuncDustClass; }

IClientNetworkable* C_TEDust::CreateEvent() { return &g_TEDust; }

NetClassEntry* C_TEDust::GetNetClassEntry() { return &g_TEDustClass; }
