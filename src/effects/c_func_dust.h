// Dust: a brush volume that keeps a cloud of motes floating inside its solid
// shape, drifting with the map wind and fading in and out over their life
// and with distance; and the one-shot puff of dust the server sends as a
// temporary entity.
#pragma once
#include <cstdint>

#include "effects/c_te_particlesystem.h"
#include "effects/simpleemitter.h"
#include "entities/c_baseentity.h"
#include "math/vector.h"

class CMeshWriter;

DECLARE_NET_RECV_TABLE(DT_Func_Dust)
DECLARE_NET_RECV_TABLE(DT_TEDust)

// Bits of "m_DustFlags".
enum : int32_t {
    DUSTFLAGS_ON = 0x1,           // emitting
    DUSTFLAGS_SCALEMOTES = 0x2,   // sizes relative to the view distance
    DUSTFLAGS_FROZEN = 0x4,       // filled once at creation; never ages or moves
};

// One mote of a dust cloud.
struct DustMote : public Particle {
    Vector m_vVelocity;    // units/s
    float m_flAge;         // seconds lived
    float m_flLifetime;    // seconds
    float m_flSize;        // half-width, world units (or per unit of distance when scaled)
    uint8_t m_Color[4];    // r, g, b, a as the volume sends them
};
static_assert(sizeof(DustMote) <= kParticleBlockBytes, "a dust mote fits the manager's block");

class C_Func_Dust;

// The cloud's particle effect: a member of its volume rather than a heap
// object, so it is never deleted when unreferenced.
class CDustEffect : public CParticleEffect {
public:
    explicit CDustEffect(const char* debugName) : CParticleEffect(debugName) {}
    ~CDustEffect() override = default;

    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;

    C_Func_Dust* m_pDust = nullptr;         // the owning volume
    PMaterialHandle m_hMaterial = nullptr;  // "particle/sparkles"
    float m_SpawnInterval = -1.0f;          // seconds per mote; -1 before the first update
    float m_SpawnTimer = 0.0f;              // seconds to the next mote
};

class C_Func_Dust : public C_BaseEntity {
public:
    // Motes spawned by one update, at most: the whole particle budget. A rate
    // the server may set arbitrarily high cannot hold the frame in the loop.
    static constexpr int32_t kMaxSpawnsPerUpdate = kMaxTotalParticles;
    // Points tried for one mote before it is given up.
    static constexpr int32_t kSpawnTries = 10;
    // The emission step never covers more than this, so a long frame cannot
    // flood the cloud.
    static constexpr float kMaxEmitStep = 0.1f;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_Func_Dust();
    ~C_Func_Dust() override;

    const char* GetClassTypeName() const override { return "CFunc_Dust"; }  // 13
    const char* GetTypeLabel() const override { return "C_Func_Dust"; }     // 16

    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override { ClientThink(); }
    void ClientThink();

    // One mote at a random point inside the brush; false only when the
    // particle budget refused it (a miss of every try is not a refusal).
    bool AttemptSpawnNewMote();

    bool IsFrozen() const { return (m_DustFlags & DUSTFLAGS_FROZEN) != 0; }
    CDustEffect& Effect() { return m_Effect; }

    // ---- Networked ----
    uint8_t m_Color[4] = {0, 0, 0, 0};  // r, g, b, a
    int32_t m_SpawnRate = 0;            // motes per second; the count of a frozen cloud
    float m_flSizeMin = 0.0f;
    float m_flSizeMax = 0.0f;           // also pads the drawing bounds
    int32_t m_LifetimeMin = 0;          // seconds
    int32_t m_LifetimeMax = 0;
    int32_t m_DustFlags = 0;            // DUSTFLAGS_*
    int32_t m_SpeedMax = 0;             // units/s per velocity component
    int32_t m_DistMax = 0;              // view distance where motes have faded out
    float m_FallSpeed = 0.0f;           // units/s taken from the starting z velocity

private:
    CDustEffect m_Effect;
};

// A view-facing quad around a view-space centre: colour components 0..255,
// alpha 0..255 (nothing below 0.5), half size s. Writes four vertices.
void DrawParticleQuadColorAlphaSize(CMeshWriter* writer, const CParticleSubTexture* subTexture,
                                    const Vector& center, const Vector& color, float alpha, float halfSize);

// The temporary entity: one static object receives every dust event and
// draws it as a puff.
class C_TEDust : public C_TEParticleSystem {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEDust)
    void PostDataUpdate(int32_t updateType) override;

    float m_flSize = 0.0f;
    float m_flSpeed = 0.0f;
    Vector m_vecDirection;
};
