// The engine's physics module, reached through the physics factory.
#pragma once

#define VPHYSICS_INTERFACE_VERSION "Dravix031"
#define VPHYSICS_SURFACEPROPS_INTERFACE_VERSION "DravixSurfaceProps001"
#define VPHYSICS_COLLISION_INTERFACE_VERSION "DravixCollision007"

class IPhysics {
protected:
    ~IPhysics() = default;
};

class IPhysicsSurfaceProps {
protected:
    ~IPhysicsSurfaceProps() = default;
};

class IPhysicsCollision {
protected:
    ~IPhysicsCollision() = default;
};
