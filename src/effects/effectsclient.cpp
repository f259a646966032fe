#include "effects/effectsclient.h"

#include "frame/interface.h"

namespace {
CEffectsClient g_EffectsClient;
}

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CEffectsClient, IEffects, IEFFECTS_INTERFACE_VERSION, g_EffectsClient);
