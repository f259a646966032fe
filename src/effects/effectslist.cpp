#include "effects/effectslist.h"

namespace {
CEffectsList g_EffectsList;
}

IEffectsList* g_pEffectsList = &g_EffectsList;
