// The area-portal window's distance blend and drawing, the LOD brush's fade
// and the occluder's hand-over to the engine, each received through the
// host's network layer.
#include <gtest/gtest.h>

#include <cmath>

#include "../frame/networld.h"
#include "entities/c_baseplayer.h"
#include "entities/c_mapbrushentities.h"
#include "frame/datachangedqueue.h"
#include "lattice/convar.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

using host::ServerProp;

namespace {

// Places the current view pass at an origin, as a view pass would, and
// leaves the records marked invalid the way the pass's end does.
void PlaceCurrentView(const Vector& origin) {
    View_SetupCurrentView(origin, QAngle(), 0);
    View_SetCurrentViewValid(false);
}

// Only the top bit is set. The literal does not fit a signed 32-bit integer, hence the cast. The
// background test passes this as the draw flags and expects both draws to come back with `sort`
// set.
constexpr int32_t kTranslucentPass = static_cast<int32_t>(0x80000000u);

class MapBrushTest : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // The two brushes share the same extents, so a draw can be told apart only by its model
        // pointer. The studio model stands for an index that is valid but is not a brush.
        m_brush = m_engine->modelInfo.AddBrushSubmodel(Vector(-1, -1, -1), Vector(1, 1, 1));
        m_background = m_engine->modelInfo.AddBrushSubmodel(Vector(-1, -1, -1), Vector(1, 1, 1));
        m_studio = m_engine->modelInfo.AddStudio("models/ant.mdl", Vector(-1, -1, -1), Vector(1, 1, 1));
    }
    // The view origin and the console variable outlive the fixture, so both are put back here; 800
    // is the default that the LOD test relies on.
    void TearDown() override {
        PlaceCurrentView(Vector(0, 0, 0));
        lod_TransitionDist.SetString("800");
        NetWorld::TearDown();
    }

    // Creates the window as entity 60, so a test that wants a second one must release the first.
    // The result may be null, which callers assert on before use.
    C_FuncAreaPortalWindow* Window(int32_t model, float start, float fade, float limit, int32_t background) {
        auto* window = static_cast<C_FuncAreaPortalWindow*>(m_net.CreateEntity(
            "CFuncAreaPortalWindow", 60, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model)}),
             ServerProp::Float("m_flFadeStartDist", start), ServerProp::Float("m_flFadeDist", fade),
             ServerProp::Float("m_flTranslucencyLimit", limit),
             ServerProp::Int("m_iBackgroundModelIndex", background)}));
        // Zero on both counts shows that each property sent above found a receiver of its kind.
        // Without this check a misspelt name would surface later as a puzzling blend value.
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        DataChangedQueue_Deliver();
        // The fade measures to the collision box: a unit cube round the origin.
        if (window) window->SetBoxSize(Vector(-1, -1, -1), Vector(1, 1, 1));
        // Drops whatever was drawn so far, so a test that reads the draw list counts only its own
        // draws. The background test depends on this, as it does not clear the list itself.
        m_engine->renderView.ClearBrushDraws();
        return window;
    }
    // The view this far from the window's box along x.
    static void ViewAt(float distance) { PlaceCurrentView(Vector(distance + 1.0f, 0.0f, 0.0f)); }

    int32_t m_brush = 0, m_background = 0, m_studio = 0;
};

TEST_F(MapBrushTest, AWindowFadesFromItsLimitAtTheStartToOpaqueAtItsFadeDistance) {
    C_FuncAreaPortalWindow* window = Window(m_brush, 100.0f, 200.0f, 0.25f, -1);
    ASSERT_NE(window, nullptr);
    struct Row {
        float distance, blend;
    };
    // Up to 100 the blend stays at the limit. Between the two distances it rises linearly: at 150
    // it is 0.25 + 0.75 * (150 - 100) / (200 - 100) = 0.625. From 200 on it stays at 1.
    const Row rows[] = {{0.0f, 0.25f},  {50.0f, 0.25f}, {100.0f, 0.25f}, {150.0f, 0.625f},
                        {200.0f, 1.0f}, {250.0f, 1.0f}, {5000.0f, 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        ViewAt(row.distance);
        EXPECT_FLOAT_EQ(window->DistanceFade(), row.blend);
        m_engine->renderView.ClearBrushDraws();
        EXPECT_EQ(window->DrawModel(0), 1);
        ASSERT_EQ(m_engine->renderView.BrushDraws().size(), 1u);
        EXPECT_FLOAT_EQ(m_engine->renderView.BrushDraws()[0].blend, row.blend);
        EXPECT_EQ(m_engine->renderView.BrushDraws()[0].model, m_engine->modelInfo.GetModel(m_brush));
    }
    // The last row left the view at 5000, where the blend is 1, and the window must still count as
    // see-through there.
    EXPECT_TRUE(window->IsSeeThrough());
    window->UpdateFxBlend();
    EXPECT_EQ(window->m_FxBlend, 255);
    EXPECT_FALSE(window->AcceptsProjectedTextures(0xFFFFFFFFu));
}

TEST_F(MapBrushTest, AZoomedLocalPlayerSeesTheWindowAsNearer) {
    C_FuncAreaPortalWindow* window = Window(m_brush, 100.0f, 200.0f, 0.25f, -1);
    ASSERT_NE(window, nullptr);
    m_engine->engineClient.SetLocalPlayerIndex(1);
    ASSERT_NE(m_net.CreateEntity("CBasePlayer", 1, 1, {}), nullptr);
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    ASSERT_NE(local, nullptr);
    // The field of view scales the distance: 300 * 45 / 90 = 150, which is halfway between 100 and
    // 200 and so gives 0.625 instead of 1.
    local->m_Local.m_iDefaultFOV = 90;
    local->m_Local.m_iFOV = 45;
    ViewAt(300.0f);
    EXPECT_FLOAT_EQ(window->DistanceFade(), 0.625f);  // seen from 150
    // The local player is static state, so it is cleared here and not carried into the next test.
    C_BasePlayer::SetLocalPlayer(nullptr);
}

TEST_F(MapBrushTest, AFadeThatEndsWhereItStartsIsAStepWithAFiniteBlend) {
    struct Row {
        float start, fade, distance, blend;
    };
    // With equal distances the linear formula would divide by zero, and at exactly 100 it would be
    // 0 / 0. The expected result is a jump at the start distance. A fade distance of 20 lies
    // before the start of 100, yet a view at 50 still gets the limit.
    const Row rows[] = {
        {100.0f, 100.0f, 50.0f, 0.4f}, {100.0f, 100.0f, 100.0f, 1.0f}, {100.0f, 100.0f, 150.0f, 1.0f},
        {100.0f, 20.0f, 50.0f, 0.4f},  {100.0f, 20.0f, 150.0f, 1.0f},  {0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << " " << row.fade << " " << row.distance);
        C_FuncAreaPortalWindow* window = Window(m_brush, row.start, row.fade, 0.4f, -1);
        ASSERT_NE(window, nullptr);
        ViewAt(row.distance);
        const float blend = window->DistanceFade();
        EXPECT_TRUE(std::isfinite(blend));
        EXPECT_FLOAT_EQ(blend, row.blend);
        // Frees index 60, which the next row's window takes again.
        ASSERT_TRUE(m_net.ReleaseEntity(60));
    }
}

TEST_F(MapBrushTest, AValidBackgroundIsDrawnOpaqueAfterTheWindow) {
    struct Row {
        const char* name;
        int32_t background;
        bool drawn;
    };
    const Row rows[] = {
        {"none", -1, false},
        {"brush", 0, true},  // replaced by the background brush's index below
        {"studio", 0, false},
        {"unknown", 999, false},
    };
    // Each row is copied because the model indices are known only at run time and the table is
    // constant.
    for (Row row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) == "brush") row.background = m_background;
        if (std::string(row.name) == "studio") row.background = m_studio;
        C_FuncAreaPortalWindow* window = Window(m_brush, 100.0f, 200.0f, 0.5f, row.background);
        ASSERT_NE(window, nullptr);
        ViewAt(10.0f);
        EXPECT_EQ(window->DrawModel(kTranslucentPass), 1);
        const auto& draws = m_engine->renderView.BrushDraws();
        // The view at 10 is nearer than the start distance, so the window draws at its limit of
        // 0.5. A missing, unknown or studio background adds no second draw.
        ASSERT_EQ(draws.size(), row.drawn ? 2u : 1u);
        EXPECT_FLOAT_EQ(draws[0].blend, 0.5f);
        EXPECT_TRUE(draws[0].sort);
        if (row.drawn) {
            EXPECT_EQ(draws[1].model, m_engine->modelInfo.GetModel(m_background));
            // The background ignores the window's blend of 0.5 and is drawn fully opaque, at the
            // same origin.
            EXPECT_FLOAT_EQ(draws[1].blend, 1.0f);
            EXPECT_TRUE(draws[1].sort);
            EXPECT_EQ(draws[1].origin, draws[0].origin);
        }
        ASSERT_TRUE(m_net.ReleaseEntity(60));
    }
}

TEST_F(MapBrushTest, AWindowWithoutABrushDrawsNothing) {
    // The background is a valid brush here, so an empty draw list shows that it is not drawn on
    // its own when the window's own model is unsuitable.
    C_FuncAreaPortalWindow* studio = Window(m_studio, 100.0f, 200.0f, 0.5f, m_background);
    ASSERT_NE(studio, nullptr);
    EXPECT_EQ(studio->DrawModel(0), 0);
    EXPECT_TRUE(m_engine->renderView.BrushDraws().empty());
    ASSERT_TRUE(m_net.ReleaseEntity(60));

    C_FuncAreaPortalWindow* none = Window(0, 100.0f, 200.0f, 0.5f, m_background);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->DrawModel(0), 0);
    none->m_bDrawReady = 0;
    EXPECT_EQ(none->DrawModel(0), 0);
    EXPECT_TRUE(m_engine->renderView.BrushDraws().empty());
}

TEST_F(MapBrushTest, ALodBrushIsOpaqueNearAndGoneAfterTheTransition) {
    // The rows below are worked out from a transition of 800: the fade starts at 1000 and ends at
    // 1000 + 800 = 1800.
    EXPECT_STREQ(lod_TransitionDist.GetDefault(), "800");
    auto* lod = static_cast<C_Func_LOD*>(
        m_net.CreateEntity("CFunc_LOD", 61, 1,
                           {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", m_brush)}),
                            ServerProp::Float("m_fDisappearDist", 1000.0f)}));
    ASSERT_NE(lod, nullptr);
    DataChangedQueue_Deliver();
    struct Row {
        float distance;
        int32_t alpha;  // -1: strictly between
    };
    const Row rows[] = {{0.0f, 255},   {999.0f, 255}, {1000.0f, 255},
                        {1400.0f, -1}, {1800.0f, 0},  {9000.0f, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        // The view is placed directly, without the extra unit that ViewAt adds for the window's
        // box.
        PlaceCurrentView(Vector(row.distance, 0.0f, 0.0f));
        const int32_t alpha = lod->GetAlphaOverride();
        if (row.alpha >= 0) {
            EXPECT_EQ(alpha, row.alpha);
        } else {
            EXPECT_GT(alpha, 0);
            EXPECT_LT(alpha, 255);
        }
    }
    // The transition follows the console variable.
    lod_TransitionDist.SetString("100");
    // With a transition of 100 the brush is gone at 1000 + 100. Under the former 800 it would
    // still be about seven eighths opaque here.
    PlaceCurrentView(Vector(1100.0f, 0.0f, 0.0f));
    EXPECT_EQ(lod->GetAlphaOverride(), 0);

    // A new LOD brush disappears at 5000 until the server says otherwise.
    auto* fresh = static_cast<C_Func_LOD*>(m_net.CreateEntity("CFunc_LOD", 62, 1, {}));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->m_fDisappearDist, 5000.0f);
}

TEST_F(MapBrushTest, AnOccluderResendsItsStateOnEveryUpdateAndNeverDraws) {
    auto& log = m_engine->engineClient.occluders;
    // Forgets earlier calls so that the count of four below covers this occluder alone.
    log.Forget();
    auto* occluder = static_cast<C_FuncOccluder*>(m_net.CreateEntity(
        "CFuncOccluder", 63, 1, {ServerProp::Int("m_bActive", 1), ServerProp::Int("m_nOccluderIndex", 7)}));
    ASSERT_NE(occluder, nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    DataChangedQueue_Deliver();
    // Unchanged, then switched off, then unchanged again.
    ASSERT_TRUE(m_net.UpdateEntity(63, {}));
    DataChangedQueue_Deliver();
    ASSERT_TRUE(m_net.UpdateEntity(63, {ServerProp::Int("m_bActive", 0)}));
    DataChangedQueue_Deliver();
    ASSERT_TRUE(m_net.UpdateEntity(63, {ServerProp::Int("m_bActive", 0)}));
    DataChangedQueue_Deliver();

    const auto& switches = log.Switches();
    ASSERT_EQ(switches.size(), 4u);
    // In order: creation, the empty update, the switch to off, and the repeated off. Index 7 was
    // sent only at creation and must hold for the later calls.
    const bool expected[] = {true, true, false, false};
    for (size_t i = 0; i < switches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(switches[i].occluderIndex, 7);
        EXPECT_EQ(switches[i].active, expected[i]);
    }
    EXPECT_FALSE(occluder->WantsToDraw());
    EXPECT_EQ(occluder->DrawModel(0), 0);
}

}  // namespace
