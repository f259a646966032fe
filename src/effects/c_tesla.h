// A networked point the server fires bursts of electric arcs from: each
// burst arrives as an entity message, plays the entity's sound and is drawn
// at the next think.
#pragma once
#include <cstdint>

#include "effects/fx_tesla.h"
#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_Tesla)

class C_Tesla : public C_BaseEntity {
public:
    // Bursts kept for one think; a server sending more between two thinks
    // loses the rest (one developer warning per think).
    static constexpr int32_t kMaxPendingBursts = 32;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_Tesla"; }
    const char* GetTypeLabel() const override { return "C_Tesla"; }

    void HandleEntityMessage(int32_t classID, CBitStreamReader& reader) override;
    void RunClientThink() override { ClientThink(); }
    void ClientThink();

    int32_t PendingCount() const { return m_nPending; }
    const TeslaRecord& PendingAt(int32_t i) const { return m_Pending[i]; }

    // ---- Networked ----
    char m_SoundName[64] = {};
    char m_iszSpriteName[256] = {};

private:
    TeslaRecord m_Pending[kMaxPendingBursts];
    int32_t m_nPending = 0;
    bool m_bWarnedFull = false;
};
