// The engine's physics module, reached through the physics factory.
#pragma once

#define VPHYSICS_INTERFACE_VERSION "Dravix031"
#define VPHYSICS_SURFACEPROPS_INTERFACE_VERSION "DravixSurfaceProps001"
#define VPHYSICS_COLLISION_INTERFACE_VERSION "DravixCollision007"

struct Vector;
struct QAngle;
class CPhysCollide;

class IPhysics {
protected:
    ~IPhysics() = default;
};

class IPhysicsSurfaceProps {
protected:
    ~IPhysicsSurfaceProps() = default;
};

class IPhysicsObject {
public:
    virtual bool IsAsleep() const = 0;
    // The object's collision model; null for an object without one.
    virtual const CPhysCollide* GetCollide() const = 0;
    // 0 when the object is not a sphere.
    virtual float GetSphereRadius() const = 0;

protected:
    ~IPhysicsObject() = default;
};

class IPhysicsCollision {
public:
    // World-space bounds of a collision model placed at origin and angles.
    virtual void CollideGetAABB(Vector* mins, Vector* maxs, const CPhysCollide* collide, const Vector& origin,
                                const QAngle& angles) = 0;

protected:
    ~IPhysicsCollision() = default;
};
