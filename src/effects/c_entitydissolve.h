// An entity that burns its move parent away electrically: the parent
// darkens and fades, sparks and glows stream off its hit boxes, arcs jump
// from its bones to nearby surfaces, and a ragdoll parent floats upward.
// The server sends it, or the client makes one for its own ragdolls.
#pragma once
#include <cstdint>

#include "animation/studio.h"
#include "effects/simpleemitter.h"
#include "engine/physics.h"
#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_EntityDissolve)

class C_EntityDissolve : public C_BaseEntity, public IMotionEvent {
public:
    // What m_nDissolveType asks for.
    enum : int32_t {
        kDissolveRagdollFloat = 0,  // a ragdoll parent floats up
        kDissolveElectrical = 1,    // arcs, quickening toward the end
        kDissolveElectricalLight = 2,
        kDissolveCore = 3,  // a burst away from the dissolver once the model is nearly gone
    };
    // The parent's physics objects the float takes hold of at most.
    static constexpr int32_t kMaxFloatObjects = 32;

    C_EntityDissolve();
    ~C_EntityDissolve() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_EntityDissolve"; }  // 13
    const char* GetTypeLabel() const override { return "C_EntityDissolve"; }      // 16

    void OnDataChanged(int32_t updateType) override;
    // There is no model to test: the draw decides for itself.
    bool WantsToDraw() override { return true; }
    int32_t DrawModel(int32_t flags) override;
    // The parent's bounds; without a parent both corners are the entity's
    // own origin, an empty box where it stands.
    void GetDrawBounds(Vector& mins, Vector& maxs) override;
    void RunClientThink() override { ClientThink(); }
    void CleanUpOnRemoval() override;

    // The float: lifts each attached object against gravity and holds its
    // speed near kFloatSpeed. Returns the module's code for accelerations in
    // world space.
    int32_t Simulate(IPhysicsMotionController* controller, IPhysicsObject* object, float deltaTime,
                     Vector& linear, Vector& angular) override;

    void ClientThink();

    // 0..1 over the effect's phases; t is measured from the start time.
    float FadeInFraction() const;
    float FadeOutFraction() const;
    float ModelFadeOutFraction() const;

    // Three arcs from random hit-box bones, when the next arc is due.
    // `bones` holds one matrix pointer per bone (null: not cached).
    void BuildArcs(const StudioHitboxSet& set, const uint8_t* const* bones, int32_t boneCount);
    // One arc from the bone's origin: up to four traces, aimed `yaw`
    // degrees round from the bone's own heading (or anywhere when
    // `randomDirection`), a splash and glow where one lands, and the beam.
    void BuildArc(const Matrix3x4& bone, bool randomDirection, float yaw);

    // ---- Fields, in this order ----
    float m_flStartTime = 0.0f;  // client seconds
    // Seconds after the start time.
    float m_flFadeOutStart = 0.0f;
    float m_flFadeOutLength = 0.0f;
    float m_flFadeOutModelStart = 0.0f;
    float m_flFadeOutModelLength = 0.0f;
    float m_flFadeInStart = 0.0f;
    float m_flFadeInLength = 0.0f;
    int32_t m_nDissolveType = kDissolveRagdollFloat;
    float m_flNextArcTime = 0.0f;          // client seconds
    Vector m_vDissolverOrigin;             // the core kind bursts away from it
    int32_t m_nMagnitude = 0;              // the core burst's speed, units/s
    bool m_bCoreExplode = false;           // the model fade-out has reached 0.2
    CSmartPtr<CSimpleEmitter> m_pEmitter;  // made on the first draw
    // False for a dissolve the client made: it then removes itself, and
    // its client ragdoll, at the end.
    bool m_bLinkedToServerEnt = true;
    IPhysicsMotionController* m_pController = nullptr;  // the environment's; null when not floating

private:
    // The hit boxes' sparks and glows for this frame; false when the budget
    // refused a particle.
    bool EmitHitboxParticles(const StudioHitboxSet& set, const uint8_t* const* bones, int32_t boneCount,
                             float fraction);
};

// The speed the float holds a ragdoll near, units/s.
constexpr float kDissolveFloatSpeed = 50.0f;
