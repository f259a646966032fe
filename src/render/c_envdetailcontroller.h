// The detail controller: a map entity that limits the distances at which
// detail props fade. The detail-prop system reads the current controller's
// distances when a level starts.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_DetailController)

class C_EnvDetailController : public C_BaseEntity {
public:
    // The newest controller is the current one.
    C_EnvDetailController();
    ~C_EnvDetailController() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    static C_BaseEntity* CreateFromMap();
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CEnvDetailController"; }  // 13
    const char* GetTypeLabel() const override { return "C_EnvDetailController"; }     // 16

    bool WantsToDraw() override { return false; }

    // ---- Networked ----
    float m_flFadeStartDist = 0.0f;  // units
    float m_flFadeEndDist = 0.0f;    // units
};

// The current controller; null when the map has none.
C_EnvDetailController* GetDetailController();
