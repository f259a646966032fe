#include "frame/gaussianstream.h"

#include <cmath>

CGaussianRandomStream g_GaussianRandomStream;

void CGaussianRandomStream::AttachToStream(IUniformRandomStream* stream) {
    m_pUniformStream = stream;
    m_bHaveValue = false;
}

float CGaussianRandomStream::RandomFloat(float mean, float halfWidth) {
    if (!m_pUniformStream) return mean;
    if (m_bHaveValue) {
        m_bHaveValue = false;
        return mean + halfWidth * m_flRandomValue;
    }
    // Polar method: a point drawn uniformly inside the unit circle (not at
    // its centre) gives two independent normal values. A stream that never
    // lands inside (a broken or queued one) is given up on after a while.
    for (int32_t tries = 0; tries < 64; ++tries) {
        const float v1 = m_pUniformStream->RandomFloat(-1.0f, 1.0f);
        const float v2 = m_pUniformStream->RandomFloat(-1.0f, 1.0f);
        const float radiusSq = v1 * v1 + v2 * v2;
        if (!(radiusSq > 0.0f && radiusSq < 1.0f)) continue;
        const float factor = std::sqrt(-2.0f * std::log(radiusSq) / radiusSq);
        m_flRandomValue = v2 * factor;
        m_bHaveValue = true;
        return mean + halfWidth * v1 * factor;
    }
    return mean;
}
