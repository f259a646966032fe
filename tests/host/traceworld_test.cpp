// The host's trace world over entity boxes, the tool framework's recorder
// and the recording render fakes the entity code draws through.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/collideable.h"
#include "entities/ihandleentity.h"
#include "host/fakeengine.h"
#include "host/traceworld.h"
#include "lattice/keyvalues.h"
#include "math/matrix.h"

namespace {

class Owner final : public IHandleEntity {
public:
    void SetOwnHandle(const EHandle& handle) override { m_handle = handle; }
    const EHandle& GetOwnHandle() const override { return m_handle; }

private:
    EHandle m_handle;
};

// A collision box placed by hand; only the placement and solidity are read.
class Box final : public ICollideable {
public:
    Box(const Vector& origin, const Vector& mins, const Vector& maxs)
        : origin(origin), mins(mins), maxs(maxs) {
        transform[0][0] = transform[1][1] = transform[2][2] = 1.0f;
        transform[0][3] = origin.x;
        transform[1][3] = origin.y;
        transform[2][3] = origin.z;
    }
    // Turns the box 90 degrees about z: its x axis points along world y.
    void TurnQuarter() {
        angles = QAngle(0.0f, 90.0f, 0.0f);
        transform[0][0] = 0.0f;
        transform[1][0] = 1.0f;
        transform[0][1] = -1.0f;
        transform[1][1] = 0.0f;
    }

    IHandleEntity* GetOwnerHandle() override { return &owner; }
    const Vector& GetBoxMins() const override { return mins; }
    const Vector& GetBoxMaxs() const override { return maxs; }
    void GetWorldTriggerBox(Vector*, Vector*) override {}
    bool TestRayCollision(const RaySweep&, uint32_t, TraceResult&) override { return false; }
    bool TestRayHitboxes(const RaySweep&, uint32_t, TraceResult&) override { return false; }
    int32_t GetCollisionModelSlot() override { return -1; }
    const model_t* GetCollisionModel() override { return nullptr; }
    const Vector& GetCollisionOrigin() override { return origin; }
    const QAngle& GetCollisionAngles() override { return angles; }
    const Matrix3x4& GetCollisionTransform() override { return transform; }
    int32_t GetSolidKind() const override { return solidKind; }
    int32_t GetSolidBits() const override { return solidBits; }
    IClientUnknown* GetOwnerUnknown() override { return nullptr; }
    int32_t GetCollisionClass() override { return 0; }
    void GetWorldSurroundingBox(Vector*, Vector*) override {}
    bool CanTouchTriggers() const override { return false; }
    const Matrix3x4* GetRootParentTransform() override { return nullptr; }
    const char* GetTypeName() override { return "Box"; }
    void NoteFieldChanged(void*) override {}
    void NoteStateChanged() override {}
    datadesc_t* GetPredictionFields() override { return nullptr; }

    Owner owner;
    Vector origin;
    Vector mins;
    Vector maxs;
    QAngle angles;
    Matrix3x4 transform;
    int32_t solidKind = 2;  // a box
    int32_t solidBits = 0;
};

class SkipOne final : public ITraceFilter {
public:
    bool ShouldHitEntity(IHandleEntity* entity, int32_t contentsMask) override {
        asked.push_back(entity);
        lastMask = contentsMask;
        return entity != skip;
    }
    TraceType_t GetTraceType() const override { return type; }

    IHandleEntity* skip = nullptr;
    TraceType_t type = TRACE_EVERYTHING;
    std::vector<IHandleEntity*> asked;
    int32_t lastMask = 0;
};

constexpr uint32_t kPickMask = 0x0200400B;

// Two boxes on the x axis, 16 units across, at x = 20 and x = 50.
class TraceWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.AddCollideable(&near);
        world.AddCollideable(&far);
    }
    TraceResult Line(const Vector& from, const Vector& to, ITraceFilter* filter = nullptr,
                     uint32_t mask = kPickMask) {
        RaySweep ray;
        ray.Init(from, to);
        TraceResult trace;
        world.TraceRay(ray, mask, filter, &trace);
        return trace;
    }

    host::TraceWorld world;
    Box near{Vector(20, 0, 0), Vector(-8, -8, -8), Vector(8, 8, 8)};
    Box far{Vector(50, 0, 0), Vector(-8, -8, -8), Vector(8, 8, 8)};
};

TEST_F(TraceWorldTest, LineHitsTheNearestBoxOnItsFacingSide) {
    struct Case {
        const char* what;
        Vector from, to;
        IHandleEntity* entity;
        float fraction;
        Vector normal;
        Vector end;
    };
    const Case cases[] = {
        {"from -x", Vector(-100, 0, 0), Vector(100, 0, 0), &near.owner, 112.0f / 200.0f, Vector(-1, 0, 0),
         Vector(12, 0, 0)},
        {"from +x", Vector(100, 0, 0), Vector(-100, 0, 0), &far.owner, 42.0f / 200.0f, Vector(1, 0, 0),
         Vector(58, 0, 0)},
        {"from above", Vector(20, 0, 100), Vector(20, 0, -100), &near.owner, 92.0f / 200.0f, Vector(0, 0, 1),
         Vector(20, 0, 8)},
        {"slanted", Vector(0, -20, 0), Vector(20, 20, 0), &near.owner, 24.0f / 40.0f, Vector(-1, 0, 0),
         Vector(12, 4, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TraceResult trace = Line(c.from, c.to);
        EXPECT_EQ(trace.entity, c.entity);
        EXPECT_FLOAT_EQ(trace.fraction, c.fraction);
        EXPECT_EQ(trace.planeNormal, c.normal);
        EXPECT_NEAR(trace.endpos.x, c.end.x, 1e-4f);
        EXPECT_NEAR(trace.endpos.y, c.end.y, 1e-4f);
        EXPECT_NEAR(trace.endpos.z, c.end.z, 1e-4f);
        EXPECT_EQ(trace.startpos, c.from);
        EXPECT_EQ(trace.contents, host::TraceWorld::kEntityContents);
        EXPECT_FALSE(trace.startsolid);
        EXPECT_FALSE(trace.allsolid);
        EXPECT_TRUE(trace.HitSomething());
    }
    // The plane record of the first case: the x = 12 face, looking down -x.
    const TraceResult trace = Line(Vector(-100, 0, 0), Vector(100, 0, 0));
    EXPECT_FLOAT_EQ(trace.planeDist, -12.0f);
    EXPECT_EQ(trace.planeType, 0);
    EXPECT_EQ(trace.planeSignBits, 1);
}

TEST_F(TraceWorldTest, LinePassingByOrStoppingShortMisses) {
    const std::pair<Vector, Vector> misses[] = {
        {Vector(-100, 9, 0), Vector(100, 9, 0)},      // beside both boxes
        {Vector(-100, 0, 0), Vector(11.9f, 0, 0)},    // ends before the near face
        {Vector(-100, -50, 0), Vector(100, 50, 40)},  // crosses above
        {Vector(0, 0, 0), Vector(0, 0, 0)},           // no length, outside
    };
    for (const auto& [from, to] : misses) {
        const TraceResult trace = Line(from, to);
        EXPECT_EQ(trace.fraction, 1.0f);
        EXPECT_EQ(trace.entity, nullptr);
        EXPECT_FALSE(trace.HitSomething());
        // start + delta: the end the caller asked for, to float rounding.
        EXPECT_NEAR(trace.endpos.x, to.x, 1e-4f);
        EXPECT_NEAR(trace.endpos.y, to.y, 1e-4f);
        EXPECT_NEAR(trace.endpos.z, to.z, 1e-4f);
    }
}

TEST_F(TraceWorldTest, FilterMaskAndSolidityDecideWhatCounts) {
    SkipOne filter;
    filter.skip = &near.owner;
    TraceResult trace = Line(Vector(-100, 0, 0), Vector(100, 0, 0), &filter);
    EXPECT_EQ(trace.entity, &far.owner);
    EXPECT_FLOAT_EQ(trace.fraction, 142.0f / 200.0f);
    EXPECT_EQ(filter.lastMask, static_cast<int32_t>(kPickMask));
    EXPECT_EQ(filter.asked.size(), 2u);

    filter.skip = nullptr;
    filter.type = TRACE_WORLD_ONLY;
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0), &filter).entity, nullptr);

    // A mask without the solid bit passes every entity box.
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0), nullptr, 0x4000).entity, nullptr);

    // No solid kind, or the not-solid bit: traced through.
    near.solidKind = 0;
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0)).entity, &far.owner);
    near.solidKind = 2;
    near.solidBits = 4;
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0)).entity, &far.owner);
    near.solidBits = 0;

    world.RemoveCollideable(&near);
    EXPECT_EQ(Line(Vector(-100, 0, 0), Vector(100, 0, 0)).entity, &far.owner);
}

TEST_F(TraceWorldTest, StartingInsideIsStartSolidAndAllSolidWhenItStaysIn) {
    TraceResult trace = Line(Vector(20, 0, 0), Vector(100, 0, 0));
    EXPECT_TRUE(trace.startsolid);
    EXPECT_FALSE(trace.allsolid);
    EXPECT_EQ(trace.fraction, 0.0f);
    EXPECT_EQ(trace.entity, &near.owner);
    EXPECT_FLOAT_EQ(trace.fractionleftsolid, 8.0f / 80.0f);
    EXPECT_EQ(trace.endpos, Vector(20, 0, 0));

    trace = Line(Vector(18, 0, 0), Vector(22, 1, 1));
    EXPECT_TRUE(trace.startsolid);
    EXPECT_TRUE(trace.allsolid);
    EXPECT_EQ(trace.fraction, 0.0f);

    // A start inside a far box beats a nearer face of another.
    trace = Line(Vector(50, 0, 0), Vector(-100, 0, 0));
    EXPECT_TRUE(trace.startsolid);
    EXPECT_EQ(trace.entity, &far.owner);
}

TEST_F(TraceWorldTest, TurnedBoxesAndSweptBoxes) {
    // Long along its own x: turned, it blocks y = 5 where the plain box does not.
    Box bar(Vector(0, 0, 0), Vector(-10, -1, -1), Vector(10, 1, 1));
    host::TraceWorld solo;
    solo.AddCollideable(&bar);
    RaySweep ray;
    ray.Init(Vector(-100, 5, 0), Vector(100, 5, 0));
    TraceResult trace;
    solo.TraceRay(ray, kPickMask, nullptr, &trace);
    EXPECT_FALSE(trace.HitSomething());

    bar.TurnQuarter();
    solo.TraceRay(ray, kPickMask, nullptr, &trace);
    EXPECT_EQ(trace.entity, &bar.owner);
    EXPECT_FLOAT_EQ(trace.fraction, 99.0f / 200.0f);
    EXPECT_NEAR(trace.planeNormal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(trace.planeNormal.y, 0.0f, 1e-6f);

    // A box 4 across meets the near face 2 units early; the end position is
    // where the traced-from point (its centre) stops.
    ray.InitBox(Vector(-100, 0, 0), Vector(100, 0, 0), Vector(-2, -2, -2), Vector(2, 2, 2));
    world.TraceRay(ray, kPickMask, nullptr, &trace);
    EXPECT_EQ(trace.entity, &near.owner);
    EXPECT_FLOAT_EQ(trace.fraction, 110.0f / 200.0f);
    EXPECT_EQ(trace.endpos, Vector(10, 0, 0));
    // ...and it clips a box a line would pass beside.
    ray.InitBox(Vector(-100, 9, 0), Vector(100, 9, 0), Vector(-2, -2, -2), Vector(2, 2, 2));
    world.TraceRay(ray, kPickMask, nullptr, &trace);
    EXPECT_EQ(trace.entity, &near.owner);
    EXPECT_EQ(world.Traces(), 2);
}

// ---- The tool framework's recorder -------------------------------------------

TEST(ToolFrameworkFake, RecordsEachPostedTreeWithItsFrameAndHandle) {
    host::FakeEngine engine;
    void* bound = nullptr;
    engine.app.Get(VCLIENTENGINETOOLS_INTERFACE_VERSION, &bound, nullptr);
    ASSERT_EQ(bound, static_cast<IClientEngineTools*>(&engine.tools));
    IClientEngineTools* tools = &engine.tools;

    engine.tools.SetMessageReader([](KeyValues* message) {
        return std::string(message->NameText()) + " " + std::to_string(message->IntAt("index"));
    });
    EXPECT_FALSE(engine.tools.IsRecording());
    engine.tools.SetRecording(true);
    EXPECT_TRUE(engine.tools.IsRecording());

    engine.globals.framecount = 7;
    for (int index = 1; index <= 2; ++index) {
        KeyValues* state = new KeyValues("entity_state");
        state->StoreIntAt("index", index);
        tools->PostToolMessage(10 + index, state);
        state->Destroy();
    }
    engine.globals.framecount = 8;
    tools->PostToolMessage(11, nullptr);

    const auto& posts = engine.tools.Posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].text, "entity_state 1");
    EXPECT_EQ(posts[1].text, "entity_state 2");
    EXPECT_EQ(posts[1].toolHandle, 12);
    EXPECT_EQ(posts[1].frame, 7);
    EXPECT_FALSE(posts[2].hadMessage);
    EXPECT_EQ(posts[2].text, "");
    EXPECT_EQ(engine.tools.PostsInFrame(7), 2);
    EXPECT_EQ(engine.tools.PostsInFrame(8), 1);

    tools->PreRenderAllTools();
    tools->LevelInitPostEntityAllTools();
    EXPECT_EQ(engine.tools.PreRenders(), 1);
    EXPECT_EQ(engine.tools.LevelEvents(1), 1);
    EXPECT_EQ(engine.tools.LevelEvents(0), 0);
    EXPECT_FALSE(tools->IsThirdPersonCamera());
}

// ---- Recording render fakes ----------------------------------------------------

TEST(RenderFakes, BoundUnderTheirNamesAndRecordWhatEntitiesAsk) {
    host::FakeEngine engine;
    struct Binding {
        const char* name;
        void* object;
    };
    const Binding bindings[] = {
        {VENGINE_EFFECTS_INTERFACE_VERSION, static_cast<IVEngineEffects*>(&engine.engineEffects)},
        {ENGINE_TRACE_CLIENT_INTERFACE_VERSION, static_cast<IEngineTrace*>(&engine.trace)},
        {VDEBUG_OVERLAY_INTERFACE_VERSION, static_cast<IVDebugOverlay*>(&engine.debugOverlay)},
        {VENGINE_RENDERVIEW_INTERFACE_VERSION, static_cast<IVRenderView*>(&engine.renderView)},
        {VMODELINFO_CLIENT_INTERFACE_VERSION, static_cast<IVModelInfoClient*>(&engine.modelInfo)},
    };
    for (const Binding& b : bindings) {
        void* bound = nullptr;
        engine.app.Get(b.name, &bound, nullptr);
        EXPECT_EQ(bound, b.object) << b.name;
    }

    // Dynamic lights: one per key, cleared when asked again, none past the pool.
    IVEngineEffects* effects = &engine.engineEffects;
    dlight_t* light = effects->CL_AllocDlight(5);
    ASSERT_NE(light, nullptr);
    light->radius = 400.0f;
    light->r = 250;
    dlight_t* again = effects->CL_AllocDlight(5);
    EXPECT_EQ(again, light);
    EXPECT_EQ(again->radius, 0.0f);
    EXPECT_EQ(again->key, 5);
    again->radius = 210.0f;
    EXPECT_NE(effects->CL_AllocDlight(6), light);
    EXPECT_EQ(engine.engineEffects.Find(5)->radius, 210.0f);
    EXPECT_EQ(engine.engineEffects.Allocations(), (std::vector<int32_t>{5, 5, 6}));
    for (int32_t key = 7; engine.engineEffects.LiveLights() < host::FakeEngineEffects::kMaxDlights; ++key) {
        ASSERT_NE(effects->CL_AllocDlight(key), nullptr);
    }
    EXPECT_EQ(effects->CL_AllocDlight(1000), nullptr);
    EXPECT_NE(effects->CL_AllocDlight(6), nullptr);

    // Debug boxes and brush draws come back as given.
    IVDebugOverlay* overlay = &engine.debugOverlay;
    overlay->AddBoxOverlay(Vector(1, 2, 3), Vector(-1, -1, -1), Vector(1, 1, 1), QAngle(0, 90, 0), 190, 190,
                           0, 255, 0.01f);
    ASSERT_EQ(engine.debugOverlay.Boxes().size(), 1u);
    const host::FakeDebugOverlay::Box& box = engine.debugOverlay.Boxes()[0];
    EXPECT_EQ(box.origin, Vector(1, 2, 3));
    EXPECT_EQ(box.maxs, Vector(1, 1, 1));
    EXPECT_EQ(box.orientation, QAngle(0, 90, 0));
    EXPECT_EQ(box.r + box.g + box.b + box.a, 190 + 190 + 0 + 255);
    EXPECT_EQ(box.duration, 0.01f);

    const int32_t brush = engine.modelInfo.AddBrushSubmodel(Vector(-4, -4, -4), Vector(4, 4, 4));
    model_t* model = engine.modelInfo.Edit(brush);
    ASSERT_NE(model, nullptr);
    IVRenderView* view = &engine.renderView;
    view->DrawBrushModel(nullptr, model, Vector(5, 6, 7), QAngle(1, 2, 3), true);
    ASSERT_EQ(engine.renderView.BrushDraws().size(), 1u);
    EXPECT_EQ(engine.renderView.BrushDraws()[0].model, model);
    EXPECT_EQ(engine.renderView.BrushDraws()[0].origin, Vector(5, 6, 7));
    EXPECT_EQ(engine.renderView.BrushDraws()[0].angles, QAngle(1, 2, 3));
    EXPECT_TRUE(engine.renderView.BrushDraws()[0].sort);

    // Translucency answers are per model; a recompute is counted on its model.
    IVModelInfoClient* info = &engine.modelInfo;
    const int32_t studio = engine.modelInfo.AddStudio("models/ant.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
    engine.modelInfo.Edit(studio)->translucent = true;
    engine.modelInfo.Edit(brush)->materialProxy = true;
    EXPECT_TRUE(info->IsTranslucent(info->GetModel(studio)));
    EXPECT_FALSE(info->IsTranslucent(info->GetModel(brush)));
    EXPECT_TRUE(info->ModelHasMaterialProxy(info->GetModel(brush)));
    EXPECT_FALSE(info->ModelHasMaterialProxy(info->GetModel(studio)));
    EXPECT_FALSE(info->IsTranslucent(nullptr));
    info->RecomputeTranslucency(info->GetModel(studio));
    info->RecomputeTranslucency(nullptr);
    EXPECT_EQ(info->GetModel(studio)->translucencyRecomputes, 1);
    EXPECT_EQ(info->GetModel(brush)->translucencyRecomputes, 0);
    EXPECT_EQ(engine.modelInfo.Edit(engine.modelInfo.Count()), nullptr);
}

}  // namespace
