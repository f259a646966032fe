// The simulation environment, collision rules and surface properties come
// with the physics code; the interfaces are already bound at start-up.
#include "entities/physics.h"

#include "engine/physics.h"

IPhysics* g_pPhysics = nullptr;
IPhysicsSurfaceProps* g_pPhysicsSurfaceProps = nullptr;
IPhysicsCollision* g_pPhysicsCollision = nullptr;

ClientPhysicsState& ClientPhysics() {
    static ClientPhysicsState s_state;
    return s_state;
}

bool Physics_Connect(CreateInterfaceFn physicsFactory) {
    g_pPhysics = static_cast<IPhysics*>(physicsFactory(VPHYSICS_INTERFACE_VERSION, nullptr));
    if (!g_pPhysics) return false;
    g_pPhysicsSurfaceProps =
        static_cast<IPhysicsSurfaceProps*>(physicsFactory(VPHYSICS_SURFACEPROPS_INTERFACE_VERSION, nullptr));
    if (!g_pPhysicsSurfaceProps) return false;
    g_pPhysicsCollision =
        static_cast<IPhysicsCollision*>(physicsFactory(VPHYSICS_COLLISION_INTERFACE_VERSION, nullptr));
    if (!g_pPhysicsCollision) return false;
    return true;
}

// No environment exists before the physics code creates one per level.
void PhysicsResetEnvironment() {}

// The client physics environment comes with the physics code; until then
// there is nothing to step.
void PhysicsSimulate() {}
