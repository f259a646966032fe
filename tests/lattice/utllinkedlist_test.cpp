/*
 * Exercises lists whose nodes sit in one growable block and are named by slot number instead of by
 * pointer. A slot is handed out, linked, unlinked and released, and the tests check link values,
 * counts and the order of reuse along that path. Helpers walk a list into a vector so its order
 * can be compared at once. The last tests cover the multi-list, where several lists draw on one
 * pool but keep their own head, tail and count. Block counts from the global allocator, taken
 * before and after, reveal storage that was not given back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "lattice/utllinkedlist.h"
#include "lattice/utlmultilist.h"
#include "plinth/memalloc.h"
#include "support/testsupport.h"

namespace {

template <class T, class I>
std::vector<T> Walk(const CUtlLinkedList<T, I>& list) {
    std::vector<T> out;
    for (I i = list.Head(); i != list.InvalidIndex(); i = list.Next(i)) out.push_back(list[i]);
    return out;
}

// Follows the back links from the tail, so a wrong Previous shows up even when the forward walk is
// right.
template <class T, class I>
std::vector<T> WalkBack(const CUtlLinkedList<T, I>& list) {
    std::vector<T> out;
    for (I i = list.Tail(); i != list.InvalidIndex(); i = list.Previous(i)) out.push_back(list[i]);
    return out;
}

TEST(UtlLinkedList, InvalidIndexes) {
    // The invalid index has all bits set in its type: the largest value when unsigned, -1 when
    // signed. That value can therefore never name a slot.
    EXPECT_EQ((CUtlLinkedList<int32_t, uint16_t>::InvalidIndex()), 0xFFFF);
    EXPECT_EQ((CUtlLinkedList<int32_t, uint8_t>::InvalidIndex()), 0xFF);
    EXPECT_EQ((CUtlLinkedList<int32_t, int32_t>::InvalidIndex()), -1);

    CUtlLinkedList<int32_t> empty;
    EXPECT_EQ(empty.Head(), 0xFFFF);
    EXPECT_EQ(empty.Tail(), 0xFFFF);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_FALSE(empty.IsValidIndex(0));
    EXPECT_FALSE(empty.IsValidIndex(0xFFFF));
}

TEST(UtlLinkedList, InsertionOrderAndLinks) {
    CUtlLinkedList<int32_t> list;
    EXPECT_EQ(list.Append(1), 0);
    EXPECT_EQ(list.Append(2), 1);
    // An index is a slot number in order of allocation, not a place in the list: the prepended
    // element gets 2 although it comes first.
    EXPECT_EQ(list.Prepend(0), 2);
    const uint16_t three = list.InsertAfter(1, 3);
    list.InsertBefore(three, 25);
    list.InsertAfter(list.InvalidIndex(), -1);  // at the head
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{-1, 0, 1, 2, 25, 3}));
    EXPECT_EQ(WalkBack(list), (std::vector<int32_t>{3, 25, 2, 1, 0, -1}));
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Previous(list.Head()), 0xFFFF);
    EXPECT_EQ(list.Next(list.Tail()), 0xFFFF);
}

TEST(UtlLinkedList, NodeStates) {
    CUtlLinkedList<int32_t> list;
    const uint16_t loose = list.AllocNode();
    // Both links pointing at the node itself mean allocated but unlinked. Such a node is a valid
    // index, yet Count leaves it out until it is linked.
    EXPECT_EQ(list.Previous(loose), loose);
    EXPECT_EQ(list.Next(loose), loose);
    EXPECT_TRUE(list.IsValidIndex(loose));
    EXPECT_FALSE(list.IsInList(loose));
    EXPECT_EQ(list.Count(), 0);

    // With true, both links start as the invalid index instead of pointing at the node itself.
    const uint16_t multi = list.AllocNode(true);
    EXPECT_EQ(list.Previous(multi), 0xFFFF);
    EXPECT_EQ(list.Next(multi), 0xFFFF);

    list.LinkToTail(loose);
    EXPECT_TRUE(list.IsInList(loose));
    EXPECT_EQ(list.Head(), loose);
    EXPECT_EQ(list.Count(), 1);

    list.ReleaseNode(loose);
    EXPECT_FALSE(list.IsValidIndex(loose));
    // An allocated, unlinked node also has Previous equal to itself, so that link alone does not
    // tell a free slot from a loose one.
    EXPECT_EQ(list.Previous(loose), loose);  // marks it free
    EXPECT_EQ(list.Head(), 0xFFFF);
    EXPECT_EQ(list.Count(), 0);
}

TEST(UtlLinkedList, UnlinkOfUnlinkedOrUnknownNodeChangesNothing) {
    CUtlLinkedList<int32_t> list;
    list.Append(1);
    const uint16_t middle = list.Append(2);
    list.Append(3);
    const uint16_t loose = list.AllocNode();

    list.UnlinkNode(loose);
    // Four nodes are handed out, so AllocatedNodes is 4, the first index never given out. 500 lies
    // far beyond it and 0xFFFF is the invalid index; all must leave the links and the count alone.
    list.UnlinkNode(list.AllocatedNodes());
    list.UnlinkNode(500);
    list.UnlinkNode(0xFFFF);
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Previous(loose), loose);
    EXPECT_EQ(list.Next(loose), loose);

    list.UnlinkNode(middle);
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{1, 3}));
    EXPECT_TRUE(list.IsValidIndex(middle));  // unlinked, still allocated
    list.UnlinkNode(middle);
    EXPECT_EQ(list.Count(), 2);
}

TEST(UtlLinkedList, FreedSlotsAreReusedMostRecentFirst) {
    CUtlLinkedList<int32_t> list;
    for (int32_t i = 0; i < 5; ++i) list.Append(i);
    list.ReleaseNode(1);
    list.ReleaseNode(3);
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{0, 2, 4}));
    // Slot 3 was freed last and comes back first, then 1. A new slot, 5, is taken only once no
    // free one is left, and the list order follows the appends, not the slot numbers.
    EXPECT_EQ(list.Append(10), 3);
    EXPECT_EQ(list.Append(11), 1);
    EXPECT_EQ(list.Append(12), 5);
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{0, 2, 4, 10, 11, 12}));
}

TEST(UtlLinkedList, ClearAllNodesReusesLowestSlotsFirst) {
    CUtlLinkedList<int32_t> list;
    list.ClearAllNodes();  // nothing handed out: nothing happens
    EXPECT_EQ(list.AllocatedNodes(), 0);
    EXPECT_EQ(list.Append(5), 0);

    list.Append(6);
    list.Append(7);
    // Freed in this order, slots 0 and 2 would be the next ones reused. After the clear the order
    // is 0, 1, 2, so the free chain was rebuilt and not merely extended.
    list.ReleaseNode(2);
    list.ReleaseNode(0);
    const int32_t allocated = list.NumAllocated();
    list.ClearAllNodes();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Head(), 0xFFFF);
    // NumAllocated is the room in the block and AllocatedNodes the number of slots ever handed
    // out; a clear lowers neither, so the fourth AllocNode below gets the new slot 3.
    EXPECT_EQ(list.NumAllocated(), allocated);
    EXPECT_EQ(list.AllocatedNodes(), 3);
    for (uint16_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(list.IsValidIndex(i));
        EXPECT_EQ(list.Previous(i), i);
    }
    EXPECT_EQ(list.AllocNode(), 0);
    EXPECT_EQ(list.AllocNode(), 1);
    EXPECT_EQ(list.AllocNode(), 2);
    EXPECT_EQ(list.AllocNode(), 3);
}

TEST(UtlLinkedList, StorageGrowthAndRelease) {
    const int64_t before = g_pMemAlloc->GetTotalStats().liveBlocks;
    {
        CUtlLinkedList<int32_t> stepped(4);
        std::vector<int32_t> steps;
        for (int32_t i = 0; i < 9; ++i) {
            stepped.Append(i);
            // Records a capacity only when it changes: nine appends with a step of 4 leave 4, 8,
            // 12.
            if (steps.empty() || steps.back() != stepped.NumAllocated())
                steps.push_back(stepped.NumAllocated());
        }
        EXPECT_EQ(steps, (std::vector<int32_t>{4, 8, 12}));
        // Nodes of 8 bytes start at 4 and double.
        CUtlLinkedList<int32_t> doubling;
        doubling.Append(1);
        EXPECT_EQ(doubling.NumAllocated(), 4);
        for (int32_t i = 0; i < 4; ++i) doubling.Append(i);
        EXPECT_EQ(doubling.NumAllocated(), 8);
        // Gives the block back and restarts the numbering at slot 0, while ClearAllNodes keeps the
        // block.
        doubling.ClearAndFree();
        EXPECT_EQ(doubling.NumAllocated(), 0);
        EXPECT_EQ(doubling.Append(3), 0);
    }
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, before);
}

TEST(UtlLinkedList, SixteenBitIndexSpaceOverflowStops) {
    CUtlLinkedList<uint8_t> list(0, 0xFFFF);
    // Fills slots 0 to 0xFFFE, which is 65535 elements. 0xFFFF is reserved as the invalid index,
    // so the next append has no number left.
    for (int32_t i = 0; i < 0xFFFF; ++i) list.Append(static_cast<uint8_t>(i));
    EXPECT_EQ(list.Count(), 0xFFFF);
    EXPECT_EQ(list.Tail(), 0xFFFE);
    EXPECT_FATAL_ERROR(list.Append(0), "CUtlLinkedList overflow!\n");
    // The failed append must not have changed the list, since the test goes on using it.
    EXPECT_EQ(list.Count(), 0xFFFF);

    // A free node is still taken without complaint.
    list.ReleaseNode(100);
    EXPECT_EQ(list.Append(1), 100);
}

TEST(UtlLinkedList, EightBitIndexSpaceOverflowStops) {
    CUtlLinkedList<int32_t, uint8_t> list;
    for (int32_t i = 0; i < 255; ++i) list.Append(i);
    EXPECT_EQ(list.Tail(), 254);
    EXPECT_FATAL_ERROR(list.Append(0), "CUtlLinkedList overflow!\n");
}

TEST(UtlLinkedList, ThirtyTwoBitForm) {
    CUtlLinkedList<int32_t, int32_t> list;
    EXPECT_EQ(list.Head(), -1);
    // 70000 elements are more than a 16-bit index could number.
    for (int32_t i = 0; i < 70000; ++i) list.Append(i);
    EXPECT_EQ(list.Tail(), 69999);
    EXPECT_FALSE(list.IsValidIndex(-1));
    EXPECT_FALSE(list.IsValidIndex(70000));
    list.ReleaseNode(69999);
    EXPECT_EQ(list[list.Tail()], 69998);
}

TEST(UtlLinkedList, InsertingItsOwnElementSurvivesGrowth) {
    CUtlLinkedList<int32_t> list;
    for (int32_t i = 0; i < 4; ++i) list.Append(10 + i);
    // The block must be full, or the append below would not grow it. The argument refers to an
    // element inside the old block, so its value, 12, has to outlive the move to a larger one.
    ASSERT_EQ(list.AllocatedNodes(), list.NumAllocated());
    list.Append(list[2]);
    EXPECT_EQ(list[list.Tail()], 12);
}

// ---- multi-lists ----

std::vector<int32_t> WalkList(const CUtlMultiLinkedList<int32_t>& ml, uint16_t list) {
    std::vector<int32_t> out;
    for (uint16_t i = ml.Head(list); i != ml.InvalidIndex(); i = ml.Next(i)) out.push_back(ml[i]);
    return out;
}

TEST(UtlMultiLinkedList, ListsShareOnePool) {
    CUtlMultiLinkedList<int32_t> ml;
    const uint16_t a = ml.CreateList();
    const uint16_t b = ml.CreateList();
    EXPECT_NE(a, b);
    EXPECT_EQ(ml.Head(a), 0xFFFF);
    EXPECT_EQ(ml.Count(b), 0);

    uint16_t nodes[4];
    for (int32_t k = 0; k < 4; ++k) {
        nodes[k] = ml.TakeElement();
        EXPECT_EQ(nodes[k], k);
        EXPECT_EQ(ml.Previous(nodes[k]), nodes[k]);  // allocated, unlinked
        ml[nodes[k]] = k;
    }
    // Counts the elements taken from the pool whether linked or not; Count reports one list only.
    EXPECT_EQ(ml.TotalCount(), 4);

    ml.LinkToTail(a, nodes[0]);
    ml.LinkToTail(a, nodes[1]);
    ml.LinkToHead(a, nodes[2]);
    ml.SpliceBefore(b, ml.InvalidIndex(), nodes[3]);
    EXPECT_EQ(WalkList(ml, a), (std::vector<int32_t>{2, 0, 1}));
    EXPECT_EQ(WalkList(ml, b), (std::vector<int32_t>{3}));

    // Splicing within a list moves the node.
    ml.SpliceBefore(a, nodes[2], nodes[1]);
    EXPECT_EQ(WalkList(ml, a), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(ml.Count(a), 3);

    // Moving a node to another list.
    ml.UnlinkFromList(a, nodes[2]);
    EXPECT_EQ(ml.Count(a), 2);
    ml.SpliceBefore(b, nodes[3], nodes[2]);
    EXPECT_EQ(WalkList(ml, a), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(WalkList(ml, b), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(ml.Tail(a), nodes[0]);

    // An index never handed out changes nothing.
    ml.UnlinkFromList(b, 40);
    EXPECT_EQ(ml.Count(b), 2);
    ml.UnlinkFromList(b, nodes[2]);
    ml.UnlinkFromList(b, nodes[2]);  // already unlinked: nothing happens
    EXPECT_EQ(WalkList(ml, b), (std::vector<int32_t>{3}));
    EXPECT_EQ(ml.Count(b), 1);
}

TEST(UtlMultiLinkedList, ClearListsFreesEverySlotInOrder) {
    const int64_t before = g_pMemAlloc->GetTotalStats().liveBlocks;
    {
        CUtlMultiLinkedList<int32_t> ml;
        const uint16_t a = ml.CreateList();
        for (int32_t k = 0; k < 3; ++k) ml.LinkToTail(a, ml.TakeElement());
        // Empties the lists but keeps them: a stays a valid list with no elements. The three slots
        // come back as 0, 1, 2 before the pool hands out the new slot 3.
        ml.ClearLists();
        EXPECT_EQ(ml.TotalCount(), 0);
        EXPECT_EQ(ml.Count(a), 0);
        EXPECT_EQ(ml.Head(a), 0xFFFF);
        EXPECT_TRUE(ml.IsValidList(a));
        EXPECT_FALSE(ml.IsValidIndex(1));
        EXPECT_EQ(ml.TakeElement(), 0);
        EXPECT_EQ(ml.TakeElement(), 1);
        EXPECT_EQ(ml.TakeElement(), 2);
        EXPECT_EQ(ml.TakeElement(), 3);
        EXPECT_EQ(ml.TotalCount(), 4);
    }
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, before);
}

}  // namespace
