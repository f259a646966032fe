// Making and removing the physics objects of entities. For now every object
// is a box: a model's bounds, or the box asked for, in the client physics
// environment (ClientPhysics()). Reading a model's own solids and the
// bookkeeping of saved objects come with the physics code.
#pragma once
#include <cstdint>

#include "math/vector.h"

class C_BaseEntity;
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

// Detaches the object from its entity and destroys it in the environment.
// Null does nothing.
void PhysDestroyObject(IPhysicsObject* object, C_BaseEntity* entity);
