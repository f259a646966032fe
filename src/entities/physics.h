// The client's own rigid-body simulation, done by the engine's physics
// module: the connection to the module, the one environment a loaded level
// has, the per-frame step, which objects may collide, and the touch
// notifications the module raises while it steps.
#pragma once
#include <cstdint>

#include "engine/interface.h"
#include "engine/physics.h"
#include "frame/gamesystem.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class C_BaseEntity;
class ConVar;

extern IPhysics* g_pPhysics;
extern IPhysicsSurfaceProps* g_pPhysicsSurfaceProps;
extern IPhysicsCollision* g_pPhysicsCollision;

extern ConVar cl_phys_timescale;
extern ConVar cl_ragdoll_collide;

// Binds the three physics interfaces from the physics factory, in order;
// false as soon as one is missing (the surface properties are then not
// loaded). Then loads the surface properties.
bool Physics_Connect(CreateInterfaceFn physicsFactory);

// One physics step; the frame's render-begin stage runs it after the client
// thinks.
void Physics_SimulateFrame();

// The level's first world object; null outside a level.
IPhysicsObject* Physics_GetWorldObject();

// What exists of the module while a level is loaded. Owned by the physics
// system; save/restore and the object utilities read it.
struct ClientPhysicsState {
    IPhysicsEnvironment* environment = nullptr;  // null outside a level
    IPhysicsObjectPairHash* pairHash = nullptr;  // pairs that never collide; null outside a level
    IPhysicsObject* worldObject = nullptr;       // the world's first object; null outside a level
    void* context = nullptr;                     // handed to the module when it restores objects
};
ClientPhysicsState& ClientPhysics();

// Resets the client physics environment when one exists.
void PhysicsResetEnvironment();

// The frame step under its older name.
void PhysicsSimulate();

// One impact waiting to be played at the end of the step.
struct impactsound_t {
    C_BaseEntity* entity;  // the entity hit; kept, not used when playing
    int32_t entityIndex;   // always 0: impacts sound from the world
    int32_t channel;       // always 6
    float volume;          // summed over merged impacts
    float speed;           // largest squared speed merged in, plus 0.0001
    int16_t surface;       // surface index of the object
    int16_t otherSurface;  // surface index of the partner
    Vector origin;         // where the loudest merged object was
};

class CPhysicsSystem final : public CAutoGameSystemPerFrame {
public:
    CPhysicsSystem();
    ~CPhysicsSystem() override;

    const char* Name() override { return "CPhysicsSystem"; }
    bool Init() override { return true; }
    void Shutdown() override {}
    void LevelInitBeforeEntities() override;
    void LevelInitAfterEntities() override;
    void LevelShutdownBeforeEntities() override;
    void LevelShutdownAfterEntities() override;
    bool RunsPerFrame() override { return true; }
    // Stepping is Physics_SimulateFrame's, not the per-frame update's.
    void Update(float) override {}

    void PhysicsSimulate();

    // The impact sounds of a step. Merging and playing them belong to the
    // collision sounds, which are not here yet: until then an impact is
    // kept as given and playing empties the list and counts the pass.
    void AddImpactSound(const impactsound_t& sound);
    void PlayImpactSounds();
    int32_t ImpactSoundCount() const { return m_impactSounds.Count(); }
    const impactsound_t& ImpactSound(int32_t i) const { return m_impactSounds[i]; }
    int32_t ImpactSoundPlays() const { return m_impactSoundPlays; }

private:
    CUtlVector<impactsound_t> m_impactSounds;
    CUtlVector<IPhysicsObject*> m_activeObjects;  // scratch for the moved objects, kept between steps
    int32_t m_impactSoundPlays = 0;
};

CPhysicsSystem& PhysicsSystem();

// A touch the module reported while it stepped, replayed after the step.
struct touchevent_t {
    C_BaseEntity* entityA;
    C_BaseEntity* entityB;
    int32_t kind;  // kTouchStart or kTouchEnd
};

// Receives the module's collision events and answers whether two objects may
// collide. Touches that arrive while the environment steps are buffered:
// entity touch links change only once the step is over.
class CCollisionEvent final : public IPhysicsCollisionEvent, public IPhysicsCollisionSolver {
public:
    static constexpr int32_t kTouchStart = 0;
    static constexpr int32_t kTouchEnd = 1;
    static constexpr int32_t kFrictionSlots = 8;

    CCollisionEvent();

    // ---- IPhysicsCollisionEvent, slot order ----
    void OnPreCollision(PhysCollisionEventData*) override {}
    void OnPostCollision(PhysCollisionEventData* event) override;
    void OnFriction(IPhysicsObject* object, float energy, int32_t surfaceProps, int32_t surfacePropsHit,
                    IPhysicsCollisionData* data) override;
    void OnStartTouch(IPhysicsObject* objectA, IPhysicsObject* objectB, IPhysicsCollisionData* data) override;
    void OnEndTouch(IPhysicsObject* objectA, IPhysicsObject* objectB, IPhysicsCollisionData* data) override;
    void OnFluidStartTouch(IPhysicsObject* object, IPhysicsFluidController* fluid) override;
    void OnFluidEndTouch(IPhysicsObject*, IPhysicsFluidController*) override {}
    void Reserved7(IPhysicsObject*) override {}
    void Reserved8(IPhysicsObject*) override {}
    void Reserved9(IPhysicsObject*) override {}

    // ---- IPhysicsCollisionSolver, slot order ----
    int32_t AllowCollision(IPhysicsObject* objectA, IPhysicsObject* objectB, void* gameDataA,
                           void* gameDataB) override;
    int32_t SolverQuery1(IPhysicsObject*, IPhysicsObject*, void*, void*, float) override { return 1; }
    bool SolverQuery2(IPhysicsObject*) override { return true; }
    bool SolverQuery3(IPhysicsObject*) override { return false; }

    void BufferTouchEvents(bool enable) { m_bBufferTouchEvents = enable; }
    bool IsBufferingTouchEvents() const { return m_bBufferTouchEvents; }
    // Handles every buffered touch in arrival order, those the replay itself
    // raises included, then empties the list.
    void FlushTouchEvents();
    int32_t BufferedTouchCount() const { return m_touchEvents.Count(); }

    // The friction sounds and fluid touches belong to the collision sounds,
    // which are not here yet: the step calls these at their places and
    // they count the calls.
    void UpdateFrictionSounds();
    void PruneFluidTouches();
    int32_t PostCollisionCount() const { return m_postCollisions; }
    int32_t FrictionCount() const { return m_frictions; }
    int32_t FluidStartCount() const { return m_fluidStarts; }
    int32_t FrictionUpdateCount() const { return m_frictionUpdates; }
    int32_t FluidPruneCount() const { return m_fluidPrunes; }

private:
    struct friction_t {
        void* sound;  // the looping scrape, null when the slot is free
        C_BaseEntity* entity;
        const char* soundName;
        float update;  // last time the contact refreshed it
    };
    struct fluidtouch_t {
        C_BaseEntity* entity;
        float startTime;
    };

    void HandleTouch(C_BaseEntity* entityA, C_BaseEntity* entityB, int32_t kind);
    void AddTouchEvent(C_BaseEntity* entityA, C_BaseEntity* entityB, int32_t kind);

    [[maybe_unused]] friction_t m_current[kFrictionSlots];
    CUtlVector<fluidtouch_t> m_fluidTouches;
    CUtlVector<touchevent_t> m_touchEvents;
    bool m_bBufferTouchEvents = false;
    int32_t m_postCollisions = 0;
    int32_t m_frictions = 0;
    int32_t m_fluidStarts = 0;
    int32_t m_frictionUpdates = 0;
    int32_t m_fluidPrunes = 0;
};

CCollisionEvent& PhysicsCollisionEvents();
