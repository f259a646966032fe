// The engine's model renderer ("VEngineModel012") as far as entities reach
// it: model instances handed out under 16-bit handles, the decals on them
// and the models drawn. It records every call so tests can read what an
// entity asked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/enginerender.h"
#include "math/matrix.h"

namespace host {

class FakeModelRender final : public IVModelRender {
public:
    ModelInstanceSlot_t CreateInstance(IClientRenderable* renderable) override;
    void DestroyInstance(ModelInstanceSlot_t instance) override;
    void RemoveAllDecals(ModelInstanceSlot_t instance) override;

    // "create 3", "destroy 3", "decals 3" in call order.
    const std::vector<std::string>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // Instances handed out and not destroyed.
    int32_t LiveInstances() const;
    // The renderable an instance was made for; null for a dead handle.
    IClientRenderable* OwnerOf(ModelInstanceSlot_t instance) const;
    // Times the decals of an instance were removed.
    int32_t DecalRemovals(ModelInstanceSlot_t instance) const;
    // Calls naming an instance that is not live.
    int32_t StaleCalls() const { return m_stale; }
    // Drops what was recorded for tests: the call log, decals, draws,
    // shadow draws and face hand-offs. Live instances and the counts of
    // decal removals and stale calls stay.
    void Forget();
    // True when none of what Forget drops is held.
    bool HoldsNothing() const;

    struct Decal {
        ModelInstanceSlot_t instance = 0xFFFF;
        Vector rayStart;
        Vector rayDelta;
        Vector up;
        int32_t decalIndex = 0;
        int32_t body = 0;
        int32_t kind = 0;
        int32_t maxLodLevel = 0;
    };
    void AddDecal(ModelInstanceSlot_t instance, const RaySweep& ray, const Vector& up, int32_t decalIndex,
                  int32_t body, int32_t kind, int32_t maxLodLevel) override;
    // Decals added, in order (also logged as "adddecal 3" in Calls()).
    const std::vector<Decal>& Decals() const { return m_decals; }

    // One extended draw as the renderer received it; the lighting pointers'
    // targets are copied because they live only for the call.
    struct DrawRecord {
        ModelRenderRecord record;  // lighting pointers cleared
        bool hasLightingOffset = false;
        Matrix3x4 lightingOffset;
        bool hasLightingOrigin = false;
        Vector lightingOrigin;
    };
    // Recorded in order (also logged as "draw <entity index>" in Calls());
    // answers the draw result set below, 1 unless set.
    int32_t DrawModelEx(const ModelRenderRecord& record) override;
    const std::vector<DrawRecord>& Draws() const { return m_draws; }
    void ClearDraws() { m_draws.clear(); }
    void SetDrawResult(int32_t result) { m_drawResult = result; }

    // Shadow pictures drawn, in order. The record is reserved up front and
    // keeps at most kShadowDrawCapacity (the count goes on), so drawing
    // allocates nothing in a frame being counted.
    struct ShadowDraw {
        IClientRenderable* renderable = nullptr;  // not owned
        int32_t body = 0;
        int32_t skin = 0;
    };
    static constexpr size_t kShadowDrawCapacity = 1024;
    void DrawModelShadow(IClientRenderable* renderable, int32_t body, int32_t skin) override;
    const std::vector<ShadowDraw>& ShadowDraws() const { return m_shadowDraws; }
    int32_t ShadowDrawCount() const { return m_shadowDrawCount; }
    void ClearShadowDraws() {
        m_shadowDraws.clear();
        m_shadowDrawCount = 0;
    }

    // ---- Faces ----
    // The eye target and flex weights handed over for the coming draw. Every
    // hand-off is kept (a copy of the weights), newest last.
    struct FlexHandOff {
        bool smoothed = false;  // operation with smoothed weights
        std::vector<float> weights;
        std::vector<float> smoothedWeights;
    };
    void SetViewTarget(const Vector& target) override;
    void SetFlexWeightsSmoothed(int32_t count, const float* weights, const float* smoothed) override;
    void SetFlexWeights(int32_t count, const float* weights) override;
    const std::vector<Vector>& ViewTargets() const { return m_viewTargets; }
    const std::vector<FlexHandOff>& FlexHandOffs() const { return m_flexHandOffs; }
    // Stops copying hand-offs (only counting them), so a benchmark's frames
    // allocate nothing here.
    void SetRecordFlex(bool record) { m_recordFlex = record; }
    int32_t FlexHandOffCount() const { return m_flexHandOffCount; }
    void ClearFlex() {
        m_viewTargets.clear();
        m_flexHandOffs.clear();
        m_flexHandOffCount = 0;
    }
    // The last hand-off's weights (empty before any), the number of
    // hand-offs, and the last eye target.
    const std::vector<float>& FlexWeights() const;
    int32_t FlexWeightCalls() const { return m_flexHandOffCount; }
    bool HasViewTarget() const { return !m_viewTargets.empty(); }
    const Vector& ViewTarget() const { return m_viewTargets.back(); }
    // Logged as "owner 3"; a stale handle counts as a stale call.
    void ChangeInstanceOwner(ModelInstanceSlot_t instance, IClientRenderable* owner) override;

    // ---- Physics props ----
    // Recorded as an extended draw without lighting pointers (logged as
    // "drawflags <entity index>"); answers the draw result.
    int32_t DrawModel(int32_t flags, IClientRenderable* renderable, ModelInstanceSlot_t instance,
                      int32_t entityIndex, const model_t* model, const Vector& origin, const QAngle& angles,
                      int32_t skin, int32_t body, int32_t hitboxSet) override;
    // Logged as "relight 3"; succeeds for a live instance unless a failure
    // is pending (FailStaticLighting), each pending failure used once.
    bool RecomputeStaticLighting(ModelInstanceSlot_t instance) override;
    void FailStaticLighting(int32_t times) { m_lightingFailures = times; }
    int32_t StaticLightingRecomputes() const { return m_lightingRecomputes; }

private:
    struct Instance {
        IClientRenderable* owner = nullptr;
        bool live = false;
        int32_t decalRemovals = 0;
    };
    Instance* Live(ModelInstanceSlot_t instance);

    std::vector<Instance> m_instances;
    std::vector<std::string> m_calls;
    std::vector<Decal> m_decals;
    int32_t m_stale = 0;
    std::vector<DrawRecord> m_draws;
    int32_t m_drawResult = 1;
    std::vector<ShadowDraw> m_shadowDraws;
    int32_t m_shadowDrawCount = 0;
    std::vector<Vector> m_viewTargets;
    std::vector<FlexHandOff> m_flexHandOffs;
    bool m_recordFlex = true;
    int32_t m_flexHandOffCount = 0;
    int32_t m_lightingFailures = 0;
    int32_t m_lightingRecomputes = 0;
};

}  // namespace host
