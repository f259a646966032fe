/*
 * Builds and takes down a small fake engine around the shadow manager, and supplies casters whose
 * shadow answers come from plain fields. SetUp points the global engine interfaces into one
 * FakeEngine, fills its world, models and materials, and only then starts the leaf system and the
 * manager. A test makes a caster first and a shadow for it second, then reads the engine's side of
 * that shadow through its handle. TearDown releases the entities before the manager's shadows and
 * clears the globals before the engine they point into is destroyed.
 */
#include "shadowtestenv.h"

#include "entities/collisionproperty.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/clientleafsystem.h"
#include "support/testsupport.h"

namespace qmtest {

void ShadowCaster::GetShadowDrawBounds(Vector& outMins, Vector& outMaxs, ShadowType_t type) {
    // Keeps the type of every query, so a test can tell which kind of shadow the manager measured
    // the caster for.
    boundsTypes.push_back(type);
    outMins = mins;
    outMaxs = maxs;
}

void ShadowCaster::GetDrawBoundsInWorld(Vector& outMins, Vector& outMaxs) {
    outMins = origin + mins;
    outMaxs = origin + maxs;
}

bool ShadowCaster::GetShadowHeading(Vector* out, ShadowType_t) const {
    // On false the output is left alone, and the caller has to use its own direction.
    if (!overridesHeading) return false;
    *out = heading;
    return true;
}

const Matrix3x4& ShadowCaster::GetDrawTransform() {
    // Rebuilt on every call because tests change origin and angles directly. The returned
    // reference is to the member, so the next call overwrites what an earlier one returned.
    QAngle_ToMatrix3x4WithOrigin(angles, origin, m_transform);
    return m_transform;
}

void ShadowMgrTest::SetUp() {
    engine = std::make_unique<host::FakeEngine>();
    g_pGlobals = &engine->globals;
    g_pEngineClient = &engine->engineClient;
    g_pRenderView = &engine->renderView;
    g_pModelInfo = &engine->modelInfo;
    g_pModelRender = &engine->modelRender;
    g_pSpatialPartition = &engine->partition;
    g_pMDLCache = &engine->modelCache;
    g_pShadowMgr = &engine->shadowMgr;
    g_pStaticPropMgr = &engine->staticProps;
    materials = g_pMaterialSystem = &engine->materialSystem;
    engine->globals.maxClients = 8;
    DirtySpatialPartitionEntityList().Init();

    host::LeafWorld& world = engine->leafWorld;
    // Eight by eight leaves of 100 units and one layer of 400 cover the 800 x 800 x 400 world set
    // below.
    world.BuildGrid(Vector(0.0f, 0.0f, 0.0f), Vector(100.0f, 100.0f, 400.0f), 8, 8, 1);
    host::ModelTable& models = engine->modelInfo;
    models.SetWorld("shadowtest", Vector(0.0f, 0.0f, 0.0f), Vector(800.0f, 800.0f, 400.0f));
    brush =
        models.GetModel(models.AddBrushSubmodel(Vector(-10.0f, -10.0f, -10.0f), Vector(10.0f, 10.0f, 10.0f)));
    studio = models.GetModel(models.AddStudio("models/ants/worker.mdl", Vector(-8, -8, 0), Vector(8, 8, 16)));
    engine->materialSystem.AddMaterial("decals/simpleshadow");
    engine->materialSystem.AddMaterial("decals/rendershadow");
    engine->materialSystem.AddMaterial("decals/rendermodelshadow");

    ClientLeafSystem()->LevelInitBeforeEntities();
    // Blob shadows unless a test switches render to texture on.
    r_shadowrendertotexture.SetIntValue(0);
    // A failed assertion leaves SetUp at once, so the level is never started on a manager that did
    // not initialise.
    ASSERT_TRUE(mgr->Init());
    mgr->LevelInitBeforeEntities();
    mgr->ClearRecordedCalls();
}

void ShadowMgrTest::TearDown() {
    // Entities go before the level's shadows, as at a level end.
    ClientEntityList().ReleaseAllEntities();
    C_BaseEntity::ReleaseEmptyEntityLists();
    mgr->LevelShutdownAfterEntities();
    mgr->Shutdown();
    ClientLeafSystem()->LevelShutdownAfterEntities();
    DirtySpatialPartitionEntityList().Shutdown();
    DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
    // These variables are globals that outlive the fixture, so a value left by one test would
    // change the next.
    for (ConVar* var : {&r_shadows, &r_shadowrendertotexture, &r_shadowmaxrendered, &r_shadows_gamecontrol,
                        &r_flashlightdrawfrustum, &r_flashlightmodels})
        var->ResetToDefault();
    g_pGlobals = nullptr;
    g_pEngineClient = nullptr;
    g_pRenderView = nullptr;
    g_pModelInfo = nullptr;
    g_pModelRender = nullptr;
    g_pSpatialPartition = nullptr;
    g_pMDLCache = nullptr;
    g_pShadowMgr = nullptr;
    g_pStaticPropMgr = nullptr;
    materials = g_pMaterialSystem = nullptr;
    engine.reset();
}

ShadowCaster* ShadowMgrTest::MakeCaster(int32_t slot, const Vector& origin, const Vector& mins,
                                        const Vector& maxs, const model_t* model) {
    auto* caster = new ShadowCaster;
    // A non-fatal check, since the fatal kind needs a function returning void. The caller gets no
    // ownership: TearDown releases the caster through the entity list.
    EXPECT_TRUE(caster->InitNetworked(slot, 0));
    caster->origin = origin;
    caster->mins = mins;
    caster->maxs = maxs;
    caster->model = model;
    return caster;
}

ShadowHandle ShadowMgrTest::MakeShadow(ShadowCaster* caster, int32_t flags, bool own) {
    const ShadowHandle handle = mgr->CreateCasterShadow(caster->GetOwnHandle().ToInt(), flags);
    // Without `own` the entity does not know its shadow, and the test has to keep the returned
    // handle itself.
    if (own) caster->m_ShadowSlot = handle;
    return handle;
}

host::FakeProjectedShadow* ShadowMgrTest::Engine(ShadowHandle handle) {
    // A handle that is no longer live has no record to read, so the answer is null before Record
    // is reached.
    if (!mgr->IsShadowLive(handle)) return nullptr;
    return engine->shadowMgr.Find(mgr->Record(handle).engineShadow);
}

std::string ShadowMgrTest::Run(const std::string& line) {
    host::FakeEngineCvar& console = engine->console;
    engine->engineClient.AttachConsole(&console);
    for (ConCommandBase* base : std::initializer_list<ConCommandBase*>{
             &r_shadowdir, &r_shadowangles, &r_shadowcolor, &r_shadowdist, &r_shadowblobbycutoff})
        if (!console.FindBase(base->NameText())) console.RegisterConCommandBase(base);
    // Capturing starts after the registration, so the returned text belongs to the executed line.
    SpewCapture spew;
    EXPECT_TRUE(console.Execute(line.c_str())) << line;
    return spew.AllText();
}

}  // namespace qmtest
