// Networked string tables: the tables the client hooks by name, what their
// new entries reach, and the checks on names before they reach a loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/stringtablehooks.h"
#include "host/stringtables.h"
#include "support/testsupport.h"

namespace {

// Filled by the service lambdas and HookGameRules. The lambdas capture nothing, so they reach the
// running test's record through g_Calls.
struct Calls {
    std::vector<std::string> materials, scenes, panels;
    int gameRulesHooks = 0;
    bool materialsChanged = false;
};
// Set in SetUp and cleared at the end of TearDown, so a hook call outside those two would go
// through a null pointer.
Calls* g_Calls = nullptr;

// The game rules' own hook, as the game rules install it.
struct GameRulesSeen {
    std::string name;
    std::string data;
};
std::vector<GameRulesSeen>* g_GameRules = nullptr;
// The table that already has the callback, or null while none was found. SetUp clears it because
// the tables belong to the fixture and go with it.
INetworkStringTable* g_GameRulesTable = nullptr;

// Reads the user data as a C string, so whoever adds the entry must include the terminator. An
// entry without data is recorded with an empty string.
void OnGameRulesCreation(void*, INetworkStringTable*, int32_t, const char* newString, const void* newData) {
    g_GameRules->push_back({newString, newData ? static_cast<const char*>(newData) : ""});
}

// Counts the call before the early return, so gameRulesHooks counts calls and not installations.
// The lookup is repeated until the table exists, then the first table found is kept.
void HookGameRules(INetworkStringTableContainer* tables) {
    ++g_Calls->gameRulesHooks;
    if (g_GameRulesTable) return;
    g_GameRulesTable = tables->FindTable("GameRulesCreation");
    if (g_GameRulesTable) g_GameRulesTable->SetStringChangedCallback(nullptr, OnGameRulesCreation);
}

class StringTableHookTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Calls = &m_Calls;
        g_GameRules = &m_GameRules;
        g_GameRulesTable = nullptr;
        // Saved before the test's services replace them, or TearDown would have nothing to put
        // back.
        m_SavedServices = StringTables_GetHookServices();
        StringTableHookServices services;
        services.m_pfnPrecacheMaterial = [](const char* n) { g_Calls->materials.push_back(n); };
        services.m_pMaterialsChanged = &m_Calls.materialsChanged;
        services.m_pfnLoadSceneFile = [](const char* n) { g_Calls->scenes.push_back(n); };
        services.m_pfnPreloadPanelMetaClass = [](const char* n) { g_Calls->panels.push_back(n); };
        services.m_pfnHookGameRulesTable = HookGameRules;
        StringTables_SetHookServices(services);
        // GameRulesCreation is left out on purpose of this list: a test that needs it creates it
        // later, and until then HookGameRules finds no table.
        for (const char* name :
             {"TesselScreen", "Materials", "EffectDispatch", "InfoPanel", "Scenes", "Other"})
            m_Tables.CreateStringTable(name);
    }
    void TearDown() override {
        // The engine's tables go at level end: forget them on the client too.
        for (const char* name : {"TesselScreen", "Materials", "EffectDispatch", "InfoPanel", "Scenes"})
            StringTables_Hook(&m_Empty, name);
        // Comes after the hook calls above, which still run HookGameRules and count through
        // g_Calls. For the same reason the pointers are cleared last.
        StringTables_SetHookServices(m_SavedServices);
        g_Calls = nullptr;
        g_GameRules = nullptr;
    }

    host::FakeNetworkStringTable* T(const char* name) { return m_Tables.Table(name); }

    Calls m_Calls;
    StringTableHookServices m_SavedServices;  // the client's own, put back after each test
    std::vector<GameRulesSeen> m_GameRules;
    host::FakeNetworkStringTableContainer m_Tables;
    // Holds no tables, so hooking a name through it drops the client's pointer into m_Tables
    // before that container is destroyed.
    host::FakeNetworkStringTableContainer m_Empty;
};

// Hooks with names in mixed case, while T() looks up the name each table was created with. Three
// tables get a callback and two are just remembered.
TEST_F(StringTableHookTest, HookedTablesAreKeptByNameIgnoringCase) {
    StringTables_Hook(&m_Tables, "materials");
    StringTables_Hook(&m_Tables, "SCENES");
    StringTables_Hook(&m_Tables, "TesselScreen");
    StringTables_Hook(&m_Tables, "effectdispatch");
    StringTables_Hook(&m_Tables, "InfoPanel");
    EXPECT_EQ(g_pStringTableMaterials, T("Materials"));
    EXPECT_EQ(g_pStringTableScenes, T("Scenes"));
    EXPECT_EQ(g_pStringTableTesselScreen, T("TesselScreen"));
    EXPECT_EQ(g_pStringTableEffectDispatch, T("EffectDispatch"));
    EXPECT_EQ(g_pStringTableInfoPanel, T("InfoPanel"));
    EXPECT_TRUE(T("Materials")->HasCallback());
    EXPECT_TRUE(T("Scenes")->HasCallback());
    EXPECT_TRUE(T("TesselScreen")->HasCallback());
    EXPECT_FALSE(T("EffectDispatch")->HasCallback());
    EXPECT_FALSE(T("InfoPanel")->HasCallback());
    // Every hook call lets the game rules look for their table.
    EXPECT_EQ(m_Calls.gameRulesHooks, 5);
}

TEST_F(StringTableHookTest, NewEntriesReachTheirServices) {
    for (const char* name : {"Materials", "Scenes", "TesselScreen", "EffectDispatch"})
        StringTables_Hook(&m_Tables, name);
    T("Materials")->AddString("models/ant/body");
    T("Scenes")->AddString("scenes/queen/taunt.kcd");
    T("TesselScreen")->AddString("hive_screen");
    T("EffectDispatch")->AddString("Impact");  // kept, but no callback
    // Comparing whole vectors also shows that an entry arrived once and that no other table's
    // entry reached this service.
    EXPECT_EQ(m_Calls.materials, std::vector<std::string>{"models/ant/body"});
    EXPECT_TRUE(m_Calls.materialsChanged);
    EXPECT_EQ(m_Calls.scenes, std::vector<std::string>{"scenes/queen/taunt.kcd"});
    EXPECT_EQ(m_Calls.panels, std::vector<std::string>{"hive_screen"});
    EXPECT_STREQ(g_pStringTableEffectDispatch->GetString(0), "Impact");
}

// Covers an unknown name, a known table that was not hooked yet, and a known name for which the
// container has no table.
TEST_F(StringTableHookTest, UnhookedTablesAreIgnored) {
    StringTables_Hook(&m_Tables, "Other");
    EXPECT_FALSE(T("Other")->HasCallback());
    T("Other")->AddString("materials/whatever");
    T("Materials")->AddString("not/hooked/yet");  // the client has not hooked it
    EXPECT_TRUE(m_Calls.materials.empty());
    EXPECT_FALSE(m_Calls.materialsChanged);
    EXPECT_EQ(g_pStringTableMaterials, nullptr);
    // A name the engine has no table for keeps nothing.
    StringTables_Hook(&m_Empty, "Materials");
    EXPECT_EQ(g_pStringTableMaterials, nullptr);
}

TEST_F(StringTableHookTest, AdditionReachesTheHookedCallbackWithItsUserData) {
    host::FakeNetworkStringTable* rules = m_Tables.CreateStringTable("GameRulesCreation");
    // Hooking a different table is enough, since the game rules hook runs on every
    // StringTables_Hook call.
    StringTables_Hook(&m_Tables, "InfoPanel");
    ASSERT_TRUE(rules->HasCallback());
    const char data[] = "game_rules";
    // sizeof counts the terminator, so 11 bytes go in for the 10 letters, and the callback can
    // read them as a C string.
    rules->AddString("gamerules", data, sizeof data);
    ASSERT_EQ(m_GameRules.size(), 1u);
    EXPECT_EQ(m_GameRules[0].name, "gamerules");
    EXPECT_EQ(m_GameRules[0].data, "game_rules");
    // Not hooked twice.
    StringTables_Hook(&m_Tables, "Scenes");
    // One more entry makes two in all. It carries no user data, which takes the callback through
    // its null branch.
    rules->AddString("other");
    EXPECT_EQ(m_GameRules.size(), 2u);
}

TEST_F(StringTableHookTest, UnsafeNamesNeverReachALoader) {
    StringTables_Hook(&m_Tables, "Materials");
    StringTables_Hook(&m_Tables, "Scenes");
    qmtest::SpewCapture spew;
    const std::string longName(300, 'm');
    const char* unsafe[] = {
        "/etc/passwd",       "\\\\server\\share\\x", "c:\\windows\\x", "C:relative", "../outside",
        "materials/../../x", "materials\\..\\x",     "a/..",           "bad\nname",  "nul:",
        longName.c_str()};
    for (const char* name : unsafe) {
        T("Materials")->AddString(name);
        T("Scenes")->AddString(name);
    }
    EXPECT_TRUE(m_Calls.materials.empty());
    EXPECT_TRUE(m_Calls.scenes.empty());
    EXPECT_TRUE(m_Calls.materialsChanged);  // the table changed all the same
    // One warning for each refusal: 11 names through two tables make 22. A name added to the list
    // above changes this number by two.
    EXPECT_EQ(spew.Count(SpewType::Warning), 22);

    // Dots that are not a parent folder are fine.
    for (const char* name : {"materials/x..y", "scenes/.hidden", "a/./b", "..a/b", "models/ant.mdl"}) {
        // A part of the path is refused when it is exactly two dots, so "..a/b" and "x..y" pass
        // while "a/.." does not.
        EXPECT_TRUE(StringTables_IsSafeResourceName(name)) << name;
    }
    for (const char* name : {"", "/", "..", "a\\..\\b"})
        EXPECT_FALSE(StringTables_IsSafeResourceName(name)) << name;
    EXPECT_FALSE(StringTables_IsSafeResourceName(nullptr));
    // The limit leaves room for the terminator: one character below it passes, and a name of
    // exactly that length is refused.
    EXPECT_TRUE(StringTables_IsSafeResourceName(std::string(STRINGTABLE_MAX_RESOURCE_NAME - 1, 'a').c_str()));
    EXPECT_FALSE(StringTables_IsSafeResourceName(std::string(STRINGTABLE_MAX_RESOURCE_NAME, 'a').c_str()));
}

TEST_F(StringTableHookTest, MaterialIndexesAndNames) {
    // Without a table the answer is index 0, not INVALID_STRING_INDEX. Index 0 is also the first
    // real material, so callers cannot tell the two apart.
    EXPECT_EQ(Material_IndexFromName("anything"), 0);  // no table yet
    EXPECT_EQ(Material_NameFromIndex(0), nullptr);
    StringTables_Hook(&m_Tables, "Materials");
    T("Materials")->AddString("a");
    T("Materials")->AddString("b");
    EXPECT_EQ(Material_IndexFromName("b"), 1);
    EXPECT_EQ(Material_IndexFromName(nullptr), 0);
    EXPECT_EQ(Material_IndexFromName("missing"), INVALID_STRING_INDEX);  // as the table answers it
    EXPECT_STREQ(Material_NameFromIndex(1), "b");
    EXPECT_EQ(Material_NameFromIndex(INVALID_STRING_INDEX), nullptr);  // capacity - 1
    // Two strings were added, so the valid indexes are 0 and 1, and 5 lies past the end.
    EXPECT_EQ(Material_NameFromIndex(5), nullptr);
}

}  // namespace
