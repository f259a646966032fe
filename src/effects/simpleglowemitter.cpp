/*
 * Shows a flash's particles only in views where its point was found visible. DrawParticles asks
 * pixel visibility for the current view until an answer settles, then records it as that view's
 * bit in two masks. StepParticles reads bit 0, so the particles do not age before view 0 has its
 * answer, and removes them all once the end time has passed.
 */
#include "effects/simpleglowemitter.h"

#include "frame/engineinterfaces.h"
#include "render/viewvectors.h"

namespace {

// The occlusion proxy of a flash point: small and square, fading in a
// sixteenth of a second.
constexpr float kProxySize = 2.0f;
constexpr float kProxyAspect = 1.0f;
constexpr float kProxyFadeSeconds = 0.0625f;

}  // namespace

CSmartPtr<CSimpleGlowEmitter> CSimpleGlowEmitter::Create(const char* debugName, const Vector& sortOrigin,
                                                         float lifeSeconds) {
    CSimpleGlowEmitter* emitter = new CSimpleGlowEmitter(debugName);
    emitter->SetDeleteWhenUnreferenced(true);
    emitter->SetSortOrigin(sortOrigin);
    emitter->m_flStartTime = engineglobals::Now();
    emitter->m_flEndTime = emitter->m_flStartTime + lifeSeconds;
    // The first reference is taken here; until then the count is 0.
    return CSmartPtr<CSimpleGlowEmitter>(emitter);
}

uint8_t CSimpleGlowEmitter::CurrentViewBit() {
    int32_t view = View_CurrentViewId();
    // Ids outside the range share a bit: view 9 uses bit 7 (128) with view 7.
    if (view < 0) view = 0;
    if (view > 7) view = 7;
    return static_cast<uint8_t>(1u << view);
}

void CSimpleGlowEmitter::StepParticles(CParticleSimulateIterator* iterator) {
    // Tested before the view bit, so a flash that was never decided still ends on time.
    if (engineglobals::Now() > m_flEndTime) {
        for (Particle* p = iterator->GetFirst(); p; p = iterator->GetNext()) iterator->RemoveParticle(p);
        return;
    }
    // Undecided in the main view, the flash waits rather than burning its
    // short life unseen.
    if (m_nQueriedViews & 1u) CSimpleEmitter::StepParticles(iterator);
}

void CSimpleGlowEmitter::DrawParticles(CParticleRenderIterator* iterator) {
    const uint8_t bit = CurrentViewBit();
    if (!(m_nQueriedViews & bit)) {
        PixelVisQueryParams params;
        params.position = GetSortOrigin();
        params.proxySize = kProxySize;
        params.proxyAspect = kProxyAspect;
        params.fadeTime = kProxyFadeSeconds;
        params.setUp = 1;
        params.sizeInScreenSpace = 0;
        const float fraction = PixelVis_VisibleFraction(params, &m_hPixelVis);
        // One nonzero answer, however small, settles the view as visible for good.
        if (fraction != 0.0f) {
            m_nVisibleViews |= bit;
            m_nQueriedViews |= bit;
        } else if (engineglobals::Now() - m_flStartTime > kUndecidedSeconds) {
            m_nVisibleViews &= static_cast<uint8_t>(~bit);
            m_nQueriedViews |= bit;
        } else {
            return;  // asked again at the next pass
        }
    }
    if (m_nVisibleViews & bit) CSimpleEmitter::DrawParticles(iterator);
}
