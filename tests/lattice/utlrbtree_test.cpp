/*
 * Exercises CUtlRedBlackTree, its string and integer comparators, and CUtlMap, which hands out the
 * same kind of index for lookups and walks. CheckTree recurses through CheckSubtree over the links
 * a tree exposes, while InOrder follows LeftmostNode and SuccessorOf, so structure and order are
 * checked by separate paths. The cases insert and remove keys, then compare walks, slot numbers,
 * capacities and allocator block counts with fixed results or, for random work, with a
 * std::multiset. Trees here use 16-bit indices with 0xFFFF as the invalid one unless a case names
 * another type.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lattice/utlmap.h"
#include "lattice/utlrbtree.h"
#include "plinth/memalloc.h"
#include "support/testsupport.h"
#include "trellis/trellis.h"

namespace {

bool IntLess(const int32_t& a, const int32_t& b) { return a < b; }

using IntTree = CUtlRedBlackTree<int32_t>;

// Checks every red-black and link invariant; returns the black height.
template <class Tree>
int CheckSubtree(const Tree& tree, typename Tree::IndexType i, typename Tree::IndexType parent, int* nodes) {
    // A missing child counts as one black level, so a black leaf has height 2 and a red leaf
    // height 1.
    if (i == Tree::InvalidIndex()) return 1;
    const auto& links = tree.LinksOf(i);
    EXPECT_TRUE(tree.IsLiveIndex(i));
    EXPECT_EQ(links.parent, parent);
    if (links.colour == Tree::kRed) {
        // Either child may be the invalid index. LinksOf still answers then, because the sentinel
        // has links of its own and is black.
        EXPECT_EQ(tree.LinksOf(links.left).colour, Tree::kBlack);
        EXPECT_EQ(tree.LinksOf(links.right).colour, Tree::kBlack);
    }
    ++*nodes;
    const int left = CheckSubtree(tree, links.left, i, nodes);
    const int right = CheckSubtree(tree, links.right, i, nodes);
    // Both sides must hold equally many black nodes on each path down, so either one can stand for
    // the height returned.
    EXPECT_EQ(left, right);
    return left + (links.colour == Tree::kBlack ? 1 : 0);
}

// Also works on an empty tree: Root() is then the invalid index, whose sentinel is black, and the
// recursion visits no nodes.
template <class Tree>
void CheckTree(const Tree& tree) {
    int nodes = 0;
    EXPECT_EQ(tree.LinksOf(tree.Root()).colour, Tree::kBlack);
    CheckSubtree(tree, tree.Root(), Tree::InvalidIndex(), &nodes);
    // Nodes reached from the root must match the tree's own count, which catches a node that was
    // cut off by a bad rotation or removal.
    EXPECT_EQ(nodes, static_cast<int>(tree.Count()));
}

// Relies on SuccessorOf answering the invalid index after the rightmost node; without that the
// loop would not end.
template <class Tree>
std::vector<typename Tree::ElemType> InOrder(const Tree& tree) {
    std::vector<typename Tree::ElemType> out;
    for (auto i = tree.LeftmostNode(); i != Tree::InvalidIndex(); i = tree.SuccessorOf(i))
        out.push_back(tree[i]);
    return out;
}

TEST(UtlRedBlackTree, EmptyTreeAnswersInvalid) {
    IntTree tree(IntLess);
    EXPECT_EQ(tree.LeftmostNode(), 0xFFFF);
    EXPECT_EQ(tree.RightmostNode(), 0xFFFF);
    EXPECT_EQ(tree.FindKey(3), 0xFFFF);
    EXPECT_EQ(tree.SuccessorOf(0xFFFF), 0xFFFF);
    EXPECT_FALSE(tree.IsLiveIndex(0));
    EXPECT_FALSE(tree.RemoveKey(3));
    // The sentinel links to itself and is black. CheckSubtree depends on this when it reads the
    // colour of a missing child.
    const auto& sentinel = tree.LinksOf(0xFFFF);
    EXPECT_EQ(sentinel.left, 0xFFFF);
    EXPECT_EQ(sentinel.right, 0xFFFF);
    EXPECT_EQ(sentinel.parent, 0xFFFF);
    EXPECT_EQ(sentinel.colour, IntTree::kBlack);
}

TEST(UtlRedBlackTree, OrderedWalkAndEnds) {
    IntTree tree(IntLess);
    const int32_t keys[] = {50, 20, 80, 10, 30, 70, 90, 60};
    for (int32_t k : keys) tree.InsertKey(k);
    CheckTree(tree);
    EXPECT_EQ(InOrder(tree), (std::vector<int32_t>{10, 20, 30, 50, 60, 70, 80, 90}));
    EXPECT_EQ(tree[tree.LeftmostNode()], 10);
    EXPECT_EQ(tree[tree.RightmostNode()], 90);
    EXPECT_EQ(tree.SuccessorOf(tree.RightmostNode()), 0xFFFF);
    EXPECT_EQ(tree.PredecessorOf(tree.LeftmostNode()), 0xFFFF);
    EXPECT_EQ(tree[tree.PredecessorOf(tree.FindKey(60))], 50);
    EXPECT_EQ(tree[tree.FindKey(70)], 70);
    // 65 falls between the stored 60 and 70, so the search has to run off the bottom instead of
    // stopping at a neighbour.
    EXPECT_EQ(tree.FindKey(65), 0xFFFF);
}

struct Tagged {
    int32_t key;
    int32_t seq;
};
// Ignores seq, so records with the same key are equivalent to the tree and seq is free to show
// which came first.
bool TaggedLess(const Tagged& a, const Tagged& b) { return a.key < b.key; }

TEST(UtlRedBlackTree, EqualKeysKeepInsertionOrder) {
    CUtlRedBlackTree<Tagged> tree(TaggedLess);
    const int32_t keys[] = {5, 3, 5, 7, 5, 3, 5, 1, 5, 5};
    for (int32_t seq = 0; seq < 10; ++seq) tree.InsertKey({keys[seq], seq});
    CheckTree(tree);
    std::vector<std::pair<int32_t, int32_t>> walk;
    for (uint16_t i = tree.LeftmostNode(); i != tree.InvalidIndex(); i = tree.SuccessorOf(i))
        walk.emplace_back(tree[i].key, tree[i].seq);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 7}, {3, 1}, {3, 5}, {5, 0}, {5, 2},
                                                               {5, 4}, {5, 6}, {5, 8}, {5, 9}, {7, 3}};
    EXPECT_EQ(walk, expected);
    // Six records have key 5 and the order cannot tell them apart, so only the key of the one
    // found is checked, not which one it is.
    const uint16_t found = tree.FindKey({5, -1});
    ASSERT_NE(found, 0xFFFF);
    EXPECT_EQ(tree[found].key, 5);
}

// Random inserts and removals against std::multiset, checking the tree's
// invariants as it goes.
template <class I>
void RandomAgainstMultiset(int rounds) {
    // At most 201 different keys over thousands of rounds means many duplicates, so equal keys are
    // removed and rebalanced too.
    CUtlRedBlackTree<int32_t, I> tree(IntLess);
    std::multiset<int32_t> reference;
    RandomSeed(1234);
    for (int r = 0; r < rounds; ++r) {
        const int32_t key = RandomInt(0, 200);
        // With nothing stored the round falls through to an insertion. The key may well be absent
        // otherwise, so failed removals are covered as well.
        if (RandomInt(0, 2) == 0 && !reference.empty()) {
            const bool removed = tree.RemoveKey(key);
            auto it = reference.find(key);
            EXPECT_EQ(removed, it != reference.end());
            // Erasing by iterator drops a single copy, as RemoveKey does; erasing by key would
            // drop all duplicates and the two would drift apart. The iterator is compared first
            // because erase invalidates it.
            if (it != reference.end()) reference.erase(it);
        } else {
            tree.InsertKey(key);
            reference.insert(key);
        }
        // Each check visits the whole tree, so it runs only every 97th round: 0, 97, 194 and so on
        // up to 2910 when rounds is 3000.
        if (r % 97 == 0) CheckTree(tree);
    }
    CheckTree(tree);
    EXPECT_EQ(InOrder(tree), std::vector<int32_t>(reference.begin(), reference.end()));
    // Remove by index until empty, walking from the right.
    while (tree.Count() > 0) tree.RemoveAt(tree.RightmostNode());
    CheckTree(tree);
    EXPECT_EQ(tree.Root(), I(tree.InvalidIndex()));
}

TEST(UtlRedBlackTree, RandomWorkKeepsBalanceSixteenBit) { RandomAgainstMultiset<uint16_t>(3000); }
TEST(UtlRedBlackTree, RandomWorkKeepsBalanceThirtyTwoBit) { RandomAgainstMultiset<int32_t>(3000); }

TEST(UtlRedBlackTree, RemovedSlotIsReusedFirst) {
    IntTree tree(IntLess);
    for (int32_t k = 0; k < 6; ++k) tree.InsertKey(k);
    const uint16_t three = tree.FindKey(3);
    tree.RemoveAt(three);
    EXPECT_FALSE(tree.IsLiveIndex(three));
    EXPECT_EQ(tree.LinksOf(three).left, three);  // marks it free
    // InsertKey answers the slot it used. The freed slot must come before slot 6, which has not
    // been used yet.
    EXPECT_EQ(tree.InsertKey(42), three);
    tree.RemoveAt(three);
    tree.RemoveAt(three);  // already free: nothing happens
    // Six inserted, one removed, one inserted, one removed leaves 5. Had the second RemoveAt
    // counted, this would be 4.
    EXPECT_EQ(tree.Count(), 5);
    CheckTree(tree);
}

TEST(UtlRedBlackTree, ClearNodesKeepsStorageAndReusesLowestSlots) {
    IntTree tree(IntLess);
    // Clearing a tree that has never held a node must be harmless and leave slot 0 as the first
    // one given out.
    tree.ClearNodes();
    EXPECT_EQ(tree.InsertKey(9), 0);

    for (int32_t k = 0; k < 4; ++k) tree.InsertKey(k);
    // Keys 0 to 3 sit in slots 1 to 4 behind the 9 in slot 0, so this frees slot 3. ClearNodes
    // then meets live and free slots mixed.
    tree.RemoveKey(2);
    const int32_t allocated = tree.NumAllocated();
    tree.ClearNodes();
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_EQ(tree.Root(), 0xFFFF);
    EXPECT_EQ(tree.NumAllocated(), allocated);
    for (uint16_t i = 0; i < 5; ++i) {
        EXPECT_FALSE(tree.IsLiveIndex(i));
        EXPECT_EQ(tree.LinksOf(i).left, i);
    }
    // Slots 0 to 4 come back lowest first, then slot 5 is used for the first time. The keys fall
    // from 100 to 95, so slot order and key order differ.
    for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(tree.InsertKey(100 - i), i);
    CheckTree(tree);
}

TEST(UtlRedBlackTree, FreeAllReleasesStorage) {
    const int64_t before = g_pMemAlloc->GetTotalStats().liveBlocks;
    {
        // Starts with 256 nodes and grows in steps of 32: 300 keys need two steps, 256 to 288 to
        // 320.
        CUtlRedBlackTree<int32_t> tree(32, 256, IntLess);
        EXPECT_EQ(tree.NumAllocated(), 256);
        for (int32_t k = 0; k < 300; ++k) tree.InsertKey(k);
        EXPECT_EQ(tree.NumAllocated(), 320);
        tree.FreeAll();
        EXPECT_EQ(tree.NumAllocated(), 0);
        EXPECT_EQ(tree.Count(), 0);
        EXPECT_EQ(tree.AllocatedNodes(), 0);
        EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, before);
        // A freed tree can be used again and numbers its slots from 0. The block this takes is
        // given back by the destructor, which the last check covers.
        EXPECT_EQ(tree.InsertKey(1), 0);
    }
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().liveBlocks, before);
}

TEST(UtlRedBlackTree, SixteenBitSlotsRunOutWithAStop) {
    // 0xFFFF is reserved as the invalid index, leaving slots 0 to 0xFFFE, which is 65535 nodes.
    // One more insertion must stop and leave the count as it was.
    CUtlRedBlackTree<int32_t> tree(0, 0xFFFF, IntLess);
    for (int32_t k = 0; k < 0xFFFF; ++k) tree.InsertKey(k);
    EXPECT_EQ(tree.Count(), 0xFFFF);
    EXPECT_FATAL_ERROR(tree.InsertKey(-1), "CUtlRedBlackTree overflow!\n");
    EXPECT_EQ(tree.Count(), 0xFFFF);
}

// Ordering with state: keys are positions in an outside table of texts.
struct TableLess {
    // Must be set before the first comparison and outlive the tree's use of it. Changing the texts
    // while keys are stored could break the tree's order.
    const std::vector<std::string>* table = nullptr;
    bool operator()(const uint16_t& a, const uint16_t& b) const { return (*table)[a] < (*table)[b]; }
};

TEST(UtlRedBlackTree, StatefulOrdering) {
    const std::vector<std::string> table = {"pear", "apple", "fig", "kiwi"};
    CUtlRedBlackTree<uint16_t, uint16_t, TableLess> tree(TableLess{&table});
    for (uint16_t k = 0; k < 4; ++k) tree.InsertKey(k);
    // Positions sorted by their text: apple is 1, fig 2, kiwi 3 and pear 0.
    EXPECT_EQ(InOrder(tree), (std::vector<uint16_t>{1, 2, 3, 0}));
}

TEST(UtlRedBlackTree, Comparators) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
        bool lessNoCase;
    };
    // The underscore (0x5F) lies between upper and lower case letters: it sorts after "A" by bytes
    // but before it without case, so folding goes to lower case. "\xC0" must sort after "a", which
    // needs unsigned bytes; as a signed char it would be negative.
    const Case cases[] = {
        {"abc", "abd", true, true},   {"abd", "abc", false, false}, {"ABC", "abc", true, false},
        {"abc", "ABC", false, false}, {"_", "a", true, true},       {"_", "A", false, true},
        {"ab", "abc", true, true},    {"", "", false, false},       {"\xC0", "a", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringPtr_Less(c.a, c.b), c.less) << c.a << " vs " << c.b;
        EXPECT_EQ(StringPtr_LessNoCase(c.a, c.b), c.lessNoCase) << c.a << " vs " << c.b;
    }
    const int32_t minus = -5, plus = 3;
    EXPECT_TRUE(Compare_IntLess(&minus, &plus));
    EXPECT_FALSE(Compare_IntLess(&plus, &minus));
    // The comparators must be strict: an equal pair is not less, or equal keys could not be
    // recognised.
    EXPECT_FALSE(Compare_IntLess(&plus, &plus));
}

TEST(UtlMap, DictionaryByKey) {
    CUtlMap<const char*, int32_t> map(StringPtr_LessNoCase);
    EXPECT_EQ(map.Find("x"), map.InvalidIndex());
    map.Insert("Wasp", 3);
    map.Insert("ant", 1);
    map.Insert("Termite", 2);
    EXPECT_EQ(map.Count(), 3);
    const uint16_t i = map.Find("WASP");
    ASSERT_TRUE(map.IsValidIndex(i));
    EXPECT_EQ(map[i], 3);
    EXPECT_STREQ(map.Key(i), "Wasp");

    std::vector<std::string> keys;
    for (uint16_t k = map.LeftmostNode(); k != map.InvalidIndex(); k = map.SuccessorOf(k))
        keys.push_back(map.Key(k));
    // Case is ignored in the order too; comparing plain bytes would put "ant" last.
    EXPECT_EQ(keys, (std::vector<std::string>{"ant", "Termite", "Wasp"}));

    EXPECT_TRUE(map.Remove("termite"));
    EXPECT_FALSE(map.Remove("termite"));
    EXPECT_EQ(map.Count(), 2);
    map.Element(map.Find("ant")) = 10;
    EXPECT_EQ(map[map.Find("ANT")], 10);

    // Integer keys through the pointer comparator.
    const int32_t a = 7, b = -2;
    // The keys are addresses but are ordered by the integers they point at, so -2 comes first
    // wherever a and b lie in memory.
    CUtlMap<const int32_t*, char> byValue(Compare_IntLess);
    byValue.Insert(&a, 'a');
    byValue.Insert(&b, 'b');
    EXPECT_EQ(byValue[byValue.LeftmostNode()], 'b');
}

}  // namespace
