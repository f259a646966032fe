// The map's spots through the host's decoder: their tables, the three lists
// in creation order, and the burrow spot's icon layers, timer blink and quad.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../frame/networld.h"
#include "frame/cdll_client_int.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "game/world/c_game_rules.h"
#include "game/world/spots.h"
#include "host/spritemodels.h"
#include "lattice/libconnect.h"
#include "render/viewvectors.h"

namespace qmtest {
namespace {

using host::ServerProp;

// Builds spots through the network decoder and judges them by what they write into the mesh. Game
// rules and a sprite model exist only once a test asks for them, so their absence can be tested as
// well.
class SpotWorld : public NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        materials = g_pMaterialSystem = &m_engine->materialSystem;
        // Registered before any spot is made, because a burrow spot looks its materials up as it
        // is created.
        for (const char* name : burrow_spot::kMaterialNames) m_engine->materialSystem.AddMaterial(name);
        // The view records are shared by the whole program, so they are cleared on both sides of a
        // test.
        View_ResetRecords();
        // Looking along +x: right is -y, up is +z.
        View_SetupCurrentView(Vector(-100, 0, 0), QAngle(0, 0, 0), 0);
        // High enough that a round started some seconds ago still has a positive start time and
        // cannot be mistaken for the -1 of no round.
        m_engine->globals.curtime = 100.0f;
    }
    void TearDown() override {
        // The rules and the sprite loader go first; the loader was built on the engine's model
        // info and should not outlast it.
        m_rules.reset();
        m_sprites.reset();
        View_ResetRecords();
        NetWorld::TearDown();
        materials = g_pMaterialSystem = nullptr;
    }

    // A sprite model 64 wide and 32 tall around its middle.
    int32_t SpriteModel() {
        host::SpriteMaterialDesc desc;
        desc.width = 64;
        desc.height = 32;
        host::AddSpriteMaterial(m_engine->materialSystem, "sprites/burrow_hole", desc);
        // Kept in a member, so the loader lives on for as long as the spots of the test use its
        // model.
        m_sprites = std::make_unique<host::SpriteModels>(m_engine->modelInfo, *CQXClient_Get());
        return m_sprites->Load("sprites/burrow_hole");
    }

    burrow_spot* Burrow(int32_t index, int32_t team, int32_t allowNpc, int32_t allowPlayer, int32_t digs,
                        float until) {
        IClientNetworkable* n = m_net.CreateEntity(
            "burrow_spot", index, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_iTeamNum", team)}),
             ServerProp::Int("m_allow_npc", allowNpc), ServerProp::Int("m_allow_player", allowPlayer),
             ServerProp::Int("m_dig_count", digs), ServerProp::Float("m_time", until)});
        DataChangedQueue_Deliver();
        // A failed creation passes through both casts as null, and the callers check for that.
        return dynamic_cast<burrow_spot*>(static_cast<C_BaseEntity*>(n));
    }

    // A drawable burrow spot: a sprite model and a place in the leaf system.
    burrow_spot* DrawableBurrow(int32_t team, int32_t allowNpc, int32_t allowPlayer, int32_t digs,
                                float until) {
        const int32_t model = SpriteModel();
        burrow_spot* spot = Burrow(10, team, allowNpc, allowPlayer, digs, until);
        if (!spot) return nullptr;
        spot->SetModelIndex(model);
        // A handle of 0xFFFF means the spot has no place in the leaf system. It is inserted only
        // in that case, so a spot that already got its place is not put in twice.
        if (spot->m_LeafHandle == 0xFFFF) spot->InsertIntoLeafSystem();
        return spot;
    }

    // The materials of the quads one draw call wrote, in order.
    std::vector<std::string> DrawnLayers(burrow_spot* spot, int32_t* result = nullptr) {
        host::FakeMesh& mesh = m_engine->materialSystem.Mesh();
        // Cleared for each call, so the list covers one draw. That draw can also move the spot's
        // blink state on.
        mesh.ClearDraws();
        const int32_t drawn = spot->DrawModel(1);
        if (result) *result = drawn;
        std::vector<std::string> names;
        for (int32_t i = 0; i < mesh.DrawCount(); ++i) {
            IMaterial* material = mesh.DrawAt(i).material;
            // A quad without a material is listed under a name of its own, so it shows up in a
            // comparison instead of crashing the test.
            names.push_back(material ? material->GetName() : "(none)");
        }
        return names;
    }

    // The rules with a round that started `elapsed` whole seconds ago (-1:
    // no round).
    void RoundElapsed(int32_t elapsed) {
        // Made on the first call, so a test that never asks for a round runs without rules.
        if (!m_rules) m_rules = std::make_unique<c_game_rules>();
        // The clock stays at 100 and the start moves: 3 elapsed seconds put the start at 97.
        m_rules->m_round_start =
            elapsed < 0 ? -1.0f : m_engine->globals.curtime - static_cast<float>(elapsed);
    }

    std::unique_ptr<host::SpriteModels> m_sprites;
    std::unique_ptr<c_game_rules> m_rules;
};

// ============================================================================
// Tables and lists
// ============================================================================

TEST_F(SpotWorld, EachKindHasItsTableNamesAndClassNames) {
    // Names and types run in parallel, one pair for each field in table order.
    struct Case {
        const char* network;
        const char* table;
        const char* first;
        const char* second;
        std::vector<std::string> props;
        std::vector<NetPropType> types;
    };
    const Case cases[] = {
        {"resource_spot",
         "DT_resource_spot",
         "c_resource_spot",
         "resource_spot",
         {"baseclass", "m_ant_state", "m_termite_state", "m_wasp_state"},
         {DPT_DataTable, DPT_Int, DPT_Int, DPT_Int}},
        {"upgrade_spot",
         "DT_upgrade_spot",
         "c_upgrade_spot",
         "upgrade_spot",
         {"baseclass", "m_ant_state", "m_termite_state", "m_wasp_state"},
         {DPT_DataTable, DPT_Int, DPT_Int, DPT_Int}},
        {"burrow_spot",
         "DT_burrow_spot",
         "c_burrow_spot",
         "burrow_spot",
         {"baseclass", "m_allow_npc", "m_allow_player", "m_dig_count", "m_time"},
         {DPT_DataTable, DPT_Int, DPT_Int, DPT_Int, DPT_Float}},
    };
    int32_t index = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        NetClassEntry* entry = m_net.FindClass(c.network);
        ASSERT_NE(entry, nullptr);
        const NetReceiveTable* table = entry->m_pRecvTable;
        EXPECT_STREQ(table->GetName(), c.table);
        // Checked first and fatally, because the loop uses the table's count to index the expected
        // lists.
        ASSERT_EQ(table->GetNumProps(), static_cast<int32_t>(c.props.size()));
        for (int32_t i = 0; i < table->GetNumProps(); ++i) {
            // One side is a std::string, so this compares the text and not two addresses.
            EXPECT_EQ(table->m_pProps[i].m_pVarName, c.props[i]);
            EXPECT_EQ(table->m_pProps[i].m_RecvType, c.types[i]);
        }
        EXPECT_STREQ(table->m_pProps[0].m_pDataTable->GetName(), "DT_BaseEntity");

        auto* spot = static_cast<C_BaseEntity*>(m_net.CreateEntity(c.network, index++, 1, {}));
        ASSERT_NE(spot, nullptr);
        EXPECT_STREQ(spot->GetClassTypeName(), c.first);
        EXPECT_STREQ(spot->GetTypeLabel(), c.second);
        EXPECT_EQ(spot->GetNetClassEntry(), entry);
    }
}

TEST_F(SpotWorld, StatesArriveAndEachKindIsListedInCreationOrderUntilItGoes) {
    // Three different values, so a message field that lands in the wrong member would show.
    auto* r = dynamic_cast<resource_spot*>(static_cast<C_BaseEntity*>(
        m_net.CreateEntity("resource_spot", 5, 1,
                           {ServerProp::Int("m_ant_state", 0), ServerProp::Int("m_termite_state", 1),
                            ServerProp::Int("m_wasp_state", 2)})));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(r->m_ant_state, 0);
    EXPECT_EQ(r->m_termite_state, 1);
    EXPECT_EQ(r->m_wasp_state, 2);
    ASSERT_TRUE(m_net.ReleaseEntity(5));
    EXPECT_EQ(g_resource_spots.Count(), 0);

    for (const char* kind : {"resource_spot", "upgrade_spot", "burrow_spot"}) {
        SCOPED_TRACE(kind);
        std::vector<C_BaseEntity*> made;
        for (int32_t i = 0; i < 3; ++i)
            made.push_back(static_cast<C_BaseEntity*>(m_net.CreateEntity(kind, 20 + i, 1, {})));
        // The three lists hold different types, so each is copied into a list of base pointers
        // that can be compared with made. It reads the list afresh on every call.
        auto listed = [&]() {
            std::vector<C_BaseEntity*> out;
            if (std::string(kind) == "resource_spot")
                for (resource_spot* s : g_resource_spots) out.push_back(s);
            else if (std::string(kind) == "upgrade_spot")
                for (upgrade_spot* s : g_upgrade_spots) out.push_back(s);
            else
                for (burrow_spot* s : g_burrow_spots) out.push_back(s);
            return out;
        };
        EXPECT_EQ(listed(), made);
        // Taking out the middle one tells a list that closes up in order from one that moves its
        // last entry into the gap.
        ASSERT_TRUE(m_net.ReleaseEntity(21));
        EXPECT_EQ(listed(), (std::vector<C_BaseEntity*>{made[0], made[2]}));
        ASSERT_TRUE(m_net.ReleaseEntity(20));
        ASSERT_TRUE(m_net.ReleaseEntity(22));
        EXPECT_TRUE(listed().empty());
    }
}

// ============================================================================
// Burrow spot
// ============================================================================

TEST_F(SpotWorld, ABurrowSpotFindsItsSevenMaterialsWhenCreated) {
    burrow_spot* spot = Burrow(3, 2, 0, 0, 0, 0.0f);
    ASSERT_NE(spot, nullptr);
    // The blink state of a spot whose timer has not run yet; the blink test checks that draws
    // outside the round keep it.
    EXPECT_EQ(spot->m_blink_time, -1.0f);
    EXPECT_FALSE(spot->m_blink_on);
    EXPECT_EQ(spot->ChooseRenderGroup(), 1);
    for (int32_t i = 0; i < burrow_spot::kMaterialCount; ++i) {
        SCOPED_TRACE(burrow_spot::kMaterialNames[i]);
        ASSERT_NE(spot->layer_material(i), nullptr);
        EXPECT_STREQ(spot->layer_material(i)->GetName(), burrow_spot::kMaterialNames[i]);
    }
    // Other lookups may come before these, so the seven are counted from the end. The size check
    // also keeps the unsigned subtraction from wrapping round.
    const auto& groups = m_engine->materialSystem.LookupGroups();
    ASSERT_GE(groups.size(), 7u);
    for (size_t i = groups.size() - 7; i < groups.size(); ++i) EXPECT_EQ(groups[i], "Other textures");
}

// The layers are drawn from the bottom up: base, team, use, digs. Uses of 5 and 7 count like 1, so
// anything tried other than zero is a yes, while -1 digs draw no layer. Use and digs do not depend
// on a team layer, as the row with team 0 shows.
TEST_F(SpotWorld, TheLayersFollowTeamUseAndDigs) {
    struct Case {
        int32_t team, allowNpc, allowPlayer, digs;
        std::vector<std::string> layers;
    };
    const Case cases[] = {
        {0, 0, 0, 0, {"sprites/burrow"}},
        {1, 0, 0, 0, {"sprites/burrow"}},
        {2, 0, 0, 0, {"sprites/burrow", "sprites/burrow_ant"}},
        {3, 0, 0, 0, {"sprites/burrow", "sprites/burrow_termite"}},
        {4, 0, 0, 0, {"sprites/burrow"}},
        {2, 1, 0, 0, {"sprites/burrow", "sprites/burrow_ant", "sprites/burrow_npc"}},
        {3, 0, 1, 0, {"sprites/burrow", "sprites/burrow_termite", "sprites/burrow_player"}},
        {4, 1, 1, 0, {"sprites/burrow"}},
        {0, 0, 7, 1, {"sprites/burrow", "sprites/burrow_player", "sprites/burrow_dig"}},
        {3,
         5,
         0,
         2,
         {"sprites/burrow", "sprites/burrow_termite", "sprites/burrow_npc", "sprites/burrow_dig"}},
        {2, 0, 0, -1, {"sprites/burrow", "sprites/burrow_ant"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "team " << c.team << " npc " << c.allowNpc << " player "
                                        << c.allowPlayer << " digs " << c.digs);
        burrow_spot* spot = DrawableBurrow(c.team, c.allowNpc, c.allowPlayer, c.digs, 0.0f);
        ASSERT_NE(spot, nullptr);
        // Starts at a value the draw does not return, so a result that was never written cannot
        // pass.
        int32_t drawn = -1;
        EXPECT_EQ(DrawnLayers(spot, &drawn), c.layers);
        EXPECT_EQ(drawn, 1);
        // Each case builds its spot in slot 10, so the slot is freed for the next.
        ASSERT_TRUE(m_net.ReleaseEntity(10));
    }
}

TEST_F(SpotWorld, TheTimerBlinksTwoSecondsOnAndTwoOffWithinTheRound) {
    burrow_spot* spot = DrawableBurrow(0, 0, 0, 0, 10.0f);
    ASSERT_NE(spot, nullptr);
    // Moves the round and draws exactly once. The blink state advances with the draws, so the
    // order of the calls is part of the test.
    auto timerShown = [&](int32_t elapsed) {
        RoundElapsed(elapsed);
        const std::vector<std::string> layers = DrawnLayers(spot);
        int32_t timers = 0;
        for (const std::string& name : layers) timers += name == "sprites/burrow_timer";
        return timers;
    };
    // Before the round, and at 0 seconds, nothing; the first second inside
    // switches the state on for the next draw.
    EXPECT_EQ(timerShown(-1), 0);
    EXPECT_EQ(timerShown(0), 0);
    // Draws outside the round leave the blink state untouched, so it starts fresh at second 1.
    EXPECT_EQ(spot->m_blink_time, -1.0f);
    std::vector<int32_t> shown;
    // A draw shows the state it finds and then switches it, at seconds 1, 3, 5, 7 and 9. The timer
    // therefore shows at 2 and 3 and at 6 and 7. It would be on again at 10, but m_time is 10 and
    // the last second is not included.
    for (int32_t e = 1; e <= 11; ++e) shown.push_back(timerShown(e));
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0}));

    // m_time 0 shows no timer however far the round is.
    spot->m_time = 0.0f;
    // Forced on, and the round set to a second inside the old limit, so that only the zero time
    // can hide the timer.
    spot->m_blink_on = true;
    EXPECT_EQ(timerShown(3), 0);

    // No rules at all count as no round.
    spot->m_time = 10.0f;
    // The time is valid again and the state is still on, so only the missing rules keep the timer
    // away.
    m_rules.reset();
    EXPECT_EQ(DrawnLayers(spot), (std::vector<std::string>{"sprites/burrow"}));
}

TEST_F(SpotWorld, AnUndrawableSpotAnswersZeroAndDrawsNothing) {
    // No sprite model: a studio model and none at all.
    burrow_spot* spot = Burrow(10, 2, 1, 0, 1, 0.0f);
    ASSERT_NE(spot, nullptr);
    // Put in the leaf system, so the model is the only reason not to draw. Team 2 with a use and a
    // dig would otherwise give four layers.
    if (spot->m_LeafHandle == 0xFFFF) spot->InsertIntoLeafSystem();
    int32_t drawn = -1;
    EXPECT_TRUE(DrawnLayers(spot, &drawn).empty());
    EXPECT_EQ(drawn, 0);
    spot->SetModelIndex(
        m_engine->modelInfo.AddStudio("models/burrow.mdl", Vector(-8, -8, -8), Vector(8, 8, 8)));
    // Checked again after the model change, so that the place in the leaf system is still not the
    // reason.
    if (spot->m_LeafHandle == 0xFFFF) spot->InsertIntoLeafSystem();
    EXPECT_TRUE(DrawnLayers(spot, &drawn).empty());
    EXPECT_EQ(drawn, 0);
    ASSERT_TRUE(m_net.ReleaseEntity(10));

    // A sprite that is not in the leaf system.
    burrow_spot* outside = DrawableBurrow(2, 1, 0, 1, 0.0f);
    ASSERT_NE(outside, nullptr);
    // The helper has just inserted the spot, so it is taken out again; its sprite model stays
    // valid.
    outside->TakeOutOfLeafSystem();
    ASSERT_EQ(outside->m_LeafHandle, 0xFFFF);
    EXPECT_TRUE(DrawnLayers(outside, &drawn).empty());
    EXPECT_EQ(drawn, 0);
}

TEST_F(SpotWorld, EachLayerIsAHalfSizeQuadFacingTheViewTurnedByTheRoll) {
    burrow_spot* spot = DrawableBurrow(0, 0, 0, 0, 0.0f);
    ASSERT_NE(spot, nullptr);
    // Four different values, so swapped channels show. The alpha of 40 must not turn up in the
    // quads, which are expected at 255.
    spot->m_clrRender[0] = 10;
    spot->m_clrRender[1] = 20;
    spot->m_clrRender[2] = 30;
    spot->m_clrRender[3] = 40;
    spot->SetWorldPosition(Vector(50, 60, 70));
    // Starts away from 1, so the check after the first quad proves that drawing sets the blend
    // itself.
    m_engine->renderView.SetBlend(0.25f);

    struct Case {
        float roll;
        // Corners as (right, up) offsets in the view before the roll.
        float expect[4][3];
    };
    // Sprite extents: up 16, down -16, left -32, right 32; at scale 0.5 the
    // quad is 32 by 16. View right = (0, -1, 0), up = (0, 0, 1).
    const Case cases[] = {
        {0.0f, {{50, 76, 62}, {50, 76, 78}, {50, 44, 78}, {50, 44, 62}}},
        // Turned 90 degrees: up' = -right = (0, 1, 0), right' = up = (0, 0, 1).
        {90.0f, {{50, 52, 54}, {50, 68, 54}, {50, 68, 86}, {50, 52, 86}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roll);
        spot->SetWorldRotation(QAngle(0, 0, c.roll));
        host::FakeMesh& mesh = m_engine->materialSystem.Mesh();
        mesh.ClearDraws();
        // Drawn directly with a given material, colour and scale, so the choice of layers plays no
        // part in these checks.
        spot->draw_sprite_quad(spot->layer_material(burrow_spot::kMaterialBase), 10, 20, 30, 255,
                               burrow_spot::kLayerScale);
        ASSERT_EQ(mesh.DrawCount(), 1);
        EXPECT_FLOAT_EQ(m_engine->renderView.GetBlend(), 1.0f);
        EXPECT_EQ(m_engine->materialSystem.BoundMaterial(), spot->layer_material(burrow_spot::kMaterialBase));
        // The cast matters: the renderable part of the entity can have another address than the
        // entity itself.
        EXPECT_EQ(m_engine->materialSystem.BoundProxyData(), static_cast<IClientRenderable*>(spot));
        const host::FakeMeshDraw& draw = mesh.DrawAt(0);
        ASSERT_EQ(draw.vertices.size(), 4u);
        const float tex[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
        for (int32_t v = 0; v < 4; ++v) {
            SCOPED_TRACE(v);
            // The tolerance allows for the sine and cosine of the roll, which are not exact in
            // floating point.
            for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(draw.vertices[v].position[k], c.expect[v][k], 1e-3f);
            EXPECT_EQ(draw.vertices[v].texCoord[0][0], tex[v][0]);
            EXPECT_EQ(draw.vertices[v].texCoord[0][1], tex[v][1]);
            EXPECT_EQ(draw.vertices[v].Red(), 10);
            EXPECT_EQ(draw.vertices[v].Green(), 20);
            EXPECT_EQ(draw.vertices[v].Blue(), 30);
            EXPECT_EQ(draw.vertices[v].Alpha(), 255);
        }
    }

    // The base layer takes the render colour with full alpha.
    spot->SetWorldRotation(QAngle(0, 0, 0));
    host::FakeMesh& mesh = m_engine->materialSystem.Mesh();
    mesh.ClearDraws();
    // With team 0, no use, no digs and no time, the base is the only layer, so the single quad is
    // the one to check.
    ASSERT_EQ(spot->DrawModel(1), 1);
    ASSERT_EQ(mesh.DrawCount(), 1);
    EXPECT_EQ(mesh.DrawAt(0).vertices[0].Red(), 10);
    EXPECT_EQ(mesh.DrawAt(0).vertices[0].Blue(), 30);
    EXPECT_EQ(mesh.DrawAt(0).vertices[0].Alpha(), 255);
}

}  // namespace
}  // namespace qmtest
