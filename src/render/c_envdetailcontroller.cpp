/*
 * Publishes one current detail controller to the rest of the client and registers two ways to
 * create it: from the network through its class entry, or from the map under the name
 * env_detail_controller. Either way the constructor makes the new object current, and
 * GetDetailController hands it out until it is destroyed or a newer one takes over.
 */
#include "render/c_envdetailcontroller.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define DETAIL_FIELD(field) static_cast<int32_t>(offsetof(C_EnvDetailController, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_DetailController)
    NetProp_Float("m_flFadeStartDist", DETAIL_FIELD(m_flFadeStartDist)),
    NetProp_Float("m_flFadeEndDist", DETAIL_FIELD(m_flFadeEndDist)),
END_NET_RECV_TABLE()
#undef DETAIL_FIELD
#pragma GCC diagnostic pop

namespace {

// Does not own the controller; only the constructor and destructor write it, so callers must
// expect null.
C_EnvDetailController* g_pDetailController = nullptr;

NetClassEntry g_EnvDetailControllerClass("CEnvDetailController", &C_EnvDetailController::CreateNetworked, nullptr,
                                         &DT_DetailController::g_RecvTable);
CClassMapRegistration g_EnvDetailControllerMapClass("env_detail_controller", "CEnvDetailController",
                                                    static_cast<int32_t>(sizeof(C_EnvDetailController)),
                                                    &C_EnvDetailController::CreateFromMap);

}  // namespace
// clang-format on

C_EnvDetailController* GetDetailController() { return g_pDetailController; }

C_EnvDetailController::C_EnvDetailController() { g_pDetailController = this; }

C_EnvDetailController::~C_EnvDetailController() {
    // Clears the pointer only if it is still this object's: when A is built, then B, destroying A
    // leaves B current.
    if (g_pDetailController == this) g_pDetailController = nullptr;
}

IClientNetworkable* C_EnvDetailController::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_EnvDetailController>(entityIndex, serial);
}

C_BaseEntity* C_EnvDetailController::CreateFromMap() { return new C_EnvDetailController; }

NetClassEntry* C_EnvDetailController::GetNetClassEntry() { return &g_EnvDetailControllerClass; }
