// Ragdoll retirement: client ragdolls are cheap to make and expensive to
// keep, so the oldest go once there are more than allowed, preferring those
// the player cannot see; a second short list caps the important ones.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "frame/gamesystem.h"
#include "lattice/utllinkedlist.h"

class C_BaseEntity;
class ConVar;

extern ConVar g_ragdoll_maxcount;
extern ConVar g_ragdoll_important_maxcount;
extern ConVar g_debug_ragdoll_removal;

class CRagdollLRURetirement final : public CAutoGameSystemPerFrame {
public:
    explicit CRagdollLRURetirement(const char* name) : CAutoGameSystemPerFrame(name) {}
    ~CRagdollLRURetirement() override;

    bool RunsPerFrame() override { return true; }
    void LevelInitBeforeEntities() override;
    // The lists' storage goes with the module's systems, not at unload.
    void Shutdown() override;
    void Update(float frameTime) override;

    // The entry after the game-system hooks: the same update, frame time 0.
    virtual void RunUpdate() { Update(0.0f); }

    // Appends a new client ragdoll; an important one goes on the short list.
    void AddRagdoll(C_BaseEntity* entity, bool important);

    // -1: "g_ragdoll_maxcount" decides.
    void SetMaxRagdollCount(int32_t maximum) { m_iMaxRagdolls = maximum; }
    int32_t MaxRagdollCount() const { return m_iMaxRagdolls; }
    // The limit the next update applies (before the low-violence switch).
    int32_t EffectiveMaxRagdollCount() const;
    int32_t SimulatedCount() const { return m_iSimulatedRagdollCount; }
    int32_t RagdollCount() const { return m_iRagdollCount; }
    int32_t ListCount() const { return m_LRU.Count(); }
    int32_t ImportantCount() const { return m_LRUImportantRagdolls.Count(); }

private:
    CUtlLinkedList<EHandle, uint16_t> m_LRU;                   // oldest at the head
    CUtlLinkedList<EHandle, uint16_t> m_LRUImportantRagdolls;  // oldest at the head
    int32_t m_iMaxRagdolls = -1;
    int32_t m_iSimulatedRagdollCount = 0;
    int32_t m_iRagdollCount = 0;
};

extern CRagdollLRURetirement s_RagdollLRU;

// True when the entity's ragdoll may go now: always under low violence,
// never while an effect entity (a flame) is attached, otherwise by the
// engine's two box tests on the ragdoll's box.
bool Ragdoll_IsRetirementCandidate(C_BaseEntity* entity);
