/*
 * Keeps the entries of client entities that asked to think and runs the due ones, each at most
 * once per pass. An entry holds the entity's handle and the entity holds the entry's slot; either
 * side can go stale, so a slot is trusted only if its entry names the same entity. PerformThinks
 * first collects the due entries, parents ahead of children, and then runs them. Changes asked for
 * while they run are queued and replayed afterwards, which keeps the collected slots valid.
 */
#include "frame/clientthinklist.h"

#include "entities/c_baseentity.h"
#include "frame/cdll_client_int.h"
#include "frame/cliententitylist.h"
#include "game/ui/music.h"
#include "lattice/strtools.h"

namespace {

CClientThinkList g_ClientThinkList;

// Reads as 0 while the engine's globals are not there yet.
float CurrentTime() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

// The music that plays while a level loads, by the name it was opened under.
constexpr const char* kLoadingMusic = "sound/music/qm_loading.mp3";

}  // namespace

CClientThinkList* ClientThinkList() { return &g_ClientThinkList; }

CClientThinkList::CClientThinkList() = default;

CClientThinkList::~CClientThinkList() {
    m_ThinkEntries.ClearAndFree();
    m_DeferredChanges.ClearAndFree();
    m_DueEntries.ClearAndFree();
    m_ParentChain.ClearAndFree();
}

bool CClientThinkList::Init() {
    m_nPass = 0;
    m_bInPass = false;
    return true;
}

void CClientThinkList::LevelInitBeforeEntities() { m_nPass = 0; }

void CClientThinkList::LevelInitAfterEntities() {
    qm::media::music* player = qm::common::singleton<qm::media::music>::get();
    if (!player || !player->is_playing()) return;
    // Stops only the loading track, compared without regard to case; other music goes on playing.
    if (V_CompareNoCase(player->get_current_file(), kLoadingMusic) == 0) player->stop();
}

float CClientThinkList::GetNextThinkTime(ClientThinkHandle_t think) const {
    // A slot without an entry reads as CLIENT_THINK_NEVER, the same as not being scheduled.
    return m_ThinkEntries.IsValidIndex(think) ? m_ThinkEntries[think].nextThink : CLIENT_THINK_NEVER;
}

void CClientThinkList::ScheduleThink(EHandle entity, float time) {
    IClientThinkable* thinkable = ClientEntityList().ThinkableFromHandle(entity);
    if (time == CLIENT_THINK_NEVER) {
        // During a pass RemoveByHandle queues the removal itself, so this path needs no check of
        // its own.
        if (thinkable) RemoveByHandle(thinkable->GetThinkSlot());
        return;
    }
    if (!thinkable) return;
    if (m_bInPass) {
        // The valid entity handle marks this change for replay through ScheduleThink, which looks
        // up the slot afresh, as an earlier change in the queue may have altered it.
        m_DeferredChanges.Append({entity, thinkable->GetThinkSlot(), time});
        return;
    }
    ClientThinkHandle_t think = thinkable->GetThinkSlot();
    // A slot that names no entry of this entity is as good as none.
    if (think == INVALID_THINK_HANDLE || !m_ThinkEntries.IsValidIndex(think) ||
        m_ThinkEntries[think].entity != entity) {
        // The last pass starts at -1, which no pass number equals, so a new entry can run in the
        // next pass.
        think = m_ThinkEntries.Append({entity, time, 0.0f, -1});
        thinkable->SetThinkSlot(think);
    }
    m_ThinkEntries[think].nextThink = time;
}

void CClientThinkList::SetThinkTime(ClientThinkHandle_t think, float time) {
    if (think == INVALID_THINK_HANDLE) return;
    if (m_bInPass) {
        // The empty entity handle marks a change that is known only by its slot.
        m_DeferredChanges.Append({EHandle(), think, time});
        return;
    }
    if (!m_ThinkEntries.IsValidIndex(think)) return;
    if (time == CLIENT_THINK_NEVER)
        RemoveByHandle(think);
    else
        m_ThinkEntries[think].nextThink = time;
}

void CClientThinkList::RemoveByHandle(ClientThinkHandle_t think) {
    if (think == INVALID_THINK_HANDLE) return;
    if (m_bInPass) {
        m_DeferredChanges.Append({EHandle(), think, CLIENT_THINK_NEVER});
        return;
    }
    if (!m_ThinkEntries.IsValidIndex(think)) return;
    // The entity has to forget its slot before the node is released, because its handle is read
    // from that entry and the slot may later be reused for another.
    if (IClientThinkable* thinkable = ClientEntityList().ThinkableFromHandle(m_ThinkEntries[think].entity))
        thinkable->SetThinkSlot(INVALID_THINK_HANDLE);
    m_ThinkEntries.ReleaseNode(think);
}

void CClientThinkList::RemoveByEntity(EHandle entity) {
    if (IClientThinkable* thinkable = ClientEntityList().ThinkableFromHandle(entity)) {
        const ClientThinkHandle_t think = thinkable->GetThinkSlot();
        if (think != INVALID_THINK_HANDLE) RemoveByHandle(think);
    }
}

bool CClientThinkList::IsDue(const ThinkEntry& entry, float now) const {
    // For example, at time 10.0 an entry set for 9.5 is due and one set for 10.5 is not. The pass
    // number stops an entry already taken as somebody's parent from being taken again.
    return entry.lastPass != m_nPass && (entry.nextThink == CLIENT_THINK_ALWAYS || entry.nextThink <= now);
}

ClientThinkHandle_t CClientThinkList::ParentEntryOf(ClientThinkHandle_t think) const {
    CClientEntityList& list = ClientEntityList();
    C_BaseEntity* entity = list.BaseEntityFromHandle(m_ThinkEntries[think].entity);
    if (!entity) return INVALID_THINK_HANDLE;
    const EHandle parent = entity->GetHierarchyParentHandle();
    IClientThinkable* thinkable = list.ThinkableFromHandle(parent);
    if (!thinkable) return INVALID_THINK_HANDLE;
    const ClientThinkHandle_t parentThink = thinkable->GetThinkSlot();
    // The parent's slot must name an entry of the parent itself. Otherwise the parent counts as
    // having no entry, and the walk up the hierarchy ends there.
    if (!m_ThinkEntries.IsValidIndex(parentThink) || m_ThinkEntries[parentThink].entity != parent)
        return INVALID_THINK_HANDLE;
    return parentThink;
}

void CClientThinkList::CollectDue(ClientThinkHandle_t think, float now) {
    if (!IsDue(m_ThinkEntries[think], now)) return;

    // Ancestors first, top of the hierarchy first. The walk stops at an
    // ancestor already taken this pass (its own ancestors were handled with
    // it) and never runs longer than there are entries, so a broken parent
    // chain cannot loop.
    m_ParentChain.RemoveAll();
    ClientThinkHandle_t ancestor = ParentEntryOf(think);
    const int32_t limit = m_ThinkEntries.Count();
    while (ancestor != INVALID_THINK_HANDLE && ancestor != think && m_ParentChain.Count() < limit) {
        if (m_ThinkEntries[ancestor].lastPass == m_nPass) break;
        m_ParentChain.Append(ancestor);
        ancestor = ParentEntryOf(ancestor);
    }
    // The chain was gathered from the bottom up, so it is read backwards. For a child with parent
    // P and grandparent G it holds P, G, and the due list becomes G, P, child. Ancestors that are
    // not due are skipped, but those above them still run first.
    for (int32_t i = m_ParentChain.Count() - 1; i >= 0; --i) {
        ThinkEntry& entry = m_ThinkEntries[m_ParentChain[i]];
        if (!IsDue(entry, now)) continue;
        entry.lastPass = m_nPass;
        m_DueEntries.Append(m_ParentChain[i]);
    }
    m_ThinkEntries[think].lastPass = m_nPass;
    m_DueEntries.Append(think);
}

void CClientThinkList::PerformThinks() {
    if (m_ThinkEntries.Count() == 0) return;
    ++m_nPass;
    // Read once, so every entry in the pass is measured against the same time.
    const float now = CurrentTime();

    m_DueEntries.RemoveAll();
    for (uint16_t i = m_ThinkEntries.Head(); i != m_ThinkEntries.InvalidIndex(); i = m_ThinkEntries.Next(i))
        CollectDue(i, now);

    m_bInPass = true;
    CClientEntityList& list = ClientEntityList();
    for (int32_t i = 0; i < m_DueEntries.Count(); ++i) {
        const ClientThinkHandle_t think = m_DueEntries[i];
        // Looked up again for each entry, since a think that ran earlier in this pass may have
        // removed the entity.
        IClientThinkable* thinkable = list.ThinkableFromHandle(m_ThinkEntries[think].entity);
        if (!thinkable) continue;
        // Marked as done before the think runs. A new time asked for inside RunClientThink is
        // queued and replaces this mark after the loop; without one the entry stays in the list.
        // Entries set to CLIENT_THINK_ALWAYS keep their time and run again in the next pass.
        if (m_ThinkEntries[think].nextThink != CLIENT_THINK_ALWAYS)
            m_ThinkEntries[think].nextThink = CLIENT_THINK_DONE;
        thinkable->RunClientThink();
        m_ThinkEntries[think].lastThinkTime = now;
    }
    // Has to be cleared before the replay, or the calls below would queue their changes again
    // instead of applying them.
    m_bInPass = false;

    // In the order the changes were asked for; none of them defers again,
    // as the pass is over.
    for (int32_t i = 0; i < m_DeferredChanges.Count(); ++i) {
        const DeferredChange change = m_DeferredChanges[i];
        if (!change.entity.IsValid()) {
            // An earlier change in the queue may have removed this entry already.
            if (m_ThinkEntries.IsValidIndex(change.think)) SetThinkTime(change.think, change.time);
        } else {
            ScheduleThink(change.entity, change.time);
        }
    }
    m_DeferredChanges.RemoveAll();
}
