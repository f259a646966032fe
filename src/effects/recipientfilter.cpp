/*
 * Builds client-side lists of entity indexes from requests worded for a server. The group helpers
 * and the filter classes end in AddRecipient, which applies the suppression, duplicate and
 * local-player tests before AppendIndex stores the index. CopyFrom calls AppendIndex directly and
 * so skips those tests. One prediction-system record is shared by all filters, and its suppression
 * matters only to a filter whose rules flag is set.
 */
#include "effects/recipientfilter.h"

#include "effects/predictionsystem.h"
#include "entities/c_baseplayer.h"
#include "frame/prediction.h"

namespace {
// The filters' record: linked at the head of the prediction-system list when
// the module loads, and never unlinked.
IPredictionSystem g_RecipientFilterPredictionSystem;
}  // namespace

IPredictionSystem& RecipientFilterPredictionSystem() { return g_RecipientFilterPredictionSystem; }

void C_RecipientFilter::AddRecipient(const C_BasePlayer* player) {
    if (!player) return;
    if (m_bUsingPredictionRules && g_RecipientFilterPredictionSystem.IsSuppressed()) return;
    const int32_t index = player->GetEntityIndex();
    for (int32_t i = 0; i < m_Recipients.Count(); ++i)
        if (m_Recipients[i] == index) return;
    // The client can send nothing to anyone else.
    if (!player->IsTheLocalPlayer()) return;
    AppendIndex(index);
}

void C_RecipientFilter::AppendIndex(int32_t index) {
    // The inline block never grows: past it the vector moves to the heap.
    if (m_Recipients.Count() == m_Recipients.NumAllocated() && m_Recipients.Memory().IsCallerOwned())
        m_Recipients.Memory().MakeGrowable();
    m_Recipients.Append(index);
}

void C_RecipientFilter::AddEveryPlayer() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return;
    // Cleared before the add, so a filter under suppressed prediction rules ends up empty:
    // AddRecipient then refuses the local player.
    m_Recipients.RemoveAll();
    AddRecipient(local);
}

void C_RecipientFilter::AddPASRecipients(const Vector&) { AddEveryPlayer(); }

void C_RecipientFilter::RemoveRecipient(const C_BasePlayer* player) {
    if (!player) return;
    const int32_t index = player->GetEntityIndex();
    for (int32_t i = 0; i < m_Recipients.Count(); ++i) {
        if (m_Recipients[i] != index) continue;
        m_Recipients.RemoveAt(i);
        return;
    }
}

void C_RecipientFilter::ApplyPredictionRules() {
    if (m_bUsingPredictionRules) return;
    if (!prediction || !prediction->IsPredicting()) return;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return;
    m_bUsingPredictionRules = true;
    // The flag only turns away later additions, so a local player added earlier has to be taken
    // out here.
    if (m_Recipients.Count() > 0 && g_RecipientFilterPredictionSystem.IsSuppressed()) RemoveRecipient(local);
}

void C_RecipientFilter::CopyFrom(const C_RecipientFilter& other) {
    m_bReliable = other.IsReliable();
    // The flag is taken over without being enforced: entries copied while suppressed stay in the
    // list.
    m_bUsingPredictionRules = other.m_bUsingPredictionRules;
    // Counted first: copying a filter into itself doubles it rather than
    // running on forever.
    const int32_t count = other.GetRecipientCount();
    for (int32_t i = 0; i < count; ++i) AppendIndex(other.GetRecipientIndex(i));
}

int32_t C_RecipientFilter::GetRecipientIndex(int32_t slot) const {
    return m_Recipients.IsValidIndex(slot) ? m_Recipients[slot] : -1;
}

CPASAttenuationFilter::CPASAttenuationFilter(C_BaseEntity* entity, int32_t) {
    AddPASRecipients(entity ? entity->GetWorldPosition() : Vector());
}

CLocalPlayerFilter::CLocalPlayerFilter() {
    AddRecipient(C_BasePlayer::LocalPlayer());
    // Applied after the add, so this call is what removes the player again during a suppressed
    // re-run.
    ApplyPredictionRules();
}

const C_RecipientFilter& ReceivedEventFilter() {
    // Built on the first call and handed out as const, so callers cannot add to the shared
    // instance.
    static const C_RecipientFilter s_filter;
    return s_filter;
}
