// A test entity for the server: a value sent through a nested table whose
// proxy the server can switch off must still arrive. The console command
// "Test_ProxyToggle_EnsureValue" compares the received value with the one
// the server expects.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_ProxyToggle)
DECLARE_NET_RECV_TABLE(DT_ProxyToggle_ProxiedData)

class C_Test_ProxyToggle_Networkable : public C_BaseEntity {
public:
    // The one instance the command looks at; the newest wins.
    C_Test_ProxyToggle_Networkable();
    ~C_Test_ProxyToggle_Networkable() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_Test_ProxyToggle_Networkable"; }  // 13
    const char* GetTypeLabel() const override { return "C_Test_ProxyToggle_Networkable"; }      // 16

    // The instance, null when none exists.
    static C_Test_ProxyToggle_Networkable* Instance();

    // ---- Fields, in this order ----
    int32_t m_WithProxy = 0;
};

// The command's check with its arguments as the console splits them
// (argv[0] the command's name). A failure prints its text as a warning and
// returns false; the program goes on.
bool Test_ProxyToggle_EnsureValue(int32_t argc, const char* const* argv);
