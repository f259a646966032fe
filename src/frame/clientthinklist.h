// The client think list: entities ask for a "client think" at a time of
// their choosing, and once per frame (render start) every entity whose time
// has come thinks, parents before their children. Changes asked for while
// the pass runs wait until it ends.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "entities/iclientthinkable.h"
#include "frame/gamesystem.h"
#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"

// Think every frame without rescheduling.
constexpr float CLIENT_THINK_ALWAYS = -1293.0f;
// Cancels the entity's think.
constexpr float CLIENT_THINK_NEVER = -1.0f;
// What an entry holds after it thought, until the entity schedules again.
constexpr float CLIENT_THINK_DONE = 3.4028235e38f;

class CClientThinkList : public CBaseGameSystemPerFrame {
public:
    CClientThinkList();
    ~CClientThinkList() override;

    const char* Name() override { return "CClientThinkList"; }
    bool Init() override;
    void LevelInitBeforeEntities() override;
    // Ends the loading music once the level's entities are in.
    void LevelInitAfterEntities() override;

    void ScheduleThink(EHandle entity, float time);
    void SetThinkTime(ClientThinkHandle_t think, float time);
    void RemoveByHandle(ClientThinkHandle_t think);
    // When the entity is removed.
    void RemoveByEntity(EHandle entity);
    // Once per frame at render start.
    void PerformThinks();

    int32_t EntryCount() const { return m_ThinkEntries.Count(); }
    int32_t PassCount() const { return m_nPass; }
    bool InPass() const { return m_bInPass; }
    // The next think time of an entry; CLIENT_THINK_NEVER for none.
    float GetNextThinkTime(ClientThinkHandle_t think) const;

private:
    struct ThinkEntry {
        EHandle entity;
        float nextThink;
        float lastThinkTime;
        int32_t lastPass;
    };
    struct DeferredChange {
        EHandle entity;  // none: a change by think handle
        ClientThinkHandle_t think;
        float time;
    };

    bool IsDue(const ThinkEntry& entry, float now) const;
    // The think handle of the move parent of the entity of `think`, when
    // that parent resolves and has an entry; else none.
    ClientThinkHandle_t ParentEntryOf(ClientThinkHandle_t think) const;
    void CollectDue(ClientThinkHandle_t think, float now);

    CUtlLinkedList<ThinkEntry, uint16_t> m_ThinkEntries;
    CUtlVector<DeferredChange> m_DeferredChanges;
    // Reused from pass to pass, so a pass needs no memory per entry beyond
    // what earlier passes already took.
    CUtlVector<ClientThinkHandle_t> m_DueEntries;
    CUtlVector<ClientThinkHandle_t> m_ParentChain;
    int32_t m_nPass = 0;
    bool m_bInPass = false;
};

CClientThinkList* ClientThinkList();
