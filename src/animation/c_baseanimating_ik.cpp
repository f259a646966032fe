// The animated entity's part of inverse kinematics between the target update
// and the solve: ground targets traced onto the floor (or onto a platform
// that then carries them), attachment targets snapped to the nearest
// matching attachment of an animated entity close by.
#include <cmath>

#include "animation/c_baseanimating.h"
#include "animation/ikposesolver.h"
#include "engine/enginetrace.h"
#include "engine/spatialpartition.h"
#include "entities/iclientunknown.h"
#include "frame/cliententitylist.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/tracefilters.h"
#include "math/mathlib.h"

namespace {

// Move type of doors, lifts and trains: what stands on one moves with it.
constexpr uint8_t kMoveTypePusher = 7;
// The solid mask of the retry sweeps, whatever the entity's own.
constexpr uint32_t kRetryMask = 0x0200400Bu;
// How tall the retry's box is: low enough to slide in under a ledge the
// first sweep started inside.
constexpr float kRetryBoxHeight = 1.0f;
// Ground steeper than this (the normal's z) is treated as this steep: a
// foot tilted further would twist the leg past what looks planted.
constexpr float kSteepestGroundZ = 0.707f;
// Attachment targets look this far around themselves, at this many entities.
constexpr float kAttachmentSearchRadius = 64.0f;
constexpr int32_t kAttachmentSearchEntities = 128;
// Ground targets' sweep boxes are never narrower than this half width.
constexpr float kMinFootRadius = 1.0f;

// A hit with no entity behind it is level geometry too.
bool HitWorld(const TraceResult& trace) {
    C_BaseEntity* hit = Trace_EntityOf(trace.entity);
    return !hit || hit->GetEntityIndex() == 0;
}

void SweepBox(const Vector& from, const Vector& to, const Vector& mins, const Vector& maxs, uint32_t mask,
              ITraceFilter& filter, TraceResult& trace) {
    RaySweep ray;
    ray.InitBox(from, to, mins, maxs);
    g_pEngineTrace->TraceRay(ray, mask, &filter, &trace);
}

// Where a sweep that did not start in solid leaves the target: on the
// world's ground with its slope, on another entity's top as the entity
// stands, or nowhere.
void SettleOnSweep(IKTargetState& target, const TraceResult& trace, const QAngle& renderAngles) {
    if (!(trace.fraction < 1.0f)) {
        target.DropLatch();
        return;
    }
    if (!HitWorld(trace)) {
        target.PlaceAt(trace.endpos);
        target.OrientByAngles(renderAngles);
        return;
    }
    Vector normal = trace.planeNormal;
    if (normal.z < kSteepestGroundZ) {
        const float across = normal.x * normal.x + normal.y * normal.y;
        normal.z = kSteepestGroundZ;
        if (across > 0.0f) {
            const float scale = std::sqrt(0.5f / across);
            normal.x *= scale;
            normal.y *= scale;
        } else {
            // A face pointing straight down has no direction to tilt
            // toward; the rescale would divide by zero.
            normal = Vector(0.0f, 0.0f, 1.0f);
        }
    }
    target.PlaceOnGround(trace.endpos, normal);
    target.OrientToNormal(normal);
}

// A retry sweep that started in solid: inside the world the target waits at
// the sweep's start, facing as the entity does; inside anything else it
// lets go.
void SettleStuck(IKTargetState& target, const TraceResult& trace, const QAngle& renderAngles) {
    if (HitWorld(trace)) {
        target.PlaceAt(trace.startpos);
        target.OrientByAngles(renderAngles);
    } else {
        target.DropLatch();
    }
}

void PlaceGroundTarget(C_BaseAnimating& self, IKTargetState& target, ITraceFilter& filter,
                       const Vector& renderOrigin, const QAngle& renderAngles, const Vector& up);
void PlaceAttachmentTarget(C_BaseAnimating& self, IKTargetState& target);

}  // namespace

void C_BaseAnimating::RefreshIKTargetOwners(float) {
    if (!m_pIk) return;
    // Slots past the used ones carry no weight.
    for (int32_t i = 0; i < m_pIk->UsedTargetCount(); ++i) {
        IKTargetState& target = m_pIk->Target(i);
        if (!target.HasWeight() || target.ownerIndex == -1) continue;
        // The index was stored from a trace's hit this or an earlier frame;
        // the entity may have gone since, and the list checks the range.
        C_BaseEntity* owner = ClientEntityList().BaseEntityAtIndex(target.ownerIndex);
        if (owner) target.FollowOwner(owner->GetWorldPosition(), owner->GetWorldRotation());
    }
}

void C_BaseAnimating::PlaceIKTargets(float) {
    if (!m_pIk || m_pIk->TargetCount() == 0) return;

    // Read while this entity's transform may still be brought up to date.
    const QAngle renderAngles = GetRenderRotation();
    const Vector renderOrigin = GetRenderPosition();

    // Traces and the attachment search must see every client entity where
    // it is now, so the frame's deferred partition updates are let through.
    const int32_t suppressed = g_pSpatialPartition ? g_pSpatialPartition->GetSuppressedLists() : 0;
    if (g_pSpatialPartition) g_pSpatialPartition->SuppressLists(PARTITION_CLIENT_LISTS, false);
    C_BaseEntity::PushAbsRecomputeEnabled(false);

    CTraceFilterSkipNPCsAndPlayers filter(static_cast<IClientUnknown*>(this), m_CollisionGroup);
    // The context's root is this frame's render transform: its third column
    // is the up the render angles give, without their trigonometry again.
    Vector up;
    Matrix3x4_GetColumn(m_pIk->RootTransform(), 2, up);

    for (int32_t i = 0; i < m_pIk->UsedTargetCount(); ++i) {
        IKTargetState& target = m_pIk->Target(i);
        if (!target.HasWeight()) continue;
        if (target.type == studio::ikrule::kGround) {
            if (g_pEngineTrace) PlaceGroundTarget(*this, target, filter, renderOrigin, renderAngles, up);
        } else if (target.type == studio::ikrule::kAttachmentRule) {
            PlaceAttachmentTarget(*this, target);
        }
    }

    C_BaseEntity::PopAbsRecomputeEnabled();
    if (g_pSpatialPartition && suppressed != 0) g_pSpatialPartition->SuppressLists(suppressed, true);
}

namespace {

void PlaceGroundTarget(C_BaseAnimating& self, IKTargetState& target, ITraceFilter& filter,
                       const Vector& renderOrigin, const QAngle& renderAngles, const Vector& up) {
    // The target's offset from the entity with the part along up taken out,
    // lifted to the rule's floor.
    Vector p = target.pos - renderOrigin;
    p = p - Vector(up.x * up.x * p.x, up.y * up.y * p.y, up.z * up.z * p.z);
    const Vector base = self.GetWorldPosition() + p + up * target.floor;
    const float height = target.height;
    const float r = target.radius > kMinFootRadius ? target.radius : kMinFootRadius;

    TraceResult trace;
    SweepBox(base + up * height, base - up * height, Vector(-r, -r, 0.0f), Vector(r, r, 2.0f * r),
             self.GetSolidMask(), filter, trace);

    C_BaseEntity* hit = Trace_EntityOf(trace.entity);
    if (hit && hit->m_MoveType == kMoveTypePusher)
        target.BindOwner(hit->GetEntityIndex(), hit->GetWorldPosition(), hit->GetWorldRotation());
    else
        target.UnbindOwner();

    if (!trace.startsolid) {
        SettleOnSweep(target, trace, renderAngles);
        return;
    }

    // Started inside something: come in from the side of the leg's closest
    // reach with a thin box, then drop onto whatever is below.
    const Vector mins(-r, -r, 0.0f), maxs(r, r, kRetryBoxHeight);
    const Vector dir = Vector_NormalizedOrZero(base - target.closest);
    SweepBox(base - dir * height, base, mins, maxs, kRetryMask, filter, trace);
    if (trace.startsolid) {
        SettleStuck(target, trace, renderAngles);
        return;
    }
    const Vector from = trace.endpos;
    SweepBox(from, from - up * height, mins, maxs, kRetryMask, filter, trace);
    if (trace.startsolid)
        SettleStuck(target, trace, renderAngles);
    else
        SettleOnSweep(target, trace, renderAngles);
}

void PlaceAttachmentTarget(C_BaseAnimating& self, IKTargetState& target) {
    const char* name = target.attachment;
    if (!name || !g_pSpatialPartition) {
        target.DropLatch();
        return;
    }
    // Distances are measured from where the target stood before the search,
    // not from the best attachment found so far.
    const Vector from = target.pos;
    C_BaseEntity* nearby[kAttachmentSearchEntities];
    CFlaggedEntitiesEnum collect(nearby, kAttachmentSearchEntities, 0);
    g_pSpatialPartition->EnumerateElementsInSphere(PARTITION_CLIENT_NON_STATIC, from, kAttachmentSearchRadius,
                                                   &collect);

    float best = target.radius;
    bool placed = false;
    const int32_t count = collect.GetCount();
    for (int32_t i = 0; i < count && i < kAttachmentSearchEntities; ++i) {
        C_BaseAnimating* other = nearby[i]->AsAnimating();
        // Its own attachments would need its own bones, which are being
        // built right now.
        if (!other || other == &self) continue;
        const int32_t attachment = other->FindAttachment(name);
        Vector origin;
        QAngle angles;
        if (attachment <= 0 || !other->GetAttachmentTransform(attachment, origin, angles)) continue;
        const float distance = Vector_Length(origin - from);
        if (distance < best) {
            best = distance;
            target.PlaceAt(origin);
            target.OrientByAngles(angles);
            placed = true;
        }
    }
    if (!placed) target.DropLatch();
}

}  // namespace
