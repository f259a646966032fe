// Snow flakes falling inside the map's snowfall volumes near the local player.
// One client-only manager entity serves every volume; it exists from the first
// snowfall volume until any weather volume goes away.
#pragma once
#include <cstdint>

#include "effects/simpleemitter.h"
#include "entities/c_baseentity.h"
#include "entities/ehandle.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class ConVar;

// Flakes: the direction wanders a little each step and the speed drops by a
// unit per second, the map wind pushes them, and they melt on entering
// anything solid.
class SnowFallEffect : public CSimpleEmitter {
public:
    static CSmartPtr<SnowFallEffect> Create(const char* debugName);
    const char* GetClassName() const override { return "SnowFallEffect"; }
    void StepParticles(CParticleSimulateIterator* iterator) override;
    void RampVelocity(SimpleParticle* particle, float dt) override;

protected:
    explicit SnowFallEffect(const char* debugName) : CSimpleEmitter(debugName) {}
};

class CSnowFallManager : public C_BaseEntity {
public:
    // Volumes looked at in one test: the nearest the search meets first.
    static constexpr int32_t kMaxActiveVolumes = 32;
    static constexpr float kSpawnInterval = 0.002f;      // seconds per flake try
    static constexpr float kTestInterval = 1.0f / 6.0f;  // seconds between volume searches
    // Volume-box tolerance of the forward ray, units.
    static constexpr float kRayTolerance = 0.325f;

    enum Mode : int32_t {
        kModeNone = 0,    // no snow
        kModeInside = 1,  // the eye is inside a snow volume
        kModeNear = 2,    // snow volumes near the player
    };

    struct SnowVolume {
        PMaterialHandle material = nullptr;  // "particle/snow"
        EHandle entity;                      // the weather volume
        Vector mins;                         // its collision bounds when added
        Vector maxs;
    };

    CSnowFallManager();
    ~CSnowFallManager() override;

    const char* GetClassTypeName() const override { return "CSnowFallManager"; }  // 13
    const char* GetTypeLabel() const override { return "CSnowFallManager"; }      // 16
    bool WantsToDraw() override { return false; }
    // The initialisation hook of a client-only entity.
    void SpawnLocal() override;
    void RunClientThink() override { ClientThink(); }
    void ClientThink();

    // False when no emitter could be made.
    bool CreateEmitter();
    void AddSnowFallVolume(C_BaseEntity* entity);
    void Update(float frameTime);
    // The first volume whose entity holds the point; -1 when none.
    int32_t IsInSnowVolume(const Vector& point);
    void FindSnowVolumes(const Vector& emitOrigin, float radius, const Vector& eye, const Vector& forward);
    void SpawnOutside(float time, float radius, float zoomScale);
    void SpawnInside(float time, float radius, const Vector& eye, const Vector& forward, float zoomScale);
    void SpawnInSphere(float radius);
    void SpawnOnRay(float radius, const Vector& eye, const Vector& forward);
    // False when the emitter refused the flake (budget spent).
    bool CreateSnowFlake(const Vector& point, const SnowVolume& volume);

    // ---- Read by tests ----
    int32_t CurrentMode() const { return m_nMode; }
    int32_t ActiveVolumeCount() const { return m_nActiveVolumes; }
    int32_t ActiveVolume(int32_t i) const { return m_ActiveVolumes[i]; }
    bool RayFoundVolume() const { return m_bRayParticles; }
    int32_t VolumeCount() const { return m_Volumes.Count(); }
    const SnowVolume& Volume(int32_t i) const { return m_Volumes[i]; }
    SnowFallEffect* Emitter() const { return m_pEmitter.Get(); }
    const Vector& EmitOrigin() const { return m_vecEmitOrigin; }
    float EmitRadius() const { return m_flEmitRadius; }
    const Vector& UnionMins() const { return m_vecMin; }
    const Vector& UnionMaxs() const { return m_vecMax; }

private:
    // Flakes stop being made when the emitter holds r_SnowParticles.
    bool BelowFlakeLimit() const;

    float m_flSpawnInterval = kSpawnInterval;
    float m_flSpawnTimer = 0.0f;
    float m_flTestInterval = kTestInterval;
    float m_flTestTimer = 0.0f;
    int32_t m_nMode = kModeNone;
    CSmartPtr<SnowFallEffect> m_pEmitter;  // one reference, valid past a level end
    Vector m_vecEmitOrigin;
    float m_flEmitRadius = 0.0f;
    Vector m_vecMin;  // union of every volume's bounds
    Vector m_vecMax;
    int32_t m_nActiveVolumes = 0;
    int32_t m_ActiveVolumes[kMaxActiveVolumes] = {};
    bool m_bRayParticles = false;
    CUtlVector<SnowVolume> m_Volumes;
};

// Adds a snowfall volume (its collision bounds bound the flakes), creating the
// manager when there is none. A volume already listed is not added twice.
void RegisterSnowVolume(C_BaseEntity* entity);

// Destroys the manager and forgets every volume; nothing when there is none.
void SnowFall_DestroyManager();

// The manager, or null while there is none.
CSnowFallManager* SnowFallManager();

extern ConVar r_SnowEnable;
extern ConVar r_SnowParticles;
extern ConVar r_SnowInsideRadius;
extern ConVar r_SnowOutsideRadius;
extern ConVar r_SnowSpeedScale;
extern ConVar r_SnowPosScale;
extern ConVar r_SnowFallSpeed;
extern ConVar r_SnowWindScale;
extern ConVar r_SnowDebugBox;
extern ConVar r_SnowZoomOffset;
extern ConVar r_SnowZoomRadius;
extern ConVar r_SnowStartAlpha;
extern ConVar r_SnowEndAlpha;
extern ConVar r_SnowColorRed;
extern ConVar r_SnowColorGreen;
extern ConVar r_SnowColorBlue;
extern ConVar r_SnowStartSize;
extern ConVar r_SnowEndSize;
extern ConVar r_SnowRayLength;
extern ConVar r_SnowRayRadius;
extern ConVar r_SnowRayEnable;
