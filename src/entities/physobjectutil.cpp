#include "entities/physobjectutil.h"

#include "engine/enginerender.h"
#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "frame/engineinterfaces.h"
#include "frame/physsaverestore.h"

namespace {

// The module's defaults for a new object.
PhysObjectParams DefaultObjectParams() {
    PhysObjectParams params{};
    params.massCenterOverride = nullptr;
    params.mass = 1.0f;
    params.inertia = 1.0f;
    params.damping = 0.1f;
    params.rotDamping = 0.1f;
    params.rotInertiaLimit = 0.05f;
    params.name = "DEFAULT";
    params.gameData = nullptr;
    params.volume = 0.0f;
    params.dragCoefficient = 1.0f;
    params.enableCollisions = true;
    return params;
}

IPhysicsObject* CreateInEnvironment(const CPhysCollide* collide, int32_t surfaceIndex, const Vector& origin,
                                    const QAngle& angles, PhysObjectParams* params, bool isStatic) {
    IPhysicsEnvironment* environment = ClientPhysics().environment;
    if (!environment || !collide) return nullptr;
    return isStatic ? environment->CreateStaticObject(collide, surfaceIndex, origin, angles, params)
                    : environment->CreateObject(collide, surfaceIndex, origin, angles, params);
}

}  // namespace

IPhysicsObject* PhysModelCreate(C_BaseEntity* entity, int32_t modelIndex, const Vector& origin,
                                const QAngle& angles, PhysSolid* solid) {
    if (!ClientPhysics().environment || !g_pPhysicsCollision || !g_pModelInfo) return nullptr;
    const model_t* model = g_pModelInfo->GetModel(modelIndex);
    if (!model) return nullptr;

    Vector mins, maxs;
    g_pModelInfo->GetModelBounds(model, mins, maxs);
    PhysObjectParams params = solid ? solid->params : DefaultObjectParams();
    params.enableCollisions = true;
    params.gameData = entity;
    const char* modelName = g_pModelInfo->GetModelName(model);
    params.name = modelName ? modelName : "";
    int32_t surfaceIndex = -1;
    if (solid && solid->surfaceprop[0] && g_pPhysicsSurfaceProps)
        surfaceIndex = g_pPhysicsSurfaceProps->GetSurfaceIndex(solid->surfaceprop);
    IPhysicsObject* object = CreateInEnvironment(g_pPhysicsCollision->BBoxToCollide(mins, maxs), surfaceIndex,
                                                 origin, angles, &params, false);
    if (object) PhysSaveRestoreManager()->AssociateModelIndex(object, modelIndex);
    return object;
}

IPhysicsObject* PhysModelCreateBox(C_BaseEntity* entity, const Vector& mins, const Vector& maxs,
                                   const Vector& origin, const QAngle& angles, bool isStatic) {
    if (!ClientPhysics().environment || !g_pPhysicsCollision) return nullptr;
    PhysObjectParams params = DefaultObjectParams();
    // The box solid defaults: heavy, and too stiff to be spun by contacts.
    params.mass = 85.0f;
    params.inertia = 1e24f;
    const Vector size = maxs - mins;
    params.volume = size.x * size.y * size.z;
    params.gameData = entity;
    const char* modelName = entity ? entity->GetModelFileName() : nullptr;
    params.name = modelName ? modelName : "";
    CPhysCollide* collide = PhysCreateBoxModel(mins, maxs);
    IPhysicsObject* object = CreateInEnvironment(collide, -1, origin, angles, &params, isStatic);
    if (object) PhysSaveRestoreManager()->AssociateModel(object, collide);
    return object;
}

IPhysicsObject* PhysModelCreateBoxUnrotated(C_BaseEntity* entity, const Vector& mins, const Vector& maxs,
                                            const Vector& origin, bool isStatic) {
    return PhysModelCreateBox(entity, mins, maxs, origin, QAngle(), isStatic);
}

CPhysCollide* PhysCreateBoxModel(const Vector& mins, const Vector& maxs) {
    if (!g_pPhysicsCollision) return nullptr;
    CPhysCollide* collide = g_pPhysicsCollision->BBoxToCollide(mins, maxs);
    PhysSaveRestoreManager()->NoteBBox(mins, maxs, collide);
    return collide;
}

CPhysCollide* Phys_CreateBoxCollide(const Vector& mins, const Vector& maxs) {
    return PhysCreateBoxModel(mins, maxs);
}

void PhysDestroyObject(IPhysicsObject* object, C_BaseEntity*) {
    if (!object) return;
    PhysSaveRestoreManager()->ForgetModel(object);
    // Collision callbacks still queued for the object must not reach the
    // entity through it.
    object->SetGameData(nullptr);
    if (IPhysicsEnvironment* environment = ClientPhysics().environment) environment->DestroyObject(object);
}
