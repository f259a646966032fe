/*
 * Exercises the platform layer through its public calls: message channels, fatal errors, the
 * command line, CPU information, the tagged allocator, the mutex and the profiler. Much of what is
 * tested is process-wide state, so tests either measure against a baseline taken at the start,
 * reset the state first, or put it back before returning. Messages are observed through a scoped
 * capture object, which must exist before the call whose output is checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "plinth/plinth.h"
#include "support/testsupport.h"

using qmtest::SpewCapture;

TEST(PlinthSpew, MessagesArriveOnTheirOwnChannel) {
    SpewCapture capture;
    Msg("hello %d\n", 1);
    Warning("careful %s\n", "now");
    DevMsg(2, "dev two\n");
    DevMsg("dev default\n");
    DevWarning("devwarn\n");
    // False on purpose. The checks below still run, so a failed assertion under capture is
    // recorded and control returns here.
    Assert(1 == 2);

    EXPECT_EQ(capture.Text(SpewType::Message), "hello 1\n");
    EXPECT_EQ(capture.Text(SpewType::Warning), "careful now\n");
    EXPECT_EQ(capture.Text(SpewType::DevMessage), "dev two\ndev default\n");
    EXPECT_EQ(capture.Text(SpewType::DevWarning), "devwarn\n");
    ASSERT_EQ(capture.Count(SpewType::Assert), 1);
    EXPECT_NE(capture.Text(SpewType::Assert).find("1 == 2"), std::string::npos);
    // The level travels with a developer message; plain DevMsg is level 1.
    EXPECT_EQ(capture.Lines()[2].level, 2);
    // Lines() keeps arrival order across channels: Msg is 0 and Warning 1, which puts the two
    // DevMsg calls at 2 and 3.
    EXPECT_EQ(capture.Lines()[3].level, 1);
}

TEST(PlinthSpew, LongMessageIsCutNotOverrun) {
    SpewCapture capture;
    std::string big(10000, 'x');
    Msg("%s", big.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    // Only a range is pinned: the text must be cut below 10000 characters yet keep more than 1000,
    // so the exact limit may change within it.
    EXPECT_LT(capture.Lines()[0].text.size(), big.size());
    EXPECT_GT(capture.Lines()[0].text.size(), 1000u);
}

TEST(PlinthSpew, NestedCaptureRestoresTheOuterOne) {
    SpewCapture outer;
    {
        // The inner capture must end before "outer" is sent. The outer one then holds that line
        // alone, which shows nested messages are not passed outward.
        SpewCapture inner;
        Msg("inner\n");
        EXPECT_EQ(inner.AllText(), "inner\n");
    }
    Msg("outer\n");
    EXPECT_EQ(outer.AllText(), "outer\n");
}

TEST(PlinthError, TrappedErrorCarriesItsText) {
    SpewCapture capture;
    EXPECT_FATAL_ERROR(Error("broken invariant %d\n", 42), "broken invariant 42");
    // The error is also seen on its channel before the handler runs.
    EXPECT_EQ(capture.Text(SpewType::Error), "broken invariant 42\n");
}

// The death test runs the statement in a child process and matches its stderr, so the abort does
// not end this run. GoogleTest runs suites whose names end in DeathTest first, ahead of the tests
// that start threads.
TEST(PlinthErrorDeathTest, DefaultHandlerPrintsAndAborts) {
    EXPECT_DEATH(Error("fatal thing %s\n", "here"), "fatal thing here");
}

TEST(PlinthCommandLine, SwitchesAndValues) {
    ICommandLine* cl = CommandLine_Plinth();
    cl->SetCommandLine("game.exe -textmode +map \"big map\" -width 640 -last");
    // The quoted text is one parameter and the program name counts: game.exe 0, -textmode 1, +map
    // 2, big map 3, -width 4, 640 5, -last 6.
    EXPECT_EQ(cl->ParmCount(), 7);
    EXPECT_EQ(cl->CheckParm("-textmode"), 1);
    EXPECT_EQ(cl->CheckParm("-TEXTMODE"), 1);
    // A switch must match whole, not by prefix. Zero means not found, so the program's own index
    // can't be told from a miss.
    EXPECT_EQ(cl->CheckParm("-text"), 0);
    EXPECT_STREQ(cl->ParmValue("+map", ""), "big map");
    // The type of the default picks the overload: an int here, a float on the next line, a string
    // above.
    EXPECT_EQ(cl->ParmValue("-width", 0), 640);
    EXPECT_FLOAT_EQ(cl->ParmValue("-width", 0.0f), 640.0f);
    EXPECT_EQ(cl->ParmValue("-height", 480), 480);
    const char* value = "unset";
    // Starting from "unset" proves that the call writes null when nothing follows the switch.
    EXPECT_EQ(cl->CheckParm("-last", &value), 6);
    EXPECT_EQ(value, nullptr);
    // A switch is not the value of the switch before it.
    EXPECT_EQ(cl->CheckParm("-textmode", &value), 1);
    EXPECT_EQ(value, nullptr);
    EXPECT_STREQ(cl->GetParm(99), "");
    cl->SetCommandLine("");
    EXPECT_EQ(cl->CheckParm("-textmode"), 0);
}

TEST(PlinthCPU, CapabilitiesAreTheFifthByteAndCanBeForged) {
    const CPUInformation& real = GetCPUInformation();
    EXPECT_EQ(real.m_Size, static_cast<int32_t>(sizeof(CPUInformation)));
#if defined(__x86_64__)
    // Every 64-bit x86 processor has SSE2.
    EXPECT_TRUE(real.m_Capabilities & CPU_CAP_SSE2);
#endif
    CPUInformation forged{};
    forged.m_Size = sizeof forged;
    forged.m_Capabilities = CPU_CAP_3DNOW | CPU_CAP_MMX;
    SetCPUInformationOverride(&forged);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&GetCPUInformation());
    // The four-byte m_Size fills bytes 0 to 3, so the capabilities start at index 4. The two
    // forged flags together give 0x60; moving either field or flag breaks this.
    EXPECT_EQ(bytes[4], 0x60);
    // The override must be cleared before the local it points to goes out of scope.
    SetCPUInformationOverride(nullptr);
    EXPECT_EQ(&GetCPUInformation(), &real);
}

TEST(PlinthMemAlloc, CountsLiveBlocksAndBytesPerTag) {
    const char* tag = "plinth_test_tag";
    // Tallies outlive a test, so every check below compares with this baseline.
    MemAllocStats start = g_pMemAlloc->GetTagStats(tag);
    void* a = g_pMemAlloc->Alloc(100, tag, 0);
    void* b = g_pMemAlloc->Alloc(28, tag, 0);
    MemAllocStats mid = g_pMemAlloc->GetTagStats(tag);
    EXPECT_EQ(mid.liveBlocks - start.liveBlocks, 2);
    EXPECT_EQ(mid.liveBytes - start.liveBytes, 128);
    EXPECT_EQ(g_pMemAlloc->GetSize(a), 100u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(std::max_align_t), 0u);

    std::memset(a, 0xAB, 100);
    a = g_pMemAlloc->Realloc(a, 1000, tag, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(a)[99], 0xAB);
    // The resized block replaces its old size: 128 - 100 + 1000 = 1028.
    EXPECT_EQ(g_pMemAlloc->GetTagStats(tag).liveBytes - start.liveBytes, 1028);

    g_pMemAlloc->Free(a);
    g_pMemAlloc->Free(b);
    g_pMemAlloc->Free(nullptr);
    MemAllocStats end = g_pMemAlloc->GetTagStats(tag);
    EXPECT_EQ(end.liveBlocks, start.liveBlocks);
    EXPECT_EQ(end.liveBytes, start.liveBytes);
    // Two, not three: the Realloc of a live block does not count as a new allocation.
    EXPECT_EQ(end.totalAllocs - start.totalAllocs, 2);
}

TEST(PlinthMemAlloc, ReallocEdgesAndUntaggedBlocks) {
    MemAllocStats start = g_pMemAlloc->GetTagStats(nullptr);
    void* p = g_pMemAlloc->Realloc(nullptr, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_pMemAlloc->GetTagStats("").liveBlocks - start.liveBlocks, 1);
    // Resizing to zero frees the block and returns null, so p must not be used or freed
    // afterwards.
    EXPECT_EQ(g_pMemAlloc->Realloc(p, 0), nullptr);
    EXPECT_EQ(g_pMemAlloc->GetTagStats(nullptr).liveBlocks, start.liveBlocks);
    EXPECT_EQ(g_pMemAlloc->GetSize(nullptr), 0u);
    EXPECT_EQ(g_pMemAlloc->GetTagStats("never used tag").liveBlocks, 0);
}

TEST(PlinthMemAlloc, FreeingAForeignBlockIsFatal) {
    alignas(16) unsigned char fake[64] = {};
    // Pointing 16 bytes in leaves owned, zeroed memory on both sides of the address passed to
    // Free.
    EXPECT_FATAL_ERROR(g_pMemAlloc->Free(fake + 16), "not allocated here");
}

TEST(PlinthMemAlloc, WantsTagsCanBeSwitched) {
    EXPECT_TRUE(g_pMemAlloc->WantsTags());
    g_pMemAlloc->SetWantsTags(false);
    EXPECT_FALSE(g_pMemAlloc->WantsTags());
    // The setting belongs to the shared allocator, so it is turned back on for later tests.
    g_pMemAlloc->SetWantsTags(true);
}

TEST(PlinthMutex, GuardsACounterAcrossThreads) {
    CThreadMutex mutex;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            // The lock is taken anew on each pass, so the threads interleave; without it,
            // increments of the plain int could be lost and the total fall short of 20000.
            CAutoLock lock(mutex);
            ++counter;
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 20000);
    // Re-entrant for the holder.
    mutex.Lock();
    // Each successful acquire needs its own release, hence the two Unlock calls.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
    mutex.Unlock();
}

TEST(PlinthProfile, ScopesCountTheirEntries) {
    Profile_Reset();
    for (int i = 0; i < 3; ++i) {
        // The scope closes at the end of each pass, so three passes make three entries.
        PROFILE_SCOPE("C_BaseEntity::InterpolateServerEntities", BUDGETGROUP_INTERPOLATION);
    }
    EXPECT_EQ(Profile_ScopeCount("C_BaseEntity::InterpolateServerEntities"), 3);
    EXPECT_EQ(Profile_ScopeCount("never"), 0);
}

// A scope is counted by its name's text, wherever the text lies: a second
// copy adds to the same count, and a buffer that held one name and then
// another (a module unloaded, another loaded at its address) counts each
// under its own name, before and after the counts are reset.
TEST(PlinthProfile, ScopesAreCountedByTheTextOfTheirName) {
    Profile_Reset();
    char first[] = "CDetailObjectSystem::EnumerateLeaf";
    char copy[] = "CDetailObjectSystem::EnumerateLeaf";
    char reused[] = "CViewRender::DrawWorldAndEntityPass";
    for (int i = 0; i < 4; ++i) Profile_EnterScope(first, "detail");
    Profile_EnterScope(copy, "detail");
    Profile_EnterScope(reused, "view");
    // The new name is shorter than the first, so it fits the array. The address stays the same
    // while the text changes, which would mislead a count keyed by pointer.
    std::strcpy(reused, "CViewRender::DrawViewModelPass");
    Profile_EnterScope(reused, "view");
    Profile_EnterScope(reused, "view");
    // Four entries through one array and one through its copy make 5.
    EXPECT_EQ(Profile_ScopeCount("CDetailObjectSystem::EnumerateLeaf"), 5);
    EXPECT_EQ(Profile_ScopeCount("CViewRender::DrawWorldAndEntityPass"), 1);
    EXPECT_EQ(Profile_ScopeCount("CViewRender::DrawViewModelPass"), 2);

    Profile_Reset();
    EXPECT_EQ(Profile_ScopeCount("CDetailObjectSystem::EnumerateLeaf"), 0);
    // The buffer still holds the second name, so this entry counts there and the first name stays
    // at 0.
    Profile_EnterScope(reused, "view");
    Profile_EnterScope(first, "detail");
    EXPECT_EQ(Profile_ScopeCount("CViewRender::DrawViewModelPass"), 1);
    EXPECT_EQ(Profile_ScopeCount("CDetailObjectSystem::EnumerateLeaf"), 1);
    EXPECT_EQ(Profile_ScopeCount("CViewRender::DrawWorldAndEntityPass"), 0);
}
