/*
 * Stands in for a model renderer by writing calls down instead of drawing. An instance's handle is
 * its index in a list, and destroying it marks the entry dead without removing it. Calls that act
 * on an existing instance log themselves first and then look it up through Live, so a stale call
 * shows in the log as well as in the stale count. Draws, shadow draws and flex hand-offs go to
 * lists of their own and do not check any instance.
 */
#include "host/fakemodelrender.h"

#include <utility>

#include "engine/enginetrace.h"

namespace host {

ModelInstanceSlot_t FakeModelRender::CreateInstance(IClientRenderable* renderable) {
    // Handles are never reused, so a stale one is always seen as stale.
    if (m_instances.size() >= 0xFFFF) return 0xFFFF;
    // The index becomes the handle, so entries must never be erased or reordered. Handles run from
    // 0 to 0xFFFE; with 65535 entries made, the check above answers 0xFFFF and logs nothing.
    const auto handle = static_cast<ModelInstanceSlot_t>(m_instances.size());
    m_instances.push_back(Instance{renderable, true, 0});
    m_calls.push_back("create " + std::to_string(handle));
    return handle;
}

// Counts a miss as a side effect, so call it once per request. The pointer aims into m_instances
// and may dangle after the next CreateInstance, whose push_back can move the list.
FakeModelRender::Instance* FakeModelRender::Live(ModelInstanceSlot_t instance) {
    if (instance >= m_instances.size() || !m_instances[instance].live) {
        ++m_stale;
        return nullptr;
    }
    return &m_instances[instance];
}

void FakeModelRender::DestroyInstance(ModelInstanceSlot_t instance) {
    m_calls.push_back("destroy " + std::to_string(instance));
    if (Instance* i = Live(instance)) i->live = false;
}

void FakeModelRender::RemoveAllDecals(ModelInstanceSlot_t instance) {
    m_calls.push_back("decals " + std::to_string(instance));
    if (Instance* i = Live(instance)) ++i->decalRemovals;
}

void FakeModelRender::AddDecal(ModelInstanceSlot_t instance, const RaySweep& ray, const Vector& up,
                               int32_t decalIndex, int32_t body, int32_t kind, int32_t maxLodLevel) {
    m_calls.push_back("adddecal " + std::to_string(instance));
    Live(instance);  // counts a stale handle
    // Recorded even when the handle is stale, so the decal list matches the "adddecal" log
    // entries.
    m_decals.push_back(Decal{instance, ray.start, ray.delta, up, decalIndex, body, kind, maxLodLevel});
}

int32_t FakeModelRender::DrawModelEx(const ModelRenderRecord& record) {
    m_calls.push_back("draw " + std::to_string(record.entityIndex));
    DrawRecord copy;
    copy.record = record;
    // The stored record must not keep pointers into the caller's data; the values are copied below
    // and the flags tell whether there were any.
    copy.record.lightingOffset = nullptr;
    copy.record.lightingOrigin = nullptr;
    if (record.lightingOffset) {
        copy.hasLightingOffset = true;
        copy.lightingOffset = *record.lightingOffset;
    }
    if (record.lightingOrigin) {
        copy.hasLightingOrigin = true;
        copy.lightingOrigin = *record.lightingOrigin;
    }
    m_draws.push_back(copy);
    return m_drawResult;
}

int32_t FakeModelRender::LiveInstances() const {
    int32_t n = 0;
    for (const Instance& i : m_instances) n += i.live ? 1 : 0;
    return n;
}

// Reads without going through Live, so asking about a dead handle does not raise the stale count.
IClientRenderable* FakeModelRender::OwnerOf(ModelInstanceSlot_t instance) const {
    return instance < m_instances.size() && m_instances[instance].live ? m_instances[instance].owner
                                                                       : nullptr;
}

// Still answers for a destroyed instance, since its entry stays; a handle never given out reads 0.
int32_t FakeModelRender::DecalRemovals(ModelInstanceSlot_t instance) const {
    return instance < m_instances.size() ? m_instances[instance].decalRemovals : 0;
}

}  // namespace host

namespace host {

void FakeModelRender::DrawModelShadow(IClientRenderable* renderable, int32_t body, int32_t skin) {
    // Reserves on the first draw; clearing a vector keeps its capacity, so later frames skip this.
    // The 1025th draw raises the count but is not stored.
    if (m_shadowDraws.capacity() < kShadowDrawCapacity) m_shadowDraws.reserve(kShadowDrawCapacity);
    if (m_shadowDraws.size() < kShadowDrawCapacity)
        m_shadowDraws.push_back(ShadowDraw{renderable, body, skin});
    ++m_shadowDrawCount;
}

}  // namespace host

namespace host {

void FakeModelRender::SetViewTarget(const Vector& target) {
    if (m_recordFlex) m_viewTargets.push_back(target);
}

void FakeModelRender::SetFlexWeightsSmoothed(int32_t count, const float* weights, const float* smoothed) {
    ++m_flexHandOffCount;
    // The count above goes up even with recording off; only the copying is skipped.
    if (!m_recordFlex) return;
    FlexHandOff h;
    h.smoothed = true;
    // A null array or a count of zero or less leaves the list empty, yet the hand-off is still
    // stored and becomes the newest.
    if (count > 0 && weights) h.weights.assign(weights, weights + count);
    if (count > 0 && smoothed) h.smoothedWeights.assign(smoothed, smoothed + count);
    m_flexHandOffs.push_back(std::move(h));
}

void FakeModelRender::SetFlexWeights(int32_t count, const float* weights) {
    ++m_flexHandOffCount;
    if (!m_recordFlex) return;
    FlexHandOff h;
    if (count > 0 && weights) h.weights.assign(weights, weights + count);
    m_flexHandOffs.push_back(std::move(h));
}

const std::vector<float>& FakeModelRender::FlexWeights() const {
    // Gives the returned reference something lasting to point at when no hand-off is held.
    static const std::vector<float> s_none;
    return m_flexHandOffs.empty() ? s_none : m_flexHandOffs.back().weights;
}

void FakeModelRender::ChangeInstanceOwner(ModelInstanceSlot_t instance, IClientRenderable* owner) {
    m_calls.push_back("owner " + std::to_string(instance));
    if (Instance* i = Live(instance)) i->owner = owner;
}

int32_t FakeModelRender::DrawModel(int32_t flags, IClientRenderable* renderable, ModelInstanceSlot_t instance,
                                   int32_t entityIndex, const model_t* model, const Vector& origin,
                                   const QAngle& angles, int32_t skin, int32_t body, int32_t hitboxSet) {
    m_calls.push_back("drawflags " + std::to_string(entityIndex));
    DrawRecord copy;
    copy.record.flags = flags;
    copy.record.renderable = renderable;
    copy.record.instance = instance;
    copy.record.entityIndex = entityIndex;
    copy.record.model = model;
    copy.record.origin = origin;
    copy.record.angles = angles;
    copy.record.skin = skin;
    copy.record.body = body;
    copy.record.hitboxSet = hitboxSet;
    // The lighting flags keep their false defaults, which marks the record as having no lighting
    // data.
    m_draws.push_back(copy);
    return m_drawResult;
}

bool FakeModelRender::RecomputeStaticLighting(ModelInstanceSlot_t instance) {
    m_calls.push_back("relight " + std::to_string(instance));
    ++m_lightingRecomputes;
    // A stale handle fails here before the pending failures are touched. After
    // FailStaticLighting(2), two calls on live instances answer false and the third answers true.
    if (!Live(instance)) return false;
    if (m_lightingFailures > 0) {
        --m_lightingFailures;
        return false;
    }
    return true;
}

// The instance list stays, so handles already given out keep working. The draw result, the flex
// recording switch and the lighting counters stay too.
void FakeModelRender::Forget() {
    m_calls.clear();
    m_decals.clear();
    m_draws.clear();
    ClearShadowDraws();
    ClearFlex();
}

// The counts are tested beside the lists because, with flex recording off, hand-offs raise the
// count while their list stays empty.
bool FakeModelRender::HoldsNothing() const {
    return m_calls.empty() && m_decals.empty() && m_draws.empty() && m_shadowDraws.empty() &&
           m_shadowDrawCount == 0 && m_viewTargets.empty() && m_flexHandOffs.empty() &&
           m_flexHandOffCount == 0;
}

}  // namespace host
