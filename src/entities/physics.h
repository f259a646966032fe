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
class CSoundPatch;

extern IPhysics* g_pPhysics;
extern IPhysicsSurfaceProps* g_pPhysicsSurfaceProps;
extern IPhysicsCollision* g_pPhysicsCollision;

extern ConVar cl_phys_timescale;
extern ConVar cl_ragdoll_collide;

// Game flag of a physics object that is one element of a ragdoll.
constexpr uint16_t kFlagRagdollElement = 0x0008;

// The entity a physics object belongs to; null for none.
inline C_BaseEntity* EntityOf(IPhysicsObject* object) {
    return object ? static_cast<C_BaseEntity*>(object->GetGameData()) : nullptr;
}

// Sweeps the ray as a box against the collision model placed at origin and
// angles; without the collision service or a model the trace says nothing
// was hit (physicscollision.cpp).
void PhysicsCollision_TraceBox(const RaySweep& ray, const CPhysCollide* collide, const Vector& origin,
                               const QAngle& angles, TraceResult* trace);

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

    // Records an impact of the step, merged with one of the same surface
    // (or, past five records, with the last one).
    void AddImpactSound(C_BaseEntity* entity, IPhysicsObject* object, int32_t surface, int32_t otherSurface,
                        float volume, float speed);
    // Plays the step's impacts from the last record to the first and
    // empties the list.
    void PlayImpactSounds();
    int32_t ImpactSoundCount() const { return m_impactSounds.Count(); }
    const impactsound_t& ImpactSound(int32_t i) const { return m_impactSounds[i]; }

private:
    CUtlVector<impactsound_t> m_impactSounds;
    CUtlVector<IPhysicsObject*> m_activeObjects;  // scratch for the moved objects, kept between steps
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

    // ---- Scrapes and splashes ----
    // After every step: slots whose last contact is more than 0.1 s old stop
    // their scrape and free themselves.
    void UpdateFrictionSounds();
    // Stops the entity's scrape and frees its slot.
    void StopFrictionSound(C_BaseEntity* entity);
    // Starts or changes the entity's scrape; the handle slot is the surface
    // record's cached script handle (read and written in place).
    void UpdateFrictionSound(C_BaseEntity* entity, IPhysicsObject* object, const char* soundName,
                             void* handleSlot, float volume);
    // Seconds since the entity's first fluid touch; a new entity is listed
    // now and answers 2.
    float FluidTouchAge(C_BaseEntity* entity);
    // After every step: entries older than 2 s leave the list.
    void PruneFluidTouches();
    int32_t FluidTouchCount() const { return m_fluidTouches.Count(); }
    // The entity's slot, else the first free one; -1 when all are taken.
    int32_t FindFrictionSlot(const C_BaseEntity* entity) const;
    // The sound patch a slot plays; null when none.
    CSoundPatch* FrictionPatch(int32_t slot) const;
    const C_BaseEntity* FrictionEntity(int32_t slot) const;

private:
    struct friction_t {
        CSoundPatch* patch;    // the looping scrape; null when none plays
        C_BaseEntity* entity;  // null: the slot is free
        float lastContact;     // seconds
        float lastUpdate;      // seconds
    };
    struct fluidtouch_t {
        C_BaseEntity* entity;
        float startTime;
    };

    void HandleTouch(C_BaseEntity* entityA, C_BaseEntity* entityB, int32_t kind);
    void AddTouchEvent(C_BaseEntity* entityA, C_BaseEntity* entityB, int32_t kind);

    friction_t m_current[kFrictionSlots];
    CUtlVector<fluidtouch_t> m_fluidTouches;
    CUtlVector<touchevent_t> m_touchEvents;
    bool m_bBufferTouchEvents = false;
};

CCollisionEvent& PhysicsCollisionEvents();

// A scrape of the entity's object on a surface: the surface's smooth or
// rough scrape sound at (energy / 15500) squared.
void PhysFrictionSound(C_BaseEntity* entity, IPhysicsObject* object, float energy, int32_t surface,
                       int32_t otherSurface);
// Dust and metal sparks where something slides hard enough.
void PhysFrictionEffect(const Vector& contactPoint, const Vector& velocity, float energy, int32_t surface,
                        int32_t otherSurface);
// The splashes of a ragdoll element entering a fluid.
void PhysicsSplash(IPhysicsFluidController* fluid, IPhysicsObject* object, C_BaseEntity* entity);

// The surface record as the module lays it out, read and written through
// byte offsets: the cached handle at 0x56 is not aligned.
namespace surfacerecord {
constexpr int32_t kHardness = 0x18;
constexpr int32_t kRoughness = 0x1C;
constexpr int32_t kRoughThreshold = 0x20;
constexpr int32_t kHardThreshold = 0x24;
constexpr int32_t kHardVelocityThreshold = 0x28;
constexpr int32_t kImpactSoft = 0x30;
constexpr int32_t kImpactHard = 0x32;
constexpr int32_t kScrapeRough = 0x34;
constexpr int32_t kScrapeSmooth = 0x36;
constexpr int32_t kGameMaterial = 0x48;
constexpr int32_t kScrapeHandle = 0x56;
float Float(const PhysSurfaceRecord* record, int32_t offset);
uint16_t U16(const PhysSurfaceRecord* record, int32_t offset);
void* At(PhysSurfaceRecord* record, int32_t offset);
}  // namespace surfacerecord
