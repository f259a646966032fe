// The tone-map controller: a map entity whose values override the view's
// automatic-exposure limits and bloom scale while it exists.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_EnvTonemapController)

class C_EnvTonemapController : public C_BaseEntity {
public:
    ~C_EnvTonemapController() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CEnvTonemapController"; }  // 13
    const char* GetTypeLabel() const override { return "C_EnvTonemapController"; }     // 16

    bool WantsToDraw() override { return false; }
    // Every update hands all seven values to the view's overrides.
    void OnDataChanged(int32_t updateType) override;

    // ---- Networked ----
    uint8_t m_bUseCustomAutoExposureMin = 0;
    uint8_t m_bUseCustomAutoExposureMax = 0;
    uint8_t m_bUseCustomBloomScale = 0;
    float m_flCustomAutoExposureMin = 0.0f;
    float m_flCustomAutoExposureMax = 0.0f;
    float m_flCustomBloomScale = 0.0f;
    float m_flCustomBloomScaleMinimum = 0.0f;
};
