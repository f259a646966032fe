#include "effects/particlecollision.h"

#include <cmath>

#include "effects/particlemgr.h"
#include "entities/bullets.h"
#include "frame/enginerandomdraw.h"
#include "math/mathlib.h"

namespace {

constexpr int32_t kProbeSteps = 8;
constexpr float kProbeStepTime = 0.25f;  // seconds: eight steps look two seconds ahead
// Slack around a plane: a point this close counts as on it, and hits stop
// this share of the move short so that the next step starts in front.
constexpr float kPlaneEpsilon = 0.01f;

void LineTrace(const Vector& start, const Vector& end, TraceResult* trace) {
    // Ignores no entity; drawn red while "r_visualizetraces" is set.
    Trace_Line(start, end, CBaseSimpleCollision::kCollisionMask, nullptr, kNoCollisionGroup, trace);
}

}  // namespace

// ---------------------------------------------------------------------------
// The plane cache

void CBaseSimpleCollision::ClearPlanes() {
    for (CachedPlane& plane : m_Planes) {
        plane.m_vecNormal = Vector(0.0f, 0.0f, 0.0f);
        plane.m_flDist = kEmptyPlane;
    }
    m_nPlaneCount = 0;
}

void CBaseSimpleCollision::CacheHitPlane(const CachedPlane& plane) {
    for (int32_t i = 0; i < m_nPlaneCount; ++i) {
        const CachedPlane& cached = m_Planes[i];
        if (cached.m_vecNormal == plane.m_vecNormal && cached.m_flDist == plane.m_flDist) return;
    }
    if (m_nPlaneCount >= kMaxPlanes) return;
    m_Planes[m_nPlaneCount++] = plane;
}

void CBaseSimpleCollision::ProbeForPlane(const Vector& start, const Vector& direction, float speed,
                                         float gravity) {
    Vector point = start;
    for (int32_t k = 1; k <= kProbeSteps; ++k) {
        Vector end = point + direction * (kProbeStepTime * speed);
        const float elapsed = kProbeStepTime * static_cast<float>(k);
        end.z -= elapsed * elapsed * 0.5f * (kProbeStepTime * gravity);
        TraceResult trace;
        LineTrace(point, end, &trace);
        if (trace.fraction != 1.0f) {
            CachedPlane plane;
            plane.m_vecNormal = trace.planeNormal;
            plane.m_flDist = trace.planeDist;
            CacheHitPlane(plane);
            return;
        }
        point = end;
    }
}

void CBaseSimpleCollision::SetupPlanes(const Vector& origin, float speed, float gravity) {
    static const Vector kAxes[6] = {Vector(1, 0, 0), Vector(-1, 0, 0), Vector(0, 1, 0),
                                    Vector(0, -1, 0), Vector(0, 0, 1),  Vector(0, 0, -1)};
    for (const Vector& axis : kAxes) ProbeForPlane(origin, axis, speed, gravity);
}

namespace {

// Starting in front of (or on) the plane and ending on the other side of
// the slack; ds and de are the two ends' distances. The two sides differ,
// so ds - de is never 0 when this holds.
inline bool CrossesPlane(const CBaseSimpleCollision::CachedPlane& plane, const Vector& start, const Vector& end,
                         float& ds, float& de) {
    ds = DotProduct(start, plane.m_vecNormal) - plane.m_flDist;
    de = DotProduct(end, plane.m_vecNormal) - plane.m_flDist;
    return ds >= -kPlaneEpsilon && (ds > kPlaneEpsilon) != (de > kPlaneEpsilon);
}

}  // namespace

bool CBaseSimpleCollision::CrossesCachedPlane(const Vector& start, const Vector& end) const {
    float ds = 0.0f;
    float de = 0.0f;
    for (int32_t i = 0; i < m_nPlaneCount; ++i)
        if (CrossesPlane(m_Planes[i], start, end, ds, de)) return true;
    return false;
}

void CBaseSimpleCollision::TraceLineAgainstPlanes(const Vector& start, const Vector& end, TraceResult* trace,
                                                  bool cachedOnly) {
    if (!trace) return;
    for (int32_t i = 0; i < m_nPlaneCount; ++i) {
        const CachedPlane& plane = m_Planes[i];
        float ds = 0.0f;
        float de = 0.0f;
        if (!CrossesPlane(plane, start, end, ds, de)) continue;
        const float f = ds / (ds - de);
        *trace = TraceResult();
        trace->startpos = start;
        trace->endpos = start + (end - start) * f;
        trace->fraction = f - kPlaneEpsilon;
        trace->planeNormal = plane.m_vecNormal;
        trace->planeDist = plane.m_flDist;
        if (!cachedOnly && trace->fraction < 1.0f) LineTrace(start, end, trace);
        return;
    }
    *trace = TraceResult();
    trace->startpos = start;
    trace->endpos = end;
}

// ---------------------------------------------------------------------------
// Particles

void CParticleCollision::Setup(const Vector& origin, const Vector* direction, float minSpeed, float maxSpeed,
                               float gravity, float restitution) {
    m_flGravity = gravity;
    m_flRestitution = restitution;
    ClearPlanes();
    const float speed = (minSpeed + maxSpeed) * 0.5f;
    if (!direction) {
        SetupPlanes(origin, speed, gravity);
        return;
    }
    QAngle angles;
    Vector_ToAngles(*direction, angles);
    Vector right;
    QAngle_ToBasis(angles, nullptr, &right, nullptr);
    ProbeForPlane(origin, *direction, speed, gravity);
    ProbeForPlane(origin, right, speed, gravity);
    ProbeForPlane(origin, right * -1.0f, speed, gravity);
}

bool CParticleCollision::StepCollidingParticle(Vector& position, Vector& velocity, float* angularSpeed, float dt,
                                               TraceResult* trace) {
    // Exactly zero is a particle that came to rest: gravity must not lift it
    // off the floor it lies on.
    if (velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f) return false;

    velocity.z -= dt * m_flGravity;
    const Vector end = position + velocity * dt;
    // Most steps cross no cached plane; a caller that wants no trace back
    // then pays for no trace record.
    if (m_nPlaneCount == 0 || (!trace && !CrossesCachedPlane(position, end))) {
        position = end;
        return false;
    }

    TraceResult local;
    TraceResult& tr = trace ? *trace : local;
    TraceLineAgainstPlanes(position, end, &tr, true);
    if (tr.fraction == 1.0f) {
        position = end;
        return false;
    }
    // A cached plane stands for the world only near where it was probed.
    LineTrace(position, end, &tr);
    if (tr.fraction == 1.0f) {
        position = end;
        return false;
    }

    position = position + velocity * (dt * (tr.fraction - kPlaneEpsilon));
    if (tr.planeNormal.z >= kMinFloorNormalZ && std::fabs(velocity.z) <= kMaxRestSpeed) {
        velocity = Vector(0.0f, 0.0f, 0.0f);
        if (angularSpeed) *angularSpeed = 0.0f;
        return false;
    }

    velocity = velocity - tr.planeNormal * (2.0f * DotProduct(velocity, tr.planeNormal));
    velocity = velocity * EngineRandomFloat(m_flRestitution - 0.1f, m_flRestitution + 0.1f);
    if (angularSpeed) *angularSpeed *= -0.25f;
    return true;
}
