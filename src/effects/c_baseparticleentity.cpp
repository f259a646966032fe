#include "effects/c_baseparticleentity.h"

#include "entities/networkedfactory.h"
#include "frame/clienttools.h"
#include "frame/datadesc.h"
#include "frame/recvprops.h"
#include "frame/toolframework.h"
#include "lattice/keyvalues.h"

// clang-format off
BEGIN_NET_RECV_TABLE(DT_BaseParticleEntity)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on

namespace {

NetClassEntry g_BaseParticleEntityClass("CBaseParticleEntity", &C_BaseParticleEntity::CreateNetworked, nullptr,
                                        &DT_BaseParticleEntity::g_RecvTable);

// Outside tools make effects of this class by its type name.
IParticleEffect* CreateParticleEntityEffect() { return new C_BaseParticleEntity; }
CParticleEffectFactoryRegistration g_BaseParticleEntityFactory("C_BaseParticleEntity", &CreateParticleEntityEffect);

}  // namespace

C_BaseParticleEntity::~C_BaseParticleEntity() {
    if (m_nToolParticleEffectId != -1 && ClientTools()->IsInRecordingMode()) {
        KeyValues* message = new KeyValues("ParticleSystem_Destroy");
        message->SetInt("id", m_nToolParticleEffectId);
        ToolFramework_PostMessage(0, message);
        message->Destroy();
        m_nToolParticleEffectId = -1;
    }
    // The binding, destroyed next, unlists the effect once and frees its
    // particles; a binding never listed has no manager and skips that.
}

IClientNetworkable* C_BaseParticleEntity::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseParticleEntity>(entityIndex, serial);
}

NetClassEntry* C_BaseParticleEntity::GetNetClassEntry() { return &g_BaseParticleEntityClass; }

datadesc_t* C_BaseParticleEntity::GetPredictionFieldList() {
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "C_BaseParticleEntity", C_BaseEntity::GetPredictionFieldList());
    return &s_Desc;
}

void C_BaseParticleEntity::RunClientThink() { Discard(); }
