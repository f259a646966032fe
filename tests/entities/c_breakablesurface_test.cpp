// The breakable pane as the server breaks it: the panel pass and the edges
// it builds (kinds, styles kept and grouped), the grid clamp, the restore
// pass, the crack material choice, drawing through the engine's surface
// callback and the proxy that shows each batch's texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../frame/networld.h"
#include "engine/materialproxy.h"
#include "entities/c_breakablesurface.h"
#include "frame/datachangedqueue.h"
#include "frame/interface.h"
#include "lattice/libconnect.h"
#include "support/testsupport.h"

using host::ServerProp;

namespace {

constexpr int32_t kSurfaceIndex = 70;
using Edge = C_BreakableSurface::EdgeNode;

// (x, y, side, kind, style) for readable comparisons.
using EdgeKey = std::tuple<int, int, int, int, int>;

std::vector<EdgeKey> EdgesOf(const C_BreakableSurface& surface) {
    std::vector<EdgeKey> out;
    const auto& list = surface.Edges();
    for (uint16_t i = list.Head(); i != C_BreakableSurface::EdgeList::InvalidIndex(); i = list.Next(i))
        out.emplace_back(list[i].x, list[i].y, list[i].side, list[i].kind, list[i].style);
    return out;
}

// Whole panels are 1; `broken` lists (x, y) pairs of a grid `wide` across.
ServerProp Panels(int32_t wide, std::vector<std::pair<int32_t, int32_t>> broken, uint8_t fill = 1) {
    std::vector<ServerProp> elements;
    for (int32_t i = 0; i < C_BreakableSurface::kPanelBytes; ++i) {
        int32_t value = fill;
        for (const auto& b : broken)
            if (b.second * wide + b.first == i) value = 0;
        elements.push_back(ServerProp::Int("m_RawPanelBitVec[ 0 ]", value));
    }
    return ServerProp::Array("m_RawPanelBitVec", elements);
}

class BreakableSurfaceTest : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        materials = &m_engine->materialSystem;
        auto& ms = m_engine->materialSystem;
        m_surfaceMaterial = ms.AddMaterial("glass/pane");
        Textured(m_surfaceMaterial, "glass/pane_tex");
        Textured(ms.AddMaterial("models/brokenglass/glassbroken_solid"), "tex/solid");
        for (const char* prefix : {"models/brokenglass/glassbroken_", "models/brokentile/tilebroken_"})
            for (const char* number : {"01", "02", "03"})
                for (char letter : {'a', 'b', 'c', 'd'}) {
                    const std::string name = std::string(prefix) + number + letter;
                    Textured(ms.AddMaterial(name), "tex/" + name);
                }
        ms.AddMaterial("debug/debugempty");
        // A single-surface brush, panels 10 across and 20 high, facing +x.
        m_brush =
            m_engine->modelInfo.AddBrushWithSurfaces(Vector(0, 0, 0), Vector(1, 40, 80), {m_surfaceMaterial});
    }
    void TearDown() override {
        m_engine->materialSystem.SetBindHook(nullptr);
        NetWorld::TearDown();
        materials = nullptr;
    }

    void Textured(host::FakeMaterial* material, const std::string& texture) {
        material->AddVar("$basetexture")->SetTextureValue(m_engine->materialSystem.AddTexture(texture));
    }
    ITexture* Texture(const std::string& name) {
        return m_engine->materialSystem.FindTexture(name.c_str(), "", false);
    }

    C_BreakableSurface* Send(int32_t wide, int32_t high, std::vector<std::pair<int32_t, int32_t>> broken,
                             int32_t type = 0, int32_t model = -1) {
        auto* surface = static_cast<C_BreakableSurface*>(m_net.CreateEntity(
            "CBreakableSurface", kSurfaceIndex, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model < 0 ? m_brush : model)}),
             ServerProp::Int("m_nNumWide", wide), ServerProp::Int("m_nNumHigh", high),
             ServerProp::Float("m_flPanelWidth", 10.0f), ServerProp::Float("m_flPanelHeight", 20.0f),
             ServerProp::Vec("m_vNormal", 1.0f, 0.0f, 0.0f), ServerProp::Vec("m_vCorner", 0.0f, 0.0f, 0.0f),
             ServerProp::Int("m_bIsBroken", broken.empty() ? 0 : 1), ServerProp::Int("m_nSurfaceType", type),
             Panels(wide, broken)}));
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        DataChangedQueue_Deliver();
        return surface;
    }
    void Break(int32_t wide, std::vector<std::pair<int32_t, int32_t>> broken) {
        ASSERT_TRUE(
            m_net.UpdateEntity(kSurfaceIndex, {ServerProp::Int("m_bIsBroken", 1), Panels(wide, broken)}));
        DataChangedQueue_Deliver();
    }

    host::FakeMaterial* m_surfaceMaterial = nullptr;
    int32_t m_brush = 0;
};

TEST_F(BreakableSurfaceTest, AWholePaneBuildsNoEdgesAndLeavesTheDrawingToTheEngine) {
    C_BreakableSurface* pane = Send(4, 4, {});
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(EdgesOf(*pane).empty());
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(pane->PanelState(x, y), C_BreakableSurface::kPanelWhole);
    EXPECT_FALSE(pane->IsSeeThrough());

    m_engine->renderView.ClearBrushDraws();
    m_engine->materialSystem.Mesh().ClearDraws();
    EXPECT_EQ(pane->DrawModel(0), 0);
    EXPECT_EQ(m_engine->renderView.RendererInstalls(), 0);
    ASSERT_EQ(m_engine->renderView.BrushDraws().size(), 1u);
    EXPECT_EQ(m_engine->renderView.BrushDraws()[0].rendererSurfaces, 0);
    EXPECT_EQ(m_engine->materialSystem.Mesh().DrawCount(), 0);
    // Materials: the pane's own as the crack material, referenced.
    EXPECT_EQ(pane->CrackMaterial(), m_surfaceMaterial);
    EXPECT_GT(m_surfaceMaterial->References(), 0);
}

TEST_F(BreakableSurfaceTest, OneBrokenInteriorPanelGetsFourPlainEdgesInItsQueuedStyles) {
    ASSERT_NE(Send(4, 4, {}), nullptr);
    // Styles for top, bottom, left and right, in the order they are set.
    for (int32_t style : {2, 0, 1, 2}) m_engine->random.QueueInt(style);
    Break(4, {{1, 2}});
    auto* pane = static_cast<C_BreakableSurface*>(ClientEntityList().BaseEntityAtIndex(kSurfaceIndex));
    std::vector<EdgeKey> edges = EdgesOf(*pane);
    std::sort(edges.begin(), edges.end());
    const std::vector<EdgeKey> want = {
        {1, 2, C_BreakableSurface::SIDE_BOTTOM, 0, 0},
        {1, 2, C_BreakableSurface::SIDE_RIGHT, 0, 2},
        {1, 2, C_BreakableSurface::SIDE_TOP, 0, 2},
        {1, 2, C_BreakableSurface::SIDE_LEFT, 0, 1},
    };
    EXPECT_EQ(edges, want);
    EXPECT_FALSE(pane->IsPanelWhole(1, 2));
    // The last style set sits in the state, the recompute bit is gone.
    EXPECT_EQ(pane->PanelState(1, 2), 2 << C_BreakableSurface::kStyleShift);
    EXPECT_TRUE(pane->IsSeeThrough());
    // Equal (kind, style) nodes sit together: the two style-2 edges are adjacent.
    const std::vector<EdgeKey> order = EdgesOf(*pane);
    int32_t runs = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (i == 0 || std::get<4>(order[i]) != std::get<4>(order[i - 1])) ++runs;
    EXPECT_EQ(runs, 3);
}

TEST_F(BreakableSurfaceTest, EdgeKindsFollowWhichNeighboursStand) {
    struct Row {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> broken;
        std::vector<EdgeKey> edges;  // style left out (0)
    };
    using S = C_BreakableSurface::Side;
    const Row rows[] = {
        // Border panels: the frame counts as whole, so they keep the edges
        // that face it.
        {"corner",
         {{0, 0}},
         {{0, 0, S::SIDE_BOTTOM, 0, 0},
          {0, 0, S::SIDE_RIGHT, 0, 0},
          {0, 0, S::SIDE_TOP, 0, 0},
          {0, 0, S::SIDE_LEFT, 0, 0}}},
        // Two side by side: no edge between them; the shared end of their
        // top and bottom edges meets a standing diagonal.
        {"pair",
         {{0, 0}, {1, 0}},
         {{0, 0, S::SIDE_BOTTOM, 2, 0},
          {0, 0, S::SIDE_TOP, 3, 0},
          {0, 0, S::SIDE_LEFT, 0, 0},
          {1, 0, S::SIDE_BOTTOM, 3, 0},
          {1, 0, S::SIDE_RIGHT, 0, 0},
          {1, 0, S::SIDE_TOP, 2, 0}}},
        // One above the other in the middle of the pane.
        {"column",
         {{1, 1}, {1, 2}},
         {{1, 1, S::SIDE_BOTTOM, 0, 0},
          {1, 1, S::SIDE_RIGHT, 2, 0},
          {1, 1, S::SIDE_LEFT, 3, 0},
          {1, 2, S::SIDE_RIGHT, 3, 0},
          {1, 2, S::SIDE_TOP, 0, 0},
          {1, 2, S::SIDE_LEFT, 2, 0}}},
        // Panels that touch only at a corner keep four plain edges each.
        {"diagonal",
         {{0, 1}, {1, 0}},
         {{0, 1, S::SIDE_BOTTOM, 0, 0},
          {0, 1, S::SIDE_RIGHT, 0, 0},
          {0, 1, S::SIDE_TOP, 0, 0},
          {0, 1, S::SIDE_LEFT, 0, 0},
          {1, 0, S::SIDE_BOTTOM, 0, 0},
          {1, 0, S::SIDE_RIGHT, 0, 0},
          {1, 0, S::SIDE_TOP, 0, 0},
          {1, 0, S::SIDE_LEFT, 0, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        C_BreakableSurface* pane = Send(4, 4, {});
        ASSERT_NE(pane, nullptr);
        for (int32_t i = 0; i < 16; ++i) m_engine->random.QueueInt(0);
        Break(4, row.broken);
        std::vector<EdgeKey> edges = EdgesOf(*pane);
        std::sort(edges.begin(), edges.end());
        std::vector<EdgeKey> want = row.edges;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(edges, want);
        ASSERT_TRUE(m_net.ReleaseEntity(kSurfaceIndex));
        while (m_engine->random.QueuedInts() > 0) m_engine->random.RandomInt(0, 2);
    }
}

TEST_F(BreakableSurfaceTest, UnchangedBytesChangeNothingAndSurvivingEdgesKeepTheirStyles) {
    C_BreakableSurface* pane = Send(4, 4, {});
    ASSERT_NE(pane, nullptr);
    for (int32_t i = 0; i < 4; ++i) m_engine->random.QueueInt(1);
    Break(4, {{1, 1}});
    const std::vector<EdgeKey> first = EdgesOf(*pane);
    ASSERT_EQ(first.size(), 4u);

    const int32_t draws = m_engine->random.IntDraws();
    Break(4, {{1, 1}});
    EXPECT_EQ(EdgesOf(*pane), first);
    EXPECT_EQ(m_engine->random.IntDraws(), draws);

    // Breaking the right neighbour drops the shared edge and turns the top
    // and bottom of (1, 1); their styles stay 1 whatever the stream says.
    for (int32_t i = 0; i < 8; ++i) m_engine->random.QueueInt(2);
    Break(4, {{1, 1}, {2, 1}});
    for (const EdgeKey& e : EdgesOf(*pane)) {
        if (std::get<0>(e) != 1) continue;
        SCOPED_TRACE(std::get<2>(e));
        EXPECT_NE(std::get<2>(e), C_BreakableSurface::SIDE_RIGHT);
        EXPECT_EQ(std::get<4>(e), 1);
    }
    std::vector<EdgeKey> before = EdgesOf(*pane);

    // A restore rebuilds every panel with the style its state kept, not
    // with what the stream draws.
    while (m_engine->random.QueuedInts() > 0) m_engine->random.RandomInt(0, 2);
    for (int32_t i = 0; i < 16; ++i) m_engine->random.QueueInt(0);
    pane->OnGameRestored();
    std::vector<EdgeKey> after = EdgesOf(*pane);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    for (const EdgeKey& e : after)
        EXPECT_EQ(std::get<4>(e), (pane->PanelState(std::get<0>(e), std::get<1>(e)) >> 2) & 3);
    while (m_engine->random.QueuedInts() > 0) m_engine->random.RandomInt(0, 2);
}

TEST_F(BreakableSurfaceTest, AGridLargerThanSixteenIsClamped) {
    struct Row {
        int32_t wide, high, clampedWide, clampedHigh, edges;
    };
    const Row rows[] = {
        {40, 40, 16, 16, 64},  // every panel broken: only the frame's edges
        {-3, 5, 0, 5, 0},
        {16, 1 << 30, 16, 16, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.wide << "x" << row.high);
        auto* pane = static_cast<C_BreakableSurface*>(m_net.CreateEntity(
            "CBreakableSurface", kSurfaceIndex, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", m_brush)}),
             ServerProp::Int("m_nNumWide", row.wide), ServerProp::Int("m_nNumHigh", row.high),
             ServerProp::Int("m_bIsBroken", 1), Panels(16, {}, 0)}));
        ASSERT_NE(pane, nullptr);
        DataChangedQueue_Deliver();
        EXPECT_EQ(pane->m_nNumWide, row.clampedWide);
        EXPECT_EQ(pane->m_nNumHigh, row.clampedHigh);
        EXPECT_EQ(static_cast<int32_t>(EdgesOf(*pane).size()), row.edges);
        for (const EdgeKey& e : EdgesOf(*pane)) {
            EXPECT_LT(std::get<0>(e), 16);
            EXPECT_LT(std::get<1>(e), 16);
        }
        EXPECT_EQ(pane->DrawModel(0), 0);
        ASSERT_TRUE(m_net.ReleaseEntity(kSurfaceIndex));
    }
}

TEST_F(BreakableSurfaceTest, TheCrackMaterialComesFromTheSurfaceOrTheEmptyMaterial) {
    // A named crack material replaces the surface's own.
    auto* crack = m_engine->materialSystem.AddMaterial("glass/pane_cracked");
    m_surfaceMaterial->AddVar("$crackmaterial")->SetStringValue("glass/pane_cracked");
    C_BreakableSurface* named = Send(2, 2, {});
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->CrackMaterial(), crack);
    ASSERT_TRUE(m_net.ReleaseEntity(kSurfaceIndex));

    // Two surfaces: one warning, and the empty material.
    auto* other = m_engine->materialSystem.AddMaterial("glass/other");
    const int32_t twoSurfaces = m_engine->modelInfo.AddBrushWithSurfaces(Vector(0, 0, 0), Vector(1, 20, 20),
                                                                         {m_surfaceMaterial, other});
    qmtest::SpewCapture spew;
    C_BreakableSurface* pane = Send(2, 2, {}, 0, twoSurfaces);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "Encountered func_breakablesurf that has a material applied to more than one surface!\n");
    ASSERT_NE(pane->CrackMaterial(), nullptr);
    EXPECT_STREQ(pane->CrackMaterial()->GetName(), "debug/debugempty");
    // Later updates do not look again.
    Break(2, {{0, 0}});
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);

    m_engine->materialSystem.RecordBinds(true);
    m_engine->renderView.ClearBrushDraws();
    pane->DrawModel(0);
    ASSERT_FALSE(m_engine->materialSystem.Binds().empty());
    for (IMaterial* bound : m_engine->materialSystem.Binds())
        EXPECT_STREQ(bound->GetName(), "debug/debugempty");
    m_engine->materialSystem.RecordBinds(false);
}

TEST_F(BreakableSurfaceTest, ABrokenPaneDrawsItsPanelsAndEdgesThroughTheSurfaceCallback) {
    IMaterialProxy* proxy =
        static_cast<IMaterialProxy*>(CreateInterface("BreakableSurface_IMaterialProxy003", nullptr));
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(proxy->Init(m_surfaceMaterial, nullptr));

    C_BreakableSurface* pane = Send(2, 2, {});
    ASSERT_NE(pane, nullptr);
    for (int32_t style : {0, 0, 1, 1}) m_engine->random.QueueInt(style);
    Break(2, {{0, 0}});

    // The material system runs the crack material's proxy on every bind.
    std::vector<ITexture*> batchTextures;
    IMaterialVar* base = m_surfaceMaterial->Var("$basetexture");
    m_engine->materialSystem.SetBindHook([&](IMaterial* material) {
        if (material != m_surfaceMaterial) return;
        proxy->OnBind(static_cast<IClientRenderable*>(pane));
        batchTextures.push_back(base->GetTextureValue());
    });
    m_engine->renderView.ClearBrushDraws();
    m_engine->materialSystem.Mesh().ClearDraws();

    EXPECT_EQ(pane->DrawModel(0), 0);
    EXPECT_EQ(m_engine->renderView.RendererInstalls(), 1);
    EXPECT_EQ(m_engine->renderView.RendererRemovals(), 1);
    EXPECT_EQ(m_engine->renderView.SurfaceRenderer(), nullptr);
    ASSERT_EQ(m_engine->renderView.BrushDraws().size(), 1u);
    const auto& brush = m_engine->renderView.BrushDraws()[0];
    EXPECT_TRUE(brush.sort);  // drawn as translucent
    EXPECT_EQ(brush.rendererSurfaces, 1);
    EXPECT_EQ(brush.engineDrawnSurfaces, 0);

    // Solid panels first (column 0 has one whole panel at row 1, column 1 a
    // run of two), then each edge run with its own texture.
    const std::vector<ITexture*> want = {
        Texture("tex/solid"),
        Texture("tex/models/brokenglass/glassbroken_03a"),
        Texture("tex/models/brokenglass/glassbroken_02a"),
    };
    EXPECT_EQ(batchTextures, want);
    // Two solid quads and four edge quads.
    const auto& mesh = m_engine->materialSystem.Mesh();
    ASSERT_EQ(mesh.DrawCount(), 6);
    const host::FakeMeshDraw& run = mesh.DrawAt(1);
    ASSERT_EQ(run.vertices.size(), 4u);
    // Column 1 spans both rows: facing +x, right is +y (10 units) and up +z
    // (20 units a panel).
    const float wantCorners[4][3] = {{0, 10, 0}, {0, 20, 0}, {0, 20, 40}, {0, 10, 40}};
    const float wantBase[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        for (int32_t c = 0; c < 3; ++c) EXPECT_NEAR(run.vertices[k].position[c], wantCorners[k][c], 1e-4f);
        EXPECT_FLOAT_EQ(run.vertices[k].texCoord[0][0], wantBase[k][0]);
        EXPECT_FLOAT_EQ(run.vertices[k].texCoord[0][1], wantBase[k][1]);
        EXPECT_FLOAT_EQ(run.vertices[k].normal[0], 1.0f);
    }
    // Lightmap coordinates come from the brush surface for each corner.
    EXPECT_FLOAT_EQ(run.vertices[2].texCoord[1][1], 0.5f);
    EXPECT_FLOAT_EQ(run.vertices[0].texCoord[1][1], 0.0f);
    proxy->Release();
}

TEST_F(BreakableSurfaceTest, TileEdgesDrawFirstWithTheirOwnMaterialsOffTheSurface) {
    C_BreakableSurface* pane = Send(2, 2, {}, C_BreakableSurface::kSurfaceTile);
    ASSERT_NE(pane, nullptr);
    for (int32_t i = 0; i < 4; ++i) m_engine->random.QueueInt(2);
    Break(2, {{1, 1}});
    m_engine->materialSystem.RecordBinds(true);
    m_engine->materialSystem.ClearBinds();
    m_engine->materialSystem.Mesh().ClearDraws();
    EXPECT_EQ(pane->DrawModel(0), 0);
    const auto& binds = m_engine->materialSystem.Binds();
    ASSERT_EQ(binds.size(), 3u);
    EXPECT_STREQ(binds[0]->GetName(), "models/brokentile/tilebroken_01a");
    EXPECT_EQ(binds[1], m_surfaceMaterial);
    EXPECT_EQ(binds[2], m_surfaceMaterial);
    // Four tile edges, then three whole panels in two runs, then the edges.
    const auto& mesh = m_engine->materialSystem.Mesh();
    ASSERT_EQ(mesh.DrawCount(), 4 + 2 + 4);
    EXPECT_NEAR(mesh.DrawAt(0).vertices[0].position[0], 0.3f, 1e-5f);
    EXPECT_NEAR(mesh.DrawAt(6).vertices[0].position[0], 0.0f, 1e-5f);
    m_engine->materialSystem.RecordBinds(false);
}

}  // namespace
