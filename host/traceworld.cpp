#include "host/traceworld.h"

#include <algorithm>
#include <cmath>

#include "engine/cliententitylist.h"
#include "engine/collideable.h"
#include "entities/icliententity.h"
#include "math/mathlib.h"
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

void SetPlane(TraceResult& trace, const Vector& normal, float dist) {
    trace.planeNormal = normal;
    trace.planeDist = dist;
    trace.planeType = 3;
    for (int axis = 0; axis < 3; ++axis) {
        if (normal[axis] == 1.0f || normal[axis] == -1.0f) {
            trace.planeType = static_cast<uint8_t>(axis);
        }
    }
    trace.planeSignBits = static_cast<uint8_t>((normal.x < 0.0f ? 1 : 0) | (normal.y < 0.0f ? 2 : 0) |
                                               (normal.z < 0.0f ? 4 : 0));
}

// Open on every side: a point on a face is outside, so a trace that starts
// on a face is not start-solid and point contents there read empty.
bool Inside(const Vector& p, const Vector& lo, const Vector& hi) {
    return p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
}

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---- Placed geometry ------------------------------------------------------------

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

TraceWorld::BoxId TraceWorld::AddWorldBox(const Vector& mins, const Vector& maxs, int32_t contents) {
    return AddBox(nullptr, mins, maxs, contents);
}

bool TraceWorld::AddWorldStairs(const Vector& foot, int32_t steps, float rise, float run, float width,
                                int32_t contents, std::vector<BoxId>& ids) {
    auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if (steps < 1 || !positive(rise) || !positive(run) || !positive(width)) return false;
    const size_t first = ids.size();
    for (int32_t i = 0; i < steps; ++i) {
        const float front = foot.x + static_cast<float>(i) * run;
        // The top step is the landing: twice as deep.
        const float back = front + (i + 1 == steps ? 2.0f : 1.0f) * run;
        const BoxId id = AddWorldBox(
            Vector(front, foot.y - width * 0.5f, foot.z),
            Vector(back, foot.y + width * 0.5f, foot.z + static_cast<float>(i + 1) * rise), contents);
        if (id == kNoBox) {
            for (size_t k = first; k < ids.size(); ++k) RemoveBox(ids[k]);
            ids.resize(first);
            return false;
        }
        ids.push_back(id);
    }
    return true;
}

TraceWorld::BoxId TraceWorld::AddEntityBox(IHandleEntity* owner, const Vector& mins, const Vector& maxs,
                                           int32_t contents) {
    return owner ? AddBox(owner, mins, maxs, contents) : kNoBox;
}

TraceWorld::BoxId TraceWorld::AddBox(IHandleEntity* owner, const Vector& mins, const Vector& maxs,
                                     int32_t contents) {
    // An inverted or non-finite box would make the slab test answer nonsense
    // (NaN fractions compare false and slip through every check).
    if (contents == 0 || !Finite(mins) || !Finite(maxs) || mins.x > maxs.x || mins.y > maxs.y ||
        mins.z > maxs.z) {
        return kNoBox;
    }
    PlacedBox box;
    box.id = m_nextBoxId++;
    box.owner = owner;
    box.mins = mins;
    box.maxs = maxs;
    box.contents = contents;
    m_boxes.push_back(box);
    return box.id;
}

TraceWorld::BoxId TraceWorld::AddWorldRamp(const Vector& mins, const Vector& maxs, const Vector& normal,
                                           float dist, int32_t contents) {
    const float length = std::sqrt(DotProduct(normal, normal));
    if (!Finite(normal) || !std::isfinite(dist) || !(length > 0.0f) || !std::isfinite(length)) {
        return kNoBox;
    }
    const BoxId id = AddBox(nullptr, mins, maxs, contents);
    if (id != kNoBox) {
        PlacedBox& box = m_boxes.back();
        box.cut = true;
        box.cutNormal = normal * (1.0f / length);
        box.cutDist = dist / length;
    }
    return id;
}

bool TraceWorld::SetSurfaceFlags(BoxId id, uint16_t flags) {
    for (PlacedBox& box : m_boxes) {
        if (box.id == id && id != kNoBox) {
            box.surfaceFlags = flags;
            return true;
        }
    }
    return false;
}

bool TraceWorld::SetPhysicsBone(BoxId id, int16_t bone) {
    for (PlacedBox& box : m_boxes) {
        if (box.id == id && id != kNoBox) {
            box.physicsBone = bone;
            return true;
        }
    }
    return false;
}

bool TraceWorld::SetSurface(BoxId id, int16_t surfaceIndex) {
    for (PlacedBox& box : m_boxes) {
        if (box.id == id && id != kNoBox) {
            box.surface = surfaceIndex;
            return true;
        }
    }
    return false;
}

bool TraceWorld::RemoveBox(BoxId id) {
    const auto it =
        std::find_if(m_boxes.begin(), m_boxes.end(), [id](const PlacedBox& box) { return box.id == id; });
    if (id == kNoBox || it == m_boxes.end()) {
        return false;
    }
    m_boxes.erase(it);
    return true;
}

void TraceWorld::RemoveBoxesOf(IHandleEntity* owner) {
    if (!owner) return;
    m_boxes.erase(std::remove_if(m_boxes.begin(), m_boxes.end(),
                                 [owner](const PlacedBox& box) { return box.owner == owner; }),
                  m_boxes.end());
}

IHandleEntity* TraceWorld::WorldEntity() const {
    if (!m_entityList) return nullptr;
    IClientEntity* world = m_entityList->GetClientEntity(0);
    return world ? static_cast<IHandleEntity*>(world) : nullptr;
}

// The entity's collideable: through the entity list when the entity is
// there, else among the collideables placed by hand. The world has none
// worth clipping (see the header).
ICollideable* TraceWorld::CollideableOf(IHandleEntity* entity) const {
    if (!entity || entity == WorldEntity()) return nullptr;
    if (m_entityList) {
        IClientUnknown* unknown = m_entityList->GetClientUnknownFromHandle(entity->GetOwnHandle());
        if (unknown && static_cast<IHandleEntity*>(unknown) == entity) {
            return unknown->GetCollisionPart();
        }
    }
    for (ICollideable* collideable : m_collideables) {
        if (collideable->GetOwnerHandle() == entity) return collideable;
    }
    return nullptr;
}

bool TraceWorld::Traceable(ICollideable* collideable) {
    return collideable && collideable->GetSolidKind() != kSolidNone &&
           (collideable->GetSolidBits() & kSolidBitNotSolid) == 0;
}

// ---- Queries --------------------------------------------------------------------

int32_t TraceWorld::GetPointContents(const Vector& position, IHandleEntity** entity) {
    ++m_pointContentsQueries;
    if (entity) *entity = nullptr;
    int32_t contents = 0;
    bool ownerFound = false;
    for (const PlacedBox& box : m_boxes) {
        if (!InsideBox(box, position)) continue;
        contents |= box.contents;
        if (box.owner && !ownerFound) {
            ownerFound = true;
            if (entity) *entity = box.owner;
        }
    }
    return contents;
}

void TraceWorld::ClipRayToEntity(const RaySweep& ray, uint32_t contentsMask, IHandleEntity* entity,
                                 TraceResult* trace) {
    ++m_traces;
    if (!trace) return;
    TraceResult best = Untouched(ray);
    if (!entity) {
        *trace = best;
        return;
    }
    Crossing crossing;
    // The caller named this entity, so the not-solid bit, which only lets
    // the traces that sweep the world pass through, does not apply; a box
    // with no solid kind has no shape to clip.
    ICollideable* collideable = CollideableOf(entity);
    if (collideable && collideable->GetSolidKind() != kSolidNone && (contentsMask & kEntityContents) != 0 &&
        CrossCollideable(ray, collideable, crossing)) {
        Keep(ray, crossing, kEntityContents, 0, 0, collideable->GetOwnerHandle(), best);
    }
    IHandleEntity* world = WorldEntity();
    for (const PlacedBox& box : m_boxes) {
        IHandleEntity* owner = box.owner ? box.owner : world;
        if (owner != entity || (contentsMask & static_cast<uint32_t>(box.contents)) == 0) continue;
        if (CrossSolid(ray.start, ray.delta, SolidOf(box), ray.extents, crossing)) {
            const float fraction = best.fraction;
            const int32_t startsolid = best.startsolid;
            Keep(ray, crossing, box.contents, box.surface, box.surfaceFlags, owner, best);
            if (best.fraction != fraction || best.startsolid != startsolid) best.physicsbone = box.physicsBone;
        }
    }
    *trace = best;
}

int32_t TraceWorld::GetPointContents_Collideable(ICollideable* collideable, const Vector& position) {
    if (!collideable) return 0;
    IHandleEntity* owner = collideable->GetOwnerHandle();
    bool shaped = false;
    int32_t contents = 0;
    for (const PlacedBox& box : m_boxes) {
        if (!owner || box.owner != owner) continue;
        shaped = true;
        if (InsideBox(box, position)) contents |= box.contents;
    }
    if (shaped || collideable->GetSolidKind() == kSolidNone) return contents;
    const QAngle& angles = collideable->GetCollisionAngles();
    Matrix3x4 frame;
    if (angles.x != 0.0f || angles.y != 0.0f || angles.z != 0.0f) {
        frame = collideable->GetCollisionTransform();
    } else {
        const Vector& origin = collideable->GetCollisionOrigin();
        frame[0][0] = frame[1][1] = frame[2][2] = 1.0f;
        frame[0][3] = origin.x;
        frame[1][3] = origin.y;
        frame[2][3] = origin.z;
    }
    const Vector local = ToLocal(frame, position - Vector(frame[0][3], frame[1][3], frame[2][3]));
    const Vector& lo = collideable->GetBoxMins();
    const Vector& hi = collideable->GetBoxMaxs();
    for (int axis = 0; axis < 3; ++axis)
        if (!(local[axis] > lo[axis] && local[axis] < hi[axis])) return 0;
    return kEntityContents;
}

void TraceWorld::TraceRay(const RaySweep& ray, uint32_t contentsMask, ITraceFilter* filter,
                          TraceResult* trace) {
    ++m_traces;
    RecordTracedRay(ray, contentsMask);
    if (!trace) {
        return;
    }
    TraceResult best = Untouched(ray);
    const TraceType_t type = filter ? filter->GetTraceType() : TRACE_EVERYTHING;
    const bool entities = type != TRACE_WORLD_ONLY;
    const bool world = type != TRACE_ENTITIES_ONLY;
    const int32_t mask = static_cast<int32_t>(contentsMask);

    // The filter hears about an entity only once the ray reaches its box;
    // world boxes are never offered to it.
    Crossing crossing;
    auto consider = [&](ICollideable* collideable) {
        if (!Traceable(collideable) || !CrossCollideable(ray, collideable, crossing)) {
            return;
        }
        IHandleEntity* owner = collideable->GetOwnerHandle();
        if (filter && !filter->ShouldHitEntity(owner, mask)) {
            return;
        }
        Keep(ray, crossing, kEntityContents, 0, 0, owner, best);
    };
    if (entities && (mask & kEntityContents) != 0) {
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

    IHandleEntity* worldEntity = WorldEntity();
    // The space the sweep covers: a box wholly outside it cannot be crossed,
    // so the exact clip is spared for the boxes near the ray.
    const Vector end = ray.start + ray.delta;
    const Vector sweepLo(std::fmin(ray.start.x, end.x) - ray.extents.x, std::fmin(ray.start.y, end.y) - ray.extents.y,
                         std::fmin(ray.start.z, end.z) - ray.extents.z);
    const Vector sweepHi(std::fmax(ray.start.x, end.x) + ray.extents.x, std::fmax(ray.start.y, end.y) + ray.extents.y,
                         std::fmax(ray.start.z, end.z) + ray.extents.z);
    for (const PlacedBox& box : m_boxes) {
        if ((mask & box.contents) == 0 || !(box.owner ? entities : world)) continue;
        if (sweepHi.x < box.mins.x || sweepLo.x > box.maxs.x || sweepHi.y < box.mins.y || sweepLo.y > box.maxs.y ||
            sweepHi.z < box.mins.z || sweepLo.z > box.maxs.z)
            continue;
        if (!CrossSolid(ray.start, ray.delta, SolidOf(box), ray.extents, crossing)) {
            continue;
        }
        if (box.owner && filter && !filter->ShouldHitEntity(box.owner, mask)) continue;
        Keep(ray, crossing, box.contents, box.surface, box.surfaceFlags, box.owner ? box.owner : worldEntity,
             best);
    }
    *trace = best;
}

// ---- Clipping -------------------------------------------------------------------

TraceResult TraceWorld::Untouched(const RaySweep& ray) {
    TraceResult result;
    result.startpos = ray.start + ray.startOffset;
    result.endpos = result.startpos + ray.delta;
    result.fraction = 1.0f;
    result.fractionleftsolid = 0.0f;
    return result;
}

bool TraceWorld::CrossCollideable(const RaySweep& ray, ICollideable* collideable, Crossing& crossing) {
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
    Solid solid;
    solid.lo = collideable->GetBoxMins();
    solid.hi = collideable->GetBoxMaxs();
    if (!CrossSolid(start, delta, solid, extents, crossing)) {
        return false;
    }
    crossing.normal = ToWorld(frame, crossing.normal);
    crossing.dist += DotProduct(crossing.normal, origin);
    return true;
}

bool TraceWorld::CrossSolid(const Vector& start, const Vector& delta, const Solid& solid,
                            const Vector& extents, Crossing& crossing) {
    // The solid is where every plane has dot(normal, p) - dist < 0: the six
    // faces, then the cut. Each plane is grown by the extents' reach along
    // its normal, which makes the faces of the box exact and the cut exact
    // whenever the swept box's edges add no plane of their own.
    Vector normals[7];
    float dists[7];
    float faceDists[7];  // the planes before growing: what a hit reports
    int planes = 0;
    for (int axis = 0; axis < 3; ++axis) {
        Vector up(0.0f, 0.0f, 0.0f);
        up[axis] = 1.0f;
        normals[planes] = up;
        faceDists[planes] = solid.hi[axis];
        dists[planes++] = solid.hi[axis] + extents[axis];
        normals[planes] = up * -1.0f;
        faceDists[planes] = -solid.lo[axis];
        dists[planes++] = -solid.lo[axis] + extents[axis];
    }
    if (solid.cutNormal) {
        const Vector& n = *solid.cutNormal;
        normals[planes] = n;
        faceDists[planes] = solid.cutDist;
        dists[planes++] = solid.cutDist + std::fabs(n.x) * extents.x + std::fabs(n.y) * extents.y +
                          std::fabs(n.z) * extents.z;
    }

    const bool swept = extents.x != 0.0f || extents.y != 0.0f || extents.z != 0.0f;
    const Vector end = start + delta;
    float enter = -1.0f;
    float enterStart = 0.0f;  // the entered plane's distances at the start and end
    float enterEnd = 0.0f;
    float leave = 1.0f;
    int enterPlane = -1;
    bool startsInside = true;
    bool endsInside = true;
    for (int i = 0; i < planes; ++i) {
        const float ds = DotProduct(normals[i], start) - dists[i];
        const float de = DotProduct(normals[i], end) - dists[i];
        // Written so that a NaN distance lands in front of the plane for the
        // whole ray: a ray that cannot be placed misses rather than hits.
        const bool startsFront = !(ds < 0.0f);
        const bool endsFront = !(de < 0.0f);
        if (startsFront && endsFront) {
            return false;  // never gets behind this plane, so never inside
        }
        if (startsFront) {
            startsInside = false;
            const float t = ds / (ds - de);
            if (t > enter) {
                enter = t;
                enterPlane = i;
                enterStart = ds;
                enterEnd = de;
            }
        } else if (endsFront) {
            endsInside = false;
            leave = std::min(leave, ds / (ds - de));
        }
    }

    crossing.normal = Vector(0.0f, 0.0f, 0.0f);
    crossing.dist = 0.0f;
    crossing.leave = leave;
    if (startsInside) {
        crossing.startsInside = true;
        crossing.endsInside = endsInside;
        crossing.enter = 0.0f;
        return true;
    }
    if (enterPlane < 0 || enter > leave) {
        return false;
    }
    crossing.startsInside = false;
    crossing.endsInside = false;
    crossing.enter = swept ? std::max(0.0f, (enterStart - kStopShort) / (enterStart - enterEnd)) : enter;
    crossing.normal = normals[enterPlane];
    crossing.dist = faceDists[enterPlane];
    return true;
}

TraceWorld::Solid TraceWorld::SolidOf(const PlacedBox& box) {
    Solid solid;
    solid.lo = box.mins;
    solid.hi = box.maxs;
    if (box.cut) {
        solid.cutNormal = &box.cutNormal;
        solid.cutDist = box.cutDist;
    }
    return solid;
}

bool TraceWorld::InsideBox(const PlacedBox& box, const Vector& point) {
    return Inside(point, box.mins, box.maxs) && (!box.cut || DotProduct(box.cutNormal, point) < box.cutDist);
}

// Weighs one box's crossing against the best so far. A start inside any box
// beats every face: nothing is nearer than the start. Several boxes around
// the start make the trace all-solid when any one holds the whole ray, and it
// leaves solid where it leaves the last of them.
void TraceWorld::Keep(const RaySweep& ray, const Crossing& crossing, int32_t contents, int16_t surface,
                      uint16_t surfaceFlags, IHandleEntity* entity, TraceResult& best) {
    if (crossing.startsInside) {
        const float left = crossing.endsInside ? 1.0f : std::max(0.0f, crossing.leave);
        if (best.startsolid) {
            best.allsolid = (best.allsolid || crossing.endsInside) ? 1 : 0;
            best.fractionleftsolid = std::max(best.fractionleftsolid, left);
            return;
        }
        best.startsolid = 1;
        best.allsolid = crossing.endsInside ? 1 : 0;
        best.fraction = 0.0f;
        best.fractionleftsolid = left;
        best.endpos = best.startpos;
        best.contents = contents;
        best.surfaceProps = surface;
        best.surfaceFlags = surfaceFlags;
        best.entity = entity;
        SetPlane(best, Vector(0.0f, 0.0f, 0.0f), 0.0f);
        return;
    }
    if (crossing.enter >= best.fraction) {
        return;
    }
    best.fraction = crossing.enter;
    best.endpos = best.startpos + ray.delta * crossing.enter;
    best.contents = contents;
    best.surfaceProps = surface;
    best.surfaceFlags = surfaceFlags;
    best.entity = entity;
    // The plane is the face itself, not the face grown by a swept box's
    // extents, and its distance is the face's own: two traces that hit one
    // face report one plane, exactly, as a world of stored planes does.
    SetPlane(best, crossing.normal, crossing.dist);
}

// ---- Traced-ray recorder ----

void TraceWorld::RecordTracedRay(const RaySweep& ray, uint32_t contentsMask) {
    if (!m_keepTracedRays) return;
    m_tracedRays.push_back(TracedRay{ray, contentsMask});
}

}  // namespace host
