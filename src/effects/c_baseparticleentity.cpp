#include "effects/c_baseparticleentity.h"

#include "entities/networkedfactory.h"
#include "frame/recvprops.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseParticleEntity)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

namespace {

NetClassEntry g_BaseParticleEntityClass("CBaseParticleEntity", &C_BaseParticleEntity::CreateNetworked, nullptr,
                                        &DT_BaseParticleEntity::g_RecvTable);

// The manager makes effects of this class by its type name.
IParticleEffect* CreateParticleEntityEffect() { return new C_BaseParticleEntity; }
CParticleEffectFactoryRegistration g_BaseParticleEntityFactory("C_BaseParticleEntity", &CreateParticleEntityEffect);

}  // namespace

IClientNetworkable* C_BaseParticleEntity::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseParticleEntity>(entityIndex, serial);
}

NetClassEntry* C_BaseParticleEntity::GetNetClassEntry() { return &g_BaseParticleEntityClass; }
