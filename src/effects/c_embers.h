// A brush volume that emits glowing embers at a networked rate, speed and
// lifetime, through an emitter of its own.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_Embers)

// Embers: each step the direction wanders a little and the speed drops by
// one unit per second; the colour fades to black over the life.
class CEmberEmitter : public CSimpleEmitter {
public:
    static CSmartPtr<CEmberEmitter> Create(const char* debugName);
    const char* GetClassName() const override { return "CEmberEmitter"; }
    void RampVelocity(SimpleParticle* particle, float dt) override;
    const Vector& RampColour(const SimpleParticle* particle) override;

protected:
    explicit CEmberEmitter(const char* debugName) : CSimpleEmitter(debugName) {}
};

class C_Embers : public C_BaseEntity {
public:
    // Embers emitted by one frame, at most: the whole particle budget.
    static constexpr int32_t kMaxEmitsPerFrame = kMaxTotalParticles;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_Embers();
    ~C_Embers() override;

    const char* GetClassTypeName() const override { return "CEmbers"; }  // 13
    const char* GetTypeLabel() const override { return "C_Embers"; }     // 16

    void OnDataChanged(int32_t updateType) override;
    // The once-a-frame hook: emission while the emit flag is set.
    void StepFrame() override;
    // False when the emitter refused the ember (budget spent).
    bool EmitEmber();

    CEmberEmitter* Emitter() const { return m_pEmitter.Get(); }
    float SpawnInterval() const { return m_flSpawnRate; }

    // ---- Networked ----
    int32_t m_nDensity = 0;   // embers per second
    int32_t m_nLifetime = 0;  // seconds each ember lives
    int32_t m_nSpeed = 0;     // units/s along the entity's forward direction
    uint8_t m_bEmit = 0;      // emission on

private:
    PMaterialHandle m_hMaterial = nullptr;   // "particle/fire"
    float m_flSpawnRate = -1.0f;             // seconds per ember; -1 before the first update
    float m_tParticleSpawn = 0.0f;           // seconds to the next ember
    CSmartPtr<CEmberEmitter> m_pEmitter;     // one reference, valid past a level end
};
