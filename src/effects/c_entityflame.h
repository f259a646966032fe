// An entity set on fire ("CEntityFlame"): either ten small fires spread over
// the burning entity's hit boxes and carried along with its bones, or a
// stream of flame particles left behind as it moves. The server sends one;
// the client makes its own for a burning ragdoll, which burns out by itself.
#pragma once
#include <cstdint>

#include "effects/particlemgr.h"
#include "effects/simpleemitter.h"
#include "entities/c_baseentity.h"
#include "entities/ehandle.h"
#include "math/vector.h"

DECLARE_NET_RECV_TABLE(DT_EntityFlame)

class C_BaseAnimating;
class C_FireSmoke;
struct model_t;

class C_EntityFlame : public C_BaseEntity {
public:
    static constexpr int32_t kHitboxFlames = 10;
    static constexpr int32_t kFlamelets = 5;
    // The burning entity's flag while a flame is on it.
    static constexpr int32_t kFlagBurning = 0x8000000;
    static constexpr float kThinkInterval = 0.1f;  // s between fade-out thinks
    static constexpr float kFadeSeconds = 2.0f;    // a hit-box fire's shrink to nothing

    C_EntityFlame();
    ~C_EntityFlame() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_EntityFlame"; }  // 13
    const char* GetTypeLabel() const override { return "C_EntityFlame"; }      // 16

    void OnDataChanged(int32_t updateType) override;
    void StepFrame() override;
    void RunClientThink() override;
    void CleanUpOnRemoval() override;

    // Ten fires over the hit boxes of what burns; false (and no fires) when
    // it is not animated or has no hit boxes.
    bool AttachToHitBoxes();
    // The particle stream instead of fires.
    void CreateEmitter();
    // The hit-box fire n (0..9); null when none was made or it is gone.
    C_FireSmoke* Fire(int32_t n) const;
    // Destroys the hit-box fires.
    void DeleteHitBoxFires();
    // Takes the flame off what burns: the flag, the effect link, the sounds.
    void CleanUp();

    // ---- Received ----
    float m_flSize = 4.0f;   // units: the flame particles' size
    EHandle m_hEntAttached;  // what burns; none when invalid
    bool m_bUseHitboxes = false;
    float m_flLifetime = 0.0f;  // s; carried

    // ---- Client ----
    bool m_bCreatedClientside = false;  // made here for a ragdoll, not sent
    // The fires, by handle: they sit in the entity list, and a list that
    // lets go of them first leaves no dangling pointer here.
    EHandle m_hFires[kHitboxFlames];
    CSmartPtr<CSimpleEmitter> m_pEmitter;
    bool m_bAttachedToHitboxes = false;
    const model_t* m_pCachedModel = nullptr;  // the model the fires were made for; borrowed
    Vector m_vecLastPosition;                 // where the last particles ended
    PMaterialHandle m_MaterialHandle[kFlamelets] = {};
    Vector m_vecFireOffset[kHitboxFlames];  // in the hit box's bone space
    int32_t m_nHitbox[kHitboxFlames] = {};  // -1: the fire has no box

private:
    C_BaseAnimating* Attached() const;
    void MoveFiresWithBones(C_BaseAnimating* animating);
    // A fire with no bone to sit on goes dark and stops.
    void HideFire(C_FireSmoke* fire, int32_t n);
    void EmitFlamelets();
    // Ends a burnt-out flame: the sound, the clean-up and its own release.
    void BurnOut();
};

// The order fires go onto hit boxes: largest volume first, boxes within
// kVolumeTie of each other in random order. `keys` holds one random key per
// box, drawn before sorting, so the order is a plain function of them and the
// sort stays well defined. Writes `count` box indexes to `order`.
constexpr float kHitboxVolumeTie = 50.0f;
void EntityFlame_OrderHitboxes(const float* volumes, const int32_t* keys, int32_t count, int32_t* order);
