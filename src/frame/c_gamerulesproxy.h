// The networked entity that carries the game rules' networked values. The
// game's own proxy derives from it; this one brings no fields.
#pragma once
#include "entities/c_baseentity.h"

class C_GameRulesProxy : public C_BaseEntity {
public:
    C_GameRulesProxy();
    ~C_GameRulesProxy() override;
    C_GameRulesProxy(const C_GameRulesProxy&) = delete;
    C_GameRulesProxy& operator=(const C_GameRulesProxy&) = delete;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_GameRulesProxy"; }  // 13
    const char* GetTypeLabel() const override { return "CGameRulesProxy"; }       // 16

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // The proxy made last while it lives; null otherwise.
    static C_GameRulesProxy* Current();
};
