#include "effects/recipientfilter.h"

#include "effects/predictionsystem.h"
#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/prediction.h"

namespace {
// Linked at the head of the prediction-system list when the module loads.
IPredictionSystem g_RecipientFilterPredictionSystem;
}  // namespace

IPredictionSystem& RecipientFilterPredictionSystem() { return g_RecipientFilterPredictionSystem; }

void C_RecipientFilter::AddRecipient(const C_BasePlayer* player) {
    if (!player) return;
    if (m_bUsingPredictionRules && g_RecipientFilterPredictionSystem.IsSuppressed()) return;
    const int32_t index = player->GetEntityIndex();
    for (int32_t i = 0; i < m_nCount; ++i)
        if (m_Recipients[i] == index) return;
    if (m_nCount >= kMaxRecipients) return;
    m_Recipients[m_nCount++] = index;
}

void C_RecipientFilter::AddAllPlayers() {
    if (!g_pGlobals) return;
    for (int32_t i = 1; i <= g_pGlobals->maxClients; ++i) {
        C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(i);
        if (entity && entity->IsPlayerEntity()) AddRecipient(static_cast<C_BasePlayer*>(entity));
    }
}

void C_RecipientFilter::AddPASRecipients(const Vector&) {
    m_nCount = 0;
    AddRecipient(C_BasePlayer::LocalPlayer());
}

void C_RecipientFilter::RemoveRecipient(const C_BasePlayer* player) {
    if (!player) return;
    const int32_t index = player->GetEntityIndex();
    for (int32_t i = 0; i < m_nCount; ++i) {
        if (m_Recipients[i] != index) continue;
        for (int32_t j = i + 1; j < m_nCount; ++j) m_Recipients[j - 1] = m_Recipients[j];
        --m_nCount;
        return;
    }
}

void C_RecipientFilter::ApplyPredictionRules() {
    if (m_bUsingPredictionRules) return;
    if (!prediction || !prediction->IsPredicting()) return;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return;
    m_bUsingPredictionRules = true;
    if (m_nCount > 0 && g_RecipientFilterPredictionSystem.IsSuppressed()) RemoveRecipient(local);
}

void C_RecipientFilter::CopyFrom(const C_RecipientFilter& other) {
    if (this != &other) *this = other;
}

int32_t C_RecipientFilter::GetRecipientIndex(int32_t slot) const {
    return slot >= 0 && slot < m_nCount ? m_Recipients[slot] : -1;
}

CPASAttenuationFilter::CPASAttenuationFilter(C_BaseEntity* entity, int32_t) {
    AddPASRecipients(entity ? entity->GetWorldPosition() : Vector());
}

CLocalPlayerFilter::CLocalPlayerFilter() {
    AddRecipient(C_BasePlayer::LocalPlayer());
    ApplyPredictionRules();
}
