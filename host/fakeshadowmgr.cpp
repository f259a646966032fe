/*
 * Keeps a table of projected shadows indexed by handle and records client calls on the shadow they
 * name. CreateShadow fills a slot, and the calls that take a handle go through Find, which gives
 * the record, or counts the call in unknownHandleCalls and gives null so that no shadow changes.
 * The two removal calls take a model or an instance instead and sweep the whole table. GetInfo and
 * GetFlashlightFrustum read the records back.
 */
#include "host/fakeshadowmgr.h"

#include <algorithm>

namespace host {

namespace {
// A plane no box is behind: the frustum answered before a test sets one.
Plane OpenPlane() {
    // With this normal a point's distance from the plane is its x minus dist: x = -5000 still lies
    // about 1.0e30 in front. The type says the normal runs along x and has to agree with it.
    Plane plane;
    plane.normal = Vector(1.0f, 0.0f, 0.0f);
    plane.dist = -1.0e30f;
    plane.type = PLANE_X;
    return plane;
}
}  // namespace

FakeShadowMgr::FakeShadowMgr() = default;

uint16_t FakeShadowMgr::CreateShadow(IMaterial* material, IMaterial* modelMaterial, uint16_t context,
                                     int32_t kind, ITexture* depthTexture) {
    // Handles are handed out in rising order and never reused, so a test can
    // tell a shadow made again from the one it replaced.
    uint16_t handle = m_next++;
    // The handle is the index, so handle 4 needs five slots.
    if (handle >= m_shadows.size()) m_shadows.resize(static_cast<size_t>(handle) + 1);
    if (!m_shadows[handle]) ++m_liveCount;
    m_shadows[handle] = std::make_unique<FakeProjectedShadow>();
    FakeProjectedShadow& shadow = *m_shadows[handle];
    shadow.material = material;
    shadow.modelMaterial = modelMaterial;
    shadow.context = context;
    shadow.kind = kind;
    shadow.depthTexture = depthTexture;
    for (Plane& plane : shadow.frustum) plane = OpenPlane();
    return handle;
}

FakeProjectedShadow* FakeShadowMgr::Find(uint16_t shadow) {
    // The size test comes first because a slot past the end may not be read. An emptied slot
    // counts as unknown just like one never made.
    if (shadow >= m_shadows.size() || !m_shadows[shadow]) {
        ++unknownHandleCalls;
        return nullptr;
    }
    return m_shadows[shadow].get();
}

void FakeShadowMgr::DestroyShadow(uint16_t shadow) {
    // Destroying a handle twice counts an unknown call and leaves the live count alone.
    if (!Find(shadow)) return;
    // The slot is emptied, not erased, since erasing would shift later shadows away from their
    // handles. Pointers that Find gave for this shadow end here.
    m_shadows[shadow].reset();
    --m_liveCount;
}

void FakeShadowMgr::EnableShadow(uint16_t shadow, bool enable) {
    if (FakeProjectedShadow* s = Find(shadow)) s->enabled = enable;
}

void FakeShadowMgr::SetShadowMaterial(uint16_t shadow, IMaterial* material, IMaterial* modelMaterial,
                                      uint16_t context) {
    if (FakeProjectedShadow* s = Find(shadow)) {
        s->material = material;
        s->modelMaterial = modelMaterial;
        s->context = context;
    }
}

void FakeShadowMgr::SetShadowTexCoord(uint16_t shadow, float x, float y, float w, float h) {
    if (FakeProjectedShadow* s = Find(shadow)) {
        s->texOrigin[0] = x;
        s->texOrigin[1] = y;
        s->texSize[0] = w;
        s->texSize[1] = h;
    }
}

void FakeShadowMgr::SetFalloffBias(uint16_t shadow, uint8_t bias) {
    if (FakeProjectedShadow* s = Find(shadow)) s->falloffBias = bias;
}

void FakeShadowMgr::ProjectShadow(uint16_t shadow, const Vector& origin, const Vector& direction,
                                  const Matrix4x4& worldToTexture, const float size[2], float maxDist,
                                  float falloffStart, float falloffAngle, const Vector& casterOrigin) {
    FakeProjectedShadow* s = Find(shadow);
    if (!s) return;
    // Only handles that were found are logged. The shadow's own projection count goes on while the
    // log is off.
    if (logProjections) projectionLog.push_back(shadow);
    ++s->projections;
    s->origin = origin;
    s->direction = direction;
    s->worldToTexture = worldToTexture;
    s->size[0] = size[0];
    s->size[1] = size[1];
    s->maxDist = maxDist;
    s->falloffStart = falloffStart;
    s->falloffAngle = falloffAngle;
    s->casterOrigin = casterOrigin;
}

void FakeShadowMgr::ClearExtraClipPlanes(uint16_t shadow) {
    if (FakeProjectedShadow* s = Find(shadow)) s->clipPlanes.clear();
}

void FakeShadowMgr::AddExtraClipPlane(uint16_t shadow, const Vector& normal, float dist) {
    if (FakeProjectedShadow* s = Find(shadow)) s->clipPlanes.push_back({normal, dist});
}

void FakeShadowMgr::AddShadowToBrushModel(uint16_t shadow, const model_t* model, const Vector&,
                                          const QAngle&) {
    if (FakeProjectedShadow* s = Find(shadow)) s->brushModels.push_back(model);
}

void FakeShadowMgr::AddShadowToModel(uint16_t shadow, ModelInstanceSlot_t instance) {
    if (FakeProjectedShadow* s = Find(shadow)) s->modelInstances.push_back(instance);
}

void FakeShadowMgr::AddShadowReceiver(uint16_t shadow, IClientRenderable* receiver) {
    if (FakeProjectedShadow* s = Find(shadow)) s->receivers.push_back(receiver);
}

void FakeShadowMgr::RemoveAllShadowsFromBrushModel(const model_t* model) {
    // The call is noted even when no shadow holds the model. Adding does not check for duplicates,
    // so one list may hold a model several times; the sweep takes out every copy and keeps the
    // rest in order.
    clearedBrushModels.push_back(model);
    for (auto& s : m_shadows)
        if (s)
            s->brushModels.erase(std::remove(s->brushModels.begin(), s->brushModels.end(), model),
                                 s->brushModels.end());
}

void FakeShadowMgr::RemoveAllShadowsFromModel(ModelInstanceSlot_t instance) {
    clearedModelInstances.push_back(instance);
    for (auto& s : m_shadows)
        if (s)
            s->modelInstances.erase(std::remove(s->modelInstances.begin(), s->modelInstances.end(), instance),
                                    s->modelInstances.end());
}

const ShadowInfo_t& FakeShadowMgr::GetInfo(uint16_t shadow) {
    // Reset first, so that a dead handle answers a default record and not the last shadow's
    // numbers. The record is shared: the next call overwrites what an earlier reference shows.
    m_info = ShadowInfo_t{};
    if (FakeProjectedShadow* s = Find(shadow)) {
        // A flashlight's matrix comes from ProjectFlashlight, while falloff start and distance
        // come from ProjectShadow for either kind.
        m_info.m_WorldToShadow = s->kind == 2 ? s->flashlightMatrix : s->worldToTexture;
        m_info.m_FalloffOffset = s->falloffStart;
        m_info.m_MaxDist = s->maxDist;
        m_info.m_FalloffAmount = falloffAmount;
        m_info.m_TexOrigin[0] = s->texOrigin[0];
        m_info.m_TexOrigin[1] = s->texOrigin[1];
        m_info.m_TexSize[0] = s->texSize[0];
        m_info.m_TexSize[1] = s->texSize[1];
    }
    return m_info;
}

const Plane* FakeShadowMgr::GetFlashlightFrustum(uint16_t shadow) {
    // One shared set answers dead handles, so the caller has six planes to read instead of null.
    // For a live shadow the pointer leads into its record and lasts until DestroyShadow.
    static Plane open[6] = {OpenPlane(), OpenPlane(), OpenPlane(), OpenPlane(), OpenPlane(), OpenPlane()};
    FakeProjectedShadow* s = Find(shadow);
    return s ? s->frustum : open;
}

void FakeShadowMgr::UpdateFlashlightState(uint16_t shadow, const FlashlightState_t& state,
                                          ITexture* depthTexture) {
    if (FakeProjectedShadow* s = Find(shadow)) {
        // Stays set from the first state on; LatestFlashlight passes over flashlights without it.
        s->hasFlashlightState = true;
        s->flashlightState = state;
        s->depthTexture = depthTexture;
    }
}

void FakeShadowMgr::ProjectFlashlight(uint16_t shadow, const Matrix4x4& worldToShadow) {
    if (FakeProjectedShadow* s = Find(shadow)) {
        ++s->worldProjections;
        s->flashlightMatrix = worldToShadow;
    }
}

void FakeShadowMgr::SetShadowFade(uint16_t shadow, uint8_t fade) {
    if (FakeProjectedShadow* s = Find(shadow)) s->fade = fade;
}

}  // namespace host
