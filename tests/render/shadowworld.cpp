/*
 * Builds and tears down the world that shadow tests run in. SetUp points the engine interface
 * globals at one fake engine, fills in its leaves and models, then starts the leaf system before
 * the shadow manager; TearDown stops them in reverse and clears the globals. Within a test,
 * MakeCaster puts an entity in the client entity list, Register files it in the leaf system,
 * ComputeTextures runs one shadow pass, and EngineShadow finds the fake engine's side of a shadow.
 */
#include "shadowworld.h"

#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/libconnect.h"

namespace qmtest {

void ShadowWorldTest::SetUp() {
    engine = std::make_unique<host::FakeEngine>();
    g_pEngineClient = &engine->engineClient;
    g_pRenderView = &engine->renderView;
    g_pModelInfo = &engine->modelInfo;
    g_pModelRender = &engine->modelRender;
    g_pShadowMgr = &engine->shadowMgr;
    g_pDebugOverlay = &engine->debugOverlay;
    // Kept so that TearDown can put it back; the other interface globals just become null there.
    m_savedMaterials = g_pMaterialSystem;
    g_pMaterialSystem = &engine->materialSystem;
    for (const char* name : {"decals/simpleshadow", "decals/rendershadow", "decals/rendermodelshadow"})
        engine->materialSystem.AddMaterial(name);

    // One layer of 4 x 4 leaves covers 400 x 400 x 100 units, the same box the world model gets
    // below.
    engine->leafWorld.BuildGrid(Vector(0.0f, 0.0f, 0.0f), Vector(kLeafSize, kLeafSize, kLeafSize), kGrid,
                                kGrid, 1);
    host::ModelTable& models = engine->modelInfo;
    models.SetWorld("shadowtest", Vector(0.0f, 0.0f, 0.0f), Vector(400.0f, 400.0f, 100.0f));
    brush = models.GetModel(models.AddBrushSubmodel(Vector(-8.0f, -8.0f, 0.0f), Vector(8.0f, 8.0f, 16.0f)));
    studio = models.GetModel(models.AddStudio("models/ants/worker.mdl", Vector(), Vector()));
    sprite = models.GetModel(models.AddSprite("sprites/glow.spr", Vector(), Vector()));

    leaves->LevelInitBeforeEntities();
    ASSERT_TRUE(shadows->Init());
    shadows->LevelInitBeforeEntities();
    ASSERT_TRUE(shadows->IsRenderToTextureEnabled());
    // Drops the calls start-up recorded, so a test sees its own alone.
    shadows->ClearRecordedCalls();
}

void ShadowWorldTest::TearDown() {
    // Casters are destroyed while both systems and the engine still exist.
    casters.clear();
    shadows->LevelShutdownAfterEntities();
    shadows->Shutdown();
    leaves->LevelShutdownAfterEntities();
    g_pMaterialSystem = m_savedMaterials;
    g_pEngineClient = nullptr;
    g_pRenderView = nullptr;
    g_pModelInfo = nullptr;
    g_pModelRender = nullptr;
    g_pShadowMgr = nullptr;
    g_pDebugOverlay = nullptr;
    engine.reset();
}

AtlasCaster& ShadowWorldTest::MakeCaster(const Vector& origin, const model_t* model, int32_t shadowFlags) {
    // Held by pointer, so the returned reference survives growth of the vector.
    casters.push_back(std::make_unique<AtlasCaster>());
    AtlasCaster& caster = *casters.back();
    caster.origin = origin;
    caster.SetModelObject(model);
    // The shadow is created from this handle, so the entity has to be listed first.
    const EHandle handle = ClientEntityList().AddNonNetworkableEntity(&caster);
    if (shadowFlags != 0) {
        caster.slot = shadows->CreateCasterShadow(handle.ToInt(), shadowFlags);
        shadows->RefreshShadow(caster.slot, true);
    }
    return caster;
}

void ShadowWorldTest::Register(AtlasCaster& caster) {
    // An entity may have put itself in the leaf system already.
    if (caster.LeafHandleRef() == INVALID_CLIENT_RENDER_HANDLE)
        leaves->RegisterRenderable(&caster, RENDER_GROUP_OPAQUE_ENTITY);
    leaves->PreRender();
}

std::vector<uint16_t> ShadowWorldTest::AllLeaves() const {
    std::vector<uint16_t> all;
    for (int32_t i = 0; i < engine->leafWorld.LeafCount(); ++i) all.push_back(static_cast<uint16_t>(i));
    return all;
}

void ShadowWorldTest::ComputeTextures(const std::vector<uint16_t>& leafList) {
    const std::vector<uint16_t> visible = leafList.empty() ? AllLeaves() : leafList;
    shadows->AdvanceAtlasFrame();
    shadows->ComputeShadowTextures(view, static_cast<int32_t>(visible.size()), visible.data());
}

host::FakeProjectedShadow& ShadowWorldTest::EngineShadow(ShadowHandle handle) {
    host::FakeProjectedShadow* shadow = engine->shadowMgr.Find(shadows->Record(handle).engineShadow);
    EXPECT_NE(shadow, nullptr);
    // EXPECT_NE does not end the test, so a failed lookup still needs an object to refer to.
    static host::FakeProjectedShadow none;
    return shadow ? *shadow : none;
}

}  // namespace qmtest
