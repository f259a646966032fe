/*
 * Turns collision models into physics objects and takes them apart again, and answers questions
 * about their contacts. A solid description is read from a model's key text or copied from
 * defaults, then handed with a collision model to the level's environment; the creating functions
 * return null while there is no environment. New objects are registered with the save/restore
 * manager, and PhysDestroyObject undoes that before the object goes. The contact functions walk a
 * friction snapshot that they must give back, and a small trace service wraps the engine's ray and
 * point queries.
 */
#include "entities/physobjectutil.h"

#include <cstddef>
#include <cstring>

#include "animation/studio.h"
#include "engine/enginerender.h"
#include "engine/enginetrace.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "entities/physworld.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "frame/physsaverestore.h"
#include "math/mathlib.h"

// The module reads this record by position: its layout is fixed on the
// 32-bit target the module is built for.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PhysObjectParams) == 44);
static_assert(offsetof(PhysObjectParams, mass) == 4);
static_assert(offsetof(PhysObjectParams, name) == 24);
static_assert(offsetof(PhysObjectParams, gameData) == 28);
static_assert(offsetof(PhysObjectParams, dragCoefficient) == 36);
static_assert(offsetof(PhysObjectParams, enableCollisions) == 40);
#endif

// The values are matched to fields by position, so their order must follow the declaration. Both
// the solid defaults and the blank solid used for parsing start from this.
constexpr PhysObjectParams g_PhysDefaultObjectParams = {
    nullptr,    // mass-centre override: the model's own
    1.0f,       // mass
    1.0f,       // inertia
    0.1f,       // damping
    0.1f,       // rotational damping
    0.05f,      // rotational inertia limit
    "DEFAULT",  // name
    nullptr,    // game data
    0.0f,       // volume
    1.0f,       // drag coefficient
    true,       // collisions enabled
};

namespace {

// Water and slime (0x20, 0x10) and the 0x4000 bit that travels with them:
// the water mask of movement.
constexpr uint32_t kLiquidContents = 0x4030;

// A starting point for objects without key text. The inertia of 1e24 is so large that contacts can
// hardly turn such an object.
PhysSolid MakeSolidDefaults() {
    PhysSolid solid{};
    solid.params = g_PhysDefaultObjectParams;
    solid.params.mass = 85.0f;
    solid.params.inertia = 1e24f;
    std::strcpy(solid.surfaceprop, "default");
    return solid;
}

// Clears whatever the caller left in the solid first, so keys absent from the text fall back to
// defaults and not to old values.
void ResetSolid(PhysSolid& solid) {
    solid = PhysSolid{};
    solid.params = g_PhysDefaultObjectParams;
}

// Answers -1 for a null or empty name or without the surface service.
int32_t SurfaceIndexOf(const char* name) {
    if (!name || !name[0] || !g_pPhysicsSurfaceProps) return -1;
    return g_pPhysicsSurfaceProps->GetSurfaceIndex(name);
}

// The entity's studio model's surface property; "" when it has none.
const char* StudioSurfaceProp(C_BaseEntity* entity) {
    if (!entity || !entity->GetModel() || !g_pModelInfo) return "";
    uint8_t* bytes = g_pModelInfo->GetStudioModel(entity->GetModel());
    if (!bytes) return "";
    CStudioHeader header(g_pMDLCache);
    header.Init(bytes, g_pMDLCache);
    const char* name = Studio_SurfacePropName(&header);
    return name ? name : "";
}

}  // namespace

// Built on the first call and shared from then on. It is constant, so users copy it before filling
// in their own values.
const PhysSolid& PhysSolidDefaults() {
    static const PhysSolid s_defaults = MakeSolidDefaults();
    return s_defaults;
}

// ---- Reading solids ------------------------------------------------------

bool PhysModelParseSolid(PhysSolid& solid, C_BaseEntity* entity, const PhysCollisionData* collide,
                         int32_t solidIndex) {
    // Works through the key text block by block and stops at the first solid that fits; a negative
    // solidIndex accepts the first one. When nothing fits, the solid keeps its defaults, still
    // gets the entity and model name below, and the answer is false.
    ResetSolid(solid);
    bool found = false;
    if (collide && collide->keyValues && g_pPhysicsCollision) {
        IPhysicsKeyParser* parser = g_pPhysicsCollision->CreateKeyParser(collide->keyValues);
        while (!parser->Finished()) {
            if (std::strcmp(parser->GetCurrentBlockName(), "solid") != 0) {
                // Steps over blocks of other kinds; without it the parser would stay on the same
                // block and the loop would not end.
                parser->SkipBlock();
                continue;
            }
            // Parsed into a fresh copy each time, so a solid with the wrong index leaves nothing
            // behind in the result.
            PhysSolid parsed;
            ResetSolid(parsed);
            parser->ParseSolid(&parsed, &g_SolidSetup);
            if (solidIndex < 0 || parsed.index == solidIndex) {
                solid = parsed;
                found = true;
                break;
            }
        }
        g_pPhysicsCollision->DestroyKeyParser(parser);
    }
    // The module's text may leave its names unterminated.
    solid.name[sizeof(solid.name) - 1] = 0;
    solid.parent[sizeof(solid.parent) - 1] = 0;
    solid.surfaceprop[sizeof(solid.surfaceprop) - 1] = 0;
    // Set after parsing, so these values win over anything the text says. The name is stored as a
    // pointer, so the model's file name has to stay valid as long as the solid is used.
    solid.params.enableCollisions = true;
    solid.params.gameData = entity;
    const char* modelName = entity ? entity->GetModelFileName() : nullptr;
    solid.params.name = modelName ? modelName : "";
    return found;
}

bool PhysModelParseSolid(PhysSolid& solid, C_BaseEntity* entity, int32_t modelIndex, int32_t solidIndex) {
    const PhysCollisionData* collide = g_pModelInfo ? g_pModelInfo->GetCollisionData(modelIndex) : nullptr;
    // Leaves the caller's solid untouched, unlike the overload above, which resets it first.
    if (!collide) return false;
    return PhysModelParseSolid(solid, entity, collide, solidIndex);
}

bool PhysModelParseSolid(PhysSolid& solid, C_BaseEntity* entity, int32_t modelIndex) {
    return PhysModelParseSolid(solid, entity, modelIndex, -1);
}

// ---- Making objects ------------------------------------------------------

IPhysicsObject* PhysModelCreate(C_BaseEntity* entity, int32_t modelIndex, const Vector& origin,
                                const QAngle& angles, PhysSolid* solid) {
    IPhysicsEnvironment* environment = ClientPhysics().environment;
    if (!environment || !g_pModelInfo) return nullptr;
    const PhysCollisionData* collide = g_pModelInfo->GetCollisionData(modelIndex);
    // Only the low 15 bits are the count: 0x8003 means 3 solids.
    const int32_t solidCount = collide ? (collide->solidCount & 0x7FFF) : 0;
    if (solidCount == 0 || !collide->solids) return nullptr;

    PhysSolid parsed;
    // The local copy lives until the function ends, because the pointer to it is used up to the
    // creation call. A solid passed in by the caller is used directly and has its surface name
    // terminated in place.
    if (!solid) {
        if (!PhysModelParseSolid(parsed, entity, modelIndex)) return nullptr;
        solid = &parsed;
    }
    // The solid's index comes from model text: only a model the data has
    // may be handed to the module.
    if (solid->index < 0 || solid->index >= solidCount || !collide->solids[solid->index]) return nullptr;
    solid->surfaceprop[sizeof(solid->surfaceprop) - 1] = 0;
    const int32_t surfaceIndex = solid->surfaceprop[0] ? SurfaceIndexOf(solid->surfaceprop) : -1;
    IPhysicsObject* object = environment->CreateObject(collide->solids[solid->index], surfaceIndex, origin,
                                                       angles, &solid->params);
    if (!object) return nullptr;

    const model_t* model = g_pModelInfo->GetModel(modelIndex);
    if (model && g_pModelInfo->GetModelType(model) == MODEL_TYPE_STUDIO) {
        uint32_t contents = static_cast<uint32_t>(g_pModelInfo->GetModelContents(modelIndex));
        // Liquid models still block objects.
        if (contents & kLiquidContents) contents |= 1u;
        // Contents of zero leave the object's own value alone. After a change the collision filter
        // has to be run again, since earlier decisions were made with the old contents.
        if (contents != 0 && contents != object->GetContents()) {
            object->SetContents(contents);
            object->RecheckCollisionFilter();
        }
    }
    // Tells save/restore which model the object came from; PhysDestroyObject withdraws the entry.
    PhysSaveRestoreManager()->AssociateModelIndex(object, modelIndex);
    return object;
}

IPhysicsObject* PhysModelCreateCustom(C_BaseEntity* entity, const CPhysCollide* collide, const Vector& origin,
                                      const QAngle& angles, const char* name, bool isStatic,
                                      PhysSolid* solid) {
    IPhysicsEnvironment* environment = ClientPhysics().environment;
    if (!environment || !collide) return nullptr;
    PhysSolid fallback;
    if (!solid) {
        // A copy, because the game data and name are written into the solid below. A caller's own
        // solid is changed by those writes.
        fallback = PhysSolidDefaults();
        solid = &fallback;
    }
    solid->surfaceprop[sizeof(solid->surfaceprop) - 1] = 0;
    const int32_t surfaceIndex = SurfaceIndexOf(solid->surfaceprop);
    solid->params.gameData = entity;
    solid->params.name = name;
    IPhysicsObject* object =
        isStatic ? environment->CreateStaticObject(collide, surfaceIndex, origin, angles, &solid->params)
                 : environment->CreateObject(collide, surfaceIndex, origin, angles, &solid->params);
    if (object) PhysSaveRestoreManager()->AssociateModel(object, collide);
    return object;
}

IPhysicsObject* PhysModelCreateBox(C_BaseEntity* entity, const Vector& mins, const Vector& maxs,
                                   const Vector& origin, const QAngle& angles, bool isStatic) {
    // Tested before the box model is made, so that none is built with no environment to use it.
    if (!ClientPhysics().environment) return nullptr;
    PhysSolid solid = PhysSolidDefaults();
    const Vector size = maxs - mins;
    // The plain product of the sides: 32 by 32 by 72 gives 73728.
    solid.params.volume = size.x * size.y * size.z;
    const char* surface = StudioSurfaceProp(entity);
    // Falls back to "flesh" when the entity's model names no surface. strncpy does not terminate a
    // name that fills the space, hence the next line.
    std::strncpy(solid.surfaceprop, surface[0] ? surface : "flesh", sizeof(solid.surfaceprop) - 1);
    solid.surfaceprop[sizeof(solid.surfaceprop) - 1] = 0;
    CPhysCollide* collide = PhysCreateBoxModel(mins, maxs);
    const char* modelName = entity ? entity->GetModelFileName() : nullptr;
    return PhysModelCreateCustom(entity, collide, origin, angles, modelName ? modelName : "", isStatic,
                                 &solid);
}

IPhysicsObject* PhysModelCreateBoxUnrotated(C_BaseEntity* entity, const Vector& mins, const Vector& maxs,
                                            const Vector& origin, bool isStatic) {
    return PhysModelCreateBox(entity, mins, maxs, origin, QAngle(), isStatic);
}

CPhysCollide* PhysCreateBoxModel(const Vector& mins, const Vector& maxs) {
    if (!g_pPhysicsCollision) return nullptr;
    CPhysCollide* collide = g_pPhysicsCollision->BBoxToCollide(mins, maxs);
    // Keeps the bounds together with the model, so the save/restore manager can tell which box it
    // was made from.
    if (collide) PhysSaveRestoreManager()->NoteBBox(mins, maxs, collide);
    return collide;
}

CPhysCollide* Phys_CreateBoxCollide(const Vector& mins, const Vector& maxs) {
    return PhysCreateBoxModel(mins, maxs);
}

// ---- Destroying objects --------------------------------------------------

void PhysDestroyObject(IPhysicsObject* object, C_BaseEntity* entity) {
    if (!object) return;
    // The steps below use the object's pointer, so destroying it has to come last. The manager and
    // the pair table would otherwise be left with a dead pointer.
    PhysSaveRestoreManager()->ForgetModel(object);
    // Collision callbacks still queued for the object must not reach the
    // entity through it.
    object->SetGameData(nullptr);
    if (IPhysicsObjectPairHash* pairs = ClientPhysics().pairHash) {
        pairs->RemoveAllPairsForObject(object);
        // Pairs listed under the entity itself go only when it is marked for removal; an entity
        // that lives on keeps them.
        if (entity && (entity->GetEntityFlagWord() & EFL_KILLME)) pairs->RemoveAllPairsForObject(entity);
    }
    if (IPhysicsEnvironment* environment = ClientPhysics().environment) environment->DestroyObject(object);
}

// ---- Contacts ------------------------------------------------------------

void PhysComputeSlideDirection(IPhysicsObject* object, const Vector& velocity, const Vector& angularVelocity,
                               Vector* outVelocity, Vector* outAngularVelocity, float minMass) {
    // Works on copies, so the output vectors may be the same ones as the inputs.
    Vector slide = velocity;
    Vector spin = angularVelocity;
    if (object) {
        IPhysicsFrictionSnapshot* snapshot = object->CreateFrictionSnapshot();
        for (; snapshot && snapshot->IsValid(); snapshot->NextFrictionData()) {
            IPhysicsObject* partner = snapshot->GetPartnerObject();
            // Movable partners up to minMass do not count as obstacles; fixed or heavier ones do.
            if (partner && partner->IsMovable() && partner->GetMass() <= minMass) continue;
            Vector normal;
            snapshot->GetSurfaceNormal(&normal);
            // Keeps only the spin around the contact normal. It is left alone when the caller does
            // not ask for it.
            if (outAngularVelocity) spin = normal * DotProduct(spin, normal);
            const float into = DotProduct(slide, normal);
            // Takes away the part of the motion that runs into the contact. With velocity (100, 0,
            // -50) and normal (0, 0, -1) the part is 50 and (100, 0, 0) remains. Motion away from
            // the contact is kept, and each contact works on the result of the one before.
            if (into > 0.0f) slide = slide - normal * into;
        }
        if (snapshot) object->DestroyFrictionSnapshot(snapshot);
    }
    if (outVelocity) *outVelocity = slide;
    if (outAngularVelocity) *outAngularVelocity = spin;
}

bool PhysHasContactWithOtherInDirection(IPhysicsObject* object, const Vector& direction) {
    if (!object) return false;
    bool found = false;
    IPhysicsFrictionSnapshot* snapshot = object->CreateFrictionSnapshot();
    for (; snapshot && snapshot->IsValid(); snapshot->NextFrictionData()) {
        IPhysicsObject* partner = snapshot->GetPartnerObject();
        // Equal game data means both objects belong to the same entity, so its own parts touching
        // each other are not counted.
        if (!partner || partner->GetGameData() == object->GetGameData()) continue;
        Vector normal;
        snapshot->GetSurfaceNormal(&normal);
        // Strictly above zero: a contact at a right angle to the direction does not count. The
        // break still leads through the release of the snapshot below.
        if (DotProduct(normal, direction) > 0.0f) {
            found = true;
            break;
        }
    }
    if (snapshot) object->DestroyFrictionSnapshot(snapshot);
    return found;
}

void PhysForceClearVelocity(IPhysicsObject* object) {
    if (!object) return;
    IPhysicsFrictionSnapshot* snapshot = object->CreateFrictionSnapshot();
    const Vector zero;
    object->SetVelocity(&zero, &zero);
    for (; snapshot && snapshot->IsValid(); snapshot->NextFrictionData()) {
        // Zero velocity alone is not enough, as the contacts still hold friction force; it is
        // cleared and worked out again for each one.
        snapshot->ClearFrictionForce();
        snapshot->RecomputeFriction();
    }
    if (snapshot) object->DestroyFrictionSnapshot(snapshot);
}

// ---- Trace service -------------------------------------------------------

namespace {

// Contains all the bits of kLiquidContents, so a trace with it also stops at water and slime.
constexpr uint32_t kMaskSolidOrWater = 0x0200403B;

CPhysicsGameTrace s_physicsGameTrace;

}  // namespace

IPhysicsGameTrace* g_pPhysGameTrace = &s_physicsGameTrace;

void CPhysicsGameTrace::TraceSolid(const RaySweep& ray, IHandleEntity* ignore, TraceResult* trace) {
    Trace_Ray(ray, kMaskSolid, ignore, 0, trace);
}

void CPhysicsGameTrace::TraceSolidOrWater(const RaySweep& ray, IHandleEntity* ignore, TraceResult* trace) {
    Trace_Ray(ray, kMaskSolidOrWater, ignore, 0, trace);
}

// Slime counts as water here, because the mask covers both. Without the trace service the answer
// is false.
bool CPhysicsGameTrace::IsPointInWater(const Vector& point) {
    if (!g_pEngineTrace) return false;
    return (static_cast<uint32_t>(g_pEngineTrace->GetPointContents(point, nullptr)) & kLiquidContents) != 0;
}
