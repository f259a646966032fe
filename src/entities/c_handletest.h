// A networked entity whose only job is to show that entity handles arrive
// intact from the server: after every update it prints what it received.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/ehandle.h"

DECLARE_NET_RECV_TABLE(DT_HandleTest)

class C_HandleTest : public C_BaseEntity {
public:
    C_HandleTest();

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_HandleTest"; }  // 13
    const char* GetTypeLabel() const override { return "C_HandleTest"; }      // 16
    // Prints the flag and the entity the handle resolves to, and nothing
    // more: none of the base entity's data-changed work runs for this class.
    void OnDataChanged(int32_t updateType) override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    EHandle m_Handle;           // none until the server sends one
    uint8_t m_bSendHandle = 0;  // the server's flag, printed as received
};
