// Dust: a brush volume that keeps motes floating inside it, and the one-shot
// puff of dust the server sends as a temporary entity.
//
// Waiting stand-ins: the classes, their records and their receive tables
// exist so that the server's dust volumes and dust events are created and
// decoded; the motes, the puff and their receive properties come with the
// dust effects' own code.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/iclientnetworkable.h"

DECLARE_NET_RECV_TABLE(DT_Func_Dust)
DECLARE_NET_RECV_TABLE(DT_TEDust)

class C_Func_Dust : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "CFunc_Dust"; }  // 13
    const char* GetTypeLabel() const override { return "C_Func_Dust"; }     // 16
};

// A temporary entity: one static object receives every dust event.
class C_TEDust final : public IClientNetworkable {
public:
    // The event create function: the static object.
    static IClientNetworkable* CreateEvent();

    IClientUnknown* GetOwnerUnknown() override { return nullptr; }
    // The static object outlives every event.
    void NetworkRelease() override {}
    NetClassEntry* GetNetClassEntry() override;
    void OnTransmitStateChanged(int32_t) override {}
    void OnBeforeDataChange(int32_t) override {}
    void OnDataChanged(int32_t) override {}
    void BeforeDataUpdate(int32_t) override {}
    // The puff comes with the dust effect.
    void PostDataUpdate(int32_t) override {}
    bool IsOutOfView() override { return false; }
    int32_t GetEntityIndex() const override { return -1; }
    void HandleEntityMessage(int32_t, CBitStreamReader&) override {}
    void* GetReceiveBase() override { return this; }
};
