// The entity base's rendering hooks: leaf-system membership with effects and
// dormancy, shadows, render groups, drawing by model type and the per-frame
// blend of every render effect.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "enginebinding.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/recordinglist.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/modelcache.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "host/toolframework.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "support/testsupport.h"

// These command objects are defined elsewhere. The debug box tests register them by hand on the
// fake console, which then runs them by name.
extern ConCommand cl_ent_bbox;
extern ConCommand cl_ent_absbox;
extern ConCommand cl_ent_rbox;

namespace {

// The effect table writes its times as fractions of this, so that each wave's sine lands on a
// known value. For example, time pi/8 in the slow pulse, whose wave runs at 2 radians a second,
// gives sin(pi/4) = 0.7071.
constexpr float kPi = 3.14159265358979f;

// The host's model table with the translucency and material-proxy answers
// set per model, and the translucency refreshes counted.
class QueryModelInfo final : public IVModelInfoClient {
public:
    // Only a reference is kept, so the table has to outlive this object. The fixture ensures that
    // by the order in which it declares its members.
    explicit QueryModelInfo(host::ModelTable& table) : m_table(table) {}
    const model_t* GetModel(int32_t index) override { return m_table.GetModel(index); }
    int32_t GetModelIndex(const char* name) override { return m_table.GetModelIndex(name); }
    const char* GetModelName(const model_t* model) override { return m_table.GetModelName(model); }
    int32_t GetModelType(const model_t* model) override { return m_table.GetModelType(model); }
    void GetModelBounds(const model_t* model, Vector& mins, Vector& maxs) override {
        m_table.GetModelBounds(model, mins, maxs);
    }
    float GetModelRadius(const model_t* model) override { return m_table.GetModelRadius(model); }
    bool IsTranslucentTwoPass(const model_t* model) override { return m_table.IsTranslucentTwoPass(model); }
    // Membership in the set is the whole answer, and the wrapped table is not asked. A model that
    // no test has inserted therefore counts as opaque.
    bool IsTranslucent(const model_t* model) override { return translucent.count(model) != 0; }
    bool ModelHasMaterialProxy(const model_t* model) override { return proxied.count(model) != 0; }
    // This counts the request and changes nothing else. The translucency answer moves only when a
    // test edits the set, so a refresh cannot alter the case being checked.
    void RecomputeTranslucency(const model_t*) override { ++recomputes; }
    uint8_t ComputeLevelScreenFade(const Vector& center, float radius, float fadeScale) override {
        return m_table.ComputeLevelScreenFade(center, radius, fadeScale);
    }
    uint8_t ComputeViewScreenFade(const Vector& center, float radius, float fadeScale) override {
        return m_table.ComputeViewScreenFade(center, radius, fadeScale);
    }
    PhysCollisionData* GetCollisionData(int32_t index) override { return m_table.GetCollisionData(index); }
    const model_t* FindModelByName(const char* name) override { return m_table.FindModelByName(name); }
    uint8_t* GetStudioModel(const model_t* model) override { return m_table.GetStudioModel(model); }
    const StudioVirtualModel* GetVirtualModel(const uint8_t* header) override {
        return m_table.GetVirtualModel(header);
    }
    uint8_t* GetGroupHeader(MDLHandle_t handle) override { return m_table.GetGroupHeader(handle); }
    const uint8_t* GetAnimBlock(const uint8_t* header, int32_t block, int32_t* bytes) override {
        return m_table.GetAnimBlock(header, block, bytes);
    }
    int32_t GetAutoplayList(const uint8_t* header, const uint16_t** list) override {
        return m_table.GetAutoplayList(header, list);
    }
    int32_t GetModelContents(int32_t index) override { return m_table.GetModelContents(index); }
    CPhysCollide* GetCollideForVirtualTerrain(int32_t index) override {
        return m_table.GetCollideForVirtualTerrain(index);
    }
    const char* GetModelKeyValueText(const model_t* model) override {
        return m_table.GetModelKeyValueText(model);
    }
    bool ModelNeedsFrameTexture(const model_t* model) override {
        return m_table.ModelNeedsFrameTexture(model);
    }
    void* GetModelSpriteData(const model_t* model) override { return m_table.GetModelSpriteData(model); }
    int32_t GetBrushModelSurfaceCount(const model_t* model) override {
        return m_table.GetBrushModelSurfaceCount(model);
    }
    IMaterial* GetBrushSurfaceMaterial(const model_t* model, int32_t surface) override {
        return m_table.GetBrushSurfaceMaterial(model, surface);
    }
    bool GetModelMaterialColorAndLighting(const model_t* model, const Vector& origin, const QAngle& angles,
                                          const TraceResult& trace, Vector& lighting,
                                          Vector& color) override {
        return m_table.GetModelMaterialColorAndLighting(model, origin, angles, trace, lighting, color);
    }
    void GetBrushSurfaceLightmapCoord(const model_t* model, int32_t surface, const Vector& position,
                                      float* coord) override {
        m_table.GetBrushSurfaceLightmapCoord(model, surface, position, coord);
    }
    void SetViewScreenFadeRange(float, float) override {}
    void SetLevelScreenFadeRange(float minSize, float maxSize) override {
        m_table.SetLevelScreenFadeRange(minSize, maxSize);
    }
    bool UsesVertexLitMaterials(const model_t* model) override {
        return m_table.UsesVertexLitMaterials(model);
    }
    int32_t GetModelFrameCount(const model_t* model) override { return m_table.GetModelFrameCount(model); }
    void GetModelHullBox(const model_t* model, Vector& mins, Vector& maxs) override {
        m_table.GetModelHullBox(model, mins, maxs);
    }
    void GetModelViewBox(const model_t* model, Vector& mins, Vector& maxs) override {
        m_table.GetModelViewBox(model, mins, maxs);
    }

    // Both sets are keyed by model pointer, not by entity, so inserting one entity's model changes
    // the answer for each entity that shares it.
    std::set<const model_t*> translucent;
    std::set<const model_t*> proxied;
    int32_t recomputes = 0;

private:
    host::ModelTable& m_table;
};

// Counts brush draws and keeps the last one's translucency flag.
class BrushRenderView final : public IVRenderView {
public:
    bool AreAnyLeavesVisible(const int32_t*, int32_t) override { return true; }
    int32_t GetViewEntityIndex() override { return 0; }
    // The draw is recorded and nothing is rendered. The last entity and sort flag are overwritten
    // by each call, so a test must read them before the next draw.
    void DrawBrushModel(IClientEntity* entity, model_t*, const Vector&, const QAngle&, bool sort) override {
        ++draws;
        lastEntity = entity;
        lastSort = sort;
    }
    void SetAreaState(const uint8_t*, const uint8_t*) override {}
    void SetBlend(float) override {}
    void SetColorModulation(const float*) override {}
    void DrawBrushModelShadow(IClientRenderable*) override {}
    float GetBlend() override { return 1.0f; }
    void InstallBrushSurfaceRenderer(IBrushSurfaceRenderer*) override {}
    void RemoveBrushSurfaceRenderer() override {}
    void Push3DView(const ViewSetup&, int32_t, bool, ITexture*, Plane*) override {}
    void Push2DView(const ViewSetup&, int32_t, ITexture*, Plane*) override {}
    void PopView(Plane*) override {}
    void SetMainView(const Vector&, const QAngle&) override {}
    void DrawFullScreenQuad(const uint8_t*, IMaterial*) override {}
    void PaintPanels(int32_t) override {}
    void BeginScene() override {}
    void EndScene() override {}
    void FinishScene() override {}
    // An empty leaf list is reported, so a caller that walks the result has no leaves to visit.
    void BuildWorldLists(WorldListInfo& list, int32_t, int32_t, const int32_t*) override {
        list.leafCount = 0;
    }
    void DrawWorldLists(const WorldListInfo&, int32_t, float) override {}
    bool LeafContainsTranslucentSurfaces(const WorldListInfo&, int32_t, int32_t) override { return false; }
    void DrawTranslucentSurfaces(const WorldListInfo&, int32_t, int32_t) override {}
    int32_t ViewSetupVisEx(bool, int32_t, const Vector*) override { return 0; }
    void GetWaterIntersection(const Vector&, WaterIntersectionInfo& out) override { out = {}; }
    void SetFogVolumeState(int32_t, bool) override {}
    bool DoesBoxIntersectWaterVolume(const Vector&, const Vector&, int32_t) override { return false; }
    const uint8_t* GetAreaBits() override { return m_areaBits; }
    void SetViewModelProjection(float, float, float) override {}
    void DrawDebugOverlaysNotice() override {}
    void TouchLight(dlight_t*) override {}
    uint8_t m_areaBits[32] = {};
    int32_t draws = 0;
    IClientEntity* lastEntity = nullptr;
    bool lastSort = false;
};

// Its null class entry makes the studio model warning fall back to the word "unknown" where a
// class name would stand. A plain C_BaseEntity in the same test is reported as CBaseEntity.
class NamelessEntity : public C_BaseEntity {
public:
    NetClassEntry* GetNetClassEntry() override { return nullptr; }
};

// Lets a test choose the alpha override. The default of 255 stands for no override and leaves the
// blend as computed.
class FadedEntity : public C_BaseEntity {
public:
    uint8_t GetAlphaOverride() override { return alphaOverride; }
    uint8_t alphaOverride = 255;
};

// Each test gets a new fake engine with one model of each kind: brush, studio and sprite. The
// entity list, leaf system and shadow manager are reached through global accessors and live on
// between tests, so SetUp and TearDown have to clear what a test leaves in them.
class RenderHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        m_modelInfo = std::make_unique<QueryModelInfo>(m_engine->modelInfo);
        m_engine->globals.interval_per_tick = 0.015f;
        m_engine->globals.maxClients = 8;
        m_engine->globals.curtime = 0.0f;
        qmtest::BindEngineInterfaces(*m_engine);
        // These two pointers are set after the general binding, so that the recording view and the
        // query wrapper stay in force whatever that binding installs.
        g_pRenderView = &m_renderView;
        g_pModelInfo = m_modelInfo.get();
        DirtySpatialPartitionEntityList().Init();
        auto& table = m_engine->modelInfo;
        // The world is set before the submodel is added. Tests that load models by name reach that
        // first submodel as "*1", while the others use the indices kept here.
        table.SetWorld("qm_anthill", Vector(-512, -512, -512), Vector(512, 512, 512));
        m_brush = table.AddBrushSubmodel(Vector(-32, -32, 0), Vector(32, 32, 8));
        m_studio = table.AddStudio("models/ant_worker.mdl", Vector(-8, -8, 0), Vector(8, 8, 16));
        m_sprite = table.AddSprite("sprites/glow.kmt", Vector(-4, -4, -4), Vector(4, 4, 4));
        // Calls recorded by an earlier test are dropped, because the shadow tests compare totals.
        // One of them expects exactly one Create since the start of the test.
        ClientShadowMgr()->ClearRecordedCalls();
    }

    void TearDown() override {
        // Entities are released first, while the engine pointers are still bound, because giving
        // up an entity may still reach the engine. Unbinding comes last for the same reason.
        ClientEntityList().ReleaseAllEntities();
        C_BaseEntity::ReleaseEmptyEntityLists();
        DirtySpatialPartitionEntityList().Shutdown();
        DirtySpatialPartitionEntityList().LevelShutdownAfterEntities();
        qmtest::UnbindEngineInterfaces();
    }

    // A networked entity in slot `slot`, dormant as the network makes it.
    template <class T = C_BaseEntity>
    T* MakeNetworked(int32_t slot, int32_t modelIndex) {
        // The tests never delete what this returns; the entity stays in the client entity list
        // until TearDown releases it. EXPECT_TRUE is used because the ASSERT macros return without
        // a value and so do not compile in a function that returns one.
        auto* e = new T;
        EXPECT_TRUE(e->InitNetworked(slot, 0));
        e->SetModelIndex(modelIndex);
        return e;
    }

    // The engine is declared before the model info wrapper. Members are destroyed in reverse
    // order, so the wrapper goes before the table it refers to.
    std::unique_ptr<host::FakeEngine> m_engine;
    std::unique_ptr<QueryModelInfo> m_modelInfo;
    BrushRenderView m_renderView;
    int32_t m_brush = 0;
    int32_t m_studio = 0;
    int32_t m_sprite = 0;
};

// Follows one studio entity from drawn to hidden and back. While it is drawn it holds a leaf
// handle and a single shadow; hiding it must drop both, and showing it again must bring the leaf
// handle back.
TEST_F(RenderHooksTest, NoDrawLeavesTheLeafSystemAndReleasesTheShadowAtTheNextRefresh) {
    C_BaseEntity* e = MakeNetworked(3, m_studio);
    e->SetDormantState(false);
    ASSERT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);

    e->UpdateShadow();
    const ClientShadowHandle_t shadow = e->m_ShadowSlot;
    ASSERT_NE(shadow, CLIENTSHADOW_INVALID_HANDLE);
    EXPECT_TRUE(ClientShadowMgr()->IsShadowLive(shadow));
    // The newest record sits at count minus one. It is read directly after UpdateShadow, before
    // another call to the shadow manager can be appended.
    const auto& created = ClientShadowMgr()->RecordedCallAt(ClientShadowMgr()->RecordedCallCount() - 1);
    EXPECT_EQ(created.op, CClientShadowMgr::Op::Create);
    EXPECT_EQ(created.value, 6);  // a studio model's render-to-texture shadow
    EXPECT_EQ(created.caster, e->GetOwnHandle().ToInt());
    // A second update keeps the one shadow.
    e->UpdateShadow();
    EXPECT_EQ(e->m_ShadowSlot, shadow);
    // The slot staying the same is not enough, since a shadow could be destroyed and made again
    // under the same handle. The total of one Create rules that out.
    EXPECT_EQ(ClientShadowMgr()->TotalCalls(CClientShadowMgr::Op::Create), 1);

    // No explicit refresh follows. Adding the bit is expected to have taken effect on both handles
    // by the time the call returns.
    e->AddEffectBits(EF_NODRAW);
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_EQ(e->m_ShadowSlot, CLIENTSHADOW_INVALID_HANDLE);
    EXPECT_FALSE(ClientShadowMgr()->IsShadowLive(shadow));
    EXPECT_EQ(ClientShadowMgr()->TotalCalls(CClientShadowMgr::Op::Destroy), 1);
    // No shadow is made for an entity that is not drawn.
    e->UpdateShadow();
    EXPECT_EQ(e->m_ShadowSlot, CLIENTSHADOW_INVALID_HANDLE);

    // Clearing the bit through the setter files it again.
    e->SetEffectBits(0);
    EXPECT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
}

TEST_F(RenderHooksTest, ADormantEntityIsNeverRegistered) {
    C_BaseEntity* e = MakeNetworked(4, m_studio);
    // The entity is otherwise fit to be drawn, so dormancy is the only thing left that can explain
    // the invalid handle below.
    ASSERT_TRUE(e->WantsToDraw());
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    // Every other trigger of a refresh leaves it out while dormant.
    e->SetLeafVisible(true);
    e->SetEffectBits(EF_NOSHADOW);
    e->SetModelIndex(m_brush);
    e->InsertIntoLeafSystem();  // only the refresh decides; see below
    // The direct insert is taken back by hand before the refresh. The invalid handle afterwards
    // then shows that the refresh itself adds nothing for a dormant entity.
    e->TakeOutOfLeafSystem();
    e->RefreshVisibility();
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);

    e->SetDormantState(false);
    EXPECT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    // Dormancy works in both directions: waking files the entity at once and going dormant takes
    // it out again, with no separate refresh call in the test.
    e->SetDormantState(true);
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);

    // Hidden from its leaves it stays out, awake or not.
    e->SetLeafVisible(false);
    e->SetDormantState(false);
    EXPECT_EQ(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
}

// Each row fixes the render mode, the blend and two facts about the model, then asks for the
// group. Neighbouring rows show which input wins when several apply.
TEST_F(RenderHooksTest, RenderGroupsFollowModeBlendAndModel) {
    struct Case {
        const char* name;
        uint8_t renderMode;
        uint8_t blend;
        bool brush;
        bool proxied;
        int32_t group;
    };
    // Render mode 10 and a blend of 0 both give the opaque entity group, even for a proxied model.
    // Render mode 6 likewise wins over the proxy. The two rows with mode 2 and blend 128 differ
    // only in the proxy flag, which alone moves the result from RENDER_GROUP_TWOPASS to
    // RENDER_GROUP_TRANSLUCENT_ENTITY. The last row shows that a partial blend makes even a brush
    // in mode 0 translucent.
    const Case cases[] = {
        {"render mode 10", 10, 255, true, true, RENDER_GROUP_OPAQUE_ENTITY},
        {"invisible blend", 2, 0, false, true, RENDER_GROUP_OPAQUE_ENTITY},
        {"opaque brush", 0, 255, true, false, RENDER_GROUP_OPAQUE_BRUSH},
        {"opaque studio", 0, 255, false, false, RENDER_GROUP_OPAQUE_ENTITY},
        {"see-through at full blend", 2, 255, true, false, RENDER_GROUP_TRANSLUCENT_ENTITY},
        {"translucent, render mode 6", 6, 128, false, true, RENDER_GROUP_TRANSLUCENT_RENDER_MODE},
        {"translucent two-pass", 2, 128, false, true, RENDER_GROUP_TWOPASS},
        {"translucent", 2, 128, false, false, RENDER_GROUP_TRANSLUCENT_ENTITY},
        {"part-blended opaque mode", 0, 128, true, false, RENDER_GROUP_TRANSLUCENT_ENTITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* e = new C_BaseEntity;
        ASSERT_TRUE(e->InitClientOnly(c.brush ? "*1" : "models/ant_worker.mdl", RENDER_GROUP_OPAQUE_ENTITY));
        // Rows share the same two models, so a proxy flag left from one row would carry over into
        // the next.
        m_modelInfo->proxied.clear();
        if (c.proxied) m_modelInfo->proxied.insert(e->GetModel());
        e->m_nRenderMode = c.renderMode;
        // The blend is written straight into the field and UpdateFxBlend is not run, so the group
        // is chosen from exactly the value in the row.
        e->m_FxBlend = c.blend;
        EXPECT_EQ(e->ChooseRenderGroup(), c.group);
    }
}

TEST_F(RenderHooksTest, AModelWhoseTranslucencyChangesIsRefreshedBeforeTheGroupIsChosen) {
    auto* e = new C_BaseEntity;
    ASSERT_TRUE(e->InitClientOnly("models/ant_worker.mdl", RENDER_GROUP_OPAQUE_ENTITY));
    // The count is taken after the entity is set up, because initialisation may already have asked
    // for refreshes. Only the differences from here on matter.
    const int32_t before = m_modelInfo->recomputes;
    e->ChooseRenderGroup();
    EXPECT_EQ(m_modelInfo->recomputes, before);
    // From here the wrapper calls the model translucent. The next choice of group must raise the
    // counter by exactly one, whereas the choice before it raised it by none.
    m_modelInfo->translucent.insert(e->GetModel());
    e->ChooseRenderGroup();
    EXPECT_EQ(m_modelInfo->recomputes, before + 1);
    // Render mode 10 decides before the model is asked.
    e->m_nRenderMode = kRenderNone;
    // The model is still in the translucent set, so without the early decision for this mode the
    // counter could rise again.
    e->ChooseRenderGroup();
    EXPECT_EQ(m_modelInfo->recomputes, before + 1);
}

// A model with translucent materials is drawn with the translucent entities
// even at full blend in the normal render mode.
TEST_F(RenderHooksTest, AModelWithTranslucentMaterialsIsFiledTranslucentAtFullBlend) {
    C_BaseEntity* e = MakeNetworked(9, m_studio);
    // The model is marked before the entity wakes, because waking files it in the leaf system and
    // the group is settled at that point.
    m_modelInfo->translucent.insert(e->GetModel());
    e->SetDormantState(false);
    ASSERT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_EQ(e->m_nRenderMode, kRenderNormal);
    // Normal mode and a full blend rule out the entity's own settings, so the translucent group
    // below can only come from the model.
    EXPECT_EQ(e->ReadFxBlend(), 255);
    EXPECT_TRUE(e->IsSeeThrough());
    EXPECT_EQ(ClientLeafSystem()->Renderable(e->m_LeafHandle).group, RENDER_GROUP_TRANSLUCENT_ENTITY);

    // Once the model reports none, the next refresh files it opaque.
    m_modelInfo->translucent.clear();
    // Editing the wrapper's set tells the entity nothing. The leaf system keeps the old group
    // until this refresh files the entity again.
    e->RefreshVisibility();
    EXPECT_FALSE(e->IsSeeThrough());
    EXPECT_EQ(ClientLeafSystem()->Renderable(e->m_LeafHandle).group, RENDER_GROUP_OPAQUE_ENTITY);
}

// A return of 0 means nothing was drawn and 1 means the draw was made. The entities are left
// dormant on purpose of no check here: DrawModel is called directly, so the leaf system takes no
// part.
TEST_F(RenderHooksTest, DrawModelByModelType) {
    qmtest::SpewCapture spew;
    auto* nameless = MakeNetworked<NamelessEntity>(5, m_studio);
    EXPECT_EQ(nameless->DrawModel(1), 0);
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "ERROR:  Can't draw studio model models/ant_worker.mdl because unknown is not derived from "
              "C_BaseAnimating\n");

    // Each draw gets a capture of its own, because the warning text is compared whole. An older
    // capture would still hold the message of the draw before.
    qmtest::SpewCapture named;
    C_BaseEntity* base = MakeNetworked(6, m_studio);
    EXPECT_EQ(base->DrawModel(1), 0);
    EXPECT_EQ(named.Text(SpewType::Warning),
              "ERROR:  Can't draw studio model models/ant_worker.mdl because CBaseEntity is not derived from "
              "C_BaseAnimating\n");

    qmtest::SpewCapture sprite;
    C_BaseEntity* glow = MakeNetworked(7, m_sprite);
    EXPECT_EQ(glow->DrawModel(1), 0);
    EXPECT_EQ(sprite.Text(SpewType::Warning),
              "ERROR:  Sprite model's not supported any more except in legacy temp ents\n");

    qmtest::SpewCapture brushSpew;
    C_BaseEntity* door = MakeNetworked(8, m_brush);
    // The flags are bit 31 together with bit 0. The same draw with bit 0 alone leaves lastSort
    // false, so the top bit is what reaches the render view as the sort flag. The value is written
    // as unsigned and cast because it is above the largest int32_t.
    EXPECT_EQ(door->DrawModel(static_cast<int32_t>(0x80000001u)), 1);
    EXPECT_EQ(m_renderView.draws, 1);
    EXPECT_EQ(m_renderView.lastEntity, door);
    EXPECT_TRUE(m_renderView.lastSort);
    EXPECT_EQ(door->DrawModel(1), 1);
    EXPECT_FALSE(m_renderView.lastSort);
    EXPECT_EQ(brushSpew.Count(SpewType::Warning), 0);

    // Not ready, or no model: nothing at all.
    door->m_bDrawReady = 0;
    EXPECT_EQ(door->DrawModel(1), 0);
    // The entity is forced ready, so that the missing model, set by index 0 on the next line, is
    // the only reason left for returning 0.
    nameless->m_bDrawReady = 1;
    nameless->SetModelIndex(0);
    EXPECT_EQ(nameless->DrawModel(1), 0);
    // The count still stands at the two successful draws of the brush entity, so neither refused
    // draw reached the render view.
    EXPECT_EQ(m_renderView.draws, 2);
    EXPECT_EQ(brushSpew.Count(SpewType::Warning), 0);
}

// Runs UpdateFxBlend once per row and checks two results: the blend for this frame and the alpha
// left on the entity. The second separates effects that only modulate the blend from those that
// step the alpha itself.
TEST_F(RenderHooksTest, FxBlendFollowsEachRenderEffect) {
    // Entity index 0 puts every wave's phase at 0, so the times pick the
    // sines: pi/4 gives 0.7071, 5pi/4 gives -0.7071.
    struct Case {
        const char* name;
        uint8_t fx;
        // With an effect running, mode 0 still shows the effect's own blend. Only in the row with
        // no effect does mode 0 ignore the alpha of 90 and give 255.
        uint8_t renderMode;
        uint8_t alpha;
        float time;
        int32_t blend;
        // The pulses, strobes, flickers and the hologram leave the alpha as it was. The fades and
        // solids write it back, so each later update goes on from the new value.
        int32_t alphaAfter;
    };
    // Blends are truncated, not rounded: 100 - 16 * 0.7071 = 88.7 gives 88, and 100 - 64 * 0.7071
    // = 54.7 gives 54. The fast fade steps by 4 and has to stop at the ends of the byte: 3 goes to
    // 0 and 252 goes to 255, where plain byte arithmetic would wrap to 255 and 0. The hologram
    // takes the wave's absolute value, so both its rows give 180.
    const Case cases[] = {
        {"pulse slow", 1, 0, 100, kPi / 8.0f, 111, 100},                 // 100 + 11.3
        {"pulse slow, falling", 1, 0, 100, 5.0f * kPi / 8.0f, 88, 100},  // 100 - 11.3
        {"pulse fast", 2, 0, 100, kPi / 32.0f, 111, 100},
        {"pulse slow wide", 3, 0, 100, kPi / 8.0f, 145, 100},         // 100 + 45.3
        {"pulse fast wide", 4, 0, 100, 5.0f * kPi / 32.0f, 54, 100},  // 100 - 45.3
        {"wide pulse clamps high", 3, 0, 250, kPi / 8.0f, 255, 250},
        {"wide pulse clamps low", 3, 0, 10, 5.0f * kPi / 8.0f, 0, 10},
        {"fade slow", 5, 0, 10, 0.0f, 9, 9},
        {"fade slow at 0", 5, 0, 0, 0.0f, 0, 0},
        {"fade fast", 6, 0, 10, 0.0f, 6, 6},
        {"fade fast below 4", 6, 0, 3, 0.0f, 0, 0},
        {"solid slow", 7, 0, 254, 0.0f, 255, 255},
        {"solid slow at 255", 7, 0, 255, 0.0f, 255, 255},
        {"solid fast", 8, 0, 100, 0.0f, 104, 104},
        {"solid fast above 251", 8, 0, 252, 0.0f, 255, 255},
        {"strobe slow on", 9, 0, 90, kPi / 16.0f, 90, 90},
        {"strobe slow off", 9, 0, 90, 5.0f * kPi / 16.0f, 0, 90},
        // -0.01 scaled by 20 truncates to 0, which is not below 0.
        {"strobe slow barely negative", 9, 0, 90, (kPi + 0.01f) / 4.0f, 90, 90},
        {"strobe fast off", 10, 0, 90, 5.0f * kPi / 64.0f, 0, 90},
        {"strobe faster off", 11, 0, 90, 5.0f * kPi / 144.0f, 0, 90},
        {"flicker slow at 0", 12, 0, 90, 0.0f, 90, 90},
        {"flicker fast at 0", 13, 0, 90, 0.0f, 90, 90},
        {"flicker fast off", 13, 0, 90, 5.0f * kPi / 92.0f, 0, 90},  // -0.707 + sin(0.87)
        {"hologram pulse", 24, 0, 90, kPi / 48.0f, 180, 90},         // |0.7071| * 255
        {"hologram pulse, negative wave", 24, 0, 90, 5.0f * kPi / 48.0f, 180, 90},
        {"no effect, normal mode", 0, 0, 90, 0.0f, 255, 90},
        {"no effect, other mode", 0, 2, 90, 0.0f, 90, 90},
        {"unknown effect, other mode", 20, 4, 33, 0.0f, 33, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entity for each row keeps the alpha that a fade writes back from reaching the next
        // case.
        C_BaseEntity e;
        e.index = 0;
        e.m_nRenderFX = c.fx;
        e.m_nRenderMode = c.renderMode;
        e.m_clrRender[3] = c.alpha;
        // The clock has to be set before the update, because the waves are worked out from the
        // current time.
        m_engine->globals.curtime = c.time;
        e.UpdateFxBlend();
        EXPECT_EQ(e.m_FxBlend, c.blend);
        EXPECT_EQ(e.m_clrRender[3], c.alphaAfter);
    }
}

TEST_F(RenderHooksTest, DistanceFadeSetsAlphaAndAddsNoise) {
    // The noise differs from one update to the next, so a single pass could land inside the bounds
    // by luck. Repeating it makes a wrong range likely to show.
    for (int32_t round = 0; round < 64; ++round) {
        C_BaseEntity e;
        e.index = 0;
        e.m_nRenderFX = 15;
        e.m_clrRender[3] = 20;
        e.UpdateFxBlend();
        // The starting alpha of 20 is replaced by 180, and the noise goes into the blend only. The
        // blend may therefore lie from 148 to 211, well inside a byte, while the alpha is exact.
        EXPECT_EQ(e.m_clrRender[3], 180);
        EXPECT_GE(e.m_FxBlend, 180 - 32);
        EXPECT_LE(e.m_FxBlend, 180 + 31);
    }
}

// The result is override / 255 * blend / 255 * 255, plus 0.5, then truncated. For override 200 and
// alpha 2 that is 1.569 + 0.5 = 2.069, so 2, where truncation alone would give 1. In the rows with
// render mode 0 the blend going in is 255 despite an alpha of 0, so the override comes out
// unchanged.
TEST_F(RenderHooksTest, AlphaOverrideScalesTheClampedBlendWithRounding) {
    struct Case {
        uint8_t override;
        uint8_t renderMode;
        uint8_t alpha;
        int32_t blend;
    };
    const Case cases[] = {
        {255, 2, 100, 100},  // no override
        {128, 0, 0, 128},    // 128/255 * 255/255 * 255 = 128.0, + 0.5
        {128, 2, 100, 50},   // 50.196 + 0.5
        {200, 2, 2, 2},      // 1.569 + 0.5 rounds up
        {0, 2, 200, 0},     {254, 0, 0, 254},
    };
    for (const Case& c : cases) {
        // The casts make the message print numbers; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "override " << int(c.override) << " alpha " << int(c.alpha));
        FadedEntity e;
        e.index = 0;
        e.alphaOverride = c.override;
        e.m_nRenderMode = c.renderMode;
        e.m_clrRender[3] = c.alpha;
        e.UpdateFxBlend();
        EXPECT_EQ(e.m_FxBlend, c.blend);
    }
}

TEST_F(RenderHooksTest, TheBlendRegroupsTheEntityAndFadesItsShadow) {
    C_BaseEntity* e = MakeNetworked(9, m_studio);
    e->SetDormantState(false);
    // A shadow must exist before the blend changes, or there would be no handle for the fade to go
    // to.
    e->UpdateShadow();
    ASSERT_NE(e->m_ShadowSlot, CLIENTSHADOW_INVALID_HANDLE);
    ASSERT_NE(e->m_LeafHandle, INVALID_CLIENT_RENDER_HANDLE);
    EXPECT_EQ(ClientLeafSystem()->Renderable(e->m_LeafHandle).group, RENDER_GROUP_OPAQUE_ENTITY);

    e->m_nRenderMode = 2;
    e->m_clrRender[3] = 100;
    // One update has to do three things: store the blend, move the entity to another render group
    // and pass the fade to its shadow. No refresh is called in between.
    e->UpdateFxBlend();
    EXPECT_EQ(ClientLeafSystem()->Renderable(e->m_LeafHandle).group, RENDER_GROUP_TRANSLUCENT_ENTITY);
    const auto& fade = ClientShadowMgr()->RecordedCallAt(ClientShadowMgr()->RecordedCallCount() - 1);
    EXPECT_EQ(fade.op, CClientShadowMgr::Op::Fade);
    EXPECT_EQ(fade.handle, e->m_ShadowSlot);
    // The shadow's fade is the complement of the blend: 255 - 100 = 155. A more transparent entity
    // thus has a more faded shadow.
    EXPECT_EQ(fade.value, 155);
}

TEST_F(RenderHooksTest, DebugBoxCommandsToggleTheNamedEntityOnlyWhenTheIndexIsListed) {
    host::FakeEngineCvar& console = m_engine->console;
    m_engine->engineClient.AttachConsole(&console);
    console.RegisterConCommandBase(&cl_ent_bbox);
    console.RegisterConCommandBase(&cl_ent_absbox);
    console.RegisterConCommandBase(&cl_ent_rbox);
    C_BaseEntity* e = MakeNetworked(12, m_studio);

    ASSERT_TRUE(console.Execute("cl_ent_bbox 12"));
    ASSERT_TRUE(console.Execute("cl_ent_rbox 12"));
    // Each command flips a bit of its own, so the two boxes add up and neither command clears the
    // other's.
    EXPECT_EQ(e->m_DebugDrawBits, kDebugDrawCollisionBox | kDebugDrawRenderBox);
    ASSERT_TRUE(console.Execute("cl_ent_bbox 12"));
    ASSERT_TRUE(console.Execute("cl_ent_absbox 12"));
    // The second cl_ent_bbox switched the collision box off, cl_ent_absbox then set the
    // surrounding box, and the render box stayed on throughout.
    EXPECT_EQ(e->m_DebugDrawBits, kDebugDrawSurroundingBox | kDebugDrawRenderBox);

    qmtest::SpewCapture spew;
    // Indexes past the list, negative ones and empty slots name nothing.
    for (const char* line : {"cl_ent_bbox 99999", "cl_ent_bbox -7", "cl_ent_bbox 13", "cl_ent_bbox -1"})
        ASSERT_TRUE(console.Execute(line)) << line;
    EXPECT_EQ(e->m_DebugDrawBits, kDebugDrawSurroundingBox | kDebugDrawRenderBox);
    // Four commands ran but only two warnings are expected, so an index that names nothing does
    // not in each case lead to a warning.
    EXPECT_EQ(spew.Count(SpewType::Warning), 2);
    m_engine->engineClient.AttachConsole(nullptr);
}

TEST_F(RenderHooksTest, DebugBoxCommandWithoutAnIndexPicksTheEntityUnderTheCrosshair) {
    host::FakeEngineCvar& console = m_engine->console;
    m_engine->engineClient.AttachConsole(&console);
    console.RegisterConCommandBase(&cl_ent_bbox);
    // The fake trace finds entities through this list. It and the trace pointer set next are put
    // back to null at the end of the test.
    m_engine->trace.AttachEntityList(&ClientEntityList());
    g_pEngineTrace = &m_engine->trace;

    // The local player at the origin, solid itself, looking along +x at two
    // boxes; the nearer one is picked, the player never is.
    auto* player = MakeNetworked<C_BasePlayer>(1, m_studio);
    // The player is made solid so that the trace, which starts inside its box, has to leave it out
    // on purpose. A player that was not solid would prove nothing.
    player->CollisionProp()->SetSolidKind(2);
    player->CollisionProp()->SetCollisionBox(Vector(-16, -16, 0), Vector(16, 16, 72));
    C_BasePlayer::SetLocalPlayer(player);
    C_BaseEntity* near = MakeNetworked(30, m_studio);
    C_BaseEntity* far = MakeNetworked(31, m_studio);
    for (C_BaseEntity* box : {near, far}) {
        box->CollisionProp()->SetSolidKind(2);
        box->CollisionProp()->SetCollisionBox(Vector(-8, -8, -8), Vector(8, 8, 8));
    }
    // Both boxes are centred at the height of the player's eyes, so a level ray along +x runs
    // through the middle of each. They cover x from 192 to 208 and from 392 to 408, which leaves
    // the nearer one in front.
    near->SetWorldPosition(Vector(200, 0, player->GetViewPoint().z));
    far->SetWorldPosition(Vector(400, 0, player->GetViewPoint().z));
    m_engine->engineClient.SetViewAngles(QAngle(0, 0, 0));

    ASSERT_TRUE(console.Execute("cl_ent_bbox"));
    EXPECT_EQ(near->m_DebugDrawBits, kDebugDrawCollisionBox);
    EXPECT_EQ(far->m_DebugDrawBits, 0);
    EXPECT_EQ(player->m_DebugDrawBits, 0);

    // Looking away, nothing is under the crosshair.
    m_engine->engineClient.SetViewAngles(QAngle(0, 90, 0));
    ASSERT_TRUE(console.Execute("cl_ent_bbox"));
    // The command toggles, so a second hit would have cleared the bit. Finding it still set shows
    // that nothing was picked.
    EXPECT_EQ(near->m_DebugDrawBits, kDebugDrawCollisionBox);

    // The local player is a global pointer to an entity that TearDown is about to release, so it
    // is cleared here first.
    C_BasePlayer::SetLocalPlayer(nullptr);
    g_pEngineTrace = nullptr;
    m_engine->trace.AttachEntityList(nullptr);
    m_engine->engineClient.AttachConsole(nullptr);
}

TEST_F(RenderHooksTest, ToolRecordingFillsTheBaseEntityRecordOncePerFrame) {
    C_BaseEntity* owner = MakeNetworked(20, m_studio);
    C_BaseEntity* e = MakeNetworked(21, m_studio);
    e->SetOwningEntity(owner);
    // The entity is woken before its state is recorded, as the record is expected to say that it
    // is visible.
    e->SetDormantState(false);
    // Written straight to the field, without the setter, so the value reaches the record without a
    // visibility refresh being set off.
    e->m_fEffects = EF_NOSHADOW;
    m_engine->globals.curtime = 2.5f;

    KeyValues* tree = new KeyValues("entity_state");
    e->GetToolRecordingState(tree);
    // The tree holds only a pointer to the record, so the fields are read before FinishToolRecord
    // and before the tree is destroyed.
    const auto* record = static_cast<const BaseEntityRecordingState_t*>(tree->GetPtr("baseentity"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_flTime, 2.5f);
    EXPECT_STREQ(record->m_pModelName, "models/ant_worker.mdl");
    EXPECT_EQ(record->m_nOwner, 20);
    EXPECT_EQ(record->m_fEffects, EF_NOSHADOW);
    EXPECT_TRUE(record->m_bVisible);
    e->FinishToolRecord(tree);
    tree->Destroy();

    IRecordingList* list = ClientRecordingList();
    // The list is global and may already have entries, so positions and counts are taken relative
    // to this number.
    const int32_t before = list->Count();
    e->SetRecordingForTools(true);
    // Switching recording on twice must not add the entity twice; otherwise it would be visited
    // twice in each pass.
    e->SetRecordingForTools(true);
    ASSERT_EQ(list->Count(), before + 1);
    EXPECT_EQ(list->Get(before), e);
    EXPECT_EQ(list->Get(before + 1), nullptr);

    // Each recorded entity posts one "entity_state" tree a frame to the
    // engine's tools, however often the pass runs in it.
    host::FakeClientEngineTools& tools = m_engine->tools;
    tools.AttachGlobals(&m_engine->globals);
    // The tool framework binds the tools from the kept application factory.
    m_engine->MakeCurrent();
    FactoryPair kept;
    kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
    FactoryList_Keep(kept);
    ASSERT_TRUE(GetToolFrameworkClient()->Init());
    // With the owner added there are two recorded entities, hence two posts in frame 40. The owner
    // has never been woken and is expected to be posted all the same.
    owner->SetRecordingForTools(true);
    m_engine->globals.framecount = 40;
    C_BaseEntity::ToolRecordEnties();
    C_BaseEntity::ToolRecordEnties();
    // The entity remembers the last frame it was recorded in. That is how the second pass in frame
    // 40 is told apart from the first pass of a new frame.
    EXPECT_EQ(e->m_LastToolFrame, 40);
    EXPECT_EQ(tools.PostsInFrame(40), 2);
    for (const auto& post : tools.Posts()) EXPECT_EQ(post.tree.name, "entity_state");
    e->SetRecordingForTools(false);
    owner->SetRecordingForTools(false);
    EXPECT_EQ(list->Count(), before);
    m_engine->globals.framecount = 41;
    C_BaseEntity::ToolRecordEnties();
    // The frame number has moved on but the entity is no longer listed, so the pass does not touch
    // it and its last recorded frame remains 40.
    EXPECT_EQ(e->m_LastToolFrame, 40);
    EXPECT_EQ(tools.PostsInFrame(41), 0);
    // Unbound again, so no later test reaches this engine's tools.
    m_engine->app.Refuse(VCLIENTENGINETOOLS_INTERFACE_VERSION);
    // Failure is the wanted result here: the interface is now refused, so running Init again
    // leaves the framework without this engine's tools.
    EXPECT_FALSE(GetToolFrameworkClient()->Init());
    // An empty pair replaces the kept factory, which belongs to the fake engine used by this test.
    FactoryList_Keep(FactoryPair());
}

}  // namespace
