// The player resource as the scoreboard reads it: a networked test subclass
// fills the arrays the way the game's own will, the engine's player
// information decides names, bots and the TV relay, and the module-wide
// pointer follows the entity's life.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "../frame/networld.h"
#include "entities/c_baseplayer.h"
#include "entities/c_playerresource.h"
#include "entities/networkedfactory.h"
#include "frame/c_team.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"

using host::ServerProp;

// The game's subclass receives the arrays; this one does the same for the
// tests, under its own class name.
class C_TestPlayerResource : public C_PlayerResource {
public:
    // Without this override the entity would report the base class's entry. The definition has to
    // wait until the entry object exists further down.
    NetClassEntry* GetNetClassEntry() override;
    // The class entry below holds a pointer to this function, which is how a create message naming
    // "CTestPlayerResource" ends up building this type.
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial) {
        return CreateNetworkedEntity<C_TestPlayerResource>(entityIndex, serial);
    }
};

DECLARE_NET_RECV_TABLE(DT_TestPlayerResource)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define RES_FIELD(field) static_cast<int32_t>(offsetof(C_TestPlayerResource, field))
// clang-format off
BEGIN_NET_RECV_TABLE(DT_TestPlayerResource)
    NetProp_DataTable("baseclass", 0, 0, &DT_PlayerResource::g_RecvTable),
    NetProp_Int("m_iPing[0]", RES_FIELD(m_iPing), 4),
    NetProp_Array(C_PlayerResource::kSlots, 4, "m_iPing"),
    NetProp_Int("m_iScore[0]", RES_FIELD(m_iScore), 4),
    NetProp_Array(C_PlayerResource::kSlots, 4, "m_iScore"),
    NetProp_Int("m_iDeaths[0]", RES_FIELD(m_iDeaths), 4),
    NetProp_Array(C_PlayerResource::kSlots, 4, "m_iDeaths"),
    NetProp_Int("m_bConnected[0]", RES_FIELD(m_bConnected), 1),
    NetProp_Array(C_PlayerResource::kSlots, 1, "m_bConnected"),
    NetProp_Int("m_iTeam[0]", RES_FIELD(m_iTeam), 4),
    NetProp_Array(C_PlayerResource::kSlots, 4, "m_iTeam"),
    NetProp_Int("m_bAlive[0]", RES_FIELD(m_bAlive), 1),
    NetProp_Array(C_PlayerResource::kSlots, 1, "m_bAlive"),
    NetProp_Int("m_iHealth[0]", RES_FIELD(m_iPlayerHealth), 4),
    NetProp_Array(C_PlayerResource::kSlots, 4, "m_iHealth"),
END_NET_RECV_TABLE()
// clang-format on
#undef RES_FIELD
#pragma GCC diagnostic pop

        namespace {
    // The name here must match the one Send passes to CreateEntity, and the table decides which
    // sent properties reach which fields.
    NetClassEntry g_TestPlayerResourceClass("CTestPlayerResource", &C_TestPlayerResource::CreateNetworked,
                                            nullptr, &DT_TestPlayerResource::g_RecvTable);
}  // namespace

NetClassEntry* C_TestPlayerResource::GetNetClassEntry() { return &g_TestPlayerResourceClass; }

namespace {

// Kept apart from the other entity indices used in these tests: players at 1 and 3, a team at 40
// and a second resource at 91.
constexpr int32_t kResourceIndex = 90;

// One array of 81 ints, all `fill` but the given slots.
ServerProp Slots(const std::string& name, std::vector<std::pair<int32_t, int32_t>> values, int32_t fill = 0) {
    // Each element carries the name of the array's element property, such as "m_iPing[0]",
    // whatever its position; the position in the list gives the slot. Slots("m_iPing", {{1, 40},
    // {5, 99}}) gives 40 at position 1, 99 at 5 and 0 elsewhere. For a slot listed twice the last
    // value wins, and a slot outside the array is ignored.
    std::vector<ServerProp> elements;
    for (int32_t i = 0; i < C_PlayerResource::kSlots; ++i) {
        int32_t value = fill;
        for (const auto& v : values)
            if (v.first == i) value = v.second;
        elements.push_back(ServerProp::Int(name + "[0]", value));
    }
    return ServerProp::Array(name, elements);
}

PlayerInfo Info(const char* name, bool bot = false, bool relay = false) {
    PlayerInfo info;
    // The copy adds a terminator only when the text is shorter than the field, so names passed
    // here must be short. The test for a full field writes the record itself.
    std::strncpy(info.name, name, sizeof info.name);
    info.fakePlayer = bot;
    info.isTVRelay = relay;
    return info;
}

class PlayerResourceTest : public qmtest::NetWorld {
protected:
    void TearDown() override {
        // The local player pointer is module-wide, so it is cleared before the base fixture takes
        // its world down and cannot carry over into the next test.
        C_BasePlayer::SetLocalPlayer(nullptr);
        NetWorld::TearDown();
    }

    // Slots 1 to 4 connected; 5 free but carrying values the server left.
    C_PlayerResource* Send() {
        // Slot 80 is connected as well, which puts the last slot of the array under test. Slots
        // left out of a list are sent as 0.
        IClientNetworkable* made = m_net.CreateEntity(
            "CTestPlayerResource", kResourceIndex, 1,
            {Slots("m_iPing", {{1, 40}, {5, 99}}), Slots("m_iScore", {{1, 7}, {2, -3}, {5, 99}}),
             Slots("m_iDeaths", {{1, 2}, {5, 99}}),
             Slots("m_bConnected", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {80, 1}}),
             Slots("m_iTeam", {{1, 2}, {5, 3}}), Slots("m_bAlive", {{1, 1}, {5, 1}}),
             Slots("m_iHealth", {{1, 100}, {5, 99}})});
        // Zero in both counts means that every sent property found a receiver of a fitting kind. A
        // misspelt name would otherwise only surface later as slots that read 0.
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        return static_cast<C_PlayerResource*>(made);
    }
};

TEST_F(PlayerResourceTest, ConstructionSetsTeamColoursAndTheCurrentResources) {
    EXPECT_EQ(CurrentGameResources(), nullptr);
    C_PlayerResource* resource = Send();
    ASSERT_NE(resource, nullptr);
    // The cast matters: the interface is a base of the resource, so its address may differ from
    // the object's own, and both sides must be interface pointers.
    EXPECT_EQ(CurrentGameResources(), static_cast<IGameResources*>(resource));
    EXPECT_STREQ(resource->GetClassTypeName(), "C_PlayerResource");
    // This one comes from the game's own class rather than the test subclass, and gets another
    // index so that two resources live side by side.
    IClientNetworkable* plain = m_net.CreateEntity("CPlayerResource", 91, 1, {});
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetNetClassEntry()->GetName(), "CPlayerResource");
    EXPECT_EQ(CurrentGameResources()->TeamColorOf(0), Color(204, 204, 204, 255));
    EXPECT_EQ(CurrentGameResources()->TeamColorOf(4), Color(204, 204, 204, 255));
    // -1 and 5 lie just outside the valid teams 0 to 4. Such teams get a colour that is zero
    // throughout, alpha included.
    for (int32_t team : {-1, 5, 1000}) {
        SCOPED_TRACE(team);
        EXPECT_EQ(CurrentGameResources()->TeamColorOf(team), Color(0, 0, 0, 0));
    }
    // The newest entity is the current one; destroying either leaves the
    // pointer only where it still names a live entity.
    ASSERT_TRUE(m_net.ReleaseEntity(91));
    // The resource at index 90 is still alive here, yet the pointer does not fall back to it: once
    // the current resource goes, there is none.
    EXPECT_EQ(CurrentGameResources(), nullptr);
    ASSERT_TRUE(m_net.ReleaseEntity(kResourceIndex));
    EXPECT_EQ(CurrentGameResources(), nullptr);
}

TEST_F(PlayerResourceTest, SlotAnswersFollowConnectionAndRange) {
    IGameResources* res = Send();
    ASSERT_NE(res, nullptr);
    struct Row {
        int32_t index;
        bool connected, alive;
        int32_t score, ping, deaths, team, health;
    };
    // 80 is the last valid slot and 81 the first past the end. 1 << 30 probes the range check
    // itself: scaled by 4 bytes it is 2^32, which wraps to 0 in 32 bits. Slot 2 shows that a
    // negative score passes through unchanged.
    const Row rows[] = {
        {1, true, true, 7, 40, 2, 2, 100},
        {2, true, false, -3, 0, 0, 0, 0},
        // Free: the values the server left are not shown, but alive and
        // team are read as they are.
        {5, false, true, 0, 0, 0, 3, 0},
        {80, true, false, 0, 0, 0, 0, 0},
        {-1, false, false, 0, 0, 0, 0, 0},
        {81, false, false, 0, 0, 0, 0, 0},
        {1 << 30, false, false, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(res->PlayerIsConnected(row.index), row.connected);
        EXPECT_EQ(res->PlayerIsAlive(row.index), row.alive);
        EXPECT_EQ(res->PlayerScoreOf(row.index), row.score);
        EXPECT_EQ(res->PlayerPingOf(row.index), row.ping);
        EXPECT_EQ(res->PlayerDeathsOf(row.index), row.deaths);
        EXPECT_EQ(res->PlayerTeamOf(row.index), row.team);
        EXPECT_EQ(res->PlayerHealthOf(row.index), row.health);
        // The frag answer is the same fixed number for connected, free and out-of-range slots, so
        // it does not depend on the index at all.
        EXPECT_EQ(res->PlayerFragsOf(row.index), 666);
    }
}

TEST_F(PlayerResourceTest, NamesBotsAndTheRelayComeFromTheEnginesPlayerInformation) {
    C_PlayerResource* res = Send();
    ASSERT_NE(res, nullptr);
    m_engine->engineClient.SetPlayerInfo(1, Info("queen"));
    m_engine->engineClient.SetPlayerInfo(2, Info("drone", true));
    m_engine->engineClient.SetPlayerInfo(3, Info("tv", false, true));
    // Slot 5 is not connected but has a full record with both flags set, so only the connection
    // check can turn its answers into "unconnected", no bot and no relay.
    m_engine->engineClient.SetPlayerInfo(5, Info("ghost", true, true));
    // Slot 4 is connected but the engine knows nothing of it.

    struct Row {
        int32_t index;
        const char* name;
        bool bot, relay;
    };
    // Two different fallbacks appear: a slot in range without a usable player gives "unconnected",
    // while an index outside the array gives "ERRORNAME".
    const Row rows[] = {
        {1, "queen", false, false},       {2, "drone", true, false},        {3, "tv", false, true},
        {4, "unconnected", false, false}, {5, "unconnected", false, false}, {81, "ERRORNAME", false, false},
        {-5, "ERRORNAME", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_STREQ(res->PlayerNameOf(row.index), row.name);
        EXPECT_EQ(res->PlayerIsBot(row.index), row.bot);
        EXPECT_EQ(res->IsTVRelay(row.index), row.relay);
    }

    // The name is cached in the slot and replaced on the next request.
    const char* cached = res->PlayerNameOf(1);
    // The caller gets a pointer into the slot's own buffer, not a copy. A pointer kept from an
    // earlier request therefore sees its text change when the name is asked for again.
    EXPECT_EQ(cached, res->m_szNames[1]);
    m_engine->engineClient.SetPlayerInfo(1, Info("worker"));
    EXPECT_STREQ(res->PlayerNameOf(1), "worker");
}

TEST_F(PlayerResourceTest, AnUnterminatedOrFormattingNameIsCopiedBoundedAndAsText) {
    C_PlayerResource* res = Send();
    ASSERT_NE(res, nullptr);
    PlayerInfo info;
    std::memset(info.name, 'x', sizeof info.name);  // no terminator at all
    m_engine->engineClient.SetPlayerInfo(1, info);
    // What follows the name in the record must not leak into the cache.
    EXPECT_EQ(std::string(res->PlayerNameOf(1)), std::string(31, 'x'));

    // The name has to be copied as plain text. Used as a format string, "%s" would read an
    // argument that was never passed and "%n" would write through one.
    m_engine->engineClient.SetPlayerInfo(2, Info("%s%n%x"));
    EXPECT_STREQ(res->PlayerNameOf(2), "%s%n%x");
}

TEST_F(PlayerResourceTest, LocalAndTeamAnswers) {
    IGameResources* res = Send();
    ASSERT_NE(res, nullptr);
    EXPECT_FALSE(res->PlayerIsLocal(0));  // no local player yet
    // The engine's index is set before the entity is created, so that the new player at index 3 is
    // recognised as the local one.
    m_engine->engineClient.SetLocalPlayerIndex(3);
    ASSERT_NE(m_net.CreateEntity("CBasePlayer", 3, 1, {}), nullptr);
    ASSERT_NE(C_BasePlayer::LocalPlayer(), nullptr);
    EXPECT_TRUE(res->PlayerIsLocal(3));
    EXPECT_FALSE(res->PlayerIsLocal(1));

    EXPECT_STREQ(res->TeamNameOf(2), "Unknown");
    EXPECT_EQ(res->TeamScoreOf(2), 0);
    // The team is found by its team number 2, not by its entity index 40. Until such an entity
    // exists the answers are "Unknown" and 0.
    ASSERT_NE(
        m_net.CreateEntity("CTeam", 40, 1,
                           {ServerProp::Int("m_iTeamNum", 2), ServerProp::String("m_szTeamname", "Ants"),
                            ServerProp::Int("m_iScore", 12)}),
        nullptr);
    EXPECT_STREQ(res->TeamNameOf(2), "Ants");
    EXPECT_EQ(res->TeamScoreOf(2), 12);
}

TEST_F(PlayerResourceTest, TheDisplayNameIsEmptyOnceTheResourceIsGone) {
    m_engine->engineClient.SetPlayerInfo(1, Info("queen"));
    // The entity index doubles as the player slot, so the player at index 1 shows the name set for
    // slot 1.
    ASSERT_NE(m_net.CreateEntity("CBasePlayer", 1, 1, {}), nullptr);
    auto* player = static_cast<C_BasePlayer*>(ClientEntityList().BaseEntityAtIndex(1));
    ASSERT_NE(Send(), nullptr);
    EXPECT_STREQ(player->GetDisplayName(), "queen");
    ASSERT_TRUE(m_net.ReleaseEntity(kResourceIndex));
    EXPECT_EQ(CurrentGameResources(), nullptr);
    // The player object is still alive; only the route to its name is gone, and the answer is an
    // empty string rather than a null pointer.
    EXPECT_STREQ(player->GetDisplayName(), "");
}

}  // namespace
