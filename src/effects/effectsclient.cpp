#include "effects/effectsclient.h"

#include "frame/interface.h"

namespace {
CEffectsClient g_EffectsClient;
}

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CEffectsClient, IEffects, IEFFECTS_INTERFACE_VERSION, g_EffectsClient);

CEffectsClient* EffectsClient() { return &g_EffectsClient; }

void CEffectsClient::Sparks(const Vector& position, int32_t magnitude, int32_t trailLength,
                            const Vector* direction) {
    ++m_nSparks;
    m_LastSparks.position = position;
    m_LastSparks.magnitude = magnitude;
    m_LastSparks.trailLength = trailLength;
    m_LastSparks.hasDirection = direction != nullptr;
    m_LastSparks.direction = direction ? *direction : Vector();
}
