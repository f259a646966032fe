// The client-only entity an animated entity turns into when the server
// marks it a ragdoll: it owns the physics ragdoll, animates its joint
// friction after the fall, fades out when retired and releases itself.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "entities/iclientrenderable.h"

class ConVar;
class C_EntityFlame;
class C_EntityDissolve;
struct TraceResult;

extern ConVar g_ragdoll_fadespeed;
extern ConVar g_ragdoll_lvfadespeed;
extern ConVar g_debug_ragdoll_visualize;

// The flag bits a client ragdoll sets on itself for the effect it carries.
constexpr int32_t kFlagRagdollBurning = 0x8000000;
constexpr int32_t kFlagRagdollDissolving = 0x10000000;
// The save capability a client ragdoll adds: it counts with networked
// entities in a saved game.
constexpr int32_t kCapabilityClientRagdoll = 0x400;

class C_ClientRagdoll : public C_BaseAnimating, public IPVSNotify {
public:
    // Frictions of the animated-friction states.
    enum FrictionState : int32_t {
        kFrictionDone = -2,
        kFrictionStart = -1,
        kFrictionRampUp = 0,
        kFrictionHold = 1,
        kFrictionRampDown = 2,
    };
    static constexpr int32_t kHitboxFlames = 10;

    // `createPhysics`: an empty physics ragdoll is made for a saved game to
    // restore into.
    explicit C_ClientRagdoll(bool createPhysics = true);
    ~C_ClientRagdoll() override;

    // The class map's factory, for restored games.
    static C_BaseEntity* CreateFromMap();

    const char* GetClassTypeName() const override { return "C_ClientRagdoll"; }  // 13
    datadesc_t* GetSaveFieldList() override;                                     // 14
    const char* GetTypeLabel() const override { return "C_ClientRagdoll"; }      // 16
    // A saved game keeps the elements' physics objects with their model, so
    // that a restore can make them again where they lay.
    bool SavesPhysicsObjects() override { return true; }  // 45
    void RefreshWorldState() override { OnSave(); }       // 46
    void OnGameRestored() override { OnRestore(); }       // 47
    int32_t GetCapabilityBits() override {                // 48
        return C_BaseAnimating::GetCapabilityBits() | kCapabilityClientRagdoll;
    }
    void RemoveSelf() override { StartFadeOut(); }                                                // 101
    void ShowImpactAtTrace(const TraceResult& trace, int32_t damageType, const char*) override {  // 106
        ImpactTrace(trace, damageType);
    }
    void PrepareFlexWeights() override { SetupWeights(); }         // renderable 16
    IPVSNotify* GetVisibilityNotifier() override { return this; }  // renderable 18
    void NetworkRelease() override { Release(); }                  // networkable 1
    void RunClientThink() override { ClientThink(); }              // thinkable 1
    void ReleaseThinkable() override { Release(); }                // thinkable 4

    void StartFadeOut();
    void ImpactTrace(const TraceResult& trace, int32_t damageType);
    void SetupWeights();
    void OnPVSStatusChanged(bool inPVS) override;
    void OnSave();
    void OnRestore();
    void Release();
    void ClientThink();

    // The flame or dissolve burning on `donor` goes on burning on this
    // ragdoll (c_clientragdoll_effects.cpp).
    void TransferFlameFrom(C_BaseEntity* donor);
    void TransferDissolveFrom(C_BaseEntity* donor);

    // ---- Fields, in this order ----
    bool m_bFadeOut = false;      // takes part in ragdoll retirement
    bool m_bImportant = false;    // retirement treats it as important
    float m_flEffectTime = 0.0f;  // start time handed to a restored dissolve
    int32_t m_iCurrentFriction = 0;
    int32_t m_iMinFriction = 0;
    int32_t m_iMaxFriction = 0;
    float m_flFrictionModTime = 0.0f;  // seconds the current phase lasts
    float m_flFrictionTime = 0.0f;     // client seconds the current phase ends
    int32_t m_iFrictionAnimState = kFrictionStart;
    bool m_bReleaseRagdoll = false;  // released on the next think
    bool m_bFadingOut = false;
    // Per-hitbox flame settings, kept for save and restore.
    float m_flScaleEnd[kHitboxFlames] = {};
    float m_flScaleTimeStart[kHitboxFlames] = {};
    float m_flScaleTimeEnd[kHitboxFlames] = {};

private:
    void AnimateFriction();
    void FadeOut();
};

// A new flame burning `ragdoll`, taking the three per-hitbox arrays of ten;
// `donor` is the flame it replaces (may be null). Null when none can be made.
C_EntityFlame* CreateRagdollFlame(C_ClientRagdoll* ragdoll, C_EntityFlame* donor, const float* scaleEnd,
                                  const float* scaleTimeStart, const float* scaleTimeEnd);
// A new dissolve on `ragdoll` that started at `startTime`; null when none
// can be made.
C_EntityDissolve* CreateRagdollDissolve(C_ClientRagdoll* ragdoll, float startTime);
