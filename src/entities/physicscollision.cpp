/*
 * Forwards a swept-box trace to the physics collision service, or reports a miss over the full
 * sweep when the service or the collision model is absent.
 */
#include "engine/enginetrace.h"
#include "entities/physics.h"

void PhysicsCollision_TraceBox(const RaySweep& ray, const CPhysCollide* collide, const Vector& origin,
                               const QAngle& angles, TraceResult* trace) {
    if (!trace) return;
    if (!g_pPhysicsCollision || !collide) {
        *trace = TraceResult();
        trace->startpos = ray.start + ray.startOffset;
        trace->endpos = trace->startpos + ray.delta;
        return;
    }
    g_pPhysicsCollision->TraceBox(ray, collide, origin, angles, trace);
}
