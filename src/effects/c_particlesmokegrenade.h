// A smoke grenade. In flight it trails smoke; once it has come to rest it
// fills a 6 x 6 x 6 grid of large smoke particles that swells over five and
// a half seconds, churns by swapping neighbours, is lit by the world and by
// dynamic lights, fades out at the times the server sends and darkens the
// screen of a player standing inside it.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/c_funcsmokevolume.h"
#include "effects/c_smoketrail.h"
#include "effects/prototypeappeffect.h"
#include "math/vector.h"

struct NetReceiveProxyData;

DECLARE_NET_RECV_TABLE(DT_ParticleSmokeGrenade)

// The received "m_CurrentStage": a stage-0 grenade told 1 fills its grid,
// now when its effect has started, else once it starts.
void RecvProxy_SmokeGrenadeStage(const NetReceiveProxyData* data, void* object, void* out);

class C_ParticleSmokeGrenade : public C_BaseParticleEntity, public IPrototypeAppEffect {
public:
    // Stages.
    static constexpr uint8_t kStageFlying = 0;    // trail only
    static constexpr uint8_t kStageFilled = 1;    // the grid is filled and expanding
    static constexpr uint8_t kStageFillAtStart = 2;  // asked to fill before the effect started

    static constexpr int32_t kGridSize = 6;  // cells per axis
    static constexpr int32_t kNumCells = kGridSize * kGridSize * kGridSize;
    static constexpr float kHalfExtent = 165.0f;     // units from the centre to the outer cells
    static constexpr float kExpandTime = 5.5f;       // seconds to the full radius
    static constexpr float kParticleHalfSize = 55.0f;
    static constexpr int32_t kMaxDynamicLights = 32;
    // Beyond this fraction of the radius particles fade toward the edge.
    static constexpr float kCutoffFraction = 0.7f;

    struct CachedLight {
        Vector m_Color;  // 0..1
        Vector m_Pos;
        float m_flRadiusSqr;  // units squared, the light's reach plus a particle's half size
    };

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_ParticleSmokeGrenade();
    ~C_ParticleSmokeGrenade() override;

    const char* GetClassTypeName() const override { return "ParticleSmokeGrenade"; }
    const char* GetTypeLabel() const override { return "C_ParticleSmokeGrenade"; }
    void OnDataChanged(int32_t updateType) override;
    // The screen smoke while the grid is filled.
    void RunClientThink() override;
    // Tells recording tools of the filled grid once.
    void FinishToolRecord(KeyValues* record) override;

    // ---- IPrototypeAppEffect ----
    void Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) override;

    // ---- IParticleEffect ----
    void Update(float dt) override;
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    void OnEffectRemoved() override;
    const Vector* GetParticlePoint(Particle* particle) override;
    const char* GetEffectName() override { return "C_ParticleSmokeGrenade"; }

    void FillVolume();
    // The stage proxy's rule.
    void ReceiveStage(int32_t stage);
    // A cell's centre in the world.
    Vector GetCellPosition(int32_t x, int32_t y, int32_t z) const;
    int32_t GetCellIndex(int32_t x, int32_t y, int32_t z) const { return ((z * m_xCount) + y) * m_yCount + x; }
    // The fade over the networked times, 0..1, before the radius scales it.
    float ComputeFade(float secondsSinceSpawn) const;
    // What standing at `eye` adds to the smoke-fog alpha; 0 outside.
    float ScreenSmokeAt(const Vector& eye) const;

    uint8_t Stage() const { return m_CurrentStage; }
    bool IsStarted() const { return m_bStarted; }
    bool IsFilled() const { return m_bVolumeFilled; }
    const Vector& SmokeCenter() const { return m_SmokeCenter; }
    float FadeAlpha() const { return m_FadeAlpha; }
    float ExpandTime() const { return m_ExpandTimeCounter; }
    float ExpandRadius() const { return m_ExpandRadius; }
    int32_t CellCount() const { return m_xCount * m_yCount * m_zCount; }
    const SmokeVolumeCell& CellAt(int32_t index) const { return m_Cells[index]; }
    SmokeVolumeCell& CellAt(int32_t index) { return m_Cells[index]; }
    int32_t LightCount() const { return m_nDynamicLights; }
    const CachedLight& LightAt(int32_t i) const { return m_DynamicLights[i]; }
    PMaterialHandle Material() const { return m_MaterialHandle; }
    C_SmokeTrail& Trail() { return m_SmokeTrail; }

    // ---- Networked ----
    float m_flSpawnTime = 0.0f;    // client time the smoke started
    float m_FadeStartTime = 0.0f;  // seconds after the spawn
    float m_FadeEndTime = 0.0f;

private:
    void UpdateDynamicLights();
    void AdvanceSwaps(float dt);

    uint8_t m_CurrentStage = kStageFlying;
    Vector m_SmokeCenter;
    float m_FadeAlpha = 0.0f;  // 0..1
    CachedLight m_DynamicLights[kMaxDynamicLights];
    int32_t m_nDynamicLights = 0;
    bool m_bStarted = false;
    bool m_bVolumeFilled = false;  // cleared again once tools were told
    PMaterialHandle m_MaterialHandle = nullptr;
    SmokeVolumeCell m_Cells[kNumCells];
    int32_t m_xCount = 0;
    int32_t m_yCount = 0;
    int32_t m_zCount = 0;
    float m_SpacingRadius = 0.0f;  // the half extent once filled
    Vector m_MinColor{0.5f, 0.5f, 0.5f};
    Vector m_MaxColor{0.6f, 0.6f, 0.6f};
    float m_ExpandTimeCounter = 0.0f;  // 0..kExpandTime
    float m_ExpandRadius = 0.0f;       // 0..2 x kHalfExtent
    bool m_bListed = false;
    CParticleMgr* m_pParticleMgr = nullptr;  // borrowed
    Vector m_ParticlePoint;  // the last world position handed out
    C_SmokeTrail m_SmokeTrail;
};
