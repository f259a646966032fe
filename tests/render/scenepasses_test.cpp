// The scene's passes against the host: render lists built from the world
// list, the opaque and translucent passes and their interleave with the
// translucent world and detail props, the view models, the water decision
// and paths, the 3-D sky box and the fog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/particlemgr.h"
#include "effects/particlesingletons.h"
#include "engine/materialsystem.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "frame/clientmode.h"
#include "frame/engineinterfaces.h"
#include "frame/rendertargets.h"
#include "host/enginecvars.h"
#include "host/fakematerialvar.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "leaftestenv.h"
#include "render/beams.h"
#include "render/viewpassstore.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

// Drives the scene renderer against a fake engine and checks what it did through three traces: the
// engine's frame log, the list of passes a renderer subclass records, and the counters the fake
// render view keeps. The base fixture points the module's global interfaces and the current view
// at the fakes, and puts them back afterwards. Most tests mark leaves visible, register
// renderables, build the lists and then run one pass, since the translucent walk reads what the
// build left in the renderer's pass store. The water fixture adds a pond material and an
// intersection record; the sky and fog fixture adds a local player, whose data those passes read.
extern ConVar r_drawtranslucentworld;
extern ConVar r_waterforceexpensive;
extern ConVar mat_drawwater;
extern ConVar r_3dsky;
extern ConVar fog_override;
extern ConVar fog_color;

namespace {

using qmtest::TestRenderable;

// Logs its draws into the engine's frame log, and counts the reads of its
// local bounds (the depth sort is their only reader here).
class LoggedRenderable : public TestRenderable {
public:
    using TestRenderable::TestRenderable;
    // Writes to the log if one was set, so the order of draws can be compared with the engine's
    // own lines.
    int32_t DrawModel(int32_t flags) override {
        lastFlags = flags;
        if (log) log->push_back("draw " + name);
        return 1;
    }
    // Forwards to the base after counting, so the sort still works on the real box.
    void GetDrawBounds(Vector& mins, Vector& maxs) override {
        ++boundsReads;
        TestRenderable::GetDrawBounds(mins, maxs);
    }
    // Stands for a material that samples the frame behind it; the water views treat such a
    // renderable differently.
    bool NeedsFrameTexture() override { return needsFrame; }
    // Borrowed, not owned. The fixture points it at the engine's frame log, which puts draws and
    // engine calls in one sequence.
    std::vector<std::string>* log = nullptr;
    std::string name;
    int32_t lastFlags = 0;
    int32_t boundsReads = 0;
    bool needsFrame = false;
};

// One world-and-entities pass as a water path ran it.
struct PassRecord {
    // Compared as a whole number in most water tests, so an extra or missing bit fails as surely
    // as a wrong pass.
    int32_t flags;
    int32_t viewId;
    float waterHeight;
    float clipOffset;
};

// Makes the named base members public for the tests, and spies on the pass function that the water
// paths and the main scene go through.
class SceneRenderer : public CViewRender {
public:
    using CViewRender::Draw3dSkybox;
    using CViewRender::DrawScene;
    using CViewRender::DrawViewModelPass;
    using CViewRender::PassStore;
    // Records the arguments before it forwards them, so the vector is in the order the passes
    // began. The real pass still runs, with its list building and drawing.
    void DrawWorldAndEntityPass(const ViewSetup& view, WorldListInfo& worldList, CRenderList& renderList,
                                float waterHeight, int32_t flags, int32_t viewId, float clipOffset,
                                int32_t forcedLeaf) override {
        passes.push_back(PassRecord{flags, viewId, waterHeight, clipOffset});
        CViewRender::DrawWorldAndEntityPass(view, worldList, renderList, waterHeight, flags, viewId, clipOffset,
                                            forcedLeaf);
    }
    std::vector<PassRecord> passes;
};

// A view model that counts as drawable at all times and keeps the flags of each draw. It has no
// blending or bounds set up, so it suits the view model pass and not the sorted walk.
class ViewModelEntity : public C_BaseEntity {
public:
    int32_t DrawModel(int32_t flags) override {
        drawFlags.push_back(flags);
        if (log) log->push_back("draw viewmodel");
        return 1;
    }
    bool WantsToDraw() override { return true; }
    std::vector<int32_t> drawFlags;
    std::vector<std::string>* log = nullptr;
};

// Shared ground for the pass tests. The globals set here outlive a test, so whatever SetUp points
// at the engine must be cleared or put back in TearDown.
class ScenePassTest : public qmtest::LeafSystemTest {
protected:
    void SetUp() override {
        LeafSystemTest::SetUp();
        // This is the limit the view model test probes: view entity 8 still counts as a player, 9
        // does not.
        engine->globals.maxClients = 8;
        // The fog lerps measure against this time, so their end times of 15 and 5 lie ahead of and
        // behind it.
        engine->globals.curtime = 10.0f;
        g_pGlobals = &engine->globals;
        materials = g_pMaterialSystem = &engine->materialSystem;
        g_pMaterialSystemHardwareConfig = &engine->hardwareConfig;
        g_pStaticPropMgr = &engine->staticProps;
        host::RegisterEngineCvars(engine->console);
        g_pCVar = &engine->console;
        renderer.Init();
        // The module's view pointer is replaced for the test; the old one is kept for TearDown.
        m_savedView = view;
        view = &renderer;
        // The eye in the middle of the west edge, looking east along row 3.
        View_SetupCurrentView(Vector(5.0f, 350.0f, 50.0f), QAngle(0.0f, 0.0f, 0.0f), VIEW_MAIN);
        // An index within the client slots, so the view model pass is not refused on account of
        // the camera.
        engine->renderView.SetViewEntityIndex(1);
    }
    // Undoes SetUp while the engine still exists. The base TearDown comes last because the lines
    // before it still work with what it set up.
    void TearDown() override {
        // The local player may be a member of a derived fixture, which is destroyed right after
        // this, so the pointer must not stay behind.
        C_BasePlayer::SetLocalPlayer(nullptr);
        // Console variables are globals of the program; without this a test that switches one off
        // would change the tests that run after it.
        for (ConVar* v : {&r_drawtranslucentworld, &r_waterforceexpensive, &mat_drawwater, &r_3dsky, &fog_override,
                          &fog_color, &r_drawviewmodel, &host::EngineDrawEntities()})
            v->SetString(v->GetDefault());
        // Runs before the interface pointers are cleared, so the renderer can still reach them
        // while it shuts down.
        renderer.Shutdown();
        view = m_savedView;
        g_pCVar = nullptr;
        g_pStaticPropMgr = nullptr;
        g_pMaterialSystemHardwareConfig = nullptr;
        materials = g_pMaterialSystem = nullptr;
        g_pGlobals = nullptr;
        RenderTargets_Release();
        LeafSystemTest::TearDown();
    }

    // Registers a half-transparent box of 10 units a side, centred on the origin given. The system
    // gets a raw pointer while the fixture keeps the object. The returned reference stays good as
    // more are added, since the vector moves the owning pointers and not the objects.
    LoggedRenderable& Translucent(const std::string& name, const Vector& origin) {
        auto owned = std::make_unique<LoggedRenderable>(origin, Vector(-5.0f, -5.0f, -5.0f),
                                                        Vector(5.0f, 5.0f, 5.0f), studio);
        LoggedRenderable& r = *owned;
        r.name = name;
        r.log = &engine->frameLog;
        r.SetTransparent(true);
        r.SetBlend(128);
        logged.push_back(std::move(owned));
        system->RegisterRenderable(&r, RENDER_GROUP_TRANSLUCENT_ENTITY);
        return r;
    }

    // Lists of the visible leaves, built as a pass builds them.
    void BuildLists() {
        // The order matters: the system's per-frame work first, then the world list, then the
        // entity lists, which take the world list as input. The results stay in the pass store,
        // where the tests pick them up.
        system->PreRender();
        ViewPassStore& store = renderer.PassStore();
        renderer.BuildWorldRenderLists(nullptr, store.worldList, 0, true, -1);
        renderer.BuildEntityDrawLists(nullptr, store.worldList, store.renderList);
    }
    // Names of the renderables drawn, in draw order. The prefix test accepts lines that begin with
    // "draw ", and the five characters of that prefix are cut off: "draw far" gives "far".
    std::vector<std::string> Draws() const {
        std::vector<std::string> out;
        for (const std::string& line : engine->frameLog)
            if (line.rfind("draw ", 0) == 0) out.push_back(line.substr(5));
        return out;
    }
    // Lines of the frame log that hold `part`, in order.
    std::vector<std::string> LogWith(const std::vector<std::string>& parts) const {
        // Matches anywhere in a line and with regard to case, so "draw " does not pick up
        // "DrawTranslucentSurfaces".
        std::vector<std::string> out;
        for (const std::string& line : engine->frameLog)
            for (const std::string& part : parts)
                if (line.find(part) != std::string::npos) {
                    out.push_back(line);
                    // A line that holds two of the parts is still listed once.
                    break;
                }
        return out;
    }

    SceneRenderer renderer;
    IViewRender* m_savedView = nullptr;
    // Owns what Translucent registers, until the fixture itself is destroyed, which is after
    // TearDown.
    std::vector<std::unique_ptr<LoggedRenderable>> logged;
};

// ---- Lists ------------------------------------------------------------------------

TEST_F(ScenePassTest, TranslucentRenderablesOfALeafAreSortedNearestFirstAndDrawnFarthestFirst) {
    // The eye is at x = 5 looking east, and a leaf is 100 units wide, so x = 410, 450 and 490
    // share leaf (4, 3) while 650 lies in leaf (6, 3).
    engine->leafWorld.SetVisibleLeaves({Leaf(4, 3), Leaf(6, 3)});
    // Registered as middle, near, far on purpose: neither this order nor its reverse is the sorted
    // one, so the result has to come from the sort.
    LoggedRenderable& middle = Translucent("middle", Vector(450.0f, 350.0f, 50.0f));
    LoggedRenderable& near = Translucent("near", Vector(410.0f, 350.0f, 50.0f));
    LoggedRenderable& far = Translucent("far", Vector(490.0f, 350.0f, 50.0f));
    LoggedRenderable& alone = Translucent("alone", Vector(650.0f, 350.0f, 50.0f));
    BuildLists();

    const CRenderList& list = renderer.PassStore().renderList;
    // An assert, because the four entries read next are meaningful only if the count is right.
    ASSERT_EQ(list.counts[RENDER_GROUP_TRANSLUCENT_ENTITY], 4);
    // The sort works within a leaf. The three of leaf (4, 3) come first in order of distance,
    // followed by the one of leaf (6, 3).
    EXPECT_EQ(list.entries[1][0].renderable, &near);
    EXPECT_EQ(list.entries[1][1].renderable, &middle);
    EXPECT_EQ(list.entries[1][2].renderable, &far);
    EXPECT_EQ(list.entries[1][3].renderable, &alone);
    // A leaf with one translucent renderable is not sorted at all.
    EXPECT_EQ(alone.boundsReads, 0);
    // The number of reads depends on the sort, so the test asks for more than zero and no exact
    // count.
    EXPECT_GT(near.boundsReads, 0);

    // Drops the lines from building the lists, leaving those of the draw.
    engine->frameLog.clear();
    ViewPassStore& store = renderer.PassStore();
    // With both water bits set the filter keeps leaves on either side of the water, so it has no
    // say in this result.
    renderer.DrawTranslucentEntities(renderer.FilterWorldListByWater(store.worldList, DF_RENDER_ABOVEWATER |
                                                                                          DF_RENDER_UNDERWATER),
                                     store.renderList, 0, false);
    // The walk goes through the entries from last to first: 3, 2, 1, 0.
    EXPECT_EQ(Draws(), (std::vector<std::string>{"alone", "far", "middle", "near"}));
    // The flags are a signed 32-bit field and the top bit is set here, so the value is negative as
    // stored. The cast compares the bits without a signed and unsigned mix.
    EXPECT_EQ(static_cast<uint32_t>(far.lastFlags), 0x80000001u);
    // The renderables have an alpha of 128, about half. The blend must be back at 1 afterwards or
    // it would carry over to whatever is drawn next.
    EXPECT_FLOAT_EQ(engine->renderView.Blend(), 1.0f);
}

TEST_F(ScenePassTest, DrawEntitiesOffGathersNothing) {
    engine->leafWorld.SetVisibleLeaves({Leaf(4, 3)});
    Translucent("a", Vector(450.0f, 350.0f, 50.0f));
    // Set after the renderable is registered, so it is the switch and not an empty system that
    // keeps the lists empty.
    host::EngineDrawEntities().SetString("0");
    BuildLists();
    const CRenderList& list = renderer.PassStore().renderList;
    // Covers all groups and not just the translucent one, and prints the group that failed.
    for (int32_t group = 0; group < RENDER_GROUP_COUNT; ++group) EXPECT_EQ(list.counts[group], 0) << group;
    EXPECT_EQ(engine->renderView.LastWorldListFlags(), 0);
    // The world list is still built once; the switch affects entities and not the world.
    EXPECT_EQ(renderer.RenderListBuildCount(), 1);
}

// Uses 513 props, one more than a batch may hold, to show what happens at the limit.
TEST_F(ScenePassTest, AtMost512StaticPropsGoToTheEngineInOneBatch) {
    ViewPassStore& store = renderer.PassStore();
    // The entries are written by hand here and not through BuildLists, so the counts of all groups
    // must start from zero.
    store.renderList.ClearCounts();
    std::vector<std::unique_ptr<TestRenderable>> props;
    for (int32_t i = 0; i < 513; ++i) {
        // Bounds and origin are left at zero because neither plays a part in filling a batch.
        props.push_back(std::make_unique<TestRenderable>(Vector(), Vector(), Vector(), studio));
        store.renderList.entries[RENDER_GROUP_OPAQUE_STATIC_PROP][i].renderable = props.back().get();
    }
    // The draw goes by this count, so it has to be set along with the entries.
    store.renderList.counts[RENDER_GROUP_OPAQUE_STATIC_PROP] = 513;
    renderer.DrawOpaqueEntities(store.worldList, store.renderList);
    const std::vector<IClientRenderable*>& batch = engine->staticProps.LastBatch();
    // The 513th prop does not start a second batch. There is one, it holds 512, and it ends with
    // index 511.
    EXPECT_EQ(engine->staticProps.Batches(), 1);
    ASSERT_EQ(batch.size(), 512u);
    EXPECT_EQ(batch.front(), props[0].get());
    EXPECT_EQ(batch.back(), props[511].get());
}

TEST_F(ScenePassTest, ViewModelsNeedThePlayerViewTheSwitchesAndTheByte) {
    // The switches are held as text because they are applied with SetString.
    struct Case {
        int32_t viewEntity;
        const char* drawViewModel;
        const char* drawEntities;
        bool byte;
        bool expected;
    };
    // The cases change one input at a time from the first row, which passes, so a failure points
    // at a single condition.
    const Case cases[] = {
        {1, "1", "1", true, true},   {8, "1", "1", true, true},    // a player's view
        {9, "1", "1", true, false},                                // a camera above the client slots
        {1, "0", "1", true, false},  {1, "1", "0", true, false},   // switched off
        {1, "1", "1", false, false},
    };
    for (const Case& c : cases) {
        // All the inputs are set anew for each case, so nothing carries over from the one before.
        engine->renderView.SetViewEntityIndex(c.viewEntity);
        r_drawviewmodel.SetString(c.drawViewModel);
        host::EngineDrawEntities().SetString(c.drawEntities);
        EXPECT_EQ(renderer.ShouldDrawViewModels(c.byte), c.expected) << c.viewEntity << c.drawViewModel;
    }
}

TEST_F(ScenePassTest, ViewModelsDrawInTheirOwnDepthRangeAndRestoreIt) {
    // Lives on the stack while the system holds a pointer to it, so it must be unregistered before
    // the test returns.
    ViewModelEntity weapon;
    weapon.log = &engine->frameLog;
    system->RegisterRenderable(&weapon, RENDER_GROUP_VIEW_MODEL_OPAQUE);
    ViewSetup setup;
    // Three different numbers, so the projection line in the log shows that each one landed in its
    // place.
    setup.fovViewmodel = 54.0f;
    setup.zNearViewmodel = 1.0f;
    setup.zFarViewmodel = 1000.0f;
    engine->frameLog.clear();
    renderer.DrawViewModelPass(setup, true);
    // Done before the checks, which need only the log and the flags the entity kept.
    system->UnregisterRenderable(weapon.LeafHandleRef());

    EXPECT_EQ(weapon.drawFlags, std::vector<int32_t>{1});
    // The order is the point. The projection and the narrow depth range must be in force before
    // the draw, and both must be undone after it. The range 0 to 0.1 keeps the view model in front
    // of the world; left in place, it would squeeze later draws too.
    EXPECT_EQ(LogWith({"Matrix", "DepthRange", "ViewModelProjection", "draw"}),
              (std::vector<std::string>{"MatrixMode 1", "PushMatrix", "ViewModelProjection 54 1 1000",
                                        "DepthRange 0 0.1", "draw viewmodel", "DepthRange 0 1", "MatrixMode 1",
                                        "PopMatrix"}));
    // As many pops as pushes, counted by the material system itself.
    EXPECT_EQ(engine->materialSystem.MatrixDepth(), 0);
}

// ---- Interleave ---------------------------------------------------------------------

TEST_F(ScenePassTest, DetailPropsBehindARenderableDrawBeforeItAndTheRestAfter) {
    // The outer leaves have translucent world surfaces and the middle one has renderables and
    // detail props, so one walk has to switch between all three kinds.
    engine->leafWorld.SetVisibleLeaves({Leaf(2, 3), Leaf(4, 3), Leaf(6, 3)});
    engine->renderView.SetLeafTranslucent(Leaf(6, 3), true);
    engine->renderView.SetLeafTranslucent(Leaf(2, 3), true);
    Translucent("near", Vector(420.0f, 350.0f, 50.0f));
    Translucent("far", Vector(480.0f, 350.0f, 50.0f));
    BuildLists();
    // Leaf (4, 3) draws detail props this frame (frame 0), as the detail
    // system's fade pass would have marked it.
    uint16_t first = 0, count = 0;
    // Gives the leaf three detail props. The range must be there before the leaf is marked, and
    // without the mark for this frame the walk would have no detail to draw.
    system->SetLeafDetailRange(Leaf(4, 3), 0, 3);
    system->MarkLeafDetailFrame(Leaf(4, 3), 0, first, count);

    // Scopes reach the frame log inside a pushed view.
    Plane frustum[kFrustumPlanes];
    engine->renderView.Push3DView(ViewSetup{}, 0, false, nullptr, frustum);
    // Cleared after the push, so the log starts with the draw itself.
    engine->frameLog.clear();
    ViewPassStore& store = renderer.PassStore();
    // The value 0x30 selects leaves on both sides of the water, as the test of the water bits
    // shows.
    renderer.DrawTranslucentEntities(renderer.FilterWorldListByWater(store.worldList, 0x30), store.renderList, 0x30,
                                     false);
    engine->renderView.PopView(frustum);
    const std::string inLeaf = "scope CDetailObjectSystem::RenderTranslucentDetailObjectsInLeaf";
    // From far to near: the world of leaf (6, 3), then leaf (4, 3), then the world of leaf (2, 3).
    // Within the middle leaf the details are drawn in three steps: those behind "far" at x = 480,
    // those between it and "near" at 420, and the remaining ones.
    EXPECT_EQ(LogWith({"DrawTranslucentSurfaces", "RenderTranslucentDetailObjects", "draw "}),
              (std::vector<std::string>{
                  "DrawTranslucentSurfaces " + std::to_string(Leaf(6, 3)) + " flags 0x7",
                  inLeaf, "draw far", inLeaf, "draw near", inLeaf,
                  "DrawTranslucentSurfaces " + std::to_string(Leaf(2, 3)) + " flags 0x7",
              }));
}

TEST_F(ScenePassTest, WaterViewsSkipRenderablesThatReadTheFrame) {
    engine->leafWorld.SetVisibleLeaves({Leaf(4, 3)});
    // The target of the frame copy counted below; it is given a size, as a copy needs one to scale
    // to.
    engine->materialSystem.AddTexture("_rt_PowerOfTwoFB")->SetSize(512, 512);
    Translucent("glass", Vector(450.0f, 350.0f, 50.0f)).needsFrame = true;
    // The lists are built once for all cases, because only the pass flags and the variable change.
    BuildLists();
    ViewPassStore& store = renderer.PassStore();
    struct Case {
        int32_t passFlags;
        bool translucentWorld;
        bool drawn;
    };
    const Case cases[] = {
        {DF_RENDER_REFLECTION | 0x30, true, false},
        {DF_RENDER_REFRACTION | 0x30, true, false},
        {0x30, true, true},
        // The plain walk has no water rule.
        {DF_RENDER_REFLECTION | 0x30, false, true},
    };
    for (const Case& c : cases) {
        // Chooses between the walk that interleaves the translucent world with the entities and
        // the plain one over the entities alone.
        r_drawtranslucentworld.SetString(c.translucentWorld ? "1" : "0");
        engine->frameLog.clear();
        // The engine keeps all copies since the start, so a case is judged by the difference.
        const size_t copies = engine->materialSystem.TextureCopies().size();
        renderer.DrawTranslucentEntities(renderer.FilterWorldListByWater(store.worldList, c.passFlags),
                                         store.renderList, c.passFlags, false);
        // A skipped renderable must cause no copy either, so both counts are 0 or both are 1.
        EXPECT_EQ(Draws().size(), c.drawn ? 1u : 0u) << c.passFlags;
        // A drawn one first refreshes the refraction texture.
        EXPECT_EQ(engine->materialSystem.TextureCopies().size() - copies, c.drawn ? 1u : 0u) << c.passFlags;
    }
}

TEST_F(ScenePassTest, TheWaterBitsChooseTheLeavesOfTheTranslucentWalk) {
    // One leaf under water between two above it, so filtering has to leave a hole and not just
    // shorten the list.
    engine->leafWorld.SetVisibleLeaves({Leaf(1, 3), Leaf(2, 3), Leaf(3, 3)});
    // Makes every kept leaf give exactly one surface draw, so the draws spell out which leaves
    // were kept.
    for (int32_t x : {1, 2, 3}) engine->renderView.SetLeafTranslucent(Leaf(x, 3), true);
    engine->renderView.SetLeafWater(Leaf(2, 3), 0);  // under water
    BuildLists();
    ViewPassStore& store = renderer.PassStore();
    struct Case {
        int32_t passFlags;
        std::vector<int32_t> leaves;  // drawn, farthest first
    };
    const Case cases[] = {
        {0x30, {Leaf(3, 3), Leaf(2, 3), Leaf(1, 3)}},
        {DF_RENDER_ABOVEWATER, {Leaf(3, 3), Leaf(1, 3)}},
        {DF_RENDER_UNDERWATER, {Leaf(2, 3)}},
        {0, {}},
    };
    for (const Case& c : cases) {
        // The same filtered list goes through the walk with entities and the one without, and both
        // must visit the same leaves.
        for (bool entities : {true, false}) {
            engine->renderView.ClearWorldDraws();
            const FilteredWorldList drawn = renderer.FilterWorldListByWater(store.worldList, c.passFlags);
            if (entities)
                renderer.DrawTranslucentEntities(drawn, store.renderList, c.passFlags, false);
            else
                renderer.DrawTranslucentWorldInLeaves(drawn.list.leafCount - 1, 0, drawn, c.passFlags);
            EXPECT_EQ(engine->renderView.TranslucentSurfaceDraws(), c.leaves) << c.passFlags << entities;
        }
    }
}

// ---- Water decision ----------------------------------------------------------------

class WaterPathTest : public ScenePassTest {
protected:
    // Describes a pond that can be drawn the expensive way: it has a reflection and a refraction
    // texture, and the surface is 10 units away, well inside the cheap end of 1000. A test then
    // changes the one thing it is about.
    void SetUp() override {
        ScenePassTest::SetUp();
        water = engine->materialSystem.AddMaterial("water/pond");
        water->AddVar("$reflecttexture")->SetTextureValue(engine->materialSystem.AddTexture("_rt_WaterReflection"));
        water->AddVar("$refracttexture")->SetTextureValue(engine->materialSystem.AddTexture("_rt_WaterRefraction"));
        engine->materialSystem.AddTexture("_rt_PowerOfTwoFB")->SetSize(512, 512);
        water->SetTranslucent(true);
        renderer.SetCheapWaterEnd(1000.0f);
        // Any real volume number will do; -1 is the value that means no water.
        info.fogVolumeId = 2;
        info.waterMaterial = water;
        // The tests place the eye against this height: 150, 105 and 103 are above it, 50 is below.
        info.waterHeight = 100.0f;
        info.distanceToWater = 10.0f;
    }
    host::FakeMaterial* water = nullptr;
    WaterIntersectionInfo info;
};

TEST_F(WaterPathTest, TheWaterDecision) {
    // The inputs come first and the five decisions after them, in the order they are checked.
    struct Case {
        const char* name;
        float distance;
        const char* forceExpensive;
        int32_t forceCheapVar;  // -1: not in the material
        const char* drawWater;
        bool cheap, reflect, refract, drawSurface, opaque;
    };
    // Distances of 10 and 2000 fall on either side of the cheap end, 1000. The third row shows
    // that forced reflection overrules the distance, the fourth that the material's own
    // $forcecheap overrules that in turn.
    const Case cases[] = {
        {"near: refraction only", 10.0f, "0", -1, "1", false, false, true, true, false},
        {"beyond the cheap end", 2000.0f, "0", -1, "1", true, false, false, true, true},
        {"beyond the end but reflecting", 2000.0f, "1", -1, "1", false, true, true, true, false},
        {"forcecheap beats forceexpensive", 10.0f, "1", 1, "1", true, false, false, true, true},
        {"forcecheap 0 is not forced", 10.0f, "1", 0, "1", false, true, true, true, false},
        {"no water surfaces", 10.0f, "1", -1, "0", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        info.distanceToWater = c.distance;
        r_waterforceexpensive.SetString(c.forceExpensive);
        mat_drawwater.SetString(c.drawWater);
        // The variable is not taken off the material again, so the rows that need it absent have
        // to come before the first one that adds it.
        if (c.forceCheapVar >= 0) water->AddVar("$forcecheap")->SetIntValue(c.forceCheapVar);
        // Replaces the translucent setting of the fixture. With a solid material, the expected
        // opaque result is true in the two cheap cases that draw a surface and false elsewhere.
        water->SetTranslucent(false);
        // A new result for every case, so a field the function leaves alone shows its default and
        // not the last case's value.
        WaterRenderInfo out;
        ChooseWaterPath(info, out);
        EXPECT_EQ(out.cheapWater, c.cheap) << c.name;
        EXPECT_EQ(out.reflect, c.reflect) << c.name;
        EXPECT_EQ(out.refract, c.refract) << c.name;
        EXPECT_EQ(out.drawWaterSurface, c.drawSurface) << c.name;
        EXPECT_EQ(out.opaqueWater, c.opaque) << c.name;
    }
    // No water in sight, or no material: the defaults.
    WaterRenderInfo out;
    // The material is still set, so it is the volume number alone that leads to the defaults.
    info.fogVolumeId = -1;
    ChooseWaterPath(info, out);
    EXPECT_TRUE(out.cheapWater);
    EXPECT_FALSE(out.drawWaterSurface);
}

TEST_F(WaterPathTest, NoWaterSurfacesMeansNoWaterDrawFlag) {
    mat_drawwater.SetString("0");
    // The renderer does not get the record as an argument; it asks the render view for it, so it
    // has to be stored there first.
    engine->renderView.SetWaterIntersection(info);
    ViewSetup setup;
    setup.origin = Vector(5.0f, 350.0f, 150.0f);
    // The pond would be near enough for the expensive path, but with no surfaces to draw a single
    // cheap pass remains. The clear request turns into DF_CLEARDEPTH in that pass's flags.
    renderer.DrawWorldAndEntityPassByWater(false, setup, VIEW_CLEAR_DEPTH);
    ASSERT_EQ(renderer.passes.size(), 1u);
    // States the rule by itself; the next check then pins the complete value.
    EXPECT_EQ(renderer.passes[0].flags & DF_RENDER_WATER, 0);
    EXPECT_EQ(renderer.passes[0].flags, 0x82400 | DF_CLEARDEPTH | 0x30);
}

// The eye is 5 above the water and the near plane 7 away, so the surface can cut through the near
// plane. The clip height therefore moves down to 105 - 7 = 98, an offset of 98 - 100 = -2, and the
// strip between 98 and 100 is drawn in a pass of its own.
TEST_F(WaterPathTest, EyeJustAboveExpensiveWaterClipsBelowItAndDrawsTheStripAfter) {
    r_waterforceexpensive.SetString("1");
    engine->hardwareConfig.SetFastClipping(true);
    engine->renderView.SetWaterIntersection(info);
    ViewSetup setup;
    setup.origin = Vector(5.0f, 350.0f, 105.0f);
    setup.fov = 90.0f;
    setup.zNear = 7.0f;
    setup.width = 640;
    setup.height = 480;
    // The fixture left the current eye at z = 50, under the pond's surface; this brings it in line
    // with the setup.
    View_SetupCurrentView(setup.origin, setup.angles, VIEW_MAIN);
    renderer.DrawWorldAndEntityPassByWater(true, setup, VIEW_CLEAR_DEPTH);

    // An assert, since the four records are indexed below.
    ASSERT_EQ(renderer.passes.size(), 4u);
    const PassRecord& reflection = renderer.passes[0];
    EXPECT_EQ(reflection.flags, 0x80D2E);
    EXPECT_EQ(reflection.viewId, VIEW_REFLECTION);
    // The reflection mirrors at the true surface and so keeps 100, unlike the three passes after
    // it.
    EXPECT_FLOAT_EQ(reflection.waterHeight, 100.0f);
    const PassRecord& refraction = renderer.passes[1];
    EXPECT_EQ(refraction.flags, 0x8F515);
    EXPECT_EQ(refraction.viewId, VIEW_REFRACTION);
    EXPECT_FLOAT_EQ(refraction.waterHeight, 98.0f);  // eye z - 7
    EXPECT_FLOAT_EQ(refraction.clipOffset, -2.0f);
    const PassRecord& main = renderer.passes[2];
    // The first argument of the call asked for the sky box, so the main pass gains the sky flag
    // and does not clear the colour.
    EXPECT_EQ(main.flags, (0xA120 & ~DF_CLEARCOLOR) | DF_DRAWSKYBOX | DF_RENDER_WATER);
    EXPECT_EQ(main.viewId, VIEW_MAIN);
    EXPECT_FLOAT_EQ(main.waterHeight, 98.0f);
    const PassRecord& strip = renderer.passes[3];
    EXPECT_EQ(strip.flags, DF_RENDER_UNDERWATER);
    EXPECT_FLOAT_EQ(strip.waterHeight, 98.0f);
    EXPECT_FLOAT_EQ(strip.clipOffset, -2.0f);

    // Water views rendered into the water textures and were popped again.
    EXPECT_EQ(engine->renderView.ViewDepth(), 0);
    EXPECT_EQ(View_CurrentViewId(), VIEW_MAIN);
    EXPECT_EQ(engine->materialSystem.State().heightClipMode, 0);
}

TEST_F(WaterPathTest, EyeAboveWaterWithoutFastClippingTestsTheNearPlaneAndDrawsTheIntersection) {
    r_waterforceexpensive.SetString("1");
    engine->hardwareConfig.SetFastClipping(false);
    // Makes the fake report that the near plane's box touches the water; this answer is what
    // brings on the intersection pass.
    engine->renderView.SetBoxInWater(true);
    engine->renderView.SetWaterIntersection(info);
    ViewSetup setup;
    setup.origin = Vector(5.0f, 350.0f, 103.0f);
    setup.fov = 90.0f;
    setup.zNear = 7.0f;
    setup.width = 640;
    setup.height = 480;
    renderer.DrawWorldAndEntityPassByWater(false, setup, VIEW_CLEAR_DEPTH);

    ASSERT_EQ(renderer.passes.size(), 4u);
    EXPECT_FLOAT_EQ(renderer.passes[1].waterHeight, 100.0f);  // no clip move without the flag
    // The main pass clips at the surface and the fourth pass fills in the part around the near
    // plane.
    EXPECT_EQ(renderer.passes[2].flags, 0xA120 | DF_CLIP_Z | DF_CLIP_BELOW | DF_RENDER_WATER);
    EXPECT_EQ(renderer.passes[3].flags, 0x2014);
    EXPECT_EQ(renderer.passes[3].viewId, VIEW_INTERSECTION);
    EXPECT_FLOAT_EQ(renderer.passes[3].waterHeight, 100.0f);
    EXPECT_EQ(engine->renderView.BoxTests(), 1);
    // The near plane's box, grown by 7.
    EXPECT_LT(engine->renderView.LastBoxMins().z, 100.0f);
    EXPECT_GT(engine->renderView.LastBoxMaxs().z, 103.0f + 7.0f);
}

// From below there are two passes, the view through the surface first and the eye's own side
// second. No reflection pass is made, although the expensive path is forced.
TEST_F(WaterPathTest, EyeUnderWaterPathFlags) {
    r_waterforceexpensive.SetString("1");
    info.eyeInWater = true;
    struct Case {
        bool fastClip;
        bool drawSkybox;
        std::vector<int32_t> flags;
    };
    const Case cases[] = {
        {false, false, {0x8A52C, 0xB114 | DF_RENDER_WATER}},
        {true, true, {0xCED2C, 0xB110 | DF_RENDER_WATER}},
    };
    for (const Case& c : cases) {
        engine->hardwareConfig.SetFastClipping(c.fastClip);
        engine->renderView.SetWaterIntersection(info);
        // The renderer is shared by the cases, so the records of the last one must go first.
        renderer.passes.clear();
        ViewSetup setup;
        setup.origin = Vector(5.0f, 350.0f, 50.0f);
        renderer.DrawWorldAndEntityPassByWater(c.drawSkybox, setup, 0);
        std::vector<int32_t> flags;
        // Reduced to the flags so that one comparison checks both the number of passes and their
        // values.
        for (const PassRecord& p : renderer.passes) flags.push_back(p.flags);
        EXPECT_EQ(flags, c.flags) << c.fastClip;
        EXPECT_EQ(renderer.passes.front().viewId, VIEW_REFRACTION);
    }
}

// ---- Sky and fog --------------------------------------------------------------------

class SkyAndFogTest : public ScenePassTest {
protected:
    void SetUp() override {
        ScenePassTest::SetUp();
        // The sky and fog code reads its settings from the local player, so one must be in place
        // before a test calls it. The base TearDown clears it again.
        C_BasePlayer::SetLocalPlayer(&player);
    }
    C_BasePlayer player;
};

TEST_F(SkyAndFogTest, NoSkyboxAreaDrawsNoSkyAndTheFlatSkyJoinsTheMainPass) {
    // The value 255 stands for a map without a 3-D sky box.
    player.m_Local.m_skybox3d.area = 255;
    engine->engineClient.skyVisible = true;
    ViewSetup setup;
    int32_t clear = VIEW_CLEAR_DEPTH;
    bool skyVisible = false;
    // The call reports two things: whether it drew, and through its last argument whether sky can
    // be seen at all. The second is filled in even when the answer to the first is no.
    EXPECT_FALSE(renderer.Draw3dSkybox(setup, clear, skyVisible));
    EXPECT_TRUE(skyVisible);
    EXPECT_EQ(clear, VIEW_CLEAR_DEPTH);
    // Takes the visibility and the clear flags just as the sky call left them, the way a frame
    // hands them on.
    renderer.DrawScene(false, skyVisible, setup, clear, VIEW_MAIN, false, 0);
    ASSERT_EQ(renderer.passes.size(), 1u);
    EXPECT_NE(renderer.passes[0].flags & DF_DRAWSKYBOX, 0);
}

TEST_F(SkyAndFogTest, TheSkyboxPassSeesOnlyItsAreaAndScalesItsFog) {
    sky3dparams_t& sky = player.m_Local.m_skybox3d;
    sky.area = 10;
    // World distances are divided by this for the sky pass: a fog start of 160 becomes 10 and an
    // end of 1600 becomes 100.
    sky.scale = 16;
    sky.fog.enable = true;
    sky.fog.start = 160.0f;
    sky.fog.end = 1600.0f;
    uint8_t before[32] = {};
    // A pattern that shares no byte with the bit of area 10, so the sky's set and the restored set
    // cannot be mistaken for each other.
    before[0] = 0xFF;
    engine->renderView.SetAreaState(before, nullptr);
    engine->frameLog.clear();
    ViewSetup setup;
    int32_t clear = VIEW_CLEAR_COLOR | VIEW_CLEAR_STENCIL;
    bool skyVisible = false;
    ASSERT_TRUE(renderer.Draw3dSkybox(setup, clear, skyVisible));
    // The flags passed in are used up by the sky pass. What remains for the main pass is a depth
    // clear, so that it draws over the sky without losing it.
    EXPECT_EQ(clear, VIEW_CLEAR_DEPTH);
    EXPECT_EQ(LogWith({"FogStart", "FogEnd"}), (std::vector<std::string>{"FogStart 10", "FogEnd 100"}));
    EXPECT_EQ(engine->renderView.LastWorldListFlags(), 1);
    // The area set was the sky's alone during the pass, and is back now.
    const uint8_t* during = engine->renderView.WorldListAreaBits();
    // Area 10 is bit 2 of byte 1: 10 / 8 = 1 with a remainder of 2, and 1 << 2 = 0x04.
    for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(during[i], i == 1 ? 0x04 : 0x00) << i;
    // One call is the test's own above; the other two set the sky's area and put the old state
    // back.
    EXPECT_EQ(engine->renderView.AreaStateCalls(), 3);
    EXPECT_EQ(engine->renderView.AreaBits()[0], 0xFF);
    EXPECT_EQ(engine->renderView.ViewDepth(), 0);
}

TEST_F(SkyAndFogTest, TheSkyboxPassDrawsTheSkysSharedEmittersAndTheMainPassTheOthers) {
    // The manager comes up before the emitters that bind to it, and goes down after them at the
    // end of the test.
    ParticleMgr()->Init(kMaxTotalParticles, &engine->materialSystem);
    EZParticleInit().LevelInitBeforeEntities();
    // The shared emitters drawn since the last call, by index.
    auto drawn = [] {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < kParticleSingletonCount; ++i) {
            CParticleEffectBinding& binding = GetParticleSingleton(i)->GetBinding();
            if (binding.HasFlag(FLAGS_DRAWN)) out.push_back(i);
            // Clears the flag after reading it, so the next call sees only draws made in between.
            binding.SetFlag(FLAGS_DRAWN, false);
        }
        return out;
    };
    // Throws away flags left from creating the emitters.
    drawn();
    player.m_Local.m_skybox3d.area = 10;
    player.m_Local.m_skybox3d.scale = 16;
    ViewSetup setup;
    int32_t clear = 0;
    bool skyVisible = false;
    ASSERT_TRUE(renderer.Draw3dSkybox(setup, clear, skyVisible));
    // The odd indices belong to the sky and the even ones to the main view, so between them the
    // two passes draw every shared emitter once.
    EXPECT_EQ(drawn(), (std::vector<int32_t>{1, 3, 5, 7}));
    renderer.DrawScene(false, skyVisible, setup, clear, VIEW_MAIN, false, 0);
    EXPECT_EQ(drawn(), (std::vector<int32_t>{0, 2, 4, 6}));
    EZParticleInit().LevelShutdownBeforeEntities();
    ParticleMgr()->Term();
}

// The set has 256 bits. Area 254 is byte 31, bit 6, or 0x40. Areas 300 and -5 have no bit, and
// writing one would land outside the array, so the pass runs with an empty set.
TEST_F(SkyAndFogTest, ASkyboxAreaOutsideTheSetLeavesItEmpty) {
    struct Case {
        int32_t area;
        int32_t byte;  // -1: no bit set
        uint8_t bit;
    };
    for (const Case& c : {Case{254, 31, 0x40}, Case{0, 0, 0x01}, Case{300, -1, 0}, Case{-5, -1, 0}}) {
        player.m_Local.m_skybox3d.area = c.area;
        ViewSetup setup;
        int32_t clear = 0;
        bool skyVisible = false;
        EXPECT_TRUE(renderer.Draw3dSkybox(setup, clear, skyVisible)) << c.area;
        const uint8_t* during = engine->renderView.WorldListAreaBits();
        // For the cases with byte -1 no index matches, so all 32 bytes must be zero.
        for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(during[i], i == c.byte ? c.bit : 0) << c.area << " " << i;
    }
    // Back to an area that draws, so the refusal below can only come from the variable.
    player.m_Local.m_skybox3d.area = 254;
    r_3dsky.SetString("0");
    ViewSetup setup;
    int32_t clear = 0;
    bool skyVisible = false;
    EXPECT_FALSE(renderer.Draw3dSkybox(setup, clear, skyVisible));
}

TEST_F(SkyAndFogTest, FogLerps) {
    fogparams_t& fog = player.m_Local.m_fog;
    fog.start = 100.0f;
    fog.end = 1000.0f;
    fog.startLerpTo = 300.0f;
    fog.endLerpTo = 2000.0f;
    struct Case {
        // The moment the lerp ends, not the one it began; the duration counts back from it.
        float lerpTime;
        float duration;
        float start, end;
    };
    // Now is 10 seconds.
    const Case cases[] = {
        {15.0f, 10.0f, 200.0f, 1500.0f},  // half way
        {15.0f, 0.0f, 300.0f, 2000.0f},   // no duration: at the target at once
        {15.0f, -4.0f, 300.0f, 2000.0f},
    };
    for (const Case& c : cases) {
        // In the first row 5 of 10 seconds are left, so half the way is done: 100 + 200 / 2 = 200
        // and 1000 + 1000 / 2 = 1500. A duration of zero or less must not be divided by, and gives
        // the target.
        fog.lerptime = c.lerpTime;
        fog.duration = c.duration;
        EXPECT_FLOAT_EQ(View_FogStart(), c.start) << c.duration;
        EXPECT_FLOAT_EQ(View_FogEnd(), c.end) << c.duration;
    }
    // A finished lerp leaves the fog at its targets.
    fog.lerptime = 5.0f;
    fog.duration = 10.0f;
    EXPECT_FLOAT_EQ(View_FogStart(), 300.0f);
    EXPECT_FLOAT_EQ(View_FogEnd(), 2000.0f);
    EXPECT_FLOAT_EQ(fog.start, 300.0f);
    EXPECT_FLOAT_EQ(fog.end, 2000.0f);
}

TEST_F(SkyAndFogTest, FogColourFromTheOverrideOrThePlayer) {
    fogparams_t& fog = player.m_Local.m_fog;
    fog.colorPrimary = color32{255, 0, 0, 255};
    fog.colorSecondary = color32{0, 0, 255, 255};
    // An end time before now, so no colour lerp is under way.
    fog.lerptime = 0.0f;
    float rgb[3];
    // Blending is still off, so the primary colour comes back unmixed, scaled from 0..255 to 0..1.
    View_FogColor(rgb);
    EXPECT_FLOAT_EQ(rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0.0f);

    // Blended by how far the player looks along the primary direction: at
    // right angles it is half of each.
    fog.blend = true;
    // Straight up, while the player looks level, so the dot product is 0 and the mix is half and
    // half. The length of 4 is there to show that the direction is normalised first.
    fog.dirPrimary = Vector(0.0f, 0.0f, 4.0f);
    View_FogColor(rgb);
    EXPECT_NEAR(rgb[0], 0.5f, 1e-5f);
    EXPECT_NEAR(rgb[2], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(fog.dirPrimary.z, 1.0f);  // normalised in place

    // Blending is still on and would give a red of 0.5, so 1.0 shows that the override comes
    // first.
    fog_override.SetString("1");
    fog_color.SetString("255 0 0");
    View_FogColor(rgb);
    EXPECT_FLOAT_EQ(rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(rgb[1], 0.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0.0f);
}

// ---- The passes' console variables ----------------------------------------------

// Every variable of the world-and-entities passes, as the module registers
// it: once, with its default and flags, wherever in the module it is
// defined.
TEST(ScenePassVariables, EachIsRegisteredOnceWithItsDefaultAndFlags) {
    // The flags are compared exactly, so an additional flag on a variable fails as well.
    const struct {
        const char* name;
        const char* defaultValue;
        int32_t flags;
    } cases[] = {
        {"cl_maxrenderable_dist", "3000", 0x4000},
        {"r_DrawDetailProps", "1", 0x4000},
        {"r_drawopaqueworld", "1", 0x4000},
        {"r_drawtranslucentworld", "1", 0x4000},
        {"r_drawopaquerenderables", "1", 0x4000},
        {"r_drawtranslucentrenderables", "1", 0x4000},
        {"r_drawviewmodel", "1", 0x4000},
        {"r_entityclips", "1", 0},
        {"cl_drawmonitors", "1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConVar* found = nullptr;
        int32_t registrations = 0;
        // Walks the module's own list of registered commands and variables, which needs no engine
        // and therefore no fixture.
        for (ConCommandBase* base = ConCommandBase::ListHead(); base; base = base->GetNext()) {
            // Commands are in the same list. They must be skipped before the cast below, which is
            // valid for variables alone.
            if (base->IsCommandKind() || std::strcmp(base->NameText(), c.name) != 0) continue;
            found = static_cast<const ConVar*>(base);
            // Keeps counting after the first match, as a second definition elsewhere would be a
            // separate entry with the same name.
            ++registrations;
        }
        // The checks below read through this pointer, so a missing variable ends the test here.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(registrations, 1);
        EXPECT_STREQ(found->GetDefault(), c.defaultValue);
        EXPECT_EQ(found->Flags(), c.flags);
    }
}

}  // namespace
