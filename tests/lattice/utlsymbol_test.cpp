/*
 * Checks that CUtlSymbolPool turns strings into small ids and back, and that CUtlSymbolId does the
 * same through one shared pool. AddString answers the existing id for a string already known under
 * the pool's case rule, Find looks without adding, and String maps an id back to text. The
 * remaining cases follow how text is packed into blocks, what RemoveAll and Purge leave behind,
 * and whether threads agree on ids.
 */
#include "lattice/utlsymbol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "plinth/memalloc.h"

TEST(UtlSymbolPool, CaseRulesPerPool) {
    // The third argument makes a pool ignore case; it is part of the pool and applies to adding
    // and finding alike.
    CUtlSymbolPool sensitive(0, 0, false);
    const UtlSymId_t a = sensitive.AddString("Soldier");
    const UtlSymId_t b = sensitive.AddString("soldier");
    EXPECT_NE(a, b);
    EXPECT_EQ(sensitive.AddString("Soldier"), a);
    EXPECT_EQ(sensitive.Find("SOLDIER"), UTL_INVAL_SYMBOL);
    EXPECT_STREQ(sensitive.String(b), "soldier");

    CUtlSymbolPool insensitive(0, 0, true);
    const UtlSymId_t c = insensitive.AddString("Soldier");
    EXPECT_EQ(insensitive.AddString("soldier"), c);
    EXPECT_EQ(insensitive.Find("SOLDIER"), c);
    EXPECT_STREQ(insensitive.String(c), "Soldier");  // the first spelling is kept
    EXPECT_EQ(insensitive.Count(), 1);
}

TEST(UtlSymbolPool, NullAndInvalidSymbols) {
    CUtlSymbolPool pool;
    EXPECT_EQ(pool.AddString(nullptr), UTL_INVAL_SYMBOL);
    EXPECT_EQ(pool.Find(nullptr), UTL_INVAL_SYMBOL);
    EXPECT_STREQ(pool.String(UTL_INVAL_SYMBOL), "");
    EXPECT_STREQ(pool.String(1234), "");  // never handed out
    // The empty string is a real symbol. String answers "" for it and for an invalid id alike, so
    // only the id tells them apart.
    const UtlSymId_t empty = pool.AddString("");
    EXPECT_NE(empty, UTL_INVAL_SYMBOL);
    EXPECT_EQ(pool.Find(""), empty);
    EXPECT_STREQ(pool.String(empty), "");
}

TEST(UtlSymbolPool, BlocksAreFilledFirstFitInOrder) {
    CUtlSymbolPool pool;
    pool.AddString("a");  // block 0: 2048 bytes, 2 used
    EXPECT_EQ(pool.BlockCount(), 1);
    const std::string big(3000, 'x');
    const UtlSymId_t bigSym = pool.AddString(big.c_str());  // a block of its own, 3001 bytes, full
    EXPECT_EQ(pool.BlockCount(), 2);
    pool.AddString("b");  // back into block 0
    EXPECT_EQ(pool.BlockCount(), 2);
    pool.AddString(std::string(2100, 'y').c_str());  // block 2, full
    EXPECT_EQ(pool.BlockCount(), 3);
    // Each string takes its length plus the terminator. "a" and "b" leave 2044 of 2048 bytes, and
    // 2041 more leave 3, just enough for "cc".
    pool.AddString(std::string(2040, 'z').c_str());  // 2041 bytes: still fits block 0 (2044 left)
    EXPECT_EQ(pool.BlockCount(), 3);
    pool.AddString("cc");  // 3 bytes: exactly fills block 0
    EXPECT_EQ(pool.BlockCount(), 3);
    pool.AddString("d");  // nothing has room: block 3
    EXPECT_EQ(pool.BlockCount(), 4);
    // Text must stay readable through its old id after later blocks were added.
    EXPECT_EQ(pool.String(bigSym), big);
    EXPECT_STREQ(pool.String(pool.Find("cc")), "cc");
}

TEST(UtlSymbolPool, ManyStringsAndRemoveAll) {
    CUtlSymbolPool pool(0, 32, false);
    std::vector<UtlSymId_t> ids;
    for (int i = 0; i < 5000; ++i) ids.push_back(pool.AddString(("name_" + std::to_string(i)).c_str()));
    // Looked up only after the last insertion, so an early id that was disturbed by later growth
    // would show here.
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(pool.String(ids[i]), "name_" + std::to_string(i));
        ASSERT_EQ(pool.Find(("name_" + std::to_string(i)).c_str()), ids[i]);
    }
    // With terminators the names take 70 + 720 + 8100 + 40000 = 48890 bytes, which needs at least
    // 24 blocks of 2048.
    EXPECT_GT(pool.BlockCount(), 20);
    pool.RemoveAll();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.BlockCount(), 0);
    EXPECT_EQ(pool.Find("name_7"), UTL_INVAL_SYMBOL);
    // Ids from before RemoveAll no longer name anything, so a caller must add its strings again
    // rather than keep old ids.
    EXPECT_STREQ(pool.String(ids[7]), "");
    const UtlSymId_t again = pool.AddString("name_7");
    EXPECT_STREQ(pool.String(again), "name_7");
}

// RemoveAll keeps the tree's nodes and the block list for reuse; Purge, for
// a pool emptied at shutdown, gives every block back.
TEST(UtlSymbolPool, PurgeGivesBackAllStorage) {
    CUtlSymbolPool pool;
    // Taken after the pool is constructed, so Purge has to bring it back to the storage of a new,
    // empty pool.
    const int64_t before = g_pMemAlloc->GetTotalStats().liveBlocks;
    char name[24];
    for (int i = 0; i < 3000; ++i) {
        // The buffer is overwritten each round, so the pool must keep its own copy of the text.
        std::snprintf(name, sizeof name, "name_%d", i);
        pool.AddString(name);
    }
    pool.RemoveAll();
    EXPECT_GT(g_pMemAlloc->GetTotalStats().liveBlocks, before);
    pool.Purge();
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, before);
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.Find("name_7"), UTL_INVAL_SYMBOL);
    const UtlSymId_t again = pool.AddString("after");
    EXPECT_STREQ(pool.String(again), "after");
    EXPECT_EQ(pool.Find("after"), again);
}

TEST(UtlSymbolId, SharedPoolIsCaseSensitiveAndThreadSafe) {
    const CUtlSymbolId a("weapon_jaws");
    const CUtlSymbolId b("Weapon_Jaws");
    EXPECT_NE(a, b);
    EXPECT_EQ(CUtlSymbolId("weapon_jaws"), a);
    EXPECT_STREQ(a.String(), "weapon_jaws");
    EXPECT_STREQ(CUtlSymbolId::String(b.Id()), "Weapon_Jaws");
    EXPECT_STREQ(CUtlSymbolId().String(), "");

    // Threads adding overlapping names must agree on every symbol.
    constexpr int kThreads = 4, kNames = 400;
    std::vector<std::vector<UtlSymId_t>> seen(kThreads, std::vector<UtlSymId_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kNames; ++i) {
                // 7 shares no factor with 400, so each thread visits each name exactly once. The
                // offset of 13 per thread makes them start at 0, 13, 26 and 39 and meet the same
                // names at different times.
                const int n = (i * 7 + t * 13) % kNames;
                // Each thread writes only to its own row, and the rows were sized beforehand, so
                // the results need no lock. They are read after the joins.
                seen[t][n] = CUtlSymbolId(("shared_" + std::to_string(n)).c_str()).Id();
            }
        });
    for (std::thread& th : threads) th.join();
    for (int n = 0; n < kNames; ++n) {
        for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][n], seen[0][n]) << n;
        ASSERT_EQ(CUtlSymbolId::String(seen[0][n]), "shared_" + std::to_string(n));
    }
}
