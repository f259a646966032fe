/*
 * Registers the game rules proxy as a networked class and tracks the current one. Construction
 * makes a proxy current, and destruction withdraws it.
 */
#include "frame/c_gamerulesproxy.h"

#include "frame/netclasses.h"
#include "frame/recvprops.h"

namespace {
C_GameRulesProxy* g_pCurrentProxy = nullptr;
}  // namespace

// clang-format off
BEGIN_NET_RECV_TABLE(DT_GameRulesProxy)
END_NET_RECV_TABLE()
// clang-format on

namespace {
NetClassEntry g_GameRulesProxyClass("CGameRulesProxy", &C_GameRulesProxy::CreateNetworked, nullptr,
                                    &DT_GameRulesProxy::g_RecvTable);
}  // namespace

C_GameRulesProxy::C_GameRulesProxy() { g_pCurrentProxy = this; }

C_GameRulesProxy::~C_GameRulesProxy() {
    // A newer proxy may already be current when an older one dies, and its pointer must stay.
    if (g_pCurrentProxy == this) g_pCurrentProxy = nullptr;
}

C_GameRulesProxy* C_GameRulesProxy::Current() { return g_pCurrentProxy; }

NetClassEntry* C_GameRulesProxy::GetNetClassEntry() { return &g_GameRulesProxyClass; }

IClientNetworkable* C_GameRulesProxy::CreateNetworked(int32_t entityIndex, int32_t serial) {
    C_GameRulesProxy* proxy = new C_GameRulesProxy;
    if (!proxy) return nullptr;
    // A slot the list refuses gets no entity.
    if (!proxy->InitNetworked(entityIndex, serial)) {
        // The destructor clears the current pointer, so Current() is then null, even if an earlier
        // proxy still lives.
        delete proxy;
        return nullptr;
    }
    return proxy;
}
