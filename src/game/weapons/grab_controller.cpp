// The grab controller: attaching a physics object to a motion controller,
// the error that decides when a hold ends, the pull inside each physics
// step, and where in front of the player the held object is kept.
#include "game/weapons/grab_controller.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/bullets.h"
#include "entities/c_baseplayer.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "frame/classmap.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/tracefilters.h"
#include "lattice/convar.h"
#include "math/matrix.h"
#include "plinth/dbg.h"

// Lets a player carry one physics object, with the work split between the caller's frames and the
// physics environment's steps. attach_object saves the mass and rotational damping of the entity's
// parts before lightening them, and detach_object puts them back. In between, update_hold judges
// the error and writes a new target into m_shadow, while simulate_hold, called back by the
// environment, pulls toward that target and adds to the m_errorTime that compute_hold_error uses
// up. A false from update_hold leaves letting go to the caller, except when the object lost its
// physics: then it is already detached.
ConVar g_debug_physcannon("g_debug_physcannon", "0", 0x6000);

namespace {

// Without globals this answers 0, which equals the initial m_frameCount, so update_hold then
// reports a good hold without moving the target.
int32_t FrameCount() { return g_pGlobals ? g_pGlobals->framecount : 0; }
float TickInterval() { return g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f; }

// The physics step's answer for "pushes filled in".
constexpr int32_t kSimulateResult = 1;
// Game flag of an object the player carries.
constexpr uint16_t kGameFlagHeld = 0x4;
// Entity flag of an object whose error counts three times.
constexpr int32_t kEFlagTripleHoldError = 0x100000;
// Held parts are light and slow to spin, so the pull moves them briskly
// without flinging them.
constexpr float kHeldRotDamping = 10.0f;
// Beyond seven parts (a ragdoll) the parts grow lighter still.
constexpr float kPartMassFactor = 0.13333334f;
// What the hold target's trace stops at.
constexpr uint32_t kMaskHoldTrace = 0x400B;
constexpr float kHoldMinDistance = 24.0f;
constexpr float kMaxHoldPitch = 75.0f;
// Blocked objects spin no faster than the cube of this fraction.
constexpr float kBlockedContactAmount = 0.1f;
constexpr float kUnblockedContactAmount = 1.0f;
// An error above this (units) reported for an object that lost its physics.
constexpr float kLostPhysicsError = 9999.0f;

// Applies only the rotation part of the matrix, as suits an offset; the translation must not be
// added to it.
Vector RotateBy(const Matrix3x4& m, const Vector& v) {
    Vector out;
    Matrix3x4_RotateVector(v, m, out);
    return out;
}

// The parts of the entity's physics, at most kMaxGrabParts.
int32_t ListParts(C_BaseEntity* entity, IPhysicsObject** parts) {
    // A null entity has no parts. The count is clamped because callers use it to index arrays of
    // kMaxGrabParts entries.
    if (!entity) return 0;
    const int32_t count = entity->DravixListObjects(parts, qm::weapon::kMaxGrabParts);
    return std::clamp(count, 0, qm::weapon::kMaxGrabParts);
}

// Contacts of the object that it cannot push aside: partners that cannot
// move or outweigh what is carried.
bool IsBlocked(IPhysicsObject* object, float loadWeight) {
    // The snapshot has to be handed back to the object, so the loop ends through the flag instead
    // of returning from inside. No snapshot counts as not blocked.
    IPhysicsFrictionSnapshot* snapshot = object->CreateFrictionSnapshot();
    if (!snapshot) return false;
    bool blocked = false;
    while (snapshot->IsValid() && !blocked) {
        IPhysicsObject* partner = snapshot->GetPartnerObject();
        // loadWeight is the mass from before the grab, since a held object itself weighs only 1.
        // With a load of 30, a movable partner of 50 blocks and one of 30 does not.
        if (partner && (!partner->IsMovable() || partner->GetMass() > loadWeight)) blocked = true;
        snapshot->NextFrictionData();
    }
    object->DestroyFrictionSnapshot(snapshot);
    return blocked;
}

// Copies field by field between the saved struct and the one the physics interface takes; a field
// added to both reaches the physics step only if it is copied here too.
PhysShadowControlParams ToPhysics(const game_shadowcontrol_params_t& in) {
    PhysShadowControlParams out;
    out.targetPosition = in.targetPosition;
    out.targetRotation = in.targetRotation;
    out.maxAngular = in.maxAngular;
    out.maxDampAngular = in.maxDampAngular;
    out.maxSpeed = in.maxSpeed;
    out.maxDampSpeed = in.maxDampSpeed;
    out.dampFactor = in.dampFactor;
    out.teleportDistance = in.teleportDistance;
    return out;
}

// The player's space: its eye angles without pitch when relative pitch is
// ignored, else its world transform.
void PlayerFrame(C_BasePlayer* player, bool ignorePitch, Matrix3x4& frame) {
    if (ignorePitch) {
        QAngle angles = player->EyeAngles();
        // Yaw and roll stay, so the held object swings round with the player but does not tilt
        // when the player looks up or down.
        angles.x = 0.0f;
        QAngle_ToMatrix3x4WithOrigin(angles, player->GetWorldPosition(), frame);
    } else {
        Matrix3x4_Copy(player->GetWorldTransform(), frame);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The shadow record

datadesc_t* game_shadowcontrol_params_t::data_description() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The saved name is the member's own name turned into a string, so renaming a member also changes
// the name it is saved under.
#define SHADOW_FIELD(type, name) \
    DataDesc_Field(type, #name, static_cast<int32_t>(offsetof(game_shadowcontrol_params_t, name)), 1, FIELDDESC_SAVE)
    // A member missing from this table is not described for saving. The table is static because
    // the description returned below is built on it and outlives the call.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        SHADOW_FIELD(FIELD_POSITION_VECTOR, targetPosition),
        SHADOW_FIELD(FIELD_VECTOR, targetRotation),
        SHADOW_FIELD(FIELD_FLOAT, maxAngular),
        SHADOW_FIELD(FIELD_FLOAT, maxDampAngular),
        SHADOW_FIELD(FIELD_FLOAT, maxSpeed),
        SHADOW_FIELD(FIELD_FLOAT, maxDampSpeed),
        SHADOW_FIELD(FIELD_FLOAT, dampFactor),
        SHADOW_FIELD(FIELD_FLOAT, teleportDistance),
    };
#undef SHADOW_FIELD
#pragma GCC diagnostic pop
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "game_shadowcontrol_params_t");
    return &s_Desc;
}

// ---------------------------------------------------------------------------
// Axis snapping

namespace qm::weapon {

// Works on the three columns of the rotation, which are the object's axes. With an alignment of
// 0.9, a column of (0.05, -0.95, 0.3) becomes (0, -1, 0). Above about 0.707 at most one component
// of a unit column can pass the threshold; below that the first one that passes wins. An axis
// snapped in an earlier round survives the later ones, because the remaining columns are already
// perpendicular to it.
QAngle snap_to_axes(const QAngle& angles, float alignment) {
    Matrix3x4 m;
    QAngle_ToMatrix3x4(angles, m);
    Vector columns[3];
    for (int32_t c = 0; c < 3; ++c) Matrix3x4_GetColumn(m, c, columns[c]);
    for (int32_t c = 2; c >= 0; --c) {
        Vector& column = columns[c];
        int32_t axis = -1;
        for (int32_t k = 0; k < 3 && axis < 0; ++k)
            if (std::fabs(column[k]) > alignment) axis = k;
        if (axis < 0) continue;
        Vector snapped;
        snapped[axis] = column[axis] < 0.0f ? -1.0f : 1.0f;
        column = snapped;
        // The other two, in order, made orthonormal to the snapped one and
        // to each other; the second follows from the cross product so the
        // frame keeps its handedness.
        const int32_t a = (c + 1) % 3;
        const int32_t b = (c + 2) % 3;
        // Takes away the part lying along the snapped axis, then rescales to length 1; a remainder
        // of length zero has no direction and would divide by zero.
        Vector first = columns[a] - snapped * DotProduct(columns[a], snapped);
        const float length = Vector_Length(first);
        if (length <= 0.0f) continue;
        first = first / length;
        columns[a] = first;
        columns[b] = CrossProduct(snapped, first);
    }
    for (int32_t c = 0; c < 3; ++c) Matrix3x4_SetColumn(columns[c], c, m);
    QAngle out;
    Matrix3x4_ToAngles(m, out);
    return out;
}

}  // namespace qm::weapon

// ---------------------------------------------------------------------------
// Controller

CGrabController::CGrabController() = default;

// The environment's motion controller holds this object as its event handler, so it must be
// destroyed before this object goes.
CGrabController::~CGrabController() { detach_object(false); }

// Resolved through the handle on each call, so callers must check for null even when something was
// attached earlier.
C_BaseEntity* CGrabController::attached_entity() const {
    return dynamic_cast<C_BaseEntity*>(m_attachedEntity.Get());
}

// Without a handler the motion controller has no one to call for the pull. Does nothing while no
// controller exists.
void CGrabController::rehook_event_handler() {
    if (m_controller) m_controller->SetEventHandler(this);
}

// The target starts at the object's present pose, read from physics, so the object stays put until
// update_hold moves it. A null entity or object leaves any current hold untouched.
void CGrabController::attach_object(C_BasePlayer* player, C_BaseEntity* entity, IPhysicsObject* object,
                                    const Vector& position, const QAngle& angles) {
    (void)position;
    (void)angles;
    if (!entity || !object) return;
    // One object at a time: a new one replaces whatever was held.
    if (m_controller) detach_object(false);

    Vector objectPosition;
    QAngle objectAngles;
    object->GetPosition(&objectPosition, &objectAngles);

    m_bCarriedEntityBit25Clear = entity->IsEntityBit25Clear();
    entity->SetEntityBit25Clear(false);

    if (IPhysicsEnvironment* environment = ClientPhysics().environment) {
        m_controller = environment->CreateMotionController(this);
        if (m_controller) m_controller->AttachObject(object);
    }
    object->Wake();
    object->SetGameFlags(static_cast<uint16_t>(object->GetGameFlags() | kGameFlagHeld));
    // The handle is assigned only after this call, so on a fresh controller it just stores the
    // target; the object was already woken above.
    set_hold_target(objectPosition, objectAngles);
    m_attachedEntity = entity->GetOwnHandle();

    IPhysicsObject* parts[qm::weapon::kMaxGrabParts];
    const int32_t count = ListParts(entity, parts);
    // Summed before the loop below overwrites the masses; simulate_hold needs the real weight to
    // decide what the object can push aside.
    m_flLoadWeight = 0.0f;
    for (int32_t i = 0; i < count; ++i) m_flLoadWeight += parts[i]->GetMass();
    // Up to seven parts the factor stays 1 and each part weighs 1. With 15 parts it is 2, so each
    // weighs 0.5. The object being pulled is set back to 1 afterwards, whatever the count.
    const float factor = std::max(1.0f, static_cast<float>(count) * kPartMassFactor);
    for (int32_t i = 0; i < count; ++i) {
        parts[i]->GetDamping(nullptr, &m_savedRotDamping[i]);
        m_savedMass[i] = parts[i]->GetMass();
        parts[i]->SetMass(1.0f / factor);
        parts[i]->SetDamping(nullptr, &kHeldRotDamping);
    }
    object->SetMass(1.0f);
    object->EnableDrag(false);

    // simulate_hold counts up from here, so compute_hold_error answers 0 for the first simulated
    // second and a freshly grabbed object has time to reach its target.
    m_errorTime = -1.0f;
    m_error = 0.0f;
    m_contactAmount = 0.0f;

    // Angles are kept relative to the player so the object turns along: grabbed at yaw 120 by a
    // level player at yaw 90, it is stored as 30 and aimed at 210 once the player faces 180.
    // update_hold must use the same m_bIgnoreRelativePitch, or the object would jump to another
    // angle.
    if (player) {
        Matrix3x4 frame;
        PlayerFrame(player, m_bIgnoreRelativePitch, frame);
        QAngle_InverseTransformByMatrix3x4(m_attachedAnglesPlayerSpace, objectAngles, frame);
    } else {
        m_attachedAnglesPlayerSpace = objectAngles;
    }
    // Snapping happens after the change of space, so the object squares up to the player's axes,
    // or to the world's when there is no player.
    if (m_angleAlignment != 0.0f)
        m_attachedAnglesPlayerSpace = qm::weapon::snap_to_axes(m_attachedAnglesPlayerSpace, m_angleAlignment);

    Matrix3x4 toWorld = entity->GetWorldTransform();
    Matrix3x4 toEntity;
    Matrix3x4_InvertOrthonormal(toWorld, toEntity);
    // The entity's centre in its own space; update_hold uses it to keep the centre, not the
    // origin, on the hold point.
    Matrix3x4_TransformPoint(entity->GetWorldCenter(), toEntity, m_attachedPositionObjectSpace);
    m_bHasPreferredCarryAngles = false;
}

// With nothing held this changes no object, so it may be called repeatedly. If the entity is gone
// the parts are skipped, but the motion controller is still destroyed.
void CGrabController::detach_object(bool clear_velocity) {
    if (C_BaseEntity* entity = attached_entity()) {
        entity->SetEntityBit25Clear(m_bCarriedEntityBit25Clear);
        IPhysicsObject* parts[qm::weapon::kMaxGrabParts];
        const int32_t count = ListParts(entity, parts);
        for (int32_t i = 0; i < count; ++i) {
            IPhysicsObject* part = parts[i];
            part->EnableDrag(true);
            part->Wake();
            // Saved values are matched by index, which relies on ListParts giving the parts in the
            // same order as when they were attached.
            part->SetMass(m_savedMass[i]);
            part->SetDamping(nullptr, &m_savedRotDamping[i]);
            part->SetGameFlags(static_cast<uint16_t>(part->GetGameFlags() & ~kGameFlagHeld));
            if (clear_velocity) PhysForceClearVelocity(part);
        }
    }
    m_attachedEntity = EHandle();
    if (m_controller) {
        if (IPhysicsEnvironment* environment = ClientPhysics().environment)
            environment->DestroyMotionController(m_controller);
        m_controller = nullptr;
    }
}

// Waking matters because a sleeping object is not simulated and would ignore the new target. An
// entity whose physics object has gone is let go here.
void CGrabController::set_hold_target(const Vector& position, const QAngle& angles) {
    m_shadow.targetPosition = position;
    m_shadow.targetRotation = angles;
    m_timeToArrive = engineglobals::FrameTime();
    C_BaseEntity* entity = attached_entity();
    if (!entity) return;
    if (IPhysicsObject* object = entity->GetPhysicsObject())
        object->Wake();
    else
        detach_object(false);
}

float CGrabController::compute_hold_error() {
    // Each computation sets m_errorTime to 0, so a second call before another physics step also
    // answers 0, not the last error.
    if (m_errorTime <= 0.0f) return 0.0f;
    C_BaseEntity* entity = attached_entity();
    if (entity) {
        IPhysicsObject* object = entity->GetPhysicsObject();
        if (object) {
            Vector position;
            object->GetPosition(&position, nullptr);
            float distance = Vector_Length(m_shadow.targetPosition - position);
            // The elapsed time doubles as the blend weight, so it may not exceed 1. With 0.1 s, an
            // old error of 10 and a distance of 20, the result is 0.9 * 10 + 0.1 * 20 = 11. A
            // distance of 150 in that time means 1500 units/s, over the default 1000, and counts
            // as 75.
            m_errorTime = std::min(m_errorTime, 1.0f);
            // A target that jumped faster than the object may move is not
            // all the object's fault.
            if (distance / m_errorTime > m_shadow.maxSpeed) distance *= 0.5f;
            m_error = (1.0f - m_errorTime) * m_error + m_errorTime * distance;
        } else {
            DevMsg("Object attached to Physcannon has no physics object\n");
            detach_object(false);
            return kLostPhysicsError;
        }
        if (entity->GetEntityFlagWord() & kEFlagTripleHoldError) m_error *= 3.0f;
    }
    m_errorTime = 0.0f;
    return m_error;
}

int32_t CGrabController::simulate_hold(IPhysicsMotionController*, IPhysicsObject* object, float deltaTime,
                                       Vector& linear, Vector& angular) {
    // A copy, so that the scaled spin limit does not shrink m_shadow further on each step.
    game_shadowcontrol_params_t shadow = m_shadow;
    const float target = IsBlocked(object, m_flLoadWeight) ? kBlockedContactAmount : kUnblockedContactAmount;
    const float step = 2.0f * deltaTime;
    // Moves toward the target by at most 2 per second, so a new hold takes half a second to go
    // from 0 to 1. The cube makes the spin limit rise gently: from 3600 degrees/s it is 450 at an
    // amount of 0.5 and 3.6 at 0.1.
    m_contactAmount = std::clamp(target, m_contactAmount - step, m_contactAmount + step);
    shadow.maxAngular = m_shadow.maxAngular * m_contactAmount * m_contactAmount * m_contactAmount;
    m_timeToArrive = object->ComputeShadowControl(ToPhysics(shadow), 2.0f * TickInterval(), deltaTime);

    Vector velocity;
    Vector angularVelocity;
    // Read only after the shadow computation, so that the velocity trimmed and written back
    // includes its pull.
    object->GetVelocity(&velocity, &angularVelocity);
    // Nothing is driven into what the object cannot push aside, so the pull
    // does not grind it into a wall or a heavier object.
    PhysComputeSlideDirection(object, velocity, angularVelocity, &velocity, &angularVelocity, m_flLoadWeight);
    object->SetVelocity(&velocity, &angularVelocity);

    // The velocity is already set on the object; any push answered here would come on top of it.
    linear = Vector();
    angular = Vector();
    m_errorTime += deltaTime;
    return kSimulateResult;
}

bool CGrabController::update_hold(C_BasePlayer* player, float max_error) {
    C_BaseEntity* entity = attached_entity();
    if (!entity || !player) return false;
    if (compute_hold_error() > max_error) return false;
    // compute_hold_error may have let go.
    entity = attached_entity();
    // Standing on the held object ends the hold, since the target follows the player and the
    // object would carry its own carrier.
    if (!entity || player->GetStandingOn() == entity) return false;
    IPhysicsObject* object = entity->GetPhysicsObject();
    if (!object || !object->IsMovable()) return false;

    // Comes after the checks, so a hold can still fail on a second call in the same frame.
    // m_frameCount is not reset on attaching, so an object grabbed in a frame that already had an
    // update gets its first new target in the next one.
    if (FrameCount() == m_frameCount) return true;
    m_frameCount = FrameCount();

    QAngle eyeAngles = player->EyeAngles();
    // Normalized first because a pitch of 350 means -10; clamped as it stands it would become 75.
    eyeAngles.x = std::clamp(Angle_Normalize(eyeAngles.x), -kMaxHoldPitch, kMaxHoldPitch);
    Vector forward, right, up;
    QAngle_ToBasis(eyeAngles, &forward, &right, &up);

    Vector objectPosition;
    QAngle objectAngles;
    object->GetPosition(&objectPosition, &objectAngles);
    float extent = 0.0f;
    if (g_pPhysicsCollision) {
        // Finds the object's farthest point back toward the player, relative to its own origin,
        // which gives the room it needs between its origin and the player.
        const Vector tip =
            g_pPhysicsCollision->CollideGetExtent(object->GetCollide(), Vector(), objectAngles, forward * -1.0f);
        extent = std::fabs(DotProduct(tip, forward));
    }
    const float radius = Vector_Length2D(player->CollisionProp()->GetBoxMaxs()) + extent;
    // For a player box reaching 16 by 16 and an extent of 10, radius is about 32.6 and distance
    // about 89.3. A free view puts the target about 56.6 ahead of the eye; a trace stopped in its
    // first half puts it at 16.3, which the step below may push out again.
    const float distance = kHoldMinDistance + 2.0f * radius;

    const Vector eye = player->GetViewPoint();
    TraceResult trace;
    CTraceFilterSkipTwoEntities filter(player, entity, 0);
    Trace_LineFiltered(eye, eye + forward * distance, kMaskHoldTrace, &filter, &trace);
    Vector target = trace.fraction < 0.5f ? eye + forward * (radius * 0.5f) : eye + forward * (distance - radius);

    // Never inside the player: pushed out to the radius from its axis.
    Vector worldMins, worldMaxs;
    player->CollisionProp()->CollisionBoxToWorldBox(player->CollisionProp()->GetBoxMins(),
                                                    player->CollisionProp()->GetBoxMaxs(), &worldMins, &worldMaxs);
    const Vector centre = player->GetWorldCenter();
    Vector nearest;
    float t = 0.0f;
    // The player is treated as an upright line through its centre, from the bottom of its box to
    // the top, so the push is level unless the target lies above or below the box.
    Segment_ClosestPoint(target, Vector(centre.x, centre.y, worldMins.z), Vector(centre.x, centre.y, worldMaxs.z),
                         nearest, &t);
    const Vector away = target - nearest;
    const float gap = Vector_Length(away);
    // A gap of 16.3 with a radius of 32.6 is stretched by 2. A target exactly on the axis has no
    // direction to be pushed in and stays where it is.
    if (gap < radius && gap > 0.0f) target = nearest + away * (radius / gap);

    Matrix3x4 frame;
    PlayerFrame(player, m_bIgnoreRelativePitch, frame);
    QAngle targetAngles;
    QAngle_TransformByMatrix3x4(targetAngles, m_attachedAnglesPlayerSpace, frame);

    if (g_debug_physcannon.GetInt() != 0 && g_pDebugOverlay) {
        g_pDebugOverlay->AddBoxOverlay(target, Vector(-2.0f, -2.0f, -2.0f), Vector(2.0f, 2.0f, 2.0f), targetAngles,
                                       0, 255, 255, 1, 0.0f);
        g_pDebugOverlay->AddBoxOverlay(entity->GetWorldCenter(), Vector(-radius, -radius, -radius),
                                       Vector(radius, radius, radius), targetAngles, 255, 255, 0, 1, 0.0f);
    }

    Matrix3x4 rotation;
    QAngle_ToMatrix3x4(targetAngles, rotation);
    // Physics steers the object's origin, so the rotated centre offset is subtracted: with a
    // centre 10 above the origin and no rotation, the origin is aimed 10 below the hold point.
    set_hold_target(target - RotateBy(rotation, m_attachedPositionObjectSpace), targetAngles);
    return true;
}

// ---------------------------------------------------------------------------
// The pickup entity

namespace {
// Being a static object, it registers the class during start-up, before anything can ask for the
// entity by its map name.
CClassMapRegistration g_PlayerPickupMapClass("player_pickup", "CPlayerPickupController",
                                             static_cast<int32_t>(sizeof(CPlayerPickupController)),
                                             &CPlayerPickupController::create_by_name);
}  // namespace

C_BaseEntity* CPlayerPickupController::create_by_name() { return new CPlayerPickupController; }

// Lets go while the entity is still whole; the controller's own destructor then runs the same call
// and finds nothing held.
CPlayerPickupController::~CPlayerPickupController() { m_grabController.detach_object(false); }

// The base class restores first, and only then is the controller hooked up again as the handler of
// its motion controller.
void CPlayerPickupController::OnGameRestored() {
    C_BaseEntity::OnGameRestored();
    m_grabController.rehook_event_handler();
}
