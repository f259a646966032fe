/*
 * Gives each leaf-system test a fresh fake engine and drives render-list builds through it. SetUp
 * points the engine globals at the fake and fills its world and model table before the level
 * starts; TearDown ends the level and clears them again. Make creates renderables that the fixture
 * owns, Build collects leaves into the one shared list, and Group, LeavesOf and Recorded copy
 * results out for comparison. A later Build overwrites the list, so take Group's copy first.
 */
#include "leaftestenv.h"

#include "frame/engineinterfaces.h"

namespace qmtest {

void LeafSystemTest::SetUp() {
    engine = std::make_unique<host::FakeEngine>();
    g_pEngineClient = &engine->engineClient;
    g_pRenderView = &engine->renderView;
    g_pModelInfo = &engine->modelInfo;

    host::LeafWorld& world = engine->leafWorld;
    world.BuildGrid(Vector(0.0f, 0.0f, 0.0f), Vector(kLeafSize, kLeafSize, kLeafSize), kGrid, kGrid, 1);
    // The split falls at x = 4: columns 0 to 3 are area 1 and columns 4 to 7 area 2.
    for (int32_t y = 0; y < kGrid; ++y)
        for (int32_t x = 0; x < kGrid; ++x) world.SetLeafArea(Leaf(x, y), x < kGrid / 2 ? 1 : 2);

    host::ModelTable& models = engine->modelInfo;
    models.SetWorld("leaftest", Vector(0.0f, 0.0f, 0.0f), Vector(800.0f, 800.0f, 100.0f));
    brush =
        models.GetModel(models.AddBrushSubmodel(Vector(-10.0f, -10.0f, -10.0f), Vector(10.0f, 10.0f, 10.0f)));
    studio = models.GetModel(models.AddStudio("models/ants/worker.mdl", Vector(), Vector()));
    twoPassStudio = models.GetModel(models.AddStudio("models/wasps/wing.mdl", Vector(), Vector(), true));
    sprite = models.GetModel(models.AddSprite("sprites/glow.spr", Vector(), Vector()));

    // The level starts once the world and models are in place. Whatever the shadow manager has
    // recorded by then is dropped, so that Recorded returns the test's own calls.
    system->LevelInitBeforeEntities();
    shadows->ClearRecordedCalls();
    list->ClearCounts();
}

void LeafSystemTest::TearDown() {
    // The level ends while the renderables and the engine still exist. The globals are nulled
    // before engine.reset() so that they never point at a destroyed engine.
    system->LevelShutdownAfterEntities();
    system->SetStaticPropsDrawn(true);
    renderables.clear();
    g_pEngineClient = nullptr;
    g_pRenderView = nullptr;
    g_pModelInfo = nullptr;
    engine.reset();
}

TestRenderable& LeafSystemTest::Make(const Vector& origin, float half, const model_t* model) {
    // The vector holds pointers, so a reference returned earlier stays valid when the vector
    // grows.
    renderables.push_back(std::make_unique<TestRenderable>(origin, Vector(-half, -half, -10.0f),
                                                           Vector(half, half, 10.0f), model));
    return *renderables.back();
}

std::set<int32_t> LeafSystemTest::LeavesOf(RenderHandle handle) {
    int32_t leaves[IClientLeafSystem::kMaxCopiedRenderableLeaves];
    const int32_t count = system->CopyRenderableLeaves(handle, leaves);
    // A negative count gives an empty set.
    return count < 0 ? std::set<int32_t>() : std::set<int32_t>(leaves, leaves + count);
}

std::set<int32_t> LeafSystemTest::LeavesTouching(IClientRenderable& renderable) {
    Vector mins, maxs;
    renderable.GetDrawBoundsInWorld(mins, maxs);
    const std::vector<int32_t> leaves = engine->leafWorld.LeavesInBox(mins, maxs);
    return std::set<int32_t>(leaves.begin(), leaves.end());
}

std::vector<uint16_t> LeafSystemTest::Leaves16(const std::vector<int32_t>& leaves) {
    std::vector<uint16_t> out;
    for (int32_t leaf : leaves) out.push_back(static_cast<uint16_t>(leaf));
    return out;
}

CRenderList& LeafSystemTest::Build(const std::vector<int32_t>& leaves, bool drawDetail, int32_t detailFrame) {
    ++key;
    const std::vector<uint16_t> leaves16 = Leaves16(leaves);
    list->ClearCounts();
    // Assignment comes before collection, and both use the same key and positions: the leaf at
    // position i is collected with index i.
    system->AssignTranslucentLeaves(static_cast<int32_t>(leaves16.size()), leaves16.data(), 0, key);
    const LeafCollectInfo info{list.get(), key, detailFrame, static_cast<uint8_t>(drawDetail ? 1 : 0)};
    for (size_t i = 0; i < leaves16.size(); ++i)
        system->CollectLeafRenderables(leaves16[i], static_cast<int32_t>(i), info);
    return *list;
}

std::vector<RenderListEntry> LeafSystemTest::Group(RenderGroup_t group) const {
    return std::vector<RenderListEntry>(list->entries[group], list->entries[group] + list->counts[group]);
}

std::vector<CClientShadowMgr::RecordedCall> LeafSystemTest::Recorded(CClientShadowMgr::Op op) const {
    std::vector<CClientShadowMgr::RecordedCall> calls;
    for (int32_t i = 0; i < shadows->RecordedCallCount(); ++i)
        if (shadows->RecordedCallAt(i).op == op) calls.push_back(shadows->RecordedCallAt(i));
    return calls;
}

}  // namespace qmtest
