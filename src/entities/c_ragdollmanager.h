// The ragdoll manager: the server's limit on how many client ragdolls may
// lie around at once.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_RagdollManager)

class C_RagdollManager : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_RagdollManager"; }  // 13
    const char* GetTypeLabel() const override { return "C_RagdollManager"; }      // 16

    // Hands the received limit to the client ragdoll list.
    void OnDataChanged(int32_t updateType) override;

    // ---- Fields, in this order ----
    int32_t m_iMaxRagdollCount = -1;  // -1: "g_ragdoll_maxcount" decides
};
