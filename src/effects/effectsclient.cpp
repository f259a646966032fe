#include "effects/effectsclient.h"

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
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

float CEffectsClient::GetCurrentTime() const { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

void CEffectsClient::Dust(const Vector& origin, const Vector& direction, float size, float speed) {
    m_Dust.Append(SurfaceEffectRecord{origin, direction, size, speed});
}

void CEffectsClient::MetalSparks(const Vector& origin, const Vector& direction) {
    m_MetalSparks.Append(SurfaceEffectRecord{origin, direction, 0.0f, 0.0f});
}
