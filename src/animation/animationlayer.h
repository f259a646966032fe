// One sequence playing on an animated entity: a networked animation layer,
// or a record of the sequence transition list. Both share this 32-byte
// layout.
#pragma once
#include <cstdint>

struct C_AnimationLayer {
    // Order of a layer that takes no part in blending.
    static constexpr int32_t kOrderOff = 15;

    // Every field zero but the order: a fresh layer is switched off until
    // someone gives it an order.
    C_AnimationLayer() = default;

    bool IsActive() const { return m_nOrder != kOrderOff; }
    // Weight at time `t` of a record fading out since m_flLayerAnimtime over
    // m_flLayerFadeOuttime seconds.
    float FadeWeight(float t) const;

    int32_t m_nSequence = 0;
    float m_flPrevCycle = 0.0f;  // cycle where the current run started
    float m_flWeight = 0.0f;
    int32_t m_nOrder = kOrderOff;  // 0..14
    float m_flPlaybackRate = 0.0f;
    float m_flCycle = 0.0f;             // 0..1 at m_flLayerAnimtime
    float m_flLayerAnimtime = 0.0f;     // seconds
    float m_flLayerFadeOuttime = 0.0f;  // seconds
};
static_assert(sizeof(C_AnimationLayer) == 32, "layers travel at a stride of 32 bytes");

// A record with every field zero, order included (what a resize or an
// insert makes).
inline C_AnimationLayer ZeroedAnimationLayer() {
    C_AnimationLayer layer;
    layer.m_nOrder = 0;
    return layer;
}
