// The jeep: a driveable vehicle with a headlight the server switches, a
// gentle turn of the driver's view towards the driver-eyes attachment
// while driving with a still mouse, its own field of view, and the
// "WheelDust" client effect.
#pragma once
#include <cstdint>

#include "entities/c_propvehicledriveable.h"

class CHeadlightEffect;
class CEffectData;

DECLARE_NET_RECV_TABLE(DT_PropJeep)

extern ConVar r_JeepViewBlendTo;
extern ConVar r_JeepViewBlendToScale;
extern ConVar r_JeepViewBlendToTime;
extern ConVar r_JeepFOV;

class C_PropJeep : public C_PropVehicleDriveable {
public:
    C_PropJeep();
    ~C_PropJeep() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    const char* GetClassTypeName() const override { return "C_PropJeep"; }
    const char* GetTypeLabel() const override { return "C_PropJeep"; }
    NetClassEntry* GetNetClassEntry() override;
    // The headlight step, then the animated entity's.
    void StepFrame() override { StepSimulation(); }
    void StepSimulation();
    // The view blend, then the base's clamp.
    void ClampDriverCommand(C_BasePlayer* player, CUserCmd* command) override;
    void UpdateDriverView(C_BasePlayer* player, CUserCmd* command) { ClampDriverCommand(player, command); }

    float ViewBlendTimer() const { return m_flViewBlendTimer; }
    CHeadlightEffect* Headlight() const { return m_pHeadlight; }

    uint8_t m_bHeadlightIsOn = 0;

private:
    float m_flViewBlendTimer = 0.0f;
    CHeadlightEffect* m_pHeadlight = nullptr;  // owned
};

// The "WheelDust" client effect: one dust puff at origin + normal × scale.
void WheelDustEffect(const CEffectData& data);
