/*
 * Connects the client to the physics module, builds a physics environment for each level, steps it
 * every frame and decides which object pairs may collide. Physics_Connect has to succeed first,
 * because level init does nothing without the module pointer. Level init stores the environment,
 * pair hash and world object in one shared state, and level shutdown destroys or clears them.
 * During a step the module calls back into the collision event object, which filters pairs and
 * queues touches; once the step is over, the queue is replayed as touch links between entities.
 */
#include "entities/physics.h"

#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "entities/c_world.h"
#include "entities/collisionproperty.h"
#include "entities/dataobjects.h"
#include "entities/physobjectutil.h"
#include "entities/physworld.h"
#include "entities/surfaceprops.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/gamerules.h"
#include "lattice/convar.h"
#include "plinth/profile.h"

IPhysics* g_pPhysics = nullptr;
IPhysicsSurfaceProps* g_pPhysicsSurfaceProps = nullptr;
IPhysicsCollision* g_pPhysicsCollision = nullptr;

ConVar cl_phys_timescale("cl_phys_timescale", "1.0", 0x4000,
                         "Sets the scale of time for client-side physics (ragdolls)");
ConVar cl_ragdoll_collide("cl_ragdoll_collide", "0", 0);

namespace {

constexpr const char* kBudgetGroupPhysics = "Physics";

// The module's simulation tick; it sub-steps whatever time it is given.
constexpr float kPhysicsTimeStep = 0.015f;

// Game flags of physics objects.
constexpr uint16_t kFlagNoSelfCollisions = 0x8000;

constexpr uint8_t kMoveTypePush = 7;
constexpr uint8_t kMoveTypePhysics = 6;

CPhysicsSystem g_PhysicsSystem;
CCollisionEvent g_Collisions;

// Moved by something other than contacts: a pusher, or an entity carried by
// its parent, unless it and its whole hierarchy are physics-driven.
bool IsPushed(C_BaseEntity* entity) {
    if (entity->m_MoveType == kMoveTypePush) return true;
    if (!entity->GetHierarchyParent()) return false;
    C_BaseEntity* root = entity->GetHierarchyRoot();
    // Only the entity and its root are examined, not the links between them. A child of move type
    // 6 under a root of type 6 is not pushed; the same child under a root of type 7 is.
    return !(entity->m_MoveType == kMoveTypePhysics && root && root->m_MoveType == kMoveTypePhysics);
}

}  // namespace

ClientPhysicsState& ClientPhysics() {
    // A function-local static is built on the first call, so the state is ready whichever
    // translation unit asks for it first.
    static ClientPhysicsState s_state;
    return s_state;
}

CPhysicsSystem& PhysicsSystem() { return g_PhysicsSystem; }
CCollisionEvent& PhysicsCollisionEvents() { return g_Collisions; }

// Stops at the first interface the factory does not supply and returns false; pointers fetched
// before that stay set. Surface properties are initialised last, once all three interfaces are
// present.
bool Physics_Connect(CreateInterfaceFn physicsFactory) {
    g_pPhysics = static_cast<IPhysics*>(physicsFactory(VPHYSICS_INTERFACE_VERSION, nullptr));
    if (!g_pPhysics) return false;
    g_pPhysicsSurfaceProps =
        static_cast<IPhysicsSurfaceProps*>(physicsFactory(VPHYSICS_SURFACEPROPS_INTERFACE_VERSION, nullptr));
    if (!g_pPhysicsSurfaceProps) return false;
    g_pPhysicsCollision =
        static_cast<IPhysicsCollision*>(physicsFactory(VPHYSICS_COLLISION_INTERFACE_VERSION, nullptr));
    if (!g_pPhysicsCollision) return false;
    surfaceprops::Init(g_pPhysicsSurfaceProps, g_pFileSystem);
    return true;
}

void Physics_SimulateFrame() { g_PhysicsSystem.PhysicsSimulate(); }

IPhysicsObject* Physics_GetWorldObject() { return ClientPhysics().worldObject; }

void PhysicsResetEnvironment() {
    if (IPhysicsEnvironment* environment = ClientPhysics().environment) environment->Reset();
}

void PhysicsSimulate() { Physics_SimulateFrame(); }

// ---- CPhysicsSystem --------------------------------------------------------

CPhysicsSystem::CPhysicsSystem() : CAutoGameSystemPerFrame("CPhysicsSystem") {}

CPhysicsSystem::~CPhysicsSystem() = default;

void CPhysicsSystem::LevelInitBeforeEntities() { m_impactSounds.RemoveAll(); }

void CPhysicsSystem::LevelInitAfterEntities() {
    if (!g_pPhysics) return;
    ClientPhysicsState& state = ClientPhysics();
    state.environment = g_pPhysics->CreateEnvironment();
    state.pairHash = g_pPhysics->CreateObjectPairHash();
    if (!state.environment) return;

    // Gravity is sampled once here, with the sign flipped to point down z: a setting of 800 gives
    // (0, 0, -800).
    state.environment->SetGravity(Vector(0.0f, 0.0f, -sv_gravity.GetFloat()));
    state.environment->SetTimeStep(kPhysicsTimeStep);
    // One object serves as both event handler and solver. It is installed before the world and
    // static props are created, so the filter is in place before they exist.
    state.environment->SetCollisionEventHandler(&g_Collisions);
    state.environment->SetCollisionSolver(&g_Collisions);

    const PhysCollisionData* worldCollision = g_pModelInfo ? g_pModelInfo->GetCollisionData(1) : nullptr;
    state.worldObject = PhysCreateWorld(GetClientWorldEntity(), worldCollision, g_PhysDefaultObjectParams);

    if (g_pStaticPropMgr)
        g_pStaticPropMgr->CreateVPhysicsRepresentations(state.environment, &g_SolidSetup, nullptr);
}

void CPhysicsSystem::LevelShutdownBeforeEntities() {
    // The environment is told of the shutdown while entities still exist; its destruction waits
    // until they are gone.
    if (IPhysicsEnvironment* environment = ClientPhysics().environment) environment->SetLevelShutdown(true);
}

void CPhysicsSystem::LevelShutdownAfterEntities() {
    m_impactSounds.ClearAndFree();
    ClientPhysicsState& state = ClientPhysics();
    if (g_pPhysics) {
        if (state.environment) g_pPhysics->DestroyEnvironment(state.environment);
        g_pPhysics->DestroyObjectPairHash(state.pairHash);
        g_pPhysics->DestroyAllCollisionSets();
    }
    // Cleared even when the module pointer is null, so later calls see no environment and skip
    // their work instead of using a destroyed one.
    state.pairHash = nullptr;
    state.environment = nullptr;
    state.worldObject = nullptr;
}

void CPhysicsSystem::PhysicsSimulate() {
    PROFILE_SCOPE("CPhysicsSystem::PhysicsSimulate", kBudgetGroupPhysics);
    if (IPhysicsEnvironment* environment = ClientPhysics().environment) {
        // Touches reported while the module is stepping are queued, so entity touch links do not
        // change in the middle of the simulation.
        g_Collisions.BufferTouchEvents(true);
        const float frameTime = g_pGlobals ? g_pGlobals->frametime : 0.0f;
        // The time scale stretches the frame time, not the tick: a 0.02 s frame at scale 0.5
        // simulates 0.01 s.
        environment->Simulate(frameTime * cl_phys_timescale.GetFloat());

        // The module says how many moved; a hostile count must not size
        // anything on the stack, so they go into a buffer kept between steps.
        const int32_t activeCount = environment->GetActiveObjectCount();
        if (activeCount > 0) {
            // Emptying first makes the buffer exactly activeCount long. The slots are then nulled
            // so that any the module leaves unfilled do not hold stale pointers.
            m_activeObjects.RemoveAll();
            m_activeObjects.InsertRunBefore(0, activeCount);
            for (IPhysicsObject*& slot : m_activeObjects) slot = nullptr;
            environment->GetActiveObjects(m_activeObjects.Base());
            for (int32_t i = 0; i < activeCount; ++i) {
                IPhysicsObject* object = m_activeObjects[i];
                C_BaseEntity* entity = EntityOf(object);
                if (!entity) continue;
                if (entity->CollisionProp()->PhysicsMovesSurroundingBox())
                    entity->CollisionProp()->InvalidateSurroundingBox();
                entity->DravixUpdate(object);
            }
        }

        // Buffering goes off before the flush, which turns it on for its own duration and then
        // restores the value it found.
        g_Collisions.BufferTouchEvents(false);
        g_Collisions.UpdateFrictionSounds();
        g_Collisions.FlushTouchEvents();
        g_Collisions.PruneFluidTouches();
    }
    // Outside the environment check, so impact sounds are still handled when no environment
    // exists.
    PlayImpactSounds();
}

// ---- CCollisionEvent -------------------------------------------------------

// Impacts, scrapes and splashes are in physicssounds.cpp.

int32_t CCollisionEvent::AllowCollision(IPhysicsObject* objectA, IPhysicsObject* objectB, void* gameDataA,
                                        void* gameDataB) {
    C_BaseEntity* entityA = static_cast<C_BaseEntity*>(gameDataA);
    C_BaseEntity* entityB = static_cast<C_BaseEntity*>(gameDataB);
    // An object without an entity is not filtered at all: the pair collides.
    if (!entityA || !entityB) return 1;

    if (entityA == entityB) {
        // The flag on either object is enough: 0x8000 on one and 0 on the other still combine to
        // 0x8000, and the pair is refused.
        if ((objectA->GetGameFlags() | objectB->GetGameFlags()) & kFlagNoSelfCollisions) return 0;
        IPhysicsCollisionSet* set =
            g_pPhysics ? g_pPhysics->FindCollisionSet(entityA->GetModelSlot()) : nullptr;
        // Without a collision set for the model, parts of one entity collide with each other; with
        // one, the two game indices decide.
        if (!set) return 1;
        return set->ShouldCollide(objectA->GetGameIndex(), objectB->GetGameIndex()) ? 1 : 0;
    }

    if (C_GameRules* rules = GameRules()) {
        if (!rules->GroupsCollide(entityA->m_CollisionGroup, entityB->m_CollisionGroup)) return 0;
    }

    if ((objectA->GetGameFlags() & kFlagRagdollElement) && (objectB->GetGameFlags() & kFlagRagdollElement) &&
        cl_ragdoll_collide.GetInt() == 0)
        return 0;

    // Both directions must pass. If A has contents 1 and B's mask is 3, the first test passes; if
    // B has contents 2 and A's mask is 1, the second gives 0 and the pair is refused.
    if ((objectA->GetContents() & entityB->GetSolidMask()) == 0) return 0;
    if ((objectB->GetContents() & entityA->GetSolidMask()) == 0) return 0;

    if (IPhysicsObjectPairHash* hash = ClientPhysics().pairHash) {
        // A pair can be disabled at two levels: an entity entry covers every object of the two
        // entities, an object entry just those two objects.
        if (hash->IsObjectPairInHash(entityA, entityB) || hash->IsObjectPairInHash(objectA, objectB))
            return 0;
    }

    const bool pushedA = IsPushed(entityA);
    const bool pushedB = IsPushed(entityB);
    // A pushed entity's motion is not decided by contacts, so it ignores immovable objects and
    // other pushed entities but still collides with movable ones.
    if (pushedA && !objectB->IsMovable()) return 0;
    if (pushedB && !objectA->IsMovable()) return 0;
    if (pushedA && pushedB) return 0;

    if (objectA->GetShadowController() && objectB->GetShadowController()) return 0;
    return 1;
}

void CCollisionEvent::OnStartTouch(IPhysicsObject* objectA, IPhysicsObject* objectB, IPhysicsCollisionData*) {
    C_BaseEntity* entityA = EntityOf(objectA);
    C_BaseEntity* entityB = EntityOf(objectB);
    if (!entityA || !entityB) return;
    if (m_bBufferTouchEvents)
        AddTouchEvent(entityA, entityB, kTouchStart);
    else
        HandleTouch(entityA, entityB, kTouchStart);
}

void CCollisionEvent::OnEndTouch(IPhysicsObject* objectA, IPhysicsObject* objectB, IPhysicsCollisionData*) {
    C_BaseEntity* entityA = EntityOf(objectA);
    C_BaseEntity* entityB = EntityOf(objectB);
    if (!entityA || !entityB) return;
    if (m_bBufferTouchEvents)
        AddTouchEvent(entityA, entityB, kTouchEnd);
    else
        HandleTouch(entityA, entityB, kTouchEnd);
}

void CCollisionEvent::AddTouchEvent(C_BaseEntity* entityA, C_BaseEntity* entityB, int32_t kind) {
    touchevent_t event;
    event.entityA = entityA;
    event.entityB = entityB;
    event.kind = kind;
    // Appending keeps the order of arrival, so a start followed by an end for the same pair
    // replays as a start, then an end.
    m_touchEvents.Append(event);
}

void CCollisionEvent::HandleTouch(C_BaseEntity* entityA, C_BaseEntity* entityB, int32_t kind) {
    if (kind == kTouchStart) {
        // The contact lasts until the physics module reports its end (below):
        // the links are marked permanent so that no untouch check drops them.
        if (touchlink_t* link = entityA->MarkTouching(entityB)) link->touchStamp = kTouchStampPermanent;
        if (touchlink_t* link = entityB->MarkTouching(entityA)) link->touchStamp = kTouchStampPermanent;
    } else if (kind == kTouchEnd) {
        // Links are held on both entities, so the end of a contact releases each side from the
        // other.
        C_BaseEntity::ReleaseToucher(entityA, entityB);
        C_BaseEntity::ReleaseToucher(entityB, entityA);
    }
}

void CCollisionEvent::FlushTouchEvents() {
    const bool wasBuffering = m_bBufferTouchEvents;
    // Touches raised by a handler during the replay join the end of this queue and are reached by
    // the same loop, rather than being handled nested inside the current one.
    m_bBufferTouchEvents = true;
    // The count is read again each pass: a touch handler may raise more.
    for (int32_t i = 0; i < m_touchEvents.Count(); ++i) {
        // Taken by value, since an append during HandleTouch may move the array's storage and
        // leave a reference dangling.
        const touchevent_t event = m_touchEvents[i];
        HandleTouch(event.entityA, event.entityB, event.kind);
    }
    m_touchEvents.RemoveAll();
    m_bBufferTouchEvents = wasBuffering;
}
