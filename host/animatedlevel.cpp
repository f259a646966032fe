/*
 * Networks a run of entities that share one registered ten-bone model, then asks each of them for
 * its bones twice a frame and reports how many model-cache locks those requests began. Create
 * fills the index list that RequestBones and ReleaseAll walk, so before it there is nothing to ask
 * or release. Requests that fail add to a refusal total that runs on across frames and is not
 * reset by a release.
 */
#include "host/animatedlevel.h"

#include <utility>

#include "engine/cliententitylist.h"
#include "entities/icliententity.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "math/matrix.h"
#include "tests/host/studiobuilder.h"

namespace host {

namespace {
constexpr int32_t kBones = 10;  // the model's
// Bits 8 to 18. The hit-test mask 0x100 is bit 8, so it lies inside this one, and bones built for
// drawing include those the second request wants.
constexpr int32_t kBonesForDrawing = 0x7ff00;
constexpr int32_t kBonesForHitTests = 0x100;
constexpr int32_t kEffectNoDraw = 0x20;
}  // namespace

bool AnimatedLevel::Create(ClientNetworkLayer& net, FakeEngine& engine, int32_t firstIndex, int32_t count) {
    if (!net.FindClass("CBaseAnimating")) return false;
    studiotest::BuiltModel built = studiotest::BonesTenModel().Build();
    const int32_t model = engine.modelInfo.Studio().Register("models/ants/drone.mdl", std::move(built.bytes),
                                                             std::move(built.blocks));
    // Two ropes hanging from the model's centre: an attachment would have the
    // ropes' thinks build the bones before the frame's own bone pass counts them.
    engine.modelInfo.Edit(model)->keyValueText =
        "\"Cables\" { \"Cable\" { \"NumSegments\" \"6\" \"Material\" \"cable/rope\" \"Width\" \"2\" "
        "\"Length\" \"40\" } \"Cable\" { \"Material\" \"cable/thin\" } }";
    engine.materialSystem.AddMaterial("cable/rope");
    engine.materialSystem.AddMaterial("cable/thin");
    // With firstIndex 100 and count 2, entity 100 stands at x = 0 with sequence 0 and entity 101
    // at x = 64 with sequence 1.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = firstIndex + i;
        const ServerPropList props = {
            ServerProp::Table("baseclass",
                              {ServerProp::Int("m_nModelIndex", model),
                               // Not drawn: the scene's render lists stay as the level expects.
                               ServerProp::Int("m_fEffects", kEffectNoDraw),
                               ServerProp::Vec("m_vecOrigin", 64.0f * static_cast<float>(i), 32.0f, 0.0f)}),
            ServerProp::Int("m_nSequence", i % 2)};
        if (!net.CreateEntity("CBaseAnimating", index, 1, props)) return false;
        // Recorded only once made, so after a failure part way the list still names the earlier
        // entities and ReleaseAll can remove them.
        m_indexes.push_back(index);
    }
    return true;
}

int32_t AnimatedLevel::RequestBones(IClientEntityList* entities, FakeEngine& engine, float time) {
    // Begins() is a running total; the difference at the end is what this call's requests added.
    const int before = engine.modelCache.Begins();
    Matrix3x4 bones[kBones];
    for (int32_t index : m_indexes) {
        IClientEntity* entity = entities ? entities->GetClientEntity(index) : nullptr;
        IClientRenderable* renderable = entity ? entity->GetRenderPart() : nullptr;
        // An entity without a render part counts as one refusal, although two requests are
        // skipped.
        if (!renderable) {
            ++m_refused;
            continue;
        }
        if (!renderable->SetupBones(bones, kBones, kBonesForDrawing, time)) ++m_refused;
        if (!renderable->SetupBones(nullptr, -1, kBonesForHitTests, time)) ++m_refused;
    }
    return engine.modelCache.Begins() - before;
}

void AnimatedLevel::ReleaseAll(ClientNetworkLayer& net) {
    for (int32_t index : m_indexes) net.ReleaseEntity(index);
    m_indexes.clear();
}

}  // namespace host
