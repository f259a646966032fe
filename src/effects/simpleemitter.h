// Particle emitters as the entity code uses them: counted references,
// materials found by name, and simple particles the caller fills in. Until
// the particle manager draws them, an emitter keeps the particles it was
// given (the newest kMaxKeptParticles) so their settings can be read back.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"
#include "math/vector.h"

struct ParticleMaterial {
    char name[64] = {};
};
// Null when no material could be found.
using PMaterialHandle = const ParticleMaterial*;

struct BasicParticle {
    Vector m_Pos;
    Vector m_vecVelocity;       // units/s
    float m_flRoll = 0.0f;      // degrees
    float m_flDieTime = 0.0f;   // seconds it lives
    float m_flLifetime = 0.0f;  // seconds lived so far
    uint8_t m_uchColor[3] = {};
    uint8_t m_uchStartAlpha = 0;
    uint8_t m_uchEndAlpha = 0;
    uint8_t m_uchStartSize = 0;
    uint8_t m_uchEndSize = 0;
    float m_flRollDelta = 0.0f;  // degrees/s
    PMaterialHandle m_pMaterial = nullptr;
};

class CParticleEffect {
public:
    static constexpr int32_t kMaxMaterials = 16;

    void AddRef() { ++m_nRefCount; }
    // The emitter goes when its last reference is dropped.
    void Release();
    // The same handle for the same name; null for a null or empty name, a
    // name longer than 63 characters, or once kMaxMaterials are known.
    PMaterialHandle FindParticleMaterial(const char* name);
    void SetDepthSortPoint(const Vector& point) { m_vecSortOrigin = point; }

    const char* DebugName() const { return m_szDebugName; }
    const Vector& DepthSortPoint() const { return m_vecSortOrigin; }
    int32_t RefCount() const { return m_nRefCount; }
    // Emitters alive now, across the module.
    static int32_t LiveCount();

protected:
    explicit CParticleEffect(const char* debugName);
    virtual ~CParticleEffect();
    CParticleEffect(const CParticleEffect&) = delete;
    CParticleEffect& operator=(const CParticleEffect&) = delete;

private:
    char m_szDebugName[32] = {};
    int32_t m_nRefCount = 0;
    Vector m_vecSortOrigin;
    ParticleMaterial m_Materials[kMaxMaterials];
    int32_t m_nMaterials = 0;
};

class CSimpleEmitter final : public CParticleEffect {
public:
    static constexpr int32_t kMaxKeptParticles = 4096;

    // A new emitter holding one reference for the caller.
    static CSimpleEmitter* Create(const char* debugName);
    // Called with each new emitter as it is made (tests keep one alive by
    // taking a reference); null stops watching.
    using CreationWatcher = void (*)(CSimpleEmitter* emitter);
    static void WatchCreations(CreationWatcher watcher);
    float NearFadeStart() const { return m_flNearFadeStart; }
    float NearFadeEnd() const { return m_flNearFadeEnd; }

    // A particle at the position with everything else zero, for the caller
    // to fill in; past kMaxKeptParticles the oldest kept one is reused.
    BasicParticle* AddBasicParticle(PMaterialHandle material, const Vector& position);
    void SetNearFadeRange(float startDepth, float endDepth) {
        m_flNearFadeStart = startDepth;
        m_flNearFadeEnd = endDepth;
    }

    // Every particle added over the emitter's life.
    int32_t ParticlesAdded() const { return m_nAdded; }
    // The kept particles, oldest first.
    int32_t KeptCount() const { return m_Particles.Count(); }
    const BasicParticle& Kept(int32_t i) const;

private:
    explicit CSimpleEmitter(const char* debugName) : CParticleEffect(debugName) {}

    CUtlVector<BasicParticle> m_Particles;
    int32_t m_nAdded = 0;
    float m_flNearFadeStart = 0.0f;
    float m_flNearFadeEnd = 0.0f;
};
