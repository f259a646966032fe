// Debris that bounces off the world and comes to rest on floors. The
// surroundings of the emission point are probed once and up to six world
// planes the particles can reach are cached; each particle then moves
// against those planes, and one real trace is made only when a cached plane
// says it was crossed. The cache is not refreshed as particles travel, so
// debris that flies past the probed planes goes through the world.
#pragma once
#include <cstdint>

#include "engine/enginetrace.h"
#include "math/vector.h"

class CBaseSimpleCollision {
public:
    static constexpr int32_t kMaxPlanes = 6;
    // Solids, windows, monster clips and grates: what debris stops at.
    static constexpr uint32_t kCollisionMask = 0x400B;
    // An empty cache slot's distance.
    static constexpr float kEmptyPlane = -1.0f;

    struct CachedPlane {
        Vector m_vecNormal;
        float m_flDist = kEmptyPlane;  // along the normal
    };

    CBaseSimpleCollision() { ClearPlanes(); }
    virtual ~CBaseSimpleCollision() = default;

    // Probes the six axis directions from the origin.
    virtual void SetupPlanes(const Vector& origin, float speed, float gravity);
    // The segment against the cached planes, first crossed plane in cache
    // order. The fraction is pulled back 0.01 so that the particle stops in
    // front of the plane. Unless `cachedOnly`, a crossing is confirmed by a
    // real trace, whose result replaces it.
    virtual void TraceLineAgainstPlanes(const Vector& start, const Vector& end, TraceResult* trace,
                                        bool cachedOnly);
    // A ballistic probe of eight quarter-second steps from the start; the
    // first surface it meets is cached.
    virtual void ProbeForPlane(const Vector& start, const Vector& direction, float speed, float gravity);
    // Ignores a plane already cached (same normal and distance exactly) and
    // any plane past the sixth.
    virtual void CacheHitPlane(const CachedPlane& plane);

    // Whether the segment crosses a cached plane, by the test
    // TraceLineAgainstPlanes makes, without filling a trace.
    bool CrossesCachedPlane(const Vector& start, const Vector& end) const;

    void ClearPlanes();
    int32_t PlaneCount() const { return m_nPlaneCount; }
    const CachedPlane& PlaneAt(int32_t slot) const { return m_Planes[slot]; }

protected:
    CachedPlane m_Planes[kMaxPlanes];
    // The first m_nPlaneCount slots are filled. The count, not the -1
    // distance, says which: a real plane can lie at distance -1.
    int32_t m_nPlaneCount = 0;
};

class CParticleCollision : public CBaseSimpleCollision {
public:
    // Fastest fall that still rests on a floor; anything faster bounces.
    static constexpr float kMaxRestSpeed = 48.0f;  // units/s
    // A surface whose normal points at least this far up is a floor.
    static constexpr float kMinFloorNormalZ = 0.5f;

    CParticleCollision() = default;

    // Probes from the emission point: along the direction and both ways
    // along its right vector, or the six axes without a direction, with the
    // mean of the speed range.
    virtual void Setup(const Vector& origin, const Vector* direction, float minSpeed, float maxSpeed,
                       float gravity, float restitution);
    // Moves one particle by dt under gravity against the cached planes: it
    // rests on a floor when falling slowly (velocity and spin zeroed) and
    // otherwise bounces, keeping about the restitution share of its speed
    // with its spin reversed and quartered. True when it bounced. A particle
    // with a velocity of exactly zero is at rest and stays where it is.
    virtual bool StepCollidingParticle(Vector& position, Vector& velocity, float* angularSpeed, float dt,
                                       TraceResult* trace);

    float GetGravity() const { return m_flGravity; }
    float GetRestitution() const { return m_flRestitution; }
    // Emitters that skip Setup set these directly.
    void SetGravity(float gravity) { m_flGravity = gravity; }
    void SetRestitution(float restitution) { m_flRestitution = restitution; }

protected:
    float m_flGravity = 800.0f;     // units/s², downwards
    float m_flRestitution = 0.5f;   // share of the speed a bounce keeps, drawn within ±0.1
};
