#include "host/leafscene.h"

#include <cmath>

#include "host/detaillumps.h"
#include "host/fakeengine.h"

namespace host {

namespace {

// 16 x 16 leaves of 64 x 64 x 256 units around the map's centre, in four
// areas (one per quarter).
constexpr int32_t kGridLeaves = 16;
const Vector kGridOrigin(-512.0f, -512.0f, -128.0f);
const Vector kLeafSize(64.0f, 64.0f, 256.0f);

// The view looks along +x from the map's west edge: it sees the twelve
// western columns of leaves, nearest first, and its frustum ends at x = 192.
constexpr int32_t kVisibleColumns = 12;
const Vector kViewMins(-512.0f, -512.0f, -128.0f);
const Vector kViewMaxs(192.0f, 512.0f, 128.0f);

// A pillar that hides the south-western static prop.
const Vector kOccluderMins(-448.0f, -352.0f, -16.0f);
const Vector kOccluderMaxs(-352.0f, -248.0f, 96.0f);

const Vector kPropMins(-16.0f, -16.0f, 0.0f);
const Vector kPropMaxs(16.0f, 16.0f, 48.0f);
const Vector kMoverMins(-12.0f, -12.0f, 0.0f);
const Vector kMoverMaxs(12.0f, 12.0f, 32.0f);

constexpr float kMoverSpeed = 0.02f;  // radians per frame
constexpr int32_t kDetailSpritesPerLeaf = 2;

}  // namespace

LeafScene::LeafScene() : m_list(std::make_unique<CRenderList>()) { m_list->ClearCounts(); }

LeafScene::~LeafScene() { Leave(); }

void LeafScene::BuildLevel(FakeEngine& engine, const char* mapName) {
    m_engine = &engine;
    LeafWorld& world = engine.leafWorld;
    world.BuildGrid(kGridOrigin, kLeafSize, kGridLeaves, kGridLeaves, 1);
    for (int32_t y = 0; y < kGridLeaves; ++y)
        for (int32_t x = 0; x < kGridLeaves; ++x)
            world.SetLeafArea(world.LeafIndex(x, y, 0),
                              (x >= kGridLeaves / 2 ? 1 : 0) + (y >= kGridLeaves / 2 ? 2 : 0));
    std::vector<int32_t> visible;
    for (int32_t x = 0; x < kVisibleColumns; ++x)
        for (int32_t y = 0; y < kGridLeaves; ++y) visible.push_back(world.LeafIndex(x, y, 0));
    world.SetVisibleLeaves(visible);
    world.SetViewBox(kViewMins, kViewMaxs);
    world.AddOccluder(kOccluderMins, kOccluderMaxs);

    ModelTable& models = engine.modelInfo;
    models.Clear();
    Vector worldMaxs =
        kGridOrigin + Vector(kLeafSize.x * kGridLeaves, kLeafSize.y * kGridLeaves, kLeafSize.z);
    models.SetWorld(mapName, kGridOrigin, worldMaxs);
    const model_t* rock = models.GetModel(models.AddStudio("models/props/rock.mdl", kPropMins, kPropMaxs));
    const model_t* worker =
        models.GetModel(models.AddStudio("models/ants/worker.mdl", kMoverMins, kMoverMaxs));
    const model_t* wing =
        models.GetModel(models.AddStudio("models/wasps/wing.mdl", kMoverMins, kMoverMaxs, true));
    const model_t* cloud =
        models.GetModel(models.AddStudio("models/effects/pheromone.mdl", kMoverMins, kMoverMaxs, false));

    m_staticProps.clear();
    const float propX[] = {-400.0f, -150.0f, 100.0f, 350.0f};
    const float propY[] = {-300.0f, 0.0f, 300.0f};
    for (float x : propX)
        for (float y : propY)
            m_staticProps.push_back(
                std::make_unique<HostRenderable>(Vector(x, y, 0.0f), kPropMins, kPropMaxs, rock));

    m_movers.clear();
    for (int32_t i = 0; i < 6; ++i) {
        auto mover = std::make_unique<Mover>();
        mover->renderable.SetLocalBounds(kMoverMins, kMoverMaxs);
        mover->renderable.SetModel(worker);
        mover->centre = Vector(0.0f, 0.0f, 0.0f);
        mover->radius = 100.0f + 50.0f * static_cast<float>(i);
        mover->phase = 1.1f * static_cast<float>(i);
        m_movers.push_back(std::move(mover));
    }
    // A wasp's wings: translucent, drawn in both passes while fully opaque.
    m_movers[4]->renderable.SetModel(wing);
    m_movers[4]->renderable.SetTransparent(true);
    // A pheromone cloud: translucent and faded.
    m_movers[5]->renderable.SetModel(cloud);
    m_movers[5]->renderable.SetTransparent(true);
    m_movers[5]->renderable.SetBlend(200);
    MoveMovers(0);

    // Detail props: two sprites in each leaf of the 8 x 8 leaves round the
    // map's centre, every other one turned to the viewer, with a lighting
    // table of one style; objects run leaf by leaf, as a map stores them.
    engine.materialSystem.AddMaterial("detail/detailsprites");
    engine.materialSystem.AddMaterial("debug/debugspritewireframe");
    DetailLumpWriter details;
    details.sprites.resize(1);
    for (int32_t y = kGridLeaves / 4; y < 3 * kGridLeaves / 4; ++y) {
        for (int32_t x = kGridLeaves / 4; x < 3 * kGridLeaves / 4; ++x) {
            Vector mins, maxs;
            world.GetLeafBounds(world.LeafIndex(x, y, 0), mins, maxs);
            for (int32_t k = 0; k < kDetailSpritesPerLeaf; ++k) {
                DetailObjectRecord o;
                o.origin = Vector(mins.x + 16.0f + 32.0f * static_cast<float>(k), mins.y + 32.0f, 0.0f);
                o.leaf = static_cast<uint16_t>(world.LeafIndex(x, y, 0));
                o.orientation = static_cast<uint8_t>(k % 2);
                o.lightStyleCount = 1;
                details.objects.push_back(o);
            }
        }
    }
    m_detailSprites = static_cast<int32_t>(details.objects.size());
    engine.engineClient.SetGameLump(kGameLumpDetailProps, 4, details.PropsLump());
    engine.engineClient.SetGameLump(kGameLumpDetailLighting, 0,
                                    DetailLumpWriter::LightingLump({DetailLightStyleRecord{64, 64, 32, 0, 1}}));
}

void LeafScene::Enter(IClientLeafSystem* leafSystem) {
    m_leafSystem = leafSystem;
    if (!m_leafSystem) return;
    for (auto& prop : m_staticProps) {
        prop->LeafHandleRef() = m_leafSystem->RegisterEngineRenderable(prop.get(), true);
        Vector mins, maxs;
        prop->GetDrawBoundsInWorld(mins, maxs);
        std::vector<uint16_t> leaves;
        for (int32_t leaf : m_engine->leafWorld.LeavesInBox(mins, maxs))
            leaves.push_back(static_cast<uint16_t>(leaf));
        m_leafSystem->FileInLeaves(prop->Handle(), static_cast<int32_t>(leaves.size()), leaves.data());
    }
    for (auto& mover : m_movers) {
        mover->renderable.LeafHandleRef() = m_leafSystem->RegisterEngineRenderable(&mover->renderable, false);
        m_leafSystem->MarkRenderableMoved(mover->renderable.Handle());
    }
}

void LeafScene::MoveMovers(int32_t frame) {
    for (auto& mover : m_movers) {
        const float angle = mover->phase + kMoverSpeed * static_cast<float>(frame);
        mover->renderable.SetOrigin(
            mover->centre + Vector(mover->radius * std::cos(angle), mover->radius * std::sin(angle), 0.0f));
        if (m_leafSystem) m_leafSystem->MarkRenderableMoved(mover->renderable.Handle());
    }
}

int32_t LeafScene::VisibleLeafCount() const {
    return m_engine ? static_cast<int32_t>(m_engine->leafWorld.VisibleLeaves().size()) : 0;
}

void LeafScene::Expect(HostRenderable& renderable, bool staticProp) {
    const LeafWorld& world = m_engine->leafWorld;
    Vector mins, maxs;
    renderable.GetDrawBoundsInWorld(mins, maxs);
    bool seen = false;
    for (int32_t leaf : world.LeavesInBox(mins, maxs)) seen = seen || world.IsLeafVisible(leaf);
    const bool studio = m_engine->modelInfo.GetModelType(renderable.GetModelObject()) == MODEL_TYPE_STUDIO;
    if (!seen || renderable.ReadFxBlend() == 0 || world.CullBox(mins, maxs) ||
        (studio && world.IsOccluded(mins, maxs)))
        return;
    if (!renderable.IsSeeThrough()) {
        ++m_expected[staticProp ? RENDER_GROUP_OPAQUE_STATIC_PROP : RENDER_GROUP_OPAQUE_ENTITY];
        return;
    }
    ++m_expected[RENDER_GROUP_TRANSLUCENT_ENTITY];
    if (m_engine->modelInfo.IsTranslucentTwoPass(renderable.GetModelObject()) &&
        renderable.ReadFxBlend() == 255)
        ++m_expected[RENDER_GROUP_OPAQUE_ENTITY];
}

namespace {

// Far above any count of render-list builds a session reaches.
constexpr int32_t kStampBase = 0x40000000;

}  // namespace

bool LeafScene::BuildRenderList(int32_t frame) {
    if (!m_leafSystem) return false;
    // The engine's order of the visible leaves; the frame number, moved far
    // above the view renderer's own build counter (which draws the same
    // frame first), serves as the translucency key and the list stamp.
    const std::vector<uint16_t>& leaves = m_engine->leafWorld.VisibleLeaves();
    m_list->ClearCounts();
    const int32_t stamp = kStampBase + frame;
    m_leafSystem->AssignTranslucentLeaves(static_cast<int32_t>(leaves.size()), leaves.data(), 0, stamp);
    LeafCollectInfo info{m_list.get(), stamp, frame, 0};
    for (size_t i = 0; i < leaves.size(); ++i)
        m_leafSystem->CollectLeafRenderables(leaves[i], static_cast<int32_t>(i), info);

    for (int32_t& count : m_expected) count = 0;
    for (auto& prop : m_staticProps) Expect(*prop, true);
    for (auto& mover : m_movers) Expect(mover->renderable, false);
    // The client's own renderables in these leaves (particle effects among
    // them) are its business: only the scene's are checked.
    for (int32_t group = 0; group < RENDER_GROUP_COUNT; ++group)
        for (int32_t i = 0; i < m_list->counts[group]; ++i)
            if (!IsSceneRenderable(m_list->entries[group][i].renderable)) ++m_expected[group];
    for (int32_t group = 0; group < RENDER_GROUP_COUNT; ++group)
        if (m_list->counts[group] != m_expected[group]) return false;
    return true;
}

bool LeafScene::IsSceneRenderable(const IClientRenderable* renderable) const {
    for (const auto& prop : m_staticProps)
        if (renderable == prop.get()) return true;
    for (const auto& mover : m_movers)
        if (renderable == &mover->renderable) return true;
    return false;
}

void LeafScene::Leave() {
    if (!m_leafSystem) return;
    for (auto& prop : m_staticProps) m_leafSystem->UnregisterRenderable(prop->Handle());
    for (auto& mover : m_movers) m_leafSystem->UnregisterRenderable(mover->renderable.Handle());
    m_leafSystem = nullptr;
}

}  // namespace host
