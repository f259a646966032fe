// The client's connection to the engine's physics module.
#pragma once
#include "engine/interface.h"

class IPhysics;
class IPhysicsSurfaceProps;
class IPhysicsCollision;
class IPhysicsEnvironment;
class IPhysicsObject;
class IPhysicsObjectPairHash;

extern IPhysics* g_pPhysics;
extern IPhysicsSurfaceProps* g_pPhysicsSurfaceProps;
extern IPhysicsCollision* g_pPhysicsCollision;

// Binds the three physics interfaces from the physics factory, in order;
// false as soon as one is missing.
bool Physics_Connect(CreateInterfaceFn physicsFactory);

// The client physics system's state. Until that system makes its own
// environment each level, tests set it.
struct ClientPhysicsState {
    IPhysicsEnvironment* environment = nullptr;  // null: none; not owned here
    IPhysicsObject* worldObject = nullptr;       // the world's object; null outside a level
    IPhysicsObjectPairHash* pairHash = nullptr;  // pairs that never collide; null outside a level
    void* context = nullptr;                     // handed to the module when it restores objects
};
ClientPhysicsState& ClientPhysics();

// Resets the client physics environment when one exists.
void PhysicsResetEnvironment();

// Steps the client physics for the frame (render start).
void PhysicsSimulate();
