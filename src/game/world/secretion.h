// The two spore-releasing map entities. A secretion lets rising spores go for
// three seconds after it appears; a spore source emits one of its kinds at a
// fixed rate for as long as the server leaves it on. Both stop spawning and
// drawing (culled) while the local player is more than kCullDistance away,
// and both draw their own particles with a near and a far fade.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/simpleemitter.h"

DECLARE_NET_RECV_TABLE(DT_secretion)
DECLARE_NET_RECV_TABLE(DT_spore)

namespace qm::particle {

constexpr float kCullDistance = 1500.0f;     // units from the local player
constexpr float kDefaultSpawnRate = 64.0f;   // particles/s before the first update
constexpr float kDefaultSpawnRadius = 4.0f;  // units
constexpr float kNearFadeStart = 8.0f;       // view depth, units
constexpr float kNearFadeEnd = 32.0f;
// Drawn particles fainter than this are skipped.
constexpr float kMinDrawnAlpha = 0.01f;

// What a secretion and a spore source share: their registration, culling,
// rate bookkeeping and drawing.
struct spore_state {
    bool listed = false;  // registered with the particle manager
    bool culled = false;
    float last_rate = 0.0f;              // the spawn rate the interval was made for
    float interval = 0.0f;               // seconds between spawns; 0 while emission is off
    float accumulator = 0.0f;            // seconds until the next spawn
    PMaterialHandle material = nullptr;  // "particle/spore"
    float far_fade_start = 768.0f;       // view depth, units
    float far_fade_end = 1024.0f;
};

// The next value of the module-wide counter both entities seed the shared
// random stream with; tests rewind it.
int32_t next_spore_seed();
void reset_spore_seed(int32_t value = 0);

}  // namespace qm::particle

class C_secretion : public C_BaseParticleEntity {
public:
    static constexpr float kEmitSeconds = 3.0f;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_secretion"; }
    const char* GetTypeLabel() const override { return "C_secretion"; }

    ~C_secretion() override;

    // The creation update starts the effect.
    void OnDataChanged(int32_t updateType) override;
    void Start();

    void Update(float dt) override;
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    void OnEffectRemoved() override { m_state.listed = false; }
    const char* GetEffectName() override { return "C_secretion"; }

    const qm::particle::spore_state& State() const { return m_state; }
    float EmitEndTime() const { return m_emit_end_time; }

    // ---- Networked ----
    float m_spawn_rate = qm::particle::kDefaultSpawnRate;      // particles/s
    float m_spawn_radius = qm::particle::kDefaultSpawnRadius;  // units, horizontal

private:
    void SpawnParticle();

    qm::particle::spore_state m_state;
    float m_emit_end_time = 0.0f;  // game time
};

class C_spore : public C_BaseParticleEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_spore"; }
    const char* GetTypeLabel() const override { return "C_spore"; }

    ~C_spore() override;

    void OnDataChanged(int32_t updateType) override;
    void Start();

    void Update(float dt) override;
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    void OnEffectRemoved() override { m_state.listed = false; }
    const char* GetEffectName() override { return "C_spore"; }

    const qm::particle::spore_state& State() const { return m_state; }
    // 2, 3 or 4 for those kinds, 0 for the default kind, -1 for none.
    int32_t Kind() const;

    // ---- Networked ----
    int32_t m_type = 0;  // 2, 3, 4; other values 0..5 the default kind; others nothing
    uint8_t m_emit = 1;
    float m_spawn_rate = qm::particle::kDefaultSpawnRate;
    float m_spawn_radius = qm::particle::kDefaultSpawnRadius;

private:
    void SpawnParticle(int32_t kind);

    qm::particle::spore_state m_state;
};
