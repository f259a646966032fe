// A networked point that throws off white sparks while it emits, through a
// simple emitter it keeps for as long as it lives.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_Sparkler)

class C_Sparkler : public C_BaseEntity {
public:
    // Seconds between sparks: 128 a second.
    static constexpr float kSparkInterval = 1.0f / 128.0f;
    // Sparks one think may throw at most, so that a long frame cannot hold
    // the loop (the budget usually refuses well before).
    static constexpr int32_t kMaxSparksPerThink = kMaxTotalParticles;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_Sparkler();
    ~C_Sparkler() override;

    const char* GetClassTypeName() const override { return "CSparkler"; }  // 13
    const char* GetTypeLabel() const override { return "C_Sparkler"; }     // 16

    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override;

    CSimpleEmitter* Emitter() const { return m_hEmitter.Get(); }
    PMaterialHandle Material() const { return m_hMaterial; }

    // ---- Networked ----
    int32_t m_bEmit = 0;
    float m_flScale = 0.0f;  // spark size and speed

private:
    CSmartPtr<CSimpleEmitter> m_hEmitter;  // one reference, from the first update on
    PMaterialHandle m_hMaterial = nullptr;
    float m_flSpawnInterval = -1.0f;  // seconds; -1 until the first update
    float m_flSpawnTimer = 0.0f;      // seconds to the next spark
};
