/*
 * Checks how an ammo table resolves names to indexes and indexes to values. Most tests fill a
 * TestAmmoDef through Add, then query it through the const CAmmoDef accessors, while the game's
 * own table is queried just as Get_AmmoDef returns it. ExpectDefaults and ExpectDistinctFields
 * state the two possible outcomes of an index lookup: the fixed defaults or the stored entry. The
 * last group stores -1 in a field so that the answer comes from a console variable, which needs
 * the utility libraries connected for the length of the test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "entities/ammodef.h"
#include "game/ammodef_game.h"
#include "host/enginefactory.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "testammodef.h"

namespace {

using qmtest::TestAmmoDef;

// Every accessor answers with its unknown-type default.
void ExpectDefaults(const CAmmoDef& table, int32_t index) {
    // The helper runs inside loops, so the trace names the index that failed.
    SCOPED_TRACE("index " + std::to_string(index));
    EXPECT_EQ(table.DamageBits(index), 0);
    EXPECT_EQ(table.TracerKind(index), 0);
    EXPECT_EQ(table.ForceFactor(index), 0.0f);
    // The splash sizes are the two defaults that are not zero, so an accessor returning a zeroed
    // entry's fields would fail here.
    EXPECT_EQ(table.SplashSizeMin(index), 4);
    EXPECT_EQ(table.SplashSizeMax(index), 8);
    EXPECT_EQ(table.EntryFlags(index), 0);
    EXPECT_EQ(table.PlayerDamage(index), 0);
    EXPECT_EQ(table.NonPlayerDamage(index), 0);
    EXPECT_EQ(table.CarryLimit(index), 0);
}

// An entry whose every field differs from the others and from the defaults,
// so an accessor reading the wrong field shows.
AmmoTypeEntry DistinctFields(int32_t base) {
    // Value-initialisation leaves the name and the console variable pointers null, so only the
    // numbers set below can supply an answer.
    AmmoTypeEntry e{};
    // Base 10 gives damage bits 266, tracer 11, force 10.5, splash 12 and 13, damage 14 and 15,
    // carry 16. Bases must not be negative, or a damage or carry field could become -1 and defer
    // to a variable.
    e.nDamageType = 0x100 | base;
    e.eTracerType = base + 1;
    // The half is exact in a float, so the checks can compare with plain equality, and a trip
    // through an integer would lose it.
    e.flDamageForce = static_cast<float>(base) + 0.5f;
    e.nMinSplashSize = base + 2;
    e.nMaxSplashSize = base + 3;
    e.nFlags = kAmmoFlagPlayerDamageWhenNone;
    e.nPlayerDamage = base + 4;
    e.nNpcDamage = base + 5;
    e.nMaxCarry = base + 6;
    return e;
}

// Repeats the arithmetic of DistinctFields, so a changed offset there has to be changed here as
// well.
void ExpectDistinctFields(const CAmmoDef& table, int32_t index, int32_t base) {
    SCOPED_TRACE("index " + std::to_string(index));
    EXPECT_EQ(table.DamageBits(index), 0x100 | base);
    EXPECT_EQ(table.TracerKind(index), base + 1);
    EXPECT_EQ(table.ForceFactor(index), static_cast<float>(base) + 0.5f);
    EXPECT_EQ(table.SplashSizeMin(index), base + 2);
    EXPECT_EQ(table.SplashSizeMax(index), base + 3);
    EXPECT_EQ(table.EntryFlags(index), kAmmoFlagPlayerDamageWhenNone);
    EXPECT_EQ(table.PlayerDamage(index), base + 4);
    EXPECT_EQ(table.NonPlayerDamage(index), base + 5);
    EXPECT_EQ(table.CarryLimit(index), base + 6);
}

// ---------------------------------------------------------------------------
// The game's table

TEST(GameAmmoDef, IsOneTableThatKnowsNoName) {
    CAmmoDef* table = Get_AmmoDef();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Get_AmmoDef(), table);

    for (const char* name : {"None", "none", "", "Pistol", "acid"})
        EXPECT_EQ(table->IndexOf(name), -1) << name;
    EXPECT_EQ(table->IndexOf(nullptr), -1);
}

TEST(GameAmmoDef, EveryIndexGivesTheDefaults) {
    const CAmmoDef& table = *Get_AmmoDef();
    // Runs from -2 to 33, crossing both ends of the 32-entry array.
    for (int32_t i = -2; i <= CAmmoDef::kMaxAmmoTypes + 1; ++i) ExpectDefaults(table, i);
    ExpectDefaults(table, INT32_MIN);
    ExpectDefaults(table, INT32_MAX);
}

// ---------------------------------------------------------------------------
// Lookups by index

TEST(AmmoDef, DefinedIndexesAnswerFromTheirEntryAndTheRestGiveDefaults) {
    TestAmmoDef table;
    ASSERT_EQ(table.Add("Acid", DistinctFields(10)), 1);
    ASSERT_EQ(table.Add("Sting", DistinctFields(20)), 2);
    // The count includes reserved entry 0, so two added types make 3, one past the last valid
    // index.
    ASSERT_EQ(table.Count(), 3);

    ExpectDistinctFields(table, 1, 10);
    ExpectDistinctFields(table, 2, 20);
    // Entry 0 is reserved even when something sits in it.
    table.Entry(0) = DistinctFields(30);
    // Index 3 lies inside the array but equals the count, so the bound under test is the count and
    // not the array size.
    for (int32_t index : {0, -1, INT32_MIN, 3, 4, INT32_MAX}) ExpectDefaults(table, index);
}

// ---------------------------------------------------------------------------
// Lookups by name

TEST(AmmoDef, IndexOfFoldsOnlyAsciiLettersAndTheLowerIndexWins) {
    TestAmmoDef table;
    table.Add("Acid");
    table.Add("Sting");
    table.Add("STING");
    // Each byte after the letter has a partner 0x20 away in the cases below; folding by flipping
    // that bit without checking for a letter would match them wrongly.
    table.Add("x@[\xC4");
    table.Add("Jaws");
    table.Entry(0).pName = String_Duplicate("Reserved");  // the table frees only 1..31; freed below

    struct Case {
        const char* label;
        const char* name;
        int32_t expected;
    };
    const Case cases[] = {
        {"exact", "Acid", 1},
        {"upper", "ACID", 1},
        {"lower", "acid", 1},
        {"mixed", "aCiD", 1},
        {"equal names: lower index", "sting", 2},
        {"equal names: exact text of the later one", "STING", 2},
        {"last entry", "jAWS", 5},
        {"prefix", "Aci", -1},
        {"longer", "Acids", -1},
        {"trailing space", "Acid ", -1},
        {"empty", "", -1},
        {"entry 0 is never searched", "Reserved", -1},
        {"letters fold, other bytes 0x20 apart do not: '@' vs '`'", "X`[\xC4", -1},
        {"'[' vs '{'", "X@{\xC4", -1},
        {"high bytes are not letters", "X@[\xE4", -1},
        {"only the letter folds", "X@[\xC4", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(table.IndexOf(c.name), c.expected) << c.label;
    EXPECT_EQ(table.IndexOf(nullptr), -1);

    // Must come before the table goes out of scope, while the entry still exists.
    MemOverride_Free(table.Entry(0).pName);
    table.Entry(0).pName = nullptr;
}

TEST(AmmoDef, IndexOfSkipsFreeEntriesInsideTheCount) {
    TestAmmoDef table;
    table.Add("Acid");
    table.Add("Jaws");
    MemOverride_Free(table.Entry(1).pName);
    // Cleared because the destructor frees the names of entries 1 to 31 and would otherwise free
    // this one twice. The count stays 3, so the search has to step over a null name to reach index
    // 2.
    table.Entry(1).pName = nullptr;
    EXPECT_EQ(table.IndexOf("Jaws"), 2);
    EXPECT_EQ(table.IndexOf("Acid"), -1);
}

// ---------------------------------------------------------------------------
// The 32-entry limit

TEST(AmmoDef, AFullTableHoldsThirtyOneTypes) {
    TestAmmoDef table;
    for (int32_t i = 1; i < CAmmoDef::kMaxAmmoTypes; ++i) {
        // The string dies with each pass, so the lookups after the loop work only if Add keeps its
        // own copy.
        const std::string name = "ammo" + std::to_string(i);
        // Offsets reach 6 and bases are 16 apart, so apart from the damage bits and flags no
        // number is shared between neighbouring entries.
        ASSERT_EQ(table.Add(name.c_str(), DistinctFields(i * 16)), i);
    }
    ASSERT_EQ(table.Count(), CAmmoDef::kMaxAmmoTypes);

    EXPECT_EQ(table.IndexOf("AMMO1"), 1);
    EXPECT_EQ(table.IndexOf("Ammo31"), 31);
    EXPECT_EQ(table.IndexOf("ammo32"), -1);
    ExpectDistinctFields(table, 1, 16);
    ExpectDistinctFields(table, 31, 31 * 16);
    ExpectDefaults(table, 32);
    // The destructor frees all 31 names (the sanitiser build reports a leak
    // or a double free).
}

TEST(AmmoDef, ACountPastTheArrayNeverReadsOutsideIt) {
    // Heap-allocated so the sanitiser sees a read past the object.
    auto* table = new TestAmmoDef;
    for (int32_t i = 1; i < CAmmoDef::kMaxAmmoTypes; ++i)
        table->Add(std::string("t").append(std::to_string(i)).c_str());
    // Claims 40 entries where the array has 32, so lookups must also be bounded by the array size.
    table->SetCount(CAmmoDef::kMaxAmmoTypes + 8);

    // An unknown name makes the search run to its end; a match would stop it early.
    EXPECT_EQ(table->IndexOf("no such type"), -1);
    EXPECT_EQ(table->IndexOf("T31"), 31);
    for (int32_t i = CAmmoDef::kMaxAmmoTypes; i < CAmmoDef::kMaxAmmoTypes + 8; ++i) ExpectDefaults(*table, i);
    delete table;
}

// ---------------------------------------------------------------------------
// Values taken from console variables

class AmmoDefConVarTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateInterfaceFn factories[] = {&host::EngineFactory};
        ConnectUtilityLibraries(factories, 1);
    }
    // Runs after the test body has returned, so the test's local ConVars are already destroyed
    // when the libraries disconnect.
    void TearDown() override { DisconnectUtilityLibraries(); }
};

enum class Field { Player, Npc, Carry };

// One stored field value and its variable's text; a stored -1 defers to the variable, and without
// one the answer is 0.
struct ConVarCase {
    const char* label;
    Field field;
    int32_t stored;
    const char* varValue;  // null: the entry has no variable
    int32_t expected;
};

int32_t Query(const CAmmoDef& table, Field field, int32_t index) {
    switch (field) {
        case Field::Player:
            return table.PlayerDamage(index);
        case Field::Npc:
            return table.NonPlayerDamage(index);
        case Field::Carry:
            return table.CarryLimit(index);
    }
    // No case expects this value, so a Field without a branch above shows up as a failure.
    return INT32_MIN;
}

TEST_F(AmmoDefConVarTest, StoredValuesResolveThroughTheirOwnVariable) {
    const ConVarCase cases[] = {
        {"player: stored value wins over the variable", Field::Player, 12, "99", 12},
        {"player: -1 without a variable", Field::Player, -1, nullptr, 0},
        {"player: -1 truncates up", Field::Player, -1, "2.9", 2},
        {"player: -1 truncates negative toward zero", Field::Player, -1, "-2.9", -2},
        {"player: only -1 means the variable", Field::Player, -2, "99", -2},
        {"npc: stored value", Field::Npc, 0, "99", 0},
        {"npc: -1 without a variable", Field::Npc, -1, nullptr, 0},
        {"npc: -1 reads the variable", Field::Npc, -1, "41.5", 41},
        {"carry: unlimited is returned, not looked up", Field::Carry, kAmmoCarryUnlimited, "50", -2},
        {"carry: -1 without a variable", Field::Carry, -1, nullptr, 0},
        {"carry: -1 reads the variable", Field::Carry, -1, "150", 150},
        {"carry: -1 saturates a huge value", Field::Carry, -1, "1e20", INT32_MAX},
    };
    for (const ConVarCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The variable is built even when the case has none, and "0" stands in because its text is
        // null then; the entry gets a null pointer instead.
        ConVar var("test_ammo_value", c.varValue ? c.varValue : "0", CVFLAG_NOT_LINKED);
        // A decoy on every other slot, so reading the wrong variable shows.
        ConVar decoy("test_ammo_decoy", "777", CVFLAG_NOT_LINKED);
        ConVar* mine = c.varValue ? &var : nullptr;

        AmmoTypeEntry e{};
        // Fields not under test stay at -1 with the decoy attached, so an accessor reading the
        // wrong field answers 777.
        e.nPlayerDamage = e.nNpcDamage = e.nMaxCarry = -1;
        e.pPlayerDamageVar = e.pNpcDamageVar = e.pMaxCarryVar = &decoy;
        switch (c.field) {
            case Field::Player:
                e.nPlayerDamage = c.stored;
                e.pPlayerDamageVar = mine;
                break;
            case Field::Npc:
                e.nNpcDamage = c.stored;
                e.pNpcDamageVar = mine;
                break;
            case Field::Carry:
                e.nMaxCarry = c.stored;
                e.pMaxCarryVar = mine;
                break;
        }
        // Declared after the ConVars and so destroyed before them, since its entry points at them.
        TestAmmoDef table;
        const int32_t index = table.Add("Acid", e);
        EXPECT_EQ(Query(table, c.field, index), c.expected);
    }
}

TEST_F(AmmoDefConVarTest, VariableIsReadAtQueryTime) {
    ConVar damage("test_ammo_damage", "10", CVFLAG_NOT_LINKED);
    ConVar carry("test_ammo_carry", "60", CVFLAG_NOT_LINKED);
    AmmoTypeEntry e{};
    e.nPlayerDamage = e.nNpcDamage = e.nMaxCarry = -1;
    // Both damage fields share one variable, so a single change must show in both accessors.
    e.pPlayerDamageVar = e.pNpcDamageVar = &damage;
    e.pMaxCarryVar = &carry;
    TestAmmoDef table;
    const int32_t index = table.Add("Acid", e);

    EXPECT_EQ(table.PlayerDamage(index), 10);
    EXPECT_EQ(table.CarryLimit(index), 60);
    // Changed after Add, so a value cached there would still answer 10 and 60. Conversion drops
    // the fraction toward zero: 25.75 gives 25 and -3.5 gives -3, with no clamp at zero.
    damage.SetString("25.75");
    carry.SetFloatValue(-3.5f);
    EXPECT_EQ(table.PlayerDamage(index), 25);
    EXPECT_EQ(table.NonPlayerDamage(index), 25);
    EXPECT_EQ(table.CarryLimit(index), -3);
    // A bad index never reaches the variable.
    ExpectDefaults(table, index + 1);
}

}  // namespace
