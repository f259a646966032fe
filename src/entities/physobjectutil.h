// Making and removing the physics objects of entities. For now every object
// is a box: a model's bounds, or the box asked for, in the client physics
// environment (ClientPhysics()). Reading a model's own solids comes with the
// physics code. Every object made or destroyed here is noted with the
// physics save/restore manager, so that a save can say how to rebuild it.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_BaseEntity;
class CPhysCollide;
class IPhysicsObject;
struct PhysSolid;

// A movable object of the model's bounds at a pose; null without an
// environment, a collision interface or a known model. A given solid
// supplies the object parameters and the surface.
IPhysicsObject* PhysModelCreate(C_BaseEntity* entity, int32_t modelIndex, const Vector& origin,
                                const QAngle& angles, PhysSolid* solid);

// A box object with the box solid defaults; static ones never move.
IPhysicsObject* PhysModelCreateBox(C_BaseEntity* entity, const Vector& mins, const Vector& maxs,
                                   const Vector& origin, const QAngle& angles, bool isStatic);
IPhysicsObject* PhysModelCreateBoxUnrotated(C_BaseEntity* entity, const Vector& mins, const Vector& maxs,
                                            const Vector& origin, bool isStatic);

// A box collision model from the engine's collision interface, its box
// noted for saved games; null without a collision interface.
CPhysCollide* PhysCreateBoxModel(const Vector& mins, const Vector& maxs);
// What the physics restore uses to rebuild a boxed object: the same box model.
CPhysCollide* Phys_CreateBoxCollide(const Vector& mins, const Vector& maxs);

// Forgets the object's model, detaches it from its entity and destroys it in
// the environment. Null does nothing.
void PhysDestroyObject(IPhysicsObject* object, C_BaseEntity* entity);
