/*
 * Exercises a fixed-size block pool: how it carves blobs into blocks, grows, reuses freed blocks,
 * clears and reports leaks. Most checks drive Alloc and Free and then read the pool's counters,
 * while the clearing test also compares the platform allocator's live block count. The leak hook
 * is shared by all pools, so the test that installs it must remove it again.
 */
#include "lattice/mempool.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "plinth/memalloc.h"

namespace {

// Global because the hook is a plain function pointer and has no way to carry a destination of its
// own.
std::string g_report;

// Appends rather than replaces, so an unexpected extra report would show up in the final
// comparison.
void CaptureReport(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    g_report += text;
}

}  // namespace

TEST(MemPool, NoGrowthExhaustsThenReusesFreedBlock) {
    CMemPool pool(12, 2048, CMemPool::GROW_NONE, "g_EntityGroundLinks");
    std::vector<void*> blocks;
    std::set<void*> distinct;
    for (int i = 0; i < 2048; ++i) {
        void* p = pool.Alloc();
        ASSERT_NE(p, nullptr) << i;
        blocks.push_back(p);
        distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), 2048u);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.Count(), 2048);
    EXPECT_EQ(pool.BlobCount(), 1);
    pool.Free(blocks[100]);
    // The only free block is the one just returned, so a full pool has to hand back exactly that
    // address.
    EXPECT_EQ(pool.Alloc(), blocks[100]);
    // Blocks come out in address order and do not overlap.
    for (size_t i = 1; i < blocks.size(); ++i)
        ASSERT_GE(static_cast<char*>(blocks[i]) - static_cast<char*>(blocks[i - 1]), 12);
}

TEST(MemPool, GrowthModesSizeTheirBlobs) {
    struct Case {
        int32_t mode;
        std::vector<int> blobSizes;
    };
    // With 4 blocks per blob, fast growth makes the nth blob n times as large: 4, 8, 12, 16, or 40
    // blocks in all. Slow growth repeats 4 each time, 16 in all.
    const Case cases[] = {{CMemPool::GROW_FAST, {4, 8, 12, 16}}, {CMemPool::GROW_SLOW, {4, 4, 4, 4}}};
    for (const Case& c : cases) {
        CMemPool pool(16, 4, c.mode);
        int total = 0;
        for (size_t b = 0; b < c.blobSizes.size(); ++b) {
            total += c.blobSizes[b];
            // Draining exactly one blob's blocks leaves the count of blobs.
            while (pool.Count() < total) ASSERT_NE(pool.Alloc(), nullptr);
            EXPECT_EQ(pool.BlobCount(), static_cast<int>(b) + 1) << "mode " << c.mode;
        }
        // All blobs are full at this point, so one more block has to bring in a new blob.
        pool.Alloc();
        EXPECT_EQ(pool.BlobCount(), static_cast<int>(c.blobSizes.size()) + 1);
    }
}

TEST(MemPool, SizedAndClearedAllocations) {
    CMemPool pool(2, 8, CMemPool::GROW_NONE);
    // The requested 2 bytes are raised to 4, which is why a sized request for 4 succeeds below and
    // one for 5 fails without being counted.
    EXPECT_EQ(pool.BlockSize(), 4);
    EXPECT_NE(pool.AllocSized(4), nullptr);
    EXPECT_EQ(pool.AllocSized(5), nullptr);
    EXPECT_EQ(pool.Count(), 1);
    EXPECT_EQ(pool.PeakCount(), 1);

    CMemPool big(24, 2, CMemPool::GROW_SLOW, "SoundCommand_t pool");
    auto* a = static_cast<unsigned char*>(big.Alloc());
    // Dirties the block so that the zeros seen after reuse must come from the clearing call.
    for (int i = 0; i < 24; ++i) a[i] = 0xCD;
    big.Free(a);
    auto* c = static_cast<unsigned char*>(big.AllocCleared());
    ASSERT_EQ(c, a);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(c[i], 0) << i;
    big.Free(c);
    auto* partial = static_cast<unsigned char*>(big.AllocClearedSized(8));
    ASSERT_EQ(partial, a);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(partial[i], 0);
    big.Free(nullptr);
    // Only the partial block is live; freeing null must not lower the count.
    EXPECT_EQ(big.Count(), 1);
    EXPECT_EQ(big.PeakCount(), 1);
    EXPECT_STREQ(big.OwnerName(), "SoundCommand_t pool");
    EXPECT_STREQ(pool.OwnerName(), "mempool.cpp");
}

TEST(MemPool, ClearReturnsBlobsAndKeepsPeak) {
    const int64_t before = g_pMemAlloc->GetTotalStats().liveBlocks;
    {
        CMemPool pool(108, 64, CMemPool::GROW_FAST, "CSoundPatch pool");
        for (int i = 0; i < 100; ++i) pool.Alloc();
        // The first blob holds 64 blocks and the second 128, so 100 allocations need two.
        EXPECT_EQ(pool.BlobCount(), 2);
        pool.Clear();
        EXPECT_EQ(pool.BlobCount(), 0);
        EXPECT_EQ(pool.Count(), 0);
        EXPECT_EQ(pool.PeakCount(), 100);
        EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, before);
        // A growing pool makes a blob again on demand.
        EXPECT_NE(pool.Alloc(), nullptr);
    }
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, before);

    CMemPool fixed(20, 4, CMemPool::GROW_NONE, "g_EdictTouchLinks");
    fixed.Clear();
    // A pool that may not grow cannot replace the blob that Clear gave back, so it stays empty for
    // good.
    EXPECT_EQ(fixed.Alloc(), nullptr);
}

TEST(MemPool, LeakReportOnlyThroughInstalledHook) {
    g_report.clear();
    {
        CMemPool pool(16, 4);
        pool.Alloc();
    }
    EXPECT_EQ(g_report, "");
    CMemPool::SetErrorReportFunc(&CaptureReport);
    {
        CMemPool pool(16, 4);
        pool.Alloc();
        pool.Alloc();
        // Three blocks were taken and one returned, leaving the 2 that the report must name.
        pool.Free(pool.Alloc());
    }
    {
        CMemPool clean(16, 4);
        clean.Free(clean.Alloc());
    }
    // The hook is static, so leaving it in place would let later pools write into g_report.
    CMemPool::SetErrorReportFunc(nullptr);
    EXPECT_EQ(g_report, "Memory leak: mempool blocks left in memory: 2\n");
}
