// The engine's physics module, reached through the physics factory: the
// physics interface with its environments, objects, constraints, fluids,
// collision sets and pair hashes; the collision interface with its key-text
// parsers; the surface-property interface; and the two interfaces the client
// hands to an environment (collision events and collision permission).
//
// Slot layout. The module calls and is called by position in each table, so
// every operation the client knows by number is declared at that number, with
// placeholders (ReservedN) in the gaps. Operations the client uses without
// knowing their number follow the last numbered one, except in the key parser
// and the friction snapshot, where they fill the gaps. None of this can be
// checked here against the real module: the host's module is built from this
// same header, so a wrong slot would show only against the real one.
// Overloads are avoided on purpose: compilers group overloads in a table
// differently, which would move slots.
//
// Sections: records - physics - environment - object - constraints, fluids,
// sets, pair hashes, snapshots - collision - key parsing - surface properties
// - what the client supplies.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/enginetrace.h"
#include "math/matrix.h"
#include "math/vector.h"

#define VPHYSICS_INTERFACE_VERSION "Dravix031"
#define VPHYSICS_SURFACEPROPS_INTERFACE_VERSION "DravixSurfaceProps001"
#define VPHYSICS_COLLISION_INTERFACE_VERSION "DravixCollision007"

// A collision model: the module's own, only ever held by pointer.
class CPhysCollide;

class IPhysicsEnvironment;
class IPhysicsObject;
class IPhysicsConstraint;
class IPhysicsConstraintGroup;
class IPhysicsFluidController;
class IPhysicsCollisionSet;
class IPhysicsObjectPairHash;
class IPhysicsShadowController;
class IPhysicsFrictionSnapshot;
class IPhysicsCollisionData;
class IPhysicsCollisionEvent;
class IPhysicsCollisionSolver;
class IPhysicsKeyParser;
class IDravixKeyHandler;
class ISave;
class IRestore;

// ---- Records -------------------------------------------------------------

class IMotionEvent;
class IPhysicsMotionController;

// Where shadow control pulls an object, and how hard.
struct PhysShadowControlParams {
    Vector targetPosition;
    QAngle targetRotation;
    float maxAngular;      // degrees/s
    float maxDampAngular;
    float maxSpeed;        // units/s
    float maxDampSpeed;
    float dampFactor;
    float teleportDistance;  // 0: never teleports
};

// What a new object is made with. 44 bytes on the 32-bit target.
struct PhysObjectParams {
    const Vector* massCenterOverride;  // null: the model's own centre
    float mass;
    float inertia;
    float damping;
    float rotDamping;
    float rotInertiaLimit;
    const char* name;  // not owned
    void* gameData;    // the owning entity or null; not owned
    float volume;
    float dragCoefficient;
    bool enableCollisions;
};
static_assert(sizeof(void*) != 4 || sizeof(PhysObjectParams) == 44);

// A "solid" block of a model's collision text.
struct PhysSolid {
    int32_t index;              // collision model within the model's collision data
    char name[512];             // for ragdolls the bone name
    char parent[512];           // the module's; the client does not read it
    char surfaceprop[512];      // surface-property name
    Vector massCenterOverride;  // the module's; the client does not read it
    PhysObjectParams params;
};

// What a fluid controller is made with. The host reads its surface plane
// back through the controller.
struct PhysFluidParams {
    Vector surfaceNormal;   // unit, pointing out of the fluid
    float surfaceDistance;  // plane: dot(normal, point) = distance
};

// A "fluid" block of a world's collision text.
struct PhysFluid {
    int32_t index;  // collision model within the world's collision data
    char surfaceprop[512];
    PhysFluidParams params;  // handed unchanged to the environment
};

// A "ragdollconstraint" block. Only the fields named here are the client's;
// the rest of the record is the module's, and its offsets are fixed.
struct PhysRagdollConstraint {
    struct Axis {
        float moduleData[3];
        float frictionTorque;  // joint friction about this axis
    };

    uint8_t moduleData[24];
    Matrix3x4 attachedFrame;   // byte 24
    Matrix3x4 referenceFrame;  // byte 72
    int32_t parentIndex;       // byte 120: parent element
    int32_t childIndex;        // byte 124: child element
    Axis axes[3];              // byte 128: torques at 140, 156, 172
};
static_assert(offsetof(PhysRagdollConstraint, attachedFrame) == 24);
static_assert(offsetof(PhysRagdollConstraint, referenceFrame) == 72);
static_assert(offsetof(PhysRagdollConstraint, parentIndex) == 120);
static_assert(offsetof(PhysRagdollConstraint, childIndex) == 124);
static_assert(offsetof(PhysRagdollConstraint, axes) + offsetof(PhysRagdollConstraint::Axis, frictionTorque) ==
              140);
static_assert(sizeof(PhysRagdollConstraint::Axis) == 16);

// A ragdoll makes its group with (0, 15, 3.0).
struct PhysConstraintGroupParams {
    int32_t additionalIterations;  // solver passes beyond the module's own
    int32_t minErrorTicks;         // steps of stretch before the group reports an error
    float errorTolerance;          // stretch counted as an error
};

// A ball-and-socket joint: one point of each object held together.
struct PhysConstraintInfo {
    float strength = 1.0f;                  // 0..1 share of the correction applied per step
    float forceLimit = 0.0f;                // 0: unlimited
    float torqueLimit = 0.0f;               // 0: unlimited
    float bodyMassScale[2] = {1.0f, 1.0f};  // reference, attached
    bool isActive = true;
};
struct PhysBallsocketConstraint {
    PhysConstraintInfo constraint;
    Vector constraintPosition[2];  // in the reference's, then the attached object's local frame
};

// A model's collision data, as the engine's model information gives it.
struct PhysCollisionData {
    uint16_t solidCount;  // low 15 bits: number of solids; the top bit is the module's
    uint16_t moduleFlags;
    CPhysCollide** solids;  // solidCount entries
    const char* keyValues;  // the collision text the key parsers read
};

// An after-collision notification. Only the fields the client reads.
struct PhysCollisionEventData {
    IPhysicsObject* objects[2];
    int32_t surfaceProps[2];   // surface index of each side; negative: none
    float deltaCollisionTime;  // seconds, as the module reckons it
    float collisionSpeed;      // units/s
};

// The surface record, at fixed byte offsets because the module fills it and
// the client reads it in place. Fields the client does not read are the
// module's. Two-byte packing puts the cached handle at 0x56 as the module
// keeps it; copy it in and out rather than taking its address.
#pragma pack(push, 2)
struct PhysSurfaceRecord {
    float friction;    // 0x00
    float elasticity;  // 0x04
    float moduleData0[4];
    float hardness;               // 0x18
    float roughness;              // 0x1C
    float roughThreshold;         // 0x20: a smoother partner gives the rough scrape
    float hardThreshold;          // 0x24: a softer partner gives the soft impact
    float hardVelocityThreshold;  // 0x28: against the squared speed; <= 0: no speed test
    float moduleData1;
    uint16_t impactSoft;    // 0x30: string index of the soft impact sound
    uint16_t impactHard;    // 0x32: 0 = no impact sound
    uint16_t scrapeRough;   // 0x34: 0 = none
    uint16_t scrapeSmooth;  // 0x36
    uint16_t bulletImpact;  // 0x38: string index of the bullet-impact sound; 0 = none
    uint16_t moduleSounds[7];
    uint16_t gameMaterial;  // 0x48: a letter ('C', 'D', 'G', 'M', 'X', ...)
    int32_t bulletImpactSoundHandle;  // 0x4A: cached by the sound emitter on first use
    uint16_t moduleData2[4];
    int32_t scrapeSoundHandle;  // 0x56: cached by the sound emitter on first use
};
#pragma pack(pop)
static_assert(offsetof(PhysSurfaceRecord, hardness) == 0x18);
static_assert(offsetof(PhysSurfaceRecord, hardVelocityThreshold) == 0x28);
static_assert(offsetof(PhysSurfaceRecord, impactSoft) == 0x30);
static_assert(offsetof(PhysSurfaceRecord, scrapeSmooth) == 0x36);
static_assert(offsetof(PhysSurfaceRecord, bulletImpact) == 0x38);
static_assert(offsetof(PhysSurfaceRecord, gameMaterial) == 0x48);
static_assert(offsetof(PhysSurfaceRecord, bulletImpactSoundHandle) == 0x4A);
static_assert(offsetof(PhysSurfaceRecord, scrapeSoundHandle) == 0x56);

// What a surface does to a player walking on it, by surface index.
struct PhysSurfaceMoveRecord {
    float friction;         // 1 normal; movement scales it by 1.25, at most 1
    float maxSpeedFactor;   // multiplies the command's speed cap; 1 normal
    float jumpFactor;       // multiplies the jump speed; 1 normal
    uint16_t gameMaterial;  // a letter, as in PhysSurfaceRecord
    bool climbable;         // a ladder surface
    // Step sounds: string-table indexes (GetString) of the sound-script
    // names played on alternate feet; 0, the empty string, for none.
    uint16_t stepLeft;
    uint16_t stepRight;
};

// Saving one object of an entity's physics field.
struct PhysSaveParams {
    ISave* save;
    int32_t type;  // physics object type, 0-10 (1 object, 8 motion controller)
    void* object;
};

// Before the entities are restored (phase 0) and before the physics block is
// read (phase 1, with the world object as saved and as it is now).
struct PhysPrepareRestoreParams {
    int32_t phase;
    void* savedWorldObject;  // a pointer value from the saved game: compare only
    IPhysicsObject* currentWorldObject;
};

// Restoring one object into an entity's field.
struct PhysRestoreParams {
    IRestore* restore;
    void** destination;  // the field slot that receives the object
    int32_t type;
    void* gameData;               // the owning entity
    const char* modelName;        // may be empty
    const CPhysCollide* collide;  // null: rebuilt from the sphere radius
    IPhysicsEnvironment* environment;
    void* context;       // the client physics context
    float sphereRadius;  // used without a collision model
};

// ---- Physics interface ("Dravix031") ------------------------------------

class IPhysics {
public:
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual IPhysicsEnvironment* CreateEnvironment() = 0;                   // 5
    virtual void DestroyEnvironment(IPhysicsEnvironment* environment) = 0;  // 6
    virtual void Reserved7() = 0;
    virtual IPhysicsObjectPairHash* CreateObjectPairHash() = 0;            // 8
    virtual void DestroyObjectPairHash(IPhysicsObjectPairHash* hash) = 0;  // 9: null is allowed
    // 10: a set of which elements of a model may collide, for maxElements
    // elements; starts with every pair disabled.
    virtual IPhysicsCollisionSet* CreateCollisionSet(int32_t modelIndex, int32_t maxElements) = 0;
    virtual IPhysicsCollisionSet* FindCollisionSet(int32_t modelIndex) = 0;  // 11: null when none
    virtual void DestroyAllCollisionSets() = 0;                              // 12

protected:
    ~IPhysics() = default;
};

// ---- Environment ---------------------------------------------------------

class IPhysicsEnvironment {
public:
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void SetGravity(const Vector& gravity) = 0;  // 3: units/s/s
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    // 7 and 8: a movable or a static object from a collision model at a pose.
    virtual IPhysicsObject* CreateObject(const CPhysCollide* collide, int32_t surfaceIndex,
                                         const Vector& origin, const QAngle& angles,
                                         PhysObjectParams* params) = 0;
    virtual IPhysicsObject* CreateStaticObject(const CPhysCollide* collide, int32_t surfaceIndex,
                                               const Vector& origin, const QAngle& angles,
                                               PhysObjectParams* params) = 0;
    virtual void Reserved9() = 0;
    virtual IPhysicsFluidController* CreateFluidController(IPhysicsObject* fluidObject,
                                                           PhysFluidParams* params) = 0;  // 10
    virtual void Reserved11() = 0;
    // 12: joins a ragdoll's child element to its parent inside the group.
    virtual IPhysicsConstraint* CreateRagdollConstraint(IPhysicsObject* child, IPhysicsObject* parent,
                                                        IPhysicsConstraintGroup* group,
                                                        const PhysRagdollConstraint& constraint) = 0;
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    virtual void Reserved15() = 0;
    virtual void Reserved16() = 0;
    virtual void Reserved17() = 0;
    virtual void Reserved18() = 0;
    virtual IPhysicsConstraintGroup* CreateConstraintGroup(
        const PhysConstraintGroupParams& params) = 0;        // 19
    virtual void DestroyObject(IPhysicsObject* object) = 0;  // 20
    virtual void Reserved21() = 0;
    virtual void Reserved22() = 0;
    virtual void DestroyConstraint(IPhysicsConstraint* constraint) = 0;       // 23
    virtual void DestroyConstraintGroup(IPhysicsConstraintGroup* group) = 0;  // 24
    virtual void SetCollisionSolver(IPhysicsCollisionSolver* solver) = 0;  // 25: asked before every contact
    // 26: advances the objects; collision events reach the handler during
    // the call.
    virtual void Simulate(float deltaTime) = 0;
    virtual void Reserved27() = 0;
    virtual void Reserved28() = 0;
    virtual void SetTimeStep(float timeStep) = 0;  // 29: seconds; the client uses 0.015
    virtual void Reserved30() = 0;
    virtual void Reserved31() = 0;
    virtual void SetCollisionEventHandler(IPhysicsCollisionEvent* handler) = 0;  // 32
    virtual void Reserved33() = 0;
    virtual void Reserved34() = 0;
    virtual void Reserved35() = 0;
    virtual void Reserved36() = 0;
    virtual void Reserved37() = 0;
    virtual void Reserved38() = 0;
    virtual void Reserved39() = 0;
    virtual void Reserved40() = 0;
    virtual void Reserved41() = 0;
    virtual void Reserved42() = 0;
    // 43: objects released during the coming entity shutdown need no
    // further clean-up.
    virtual void SetLevelShutdown(bool shuttingDown) = 0;
    virtual int32_t GetActiveObjectCount() const = 0;               // 44: objects that moved in the last step
    virtual void GetActiveObjects(IPhysicsObject** out) const = 0;  // 45: fills that many entries

    // Positions unknown.
    virtual void Reset() = 0;
    virtual bool Save(const PhysSaveParams& params) = 0;
    virtual void PrepareRestore(const PhysPrepareRestoreParams& params) = 0;
    virtual bool Restore(const PhysRestoreParams& params) = 0;
    virtual void PostRestore() = 0;
    // A controller that asks the handler to drive its objects inside every
    // Simulate; the environment owns it until DestroyMotionController.
    virtual IPhysicsMotionController* CreateMotionController(IMotionEvent* handler) = 0;
    virtual void DestroyMotionController(IPhysicsMotionController* controller) = 0;  // null is allowed
    // Joins two objects at one point; the group may be null.
    virtual IPhysicsConstraint* CreateBallsocketConstraint(IPhysicsObject* reference, IPhysicsObject* attached,
                                                           IPhysicsConstraintGroup* group,
                                                           const PhysBallsocketConstraint& ballsocket) = 0;

protected:
    ~IPhysicsEnvironment() = default;
};

// ---- Object --------------------------------------------------------------

// Two 16-bit flag words travel with each object. The client's bits in the
// first (game flags): 0x0008 ragdoll element, 0x0010 set on ragdoll
// elements too, 0x8000 no collision with objects of the same entity. In the
// second (callback flags): 0x0200 world object.
class IPhysicsObject {
public:
    virtual void Reserved0() = 0;
    virtual bool IsStatic() const = 0;                  // 1
    virtual void Wake() = 0;                            // 2
    virtual void Sleep() = 0;                           // 3
    virtual bool IsAsleep() const = 0;                  // 4
    virtual void SetGameData(void* gameData) = 0;       // 5
    virtual void* GetGameData() const = 0;              // 6: the owning entity or null
    virtual void SetGameFlags(uint16_t flags) = 0;      // 7
    virtual uint16_t GetGameFlags() const = 0;          // 8
    virtual void SetGameIndex(uint16_t index) = 0;      // 9
    virtual uint16_t GetGameIndex() const = 0;          // 10: element index within its model
    virtual void SetCallbackFlags(uint16_t flags) = 0;  // 11
    virtual uint16_t GetCallbackFlags() const = 0;      // 12
    virtual void Reserved13() = 0;
    virtual float GetMass() const = 0;  // 14
    virtual void Reserved15() = 0;
    virtual void Reserved16() = 0;
    virtual void Reserved17() = 0;
    virtual void Reserved18() = 0;
    virtual void Reserved19() = 0;
    virtual void Reserved20() = 0;
    virtual void Reserved21() = 0;
    virtual void Reserved22() = 0;
    // 23: ragdoll activation turns this on for every element; what it
    // switches is the module's.
    virtual void SetRagdollActivated(bool on) = 0;
    virtual void Reserved24() = 0;
    virtual void Reserved25() = 0;
    virtual void EnableMotion(bool enable) = 0;  // 26
    virtual void RecheckCollisionFilter() = 0;   // 27: after its contents or flags changed
    virtual void LocalToWorld(Vector* worldPosition, const Vector& localPosition) const = 0;  // 28
    virtual void Reserved29() = 0;
    virtual void LocalToWorldVector(Vector* worldVector, const Vector& localVector) const = 0;  // 30
    virtual void Reserved31() = 0;
    virtual void ApplyForceCenter(const Vector& forceVector) = 0;                               // 32
    virtual void ApplyForceOffset(const Vector& forceVector, const Vector& worldPosition) = 0;  // 33
    virtual void Reserved34() = 0;
    virtual void Reserved35() = 0;
    virtual void Reserved36() = 0;
    // 37, 38: teleport places the object without sweeping it through the
    // space between.
    virtual void SetPosition(const Vector& worldPosition, const QAngle& angles, bool teleport) = 0;
    virtual void SetPositionMatrix(const Matrix3x4& matrix, bool teleport) = 0;
    virtual void GetPosition(Vector* worldPosition, QAngle* angles) const = 0;  // 39: either may be null
    virtual void GetPositionMatrix(Matrix3x4* positionMatrix) const = 0;        // 40
    // 41, 44: a null pointer leaves that part alone.
    virtual void SetVelocity(const Vector* velocity, const Vector* angularVelocity) = 0;
    virtual void Reserved42() = 0;
    virtual void GetVelocity(Vector* velocity, Vector* angularVelocity) const = 0;  // 43: either may be null
    virtual void AddVelocity(const Vector* velocity, const Vector* angularVelocity) = 0;
    virtual void GetVelocityAtPoint(const Vector& worldPosition, Vector* velocity) const = 0;  // 45
    virtual void Reserved46() = 0;
    virtual void Reserved47() = 0;
    virtual void Reserved48() = 0;
    virtual void Reserved49() = 0;
    virtual void Reserved50() = 0;
    virtual IPhysicsShadowController* GetShadowController() const = 0;  // 51: non-null when one drives it
    virtual const CPhysCollide* GetCollide() const = 0;                 // 52
    virtual void Reserved53() = 0;
    virtual void Reserved54() = 0;
    virtual bool IsMovable() const = 0;  // 55: contacts can move it
    virtual void Reserved56() = 0;
    virtual void Reserved57() = 0;
    virtual void Reserved58() = 0;
    virtual void Reserved59() = 0;
    virtual void Reserved60() = 0;
    virtual void Reserved61() = 0;
    virtual void Reserved62() = 0;
    virtual void Reserved63() = 0;
    virtual void Reserved64() = 0;
    virtual void Reserved65() = 0;
    virtual void Reserved66() = 0;
    virtual void Reserved67() = 0;
    virtual void Reserved68() = 0;
    virtual uint32_t GetContents() const = 0;         // 69
    virtual void SetContents(uint32_t contents) = 0;  // 70
    virtual void Reserved71() = 0;
    // 72, 73: a walk over the object's current contacts.
    virtual IPhysicsFrictionSnapshot* CreateFrictionSnapshot() = 0;
    virtual void DestroyFrictionSnapshot(IPhysicsFrictionSnapshot* snapshot) = 0;

    // Positions unknown.
    virtual float GetSphereRadius() const = 0;  // 0 unless the object is a sphere
    // Hands the object to a shadow controller that follows the targets
    // given by MoveShadow, no faster than the two speeds.
    virtual void SetupAsShadow(float maxSpeed, float maxAngularSpeed, bool allowMotion,
                               bool allowRotation) = 0;
    // The shadow's next target, to be reached in timeToArrive seconds;
    // teleport puts the object there at once.
    virtual void MoveShadow(const Vector& targetPosition, const QAngle& targetAngles, bool teleport,
                            float timeToArrive) = 0;
    virtual int32_t GetMaterialIndex() const = 0;  // its surface index
    virtual void SetMass(float mass) = 0;         // kg; the module keeps it above 0
    // Linear and rotational damping; a null pointer leaves that one alone.
    virtual void SetDamping(const float* speed, const float* rot) = 0;
    virtual void GetDamping(float* speed, float* rot) const = 0;
    virtual void EnableDrag(bool enable) = 0;  // air drag from the object's drag coefficient
    virtual bool IsDragEnabled() const = 0;
    // One step of shadow control toward params' targets, no faster than its
    // speeds: the velocities the object needs to arrive in secondsToArrive.
    // Answers the time still to arrive after this step of dt seconds.
    virtual float ComputeShadowControl(const PhysShadowControlParams& params, float secondsToArrive,
                                       float dt) = 0;
    // The inverse of LocalToWorld.
    virtual void WorldToLocal(Vector* localPosition, const Vector& worldPosition) const = 0;

protected:
    ~IPhysicsObject() = default;
};

// ---- Constraints, fluids, sets, pair hashes, snapshots -------------------

class IPhysicsConstraint {
public:
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    // 8: the client passes 0 first; what that value means is the module's.
    virtual void SetJointFriction(float first, float friction) = 0;

    // Position unknown.
    virtual void Activate() = 0;

protected:
    ~IPhysicsConstraint() = default;
};

class IPhysicsConstraintGroup {
public:
    virtual void Reserved0() = 0;
    virtual void Activate() = 0;              // 1
    virtual bool IsInErrorState() const = 0;  // 2: stretched beyond its tolerance
    virtual void ClearErrorState() = 0;       // 3

protected:
    ~IPhysicsConstraintGroup() = default;
};

class IPhysicsFluidController {
public:
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void GetSurfacePlane(Vector* normal, float* distance) const = 0;  // 3

protected:
    ~IPhysicsFluidController() = default;
};

// Which elements of one model may collide with each other.
class IPhysicsCollisionSet {
public:
    virtual void EnableCollisions(int32_t indexA, int32_t indexB) = 0;   // 0
    virtual void DisableCollisions(int32_t indexA, int32_t indexB) = 0;  // 1
    virtual bool ShouldCollide(int32_t indexA, int32_t indexB) = 0;      // 2: element (game) indexes

protected:
    ~IPhysicsCollisionSet() = default;
};

// Pairs that must never collide; the order of the two does not matter.
class IPhysicsObjectPairHash {
public:
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual bool IsObjectPairInHash(void* objectA, void* objectB) = 0;  // 3
    virtual void RemoveAllPairsForObject(void* object) = 0;             // 4

    // Positions unknown.
    virtual void AddObjectPair(void* objectA, void* objectB) = 0;  // a pair already in is kept once
    virtual int32_t GetPairCountForObject(void* object) = 0;       // pairs the object is in
    // Writes at most maxCount partners of the object; answers how many.
    virtual int32_t GetPairListForObject(void* object, int32_t maxCount, void** partners) = 0;

protected:
    ~IPhysicsObjectPairHash() = default;
};

// Drives an object toward the targets of IPhysicsObject::MoveShadow.
class IPhysicsShadowController {
protected:
    ~IPhysicsShadowController() = default;
};

// The contacts of one object, walked from the first while valid.
class IPhysicsFrictionSnapshot {
public:
    virtual bool IsValid() const = 0;
    virtual IPhysicsObject* GetPartnerObject() const = 0;
    virtual void GetSurfaceNormal(Vector* normal) const = 0;  // points away from the object
    virtual void NextFrictionData() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    virtual void RecomputeFriction() = 0;   // 8
    virtual void ClearFrictionForce() = 0;  // 9

protected:
    ~IPhysicsFrictionSnapshot() = default;
};

// The contact an event is about.
class IPhysicsCollisionData {
public:
    virtual void Reserved0() = 0;
    virtual void GetContactPoint(Vector* point) const = 0;  // 1

protected:
    ~IPhysicsCollisionData() = default;
};

// ---- Collision interface ("DravixCollision007") --------------------------

class IPhysicsCollision {
public:
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual void Reserved10() = 0;
    virtual void Reserved11() = 0;
    virtual void Reserved12() = 0;
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    virtual void Reserved15() = 0;
    virtual void Reserved16() = 0;
    // 17: the model's point farthest along the direction, placed at origin
    // and angles.
    virtual Vector CollideGetExtent(const CPhysCollide* collide, const Vector& origin, const QAngle& angles,
                                    const Vector& direction) = 0;
    // 18: the world box of the model placed at origin and angles.
    virtual void CollideGetAABB(Vector* mins, Vector* maxs, const CPhysCollide* collide, const Vector& origin,
                                const QAngle& angles) = 0;
    virtual CPhysCollide* BBoxToCollide(const Vector& mins, const Vector& maxs) = 0;  // 19
    virtual void Reserved20() = 0;
    virtual void Reserved21() = 0;
    virtual void Reserved22() = 0;
    virtual void Reserved23() = 0;
    virtual void Reserved24() = 0;
    virtual void Reserved25() = 0;
    virtual IPhysicsKeyParser* CreateKeyParser(const char* keyValues) = 0;  // 26: over a collision text
    virtual void DestroyKeyParser(IPhysicsKeyParser* parser) = 0;           // 27
    virtual void Reserved28() = 0;
    virtual void Reserved29() = 0;
    virtual void Reserved30() = 0;
    virtual void Reserved31() = 0;
    virtual void Reserved32() = 0;
    virtual void Reserved33() = 0;
    virtual void Reserved34() = 0;
    virtual void Reserved35() = 0;
    virtual void Reserved36() = 0;
    virtual void Reserved37() = 0;
    virtual void Reserved38() = 0;
    virtual void Reserved39() = 0;
    virtual void Reserved40() = 0;
    virtual void Reserved41() = 0;
    virtual void Reserved42() = 0;
    virtual void Reserved43() = 0;
    virtual void Reserved44() = 0;
    virtual void Reserved45() = 0;
    virtual bool SupportsVirtualTerrain() = 0;  // 46

    // Positions unknown.
    // The index of the model within its model's collision data.
    virtual int32_t CollideIndex(const CPhysCollide* collide) = 0;
    // Sweeps the ray (a line or a box) against the model placed at origin
    // and angles.
    virtual void TraceBox(const RaySweep& ray, const CPhysCollide* collide, const Vector& origin,
                          const QAngle& angles, TraceResult* trace) = 0;

protected:
    ~IPhysicsCollision() = default;
};

// ---- Key parsing of collision texts --------------------------------------

// Receives each key and value of a block; the client's handlers fill their
// own records through it.
class IDravixKeyHandler {
public:
    virtual void ReadKey(void* data, const char* key, const char* value) = 0;
    virtual void SetDefaults(void* data) = 0;

protected:
    ~IDravixKeyHandler() = default;
};

// Walks the blocks of a collision text: ask for the name of the current
// block, then parse or skip it. A null handler uses the module's defaults.
class IPhysicsKeyParser {
public:
    virtual bool Finished() = 0;
    virtual const char* GetCurrentBlockName() = 0;
    virtual void ParseSolid(PhysSolid* solid, IDravixKeyHandler* handler) = 0;
    virtual void ParseFluid(PhysFluid* fluid, IDravixKeyHandler* handler) = 0;
    virtual void ParseRagdollConstraint(PhysRagdollConstraint* constraint, IDravixKeyHandler* handler) = 0;
    virtual void ParseCustom(void* data, IDravixKeyHandler* handler) = 0;
    virtual void ParseMaterialTable(uint8_t* table) = 0;  // 6: 128 bytes
    virtual void SkipBlock() = 0;

protected:
    ~IPhysicsKeyParser() = default;
};

// ---- Surface-property interface ("DravixSurfaceProps001") ----------------

class IPhysicsSurfaceProps {
public:
    virtual void Reserved0() = 0;
    // 1: adds the surfaces of one surface-property file; the text format is
    // the module's. Returns the number of surfaces now known.
    virtual int32_t ParseSurfaceData(const char* fileName, const char* text) = 0;
    virtual void Reserved2() = 0;
    virtual int32_t GetSurfaceIndex(const char* surfacePropName) = 0;  // 3: -1 when unknown
    virtual void Reserved4() = 0;
    virtual PhysSurfaceRecord* GetSurfaceData(int32_t surfaceIndex) = 0;  // 5: null outside the table
    virtual const char* GetString(uint16_t stringTableIndex) = 0;         // 6: sound names of the records
    virtual void Reserved7() = 0;
    // 8: the world's translation from map material indexes to surfaces.
    virtual void SetWorldMaterialIndexTable(const uint8_t* table, int32_t size) = 0;
    // Added for player movement: what a surface does to a walker.
    virtual const PhysSurfaceMoveRecord* GetSurfaceMoveRecord(int32_t surfaceIndex) = 0;  // null outside the table
    // Added for tool records: the surface's name; null outside the table.
    virtual const char* GetPropName(int32_t surfaceIndex) = 0;

protected:
    ~IPhysicsSurfaceProps() = default;
};

// ---- What the client supplies --------------------------------------------

// Events an environment raises while it simulates, in slot order.
class IPhysicsCollisionEvent {
public:
    virtual void OnPreCollision(PhysCollisionEventData* event) = 0;
    virtual void OnPostCollision(PhysCollisionEventData* event) = 0;
    virtual void OnFriction(IPhysicsObject* object, float energy, int32_t surfaceProps,
                            int32_t surfacePropsHit, IPhysicsCollisionData* data) = 0;
    virtual void OnStartTouch(IPhysicsObject* objectA, IPhysicsObject* objectB,
                              IPhysicsCollisionData* data) = 0;
    virtual void OnEndTouch(IPhysicsObject* objectA, IPhysicsObject* objectB,
                            IPhysicsCollisionData* data) = 0;
    virtual void OnFluidStartTouch(IPhysicsObject* object, IPhysicsFluidController* fluid) = 0;
    virtual void OnFluidEndTouch(IPhysicsObject* object, IPhysicsFluidController* fluid) = 0;
    // Three notifications the client ignores; their arguments are the
    // module's.
    virtual void Reserved7(IPhysicsObject* object) = 0;
    virtual void Reserved8(IPhysicsObject* object) = 0;
    virtual void Reserved9(IPhysicsObject* object) = 0;

protected:
    ~IPhysicsCollisionEvent() = default;
};

// Asked by an environment whether two objects may collide. The last three
// queries are the module's; the client answers them with fixed values.
class IPhysicsCollisionSolver {
public:
    // 1 collide, 0 not.
    virtual int32_t AllowCollision(IPhysicsObject* objectA, IPhysicsObject* objectB, void* gameDataA,
                                   void* gameDataB) = 0;
    virtual int32_t SolverQuery1(IPhysicsObject* objectA, IPhysicsObject* objectB, void* gameDataA,
                                 void* gameDataB, float deltaTime) = 0;
    virtual bool SolverQuery2(IPhysicsObject* object) = 0;
    virtual bool SolverQuery3(IPhysicsObject* object) = 0;

protected:
    ~IPhysicsCollisionSolver() = default;
};

// ---- Motion controllers --------------------------------------------------

// Drives its attached objects each step through the event handler's
// callback; restoring a saved controller hands it its handler again.
class IPhysicsMotionController {
public:
    virtual void SetEventHandler(IMotionEvent* handler) = 0;
    // An object already attached is kept once.
    virtual void AttachObject(IPhysicsObject* object) = 0;
    virtual void DetachObject(IPhysicsObject* object) = 0;
    virtual int32_t CountObjects() const = 0;

protected:
    ~IPhysicsMotionController() = default;
};

// Supplied by the client: asked once per step for every object attached to a
// controller it handles. Its one operation returns the module's step
// result; the pushes are filled in.
class IMotionEvent {
public:
    virtual int32_t Simulate(IPhysicsMotionController* controller, IPhysicsObject* object, float deltaTime,
                             Vector& linear, Vector& angular) = 0;

protected:
    ~IMotionEvent() = default;
};

// ---- Trace service (appended) --------------------------------------------

class IHandleEntity;

// What the client offers the module for tracing through the game's world.
class IPhysicsGameTrace {
public:
    virtual void TraceSolid(const RaySweep& ray, IHandleEntity* ignore, TraceResult* trace) = 0;
    virtual void TraceSolidOrWater(const RaySweep& ray, IHandleEntity* ignore, TraceResult* trace) = 0;
    virtual bool IsPointInWater(const Vector& point) = 0;

protected:
    ~IPhysicsGameTrace() = default;
};
