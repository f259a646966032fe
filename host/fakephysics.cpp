/*
 * Simulates a small physics world in memory: boxes that fall, chase shadow targets, touch one
 * another and report it to an installed handler. The environment keeps its objects, constraints,
 * groups, fluids and controllers in lists of unique_ptr and hands out raw interface pointers, so a
 * destroy call looks the pointer up by address before anything is freed. One Simulate call runs
 * the motion controllers, steps the objects, rebuilds the contact list from their new bounds and
 * then delivers queued events. Bounds, stepping and traces share the same rotation helpers at the
 * top. Box queries, collision sets, pair hashes and the surface property tables stand beside the
 * environment and hold their own state.
 */
#include "host/fakephysics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "frame/datadesc.h"
#include "frame/saverestore.h"
#include "host/fakephysicstext.h"
#include "host/fakesurfaceprops.h"
#include "host/samename.h"
#include "math/mathlib.h"

namespace host {

namespace {

// Multiply to go from degrees to radians, divide to go back. Angles and angular velocities are
// kept in degrees throughout, and only the trigonometry and GetVelocityAtPoint need radians.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// The host keeps its own rotation maths: it is the engine, not the client.
// Columns 0, 1, 2 are the forward, left and up axes; angles are pitch
// (positive looks down), yaw (counter-clockwise about +z) and roll.
void RotationOf(const QAngle& angles, float r[3][3]) {
    // The angles are scaled and the sines taken in double, then narrowed once. A yaw of 90 thus
    // gives a cosine of about 6e-17 rather than the 4e-8 or so that a float angle would leave in
    // the matrix.
    const double p = angles.x * kDegToRad, y = angles.y * kDegToRad, rl = angles.z * kDegToRad;
    const float sp = static_cast<float>(std::sin(p)), cp = static_cast<float>(std::cos(p));
    const float sy = static_cast<float>(std::sin(y)), cy = static_cast<float>(std::cos(y));
    const float sr = static_cast<float>(std::sin(rl)), cr = static_cast<float>(std::cos(rl));
    // Rows are world axes and columns are the object's axes. With only a yaw of 90 the forward
    // column becomes (0, 1, 0) and the left column (-1, 0, 0), while up stays (0, 0, 1).
    r[0][0] = cp * cy;
    r[1][0] = cp * sy;
    r[2][0] = -sp;
    r[0][1] = sr * sp * cy - cr * sy;
    r[1][1] = sr * sp * sy + cr * cy;
    r[2][1] = sr * cp;
    r[0][2] = cr * sp * cy + sr * sy;
    r[1][2] = cr * sp * sy - sr * cy;
    r[2][2] = cr * cp;
}

// Inverse of RotationOf for a pure rotation. Pitch comes back within [-90, 90] because
// `horizontal` can't be negative, so a matrix built from a pitch of 120 returns as pitch 60 with
// yaw and roll each turned by half a circle: the same orientation under other numbers.
QAngle AnglesOf(const float r[3][3]) {
    QAngle angles;
    const float horizontal = std::sqrt(r[0][0] * r[0][0] + r[1][0] * r[1][0]);
    angles.x = static_cast<float>(std::atan2(-r[2][0], horizontal) / kDegToRad);
    // `horizontal` is the size of the cosine of the pitch. Under 0.001, within about 0.06 degrees
    // of vertical, the terms used for yaw and roll are both scaled by almost zero and their ratios
    // would be rounding noise.
    if (horizontal > 0.001f) {
        angles.y = static_cast<float>(std::atan2(r[1][0], r[0][0]) / kDegToRad);
        angles.z = static_cast<float>(std::atan2(r[2][1], r[2][2]) / kDegToRad);
    } else {
        // Straight up or down: yaw from the left axis, no roll.
        angles.y = static_cast<float>(std::atan2(-r[0][1], r[1][1]) / kDegToRad);
        // Looking straight up or down, yaw and roll turn about the same line and only their
        // combination can be recovered. With roll fixed at 0 the left axis holds (-sin yaw, cos
        // yaw), which is what the yaw above is read from.
        angles.z = 0.0f;
    }
    return angles;
}

// Takes a vector from the object's axes to world axes. No origin is added, so the result suits
// directions, and positions need the caller to add one.
Vector Rotate(const float r[3][3], const Vector& v) {
    return Vector(r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z,
                  r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                  r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z);
}

// Multiplies by the transpose, which undoes Rotate only because the columns are unit length and at
// right angles. A matrix with scale in it would not round-trip.
Vector InverseRotate(const float r[3][3], const Vector& v) {
    return Vector(r[0][0] * v.x + r[1][0] * v.y + r[2][0] * v.z,
                  r[0][1] * v.x + r[1][1] * v.y + r[2][1] * v.z,
                  r[0][2] * v.x + r[1][2] * v.y + r[2][2] * v.z);
}

// Right-handed: x cross y gives z. GetVelocityAtPoint depends on this sign to make a positive turn
// about z counter-clockwise.
Vector Cross(const Vector& a, const Vector& b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Offsets from the origin of the lowest and highest rotated corner on each
// world axis. Each axis is separable: its extreme corner takes, on every box
// axis, whichever of mins and maxs pushes further, and the terms are summed
// in the same order as for a corner, so the result equals the corner's.
void RotatedBoxOffsets(const float r[3][3], const Vector& mins, const Vector& maxs, Vector* low,
                       Vector* high) {
    for (int j = 0; j < 3; ++j) {
        float lo = 0.0f, hi = 0.0f;
        for (int i = 0; i < 3; ++i) {
            // For a coefficient of -1 and a side running from -1 to 3, a is 1 and b is -3, so -3
            // goes to the low sum and 1 to the high one. Taking min and max per term also copes
            // with the sign flips a rotation brings, with no need to build eight corners.
            const float a = r[j][i] * mins[i], b = r[j][i] * maxs[i];
            lo += std::min(a, b);
            hi += std::max(a, b);
        }
        (*low)[j] = lo;
        (*high)[j] = hi;
    }
}

// Shortest signed turn from one angle to another, in [-180, 180).
float AngleDelta(float from, float to) {
    // fmod keeps the sign of its first argument and stays inside (-360, 360), so one correction is
    // enough. From 350 to 10 gives -340 and then 20; from 0 to 180 gives -180, the closed end of
    // the range.
    float d = std::fmod(to - from, 360.0f);
    if (d >= 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

// Frees the listed object whose interface address equals `object`. The cast to Interface comes
// first because a base part may lie at another address than the whole object. The pointer is only
// compared, so an unknown or already freed one just returns false. Later entries move down and
// keep their order, which FindContacts relies on.
template <typename Owned, typename Interface>
bool EraseOwned(std::vector<std::unique_ptr<Owned>>& owned, Interface* object) {
    for (auto it = owned.begin(); it != owned.end(); ++it) {
        if (static_cast<Interface*>(it->get()) == object) {
            owned.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace

// Finds the axis-aligned box around a rotated one. A box of half size 1 yawed by 45 degrees
// reaches about 1.414 along x and y. Either output may be null when the caller wants only one
// side.
void BoxWorldBounds(const Vector& mins, const Vector& maxs, const Vector& origin, const QAngle& angles,
                    Vector* worldMins, Vector* worldMaxs) {
    float r[3][3];
    RotationOf(angles, r);
    Vector low, high;
    RotatedBoxOffsets(r, mins, maxs, &low, &high);
    if (worldMins) *worldMins = origin + low;
    if (worldMaxs) *worldMaxs = origin + high;
}

// ---- Objects -------------------------------------------------------------

IPhysicsObject* FakeFrictionSnapshot::GetPartnerObject() const {
    // The snapshot walks its contact list with the cursor m_next. Once the cursor is past the last
    // contact there is no partner, and null tells the caller so.
    return m_next < m_contacts.size() ? m_contacts[m_next].partner : nullptr;
}

// Past the last contact the normal is written as a default Vector, so the caller's variable
// doesn't keep the previous contact's value.
void FakeFrictionSnapshot::GetSurfaceNormal(Vector* normal) const {
    if (normal) *normal = m_next < m_contacts.size() ? m_contacts[m_next].normal : Vector();
}

// A static object starts asleep and a movable one awake. Wake and SetVelocity leave a static
// object asleep, so it never takes part in stepping.
FakePhysicsObject::FakePhysicsObject(const CPhysCollide* collide, int32_t surfaceIndex, const Vector& origin,
                                     const QAngle& angles, const PhysObjectParams* params, bool isStatic)
    : m_collide(collide),
      m_surfaceIndex(surfaceIndex),
      m_isStatic(isStatic),
      m_params(),
      m_mass(1.0f),
      m_gameData(nullptr),
      m_origin(origin),
      m_angles(angles),
      m_asleep(isStatic) {
    // The name is copied into the object's own string because the caller's text need not outlive
    // the call. A null name becomes an empty one.
    if (params) {
        m_params = *params;
        m_name = params->name ? params->name : "";
        m_mass = params->mass;
        m_gameData = params->gameData;
    } else {
        // Without params the object still gets a mass it can be divided by and takes part in
        // contacts; the other settings stay value-initialised.
        m_params.mass = 1.0f;
        m_params.enableCollisions = true;
    }
    // The stored params must not keep the caller's name pointer, so it is aimed at m_name. It
    // stays valid only while that string isn't changed and the object isn't moved in memory; the
    // environment holds objects by unique_ptr, so growing its list doesn't move them.
    m_params.name = m_name.c_str();
}

// The count of still steps restarts, so a woken object gets the full run of still steps again
// before Simulate may put it back to sleep.
void FakePhysicsObject::Wake() {
    m_stillSteps = 0;
    if (!m_isStatic) m_asleep = false;
}

// Both velocities are dropped on disabling, so an object that is enabled again starts from rest
// instead of resuming its old speed.
void FakePhysicsObject::EnableMotion(bool enable) {
    m_motionEnabled = enable;
    if (!enable) {
        m_velocity = Vector();
        m_angularVelocity = Vector();
    }
}

// Rotates first and adds the origin second. WorldToLocal undoes the two in reverse order,
// subtracting the origin before turning back.
void FakePhysicsObject::LocalToWorld(Vector* worldPosition, const Vector& localPosition) const {
    if (!worldPosition) return;
    float r[3][3];
    RotationOf(m_angles, r);
    *worldPosition = m_origin + Rotate(r, localPosition);
}

void FakePhysicsObject::WorldToLocal(Vector* localPosition, const Vector& worldPosition) const {
    if (!localPosition) return;
    float r[3][3];
    RotationOf(m_angles, r);
    *localPosition = InverseRotate(r, worldPosition - m_origin);
}

// For directions and offsets: the origin is left out, so moving the object does not change the
// result.
void FakePhysicsObject::LocalToWorldVector(Vector* worldVector, const Vector& localVector) const {
    if (!worldVector) return;
    float r[3][3];
    RotationOf(m_angles, r);
    *worldVector = Rotate(r, localVector);
}

// The force is logged before any test, so calls on static or pinned objects are on record too. It
// then acts as an impulse with no time step involved: a force of 300 on a mass of 50 adds 6 to the
// velocity at once.
void FakePhysicsObject::ApplyForceCenter(const Vector& forceVector) {
    m_appliedForces.push_back(AppliedForce{forceVector, false, Vector()});
    // Written as a negated comparison so that a NaN mass is turned away along with zero and
    // negative ones before the division.
    if (m_isStatic || !m_motionEnabled || !(m_mass > 0.0f)) return;
    m_velocity = m_velocity + forceVector / m_mass;
    m_asleep = false;
    m_stillSteps = 0;
}

// The point of application is only recorded. The velocity changes as for a central force and no
// spin is added.
void FakePhysicsObject::ApplyForceOffset(const Vector& forceVector, const Vector& worldPosition) {
    m_appliedForces.push_back(AppliedForce{forceVector, true, worldPosition});
    if (m_isStatic || !m_motionEnabled || !(m_mass > 0.0f)) return;
    m_velocity = m_velocity + forceVector / m_mass;
    m_asleep = false;
}

// Placing an object changes neither its velocities nor whether it sleeps, and `teleport` has no
// effect. A caller that wants it to move on from here has to wake it.
void FakePhysicsObject::SetPosition(const Vector& worldPosition, const QAngle& angles, bool teleport) {
    m_origin = worldPosition;
    m_angles = angles;
}

// Expects a pure rotation in the first three columns and the origin in the fourth. The orientation
// is stored as angles, so GetPositionMatrix rebuilds the matrix from them and can differ from this
// one by rounding.
void FakePhysicsObject::SetPositionMatrix(const Matrix3x4& matrix, bool teleport) {
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = matrix[i][j];
    m_origin = Vector(matrix[0][3], matrix[1][3], matrix[2][3]);
    m_angles = AnglesOf(r);
}

void FakePhysicsObject::GetPosition(Vector* worldPosition, QAngle* angles) const {
    if (worldPosition) *worldPosition = m_origin;
    if (angles) *angles = m_angles;
}

void FakePhysicsObject::GetPositionMatrix(Matrix3x4* positionMatrix) const {
    if (!positionMatrix) return;
    float r[3][3];
    RotationOf(m_angles, r);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) positionMatrix->m[i][j] = r[i][j];
        positionMatrix->m[i][3] = m_origin[i];
    }
}

// A null pointer leaves that velocity as it was, yet the object is woken even when both are null.
// An object with motion disabled stores the values, but Step doesn't move it by them.
void FakePhysicsObject::SetVelocity(const Vector* velocity, const Vector* angularVelocity) {
    if (m_isStatic) return;
    if (velocity) m_velocity = *velocity;
    if (angularVelocity) m_angularVelocity = *angularVelocity;
    m_asleep = false;
    m_stillSteps = 0;
}

void FakePhysicsObject::GetVelocity(Vector* velocity, Vector* angularVelocity) const {
    if (velocity) *velocity = m_velocity;
    if (angularVelocity) *angularVelocity = m_angularVelocity;
}

// Motion controllers feed their changes in through here. Each call wakes the object and restarts
// its still count, even when what is added is zero.
void FakePhysicsObject::AddVelocity(const Vector* velocity, const Vector* angularVelocity) {
    if (m_isStatic) return;
    if (velocity) m_velocity = m_velocity + *velocity;
    if (angularVelocity) m_angularVelocity = m_angularVelocity + *angularVelocity;
    m_asleep = false;
    m_stillSteps = 0;
}

// Adds the speed due to spin to the object's own. The cross product needs radians per second: at
// 90 degrees/s about z, a point 10 units along +x gains about 15.7 units/s along +y.
void FakePhysicsObject::GetVelocityAtPoint(const Vector& worldPosition, Vector* velocity) const {
    if (!velocity) return;
    const Vector omega = m_angularVelocity * static_cast<float>(kDegToRad);
    *velocity = m_velocity + Cross(omega, worldPosition - m_origin);
}

// The controller is a member of the object, so the pointer lives as long as the object and the
// caller must not delete it. The const_cast is needed because this getter is const while the
// interface it returns is not.
IPhysicsShadowController* FakePhysicsObject::GetShadowController() const {
    return m_isShadow || m_hasController ? const_cast<FakeShadowController*>(&m_shadow) : nullptr;
}

// The contacts are taken from the last FindContacts and copied, so later steps don't alter a
// snapshot already handed out. The object owns it until DestroyFrictionSnapshot. Outside an
// environment the snapshot is empty.
IPhysicsFrictionSnapshot* FakePhysicsObject::CreateFrictionSnapshot() {
    if (m_environment) {
        m_snapshots.push_back(std::make_unique<FakeFrictionSnapshot>(m_environment->ContactsOf(this)));
    } else {
        m_snapshots.push_back(std::make_unique<FakeFrictionSnapshot>());
    }
    return m_snapshots.back().get();
}

// An object without a collide shrinks to a point at its origin, so contact tests still have bounds
// to work with.
void FakePhysicsObject::WorldBounds(Vector* mins, Vector* maxs) const {
    if (!m_collide) {
        if (mins) *mins = m_origin;
        if (maxs) *maxs = m_origin;
        return;
    }
    BoxWorldBounds(m_collide->mins, m_collide->maxs, m_origin, m_angles, mins, maxs);
}

// The snapshot's tallies are added to the object's totals before it is erased, since they would be
// lost with it. A pointer this object doesn't own adds nothing and erases nothing.
void FakePhysicsObject::DestroyFrictionSnapshot(IPhysicsFrictionSnapshot* snapshot) {
    for (const std::unique_ptr<FakeFrictionSnapshot>& owned : m_snapshots) {
        if (owned.get() != snapshot) continue;
        m_frictionClears += owned->clears;
        m_frictionRecomputes += owned->recomputes;
    }
    EraseOwned(m_snapshots, snapshot);
}

// May be called again to change the limits: a target set earlier stays in force, and only the
// `setups` count tells the calls apart.
void FakePhysicsObject::SetupAsShadow(float maxSpeed, float maxAngularSpeed, bool allowMotion,
                                      bool allowRotation) {
    m_isShadow = true;
    ++m_shadow.setups;
    m_shadow.maxSpeed = maxSpeed;
    m_shadow.maxAngularSpeed = maxAngularSpeed;
    m_shadow.allowMotion = allowMotion;
    m_shadow.allowRotation = allowRotation;
}

// Sets a goal for StepShadow to work towards and is ignored until SetupAsShadow has run. With
// `teleport` the object is put there at once, and the target then matches its position, so the
// following steps have nothing left to cover.
void FakePhysicsObject::MoveShadow(const Vector& targetPosition, const QAngle& targetAngles, bool teleport,
                                   float timeToArrive) {
    if (!m_isShadow) return;
    ++m_shadow.moves;
    m_shadow.lastTeleport = teleport;
    m_shadow.lastTimeToArrive = timeToArrive;
    m_shadow.hasTarget = true;
    m_shadow.targetPosition = targetPosition;
    m_shadow.targetAngles = targetAngles;
    // A zero, negative or NaN time becomes 0, which makes the next step try to cover the whole
    // way, within the speed limits.
    m_shadow.timeLeft = timeToArrive > 0.0f ? timeToArrive : 0.0f;
    if (teleport) {
        m_origin = targetPosition;
        m_angles = targetAngles;
        m_velocity = Vector();
        m_angularVelocity = Vector();
    }
    // Step skips sleeping objects, so without this a resting shadow would never start towards its
    // new target.
    Wake();
}

// The floor keeps the division by mass in the force methods finite. The constructor stores its
// mass unclamped, which is why those methods test it as well.
void FakePhysicsObject::SetMass(float mass) { m_mass = mass > 0.0f ? mass : 0.001f; }

void FakePhysicsObject::SetDamping(const float* speed, const float* rot) {
    if (speed) m_damping = *speed;
    if (rot) m_rotDamping = *rot;
}

void FakePhysicsObject::GetDamping(float* speed, float* rot) const {
    if (speed) *speed = m_damping;
    if (rot) *rot = m_rotDamping;
}

// Sets the velocities that would bring the object to the target in the time left, and leaves the
// moving to the next Step. The call is counted and its arguments kept even when a static or pinned
// object ignores it.
float FakePhysicsObject::ComputeShadowControl(const PhysShadowControlParams& params, float secondsToArrive,
                                              float dt) {
    ++m_shadowControlCalls;
    m_lastShadowControl = params;
    m_lastShadowSecondsToArrive = secondsToArrive;
    if (m_isStatic || !m_motionEnabled) return 0.0f;
    // The time is at least one step, or the object would shoot past. With 10 units to go, 0.01 s
    // left and a step of 0.05 s the speed is 200 rather than 1000, and one step covers exactly 10.
    const float time = std::max(secondsToArrive, dt);
    const Vector delta = params.targetPosition - m_origin;
    const float distance = std::sqrt(DotProduct(delta, delta));
    // A teleport distance of 0 turns jumping off. After a jump the velocities are zero, so the
    // coming step leaves the object at the target.
    if (params.teleportDistance > 0.0f && distance > params.teleportDistance) {
        m_origin = params.targetPosition;
        m_angles = params.targetRotation;
        m_velocity = Vector();
        m_angularVelocity = Vector();
    } else if (time > 0.0f) {
        Vector velocity = delta / time;
        const float speed = std::sqrt(DotProduct(velocity, velocity));
        // The whole vector is scaled, so the path stays straight towards the target: (300, 400, 0)
        // has a speed of 500, and a maximum of 100 turns it into (60, 80, 0).
        if (speed > params.maxSpeed && speed > 0.0f) velocity = velocity * (params.maxSpeed / speed);
        m_velocity = velocity;
        // Pitch turns about y, yaw about z, roll about x.
        Vector turn(AngleDelta(m_angles.z, params.targetRotation.z), AngleDelta(m_angles.x, params.targetRotation.x),
                    AngleDelta(m_angles.y, params.targetRotation.y));
        // Degrees still to turn become degrees per second. Unlike the linear speed, each axis is
        // limited by itself, and std::clamp needs a maxAngular that is not negative.
        turn = turn / time;
        for (int i = 0; i < 3; ++i) turn[i] = std::clamp(turn[i], -params.maxAngular, params.maxAngular);
        m_angularVelocity = turn;
    }
    // Lifts gravity for the next step only, because Step clears the flag again. A caller that
    // wants the object held must come back before every step.
    m_followsShadowControl = true;
    Wake();
    // What is left after this step, meant as the arrival time for the next call; it never goes
    // below 0.
    return std::max(0.0f, secondsToArrive - dt);
}

// Returns whether the object changed place or orientation, which Simulate uses for the active list
// and the still count. The negated test on dt turns away zero, negative and NaN, so the step
// methods may divide by it.
bool FakePhysicsObject::Step(float dt, const Vector& gravity) {
    if (m_isStatic || m_asleep || !(dt > 0.0f)) return false;
    const Vector startOrigin = m_origin;
    const QAngle startAngles = m_angles;
    // Shadows never reach StepFree: they feel no gravity and aren't stopped at the ground plane.
    // The motion-enabled flag is consulted only for the other objects.
    if (m_isShadow) {
        StepShadow(dt);
    } else if (m_motionEnabled) {
        // The velocity from ComputeShadowControl is already the one that lands on the target, and
        // gravity on top would pull the object below it.
        StepFree(dt, m_followsShadowControl ? Vector() : gravity);
    }
    m_followsShadowControl = false;
    // An exact comparison with no tolerance, so even the slightest drift counts as movement and
    // keeps the object from being seen as still.
    return m_origin != startOrigin || !(m_angles == startAngles);
}

// Moves a free box by one step and stops it at the plane z = 0. Without a collide the box is a
// point at the origin.
void FakePhysicsObject::StepFree(float dt, const Vector& gravity) {
    const Vector mins = m_collide ? m_collide->mins : Vector();
    const Vector maxs = m_collide ? m_collide->maxs : Vector();
    float r[3][3];
    Vector low, high;
    RotationOf(m_angles, r);
    RotatedBoxOffsets(r, mins, maxs, &low, &high);
    // Noted before the move, because only a box that starts at or above the plane is caught by it.
    // One already reaching below keeps falling.
    const float lowestBefore = m_origin.z + low.z;

    // The velocity is updated first and the new value moves the object. From rest, with gravity
    // -600 and a step of 0.1, the velocity becomes -60 and the box drops 6 units in that same
    // step.
    m_velocity = m_velocity + gravity * dt;
    m_origin = m_origin + m_velocity * dt;
    // The angular velocity is ordered by world axis and the angles by pitch, yaw and roll, hence
    // the crossed components.
    m_angles.x += m_angularVelocity.y * dt;
    m_angles.y += m_angularVelocity.z * dt;
    m_angles.z += m_angularVelocity.x * dt;

    RotationOf(m_angles, r);
    RotatedBoxOffsets(r, mins, maxs, &low, &high);
    // Say the lowest corner is 16 below the origin and z goes from 17 to 11: the corner passes
    // from 1 to -5, so z is set to 16. A box at rest ends each step where it began, Step reports
    // no movement, and it can fall asleep.
    if (lowestBefore >= 0.0f && m_origin.z + low.z < 0.0f) {
        // -low.z + low.z is exactly 0: the box rests on the plane and the
        // next step finds it there again.
        m_origin.z = -low.z;
        m_velocity = Vector();
        m_angularVelocity = Vector();
    }
}

// Covers a share of the remaining way at each step, which works out as an even pace. With 40 units
// and 0.1 s to go, a step of 0.025 s takes a quarter, 10 units; the next takes a third of the 30
// left, again 10.
void FakePhysicsObject::StepShadow(float dt) {
    FakeShadowController& s = m_shadow;
    if (!s.hasTarget) return;
    // Once the time has run out every later step counts as arriving. A shadow held back by its
    // speed limit therefore keeps closing the gap at full speed until it gets there.
    const bool arrives = s.timeLeft <= dt;
    const float fraction = arrives ? 1.0f : dt / s.timeLeft;
    s.timeLeft = arrives ? 0.0f : s.timeLeft - dt;

    if (s.allowMotion) {
        const Vector start = m_origin;
        const Vector delta = s.targetPosition - m_origin;
        const Vector step = delta * fraction;
        const float length = std::sqrt(DotProduct(step, step));
        const float limit = s.maxSpeed * dt;
        // On arrival the target itself is stored, since adding the step to the origin could miss
        // it by a rounding error and leave the shadow creeping.
        if (length <= limit) {
            m_origin = arrives ? s.targetPosition : m_origin + step;
        } else if (limit > 0.0f) {
            m_origin = m_origin + step * (limit / length);
        }
        // Derived from the distance actually covered, so a shadow slowed by its limit reports its
        // real speed and one that has arrived reports zero on the next step.
        m_velocity = (m_origin - start) / dt;
    }
    if (s.allowRotation) {
        const QAngle start = m_angles;
        const float limit = s.maxAngularSpeed * dt;
        // Each angle turns the short way under its own limit. On arrival the target value is
        // stored as given: turning from 350 to 10 ends at 10, not at 370.
        for (int i = 0; i < 3; ++i) {
            const float turn = AngleDelta(m_angles[i], s.targetAngles[i]) * fraction;
            if (std::fabs(turn) <= limit) {
                m_angles[i] = arrives ? s.targetAngles[i] : m_angles[i] + turn;
            } else if (limit > 0.0f) {
                m_angles[i] += turn > 0.0f ? limit : -limit;
            }
        }
        // Pitch turns about y, yaw about z, roll about x.
        m_angularVelocity = Vector(AngleDelta(start.z, m_angles.z), AngleDelta(start.x, m_angles.x),
                                   AngleDelta(start.y, m_angles.y)) /
                            dt;
    }
}

// ---- Constraints, groups, fluids -----------------------------------------

void FakeFluidController::GetSurfacePlane(Vector* normal, float* distance) const {
    if (normal) *normal = params.surfaceNormal;
    if (distance) *distance = params.surfaceDistance;
}

// ---- Environment ---------------------------------------------------------

FakePhysicsEnvironment::FakePhysicsEnvironment() = default;
FakePhysicsEnvironment::~FakePhysicsEnvironment() = default;

// Shared by both create calls and by Restore. A null collide is refused and nothing is stored. The
// object is held by unique_ptr, so the returned pointer stays good while the list grows, until
// DestroyObject or the environment's end.
IPhysicsObject* FakePhysicsEnvironment::AddObject(const CPhysCollide* collide, int32_t surfaceIndex,
                                                  const Vector& origin, const QAngle& angles,
                                                  const PhysObjectParams* params, bool isStatic) {
    if (!collide) return nullptr;
    m_objects.push_back(
        std::make_unique<FakePhysicsObject>(collide, surfaceIndex, origin, angles, params, isStatic));
    // The back pointer lets the object ask for its contacts when a friction snapshot is made.
    m_objects.back()->SetEnvironment(this);
    Note(std::string(isStatic ? "CreateStaticObject " : "CreateObject ") + m_objects.back()->Name());
    return m_objects.back().get();
}

IPhysicsObject* FakePhysicsEnvironment::CreateObject(const CPhysCollide* collide, int32_t surfaceIndex,
                                                     const Vector& origin, const QAngle& angles,
                                                     PhysObjectParams* params) {
    return AddObject(collide, surfaceIndex, origin, angles, params, false);
}

IPhysicsObject* FakePhysicsEnvironment::CreateStaticObject(const CPhysCollide* collide, int32_t surfaceIndex,
                                                           const Vector& origin, const QAngle& angles,
                                                           PhysObjectParams* params) {
    return AddObject(collide, surfaceIndex, origin, angles, params, true);
}

IPhysicsFluidController* FakePhysicsEnvironment::CreateFluidController(IPhysicsObject* fluidObject,
                                                                       PhysFluidParams* params) {
    if (!fluidObject || !params) return nullptr;
    m_fluids.push_back(std::make_unique<FakeFluidController>(fluidObject, *params));
    return m_fluids.back().get();
}

// Both ends must exist, but the group may be null and is passed on unchecked. The constraint
// doesn't own its objects, so destroying one of them first leaves the constraint in the list.
IPhysicsConstraint* FakePhysicsEnvironment::CreateRagdollConstraint(IPhysicsObject* child,
                                                                    IPhysicsObject* parent,
                                                                    IPhysicsConstraintGroup* group,
                                                                    const PhysRagdollConstraint& constraint) {
    if (!child || !parent) return nullptr;
    m_constraints.push_back(std::make_unique<FakeConstraint>(child, parent, group, constraint));
    return m_constraints.back().get();
}

IPhysicsConstraintGroup* FakePhysicsEnvironment::CreateConstraintGroup(
    const PhysConstraintGroupParams& params) {
    m_groups.push_back(std::make_unique<FakeConstraintGroup>(params));
    return m_groups.back().get();
}

void FakePhysicsEnvironment::DestroyObject(IPhysicsObject* object) {
    if (!object) return;
    // After this line `object` points at freed memory. Everything below uses it only as an address
    // to compare, and new clean-up code must do the same.
    if (!EraseOwned(m_objects, object)) {
        ++m_rejectedDestroys;
        return;
    }
    // Counts destroyed objects that a constraint still named, not constraints: the break makes it
    // one per object, however many constraints held it.
    for (const auto& constraint : m_constraints) {
        if (constraint->child == object || constraint->parent == object) {
            ++m_destroyedUnderConstraint;
            break;
        }
    }
    // GetActiveObjects may be called before the next Simulate rebuilds the list, and must not hand
    // out the freed object.
    m_active.erase(std::remove(m_active.begin(), m_active.end(), object), m_active.end());
    for (const auto& controller : m_controllers) controller->DetachObject(object);
    // A destroyed object's contacts end silently, and queued events lose it.
    auto involves = [object](const Contact& c) { return c.a == object || c.b == object; };
    m_contacts.erase(std::remove_if(m_contacts.begin(), m_contacts.end(), involves), m_contacts.end());
    m_queued.erase(std::remove_if(m_queued.begin(), m_queued.end(),
                                  [object](const QueuedEvent& e) {
                                      // Collision events carry their objects inside the event data
                                      // and leave objectA and objectB null, so both places have to
                                      // be checked.
                                      return e.objectA == object || e.objectB == object ||
                                             e.collision.objects[0] == object ||
                                             e.collision.objects[1] == object;
                                  }),
                   m_queued.end());
}

// A null pointer is ignored without counting. A pointer that isn't in the list, such as a second
// destroy of the same constraint, raises the rejected count.
void FakePhysicsEnvironment::DestroyConstraint(IPhysicsConstraint* constraint) {
    if (constraint && !EraseOwned(m_constraints, constraint)) ++m_rejectedDestroys;
}

void FakePhysicsEnvironment::DestroyConstraintGroup(IPhysicsConstraintGroup* group) {
    if (group && !EraseOwned(m_groups, group)) ++m_rejectedDestroys;
}

// An object is listed once however often it is attached; a second entry would run the handler on
// it twice per step and double its acceleration.
void FakeMotionController::AttachObject(IPhysicsObject* object) {
    if (object && std::find(objects.begin(), objects.end(), object) == objects.end()) objects.push_back(object);
}

void FakeMotionController::DetachObject(IPhysicsObject* object) {
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}

// Asks the handler for accelerations and turns them into velocity changes over the step: a linear
// 100 with dt 0.05 adds 5 units/s. A return of 0 means nothing is applied.
void FakeMotionController::Run(float dt) {
    if (!handler) return;
    // A copy: the handler may detach objects while it runs.
    const std::vector<IPhysicsObject*> attached = objects;
    for (IPhysicsObject* object : attached) {
        Vector linear, angular;
        ++handlerCalls;
        if (handler->Simulate(this, object, dt, linear, angular) == 0) continue;
        const Vector addLinear = linear * dt;
        const Vector addAngular = angular * dt;
        // A zero change is not passed on, because AddVelocity wakes the object and restarts its
        // still count, and an idle controller would keep it awake for good.
        if (addLinear != Vector() || addAngular != Vector()) object->AddVelocity(&addLinear, &addAngular);
    }
}

// A null handler is accepted: the controller then exists and can hold objects, but Run returns at
// once.
IPhysicsMotionController* FakePhysicsEnvironment::CreateMotionController(IMotionEvent* handler) {
    m_controllers.push_back(std::make_unique<FakeMotionController>());
    m_controllers.back()->handler = handler;
    return m_controllers.back().get();
}

void FakePhysicsEnvironment::DestroyMotionController(IPhysicsMotionController* controller) {
    if (controller && !EraseOwned(m_controllers, controller)) ++m_rejectedDestroys;
}

// `reference` takes the place the child has in a ragdoll constraint and `attached` that of the
// parent, so DestroyObject finds either end by the same two members.
IPhysicsConstraint* FakePhysicsEnvironment::CreateBallsocketConstraint(IPhysicsObject* reference,
                                                                       IPhysicsObject* attached,
                                                                       IPhysicsConstraintGroup* group,
                                                                       const PhysBallsocketConstraint& ballsocket) {
    if (!reference || !attached) return nullptr;
    m_constraints.push_back(std::make_unique<FakeConstraint>(reference, attached, group, ballsocket));
    return m_constraints.back().get();
}

void FakePhysicsEnvironment::Simulate(float deltaTime) {
    ++m_simulateCalls;
    m_lastSimulateTime = deltaTime;
    // A negative, infinite or NaN time becomes 0. Nothing moves then, but contacts are still
    // looked for and queued events still go out, so a zero step can be used to flush them.
    const float dt = (deltaTime > 0.0f && std::isfinite(deltaTime)) ? deltaTime : 0.0f;
    // Controllers run before the objects step, so the velocity they add already counts in this
    // step and objects they wake take part in it.
    if (dt > 0.0f) {
        // By index: a handler may create or destroy controllers.
        for (size_t i = 0; i < m_controllers.size(); ++i) m_controllers[i]->Run(dt);
    }
    m_active.clear();
    for (const auto& object : m_objects) {
        const bool awake = !object->IsStatic() && !object->IsAsleep();
        const bool moved = object->Step(dt, m_gravity);
        if (moved) m_active.push_back(object.get());
        // Objects that slept through the step and steps of no length are left out of the still
        // count.
        if (!awake || !(dt > 0.0f)) continue;
        object->NoteStep(moved);
        // A limit of 0 turns falling asleep off, and objects then stay awake however long they
        // rest.
        if (m_sleepAfterStillSteps > 0 && object->StillSteps() >= m_sleepAfterStillSteps) object->Sleep();
    }
    // Contacts are sought only after every object has moved, so they describe the end of the step.
    // The hook comes last and sees the step complete, with its events delivered.
    FindContacts();
    DeliverQueued();
    if (m_stepHook) m_stepHook(*this);
}

// Compares the world bounds of every pair of colliding objects, then reports what changed against
// the step before. Being axis-aligned, the bounds of turned boxes can touch before the boxes do.
void FakePhysicsEnvironment::FindContacts() {
    m_previousContacts.swap(m_contacts);
    m_contacts.clear();
    const size_t count = m_objects.size();
    for (size_t i = 0; i < count; ++i) {
        FakePhysicsObject* a = m_objects[i].get();
        if (!a->Params().enableCollisions) continue;
        Vector aMins, aMaxs;
        a->WorldBounds(&aMins, &aMaxs);
        // Starting at i + 1 visits each pair once, with the earlier object as `a`. Since removals
        // keep the list's order, a lasting pair looks the same in every step.
        for (size_t j = i + 1; j < count; ++j) {
            FakePhysicsObject* b = m_objects[j].get();
            if (!b->Params().enableCollisions || (a->IsStatic() && b->IsStatic())) continue;
            Vector bMins, bMaxs;
            b->WorldBounds(&bMins, &bMaxs);
            int axis = -1;
            float leastOverlap = 0.0f;
            for (int k = 0; k < 3 && axis != -2; ++k) {
                // If a spans 0 to 10 and b spans 8 to 20 the overlap is 10 - 8 = 2. Bounds that
                // just meet give 0 and count as a contact, so a box resting exactly on another
                // stays in touch.
                const float overlap = std::min(aMaxs[k], bMaxs[k]) - std::max(aMins[k], bMins[k]);
                if (overlap < 0.0f) {
                    axis = -2;  // apart on this axis
                } else if (axis == -1 || overlap < leastOverlap) {
                    // The axis of least overlap is taken as the one the boxes met along. For equal
                    // overlaps the earlier axis wins. An `axis` of -1 means none has been examined
                    // yet.
                    axis = k;
                    leastOverlap = overlap;
                }
            }
            if (axis < 0) continue;
            // The solver is asked only about pairs whose bounds overlap. A refusal drops the pair,
            // so turning one down that was in contact reports the end of its touch.
            if (m_solver) {
                ++m_solverQueries;
                if (!m_solver->AllowCollision(a, b, a->GetGameData(), b->GetGameData())) continue;
            }
            Vector normal;
            // Sums of the two sides, twice the real centres; halving both would not change the
            // comparison.
            const float aCentre = aMins[axis] + aMaxs[axis], bCentre = bMins[axis] + bMaxs[axis];
            // The normal points from a towards b, and ContactsOf depends on that direction. Equal
            // centres give +1.
            normal[axis] = bCentre >= aCentre ? 1.0f : -1.0f;
            m_contacts.push_back(Contact{a, b, normal});
        }
    }
    // Compares a and b in place without trying them swapped, which is enough given the fixed order
    // within a pair.
    auto has = [](const std::vector<Contact>& list, const Contact& c) {
        return std::any_of(list.begin(), list.end(),
                           [&](const Contact& o) { return o.a == c.a && o.b == c.b; });
    };
    // The contact list is up to date even without a handler. One installed later hears only of
    // touches that begin after that, not of those already under way.
    if (!m_handler) return;
    // Ends first: a pair cannot both begin and end in one step.
    for (const Contact& c : m_previousContacts) {
        if (!has(m_contacts, c)) m_handler->OnEndTouch(c.a, c.b, nullptr);
    }
    for (const Contact& c : m_contacts) {
        if (!has(m_previousContacts, c)) m_handler->OnStartTouch(c.a, c.b, nullptr);
    }
}

void FakePhysicsEnvironment::DeliverQueued() {
    // Delivering may queue more; those wait for the next step.
    std::vector<QueuedEvent> events;
    events.swap(m_queued);
    // The queue has been emptied by now, so events that come due while no handler is installed are
    // dropped rather than saved up.
    if (!m_handler) return;
    for (QueuedEvent& e : events) {
        switch (e.kind) {
            case QueuedEvent::kCollision:
                m_handler->OnPostCollision(&e.collision);
                break;
            case QueuedEvent::kFriction: {
                // Built on the stack for this one call, so the handler must not keep the pointer
                // after it returns.
                FakeCollisionData contact(e.contactPoint);
                m_handler->OnFriction(e.objectA, e.energy, e.surfaceProps, e.surfacePropsHit, &contact);
                break;
            }
            case QueuedEvent::kFluidStart:
                m_handler->OnFluidStartTouch(e.objectA, e.fluid);
                break;
            case QueuedEvent::kTouchStart:
                m_handler->OnStartTouch(e.objectA, e.objectB, nullptr);
                break;
            case QueuedEvent::kTouchEnd:
                m_handler->OnEndTouch(e.objectA, e.objectB, nullptr);
                break;
        }
    }
}

// The event is stored by value and waits for the next Simulate, so the caller's struct may go
// away. The objects it names must live until then; destroying one through the environment removes
// the event.
void FakePhysicsEnvironment::QueueCollision(const PhysCollisionEventData& event) {
    QueuedEvent e{};
    e.kind = QueuedEvent::kCollision;
    e.collision = event;
    m_queued.push_back(e);
}

// Keeps the bare contact point, and the collision data the handler receives is made from it at
// delivery.
void FakePhysicsEnvironment::QueueFriction(IPhysicsObject* object, float energy, int32_t surfaceProps,
                                           int32_t surfacePropsHit, const Vector& contactPoint) {
    QueuedEvent e{};
    e.contactPoint = contactPoint;
    e.kind = QueuedEvent::kFriction;
    e.objectA = object;
    e.energy = energy;
    e.surfaceProps = surfaceProps;
    e.surfacePropsHit = surfacePropsHit;
    m_queued.push_back(e);
}

void FakePhysicsEnvironment::QueueFluidStartTouch(IPhysicsObject* object, IPhysicsFluidController* fluid) {
    QueuedEvent e{};
    e.kind = QueuedEvent::kFluidStart;
    e.objectA = object;
    e.fluid = fluid;
    m_queued.push_back(e);
}

// Sends a touch event to the handler without changing the contact list, so a queued start is not
// followed by an end from FindContacts.
void FakePhysicsEnvironment::QueueTouch(IPhysicsObject* objectA, IPhysicsObject* objectB, bool start) {
    QueuedEvent e{};
    e.kind = start ? QueuedEvent::kTouchStart : QueuedEvent::kTouchEnd;
    e.objectA = objectA;
    e.objectB = objectB;
    m_queued.push_back(e);
}

// Gives an object's contacts from its own side. If a lies below b the stored normal is (0, 0, 1):
// a gets b with that normal, and b gets a with (0, 0, -1), so it points towards the partner either
// way.
std::vector<FakeFrictionSnapshot::Contact> FakePhysicsEnvironment::ContactsOf(
    const IPhysicsObject* object) const {
    std::vector<FakeFrictionSnapshot::Contact> out;
    for (const Contact& c : m_contacts) {
        if (c.a == object) out.push_back({c.b, c.normal});
        if (c.b == object) out.push_back({c.a, c.normal * -1.0f});
    }
    return out;
}

// No size is passed, so the array must have room for every object that moved in the last Simulate.
void FakePhysicsEnvironment::GetActiveObjects(IPhysicsObject** out) const {
    if (!out) return;
    std::copy(m_active.begin(), m_active.end(), out);
}

namespace {

// What a saved object of the host keeps: one description serves the save
// and the restore.
struct SavedObjectState {
    // The description reaches these members by offset, so a member's type has to agree with the
    // field type listed for it there. That is why the angles are a Vector and not a QAngle.
    Vector origin;
    Vector angles;           // pitch, yaw, roll
    Vector velocity;         // units/s
    Vector angularVelocity;  // degrees/s
    // These defaults also serve a restore that has no reader: mass 1, awake.
    float mass = 1.0f;
    bool asleep = false;
};

// Both tables are function statics, built on the first call and kept for the program's life, so
// the returned pointer stays valid.
datadesc_t* SavedObjectStateDescription() {
    static fielddesc_t s_fields[] = {
        {},
        DataDesc_Field(FIELD_VECTOR, "origin", offsetof(SavedObjectState, origin), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "angles", offsetof(SavedObjectState, angles), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "velocity", offsetof(SavedObjectState, velocity), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "angularVelocity", offsetof(SavedObjectState, angularVelocity), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "mass", offsetof(SavedObjectState, mass), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_BOOLEAN, "asleep", offsetof(SavedObjectState, asleep), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_desc = DataDesc_Make(s_fields, "FakePhysicsObject");
    return &s_desc;
}

}  // namespace

bool FakePhysicsEnvironment::Save(const PhysSaveParams& params) {
    m_savedTypes.push_back(params.type);
    m_savedObjects.push_back(params.object);
    // Types other than 1 and calls without a writer are recorded and succeed with nothing written.
    // Only an object that isn't in this environment makes the save fail.
    if (params.type != 1 || !params.save) return true;
    // The saved pointer is looked up by address before use, so a pointer from elsewhere is never
    // followed.
    auto owned = std::find_if(m_objects.begin(), m_objects.end(),
                              [&](const auto& o) { return o.get() == params.object; });
    if (owned == m_objects.end()) return false;
    const FakePhysicsObject& object = **owned;
    SavedObjectState state;
    QAngle angles;
    object.GetPosition(&state.origin, &angles);
    state.angles = Vector(angles.x, angles.y, angles.z);
    object.GetVelocity(&state.velocity, &state.angularVelocity);
    state.mass = object.GetMass();
    state.asleep = object.IsAsleep();
    params.save->WriteWholeObject(&state, SavedObjectStateDescription());
    return true;
}

// Each call is recorded before it is judged, so failed ones show up too. On failure the
// destination is left untouched.
bool FakePhysicsEnvironment::Restore(const PhysRestoreParams& params) {
    m_restoredTypes.push_back(params.type);
    m_restoreParams.push_back(params);
    if (!params.destination) return false;
    // A restored controller has neither handler nor objects, and its Run does nothing until a
    // handler is set.
    if (params.type == 8) {
        m_controllers.push_back(std::make_unique<FakeMotionController>());
        *params.destination = static_cast<IPhysicsMotionController*>(m_controllers.back().get());
        return true;
    }
    if (params.type != 1) return false;

    SavedObjectState state;
    // Without a reader the state keeps its defaults and the object is still created.
    if (params.restore) params.restore->ReadWholeObject(&state, SavedObjectStateDescription());
    const CPhysCollide* collide = params.collide;
    // A sphere is stood in for by the cube around it: a radius of 16 gives a box from -16 to 16 on
    // each axis.
    if (!collide && params.sphereRadius > 0.0f) {
        auto box = std::make_unique<CPhysCollide>();
        const float r = params.sphereRadius;
        box->mins = Vector(-r, -r, -r);
        box->maxs = Vector(r, r, r);
        collide = box.get();
        // Objects hold their collide by raw pointer, so the environment keeps the box alive in its
        // own list.
        m_sphereCollides.push_back(std::move(box));
    }
    if (!collide) return false;
    PhysObjectParams objectParams{};
    objectParams.mass = state.mass;
    objectParams.inertia = 1.0f;
    objectParams.name = params.modelName;
    objectParams.gameData = params.gameData;
    objectParams.enableCollisions = true;
    IPhysicsObject* object =
        AddObject(collide, -1, state.origin, QAngle(state.angles.x, state.angles.y, state.angles.z),
                  &objectParams, false);
    auto* fake = static_cast<FakePhysicsObject*>(object);
    // Reached without a given collide only when the radius was positive, so the radius is noted
    // just for objects built from one.
    if (!params.collide) fake->SetSphereRadius(params.sphereRadius);
    // The velocity has to be set before the object is put to sleep, because SetVelocity wakes it.
    fake->SetVelocity(&state.velocity, &state.angularVelocity);
    if (state.asleep) fake->Sleep();
    *params.destination = object;
    return true;
}

// ---- Physics interface ---------------------------------------------------

FakeCollisionSet::FakeCollisionSet(int32_t modelIndex, int32_t maxElements)
    : m_modelIndex(modelIndex), m_maxElements(std::clamp(maxElements, 0, 1024)) {
    // Each row is rounded up to whole 32-bit words: 33 elements need 2 words per row and 66 in
    // all. The clamp to 1024 bounds the table at 32768 words, and a negative size gives an empty
    // set that turns every index away.
    m_wordsPerRow = (static_cast<size_t>(m_maxElements) + 31) / 32;
    m_bits.assign(m_wordsPerRow * static_cast<size_t>(m_maxElements), 0u);
}

// Writes the pair in both directions, so ShouldCollide needs to look up only one. An index out of
// range is counted and changes nothing.
void FakeCollisionSet::Set(int32_t a, int32_t b, bool on) {
    if (a < 0 || b < 0 || a >= m_maxElements || b >= m_maxElements) {
        ++m_rejected;
        return;
    }
    auto set = [&](int32_t row, int32_t column) {
        uint32_t& word = m_bits[static_cast<size_t>(row) * m_wordsPerRow + static_cast<size_t>(column) / 32];
        // Column 37 lies in word 1 of its row, at bit 5.
        const uint32_t bit = 1u << (column % 32);
        word = on ? (word | bit) : (word & ~bit);
    };
    set(a, b);
    set(b, a);
}

// An index out of range answers false, and unlike in Set it is not counted.
bool FakeCollisionSet::ShouldCollide(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= m_maxElements || b >= m_maxElements) return false;
    const uint32_t word = m_bits[static_cast<size_t>(a) * m_wordsPerRow + static_cast<size_t>(b) / 32];
    return (word >> (b % 32)) & 1u;
}

// Pairs are kept with the lower address first, so the order of the arguments doesn't matter.
// std::less is used because it orders unrelated pointers, which a plain < does not promise.
bool FakeObjectPairHash::IsObjectPairInHash(void* objectA, void* objectB) {
    return m_pairs.count(std::minmax(objectA, objectB, std::less<void*>())) != 0;
}

void FakeObjectPairHash::RemoveAllPairsForObject(void* object) {
    for (auto it = m_pairs.begin(); it != m_pairs.end();) {
        if (it->first == object || it->second == object) {
            // erase returns the next entry, so the iterator moves on only when nothing was
            // removed.
            it = m_pairs.erase(it);
        } else {
            ++it;
        }
    }
}

void FakeObjectPairHash::AddObjectPair(void* objectA, void* objectB) {
    m_pairs.insert(std::minmax(objectA, objectB, std::less<void*>()));
}

// Looks through all pairs, since the object may be on either side. A pair of an object with itself
// counts once.
int32_t FakeObjectPairHash::GetPairCountForObject(void* object) {
    int32_t count = 0;
    for (const auto& pair : m_pairs) count += pair.first == object || pair.second == object ? 1 : 0;
    return count;
}

// Fills `partners` up to maxCount and returns how many were written; a result equal to maxCount
// may mean more were left out. A maxCount of 0 or less writes nothing.
int32_t FakeObjectPairHash::GetPairListForObject(void* object, int32_t maxCount, void** partners) {
    int32_t written = 0;
    for (const auto& pair : m_pairs) {
        if (written >= maxCount) break;
        if (pair.first == object)
            partners[written++] = pair.second;
        else if (pair.second == object)
            partners[written++] = pair.first;
    }
    return written;
}

FakePhysics::FakePhysics() = default;
FakePhysics::~FakePhysics() = default;

IPhysicsEnvironment* FakePhysics::CreateEnvironment() {
    ++m_environmentsCreated;
    m_log.emplace_back("CreateEnvironment");
    m_environments.push_back(std::make_unique<FakePhysicsEnvironment>());
    // The environment writes to the same log, so its entries appear in order among those of the
    // interface.
    m_environments.back()->AttachLog(&m_log);
    return m_environments.back().get();
}

// The call is logged even for a null or unknown environment; only an unknown one counts as
// rejected.
void FakePhysics::DestroyEnvironment(IPhysicsEnvironment* environment) {
    m_log.emplace_back("DestroyEnvironment");
    if (environment && !EraseOwned(m_environments, environment)) ++m_rejectedDestroys;
}

IPhysicsObjectPairHash* FakePhysics::CreateObjectPairHash() {
    ++m_pairHashesCreated;
    m_log.emplace_back("CreateObjectPairHash");
    m_pairHashes.push_back(std::make_unique<FakeObjectPairHash>());
    return m_pairHashes.back().get();
}

void FakePhysics::DestroyObjectPairHash(IPhysicsObjectPairHash* hash) {
    m_log.emplace_back("DestroyObjectPairHash");
    if (hash && !EraseOwned(m_pairHashes, hash)) ++m_rejectedDestroys;
}

// There is one set per model index. Asking again returns the existing set with its bits, and the
// new maxElements is ignored.
IPhysicsCollisionSet* FakePhysics::CreateCollisionSet(int32_t modelIndex, int32_t maxElements) {
    if (IPhysicsCollisionSet* existing = FindCollisionSet(modelIndex)) return existing;
    m_collisionSets.push_back(std::make_unique<FakeCollisionSet>(modelIndex, maxElements));
    return m_collisionSets.back().get();
}

IPhysicsCollisionSet* FakePhysics::FindCollisionSet(int32_t modelIndex) {
    for (const auto& set : m_collisionSets) {
        if (set->ModelIndex() == modelIndex) return set.get();
    }
    return nullptr;
}

// Frees all the sets, so pointers handed out earlier become invalid, and the next create for an
// index starts with an empty set.
void FakePhysics::DestroyAllCollisionSets() {
    ++m_collisionSetClears;
    m_log.emplace_back("DestroyAllCollisionSets");
    m_collisionSets.clear();
}

// The newest environment still alive; after it is destroyed the one created before it takes its
// place.
FakePhysicsEnvironment* FakePhysics::Environment() const {
    return m_environments.empty() ? nullptr : m_environments.back().get();
}

FakeObjectPairHash* FakePhysics::PairHash() const {
    return m_pairHashes.empty() ? nullptr : m_pairHashes.back().get();
}

// ---- Collision interface -------------------------------------------------

FakePhysicsCollision::FakePhysicsCollision() = default;
FakePhysicsCollision::~FakePhysicsCollision() = default;

// Returns the corner lying furthest along `direction`. Only comparisons are made, so the direction
// need not be unit length. On a tie the corner with the lower number is kept.
Vector FakePhysicsCollision::CollideGetExtent(const CPhysCollide* collide, const Vector& origin,
                                              const QAngle& angles, const Vector& direction) {
    if (!collide) return origin;
    float r[3][3];
    RotationOf(angles, r);
    Vector best;
    float bestDot = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of `corner` picks a side on one axis: 5, binary 101, is maxs.x, mins.y, maxs.z.
        const Vector local((corner & 1) ? collide->maxs.x : collide->mins.x,
                           (corner & 2) ? collide->maxs.y : collide->mins.y,
                           (corner & 4) ? collide->maxs.z : collide->mins.z);
        const Vector world = origin + Rotate(r, local);
        const float d = DotProduct(world, direction);
        // The first corner is taken whatever its value, because every dot product may be negative
        // and would lose against the initial 0.
        if (corner == 0 || d > bestDot) {
            best = world;
            bestDot = d;
        }
    }
    return best;
}

void FakePhysicsCollision::CollideGetAABB(Vector* mins, Vector* maxs, const CPhysCollide* collide,
                                          const Vector& origin, const QAngle& angles) {
    if (!collide) {
        if (mins) *mins = origin;
        if (maxs) *maxs = origin;
        return;
    }
    BoxWorldBounds(collide->mins, collide->maxs, origin, angles, mins, maxs);
}

// The box goes into this class's list, which owns it, and the caller gets a plain pointer.
CPhysCollide* FakePhysicsCollision::BBoxToCollide(const Vector& mins, const Vector& maxs) {
    auto box = std::make_unique<CPhysCollide>();
    box->mins = mins;
    box->maxs = maxs;
    m_collides.push_back(std::move(box));
    return m_collides.back().get();
}

IPhysicsKeyParser* FakePhysicsCollision::CreateKeyParser(const char* keyValues) {
    ++m_parsersCreated;
    m_parsers.push_back(std::make_unique<FakeKeyParser>(keyValues));
    return m_parsers.back().get();
}

void FakePhysicsCollision::DestroyKeyParser(IPhysicsKeyParser* parser) {
    if (parser && !EraseOwned(m_parsers, parser)) ++m_rejectedDestroys;
}

// Sweeps a box against a turned box. The ray is brought into the model's axes and the model is
// grown by the ray's half size, so what remains is a point moving through an axis-aligned box.
void FakePhysicsCollision::TraceBox(const RaySweep& ray, const CPhysCollide* collide, const Vector& origin,
                                    const QAngle& angles, TraceResult* trace) {
    ++m_traceCalls;
    if (!trace) return;
    *trace = TraceResult();
    // The reported positions include startOffset, while the sweep below works from ray.start, the
    // centre of the moving box. A miss leaves endpos at the full length of the sweep.
    trace->startpos = ray.start + ray.startOffset;
    trace->endpos = trace->startpos + ray.delta;
    if (!collide) return;

    float r[3][3];
    RotationOf(angles, r);
    const Vector start = InverseRotate(r, ray.start - origin);
    const Vector delta = InverseRotate(r, ray.delta);
    Vector lo = collide->mins, hi = collide->maxs;
    for (int i = 0; i < 3; ++i) {
        // The ray box's half size seen along the model's axis i.
        const float grow = std::fabs(r[0][i]) * ray.extents.x + std::fabs(r[1][i]) * ray.extents.y +
                           std::fabs(r[2][i]) * ray.extents.z;
        // For a model yawed by 45 degrees and extents of 16, x and y each grow by about 22.6, the
        // reach of the ray's box along the turned axis.
        lo[i] -= grow;
        hi[i] += grow;
    }

    // `enter` collects the latest entry over the three slabs and `leave` the earliest exit. The -1
    // lies before the start, so an entry behind the start can still be told from a real hit.
    float enter = -1.0f, leave = 1.0f;
    int enterAxis = -1;
    bool startInside = true, endInside = true;
    for (int i = 0; i < 3; ++i) {
        const float s = start[i], e = start[i] + delta[i];
        if (s < lo[i] || s > hi[i]) startInside = false;
        if (e < lo[i] || e > hi[i]) endInside = false;
        if (delta[i] == 0.0f) {
            if (s < lo[i] || s > hi[i]) return;  // parallel and outside the slab
            continue;
        }
        // With a slab from 10 to 20, a start at 0 and a delta of 40, t0 is 0.25 and t1 is 0.5.
        // Moving the other way gives them in reverse, hence the swap.
        float t0 = (lo[i] - s) / delta[i], t1 = (hi[i] - s) / delta[i];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) {
            enter = t0;
            enterAxis = i;
        }
        leave = std::min(leave, t1);
    }
    // Starting inside is no hit with a plane: the fraction is 0 and the end is the start. From 15
    // in a slab from 10 to 20 with a delta of 20 the box gets out at 0.25, which goes into
    // fractionleftsolid.
    if (startInside) {
        trace->startsolid = 1;
        trace->allsolid = endInside ? 1 : 0;
        trace->fraction = 0.0f;
        trace->fractionleftsolid = endInside ? 1.0f : std::max(leave, 0.0f);
        trace->endpos = trace->startpos;
        trace->contents = 1;
        return;
    }
    // A miss: no slab was entered, the box lies behind the start, one slab was left before another
    // was entered, or the entry is past the end of the sweep.
    if (enterAxis < 0 || enter < 0.0f || enter > leave || enter > 1.0f) return;
    Vector localNormal;
    // The face that was hit looks back against the motion, so a move along +x gives a normal of
    // -x, which is then turned into world axes.
    localNormal[enterAxis] = delta[enterAxis] > 0.0f ? -1.0f : 1.0f;
    trace->fraction = enter;
    trace->endpos = trace->startpos + ray.delta * enter;
    trace->planeNormal = Rotate(r, localNormal);
    trace->planeDist = DotProduct(trace->planeNormal, ray.start + ray.delta * enter);
    trace->contents = 1;
}

// ---- Surface properties --------------------------------------------------

FakePhysicsSurfaceProps::FakePhysicsSurfaceProps() {
    // Index 0 is filled from the start, so a surface named "default" exists before any text is
    // parsed.
    PhysSurfaceRecord concrete{};
    concrete.friction = 0.8f;
    concrete.gameMaterial = 'C';
    AddSurface("default", concrete);
    // String 0 is empty, which lets an index of 0 stand for no string at all; SetStepSounds uses
    // it that way.
    m_strings.emplace_back();
}

// Every call is recorded, with nulls kept as empty strings, but null text is not parsed. The
// result is the number of surfaces in the whole table, not how many this text added.
int32_t FakePhysicsSurfaceProps::ParseSurfaceData(const char* fileName, const char* text) {
    m_parsedFiles.emplace_back(fileName ? fileName : "", text ? text : "");
    if (text) ParseSurfaceText(*this, fileName ? fileName : "", text);
    return static_cast<int32_t>(m_records.size());
}

// The first match wins, so a name added a second time still resolves to the earlier surface. A
// null or unknown name gives -1, which the lookups by index answer with null.
int32_t FakePhysicsSurfaceProps::GetSurfaceIndex(const char* surfacePropName) {
    if (!surfacePropName) return -1;
    for (size_t i = 0; i < m_names.size(); ++i) {
        if (SameName(m_names[i], surfacePropName)) return static_cast<int32_t>(i);
    }
    return -1;
}

// The record is the live one, not a copy: a change made through the pointer shows in the next
// GetSurfaceMoveRecord.
PhysSurfaceRecord* FakePhysicsSurfaceProps::GetSurfaceData(int32_t surfaceIndex) {
    if (surfaceIndex < 0 || static_cast<size_t>(surfaceIndex) >= m_records.size()) return nullptr;
    return &m_records[static_cast<size_t>(surfaceIndex)];
}

const char* FakePhysicsSurfaceProps::GetPropName(int32_t surfaceIndex) {
    if (surfaceIndex < 0 || static_cast<size_t>(surfaceIndex) >= m_names.size()) return nullptr;
    return m_names[static_cast<size_t>(surfaceIndex)].c_str();
}

const char* FakePhysicsSurfaceProps::GetString(uint16_t stringTableIndex) {
    if (stringTableIndex >= m_strings.size()) return nullptr;
    return m_strings[stringTableIndex].c_str();
}

// A rejected call leaves the previous table in place. A size of 0 with a valid pointer is accepted
// and empties it.
void FakePhysicsSurfaceProps::SetWorldMaterialIndexTable(const uint8_t* table, int32_t size) {
    if (!table || size < 0 || size > kMaxMaterialTableBytes) {
        ++m_rejected;
        return;
    }
    ++m_materialTableCalls;
    m_materialTable.assign(table, table + size);
}

// Names, records, factors and move records are parallel lists under one index, so each must grow
// by one entry here or later lookups would mix up surfaces.
int32_t FakePhysicsSurfaceProps::AddSurface(const std::string& name, const PhysSurfaceRecord& record,
                                            const SurfaceMoveFactors& factors) {
    m_names.push_back(name);
    m_records.push_back(record);
    // The scrape's script handle is the module's to keep: unresolved until
    // the sound emitter writes it on first use.
    m_records.back().scrapeSoundHandle = -1;
    m_records.back().bulletImpactSoundHandle = -1;
    m_factors.push_back(factors);
    m_moveRecords.emplace_back();
    return static_cast<int32_t>(m_records.size() - 1);
}

// Refilled from the record and the factors on each call, so later changes to either are picked up.
// Every surface has its own slot, and asking about one doesn't overwrite another's answer.
const PhysSurfaceMoveRecord* FakePhysicsSurfaceProps::GetSurfaceMoveRecord(int32_t surfaceIndex) {
    if (surfaceIndex < 0 || static_cast<size_t>(surfaceIndex) >= m_records.size()) return nullptr;
    const size_t i = static_cast<size_t>(surfaceIndex);
    PhysSurfaceMoveRecord& move = m_moveRecords[i];
    move.friction = m_records[i].friction;
    move.gameMaterial = m_records[i].gameMaterial;
    move.maxSpeedFactor = m_factors[i].maxSpeedFactor;
    move.jumpFactor = m_factors[i].jumpFactor;
    move.climbable = m_factors[i].climbable;
    move.stepLeft = m_factors[i].stepLeft;
    move.stepRight = m_factors[i].stepRight;
    return &move;
}

// Adds four surfaces in a row and returns the index of the first. On a table holding only
// "default", concrete gets 1, ice 2, mud 3 and ladder 4.
int32_t FakePhysicsSurfaceProps::AddMovementSurfaces() {
    struct Entry {
        const char* name;
        float friction;
        uint16_t material;
        SurfaceMoveFactors factors;
    };
    const Entry table[] = {
        {"concrete", 0.8f, 'C', {}},
        {"ice", 0.1f, 'I', {}},
        {"mud", 0.8f, 'D', {0.5f, 0.5f, false}},
        {"ladder", 0.8f, 'W', {1.0f, 1.0f, true}},
    };
    int32_t first = -1;
    for (const Entry& entry : table) {
        PhysSurfaceRecord record{};
        record.friction = entry.friction;
        record.gameMaterial = entry.material;
        const int32_t index = AddSurface(entry.name, record, entry.factors);
        if (first < 0) first = index;
    }
    return first;
}

// An empty name sets the index to 0, the empty string. Each call appends its names anew, and the
// strings set earlier stay in the table.
bool FakePhysicsSurfaceProps::SetStepSounds(int32_t surfaceIndex, const std::string& left,
                                            const std::string& right) {
    if (surfaceIndex < 0 || static_cast<size_t>(surfaceIndex) >= m_factors.size()) return false;
    SurfaceMoveFactors& factors = m_factors[static_cast<size_t>(surfaceIndex)];
    factors.stepLeft = left.empty() ? 0 : AddString(left);
    factors.stepRight = right.empty() ? 0 : AddString(right);
    return true;
}

// Equal texts are not merged, so every call gets a new index. The index has 16 bits, which covers
// a table of up to 65536 strings.
uint16_t FakePhysicsSurfaceProps::AddString(const std::string& text) {
    m_strings.push_back(text);
    return static_cast<uint16_t>(m_strings.size() - 1);
}

}  // namespace host
