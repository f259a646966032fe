/*
 * Eases a fading record's weight from 1 towards 0; past the end it goes negative.
 */
#include "animation/animationlayer.h"

float C_AnimationLayer::FadeWeight(float t) const {
    if (!(m_flLayerFadeOuttime > 0.0f)) return 0.0f;
    const float x = 1.0f - (t - m_flLayerAnimtime) / m_flLayerFadeOuttime;
    if (x > 1.0f) return 1.0f;
    if (x > 0.0f) return x * x * (3.0f - 2.0f * x);
    return x;
}
