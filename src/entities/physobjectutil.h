// Making and removing physics objects, and asking about their contacts.
// Objects live in the client's environment (ClientPhysics()); each one made
// or destroyed here is noted with the physics save/restore manager, so that
// a saved game can say how to rebuild it.
#pragma once
#include <cstdint>

#include "engine/physics.h"
#include "math/vector.h"

class C_BaseEntity;
class IHandleEntity;

// Solids against the world: what the physics helpers' and the ragdoll's
// separation rays stop at.
constexpr uint32_t kMaskSolid = 0x0200400B;

// The module's object parameters for a new object: mass 1, inertia 1,
// damping and rotational damping 0.1, rotational inertia limit 0.05, name
// "DEFAULT", drag 1, no volume, no owner, collisions enabled.
extern const PhysObjectParams g_PhysDefaultObjectParams;

// The solid of a box object: the defaults made heavy (85) and too stiff to be
// spun by contacts (inertia 1e24), surface "default".
const PhysSolid& PhysSolidDefaults();

// Reads solid `solidIndex` (-1: the first) of a model's collision text into
// `solid`. Whether or not one matched, the result's parameters then belong
// to the entity: its game data, its model name, collisions enabled. False
// when no solid matched or the model has no collision data.
bool PhysModelParseSolid(PhysSolid& solid, C_BaseEntity* entity, int32_t modelIndex, int32_t solidIndex);
bool PhysModelParseSolid(PhysSolid& solid, C_BaseEntity* entity, int32_t modelIndex);
bool PhysModelParseSolid(PhysSolid& solid, C_BaseEntity* entity, const PhysCollisionData* collide,
                         int32_t solidIndex);

// A movable object of one of the model's collision models, from the given
// solid or else the model's first. Null when the model has no solids, no
// solid parses or the module makes none. A studio model's contents, when
// set, become the object's.
IPhysicsObject* PhysModelCreate(C_BaseEntity* entity, int32_t modelIndex, const Vector& origin,
                                const QAngle& angles, PhysSolid* solid);

// An object of a collision model the caller has; without a solid the box
// solid defaults are used.
IPhysicsObject* PhysModelCreateCustom(C_BaseEntity* entity, const CPhysCollide* collide, const Vector& origin,
                                      const QAngle& angles, const char* name, bool isStatic,
                                      PhysSolid* solid);

// A box object with the box solid defaults, the box's volume and the surface
// of the entity's studio model ("flesh" when it names none).
IPhysicsObject* PhysModelCreateBox(C_BaseEntity* entity, const Vector& mins, const Vector& maxs,
                                   const Vector& origin, const QAngle& angles, bool isStatic);
IPhysicsObject* PhysModelCreateBoxUnrotated(C_BaseEntity* entity, const Vector& mins, const Vector& maxs,
                                            const Vector& origin, bool isStatic);

// A box collision model from the collision interface, its box noted for
// saved games; null without a collision interface.
CPhysCollide* PhysCreateBoxModel(const Vector& mins, const Vector& maxs);
// What the physics restore uses to rebuild a boxed object: the same box model.
CPhysCollide* Phys_CreateBoxCollide(const Vector& mins, const Vector& maxs);

// Forgets the object's model, detaches it from its entity, drops its
// never-collide pairs (and the entity's, when the entity is being deleted)
// and destroys it in the environment. Null does nothing.
void PhysDestroyObject(IPhysicsObject* object, C_BaseEntity* entity);

// The velocities the object may keep against its contacts: pushing into a
// contact with an immovable or heavier partner (mass above minMass) is
// removed, and the spin is kept only about that contact's normal. Either
// output may be null.
void PhysComputeSlideDirection(IPhysicsObject* object, const Vector& velocity, const Vector& angularVelocity,
                               Vector* outVelocity, Vector* outAngularVelocity, float minMass);

// True when a contact with an object of another owner faces the direction
// (normal . direction > 0).
bool PhysHasContactWithOtherInDirection(IPhysicsObject* object, const Vector& direction);

// Stops the object dead and lets every contact recompute its friction.
void PhysForceClearVelocity(IPhysicsObject* object);

// The physics module's trace service: traces through the client's world.
class CPhysicsGameTrace final : public IPhysicsGameTrace {
public:
    // Against solids (mask 0x0200400B), ignoring the entity.
    void TraceSolid(const RaySweep& ray, IHandleEntity* ignore, TraceResult* trace) override;
    // Solids and water (mask 0x0200403B).
    void TraceSolidOrWater(const RaySweep& ray, IHandleEntity* ignore, TraceResult* trace) override;
    // The point's contents hold water or slime.
    bool IsPointInWater(const Vector& point) override;
};

extern IPhysicsGameTrace* g_pPhysGameTrace;
