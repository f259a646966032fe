/*
 * Covers three string containers: a registry mapping text to ids, a pool that interns text, and a
 * counted pool with a reserved first element. The registry and the interning pool match without
 * regard to case and own their copies, which the tests prove by comparing the allocator's live
 * block count before and after. The counted pool is checked only in its fresh state, directly and
 * through its console command.
 */
#include "lattice/stringpool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lattice/convar.h"
#include "plinth/memalloc.h"
#include "support/testsupport.h"

namespace {

// Total over all tags, so nothing else may allocate or free through this allocator while a test
// compares two readings.
int64_t LiveBlocks() { return g_pMemAlloc->GetTotalStats().liveBlocks; }

}  // namespace

TEST(StringIdRegistry, FindsIgnoringCaseAndOwnsCopies) {
    const int64_t before = LiveBlocks();
    {
        CStringIdRegistry registry;
        char text[] = "Soldier";
        const uint16_t at = registry.AddString(text, 5);
        registry.AddString("worker", 1);
        registry.AddString("Queen", 9);
        text[0] = 'X';  // the registry kept its own copy
        EXPECT_EQ(registry.FindId("SOLDIER"), 5);
        EXPECT_EQ(registry.FindId("queen"), 9);
        EXPECT_EQ(registry.FindId("Xoldier"), -1);
        EXPECT_EQ(registry.FindId(nullptr), -1);
        EXPECT_STREQ(registry.GetStringAt(at), "Soldier");
        // This is the value AddString returns for null, so it must never name an entry.
        EXPECT_EQ(registry.GetStringAt(0xFFFF), nullptr);
        EXPECT_EQ(registry.GetStringAt(200), nullptr);
        EXPECT_EQ(registry.AddString(nullptr, 3), 0xFFFF);

        // Duplicates are kept side by side.
        registry.AddString("soldier", 6);
        // Three strings plus the duplicate make 4; the null one added nothing.
        EXPECT_EQ(registry.Count(), 4);
        // Which of two equal entries is found is left open, so callers must not rely on the order
        // of insertion.
        const int32_t id = registry.FindId("Soldier");
        EXPECT_TRUE(id == 5 || id == 6);

        registry.Clear();
        EXPECT_EQ(registry.Count(), 0);
        EXPECT_EQ(registry.FindId("worker"), -1);
        EXPECT_EQ(registry.GetStringAt(at), nullptr);
        registry.AddString("again", 2);
        EXPECT_EQ(registry.FindId("AGAIN"), 2);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(StringPool, InternSharesOneCopyPerTextIgnoringCase) {
    const int64_t before = LiveBlocks();
    {
        CStringPool pool;
        const char* a = pool.Intern("info_player_ant");
        EXPECT_STREQ(a, "info_player_ant");
        EXPECT_EQ(pool.Intern("INFO_Player_Ant"), a);
        // The temporary dies at the end of this statement, so the pool must return its own copy
        // and not the argument.
        EXPECT_EQ(pool.Intern(std::string("info_player_ant").c_str()), a);
        EXPECT_NE(pool.Intern("info_player_wasp"), a);
        EXPECT_EQ(pool.Intern(nullptr), nullptr);
        for (int i = 0; i < 300; ++i) pool.Intern(("name" + std::to_string(i)).c_str());
        // Two player names and 300 numbered ones; the null request is not counted.
        EXPECT_EQ(pool.Count(), 302);
        // The spelling that was interned first is the one every later caller gets.
        EXPECT_STREQ(pool.Intern("NAME299"), "name299");
        pool.ReleaseAll();
        EXPECT_EQ(pool.Count(), 0);
        // After a release the old spelling is forgotten, so the new one is kept as given. Pointers
        // handed out before ReleaseAll must not be used again.
        EXPECT_STREQ(pool.Intern("Info_Player_Ant"), "Info_Player_Ant");
    }
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(CountedStringPool, FreshPoolHoldsOnlyTheReservedElement) {
    CCountedStringPool pool;
    ASSERT_EQ(pool.ElementCount(), 1);
    EXPECT_EQ(pool.ElementAt(0).text, nullptr);
    EXPECT_EQ(pool.ElementAt(0).refCount, 0);
    pool.ReleaseAll();
    // Releasing everything still leaves element 0, so the count never drops to zero.
    EXPECT_EQ(pool.ElementCount(), 1);

    qmtest::SpewCapture spew;
    pool.Dump();
    EXPECT_EQ(spew.Text(SpewType::Message),
              "String 0: ref:0 EMPTY - ok for slot zero only!\n1 total counted strings.");
}

// Expects the same text as a fresh pool, so it holds only while nothing in the test program has
// added to the module's pool.
TEST(CountedStringPool, DumpCommandPrintsTheModulePool) {
    ConCommand* command = &g_DumpCountedStringsCommand;
    EXPECT_STREQ(command->NameText(), "dumpcountedstrings");
    EXPECT_STREQ(command->HelpString(), "Tests the class CStringPool");
    // Registration may have added the client-module bit; nothing else is set.
    EXPECT_EQ(command->Flags() & ~CVFLAG_CLIENT_MODULE, 0);
    qmtest::SpewCapture spew;
    command->Invoke();
    EXPECT_EQ(spew.Text(SpewType::Message),
              "String 0: ref:0 EMPTY - ok for slot zero only!\n1 total counted strings.");
}
