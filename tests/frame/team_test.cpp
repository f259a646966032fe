// Teams as the server sends them, through the host's decoder: the player
// list's length and element proxies, the team list's lookups, and the game
// rules' networked proxy.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "entities/c_baseplayer.h"
#include "frame/c_gamerulesproxy.h"
#include "frame/c_team.h"
#include "networld.h"

namespace qmtest {
namespace {

using host::ServerProp;
using host::ServerPropList;

// Team state is built here as server properties, sent through the NetWorld fixture's decoder and
// read back from the resulting C_Team. Players makes the array property, SendTeam wraps it in a
// CTeam creation, and PlayersOf flattens the decoded list for comparison. One test goes past the
// decoder and calls the receive table's proxies itself with lengths and positions that do not fit.
// The lookup tests work on program-wide state (the entity list, the known teams, the local
// player), so what a test puts there has to be gone before the next one starts.
ServerProp Players(const std::vector<int32_t>& indexes) {
    std::vector<ServerProp> elements;
    for (int32_t i : indexes) elements.push_back(ServerProp::Int("player_array_element", i));
    return ServerProp::Array("player_array", std::move(elements));
}

// Reads through Count and the index operator only, so slots beyond the current length do not show
// up in a comparison.
std::vector<int32_t> PlayersOf(const C_Team& team) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < team.m_aPlayers.Count(); ++i) out.push_back(team.m_aPlayers[i]);
    return out;
}

class TeamTest : public NetWorld {
protected:
    // A failed creation comes back as null, since the cast keeps null, and callers assert on the
    // result. The cast itself is unchecked and holds only because the class name sent is CTeam.
    C_Team* SendTeam(int32_t index, int32_t number, const char* name, const std::vector<int32_t>& players) {
        IClientNetworkable* n =
            m_net.CreateEntity("CTeam", index, 1,
                               {ServerProp::Int("m_iTeamNum", number),
                                ServerProp::String("m_szTeamname", name), Players(players)});
        // Both counters must be zero, or a later check would be looking at a field the sent
        // property never reached.
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        return static_cast<C_Team*>(n);
    }
};

// A player of the level, in the entity list at its index.
class ListedPlayer : public C_BasePlayer {
public:
    // The index is set before the list learns of the entity, so the two agree from the moment it
    // can be looked up.
    explicit ListedPlayer(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    // The entity base takes it out of the list.
    ~ListedPlayer() override {
        // A failing assertion can leave a test before its own reset of the local player. Clearing
        // the pointer here, only when it is this object, keeps it from outliving the player.
        if (C_BasePlayer::LocalPlayer() == this) C_BasePlayer::SetLocalPlayer(nullptr);
    }
};

TEST_F(TeamTest, EveryFieldArrivesAndEachPlayerListReplacesTheLast) {
    IClientNetworkable* n =
        m_net.CreateEntity("CTeam", 40, 3,
                           {ServerProp::Int("m_iTeamNum", 2), ServerProp::Int("m_iScore", 17),
                            ServerProp::String("m_szTeamname", "Ants"), Players({3, 4, 5})});
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(m_net.LastStats().mismatched, 0);
    C_Team* team = static_cast<C_Team*>(n);
    // Asking through the base class shows that the team number reached the value the entity base
    // reports, not just something private to the team.
    C_BaseEntity* asEntity = team;
    EXPECT_EQ(asEntity->GetTeamIndex(), 2);
    EXPECT_EQ(team->GetTeamScore(), 17);
    EXPECT_STREQ(team->GetTeamNameText(), "Ants");
    // Neither counter was among the properties sent, so both must still be zero.
    EXPECT_EQ(team->GetFirstCounter(), 0);
    EXPECT_EQ(team->GetSecondCounter(), 0);
    EXPECT_EQ(PlayersOf(*team), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_TRUE(team->HasPlayerIndex(4));
    EXPECT_FALSE(team->HasPlayerIndex(6));

    // Fewer players: only the new one is left.
    ASSERT_TRUE(m_net.UpdateEntity(40, {Players({9})}));
    // The update carries nothing but the array, so the count can fall from 3 to 1 only through the
    // length that comes with it.
    EXPECT_EQ(team->GetPlayerCount(), 1);
    EXPECT_EQ(PlayersOf(*team), (std::vector<int32_t>{9}));
    EXPECT_FALSE(team->HasPlayerIndex(3));

    // The same length again: every element takes its new value.
    ASSERT_TRUE(m_net.UpdateEntity(40, {Players({11})}));
    // The length stays 1 here, so only the element write can turn 9 into 11.
    EXPECT_EQ(PlayersOf(*team), (std::vector<int32_t>{11}));

    // No players at all.
    ASSERT_TRUE(m_net.UpdateEntity(40, {Players({})}));
    EXPECT_EQ(team->GetPlayerCount(), 0);
}

TEST_F(TeamTest, ANameLongerThanTheBufferIsCutAndTerminated) {
    // The name has 29 characters and 15 survive, "Termites of the", which makes 16 bytes with the
    // terminator. The cut falls just before a space.
    C_Team* team = SendTeam(41, 3, "Termites of the eastern mound", {});
    ASSERT_NE(team, nullptr);
    EXPECT_STREQ(team->GetTeamNameText(), "Termites of the");
}

TEST_F(TeamTest, TwoHundredPlayersSentKeepEighty) {
    std::vector<int32_t> sent;
    // Values start at 100 so that a value cannot be mistaken for its position: element i carries
    // 100 + i, the last slot kept is 79 with 179, and 180 to 299 are dropped.
    for (int32_t i = 0; i < 200; ++i) sent.push_back(100 + i);
    C_Team* team = SendTeam(42, 2, "Ants", sent);
    ASSERT_NE(team, nullptr);
    // Asserted rather than expected, because the reads of slots 0 and 79 below need the full
    // length.
    ASSERT_EQ(team->GetPlayerCount(), 80);
    EXPECT_EQ(team->m_aPlayers[0], 100);
    EXPECT_EQ(team->m_aPlayers[79], 179);
}

// An engine other than the host's may hand the proxies anything: the
// length is clamped and elements outside the list are dropped.
TEST_F(TeamTest, TheProxiesKeepToTheListWhateverTheEngineSays) {
    C_Team* team = SendTeam(43, 2, "Ants", {1, 2});
    ASSERT_NE(team, nullptr);
    // The table is taken from the live entity's class entry and searched by name at its top level
    // only. A missing property leaves the pointer null and the assertions below stop the test
    // before any call through it.
    const NetReceiveTable* table = team->GetNetClassEntry()->m_pRecvTable;
    const NetReceiveProp* array = nullptr;
    for (int32_t i = 0; i < table->m_nProps; ++i)
        if (std::string(table->m_pProps[i].m_pVarName) == "player_array") array = &table->m_pProps[i];
    ASSERT_NE(array, nullptr);
    ASSERT_NE(array->m_ArrayLengthProxy, nullptr);
    ASSERT_NE(array->m_pArrayProp, nullptr);

    // 200 and 81 are cut to 80, 80 passes unchanged, and negative lengths down to the smallest
    // integer become 0. The row with 3 has to stay last: it leaves the three-player list that the
    // element writes below start from.
    const struct {
        int32_t length;
        int32_t kept;
    } lengths[] = {{200, 80}, {81, 80}, {80, 80}, {-5, 0}, {INT32_MIN, 0}, {3, 3}};
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.length);
        array->m_ArrayLengthProxy(team->GetReceiveBase(), 43, c.length);
        EXPECT_EQ(team->GetPlayerCount(), c.kept);
    }

    // Three players now; writes at -1, 3 and far beyond change nothing.
    const NetReceiveProp& element = *array->m_pArrayProp;
    // 79 is the interesting position: it is within the 80 players the list can hold but past the
    // current length of 3, so the bound has to be the length, not the capacity.
    for (int32_t at : {-1, 3, 79, 1 << 20}) {
        NetReceiveProxyData data{};
        data.m_pRecvProp = &element;
        data.m_Value.m_Type = DPT_Int;
        data.m_Value.m_Int = 77;
        data.m_iElement = at;
        // The output pointer is null, so the proxy has to find its slot from the receive base and
        // m_iElement.
        element.m_ProxyFn(&data, team->GetReceiveBase(), nullptr);
    }
    // Zeros, not the 1 and 2 first sent: the list was emptied on the way, and growing it again
    // gives cleared elements.
    EXPECT_EQ(PlayersOf(*team), (std::vector<int32_t>{0, 0, 0}));
    NetReceiveProxyData data{};
    data.m_pRecvProp = &element;
    data.m_Value.m_Type = DPT_Int;
    data.m_Value.m_Int = 77;
    // Position 2 is the last valid one for a length of 3, so this write must land.
    data.m_iElement = 2;
    element.m_ProxyFn(&data, team->GetReceiveBase(), nullptr);
    EXPECT_EQ(PlayersOf(*team), (std::vector<int32_t>{0, 0, 77}));
}

TEST_F(TeamTest, LookupsFindTheFirstTeamMadeAndForgetReleasedOnes) {
    // The first two teams share number 2 and both list player 4, so only the order of creation can
    // decide those lookups.
    C_Team* first = SendTeam(50, 2, "Ants", {3, 4});
    C_Team* second = SendTeam(51, 2, "Wasps", {4, 5});
    C_Team* third = SendTeam(52, 3, "Termites", {6});
    ASSERT_TRUE(first && second && third);

    EXPECT_EQ(Team_FindByNumber(2), first);
    EXPECT_EQ(Team_FindByNumber(3), third);
    EXPECT_EQ(Team_FindByNumber(4), nullptr);
    EXPECT_EQ(Team_FindByPlayerIndex(4), first);
    EXPECT_EQ(Team_FindByPlayerIndex(5), second);
    EXPECT_EQ(Team_FindByPlayerIndex(7), nullptr);

    ASSERT_TRUE(m_net.ReleaseEntity(50));
    // With the first team gone, the same two questions fall through to the second.
    EXPECT_EQ(Team_FindByNumber(2), second);
    EXPECT_EQ(Team_FindByPlayerIndex(4), second);
    ASSERT_TRUE(m_net.ReleaseEntity(51));
    ASSERT_TRUE(m_net.ReleaseEntity(52));
    EXPECT_EQ(Team_FindByNumber(2), nullptr);
    EXPECT_EQ(Team_FindByNumber(3), nullptr);
}

TEST_F(TeamTest, PlayersAreFoundThroughTheEntityListAndTheLocalPlayersTeamByIndex) {
    ListedPlayer worker(4);
    // The three entries cover a listed player, a valid index with nothing in it, and an index that
    // cannot exist.
    C_Team* ants = SendTeam(60, 2, "Ants", {4, 7, -3});
    C_Team* wasps = SendTeam(61, 3, "Wasps", {5});
    ASSERT_TRUE(ants && wasps);

    EXPECT_EQ(ants->GetPlayerAt(0), &worker);
    // The argument is a position in the team's list for both calls: 0 finds the entity whose index
    // is 4.
    EXPECT_EQ(ants->GetPlayerByIndex(0), &worker);
    EXPECT_EQ(ants->GetPlayerAt(1), nullptr);  // index 7 holds no entity
    EXPECT_EQ(ants->GetPlayerAt(2), nullptr);  // no such entity index
    EXPECT_EQ(ants->GetPlayerAt(3), nullptr);  // past the list
    EXPECT_EQ(ants->GetPlayerAt(-1), nullptr);

    // Guards against a local player left over from another test, which would make the next check
    // meaningless.
    ASSERT_EQ(C_BasePlayer::LocalPlayer(), nullptr);
    EXPECT_EQ(Team_GetLocalPlayerTeam(), nullptr);
    C_BasePlayer::SetLocalPlayer(&worker);
    EXPECT_EQ(Team_GetLocalPlayerTeam(), ants);
    // Replacing the list drops index 4, and the local player's team is gone at once, so the answer
    // follows the current lists.
    ASSERT_TRUE(m_net.UpdateEntity(60, {Players({7})}));
    EXPECT_EQ(Team_GetLocalPlayerTeam(), nullptr);
    C_BasePlayer::SetLocalPlayer(nullptr);
}

TEST_F(TeamTest, TheRulesProxyIsCurrentWhileTheServerKeepsIt) {
    NetClassEntry* entry = m_net.FindClass("CGameRulesProxy");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->m_pRecvTable->GetName(), "DT_GameRulesProxy");
    // The table has no properties, which is why the creation below can send an empty list.
    EXPECT_EQ(entry->m_pRecvTable->GetNumProps(), 0);

    EXPECT_EQ(C_GameRulesProxy::Current(), nullptr);
    IClientNetworkable* n = m_net.CreateEntity("CGameRulesProxy", 70, 1, {});
    ASSERT_NE(n, nullptr);
    auto* proxy = static_cast<C_GameRulesProxy*>(n);
    // Creation alone makes the proxy current, and the release below must clear it again, or
    // Current would point at a dead entity.
    EXPECT_EQ(C_GameRulesProxy::Current(), proxy);
    EXPECT_STREQ(proxy->GetClassTypeName(), "C_GameRulesProxy");
    EXPECT_STREQ(proxy->GetTypeLabel(), "CGameRulesProxy");
    ASSERT_TRUE(m_net.ReleaseEntity(70));
    EXPECT_EQ(C_GameRulesProxy::Current(), nullptr);
}

}  // namespace
}  // namespace qmtest
