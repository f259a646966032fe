// The physics prop: a model prop the server simulates. While its body
// sleeps nothing about it changes, so the renderer lights it once and keeps
// that lighting until it wakes.
#pragma once
#include <cstdint>

#include "entities/c_breakableprop.h"

class ConVar;
extern ConVar r_PhysPropStaticLighting;
extern ConVar r_visualizeproplightcaching;

DECLARE_NET_RECV_TABLE(DT_PhysicsProp)

class C_PhysicsProp : public C_BreakableProp {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_PhysicsProp"; }  // 13
    const char* GetTypeLabel() const override { return "C_PhysicsProp"; }      // 16

    // A studio model through the model renderer, with cached static
    // lighting while asleep; other models the animated entity's way. A
    // failed relighting hides the prop for this draw only: the awake state
    // is not noted, so the next draw tries again.
    int32_t DrawStudioModel(int32_t flags) override;  // 143

    // ---- Fields, in this order ----
    uint8_t m_bAwake = 0;          // the server's body is awake
    uint8_t m_bAwakeLastTime = 1;  // as of the last completed draw
};
