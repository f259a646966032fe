// The game rules: built from the class the server names in
// "GameRulesCreation" through the registered factories, replaced by the
// next entry, refused with a warning for a class the client lacks; their
// collision rule and fixed answers; and the game string pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/gamerules.h"
#include "frame/gamestringpool.h"
#include "frame/gamesystem.h"
#include "host/stringtables.h"
#include "plinth/dbg.h"

namespace {

// Rules that note their life and their frame updates in one shared log, so a
// test sees which instance the game-system lists still call.
std::vector<std::string> g_ProbeLog;
// Counts every ProbeRules built in the process and is never reset, so tests work out expected ids
// from its current value, not from 1.
int g_ProbeCount = 0;

class ProbeRules : public C_GameRules {
public:
    ProbeRules() : m_id(++g_ProbeCount) {}
    ~ProbeRules() override { g_ProbeLog.push_back("deleted " + std::to_string(m_id)); }
    bool IsMultiplayerGame() override { return false; }
    const char* GetRulesClassName() const override { return "CProbeRules"; }
    void Update(float) override { g_ProbeLog.push_back("update " + std::to_string(m_id)); }

    int m_id;
};

// The pointer is dropped on purpose: constructing the rules is what makes them current, and the
// "deleted" entries in the log show that a later table entry destroys them.
void CreateProbeRules() { new ProbeRules; }
CGameRulesRegister g_ProbeRulesRegister("CProbeRules", &CreateProbeRules);

// A factory that makes nothing.
void CreateNothing() {}
// The class name is found here but no object appears, which leads to the "not created" warning
// instead of the "missing gamerules class" one.
CGameRulesRegister g_EmptyRulesRegister("CEmptyRules", &CreateNothing);

// The spew hook is a plain function without a context argument, so it reaches the running test's
// list through this pointer; null means nothing is collected.
std::vector<std::string>* g_pWarnings = nullptr;

void CaptureWarnings(SpewType type, int, const char* text) {
    if (g_pWarnings && type == SpewType::Warning) g_pWarnings->push_back(text);
}

class GameRulesTest : public ::testing::Test {
protected:
    // The table has to exist before the hook is installed, since installing on a container without
    // it attaches nothing. The spew hook goes in first, so warnings from the installation would be
    // caught too.
    void SetUp() override {
        g_ProbeLog.clear();
        g_pWarnings = &m_warnings;
        m_previousSpew = SpewOutput_Set(&CaptureWarnings);
        m_table = m_tables.CreateStringTable("GameRulesCreation");
        InstallGameRulesTableHook(&m_tables);
        ASSERT_TRUE(m_table->HasCallback());
    }
    void TearDown() override {
        // Runs while m_tables and the warning list are still alive. It also lets the next test
        // hook its own table, because a hook already in place makes a further install do nothing.
        GameRules_ModuleShutdown();
        SpewOutput_Set(m_previousSpew);
        g_pWarnings = nullptr;
    }

    // The server's entry: a string and, as its user data, the class name
    // with its terminator.
    void Name(const std::string& entry, const char* className) {
        // The length counts the terminator: "CProbeRules" has 11 letters, so 12 bytes are stored.
        m_table->AddString(entry, className, static_cast<int32_t>(std::strlen(className) + 1));
    }

    host::FakeNetworkStringTableContainer m_tables;
    host::FakeNetworkStringTable* m_table = nullptr;
    std::vector<std::string> m_warnings;
    SpewOutputFunc m_previousSpew = nullptr;
};

TEST_F(GameRulesTest, AnEntryNamingTheMultiplayRulesInAnyCaseMakesThem) {
    ASSERT_EQ(GameRules(), nullptr);
    Name("gamerules", "cmultiplayrules");
    C_GameRules* rules = GameRules();
    ASSERT_NE(rules, nullptr);
    // The entry was all lower case, yet the rules report their own spelling, so the text sent
    // serves only for the lookup.
    EXPECT_STREQ(rules->GetRulesClassName(), "CMultiplayRules");
    EXPECT_TRUE(rules->IsMultiplayerGame());
    EXPECT_STREQ(rules->Name(), "CGameRules");
    EXPECT_TRUE(rules->RunsPerFrame());
    EXPECT_TRUE(m_warnings.empty());
}

TEST_F(GameRulesTest, EachEntryReplacesTheRulesAndTheOldOnesLeaveTheGameSystems) {
    Name("first", "CProbeRules");
    ASSERT_NE(GameRules(), nullptr);
    // Ids come from the counter, so its value now is the id of the rules just built, and the next
    // probe will get before + 1.
    const int before = g_ProbeCount;
    GameSystems_Update(0.1f);
    // Before the registry's first start-up (this test run alone) the rules
    // wait on the pending list; start-up takes them in. Once it has run,
    // as when the client's own tests ran first, rules join at once and the
    // systems already listed must not be started a second time.
    if (g_ProbeLog.empty()) {
        ASSERT_TRUE(GameSystems_InitAll());
        GameSystems_Update(0.1f);
    }
    // Exactly one update is expected on either path: if the first GameSystems_Update already
    // logged one, the block above is skipped.
    EXPECT_EQ(g_ProbeLog, (std::vector<std::string>{"update " + std::to_string(before)}));

    g_ProbeLog.clear();
    Name("second", "CProbeRules");
    GameSystems_Update(0.1f);
    // The old instance is deleted while the entry is handled, before the next frame, and only its
    // successor is updated.
    EXPECT_EQ(g_ProbeLog, (std::vector<std::string>{"deleted " + std::to_string(before),
                                                    "update " + std::to_string(before + 1)}));

    g_ProbeLog.clear();
    Name("third", "CMultiplayRules");
    ASSERT_NE(GameRules(), nullptr);
    EXPECT_STREQ(GameRules()->GetRulesClassName(), "CMultiplayRules");
    GameSystems_Update(0.1f);
    // CMultiplayRules writes nothing to this log, so the deletion stands alone; an "update" here
    // would mean the old probe was still listed.
    EXPECT_EQ(g_ProbeLog, (std::vector<std::string>{"deleted " + std::to_string(before + 1)}));
    EXPECT_TRUE(m_warnings.empty());
}

TEST_F(GameRulesTest, AClassTheClientCannotBuildWarnsAndLeavesNoRules) {
    const struct Case {
        const char* entry;
        std::vector<char> userData;  // sent as is; empty: none
        const char* warning;
    } cases[] = {
        {"a",
         {'C', 'N', 'o', 'R', 'u', 'l', 'e', 's', '\0'},
         "OnGameRulesCreationStringChanged: missing gamerules class 'CNoRules' on the client\n"},
        // Format directives in the name are printed, never followed.
        {"b",
         {'%', 's', '%', 'n', '%', 'x', '\0'},
         "OnGameRulesCreationStringChanged: missing gamerules class '%s%n%x' on the client\n"},
        {"c", {}, "OnGameRulesCreationStringChanged: missing gamerules class '' on the client\n"},
        {"d",
         {'\0', 'C', 'M', 'u', 'l', 't', 'i'},
         "OnGameRulesCreationStringChanged: missing gamerules class '' on the client\n"},
        {"e",
         {'C', 'E', 'm', 'p', 't', 'y', 'R', 'u', 'l', 'e', 's', '\0'},
         "OnGameRulesCreationStringChanged: game rules entity (CEmptyRules) not created\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Working rules are put in place before each bad entry, so the null result below proves
        // that the refused entry removed them. Clearing the warnings afterwards leaves only those
        // of the bad entry.
        Name(std::string("ok-") + c.entry, "CMultiplayRules");
        ASSERT_NE(GameRules(), nullptr);
        m_warnings.clear();
        // Case "c" passes a null pointer with length 0. Case "d" passes 7 bytes that begin with a
        // terminator, and both are reported as an empty name.
        m_table->AddString(c.entry, c.userData.empty() ? nullptr : c.userData.data(),
                           static_cast<int32_t>(c.userData.size()));
        EXPECT_EQ(GameRules(), nullptr);
        EXPECT_EQ(m_warnings, std::vector<std::string>{c.warning});
    }
}

TEST_F(GameRulesTest, TheNameIsReadOnlyWithinTheStoredLength) {
    // No terminator: the table holds exactly these bytes.
    const char name[] = {'C', 'M', 'u', 'l', 't', 'i', 'p', 'l', 'a', 'y', 'R', 'u', 'l', 'e', 's'};
    // sizeof gives 15, the letters alone, so a reader that looked for a terminator would run past
    // the stored bytes.
    m_table->AddString("exact", name, static_cast<int32_t>(sizeof name));
    ASSERT_NE(GameRules(), nullptr);
    EXPECT_STREQ(GameRules()->GetRulesClassName(), "CMultiplayRules");

    // A name longer than any class the client has: refused, not overrun.
    const std::string longName(300, 'R');
    m_warnings.clear();
    m_table->AddString("long", longName.data(), static_cast<int32_t>(longName.size()));
    EXPECT_EQ(GameRules(), nullptr);
    ASSERT_EQ(m_warnings.size(), 1u);
    // Finding the text at position 0 makes this a prefix check; how much of the 300-letter name
    // the warning keeps is left open.
    EXPECT_EQ(m_warnings[0].find("OnGameRulesCreationStringChanged: missing gamerules class 'RRR"), 0u);
}

TEST_F(GameRulesTest, TheTableIsHookedOnceAndOnlyWhenItExists) {
    host::FakeNetworkStringTableContainer other;
    // The lower-case table name is deliberate: the hook attaches to this table further down, so
    // the table is found whatever its case.
    host::FakeNetworkStringTable* otherTable = other.CreateStringTable("gamerulescreation");
    // SetUp has already hooked the fixture's table, so this second install must leave the other
    // container alone.
    InstallGameRulesTableHook(&other);
    EXPECT_FALSE(otherTable->HasCallback());

    GameRules_ModuleShutdown();
    host::FakeNetworkStringTableContainer empty;
    // Neither an empty container nor a null one may use up the single hook; the install after them
    // still has to succeed.
    InstallGameRulesTableHook(&empty);
    InstallGameRulesTableHook(nullptr);
    InstallGameRulesTableHook(&other);
    EXPECT_TRUE(otherTable->HasCallback());
    otherTable->AddString("rules", "CMultiplayRules", 16);
    EXPECT_NE(GameRules(), nullptr);
}

TEST(GameRulesCollision, GroupsCollideByTheFirstRuleThatApplies) {
    // Equal groups have no common answer: 7 with 7 collides, 3 with 3 does not. Changing the order
    // of the rules can therefore flip single pairs, such as 7 with 12 against 8 with 12.
    const struct {
        int32_t a, b;
        bool collide;
    } cases[] = {
        {0, 0, true},    {3, 3, false},   {7, 12, true},  {8, 12, false}, {12, 12, false}, {1, 17, true},
        {5, 17, false},  {8, 17, false},  {0, 17, true},  {10, 0, false}, {0, 10, false},  {9, 14, true},
        {0, 14, false},  {5, 15, false},  {1, 0, true},   {2, 5, false},  {1, 1, false},   {0, 16, true},
        {4, 16, false},  {3, 5, false},   {3, 8, false},  {3, 4, false},  {6, 6, false},   {0, 4, true},
        {11, 13, false}, {13, 13, false}, {5, 11, false}, {7, 11, false}, {9, 11, false},  {0, 11, true},
        {0, 12, false},  {7, 7, true},    {5, 8, true},   {17, 17, true},
    };
    C_MultiplayRules rules;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(rules.GroupsCollide(c.a, c.b), c.collide);
        // The swapped pair must give the same answer, so callers need not order the groups.
        EXPECT_EQ(rules.GroupsCollide(c.b, c.a), c.collide);
    }
}

// Exact comparison is fine here because the expected values are small whole numbers, which a float
// holds without rounding.
void ExpectVector(const Vector& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST(GameRulesAnswers, ViewVectorsAndFixedAnswers) {
    C_MultiplayRules rules;
    // A rules object on the stack becomes the current one merely by being constructed, without a
    // table entry.
    EXPECT_EQ(GameRules(), &rules);
    const GameRulesViewVectors* v = rules.GetHullTable();
    ASSERT_NE(v, nullptr);
    ExpectVector(v->m_vView, 0, 0, 20);
    ExpectVector(v->m_vHullMin, -20, -20, 0);
    ExpectVector(v->m_vHullMax, 20, 20, 40);
    // Ducking keeps the 40 by 40 footprint of the standing hull and lowers only the top, from 40
    // to 30.
    ExpectVector(v->m_vDuckHullMin, -20, -20, 0);
    ExpectVector(v->m_vDuckHullMax, 20, 20, 30);
    ExpectVector(v->m_vDuckView, 0, 0, 15);
    ExpectVector(v->m_vObsHullMin, -10, -10, -10);
    ExpectVector(v->m_vObsHullMax, 10, 10, 10);
    ExpectVector(v->m_vDeadViewHeight, 0, 0, 14);
    EXPECT_EQ(rules.GetDefaultValue90(), 90);
    EXPECT_EQ(rules.GetScaleOne(), 1.0f);
    EXPECT_EQ(rules.GetWeaponScriptKey(), nullptr);
    EXPECT_FALSE(rules.QueryEntityRecord(nullptr, nullptr));
    EXPECT_EQ(rules.QueryMenu("team", nullptr), 0);
}

TEST(GameRulesAnswers, DestroyingTheRulesClearsThePointer) {
    {
        C_MultiplayRules rules;
        ASSERT_EQ(GameRules(), &rules);
    }
    EXPECT_EQ(GameRules(), nullptr);
}

TEST(GameStringPool, EqualTextsInAnyCaseShareOneCopyUntilTheLevelEnds) {
    CGameStringPool* pool = GetGameStringPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->Name(), "CGameStringPool");
    EXPECT_FALSE(pool->RunsPerFrame());
    // The pool is shared by the whole process, so strings left by earlier tests are dropped first;
    // otherwise the counts below would be off.
    pool->LevelShutdownAfterEntities();

    EXPECT_EQ(GameStrings_Intern(nullptr), nullptr);
    EXPECT_EQ(GameStrings_Intern(""), nullptr);
    EXPECT_EQ(pool->Count(), 0);

    char text[] = "models/Queen.mdl";
    const char* pooled = GameStrings_Intern(text);
    ASSERT_NE(pooled, nullptr);
    EXPECT_NE(pooled, text);  // a copy, not the caller's buffer
    EXPECT_STREQ(pooled, "models/Queen.mdl");
    // The same pointer comes back, so the spelling interned first is the one everybody sees.
    EXPECT_EQ(GameStrings_Intern("MODELS/queen.MDL"), pooled);
    const char* other = GameStrings_Intern("models/drone.mdl");
    EXPECT_NE(other, pooled);
    EXPECT_EQ(pool->Count(), 2);

    pool->LevelShutdownAfterEntities();
    EXPECT_EQ(pool->Count(), 0);
    // EXPECT_STREQ minds case, so getting the lower-case text back proves that the earlier
    // "models/Queen.mdl" copy is gone. The pointers taken before the shutdown must not be read any
    // more.
    EXPECT_STREQ(GameStrings_Intern("models/queen.mdl"), "models/queen.mdl");
    EXPECT_EQ(pool->Count(), 1);
    pool->LevelShutdownAfterEntities();
}

}  // namespace
