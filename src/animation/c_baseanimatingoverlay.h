// An animated entity with up to 15 networked animation layers: extra
// sequences, each with its own cycle, weight and order, blended over the
// main sequence.
//
//   layer interpolation  the element operations the interpolated variables
//                        use for layers (looping cycle blend, clamps, no
//                        extrapolation)
//   C_BaseAnimatingOverlay  the layer vector, its interpolators and the
//                        layer blend
#pragma once
#include <cstdint>

#include "animation/animationlayer.h"
#include "animation/c_baseanimating.h"
#include "entities/interpolatedvar.h"
#include "lattice/utlvector.h"

// ---- Layer interpolation ------------------------------------------------

// The looping blend of two cycles: across the wrap the smaller one counts a
// turn further, and the result keeps its fractional part.
float LayerLoopingCycleBlend(float older, float newer, float t);
// A layer after interpolation stays inside what the rest of the client can
// take: sequence -1..2048, cycles -2..2, weight -5..5.
void ClampInterpolatedLayer(C_AnimationLayer& layer);

template <>
struct InterpolatedElementOps<C_AnimationLayer> {
    static constexpr bool kThreePoint = true;
    // The curve takes the layer samples as they are.
    static C_AnimationLayer Shift(const C_AnimationLayer& a, const C_AnimationLayer&, float) { return a; }
    static void Curve(C_AnimationLayer& out, const C_AnimationLayer& previous, const C_AnimationLayer& older,
                      const C_AnimationLayer& newer, float t, bool looping);
    static void TwoPoint(C_AnimationLayer& out, const C_AnimationLayer& older, const C_AnimationLayer& newer,
                         float t, bool looping);
    // Layers are never carried past the newest sample.
    static void Extrapolate(C_AnimationLayer& out, const C_AnimationLayer&, const C_AnimationLayer& newest,
                            float) {
        out = newest;
        ClampInterpolatedLayer(out);
    }
};

// ---- The entity ---------------------------------------------------------

class C_BaseAnimatingOverlay : public C_BaseAnimating {
public:
    static constexpr int32_t kMaxOverlays = 15;

    C_BaseAnimatingOverlay();
    ~C_BaseAnimatingOverlay() override;

    // No range check: callers stay below GetLayerCount.
    C_AnimationLayer* GetLayer(int32_t i) { return &m_AnimOverlay[i]; }
    int32_t GetLayerCount() const { return m_AnimOverlay.Count(); }

    // The receive code's callbacks for the layer vector: reserve runs before
    // the elements are written, resize sets the final count.
    void ResizeLayers(int32_t count);
    void ReserveLayers(int32_t count);
    // Client-side change of count; the interpolators stay as they are.
    void SetLayerCount(int32_t count);

    // Where a layer's sequence changed between the two samples being
    // interpolated, rewrites the older samples so that interpolation starts
    // at the new sequence's previous cycle instead of blending two
    // sequences; the layer's events restart from there too.
    void ReconcileLayerHistory(CStudioHeader* hdr, float currentTime);

    void BlendLayers(CStudioHeader* hdr, Vector* pos, Quaternion* q, const float* poseParameters,
                     float currentTime, int32_t boneMask) override;

    // The interpolator of layer i (null outside the count), for tests and
    // the history reconciliation.
    CInterpolatedVar<C_AnimationLayer>* LayerInterpolator(int32_t i) {
        return i >= 0 && i < m_iv_AnimOverlay.Count() ? m_iv_AnimOverlay[i] : nullptr;
    }

    // ---- Fields, in this order ----
    CUtlVector<C_AnimationLayer> m_AnimOverlay;
    CUtlVector<CInterpolatedVar<C_AnimationLayer>*> m_iv_AnimOverlay;  // owned
    float m_flOverlayPrevEventCycle[16] = {};

private:
    void DestroyInterpolators(int32_t from);
};
