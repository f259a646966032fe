#include "effects/effectslist.h"

#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

ConVar tracer_extra("tracer_extra", "1", 0);

namespace {
// Static, never deleted at module exit: by then the material system that
// the effects hold references on may be gone. The client's shutdown empties
// it while that system still exists.
CEffectsList g_EffectsList;
}  // namespace

IEffectsList* g_pEffectsList = &g_EffectsList;

CEffectsList& ClientSideEffects() { return g_EffectsList; }

void CEffectsList::AddEffect(CClientSideEffect* effect) {
    if (!effect) return;
    if (m_nEffects >= kMaxEffects) {
        DevWarning(1, "No room for effect %s\n", effect->GetName() ? effect->GetName() : "");
        // The caller handed the effect over: dropping it without deleting
        // would leak it and its material reference.
        effect->Destroy();
        delete effect;
        return;
    }
    m_pEffects[m_nEffects++] = effect;
}

void CEffectsList::RemoveAt(int32_t i) {
    CClientSideEffect* effect = m_pEffects[i];
    m_pEffects[i] = m_pEffects[--m_nEffects];
    m_pEffects[m_nEffects] = nullptr;
    effect->Destroy();
    delete effect;
}

void CEffectsList::DrawEffects(double frameTime) {
    PROFILE_SCOPE("CEffectsList::DrawEffects", "Particle/Effect Rendering");
    // Walking backwards, the entry moved into a freed place has already
    // been drawn this frame.
    for (int32_t i = m_nEffects - 1; i >= 0; --i) {
        m_pEffects[i]->Draw(frameTime);
        if (!m_pEffects[i]->IsActive()) RemoveAt(i);
    }
}

void CEffectsList::RemoveAllEffects() {
    for (int32_t i = m_nEffects - 1; i >= 0; --i) RemoveAt(i);
}
