// The engine's physics module as the host runs it. Objects are boxes that
// really move, by rules kept simple enough that a test can work out where a
// box ends up:
// - Simulate(dt) advances every awake object that is neither static nor
//   frozen in one explicit-Euler step of dt (velocity += gravity * dt, then
//   origin += velocity * dt); there is no sub-stepping, damping or friction.
// - Angular velocity is degrees/s about the world axes x (roll), y (pitch)
//   and z (yaw); each angle simply advances at its rate.
// - The ground is the plane z = 0: a box whose lowest point was on or above
//   it before a step and would end below it lands instead: it is lifted so
//   that its lowest point lies on the plane and loses all its velocity. A
//   box already below the plane falls on.
// - A shadow-controlled object ignores gravity and the ground and moves to
//   its shadow target (below).
// - The objects whose pose changed during the last step are the active
//   objects, in creation order.
// - Sleep after stillness, when a test or the session asks for it
//   (SetSleepAfterStillSteps): an awake object whose pose a number of
//   steps in a row left unchanged falls asleep.
// - Contacts: after the objects moved, two objects whose world boxes overlap
//   or touch are in contact when both have collisions enabled, they are not
//   both static, and the collision solver (when one is set) allows it; the
//   solver is asked for every such pair on every step. Contacts only report:
//   they push nothing apart. A contact that begins sends a start touch, one
//   that ends (or is no longer allowed) an end touch, in object creation
//   order, inside Simulate. Then the events a test queued are delivered in
//   the order queued, then the step hook runs.
// - A friction snapshot walks the object's contacts of the last step; the
//   normal points from the object toward its partner, along the world axis
//   on which their boxes overlap least.
// Collision models are boxes. Surface properties, collision sets (a bit
// matrix per model), pair hashes, constraints, constraint groups and fluids
// keep what they are given so that tests can read it back; none of them
// simulates anything.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics.h"

// The host's collision model: a box in the model's own frame.
class CPhysCollide {
public:
    Vector mins;
    Vector maxs;
    int32_t index = 0;  // within its model's collision data
};

// Placeholder slots of the module's tables: present, never called.
#define QM_HOST_RESERVED(n) \
    void Reserved##n() override {}

namespace host {

// The world box of the box [mins, maxs] placed at origin and angles: the
// bounds of its eight rotated corners.
void BoxWorldBounds(const Vector& mins, const Vector& maxs, const Vector& origin, const QAngle& angles,
                    Vector* worldMins, Vector* worldMaxs);

// ---- Objects -------------------------------------------------------------

// What a shadow-controlled object follows. Each step covers the part of the
// way to the target that the time left to arrive allows (all of it once that
// time is used up), no more than maxSpeed * dt along the straight line and no
// more than maxAngularSpeed * dt on each angle, the shorter way round.
class FakeShadowController final : public IPhysicsShadowController {
public:
    float maxSpeed = 0.0f;         // units/s
    float maxAngularSpeed = 0.0f;  // degrees/s
    bool allowMotion = false;
    bool allowRotation = false;
    bool hasTarget = false;
    Vector targetPosition;
    QAngle targetAngles;
    float timeLeft = 0.0f;  // seconds to arrive
    int32_t setups = 0;     // SetupAsShadow calls
    int32_t moves = 0;      // MoveShadow calls taken (after a set-up)
    bool lastTeleport = false;
    float lastTimeToArrive = 0.0f;  // as the last move asked, seconds
};

// The contact a queued friction event is about.
class FakeCollisionData final : public IPhysicsCollisionData {
public:
    explicit FakeCollisionData(const Vector& point) : m_point(point) {}
    void Reserved0() override {}
    void GetContactPoint(Vector* point) const override {
        if (point) *point = m_point;
    }

private:
    Vector m_point;
};

// A walk over the contacts an object had when the snapshot was taken.
class FakeFrictionSnapshot final : public IPhysicsFrictionSnapshot {
public:
    struct Contact {
        IPhysicsObject* partner;
        Vector normal;  // unit, from the object toward the partner
    };
    FakeFrictionSnapshot() = default;
    explicit FakeFrictionSnapshot(std::vector<Contact> contacts) : m_contacts(std::move(contacts)) {}

    bool IsValid() const override { return m_next < m_contacts.size(); }
    IPhysicsObject* GetPartnerObject() const override;
    void GetSurfaceNormal(Vector* normal) const override;
    void NextFrictionData() override {
        if (m_next < m_contacts.size()) ++m_next;
    }
    QM_HOST_RESERVED(4)
    QM_HOST_RESERVED(5)
    QM_HOST_RESERVED(6)
    QM_HOST_RESERVED(7)
    void RecomputeFriction() override { ++recomputes; }
    void ClearFrictionForce() override { ++clears; }

    int recomputes = 0;
    int clears = 0;

private:
    std::vector<Contact> m_contacts;
    size_t m_next = 0;
};

class FakePhysicsEnvironment;

class FakePhysicsObject final : public IPhysicsObject {
public:
    // A null params record gives mass 1 and no game data.
    FakePhysicsObject(const CPhysCollide* collide, int32_t surfaceIndex, const Vector& origin,
                      const QAngle& angles, const PhysObjectParams* params, bool isStatic);
    FakePhysicsObject(const FakePhysicsObject&) = delete;
    FakePhysicsObject& operator=(const FakePhysicsObject&) = delete;

    QM_HOST_RESERVED(0)
    bool IsStatic() const override { return m_isStatic; }
    void Wake() override;
    void Sleep() override { m_asleep = true; }
    bool IsAsleep() const override { return m_asleep; }
    void SetGameData(void* gameData) override { m_gameData = gameData; }
    void* GetGameData() const override { return m_gameData; }
    void SetGameFlags(uint16_t flags) override { m_gameFlags = flags; }
    uint16_t GetGameFlags() const override { return m_gameFlags; }
    void SetGameIndex(uint16_t index) override { m_gameIndex = index; }
    uint16_t GetGameIndex() const override { return m_gameIndex; }
    void SetCallbackFlags(uint16_t flags) override { m_callbackFlags = flags; }
    uint16_t GetCallbackFlags() const override { return m_callbackFlags; }
    QM_HOST_RESERVED(13)
    float GetMass() const override { return m_mass; }
    QM_HOST_RESERVED(15)
    QM_HOST_RESERVED(16)
    QM_HOST_RESERVED(17)
    QM_HOST_RESERVED(18)
    QM_HOST_RESERVED(19)
    QM_HOST_RESERVED(20)
    QM_HOST_RESERVED(21)
    QM_HOST_RESERVED(22)
    void SetRagdollActivated(bool on) override { m_ragdollActivated = on; }
    QM_HOST_RESERVED(24)
    QM_HOST_RESERVED(25)
    // Freezing an object also stops it.
    void EnableMotion(bool enable) override;
    void RecheckCollisionFilter() override { ++m_filterRechecks; }
    void LocalToWorld(Vector* worldPosition, const Vector& localPosition) const override;
    QM_HOST_RESERVED(29)
    void LocalToWorldVector(Vector* worldVector, const Vector& localVector) const override;
    QM_HOST_RESERVED(31)
    // Forces are impulses: velocity += force / mass. An offset impulse adds
    // only its linear part. Static and frozen objects ignore them.
    void ApplyForceCenter(const Vector& forceVector) override;
    void ApplyForceOffset(const Vector& forceVector, const Vector& worldPosition) override;
    // Every push in order: at the centre, or at a world position.
    struct AppliedForce {
        Vector force;
        bool atPosition = false;
        Vector position;
    };
    const std::vector<AppliedForce>& AppliedForces() const { return m_appliedForces; }
    QM_HOST_RESERVED(34)
    QM_HOST_RESERVED(35)
    QM_HOST_RESERVED(36)
    // The host sweeps nothing, so teleporting and moving are the same.
    void SetPosition(const Vector& worldPosition, const QAngle& angles, bool teleport) override;
    void SetPositionMatrix(const Matrix3x4& matrix, bool teleport) override;
    void GetPosition(Vector* worldPosition, QAngle* angles) const override;
    void GetPositionMatrix(Matrix3x4* positionMatrix) const override;
    // Setting or adding velocity wakes the object; a static object keeps
    // none.
    void SetVelocity(const Vector* velocity, const Vector* angularVelocity) override;
    QM_HOST_RESERVED(42)
    void GetVelocity(Vector* velocity, Vector* angularVelocity) const override;
    void AddVelocity(const Vector* velocity, const Vector* angularVelocity) override;
    // Linear velocity plus the angular velocity (as radians/s) crossed with
    // the offset from the origin.
    void GetVelocityAtPoint(const Vector& worldPosition, Vector* velocity) const override;
    QM_HOST_RESERVED(46)
    QM_HOST_RESERVED(47)
    QM_HOST_RESERVED(48)
    QM_HOST_RESERVED(49)
    QM_HOST_RESERVED(50)
    IPhysicsShadowController* GetShadowController() const override;
    const CPhysCollide* GetCollide() const override { return m_collide; }
    QM_HOST_RESERVED(53)
    QM_HOST_RESERVED(54)
    bool IsMovable() const override { return !m_isStatic && m_motionEnabled; }
    QM_HOST_RESERVED(56)
    QM_HOST_RESERVED(57)
    QM_HOST_RESERVED(58)
    QM_HOST_RESERVED(59)
    QM_HOST_RESERVED(60)
    QM_HOST_RESERVED(61)
    QM_HOST_RESERVED(62)
    QM_HOST_RESERVED(63)
    QM_HOST_RESERVED(64)
    QM_HOST_RESERVED(65)
    QM_HOST_RESERVED(66)
    QM_HOST_RESERVED(67)
    QM_HOST_RESERVED(68)
    uint32_t GetContents() const override { return m_contents; }
    void SetContents(uint32_t contents) override { m_contents = contents; }
    QM_HOST_RESERVED(71)
    IPhysicsFrictionSnapshot* CreateFrictionSnapshot() override;
    void DestroyFrictionSnapshot(IPhysicsFrictionSnapshot* snapshot) override;
    float GetSphereRadius() const override { return m_sphereRadius; }
    void SetupAsShadow(float maxSpeed, float maxAngularSpeed, bool allowMotion, bool allowRotation) override;
    // Ignored unless the object was set up as a shadow; wakes it.
    void MoveShadow(const Vector& targetPosition, const QAngle& targetAngles, bool teleport,
                    float timeToArrive) override;
    int32_t GetMaterialIndex() const override { return m_surfaceIndex; }
    // A mass of 0 or less is kept at a small positive one, as the module does.
    void SetMass(float mass) override;
    void SetDamping(const float* speed, const float* rot) override;
    void GetDamping(float* speed, float* rot) const override;
    void EnableDrag(bool enable) override { m_dragEnabled = enable; }
    bool IsDragEnabled() const override { return m_dragEnabled; }
    // Sets the velocities that bring the object to the targets in the time
    // to arrive (at least dt), no faster than the record's speeds; beyond
    // the teleport distance it is put there at once. The next step then
    // follows those velocities without gravity.
    float ComputeShadowControl(const PhysShadowControlParams& params, float secondsToArrive, float dt) override;
    void WorldToLocal(Vector* localPosition, const Vector& worldPosition) const override;
    int ShadowControlCalls() const { return m_shadowControlCalls; }
    const PhysShadowControlParams& LastShadowControl() const { return m_lastShadowControl; }
    float LastShadowSecondsToArrive() const { return m_lastShadowSecondsToArrive; }

    // Host side.
    // One step of dt seconds under gravity; true when the pose changed.
    bool Step(float dt, const Vector& gravity);
    const std::string& Name() const { return m_name; }
    const PhysObjectParams& Params() const { return m_params; }  // name points at Name()
    bool MotionEnabled() const { return m_motionEnabled; }
    bool RagdollActivated() const { return m_ragdollActivated; }
    bool IsShadow() const { return m_isShadow; }
    const FakeShadowController& Shadow() const { return m_shadow; }
    int FilterRechecks() const { return m_filterRechecks; }
    int LiveSnapshots() const { return static_cast<int>(m_snapshots.size()); }
    // Friction forces cleared and recomputed at contacts, summed over every
    // snapshot released so far.
    int FrictionClears() const { return m_frictionClears; }
    int FrictionRecomputes() const { return m_frictionRecomputes; }
    // Host objects are boxes; a test may make one answer as a sphere.
    void SetSphereRadius(float radius) { m_sphereRadius = radius; }
    // The environment that made the object; its contacts feed the snapshots.
    void SetEnvironment(FakePhysicsEnvironment* environment) { m_environment = environment; }
    // A test may make an object answer as driven by a controller.
    void SetHasController(bool has) { m_hasController = has; }
    // The object's box in world space.
    void WorldBounds(Vector* mins, Vector* maxs) const;
    // Steps in a row, while awake, that left the pose as it was; waking
    // starts the count again.
    int StillSteps() const { return m_stillSteps; }
    void NoteStep(bool moved) { m_stillSteps = moved ? 0 : m_stillSteps + 1; }

private:
    void StepFree(float dt, const Vector& gravity);
    void StepShadow(float dt);

    const CPhysCollide* m_collide;
    int32_t m_surfaceIndex;
    bool m_isStatic;
    std::string m_name;
    PhysObjectParams m_params;
    float m_mass;
    void* m_gameData;
    Vector m_origin;
    QAngle m_angles;
    Vector m_velocity;         // units/s
    Vector m_angularVelocity;  // degrees/s about world x, y, z
    bool m_asleep;             // static objects are at rest from the start
    bool m_motionEnabled = true;
    bool m_ragdollActivated = false;
    bool m_isShadow = false;
    FakeShadowController m_shadow;
    uint16_t m_gameFlags = 0;
    uint16_t m_gameIndex = 0;
    uint16_t m_callbackFlags = 0;
    uint32_t m_contents = 1;  // solid
    float m_sphereRadius = 0.0f;
    int m_filterRechecks = 0;
    FakePhysicsEnvironment* m_environment = nullptr;
    bool m_hasController = false;
    int m_stillSteps = 0;
    std::vector<std::unique_ptr<FakeFrictionSnapshot>> m_snapshots;
    int m_frictionClears = 0;
    int m_frictionRecomputes = 0;
    std::vector<AppliedForce> m_appliedForces;
    float m_damping = 0.0f;
    float m_rotDamping = 0.0f;
    bool m_dragEnabled = true;
    bool m_followsShadowControl = false;  // this step: no gravity, the computed velocities
    int m_shadowControlCalls = 0;
    PhysShadowControlParams m_lastShadowControl{};
    float m_lastShadowSecondsToArrive = 0.0f;
};

// ---- Constraints, groups, fluids -----------------------------------------

class FakeConstraintGroup final : public IPhysicsConstraintGroup {
public:
    explicit FakeConstraintGroup(const PhysConstraintGroupParams& p) : params(p) {}
    QM_HOST_RESERVED(0)
    void Activate() override { ++activations; }
    bool IsInErrorState() const override { return errorState; }
    void ClearErrorState() override {
        errorState = false;
        ++errorClears;
    }

    PhysConstraintGroupParams params;
    int activations = 0;
    bool errorState = false;  // a test raises it
    int errorClears = 0;
};

class FakeConstraint final : public IPhysicsConstraint {
public:
    FakeConstraint(IPhysicsObject* c, IPhysicsObject* p, IPhysicsConstraintGroup* g,
                   const PhysRagdollConstraint& r)
        : child(c), parent(p), group(g), record(r) {}
    // A ball-and-socket joint: the attached object is the child, the
    // reference the parent; the ragdoll record stays zero.
    FakeConstraint(IPhysicsObject* reference, IPhysicsObject* attached, IPhysicsConstraintGroup* g,
                   const PhysBallsocketConstraint& b)
        : child(attached), parent(reference), group(g), record(), isBallsocket(true), ballsocket(b) {}
    QM_HOST_RESERVED(0)
    QM_HOST_RESERVED(1)
    QM_HOST_RESERVED(2)
    QM_HOST_RESERVED(3)
    QM_HOST_RESERVED(4)
    QM_HOST_RESERVED(5)
    QM_HOST_RESERVED(6)
    QM_HOST_RESERVED(7)
    void SetJointFriction(float first, float friction) override {
        frictionCalls.emplace_back(first, friction);
    }
    void Activate() override { ++activations; }

    IPhysicsObject* child;
    IPhysicsObject* parent;
    IPhysicsConstraintGroup* group;
    PhysRagdollConstraint record;
    bool isBallsocket = false;
    PhysBallsocketConstraint ballsocket{};
    std::vector<std::pair<float, float>> frictionCalls;
    int activations = 0;
};

class FakeFluidController final : public IPhysicsFluidController {
public:
    FakeFluidController(IPhysicsObject* object, const PhysFluidParams& p) : fluidObject(object), params(p) {}
    QM_HOST_RESERVED(0)
    QM_HOST_RESERVED(1)
    QM_HOST_RESERVED(2)
    void GetSurfacePlane(Vector* normal, float* distance) const override;

    IPhysicsObject* fluidObject;
    PhysFluidParams params;
};

// ---- Motion controllers --------------------------------------------------

// Inside every Simulate, before the objects move, asks its handler about
// each attached object; a nonzero answer adds the linear and angular pushes
// (per second) times the step to the object's velocities.
class FakeMotionController final : public IPhysicsMotionController {
public:
    void SetEventHandler(IMotionEvent* h) override { handler = h; }
    void AttachObject(IPhysicsObject* object) override;
    void DetachObject(IPhysicsObject* object) override;
    int32_t CountObjects() const override { return static_cast<int32_t>(objects.size()); }
    void Run(float dt);

    IMotionEvent* handler = nullptr;
    std::vector<IPhysicsObject*> objects;
    int handlerCalls = 0;
};

// ---- Environment ---------------------------------------------------------

class FakePhysicsEnvironment final : public IPhysicsEnvironment {
public:
    FakePhysicsEnvironment();
    ~FakePhysicsEnvironment();

    QM_HOST_RESERVED(0)
    QM_HOST_RESERVED(1)
    QM_HOST_RESERVED(2)
    void SetGravity(const Vector& gravity) override {
        m_gravity = gravity;
        Note("SetGravity");
    }
    QM_HOST_RESERVED(4)
    QM_HOST_RESERVED(5)
    QM_HOST_RESERVED(6)
    // Null without a collision model.
    IPhysicsObject* CreateObject(const CPhysCollide* collide, int32_t surfaceIndex, const Vector& origin,
                                 const QAngle& angles, PhysObjectParams* params) override;
    IPhysicsObject* CreateStaticObject(const CPhysCollide* collide, int32_t surfaceIndex,
                                       const Vector& origin, const QAngle& angles,
                                       PhysObjectParams* params) override;
    QM_HOST_RESERVED(9)
    IPhysicsFluidController* CreateFluidController(IPhysicsObject* fluidObject,
                                                   PhysFluidParams* params) override;
    QM_HOST_RESERVED(11)
    IPhysicsConstraint* CreateRagdollConstraint(IPhysicsObject* child, IPhysicsObject* parent,
                                                IPhysicsConstraintGroup* group,
                                                const PhysRagdollConstraint& constraint) override;
    QM_HOST_RESERVED(13)
    QM_HOST_RESERVED(14)
    QM_HOST_RESERVED(15)
    QM_HOST_RESERVED(16)
    QM_HOST_RESERVED(17)
    QM_HOST_RESERVED(18)
    IPhysicsConstraintGroup* CreateConstraintGroup(const PhysConstraintGroupParams& params) override;
    // Destroying what this environment did not make is counted and ignored.
    void DestroyObject(IPhysicsObject* object) override;
    QM_HOST_RESERVED(21)
    QM_HOST_RESERVED(22)
    void DestroyConstraint(IPhysicsConstraint* constraint) override;
    void DestroyConstraintGroup(IPhysicsConstraintGroup* group) override;
    void SetCollisionSolver(IPhysicsCollisionSolver* solver) override {
        m_solver = solver;
        Note("SetCollisionSolver");
    }
    // A negative or non-finite time moves nothing.
    void Simulate(float deltaTime) override;
    QM_HOST_RESERVED(27)
    QM_HOST_RESERVED(28)
    void SetTimeStep(float timeStep) override {
        m_timeStep = timeStep;
        Note("SetTimeStep");
    }
    QM_HOST_RESERVED(30)
    QM_HOST_RESERVED(31)
    void SetCollisionEventHandler(IPhysicsCollisionEvent* handler) override {
        m_handler = handler;
        Note("SetCollisionEventHandler");
    }
    QM_HOST_RESERVED(33)
    QM_HOST_RESERVED(34)
    QM_HOST_RESERVED(35)
    QM_HOST_RESERVED(36)
    QM_HOST_RESERVED(37)
    QM_HOST_RESERVED(38)
    QM_HOST_RESERVED(39)
    QM_HOST_RESERVED(40)
    QM_HOST_RESERVED(41)
    QM_HOST_RESERVED(42)
    void SetLevelShutdown(bool shuttingDown) override {
        m_levelShutdown = shuttingDown;
        Note(shuttingDown ? "SetLevelShutdown true" : "SetLevelShutdown false");
    }
    int32_t GetActiveObjectCount() const override { return static_cast<int32_t>(m_active.size()); }
    void GetActiveObjects(IPhysicsObject** out) const override;
    void Reset() override { ++m_resets; }
    // An object of this environment (type 1) writes its pose, velocities,
    // mass and sleep through the writer; a motion controller (type 8)
    // writes nothing. Every call is recorded.
    bool Save(const PhysSaveParams& params) override;
    void PrepareRestore(const PhysPrepareRestoreParams& params) override {
        m_prepareRestorePhases.push_back(params.phase);
        m_prepareRestoreParams.push_back(params);
    }
    // Type 1: reads back what Save wrote and makes a movable object of the
    // collision model, or else of a box around a sphere of the radius (the
    // object answers that radius), owned by the game data; neither gives no
    // object. Type 8: a new motion controller. Other types make nothing.
    // The result lands in the destination; true when something was made.
    bool Restore(const PhysRestoreParams& params) override;
    void PostRestore() override { ++m_postRestores; }
    IPhysicsMotionController* CreateMotionController(IMotionEvent* handler) override;
    // An unknown controller counts as a rejected destroy.
    void DestroyMotionController(IPhysicsMotionController* controller) override;
    FakeMotionController* MotionController(int i) const { return m_controllers[i].get(); }
    // Recorded among the constraints (see FakeConstraint); null without both objects.
    IPhysicsConstraint* CreateBallsocketConstraint(IPhysicsObject* reference, IPhysicsObject* attached,
                                                   IPhysicsConstraintGroup* group,
                                                   const PhysBallsocketConstraint& ballsocket) override;

    // Host side.
    const Vector& Gravity() const { return m_gravity; }
    float TimeStep() const { return m_timeStep; }
    IPhysicsCollisionEvent* EventHandler() const { return m_handler; }
    IPhysicsCollisionSolver* CollisionSolver() const { return m_solver; }
    bool LevelShutdown() const { return m_levelShutdown; }
    int SimulateCalls() const { return m_simulateCalls; }
    float LastSimulateTime() const { return m_lastSimulateTime; }
    int ObjectCount() const { return static_cast<int>(m_objects.size()); }
    FakePhysicsObject* Object(int i) const { return m_objects[i].get(); }
    int FluidCount() const { return static_cast<int>(m_fluids.size()); }
    FakeFluidController* Fluid(int i) const { return m_fluids[i].get(); }
    int ConstraintCount() const { return static_cast<int>(m_constraints.size()); }
    FakeConstraint* Constraint(int i) const { return m_constraints[i].get(); }
    int GroupCount() const { return static_cast<int>(m_groups.size()); }
    FakeConstraintGroup* Group(int i) const { return m_groups[i].get(); }
    int RejectedDestroys() const { return m_rejectedDestroys; }
    int Resets() const { return m_resets; }
    const std::vector<int32_t>& SavedTypes() const { return m_savedTypes; }
    const std::vector<void*>& SavedObjects() const { return m_savedObjects; }  // in the order saved
    const std::vector<int32_t>& PrepareRestorePhases() const { return m_prepareRestorePhases; }
    const std::vector<PhysPrepareRestoreParams>& PrepareRestoreCalls() const {
        return m_prepareRestoreParams;
    }
    const std::vector<PhysRestoreParams>& RestoreCalls() const { return m_restoreParams; }
    int MotionControllerCount() const { return static_cast<int>(m_controllers.size()); }
    const std::vector<int32_t>& RestoredTypes() const { return m_restoredTypes; }
    int PostRestores() const { return m_postRestores; }
    // Runs inside Simulate once the objects have moved, so that a test can
    // raise collision events while the environment simulates.
    void SetStepHook(std::function<void(FakePhysicsEnvironment&)> hook) { m_stepHook = std::move(hook); }

    // Sleep after stillness: an awake movable object whose pose has not
    // changed for this many steps in a row falls asleep at the end of the
    // step. 0 (the default) never puts anything to sleep.
    void SetSleepAfterStillSteps(int steps) { m_sleepAfterStillSteps = steps; }
    int SleepAfterStillSteps() const { return m_sleepAfterStillSteps; }
    // Objects destroyed while a live constraint still joined them: a real
    // module would be left with a constraint on freed memory.
    int ObjectsDestroyedUnderConstraint() const { return m_destroyedUnderConstraint; }

    // Where set-up calls are noted (see FakePhysics::Log); null: nowhere.
    void AttachLog(std::vector<std::string>* log) { m_log = log; }

    // Events the next Simulate delivers after its own touches, in the order
    // queued; the queue empties as it is delivered.
    void QueueCollision(const PhysCollisionEventData& event);
    // A friction event's contact lies at the given point.
    void QueueFriction(IPhysicsObject* object, float energy, int32_t surfaceProps, int32_t surfacePropsHit,
                       const Vector& contactPoint = Vector());
    void QueueFluidStartTouch(IPhysicsObject* object, IPhysicsFluidController* fluid);
    void QueueTouch(IPhysicsObject* objectA, IPhysicsObject* objectB, bool start);
    int QueuedEventCount() const { return static_cast<int>(m_queued.size()); }

    // The contacts of the last step, each pair once with the earlier-made
    // object first.
    struct Contact {
        IPhysicsObject* a;
        IPhysicsObject* b;
        Vector normal;  // unit, from a toward b
    };
    const std::vector<Contact>& Contacts() const { return m_contacts; }
    // The contacts of one object, as its friction snapshot walks them.
    std::vector<FakeFrictionSnapshot::Contact> ContactsOf(const IPhysicsObject* object) const;
    int SolverQueries() const { return m_solverQueries; }

private:
    IPhysicsObject* AddObject(const CPhysCollide* collide, int32_t surfaceIndex, const Vector& origin,
                              const QAngle& angles, const PhysObjectParams* params, bool isStatic);

    Vector m_gravity;
    float m_timeStep = 0.0f;
    IPhysicsCollisionEvent* m_handler = nullptr;
    IPhysicsCollisionSolver* m_solver = nullptr;
    bool m_levelShutdown = false;
    int m_simulateCalls = 0;
    float m_lastSimulateTime = 0.0f;
    std::vector<std::unique_ptr<FakePhysicsObject>> m_objects;
    std::vector<IPhysicsObject*> m_active;
    std::vector<std::unique_ptr<FakeFluidController>> m_fluids;
    std::vector<std::unique_ptr<FakeConstraint>> m_constraints;
    std::vector<std::unique_ptr<FakeConstraintGroup>> m_groups;
    int m_rejectedDestroys = 0;
    int m_sleepAfterStillSteps = 0;
    int m_destroyedUnderConstraint = 0;
    int m_resets = 0;
    std::vector<int32_t> m_savedTypes;
    std::vector<void*> m_savedObjects;
    std::vector<int32_t> m_prepareRestorePhases;
    std::vector<PhysPrepareRestoreParams> m_prepareRestoreParams;
    std::vector<int32_t> m_restoredTypes;
    std::vector<PhysRestoreParams> m_restoreParams;  // the reader pointer is stale after the call
    std::vector<std::unique_ptr<FakeMotionController>> m_controllers;
    std::vector<std::unique_ptr<CPhysCollide>> m_sphereCollides;  // boxes around restored spheres
    int m_postRestores = 0;
    std::function<void(FakePhysicsEnvironment&)> m_stepHook;

    void FindContacts();
    void DeliverQueued();
    void Note(const std::string& call) {
        if (m_log) m_log->push_back(call);
    }
    std::vector<std::string>* m_log = nullptr;
    struct QueuedEvent {
        enum Kind { kCollision, kFriction, kFluidStart, kTouchStart, kTouchEnd } kind;
        PhysCollisionEventData collision;
        IPhysicsObject* objectA;
        IPhysicsObject* objectB;
        IPhysicsFluidController* fluid;
        float energy;
        int32_t surfaceProps;
        int32_t surfacePropsHit;
        Vector contactPoint;
    };
    std::vector<QueuedEvent> m_queued;
    std::vector<Contact> m_contacts;
    std::vector<Contact> m_previousContacts;
    int m_solverQueries = 0;
};

// ---- Physics interface ---------------------------------------------------

// A table of element pairs; pairs outside the set's size are never enabled.
class FakeCollisionSet final : public IPhysicsCollisionSet {
public:
    FakeCollisionSet(int32_t modelIndex, int32_t maxElements);
    void EnableCollisions(int32_t indexA, int32_t indexB) override { Set(indexA, indexB, true); }
    void DisableCollisions(int32_t indexA, int32_t indexB) override { Set(indexA, indexB, false); }
    bool ShouldCollide(int32_t indexA, int32_t indexB) override;

    int32_t ModelIndex() const { return m_modelIndex; }
    int32_t MaxElements() const { return m_maxElements; }
    int Rejected() const { return m_rejected; }

private:
    void Set(int32_t a, int32_t b, bool on);

    int32_t m_modelIndex;
    int32_t m_maxElements;
    // One row of bits per element: bit b of row a says whether a and b may
    // collide; kept symmetric.
    std::vector<uint32_t> m_bits;
    size_t m_wordsPerRow = 0;
    int m_rejected = 0;
};

// Unordered pairs of pointers.
class FakeObjectPairHash final : public IPhysicsObjectPairHash {
public:
    QM_HOST_RESERVED(0)
    QM_HOST_RESERVED(1)
    QM_HOST_RESERVED(2)
    bool IsObjectPairInHash(void* objectA, void* objectB) override;
    void RemoveAllPairsForObject(void* object) override;
    void AddObjectPair(void* objectA, void* objectB) override;
    int32_t GetPairCountForObject(void* object) override;
    int32_t GetPairListForObject(void* object, int32_t maxCount, void** partners) override;

    int PairCount() const { return static_cast<int>(m_pairs.size()); }

private:
    std::set<std::pair<void*, void*>> m_pairs;  // smaller pointer first
};

class FakePhysics final : public IPhysics {
public:
    FakePhysics();
    ~FakePhysics();

    QM_HOST_RESERVED(0)
    QM_HOST_RESERVED(1)
    QM_HOST_RESERVED(2)
    QM_HOST_RESERVED(3)
    QM_HOST_RESERVED(4)
    IPhysicsEnvironment* CreateEnvironment() override;
    void DestroyEnvironment(IPhysicsEnvironment* environment) override;
    QM_HOST_RESERVED(7)
    IPhysicsObjectPairHash* CreateObjectPairHash() override;
    void DestroyObjectPairHash(IPhysicsObjectPairHash* hash) override;
    // A model that already has a set keeps it and gets it back.
    IPhysicsCollisionSet* CreateCollisionSet(int32_t modelIndex, int32_t maxElements) override;
    IPhysicsCollisionSet* FindCollisionSet(int32_t modelIndex) override;
    void DestroyAllCollisionSets() override;

    // Host side.
    int EnvironmentsCreated() const { return m_environmentsCreated; }
    int LiveEnvironments() const { return static_cast<int>(m_environments.size()); }
    // The environment made last and still alive; null when none.
    FakePhysicsEnvironment* Environment() const;
    int PairHashesCreated() const { return m_pairHashesCreated; }
    int LivePairHashes() const { return static_cast<int>(m_pairHashes.size()); }
    FakeObjectPairHash* PairHash() const;
    int LiveCollisionSets() const { return static_cast<int>(m_collisionSets.size()); }
    int CollisionSetClears() const { return m_collisionSetClears; }
    int RejectedDestroys() const { return m_rejectedDestroys; }
    // The set-up and tear-down calls of the module and its environments in
    // order: "CreateEnvironment", "DestroyEnvironment", "CreateObjectPairHash",
    // "DestroyObjectPairHash" (also for null), "DestroyAllCollisionSets",
    // "SetGravity", "SetTimeStep", "SetCollisionEventHandler",
    // "SetCollisionSolver", "SetLevelShutdown true|false", and
    // "CreateObject <name>" / "CreateStaticObject <name>" with the name of
    // the object's parameters. Stepping notes nothing.
    const std::vector<std::string>& Log() const { return m_log; }
    // The log is the module's only record; environments, pair hashes,
    // collision sets and counts stay.
    void Forget() { m_log.clear(); }
    bool HoldsNothing() const { return m_log.empty(); }

private:
    std::vector<std::string> m_log;
    std::vector<std::unique_ptr<FakePhysicsEnvironment>> m_environments;
    std::vector<std::unique_ptr<FakeObjectPairHash>> m_pairHashes;
    std::vector<std::unique_ptr<FakeCollisionSet>> m_collisionSets;
    int m_environmentsCreated = 0;
    int m_pairHashesCreated = 0;
    int m_collisionSetClears = 0;
    int m_rejectedDestroys = 0;
};

// ---- Collision interface -------------------------------------------------

// The key parser over a collision text lives in host/fakephysicstext.h.
class FakeKeyParser;

class FakePhysicsCollision final : public IPhysicsCollision {
public:
    FakePhysicsCollision();
    ~FakePhysicsCollision();

    QM_HOST_RESERVED(0)
    QM_HOST_RESERVED(1)
    QM_HOST_RESERVED(2)
    QM_HOST_RESERVED(3)
    QM_HOST_RESERVED(4)
    QM_HOST_RESERVED(5)
    QM_HOST_RESERVED(6)
    QM_HOST_RESERVED(7)
    QM_HOST_RESERVED(8)
    QM_HOST_RESERVED(9)
    QM_HOST_RESERVED(10)
    QM_HOST_RESERVED(11)
    QM_HOST_RESERVED(12)
    QM_HOST_RESERVED(13)
    QM_HOST_RESERVED(14)
    QM_HOST_RESERVED(15)
    QM_HOST_RESERVED(16)
    // The first corner (x, then y, then z from mins to maxs) farthest along
    // the direction; the origin without a model.
    Vector CollideGetExtent(const CPhysCollide* collide, const Vector& origin, const QAngle& angles,
                            const Vector& direction) override;
    // Without a model both corners are the origin.
    void CollideGetAABB(Vector* mins, Vector* maxs, const CPhysCollide* collide, const Vector& origin,
                        const QAngle& angles) override;
    // The box is the interface's until the interface goes.
    CPhysCollide* BBoxToCollide(const Vector& mins, const Vector& maxs) override;
    QM_HOST_RESERVED(20)
    QM_HOST_RESERVED(21)
    QM_HOST_RESERVED(22)
    QM_HOST_RESERVED(23)
    QM_HOST_RESERVED(24)
    QM_HOST_RESERVED(25)
    IPhysicsKeyParser* CreateKeyParser(const char* keyValues) override;
    void DestroyKeyParser(IPhysicsKeyParser* parser) override;
    QM_HOST_RESERVED(28)
    QM_HOST_RESERVED(29)
    QM_HOST_RESERVED(30)
    QM_HOST_RESERVED(31)
    QM_HOST_RESERVED(32)
    QM_HOST_RESERVED(33)
    QM_HOST_RESERVED(34)
    QM_HOST_RESERVED(35)
    QM_HOST_RESERVED(36)
    QM_HOST_RESERVED(37)
    QM_HOST_RESERVED(38)
    QM_HOST_RESERVED(39)
    QM_HOST_RESERVED(40)
    QM_HOST_RESERVED(41)
    QM_HOST_RESERVED(42)
    QM_HOST_RESERVED(43)
    QM_HOST_RESERVED(44)
    QM_HOST_RESERVED(45)
    bool SupportsVirtualTerrain() override { return m_virtualTerrain; }
    int32_t CollideIndex(const CPhysCollide* collide) override { return collide ? collide->index : -1; }
    // In the box's own frame: a line ray is exact; a box ray grows the model
    // by the ray box's extent along each of the model's axes, which is exact
    // when the two boxes are aligned and a little generous otherwise.
    void TraceBox(const RaySweep& ray, const CPhysCollide* collide, const Vector& origin,
                  const QAngle& angles, TraceResult* trace) override;

    // Host side.
    void SetSupportsVirtualTerrain(bool supports) { m_virtualTerrain = supports; }
    int BoxesMade() const { return static_cast<int>(m_collides.size()); }
    // Frees every box made so far, for a host that keeps one interface over
    // many levels: only once no object or save record still points at one.
    void ForgetBoxes() { m_collides.clear(); }
    int ParsersCreated() const { return m_parsersCreated; }
    int LiveParsers() const { return static_cast<int>(m_parsers.size()); }
    FakeKeyParser* Parser(int i) const { return m_parsers[i].get(); }
    int TraceCalls() const { return m_traceCalls; }
    int RejectedDestroys() const { return m_rejectedDestroys; }

private:
    std::vector<std::unique_ptr<CPhysCollide>> m_collides;
    std::vector<std::unique_ptr<FakeKeyParser>> m_parsers;
    bool m_virtualTerrain = false;
    int m_parsersCreated = 0;
    int m_traceCalls = 0;
    int m_rejectedDestroys = 0;
};

// ---- Surface properties --------------------------------------------------

// Starts with the surface "default" (index 0, an all-zero record apart from
// the friction and game material of plain concrete, 0.8 and 'C', so that a
// walker on an unnamed solid moves normally) and the empty string (index 0).
// Files handed to it are kept and read by ParseSurfaceText
// (host/fakesurfaceprops.h); tests add surfaces and strings
// directly, and AddMovementSurfaces adds the small table movement is tried on.
// What only movement reads of a surface; the defaults leave a walker alone.
struct SurfaceMoveFactors {
    float maxSpeedFactor = 1.0f;
    float jumpFactor = 1.0f;
    bool climbable = false;
    uint16_t stepLeft = 0;  // string indexes of the step-sound names; 0 none
    uint16_t stepRight = 0;
};

class FakePhysicsSurfaceProps final : public IPhysicsSurfaceProps {
public:
    FakePhysicsSurfaceProps();

    QM_HOST_RESERVED(0)
    int32_t ParseSurfaceData(const char* fileName, const char* text) override;
    QM_HOST_RESERVED(2)
    // Names compare without regard to case.
    int32_t GetSurfaceIndex(const char* surfacePropName) override;
    QM_HOST_RESERVED(4)
    PhysSurfaceRecord* GetSurfaceData(int32_t surfaceIndex) override;
    // Null outside the string table.
    const char* GetString(uint16_t stringTableIndex) override;
    QM_HOST_RESERVED(7)
    // A null table or a size outside 0..kMaxMaterialTableBytes is counted
    // and ignored.
    void SetWorldMaterialIndexTable(const uint8_t* table, int32_t size) override;
    // Friction and game material come from the surface's record as it is
    // now; the factors and the climbable flag from what AddSurface was given.
    // Null outside the table.
    const PhysSurfaceMoveRecord* GetSurfaceMoveRecord(int32_t surfaceIndex) override;
    // The name AddSurface was given; null outside the table.
    const char* GetPropName(int32_t surfaceIndex) override;

    // Host side.
    // Far above the 128 bytes the client sends; only a corrupt size gets
    // near it.
    static constexpr int32_t kMaxMaterialTableBytes = 4096;
    // The record's cached scrape handle starts at -1 (unresolved) whatever
    // it was given.
    int32_t AddSurface(const std::string& name, const PhysSurfaceRecord& record,
                       const SurfaceMoveFactors& factors = SurfaceMoveFactors());
    // The movement surface table, indexes in this order after what is
    // already there: "concrete" (friction 0.8, 'C'), "ice" (friction 0.1,
    // 'I'), "mud" (0.8, 'D', speed and jump factors 0.5) and "ladder" (0.8,
    // 'W', climbable). Answers the index of "concrete".
    int32_t AddMovementSurfaces();
    uint16_t AddString(const std::string& text);
    // Gives a known surface its two step-sound names; false for an index
    // outside the table.
    bool SetStepSounds(int32_t surfaceIndex, const std::string& left, const std::string& right);
    const std::vector<std::pair<std::string, std::string>>& ParsedFiles() const { return m_parsedFiles; }
    const std::vector<uint8_t>& WorldMaterialTable() const { return m_materialTable; }
    int MaterialTableCalls() const { return m_materialTableCalls; }
    int RejectedCalls() const { return m_rejected; }

private:
    std::vector<std::string> m_names;
    std::deque<PhysSurfaceRecord> m_records;          // records keep their addresses as the table grows
    std::vector<SurfaceMoveFactors> m_factors;        // by surface index
    std::deque<PhysSurfaceMoveRecord> m_moveRecords;  // filled when asked; addresses kept
    std::deque<std::string> m_strings;
    std::vector<std::pair<std::string, std::string>> m_parsedFiles;  // (file name, text)
    std::vector<uint8_t> m_materialTable;
    int m_materialTableCalls = 0;
    int m_rejected = 0;
};

}  // namespace host

#undef QM_HOST_RESERVED
