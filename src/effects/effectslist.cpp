#include "effects/effectslist.h"

#include "plinth/profile.h"

namespace {
CEffectsList g_EffectsList;
}

IEffectsList* g_pEffectsList = &g_EffectsList;

void CEffectsList::DrawEffects(double) { PROFILE_SCOPE("CEffectsList::DrawEffects", "Particle/Effect Rendering"); }
