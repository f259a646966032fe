// A fire that creeps over surfaces. It starts where a ray from the entity
// meets the world, then keeps adding points on the boundary between solid
// and open space, each point sending up rising flames.
#pragma once
#include <cstdint>

#include "effects/c_baseparticleentity.h"
#include "effects/prototypeappeffect.h"
#include "effects/simpleemitter.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_ParticleFire)

// The fixed data the fire grows by.
namespace firetables {
constexpr float kSpreadDistance = 15.0f;   // units between a point and its candidates
constexpr float kPointOffset = 20.0f - 1;  // units off the surface the first ray met
constexpr float kParticleHalfSize = 20.0f;
constexpr float kRiseSpeed = 15.0f;        // units up over a flame's rise
constexpr int32_t kNumDirections = 8;      // direction n and 7 - n are opposite
constexpr int32_t kSpreadAttempts = 50;    // per spread step
constexpr int32_t kNumRamps = 2;
// The corners of a cube: each axis -1 or +1.
extern const Vector kDirections[kNumDirections];
// Colour ramps, start then end.
extern const Vector kRamps[kNumRamps][2];
}  // namespace firetables

struct FireParticle : public Particle {
    Vector m_StartPos;  // the fire point it rose from
    Vector m_Direction;  // the whole rise, units
    float m_Lifetime;    // seconds
    uint8_t m_iRamp;     // colour ramp 0 or 1
};
static_assert(sizeof(FireParticle) <= kParticleBlockBytes, "a flame particle fits the manager's block");

class C_ParticleFire : public C_BaseParticleEntity, public IPrototypeAppEffect {
public:
    static constexpr int32_t kMaxFirePoints = 128;
    static constexpr float kSpreadInterval = 1.0f / 15.0f;  // seconds between spread steps
    static constexpr float kEmitInterval = 1.0f;            // seconds between a point's flames
    static constexpr float kParticleLifetime = 2.0f;        // seconds
    static constexpr uint32_t kFirstRayMask = 0x400B;       // solid, window, grate, monster clip
    static constexpr float kFirstRayLength = 1000.0f;

    struct FirePoint {
        Vector m_Pos;
        float m_Lifetime;       // emit interval, seconds
        float m_NextSpawnTime;  // seconds to the next flame
        float m_Unused;
        uint8_t m_DirectionsTested;  // bit n: direction n was tried from here
    };

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    C_ParticleFire();
    ~C_ParticleFire() override;

    const char* GetClassTypeName() const override { return "CParticleFire"; }
    const char* GetTypeLabel() const override { return "C_ParticleFire"; }
    void OnDataChanged(int32_t updateType) override;

    // ---- IPrototypeAppEffect ----
    void Start(CParticleMgr* particleMgr, IPrototypeArgAccess* args) override;

    // ---- IParticleEffect ----
    void Update(float dt) override;
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void DrawParticles(CParticleRenderIterator* iterator) override;
    void OnEffectRemoved() override { m_pParticleMgr = nullptr; }
    const char* GetEffectName() override { return "C_ParticleFire"; }

    int32_t PointCount() const { return m_nFirePoints; }
    const FirePoint& PointAt(int32_t i) const { return m_FirePoints[i]; }
    float SpreadTimer() const { return m_SpreadTimer; }
    CParticleMgr* Manager() const { return m_pParticleMgr; }
    PMaterialHandle Material() const { return m_MaterialHandle; }

    // ---- Networked ----
    Vector m_vOrigin;     // the first ray's start
    Vector m_vDirection;  // the first ray's direction; its length scales the ray

private:
    // One spread step: the first point from the ray, or one more point on a
    // surface next to an existing one.
    void Spread();
    bool AddPoint(const Vector& position, uint8_t testedMask);
    // How many of the eight corners around `p` are solid.
    static int32_t SolidCorners(const Vector& p);

    CParticleMgr* m_pParticleMgr = nullptr;  // borrowed
    PMaterialHandle m_MaterialHandle = nullptr;
    float m_SpreadInterval = -1.0f;  // seconds; -1 until started
    float m_SpreadTimer = 0.0f;      // seconds to the next spread step
    FirePoint m_FirePoints[kMaxFirePoints];
    int32_t m_nFirePoints = 0;
};
