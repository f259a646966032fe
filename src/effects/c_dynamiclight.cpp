#include "effects/c_dynamiclight.h"

#include "entities/networkedfactory.h"
#include "frame/recvprops.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_DynamicLight)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_SpotlightEnd)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

namespace {

NetClassEntry g_DynamicLightClass("CDynamicLight", &C_DynamicLight::CreateNetworked, nullptr,
                                  &DT_DynamicLight::g_RecvTable);
NetClassEntry g_SpotlightEndClass("CSpotlightEnd", &C_SpotlightEnd::CreateNetworked, nullptr,
                                  &DT_SpotlightEnd::g_RecvTable);

}  // namespace

IClientNetworkable* C_DynamicLight::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_DynamicLight>(entityIndex, serial);
}

NetClassEntry* C_DynamicLight::GetNetClassEntry() { return &g_DynamicLightClass; }

IClientNetworkable* C_SpotlightEnd::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_SpotlightEnd>(entityIndex, serial);
}

NetClassEntry* C_SpotlightEnd::GetNetClassEntry() { return &g_SpotlightEndClass; }
