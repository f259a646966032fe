#include "host/traceworld.h"

#include <algorithm>
#include <cmath>

#include "engine/cliententitylist.h"
#include "engine/collideable.h"
#include "entities/icliententity.h"
#include "math/matrix.h"

namespace host {

namespace {

// Rotations by the columns of a collision transform, written out here so the
// host does not need the module's maths code.
Vector ToLocal(const Matrix3x4& m, const Vector& v) {
    return Vector(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
                  v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

Vector ToWorld(const Matrix3x4& m, const Vector& v) {
    return Vector(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                  m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void SetPlane(TraceResult& trace, const Vector& normal, const Vector& point) {
    trace.planeNormal = normal;
    trace.planeDist = Dot(normal, point);
    trace.planeType = 3;
    for (int axis = 0; axis < 3; ++axis) {
        if (normal[axis] == 1.0f || normal[axis] == -1.0f) {
            trace.planeType = static_cast<uint8_t>(axis);
        }
    }
    trace.planeSignBits = static_cast<uint8_t>((normal.x < 0.0f ? 1 : 0) | (normal.y < 0.0f ? 2 : 0) |
                                               (normal.z < 0.0f ? 4 : 0));
}

bool Inside(const Vector& p, const Vector& lo, const Vector& hi) {
    return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
}

}  // namespace

void TraceWorld::AddCollideable(ICollideable* collideable) {
    if (collideable &&
        std::find(m_collideables.begin(), m_collideables.end(), collideable) == m_collideables.end()) {
        m_collideables.push_back(collideable);
    }
}

void TraceWorld::RemoveCollideable(ICollideable* collideable) {
    m_collideables.erase(std::remove(m_collideables.begin(), m_collideables.end(), collideable),
                         m_collideables.end());
}

// Until the world's own volumes are modelled nothing has contents of its
// own and single-entity clips find nothing.
int32_t TraceWorld::GetPointContents(const Vector&, IHandleEntity** entity) {
    if (entity) *entity = nullptr;
    return 0;
}

void TraceWorld::ClipRayToEntity(const RaySweep& ray, uint32_t, IHandleEntity*, TraceResult* trace) {
    ++m_traces;
    if (!trace) return;
    *trace = TraceResult();
    trace->startpos = ray.start + ray.startOffset;
    trace->endpos = trace->startpos + ray.delta;
}

void TraceWorld::TraceRay(const RaySweep& ray, uint32_t contentsMask, ITraceFilter* filter,
                          TraceResult* trace) {
    ++m_traces;
    if (!trace) {
        return;
    }
    TraceResult best;
    best.startpos = ray.start + ray.startOffset;
    best.endpos = best.startpos + ray.delta;
    best.fraction = 1.0f;
    best.fractionleftsolid = 0.0f;

    const bool entities =
        (contentsMask & kEntityContents) != 0 && (!filter || filter->GetTraceType() != TRACE_WORLD_ONLY);
    auto consider = [&](ICollideable* collideable) {
        if (!collideable || collideable->GetSolidKind() == kSolidNone ||
            (collideable->GetSolidBits() & kSolidBitNotSolid) != 0) {
            return;
        }
        if (filter &&
            !filter->ShouldHitEntity(collideable->GetOwnerHandle(), static_cast<int32_t>(contentsMask))) {
            return;
        }
        ClipToCollideable(ray, collideable, best);
    };
    if (entities) {
        if (m_entityList) {
            const int32_t highest = m_entityList->GetHighestEntityIndex();
            for (int32_t index = 1; index <= highest; ++index) {
                IClientEntity* entity = m_entityList->GetClientEntity(index);
                if (entity) {
                    consider(entity->GetCollisionPart());
                }
            }
        }
        for (ICollideable* collideable : m_collideables) {
            consider(collideable);
        }
    }
    *trace = best;
}

void TraceWorld::ClipToCollideable(const RaySweep& ray, ICollideable* collideable, TraceResult& best) {
    // Work in the box's own space: a rotated box is the ray turned the other
    // way. A swept box grows the collision box by its extents; on a rotated
    // box the extents are measured along the box's axes, which bounds the
    // swept box rather than fitting it exactly.
    const QAngle& angles = collideable->GetCollisionAngles();
    const bool rotated = angles.x != 0.0f || angles.y != 0.0f || angles.z != 0.0f;
    Matrix3x4 frame;
    if (rotated) {
        frame = collideable->GetCollisionTransform();
    } else {
        const Vector& origin = collideable->GetCollisionOrigin();
        frame[0][0] = frame[1][1] = frame[2][2] = 1.0f;
        frame[0][3] = origin.x;
        frame[1][3] = origin.y;
        frame[2][3] = origin.z;
    }
    const Vector origin(frame[0][3], frame[1][3], frame[2][3]);
    const Vector start = ToLocal(frame, ray.start - origin);
    const Vector delta = ToLocal(frame, ray.delta);
    Vector extents = ray.extents;
    if (rotated) {
        for (int axis = 0; axis < 3; ++axis) {
            extents[axis] = std::fabs(frame[0][axis]) * ray.extents.x +
                            std::fabs(frame[1][axis]) * ray.extents.y +
                            std::fabs(frame[2][axis]) * ray.extents.z;
        }
    }
    const Vector lo = collideable->GetBoxMins() - extents;
    const Vector hi = collideable->GetBoxMaxs() + extents;

    float enter = -1.0f;
    float leave = 1.0f;
    int enterAxis = -1;
    float enterSign = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (delta[axis] == 0.0f) {
            if (start[axis] < lo[axis] || start[axis] > hi[axis]) {
                return;
            }
            continue;
        }
        const float t0 = (lo[axis] - start[axis]) / delta[axis];
        const float t1 = (hi[axis] - start[axis]) / delta[axis];
        const float near = std::min(t0, t1);
        const float far = std::max(t0, t1);
        if (near > enter) {
            enter = near;
            enterAxis = axis;
            enterSign = delta[axis] > 0.0f ? -1.0f : 1.0f;
        }
        leave = std::min(leave, far);
    }

    if (Inside(start, lo, hi)) {
        // Started in the box: nothing nearer than the start exists.
        const bool endInside = Inside(start + delta, lo, hi);
        if (best.startsolid && best.fraction == 0.0f) {
            return;
        }
        best.startsolid = 1;
        best.allsolid = endInside ? 1 : 0;
        best.fraction = 0.0f;
        best.fractionleftsolid = endInside ? 1.0f : std::max(0.0f, leave);
        best.endpos = best.startpos;
        best.contents = kEntityContents;
        best.entity = collideable->GetOwnerHandle();
        SetPlane(best, Vector(0.0f, 0.0f, 0.0f), best.startpos);
        return;
    }
    if (enterAxis < 0 || enter < 0.0f || enter > leave || enter >= best.fraction) {
        return;
    }
    Vector localNormal(0.0f, 0.0f, 0.0f);
    localNormal[enterAxis] = enterSign;
    best.fraction = enter;
    best.endpos = best.startpos + ray.delta * enter;
    best.contents = kEntityContents;
    best.entity = collideable->GetOwnerHandle();
    SetPlane(best, ToWorld(frame, localNormal), ray.start + ray.delta * enter);
}

}  // namespace host
