/*
 * Receives a ragdoll limit from the server and passes it on to s_RagdollLRU, the shared list that
 * keeps it. The entity does no counting or removal here.
 */
#include "entities/c_ragdollmanager.h"

#include <cstddef>

#include "entities/networkedfactory.h"
#include "entities/ragdollretirement.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_RagdollManager)
    NetProp_Int("m_iMaxRagdollCount", static_cast<int32_t>(offsetof(C_RagdollManager, m_iMaxRagdollCount)), 4),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

        namespace {
    NetClassEntry g_RagdollManagerClass("CRagdollManager", &C_RagdollManager::CreateNetworked, nullptr,
                                        &DT_RagdollManager::g_RecvTable);
}  // namespace

IClientNetworkable* C_RagdollManager::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_RagdollManager>(entityIndex, serial);
}

NetClassEntry* C_RagdollManager::GetNetClassEntry() { return &g_RagdollManagerClass; }

void C_RagdollManager::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    // Runs after the base class has handled the update, and on any updateType, so the limit is set
    // again even when it has not changed. The field's initial -1 is passed on like any other
    // value.
    s_RagdollLRU.SetMaxRagdollCount(m_iMaxRagdollCount);
}
