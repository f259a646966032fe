// An animated entity with up to 15 networked animation layers: extra
// sequences, each with its own cycle, weight and order, blended over the
// main sequence.
//
//   layer interpolation  the element operations the interpolated variables
//                        use for layers (looping cycle blend, clamps, no
//                        extrapolation)
//   C_BaseAnimatingOverlay  the networked class and its tables, the layer
//                        vector and its interpolators, the layer blend, the
//                        layer event pass and the layer render bounds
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

DECLARE_NET_RECV_TABLE(DT_BaseAnimatingOverlay)
DECLARE_NET_RECV_TABLE(DT_OverlayVars)
DECLARE_NET_RECV_TABLE(DT_Animationlayer)

class C_BaseAnimatingOverlay : public C_BaseAnimating {
public:
    static constexpr int32_t kMaxOverlays = 15;

    C_BaseAnimatingOverlay();
    ~C_BaseAnimatingOverlay() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    // ---- Overrides ----
    const char* GetClassTypeName() const override { return "C_BaseAnimatingOverlay"; }  // 13
    const char* GetTypeLabel() const override { return "C_BaseAnimatingOverlay"; }      // 16
    datadesc_t* GetPredictionFieldList() override;                                      // 17
    NetClassEntry* GetNetClassEntry() override;
    // The main sequence's events, then each layer's over its own cycle.
    using C_BaseAnimating::RunAnimationEvents;
    void RunAnimationEvents(CStudioHeader* hdr) override;  // 145
    // The main sequence's bounds widened by every weighted layer's sequence.
    void GetRenderBounds(Vector& mins, Vector& maxs) override;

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

    // The receive code's view of ResizeLayers and ReserveLayers: `object`
    // is the entity's receive base.
    static void NetResizeLayers(void* object, int32_t offset, int32_t count);
    static void NetReserveLayers(void* object, int32_t offset, int32_t count);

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
    // After the layer storage moved from `oldBase`, the interpolators are
    // pointed at the layers where they are now.
    void RebindLayerVars(const C_AnimationLayer* oldBase);
    // Fires the client events of `sequence` whose cycle lies in (after,
    // upTo].
    void FireLayerEvents(const StudioSequenceDesc& seq, float after, float upTo);
};
