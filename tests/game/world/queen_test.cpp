// Static creatures and queens through the host's network layer: their
// tables, the queens' team lists (kept by the list each joined), the
// minimap icon of the standard game, and the place name before it arrives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/world/queen.h"
#include "mapworld.h"

namespace qmtest {
namespace {

using host::ServerProp;
using host::ServerPropList;

// The team sits in the entity's table, five base tables below the
// static creature's own.
ServerProp TeamDeepDown(int32_t team) {
    // Builds five nested tables, one here and four in the loop, each pass wrapping the tree made
    // so far. SendQueen puts one more around them for the static creature's own table, so the team
    // arrives six levels below the queen's.
    ServerProp p = ServerProp::Table("baseclass", {ServerProp::Int("m_iTeamNum", team)});
    for (int32_t i = 0; i < 4; ++i) p = ServerProp::Table("baseclass", {p});
    return p;
}

// Sends queens as server entities with the team at its real depth in the tables, and checks after
// each test that the global team lists are empty again.
class QueenWorld : public MapWorld {
protected:
    void TearDown() override {
        MapWorld::TearDown();
        // Checked once the world has released its entities. A queen still listed here would be a
        // dangling pointer that the next test inherits.
        for (auto& list : g_team_queens) EXPECT_EQ(list.Count(), 0);
    }

    c_queen* SendQueen(int32_t index, int32_t team, const ServerPropList& own = {}) {
        ServerPropList props = {ServerProp::Table("baseclass", {TeamDeepDown(team)})};
        // The queen's own properties follow the base table, in the order her receive table
        // declares them.
        props.insert(props.end(), own.begin(), own.end());
        c_queen* queen = As<c_queen>(Create("queen", index, props));
        // Each property sent must have found a receiver of its type. A wrong nesting depth for the
        // team would show up here and not as a puzzling team number later.
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        return queen;
    }
};

TEST_F(QueenWorld, TablesAndTheStaticCreaturesQueries) {
    const NetReceiveTable* npcTable = m_net.FindClass("static_npc")->m_pRecvTable;
    EXPECT_STREQ(npcTable->GetName(), "DT_static_npc");
    // The base table counts as a property, so three means the base and the two health fields.
    ASSERT_EQ(npcTable->GetNumProps(), 3);
    EXPECT_STREQ(npcTable->m_pProps[0].m_pDataTable->GetName(), "DT_animating");
    EXPECT_STREQ(npcTable->m_pProps[1].m_pVarName, "m_iHealth");
    EXPECT_STREQ(npcTable->m_pProps[2].m_pVarName, "m_iMaxHealth");

    const NetReceiveTable* queenTable = m_net.FindClass("queen")->m_pRecvTable;
    EXPECT_STREQ(queenTable->GetName(), "DT_queen");
    // The queen's table declares both health fields again, beside those in the static creature's
    // table. The same name thus exists at two depths, which the next test relies on.
    const char* names[] = {"baseclass",        "m_iHealth",    "m_iMaxHealth",
                           "m_location_name2", "m_res_origin", "m_order_index"};
    const NetPropType types[] = {DPT_DataTable, DPT_Int, DPT_Int, DPT_String, DPT_Vector, DPT_Int};
    ASSERT_EQ(queenTable->GetNumProps(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(queenTable->m_pProps[i].m_pVarName, names[i]);
        EXPECT_EQ(queenTable->m_pProps[i].m_RecvType, types[i]);
    }
    EXPECT_STREQ(queenTable->m_pProps[0].m_pDataTable->GetName(), "DT_static_npc");
    EXPECT_EQ(queenTable->m_pProps[3].m_StringBufferSize, 24);

    c_static_npc* npc =
        As<c_static_npc>(Create("static_npc", 20,
                                {ServerProp::Table("baseclass", {}), ServerProp::Int("m_iHealth", 40),
                                 ServerProp::Int("m_iMaxHealth", 90)}));
    ASSERT_NE(npc, nullptr);
    EXPECT_STREQ(npc->GetClassTypeName(), "c_static_npc");
    EXPECT_STREQ(npc->GetTypeLabel(), "c_static_npc");
    EXPECT_EQ(npc->GetHealthAmount(), 40);
    EXPECT_EQ(npc->GetMaxHealthAmount(), 90);
    EXPECT_TRUE(npc->IsAiCharacter());
    EXPECT_EQ(m_overview->ObjectCount(), 0);  // only queens register
}

TEST_F(QueenWorld, AQueenCarriesItsOwnMaximumPlaceAndDeliveryPoint) {
    // Sent without a place name, so what is read below is the value the queen starts with.
    c_queen* fresh = SendQueen(20, 2);
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->m_location_name2, "not defined");
    EXPECT_STREQ(fresh->GetClassTypeName(), "c_queen");
    EXPECT_STREQ(fresh->GetTypeLabel(), "c_queen");

    // The static creature's maximum arrives in its own table; the queen
    // answers with hers.
    ServerPropList own = {ServerProp::Int("m_iHealth", 700), ServerProp::Int("m_iMaxHealth", 1000),
                          ServerProp::String("m_location_name2", "The Old Stump By The Pond"),
                          ServerProp::Vec("m_res_origin", 1.0f, 2.0f, 3.0f),
                          ServerProp::Int("m_order_index", 4)};
    // The place name has 25 characters. The buffer of 24 bytes holds 23 and the terminator, so the
    // last two are cut off.
    c_queen* queen = SendQueen(21, 3, own);
    ASSERT_NE(queen, nullptr);
    // The maximum inside the base table goes to the static creature's field and must leave the
    // queen's own 1000 alone.
    ASSERT_TRUE(Update(21, {ServerProp::Table("baseclass", {ServerProp::Int("m_iMaxHealth", 50)})}));
    EXPECT_EQ(queen->GetHealthAmount(), 700);
    EXPECT_EQ(queen->GetMaxHealthAmount(), 1000);
    // The queen's field hides the base's field of the same name, so the cast is needed to read the
    // 50.
    EXPECT_EQ(static_cast<c_static_npc*>(queen)->m_iMaxHealth, 50);
    // 24 bytes with the terminator.
    EXPECT_EQ(std::string(queen->m_location_name2), "The Old Stump By The Po");
    EXPECT_EQ(queen->m_res_origin.y, 2.0f);
    EXPECT_EQ(queen->m_order_index, 4);
}

TEST_F(QueenWorld, QueensRegisterInTheStandardGameByTeam) {
    struct Case {
        int32_t team;
        const char* icon;
    };
    // Teams 4 and 0 still register an object; they just have no sprite, which gives icon -1.
    const Case cases[] = {{2, "sprites/queen_ant"}, {3, "sprites/queen_termite"}, {4, nullptr}, {0, nullptr}};
    CMapOverview& overview = *m_overview;
    int32_t index = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.team);
        c_queen* queen = SendQueen(index, c.team);
        ASSERT_NE(queen, nullptr);
        // Back to one object in each round, because the queen of the round before was released at
        // its end.
        ASSERT_EQ(overview.ObjectCount(), 1);
        const CMapOverview::MapObject& added = overview.ObjectAt(0);
        EXPECT_EQ(added.entityIndex, index);
        EXPECT_EQ(added.endTime, -1.0f);
        if (c.icon)
            EXPECT_STREQ(IconOf(added), c.icon);
        else
            EXPECT_EQ(added.icon, -1);
        EXPECT_EQ(queen->minimap_handle(), added.id);
        // Further updates must not register the queen a second time.
        ASSERT_TRUE(Update(index, {ServerProp::Int("m_order_index", 2)}));
        EXPECT_EQ(overview.ObjectCount(), 1);
        // Releasing the entity takes its object off the minimap as well.
        ASSERT_TRUE(m_net.ReleaseEntity(index));
        EXPECT_EQ(overview.ObjectCount(), 0);
        ++index;
    }
    EXPECT_EQ(overview.ObjectCount(), 0);
}

TEST_F(QueenWorld, TheCapturePointGameShowsNoQueens) {
    // Set before the queen is created, because the mode counts only at that moment: switching to 0
    // further down adds no object.
    m_rules->m_game_mode = 1;
    c_queen* queen = SendQueen(20, 2);
    ASSERT_NE(queen, nullptr);
    // The handle of -1 stands for no minimap object, and the later release has to cope with it.
    EXPECT_EQ(queen->minimap_handle(), -1);
    EXPECT_EQ(g_team_queens[2].Count(), 1);  // still listed
    // The mode changing later gives no icon either.
    m_rules->m_game_mode = 0;
    ASSERT_TRUE(Update(20, {ServerProp::Int("m_order_index", 1)}));
    ASSERT_TRUE(m_net.ReleaseEntity(20));
    EXPECT_EQ(m_overview->ObjectCount(), 0);
    EXPECT_EQ(g_team_queens[2].Count(), 0);
}

TEST_F(QueenWorld, QueensListInCreationOrderAndLeaveTheListTheyJoined) {
    c_queen* a = SendQueen(20, 3);
    c_queen* b = SendQueen(21, 3);
    c_queen* c = SendQueen(22, 3);
    c_queen* ant = SendQueen(23, 2);
    ASSERT_TRUE(a && b && c && ant);
    ASSERT_EQ(g_team_queens[3].Count(), 3);
    // Taking out the middle queen must leave the other two in creation order.
    ASSERT_TRUE(m_net.ReleaseEntity(21));
    ASSERT_EQ(g_team_queens[3].Count(), 2);
    EXPECT_EQ(g_team_queens[3][0], a);
    EXPECT_EQ(g_team_queens[3][1], c);

    // The ant queen changes team, then goes: list 2 lets it go and list 4
    // never had it.
    ASSERT_TRUE(Update(23, {ServerProp::Table("baseclass", {TeamDeepDown(4)})}));
    EXPECT_EQ(ant->GetTeamIndex(), 4);
    EXPECT_EQ(g_team_queens[2].Count(), 1);
    // The team is 4 by now, but she sits in list 2. A removal that went by the current team would
    // leave a released queen in list 2.
    ASSERT_TRUE(m_net.ReleaseEntity(23));
    EXPECT_EQ(g_team_queens[2].Count(), 0);
    EXPECT_EQ(g_team_queens[4].Count(), 0);

    // A team number without a list joins none, and still goes cleanly.
    ASSERT_NE(SendQueen(24, 9), nullptr);
    int32_t listed = 0;
    for (auto& list : g_team_queens) listed += list.Count();
    // The two left are a and c in list 3; b and the ant queen were released, and team 9 added
    // none.
    EXPECT_EQ(listed, 2);
}

}  // namespace
}  // namespace qmtest
