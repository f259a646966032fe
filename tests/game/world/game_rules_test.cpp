// The game's rules: built by name from "GameRulesCreation", filled by the
// server's rules proxy through its sub-table, their round timers (with
// server times that are far off or not numbers) and their collision rule.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frame/classmap.h"
#include "frame/networld.h"
#include "game/world/c_game_rules.h"
#include "host/stringtables.h"
#include "lattice/convar.h"

namespace qmtest {
namespace {

using host::ServerProp;

// Drives the game's rules from the server's side: a string-table entry names the class to build,
// proxy updates fill the current object, and the tests read it back through Get_GameRules.
// ExpectTable and PropShape pin the receive tables those updates are matched against. The fixture
// must install the table hook before an entry is added, since the entry's callback is what creates
// the rules. Clock tests then write the start fields directly and move the engine's time.
struct PropShape {
    const char* name;
    NetPropType type;
};

// Order matters as well as content: props are compared index by index. The asserts on null and on
// the count come first because the loop indexes both lists with the same i.
void ExpectTable(const NetReceiveTable* table, const char* name, const std::vector<PropShape>& props) {
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetName(), name);
    ASSERT_EQ(table->GetNumProps(), static_cast<int32_t>(props.size()));
    for (int32_t i = 0; i < table->GetNumProps(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(table->m_pProps[i].m_pVarName, props[static_cast<size_t>(i)].name);
        EXPECT_EQ(table->m_pProps[i].m_RecvType, props[static_cast<size_t>(i)].type);
    }
}

class GameRulesWorld : public NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        m_table = m_tables.CreateStringTable("GameRulesCreation");
        InstallGameRulesTableHook(&m_tables);
        ASSERT_TRUE(m_table->HasCallback());
    }
    void TearDown() override {
        // The convar outlives a single test, so the durations set by the countdown cases are put
        // back here before the next test reads them.
        sv_pre_round_duration.ResetToDefault();
        GameRules_ModuleShutdown();
        NetWorld::TearDown();
    }

    // The server's entry, the class name as its user data.
    void NameRules(const std::string& entry, const char* className) {
        // The length includes the terminating zero, so the receiver can read the user data as a C
        // string.
        m_table->AddString(entry, className, static_cast<int32_t>(std::strlen(className) + 1));
    }

    c_game_rules* StartRules() {
        NameRules("gamerules", "game_rules");
        return Get_GameRules();
    }

    // The names must match those of the receive tables, as fields are matched by name; a misspelt
    // one would show up in the unmatched count of the layer's statistics.
    static ServerProp RulesData(float roundStart, float preRoundStart, int32_t gameOver, int32_t mode) {
        return ServerProp::Table(
            "qm_game_rules_proxy_data",
            {ServerProp::Float("m_round_start", roundStart),
             ServerProp::Float("m_pre_round_start", preRoundStart), ServerProp::Int("m_game_over", gameOver),
             ServerProp::Int("m_game_mode", mode)});
    }

    void SetTime(float now) { m_engine->globals.curtime = now; }

    host::FakeNetworkStringTableContainer m_tables;
    host::FakeNetworkStringTable* m_table = nullptr;
};

TEST_F(GameRulesWorld, TheTablesAndRegistrationsCarryTheGamesNames) {
    NetClassEntry* entry = m_net.FindClass("game_rules_proxy");
    ASSERT_NE(entry, nullptr);
    const NetReceiveTable* proxyTable = entry->m_pRecvTable;
    ExpectTable(proxyTable, "DT_game_rules_proxy",
                {{"baseclass", DPT_DataTable}, {"qm_game_rules_proxy_data", DPT_DataTable}});
    EXPECT_STREQ(proxyTable->m_pProps[0].m_pDataTable->GetName(), "DT_GameRulesProxy");
    ExpectTable(proxyTable->m_pProps[1].m_pDataTable, "DT_game_rules",
                {{"m_round_start", DPT_Float},
                 {"m_pre_round_start", DPT_Float},
                 {"m_game_over", DPT_Int},
                 {"m_game_mode", DPT_Int}});

    // The class map makes the proxy without giving it an entity slot.
    IClassMap* classes = Get_ClassMap();
    EXPECT_STREQ(classes->Lookup("game_rules_proxy"), "qm_game_rules_proxy");
    EXPECT_EQ(classes->GetObjectSize("qm_game_rules_proxy"),
              static_cast<int32_t>(sizeof(c_game_rules_proxy)));
    // Made directly through the class map, not through the network layer, so no entity index is
    // assigned and the test owns the object until the delete below.
    C_BaseEntity* made = classes->CreateByMapName("qm_game_rules_proxy");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassTypeName(), "game_rules_proxy");
    EXPECT_STREQ(made->GetTypeLabel(), "c_game_rules_proxy");
    EXPECT_EQ(made->GetNetClassEntry(), entry);
    EXPECT_EQ(made->GetEntityIndex(), -1);
    EXPECT_EQ(C_GameRulesProxy::Current(), made);
    delete made;
    // Destroying the proxy has to clear the current pointer, or later callers would reach a
    // deleted object.
    EXPECT_EQ(C_GameRulesProxy::Current(), nullptr);

    EXPECT_STREQ(sv_pre_round_duration.GetDefault(), "5");
    // Comparing with the whole mask requires both bits to be set; a plain non-zero test would
    // accept either one.
    EXPECT_EQ(sv_pre_round_duration.Flags() & 0x2100, 0x2100);
    EXPECT_STREQ(sv_round_duration.GetDefault(), "-1");
    EXPECT_EQ(sv_round_duration.Flags() & 0x2100, 0x2100);
}

// Rules pointers are good only until the next entry: each one replaces the object, so the test
// fetches it again and leaves the old pointer alone.
TEST_F(GameRulesWorld, EachCreationEntryReplacesTheRulesAndGetGameRulesFollows) {
    ASSERT_EQ(Get_GameRules(), nullptr);
    c_game_rules* first = StartRules();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<C_GameRules*>(first), GameRules());
    EXPECT_STREQ(first->GetRulesClassName(), "game_rules");
    EXPECT_STREQ(first->Name(), "CGameRules");
    EXPECT_TRUE(first->IsMultiplayerGame());
    EXPECT_EQ(first->m_game_over, 0);
    EXPECT_EQ(first->m_game_mode, 0);
    EXPECT_EQ(first->m_round_start, -1.0f);
    EXPECT_EQ(first->m_pre_round_start, -1.0f);
    EXPECT_EQ(first->reserved_count(), 0);
    EXPECT_TRUE(first->reserved_flag());

    // Marked so the fresh object is told apart even at the same address.
    first->m_game_mode = 1;
    first->m_round_start = 40.0f;
    // The entry's own name differs and the class name is in capitals, yet rules are built: the
    // class is found regardless of case, and the entry name does not select it.
    NameRules("again", "GAME_RULES");
    c_game_rules* second = Get_GameRules();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_game_mode, 0);
    EXPECT_EQ(second->m_round_start, -1.0f);

    // Rules of another class are not the game's: nothing answers.
    NameRules("other", "CMultiplayRules");
    // The two getters part here: GameRules returns whatever rules exist, while Get_GameRules
    // answers null unless they are of the game's own class.
    ASSERT_NE(GameRules(), nullptr);
    EXPECT_EQ(Get_GameRules(), nullptr);
}

TEST_F(GameRulesWorld, TheProxysUpdatesLandInTheCurrentRules) {
    c_game_rules* rules = StartRules();
    ASSERT_NE(rules, nullptr);
    IClientNetworkable* n = m_net.CreateEntity("game_rules_proxy", 30, 1, {RulesData(12.5f, 7.25f, 1, 1)});
    ASSERT_NE(n, nullptr);
    // Zero unmatched and mismatched props shows that each sent field found a receiver of the right
    // type, which the value checks alone would not prove for the table as a whole.
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(m_net.LastStats().mismatched, 0);
    EXPECT_EQ(rules->m_round_start, 12.5f);
    EXPECT_EQ(rules->m_pre_round_start, 7.25f);
    EXPECT_EQ(rules->m_game_over, 1);
    EXPECT_EQ(rules->m_game_mode, 1);
    C_BaseEntity* proxy = static_cast<C_BaseEntity*>(n);
    EXPECT_STREQ(proxy->GetClassTypeName(), "game_rules_proxy");
    EXPECT_STREQ(proxy->GetTypeLabel(), "c_game_rules_proxy");
    EXPECT_EQ(C_GameRulesProxy::Current(), proxy);

    // New rules start over; the proxy's next update fills them.
    NameRules("next", "game_rules");
    c_game_rules* next = Get_GameRules();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->m_round_start, -1.0f);
    ASSERT_TRUE(m_net.UpdateEntity(30, {RulesData(3.0f, -1.0f, 0, 0)}));
    EXPECT_EQ(next->m_round_start, 3.0f);
    EXPECT_EQ(next->m_pre_round_start, -1.0f);

    // Without the game's rules the values have nowhere to go.
    NameRules("other", "CMultiplayRules");
    // The update still has to decode and report success; the proxy must cope with a null
    // Get_GameRules instead of writing through it.
    EXPECT_TRUE(m_net.UpdateEntity(30, {RulesData(9.0f, 9.0f, 2, 1)}));
}

// Elapsed time is now minus start, cut toward zero: 12.99 - 10 gives 2, and 9.5 - 10 gives 0, not
// -1. A negative start answers -1 whatever the clock says, yet only exactly -1 counts as not
// started. A NaN start yields 0, and differences outside the 32-bit range stop at its ends, as 3e9
// does at INT32_MAX.
TEST_F(GameRulesWorld, TheRoundClockCountsWholeSecondsAndSaturates) {
    c_game_rules* rules = StartRules();
    ASSERT_NE(rules, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        float start;
        float now;
        int32_t elapsed;
        bool started;
    } cases[] = {
        {-1.0f, 50.0f, -1, false},  // no round yet
        {0.0f, 7.9f, 7, true},      // a round from server time 0
        {-0.5f, 50.0f, -1, true},   // only exactly -1 means "none"
        {-2.0f, 50.0f, -1, true},       {10.0f, 12.99f, 2, true},
        {10.0f, 9.5f, 0, true},  // truncated toward zero
        {10.0f, 8.5f, -1, true},        {nan, 50.0f, 0, true},
        {1e30f, 0.0f, INT32_MIN, true},  // a start far ahead saturates
        {0.0f, 3e9f, INT32_MAX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " now " << c.now);
        rules->m_round_start = c.start;
        SetTime(c.now);
        EXPECT_EQ(rules->round_elapsed_seconds(), c.elapsed);
        EXPECT_EQ(rules->round_elapsed(), c.elapsed);
        EXPECT_EQ(rules->is_round_started(), c.started);
        EXPECT_EQ(rules->has_round_start(), c.started);
    }

    const struct Over {
        int32_t value;
        bool over;
    } overs[] = {{0, false}, {1, true}, {-5, false}, {INT32_MIN, false}, {INT32_MAX, true}};
    // Only values above zero mean the game is over; testing for non-zero would wrongly accept -5
    // and INT32_MIN.
    for (const Over& o : overs) {
        rules->m_game_over = o.value;
        EXPECT_EQ(rules->is_game_over(), o.over) << o.value;
    }
}

// The answer is the integer duration minus the truncated elapsed seconds: 5 - 3 = 2 at 103.9. A
// negative start or a negative duration gives -1 at once, so "-3" does not produce -4. Otherwise
// there is no floor: a duration of 0 after 3e9 seconds gives 0 - INT32_MAX. Callers therefore
// cannot take -1 as the lowest result.
TEST_F(GameRulesWorld, TheCountdownIsTheDurationLessTheWholeSecondsSinceItStarted) {
    c_game_rules* rules = StartRules();
    ASSERT_NE(rules, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        const char* duration;
        float start;
        float now;
        int32_t left;
    } cases[] = {
        {"5", 100.0f, 103.9f, 2},      {"5", 100.0f, 106.2f, -1},  // run out: the same -1 as no countdown
        {"5", 100.0f, 105.0f, 0},      {"5", -1.0f, 103.0f, -1},
        {"5", -0.5f, 103.0f, -1},      {"-3", 100.0f, 101.0f, -1},
        {"0", 100.0f, 100.5f, 0},      {"7.9", 100.0f, 101.0f, 6},     // the duration's integer value
        {"5", nan, 103.0f, 5},         {"5", 1e30f, 0.0f, INT32_MAX},  // 5 - INT32_MIN saturates
        {"0", 0.0f, 3e9f, -INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "duration " << c.duration << " start " << c.start << " now " << c.now);
        sv_pre_round_duration.SetString(c.duration);
        rules->m_pre_round_start = c.start;
        SetTime(c.now);
        EXPECT_EQ(rules->pre_round_seconds_left(), c.left);
        EXPECT_EQ(rules->pre_round_remaining(), c.left);
    }
}

TEST_F(GameRulesWorld, GroupsEightAndElevenNeverCollideAndThirteenAlwaysMeetsItself) {
    c_game_rules* rules = StartRules();
    ASSERT_NE(rules, nullptr);
    // Through the rules every trace filter consults.
    C_GameRules* current = GameRules();
    // Both orders are asked because the rule must be symmetric; a filter may pass the two groups
    // either way round.
    EXPECT_FALSE(current->GroupsCollide(11, 8));
    EXPECT_FALSE(current->GroupsCollide(8, 11));
    EXPECT_TRUE(current->GroupsCollide(13, 13));
    // The qualified call bypasses the override and shows that the base rule refuses this pair, so
    // the game's rule really changes the answer.
    EXPECT_FALSE(rules->C_TeamplayRules::GroupsCollide(13, 13));

    // Every other pair keeps the base rule's answer, (8, 8) among them.
    int32_t differing = 0;
    for (int32_t a = 0; a < 20; ++a)
        for (int32_t b = 0; b < 20; ++b) {
            const bool special = (a == 8 && b == 11) || (a == 11 && b == 8) || (a == 13 && b == 13);
            if (special) continue;
            // Differences are counted rather than asserted one by one, so a broken rule gives a
            // single failure for the 397 ordinary pairs out of 400.
            if (rules->should_collide(a, b) != rules->C_TeamplayRules::GroupsCollide(a, b)) ++differing;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(rules->should_collide(8, 8), rules->C_TeamplayRules::GroupsCollide(8, 8));
}

}  // namespace
}  // namespace qmtest
