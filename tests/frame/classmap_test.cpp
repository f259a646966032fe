// The class map: DLL names compare without case, map names exactly; long
// map names are cut; a DLL class re-registered under a new map name moves.
#include <gtest/gtest.h>

#include <string>

#include "entities/c_baseentity.h"
#include "frame/classmap.h"

namespace {

// Registers entries in a CClassMap through small factories that count their calls in g_made, so a
// test can tell which registration answered even when a factory returns null. The fixture clears
// the counters before each test and gives it an empty map. After Add, the entries are read from
// both sides: Lookup goes from DLL name to map name, while GetObjectSize and CreateByMapName go
// from map name to size and factory.
int g_made[3];
C_BaseEntity* MakeA() { return ++g_made[0], nullptr; }
C_BaseEntity* MakeB() { return ++g_made[1], nullptr; }
C_BaseEntity* MakeReal() {
    ++g_made[2];
    return new C_BaseEntity;
}

class ClassMapTest : public ::testing::Test {
protected:
    void SetUp() override { g_made[0] = g_made[1] = g_made[2] = 0; }
    CClassMap m_map;
};

TEST_F(ClassMapTest, SameMapNameInAnyCaseKeepsTheFirstRegistration) {
    m_map.Add("game_weapon_manager", "CGameWeaponManager", 16, &MakeA);
    // The DLL name matches the first entry and the map names differ only in case, so the whole
    // call is dropped: the size stays 16, not 99, and MakeA stays the factory.
    m_map.Add("GAME_Weapon_Manager", "cgameweaponmanager", 99, &MakeB);
    EXPECT_EQ(m_map.Count(), 1);
    EXPECT_STREQ(m_map.Lookup("CGAMEWEAPONMANAGER"), "game_weapon_manager");
    EXPECT_EQ(m_map.GetObjectSize("game_weapon_manager"), 16);
    m_map.CreateByMapName("game_weapon_manager");
    EXPECT_EQ(g_made[0], 1);
    EXPECT_EQ(g_made[1], 0);
}

TEST_F(ClassMapTest, NewMapNameReplacesTheOldOneAndKeepsRegistrationOrder) {
    m_map.Add("first", "CFirst", 1, &MakeA);
    m_map.Add("second", "CSecond", 2, &MakeA);
    m_map.Add("renamed", "CFirst", 3, &MakeB);
    EXPECT_EQ(m_map.Count(), 2);
    EXPECT_EQ(m_map.CreateByMapName("first"), nullptr);
    EXPECT_EQ(m_map.GetObjectSize("first"), -1);
    m_map.CreateByMapName("renamed");
    EXPECT_EQ(g_made[1], 1);
    EXPECT_EQ(m_map.GetObjectSize("renamed"), 3);
    EXPECT_STREQ(m_map.Lookup("cfirst"), "renamed");

    // Two DLL classes under one map name: the earlier registration answers,
    // and a replaced entry still counts as registered first.
    m_map.Add("shared", "CThird", 30, &MakeA);
    // CSecond takes the new map name but keeps its second place, ahead of CThird in third, so the
    // size found is 20 and not 30.
    m_map.Add("shared", "CSecond", 20, &MakeA);
    EXPECT_EQ(m_map.GetObjectSize("shared"), 20);
}

TEST_F(ClassMapTest, MapNamesAreCaseSensitiveAndCutTo39Characters) {
    const std::string longName(45, 'x');
    m_map.Add("game_weapon_manager", "CGameWeaponManager", 8, &MakeReal);
    m_map.Add(longName.c_str(), "CLong", 4, &MakeA);

    EXPECT_EQ(m_map.CreateByMapName("Game_Weapon_Manager"), nullptr);
    // The cut applies to the stored name, not to the one asked for: 45 characters are compared
    // with the stored 39 and miss.
    EXPECT_EQ(m_map.CreateByMapName(longName.c_str()), nullptr);
    EXPECT_EQ(m_map.GetObjectSize(longName.c_str()), -1);
    EXPECT_EQ(m_map.GetObjectSize(longName.substr(0, 39).c_str()), 4);
    EXPECT_EQ(std::string(m_map.Lookup("CLong")), longName.substr(0, 39));

    C_BaseEntity* made = m_map.CreateByMapName("game_weapon_manager");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_made[2], 1);
    delete made;
}

TEST_F(ClassMapTest, UnknownNamesAndMissingFactories) {
    EXPECT_EQ(m_map.Lookup(nullptr), nullptr);
    EXPECT_EQ(m_map.Lookup("CNothing"), nullptr);
    EXPECT_EQ(m_map.GetObjectSize("nothing"), -1);
    EXPECT_EQ(m_map.CreateByMapName(nullptr), nullptr);

    // A match without a factory gives way to a later match that has one.
    m_map.Add("thing", "CThingNoFactory", 4, nullptr);
    EXPECT_EQ(m_map.CreateByMapName("thing"), nullptr);
    m_map.Add("thing", "CThing", 8, &MakeA);
    m_map.CreateByMapName("thing");
    EXPECT_EQ(g_made[0], 1);
    // The size comes from the first match even if it has no factory, so it stays 4 although
    // creation used the entry with size 8.
    EXPECT_EQ(m_map.GetObjectSize("thing"), 4);
}

TEST_F(ClassMapTest, LookupAnswerLastsUntilTheNextLookup) {
    m_map.Add("a_map", "CA", 1, &MakeA);
    m_map.Add("b_map", "CB", 1, &MakeA);
    const char* a = m_map.Lookup("CA");
    EXPECT_STREQ(a, "a_map");
    m_map.Lookup("CB");
    // Lookup reuses the storage behind its answer, so a caller that needs the name for longer must
    // copy it.
    EXPECT_STREQ(a, "b_map");
}

}  // namespace
