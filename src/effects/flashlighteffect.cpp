#include "effects/flashlighteffect.h"

namespace {
int32_t g_nLiveFlashlights = 0;
int32_t g_nFailingHeadlights = 0;
}  // namespace

CHeadlightEffect* CHeadlightEffect::Create(int32_t entityIndex) {
    if (g_nFailingHeadlights > 0) {
        --g_nFailingHeadlights;
        return nullptr;
    }
    return new CHeadlightEffect(entityIndex);
}

void CHeadlightEffect::FailNextCreations(int32_t n) { g_nFailingHeadlights = n; }

CFlashlightEffect::CFlashlightEffect(int32_t entityIndex) : m_nEntityIndex(entityIndex) {
    ++g_nLiveFlashlights;
}

CFlashlightEffect::~CFlashlightEffect() { --g_nLiveFlashlights; }

int32_t CFlashlightEffect::LiveCount() { return g_nLiveFlashlights; }

void CFlashlightEffect::SwitchOn() {
    m_bIsOn = true;
    m_flDistanceFactor = 1.0f;
}

void CFlashlightEffect::UpdateLight(const Vector& position, const Vector& forward, const Vector& right,
                                    const Vector& up, float distance) {
    if (!m_bIsOn) return;
    m_vecPosition = position;
    m_vecForward = forward;
    m_vecRight = right;
    m_vecUp = up;
    m_flDistance = distance;
    ++m_nUpdates;
}
