// The engine's shadow manager as the host runs it. Nothing is drawn: each
// projected shadow keeps what the client told it (materials, context, atlas
// rectangle, projection, clip planes, receivers) and answers its information
// record from that, so tests read the numbers the client handed over.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/enginerender.h"
#include "math/mathlib.h"
#include "math/vector.h"

namespace host {

struct FakeProjectedShadow {
    IMaterial* material = nullptr;
    IMaterial* modelMaterial = nullptr;
    uint16_t context = 0xFFFF;
    int32_t kind = 0;  // 1 shadow, 2 flashlight
    ITexture* depthTexture = nullptr;
    bool enabled = true;
    float texOrigin[2] = {0.0f, 0.0f};
    float texSize[2] = {1.0f, 1.0f};
    uint8_t falloffBias = 0;
    uint8_t fade = 0;
    // The last projection.
    int32_t projections = 0;
    Vector origin;
    Vector direction;
    Matrix4x4 worldToTexture;
    float size[2] = {};
    float maxDist = 0.0f;
    float falloffStart = 0.0f;
    float falloffAngle = 0.0f;
    Vector casterOrigin;
    struct ClipPlane {
        Vector normal;
        float dist;
    };
    std::vector<ClipPlane> clipPlanes;
    // Receivers in the order they were added, and where the shadow was put.
    std::vector<IClientRenderable*> receivers;
    std::vector<const model_t*> brushModels;
    std::vector<ModelInstanceSlot_t> modelInstances;
    // Flashlights.
    bool hasFlashlightState = false;
    FlashlightState_t flashlightState;
    int32_t worldProjections = 0;
    Matrix4x4 flashlightMatrix;
    // Planes a test sets; every box is inside until then.
    Plane frustum[6];
};

class FakeShadowMgr final : public IShadowMgr {
public:
    FakeShadowMgr();

    uint16_t CreateShadow(IMaterial* material, IMaterial* modelMaterial, uint16_t context, int32_t kind,
                          ITexture* depthTexture) override;
    void DestroyShadow(uint16_t shadow) override;
    void EnableShadow(uint16_t shadow, bool enable) override;
    void SetShadowMaterial(uint16_t shadow, IMaterial* material, IMaterial* modelMaterial,
                           uint16_t context) override;
    void SetShadowTexCoord(uint16_t shadow, float x, float y, float w, float h) override;
    void SetFalloffBias(uint16_t shadow, uint8_t bias) override;
    void ProjectShadow(uint16_t shadow, const Vector& origin, const Vector& direction,
                       const Matrix4x4& worldToTexture, const float size[2], float maxDist,
                       float falloffStart, float falloffAngle, const Vector& casterOrigin) override;
    void ClearExtraClipPlanes(uint16_t shadow) override;
    void AddExtraClipPlane(uint16_t shadow, const Vector& normal, float dist) override;
    void AddShadowToBrushModel(uint16_t shadow, const model_t* model, const Vector& origin,
                               const QAngle& angles) override;
    void AddShadowToModel(uint16_t shadow, ModelInstanceSlot_t instance) override;
    void AddShadowReceiver(uint16_t shadow, IClientRenderable* receiver) override;
    void RemoveAllShadowsFromBrushModel(const model_t* model) override;
    void RemoveAllShadowsFromModel(ModelInstanceSlot_t instance) override;
    const ShadowInfo_t& GetInfo(uint16_t shadow) override;
    const Plane* GetFlashlightFrustum(uint16_t shadow) override;
    void UpdateFlashlightState(uint16_t shadow, const FlashlightState_t& state,
                               ITexture* depthTexture) override;
    void ProjectFlashlight(uint16_t shadow, const Matrix4x4& worldToShadow) override;
    void SetShadowFade(uint16_t shadow, uint8_t fade) override;
    // Counted in flashlightDepthDraws.
    void DrawFlashlightDepthTexture() override { ++flashlightDepthDraws; }

    // ---- Host side ----
    // Null for a handle that is not live.
    FakeProjectedShadow* Find(uint16_t shadow);
    int32_t LiveCount() const { return m_liveCount; }
    // The live flashlight that last took a state, or null.
    const FakeProjectedShadow* LatestFlashlight() const {
        const FakeProjectedShadow* found = nullptr;
        for (const auto& entry : m_shadows)
            if (entry && entry->kind == 2 && entry->hasFlashlightState) found = entry.get();
        return found;
    }
    // The information record's fade: it starts at the projection's falloff
    // start and runs over its maximum distance; the amount is the host's.
    float falloffAmount = 1.0f;
    // Calls that named a handle that was not live, and brush models and
    // instances cleared, in order.
    int32_t unknownHandleCalls = 0;
    int32_t flashlightDepthDraws = 0;
    // Every ProjectShadow, by handle, in call order, while logProjections is
    // set (from the start). The log grows with every projection of every
    // frame: a level whose frames are timed and that never reads it stops it.
    std::vector<uint16_t> projectionLog;
    bool logProjections = true;
    std::vector<const model_t*> clearedBrushModels;
    std::vector<ModelInstanceSlot_t> clearedModelInstances;

private:
    // By handle, so that every call finds its shadow in constant time; null
    // once destroyed. Handles are never reused, so this grows with the
    // shadows ever made (a pointer a slot).
    std::vector<std::unique_ptr<FakeProjectedShadow>> m_shadows;
    int32_t m_liveCount = 0;
    uint16_t m_next = 0;
    ShadowInfo_t m_info;
};

}  // namespace host
