/*
 * Checks CUtlMemory, which owns or borrows a raw block and decides how it grows, and CUtlVector,
 * which adds a count, insertion, search and removal on top. Expected capacities follow from
 * element size and growth step, and LiveBlocks is compared before and after a scope to show that
 * storage was released. Borrowed buffers get cases of their own, since they are neither grown nor
 * freed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lattice/utlmemory.h"
#include "lattice/utlvector.h"
#include "plinth/memalloc.h"
#include "support/testsupport.h"

namespace {

// Only differences between two readings mean anything, as other live objects may hold blocks too.
int64_t LiveBlocks() { return g_pMemAlloc->GetTotalStats().liveBlocks; }

// Exactly N bytes with no padding, which lets the growth tests pick element sizes freely.
template <int N>
struct Bytes {
    char b[N];
};

// Capacities seen after each append, deduplicated.
template <class T>
std::vector<int32_t> CapacitySteps(CUtlVector<T>& v, int appends) {
    std::vector<int32_t> steps;
    for (int i = 0; i < appends; ++i) {
        // Opens a slot without giving a value, so the same helper serves element types such as
        // Bytes that have no obvious one.
        v.InsertEmptyAt(v.Count());
        if (steps.empty() || steps.back() != v.NumAllocated()) steps.push_back(v.NumAllocated());
    }
    return steps;
}

std::vector<int32_t> Contents(const CUtlVector<int32_t>& v) {
    return std::vector<int32_t>(v.begin(), v.end());
}

TEST(UtlMemory, DoublingStartsFromThirtyTwoBytesWorthOfElements) {
    EXPECT_EQ(CUtlMemory<Bytes<1>>::InitialDoublingCount(), 32);
    EXPECT_EQ(CUtlMemory<Bytes<2>>::InitialDoublingCount(), 16);
    EXPECT_EQ(CUtlMemory<Bytes<4>>::InitialDoublingCount(), 8);
    // The count is 32 divided by the element size, rounded up: 32 / 7 is 4.57 and gives 5, 32 / 12
    // is 2.67 and gives 3. Elements over 32 bytes still get 1.
    EXPECT_EQ(CUtlMemory<Bytes<7>>::InitialDoublingCount(), 5);
    EXPECT_EQ(CUtlMemory<Bytes<8>>::InitialDoublingCount(), 4);
    EXPECT_EQ(CUtlMemory<Bytes<10>>::InitialDoublingCount(), 4);
    EXPECT_EQ(CUtlMemory<Bytes<12>>::InitialDoublingCount(), 3);
    EXPECT_EQ(CUtlMemory<Bytes<16>>::InitialDoublingCount(), 2);
    EXPECT_EQ(CUtlMemory<Bytes<20>>::InitialDoublingCount(), 2);
    EXPECT_EQ(CUtlMemory<Bytes<24>>::InitialDoublingCount(), 2);
    EXPECT_EQ(CUtlMemory<Bytes<32>>::InitialDoublingCount(), 1);
    EXPECT_EQ(CUtlMemory<Bytes<100>>::InitialDoublingCount(), 1);
}

TEST(UtlMemory, GrowthRules) {
    // Doubling: enough for the old count plus n, doubling from the current size.
    CUtlMemory<int32_t> doubling;
    // The argument is how many more elements to hold beyond the current capacity, not a total.
    // From empty, 4-byte elements start at 8.
    doubling.GrowCapacity(1);
    EXPECT_EQ(doubling.NumAllocated(), 8);
    doubling.GrowCapacity(20);  // needs 28: 8 -> 16 -> 32
    EXPECT_EQ(doubling.NumAllocated(), 32);

    // Stepped: the smallest multiple of the step holding the old count plus n.
    CUtlMemory<int32_t> stepped(5);
    stepped.GrowCapacity(1);
    EXPECT_EQ(stepped.NumAllocated(), 5);
    stepped.GrowCapacity(7);  // needs 12
    EXPECT_EQ(stepped.NumAllocated(), 15);

    // Reserve is exact and never shrinks.
    CUtlMemory<int32_t> reserved(5);
    reserved.ReserveCapacity(7);
    // Stays at 7 although the step is 5; rounding to the step would have given 10.
    EXPECT_EQ(reserved.NumAllocated(), 7);
    reserved.ReserveCapacity(3);
    EXPECT_EQ(reserved.NumAllocated(), 7);
}

TEST(UtlMemory, CallerOwnedNeverGrowsOrFrees) {
    int32_t buffer[4] = {1, 2, 3, 4};
    const int64_t before = LiveBlocks();
    {
        CUtlMemory<int32_t> mem(buffer, 4);
        EXPECT_TRUE(mem.IsCallerOwned());
        // On a borrowed buffer both growth calls do nothing, so the caller has to check the
        // capacity before writing.
        mem.GrowCapacity(10);
        mem.ReserveCapacity(100);
        EXPECT_EQ(mem.NumAllocated(), 4);
        EXPECT_EQ(mem.Base(), buffer);
        mem.FreeBuffer();
        EXPECT_EQ(mem.Base(), buffer);
        EXPECT_EQ(LiveBlocks(), before);
    }
    EXPECT_EQ(buffer[3], 4);
}

TEST(UtlMemory, MakeGrowableCopiesIntoOwnedBlock) {
    int32_t buffer[3] = {7, 8, 9};
    CUtlMemory<int32_t> mem(buffer, 3);
    mem.MakeGrowable(2);
    EXPECT_FALSE(mem.IsCallerOwned());
    EXPECT_NE(mem.Base(), buffer);
    EXPECT_EQ(mem.NumAllocated(), 3);
    EXPECT_EQ(mem[2], 9);
    mem.GrowCapacity(1);
    // The argument to MakeGrowable became the step: 3 + 1 needs 4, which is a multiple of 2.
    // Doubling would have given 6.
    EXPECT_EQ(mem.NumAllocated(), 4);
    EXPECT_EQ(mem[0], 7);
}

TEST(UtlVector, GrowthSequences) {
    CUtlVector<int32_t> doubling;
    EXPECT_EQ(CapacitySteps(doubling, 65), (std::vector<int32_t>{8, 16, 32, 64, 128}));

    CUtlVector<int32_t> stepped(5);
    EXPECT_EQ(CapacitySteps(stepped, 16), (std::vector<int32_t>{5, 10, 15, 20}));

    CUtlVector<Bytes<12>> wide;
    EXPECT_EQ(CapacitySteps(wide, 7), (std::vector<int32_t>{3, 6, 12}));

    // A run asks for what it needs at once.
    CUtlVector<int32_t> run;
    run.InsertRunBefore(0, 9);
    // Nine elements pass the first size of 8, so the capacity is doubled once to 16 before the run
    // is opened.
    EXPECT_EQ(run.NumAllocated(), 16);
}

TEST(UtlVector, InsertionShiftsTheTail) {
    CUtlVector<int32_t> v;
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(v.Append(i * 10), i);
    EXPECT_EQ(v.InsertCopyAt(2, 99), 2);
    EXPECT_EQ(Contents(v), (std::vector<int32_t>{0, 10, 99, 20, 30, 40}));
    EXPECT_EQ(v.InsertCopyAt(0, -1), 0);
    EXPECT_EQ(v.InsertCopyAt(v.Count(), 77), 7);
    EXPECT_EQ(Contents(v), (std::vector<int32_t>{-1, 0, 10, 99, 20, 30, 40, 77}));

    const int32_t run[3] = {5, 6, 7};
    EXPECT_EQ(v.InsertRunBefore(1, 3, run), 1);
    EXPECT_EQ(Contents(v), (std::vector<int32_t>{-1, 5, 6, 7, 0, 10, 99, 20, 30, 40, 77}));

    // An empty run changes nothing and still answers the index.
    const int32_t allocated = v.NumAllocated();
    EXPECT_EQ(v.InsertRunBefore(4, 0, run), 4);
    EXPECT_EQ(v.Count(), 11);
    EXPECT_EQ(v.NumAllocated(), allocated);

    // Slots opened without values keep the rest in place.
    EXPECT_EQ(v.InsertRunBefore(0, 2), 0);
    EXPECT_EQ(v.Count(), 13);
    EXPECT_EQ(v[2], -1);
    // An index equal to Count() is valid and means the end, so nothing is shifted.
    EXPECT_EQ(v.InsertEmptyAt(13), 13);
    EXPECT_EQ(v[12], 77);
}

TEST(UtlVector, SearchAndRemoval) {
    CUtlVector<int32_t> v;
    EXPECT_EQ(v.FindIndexOf(3), -1);
    EXPECT_FALSE(v.RemoveFirstEqual(3));

    const int32_t values[] = {1, 3, 2, 3, 4};
    v.AssignArray(values, 5);
    EXPECT_EQ(v.FindIndexOf(3), 1);
    EXPECT_EQ(v.FindIndexOf(5), -1);
    EXPECT_TRUE(v.RemoveFirstEqual(3));
    EXPECT_EQ(Contents(v), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(v.RemoveFirstEqual(9));
    EXPECT_EQ(v.Count(), 4);

    // Fills the hole with the last element instead of shifting: 4 moves to index 0 and the order
    // is lost.
    v.SwapRemoveAt(0);
    EXPECT_EQ(Contents(v), (std::vector<int32_t>{4, 2, 3}));
    v.Append(8);
    v.Append(9);
    v.RemoveRunAt(1, 2);
    EXPECT_EQ(Contents(v), (std::vector<int32_t>{4, 8, 9}));
    // Only one element is left from index 2, so the length of 10 is cut to 1.
    v.RemoveRunAt(2, 10);  // cut at the end
    EXPECT_EQ(Contents(v), (std::vector<int32_t>{4, 8}));

    const int32_t allocated = v.NumAllocated();
    // RemoveAll drops the elements but keeps the capacity for reuse; ClearAndFree also gives the
    // block back.
    v.RemoveAll();
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.NumAllocated(), allocated);
    v.ClearAndFree();
    EXPECT_EQ(v.NumAllocated(), 0);
    EXPECT_EQ(v.Base(), nullptr);
}

TEST(UtlVector, WholeElementComparisonForPlainRecords) {
    // Has no operator==. Two int16_t leave no padding, so comparing raw bytes gives the same
    // answer as comparing the fields.
    struct Pair {
        int16_t a;
        int16_t b;
    };
    CUtlVector<Pair> v;
    v.Append({1, 2});
    v.Append({1, 3});
    EXPECT_EQ(v.FindIndexOf(Pair{1, 3}), 1);
    EXPECT_EQ(v.FindIndexOf(Pair{1, 4}), -1);
}

TEST(UtlVector, InsertingItsOwnElementSurvivesGrowth) {
    CUtlVector<int32_t> v;
    // Eight elements fill the first capacity exactly, so the next append has to reallocate.
    for (int32_t i = 0; i < 8; ++i) v.Append(100 + i);
    ASSERT_EQ(v.Count(), v.NumAllocated());
    v.Append(v[3]);  // storage moves while the argument points into it
    EXPECT_EQ(v[8], 103);
    // The source is the vector's own storage, and 9 + 9 = 18 elements outgrow the capacity of 16.
    // The copy must hold the old values, even though the originals are both moved to a new block
    // and shifted up to index 9.
    v.InsertRunBefore(0, 9, v.Base());
    EXPECT_EQ(v[0], 100);
    EXPECT_EQ(v[8], 103);
    EXPECT_EQ(v[9], 100);
}

TEST(UtlVector, CallerOwnedMemoryIsKept) {
    int32_t buffer[4] = {};
    const int64_t before = LiveBlocks();
    {
        CUtlVector<int32_t> v(buffer, 4);
        v.Append(1);
        v.Append(2);
        EXPECT_EQ(v.Base(), buffer);
        EXPECT_EQ(buffer[1], 2);
        // Only the count is reset here; the borrowed buffer and its capacity of 4 stay, so the
        // next append writes to buffer[0].
        v.ClearAndFree();
        EXPECT_EQ(v.Count(), 0);
        EXPECT_EQ(v.Base(), buffer);
        EXPECT_EQ(v.NumAllocated(), 4);
        v.Append(3);
        EXPECT_EQ(buffer[0], 3);
    }
    EXPECT_EQ(buffer[0], 3);  // the destructor neither freed nor cleared it
    EXPECT_EQ(LiveBlocks(), before);

    int32_t existing[3] = {4, 5, 6};
    // Capacity 3 with 2 elements already in use; the 6 is spare room and not part of the contents.
    CUtlVector<int32_t> wrapped(existing, 3, 2);
    EXPECT_EQ(Contents(wrapped), (std::vector<int32_t>{4, 5}));
}

TEST(UtlVector, FullCallerOwnedMemoryStops) {
    int32_t buffer[2] = {};
    int32_t guard = 0x5A5A5A5A;
    CUtlVector<int32_t> v(buffer, 2);
    v.Append(1);
    v.Append(2);
    // A full borrowed buffer cannot grow, so the append must stop before the count changes.
    EXPECT_FATAL_ERROR(v.Append(3), "caller-owned memory");
    EXPECT_EQ(v.Count(), 2);
    EXPECT_EQ(guard, 0x5A5A5A5A);
}

TEST(UtlVector, StorageComesFromTheModuleAllocator) {
    const int64_t before = LiveBlocks();
    {
        CUtlVector<int32_t> v;
        v.Append(1);
        EXPECT_EQ(LiveBlocks(), before + 1);
        for (int32_t i = 0; i < 100; ++i) v.Append(i);
        EXPECT_EQ(LiveBlocks(), before + 1);  // grown in place of the old block
    }
    EXPECT_EQ(LiveBlocks(), before);
}

// Counts constructions less destructions. The destructor is virtual because a Derived is deleted
// through a Counted pointer.
struct Counted {
    static int s_live;
    Counted() { ++s_live; }
    virtual ~Counted() { --s_live; }
};
int Counted::s_live = 0;

struct Derived : Counted {
    int32_t payload[4] = {};
};

TEST(UtlVector, DeleteAllAndFreeReleasesOwnedPointers) {
    CUtlVector<Counted*> owned;
    owned.Append(new Derived);
    owned.Append(new Counted);
    ASSERT_EQ(Counted::s_live, 2);
    owned.DeleteAllAndFree();
    EXPECT_EQ(Counted::s_live, 0);
    EXPECT_EQ(owned.Count(), 0);
    EXPECT_EQ(owned.NumAllocated(), 0);

    CUtlVector<int32_t*> plain;
    plain.Append(new int32_t(5));
    plain.DeleteAllAndFree();  // the sanitizer checks the block is released
    EXPECT_EQ(plain.Count(), 0);
}

TEST(UtlVector, NestedVectorsReleaseTheirStorage) {
    const int64_t before = LiveBlocks();
    {
        CUtlVector<CUtlVector<int32_t>> outer;
        for (int32_t i = 0; i < 20; ++i) {
            // The new slot must hold a constructed, empty vector, since Append is called on it at
            // once. Growth of the outer vector also has to carry the inner ones along with their
            // storage.
            const int32_t at = outer.InsertEmptyAt(outer.Count());
            outer[at].Append(i);
        }
        EXPECT_EQ(outer[19][0], 19);
        // Must release the removed inner vector's block and shift the others down without freeing
        // theirs; a leak would show in the last count.
        outer.RemoveAt(0);
        EXPECT_EQ(outer[0][0], 1);
    }
    EXPECT_EQ(LiveBlocks(), before);
}

}  // namespace
