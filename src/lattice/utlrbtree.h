// A balanced sorted set (red-black tree) whose links are small indexes into
// one storage block: 16-bit by default (0xFFFF invalid), or 32-bit signed
// (-1 invalid). Equal elements are allowed and keep their insertion order.
//
// The ordering is a less-than: by default a function pointer given at
// construction; a tree whose ordering needs state passes a function object
// type instead. A dictionary is a tree whose element is a { key, value }
// record ordered by key (see utlmap.h).
#pragma once
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include "lattice/utllinkedlist.h"
#include "lattice/utlmemory.h"
#include "plinth/dbg.h"

// Comparators of the library, for trees and dictionaries keyed by text or
// by pointed-to integers.
bool StringPtr_Less(const char* const& a, const char* const& b);        // strcmp order
bool StringPtr_LessNoCase(const char* const& a, const char* const& b);  // stricmp order
// Compares the integers, not their addresses, so changing one while its pointer is in a tree
// breaks the order.
bool Compare_IntLess(const int32_t* const& a, const int32_t* const& b);

// Keeps nodes as slots of one block and links them by slot number, so growth may move the block
// without touching a link. For each live node, the left subtree holds nothing greater and the
// right subtree nothing less. A red node has no red child, and each path from a node down to a
// missing child crosses the same number of black nodes, which bounds the depth.
template <class T, class I = uint16_t, class L = bool (*)(const T&, const T&)>
class CUtlRedBlackTree {
public:
    using ElemType = T;
    using IndexType = I;
    using LessFunc = L;

    enum : int32_t { kRed = 0, kBlack = 1 };

    // In a free slot these fields change meaning: left holds the slot's own number as the free
    // mark, and right holds the next free slot.
    struct Links {
        I left;
        I right;
        I parent;
        I colour;
    };
    // The element is constructed only while the slot is live; in a free slot it is raw bytes.
    struct TreeNode {
        Links links;
        T element;
    };

    explicit CUtlRedBlackTree(L less = L()) : CUtlRedBlackTree(0, 0, less) {}

    // With the default function pointer type, an omitted comparator is null. The first insert
    // compares nothing, but the next one calls it, so SetLessFunc has to come before that.
    CUtlRedBlackTree(int32_t growSize, int32_t initialCount, L less = L())
        : m_less(less),
          m_nodes(growSize, initialCount),
          m_root(InvalidIndex()),
          m_count(0),
          m_firstFree(InvalidIndex()),
          m_allocatedNodes(0),
          m_pElementsView(m_nodes.Base()) {}

    ~CUtlRedBlackTree() { FreeAll(); }

    CUtlRedBlackTree(const CUtlRedBlackTree&) = delete;
    CUtlRedBlackTree& operator=(const CUtlRedBlackTree&) = delete;

    static constexpr I InvalidIndex() { return utl_detail::InvalidIndexOf<I>(); }

    // Does not re-sort what is already linked, so a different ordering should be set only while
    // the tree is empty.
    void SetLessFunc(L less) { m_less = less; }
    L& LessFunction() { return m_less; }

    I Count() const { return m_count; }
    I Root() const { return m_root; }
    I AllocatedNodes() const { return m_allocatedNodes; }
    int32_t NumAllocated() const { return m_nodes.NumAllocated(); }

    // The index must be live. The reference lasts only until an insert grows the block, while the
    // index stays good until its node is removed. Changing the part of an element that the
    // comparator reads breaks the order.
    T& operator[](I i) { return Node(i).element; }
    const T& operator[](I i) const { return Node(i).element; }
    T& Element(I i) { return Node(i).element; }
    const T& Element(I i) const { return Node(i).element; }

    // The node's links, or the sentinel's (all invalid, black) for the
    // invalid index.
    const Links& LinksOf(I i) const { return i == InvalidIndex() ? s_sentinel : Node(i).links; }
    // These three accept the invalid index and then return the invalid index, unlike the private
    // Left, Right and Up, which index storage directly.
    I LeftChild(I i) const { return LinksOf(i).left; }
    I RightChild(I i) const { return LinksOf(i).right; }
    I Parent(I i) const { return LinksOf(i).parent; }

    // A slot handed out and not on the free chain.
    bool IsLiveIndex(I i) const { return InRange(i) && Node(i).links.left != i; }
    bool IsValidIndex(I i) const { return IsLiveIndex(i); }

    // Inserts a copy at its sorted place, after any equal elements.
    I InsertKey(const T& element) {
        // The argument may be an element of this very tree, and NewNode can move the block and
        // leave the reference dangling. The local copy lies outside the block, so the recursion
        // goes one level deep.
        if (utl_detail::PointsInto(&element, m_nodes.Base(), m_nodes.NumAllocated())) {
            const T copy(element);
            return InsertKey(copy);
        }
        // The walk ends at the missing child where the element belongs. An equal element is not
        // less, so it goes right: inserting a second 5 under a 5 places it after the first.
        I parent = InvalidIndex();
        bool leftChild = false;
        for (I cur = m_root; cur != InvalidIndex();) {
            parent = cur;
            leftChild = m_less(element, Node(cur).element);
            cur = leftChild ? Node(cur).links.left : Node(cur).links.right;
        }
        // Allocate before taking the node reference, since NewNode may reallocate the block.
        const I i = NewNode();
        TreeNode& node = Node(i);
        node.links.parent = parent;
        node.links.left = InvalidIndex();
        node.links.right = InvalidIndex();
        // A red node leaves the black counts of all paths unchanged, so the only rule that can
        // break here is red under red, or a red root.
        node.links.colour = kRed;
        if (parent == InvalidIndex())
            m_root = i;
        else if (leftChild)
            Node(parent).links.left = i;
        else
            Node(parent).links.right = i;
        // Rebalancing changes links and colours but moves no slot and calls no comparator, so the
        // node reference stays good and the element can be constructed afterwards.
        RebalanceAfterInsert(i);
        m_count = static_cast<I>(m_count + 1);
        new (static_cast<void*>(&node.element)) T(element);
        return i;
    }

    // A node neither less nor greater than `key`, or the invalid index.
    I FindKey(const T& key) const {
        // Among equal elements this returns the one met first on the way down from the root, which
        // need not be the one inserted first.
        I cur = m_root;
        while (cur != InvalidIndex()) {
            const T& here = Node(cur).element;
            if (m_less(key, here))
                cur = Node(cur).links.left;
            else if (m_less(here, key))
                cur = Node(cur).links.right;
            else
                return cur;
        }
        return InvalidIndex();
    }

    // Removes one element equal to `key`; false when there is none.
    bool RemoveKey(const T& key) {
        const I i = FindKey(key);
        if (i == InvalidIndex()) return false;
        RemoveAt(i);
        return true;
    }

    // Removes a live node and rebalances; its slot is the next one reused.
    void RemoveAt(I z) {
        // A slot that is already free, or was never handed out, is ignored, so removing the same
        // index twice in a row does nothing the second time.
        if (!IsLiveIndex(z)) return;
        I y = z;
        // From here on, y is the node that leaves its place, x the child that takes that place,
        // and xParent the parent of x. The parent is tracked separately because x may be the
        // invalid index, which has no slot to store it in.
        int32_t removedColour = Colour(y);
        I x;
        I xParent;
        if (Left(z) == InvalidIndex()) {
            x = Right(z);
            xParent = Up(z);
            Transplant(z, x);
        } else if (Right(z) == InvalidIndex()) {
            x = Left(z);
            xParent = Up(z);
            Transplant(z, x);
        } else {
            // With two children, z is replaced by its successor y, the leftmost node of its right
            // subtree. Nodes are relinked rather than elements copied, so the indexes callers hold
            // for other elements stay correct.
            y = Right(z);
            while (Left(y) != InvalidIndex()) y = Left(y);
            removedColour = Colour(y);
            x = Right(y);
            // When y is the direct right child of z, it keeps its own right subtree and x stays
            // below it. Running the other branch here would link y to itself.
            if (Up(y) == z) {
                xParent = y;
            } else {
                xParent = Up(y);
                Transplant(y, x);
                Node(y).links.right = Right(z);
                Node(Right(y)).links.parent = y;
            }
            Transplant(z, y);
            Node(y).links.left = Left(z);
            Node(Left(y)).links.parent = y;
            // Since y takes over the colour of z, the place of z looks unchanged to the colour
            // rules and only the old place of y has lost a node.
            Node(y).links.colour = static_cast<I>(Colour(z));
        }
        // Losing a red node changes no black count. Losing a black one leaves the paths through x
        // one short.
        if (removedColour == kBlack) RebalanceAfterRemove(x, xParent);

        TreeNode& node = Node(z);
        utl_detail::DestroyElement(&node.element);
        // Marks the slot free and pushes it on the chain. This waits until after rebalancing,
        // because the links of z are still read while it is being replaced.
        node.links.left = z;
        node.links.right = m_firstFree;
        m_firstFree = z;
        m_count = static_cast<I>(m_count - 1);
    }

    I LeftmostNode() const {
        I i = m_root;
        if (i == InvalidIndex()) return i;
        while (Left(i) != InvalidIndex()) i = Left(i);
        return i;
    }

    I RightmostNode() const {
        I i = m_root;
        if (i == InvalidIndex()) return i;
        while (Right(i) != InvalidIndex()) i = Right(i);
        return i;
    }

    // The next element in order; invalid after the last.
    I SuccessorOf(I i) const {
        // The index must be live or invalid, as it is not checked further. Starting at
        // LeftmostNode and repeating this call visits the elements in ascending order.
        if (i == InvalidIndex()) return i;
        const TreeNode* nodes = m_nodes.Base();
        I next = nodes[static_cast<int32_t>(i)].links.right;
        if (next != InvalidIndex()) {
            for (I left; (left = nodes[static_cast<int32_t>(next)].links.left) != InvalidIndex();)
                next = left;
            return next;
        }
        // Without a right subtree, climb until the node is not a right child; that parent is next.
        // With 20 over 10 and 30, the climb from 10 stops at 20, while from 30 it passes the root
        // and returns invalid.
        for (I parent = nodes[static_cast<int32_t>(i)].links.parent;;
             i = parent, parent = nodes[static_cast<int32_t>(i)].links.parent)
            if (parent == InvalidIndex() || nodes[static_cast<int32_t>(parent)].links.right != i)
                return parent;
    }

    // The previous element in order; invalid before the first.
    I PredecessorOf(I i) const {
        if (i == InvalidIndex()) return i;
        if (Left(i) != InvalidIndex()) {
            i = Left(i);
            while (Right(i) != InvalidIndex()) i = Right(i);
            return i;
        }
        I parent = Up(i);
        // Mirror of the climb in SuccessorOf: go up while coming from the left.
        while (parent != InvalidIndex() && Left(parent) == i) {
            i = parent;
            parent = Up(i);
        }
        return parent;
    }

    // Every slot handed out becomes free, chained in ascending order; the
    // tree is empty and keeps its storage.
    void ClearNodes() {
        const int32_t n = static_cast<int32_t>(m_allocatedNodes);
        for (int32_t k = 0; k < n; ++k) {
            const I i = static_cast<I>(k);
            TreeNode& node = Node(i);
            // Slots already on the free chain have had their element destroyed, so they are only
            // rechained.
            if (node.links.left != i) utl_detail::DestroyElement(&node.element);
            node.links.left = i;
            node.links.right = k + 1 < n ? static_cast<I>(k + 1) : InvalidIndex();
        }
        m_root = InvalidIndex();
        m_count = 0;
        m_firstFree = n > 0 ? static_cast<I>(0) : InvalidIndex();
    }

    // Empties the tree and frees its storage.
    void FreeAll() {
        // The elements must be destroyed while the block still exists. The free chain is then
        // dropped too, since its slot numbers would point into freed storage.
        ClearNodes();
        m_root = InvalidIndex();
        m_firstFree = InvalidIndex();
        m_count = 0;
        m_allocatedNodes = 0;
        m_nodes.FreeBuffer();
        ResetView();
    }

private:
    static inline const Links s_sentinel = {InvalidIndex(), InvalidIndex(), InvalidIndex(), kBlack};

    TreeNode& Node(I i) { return m_nodes[static_cast<int32_t>(i)]; }
    const TreeNode& Node(I i) const { return m_nodes[static_cast<int32_t>(i)]; }
    I Left(I i) const { return Node(i).links.left; }
    I Right(I i) const { return Node(i).links.right; }
    I Up(I i) const { return Node(i).links.parent; }
    // A missing child counts as black, so the rebalancing code can ask for the colour of an uncle
    // or nephew without checking that it exists.
    int32_t Colour(I i) const {
        return i == InvalidIndex() ? kBlack : static_cast<int32_t>(Node(i).links.colour);
    }
    bool IsRed(I i) const { return Colour(i) == kRed; }
    void SetColour(I i, int32_t c) {
        if (i != InvalidIndex()) Node(i).links.colour = static_cast<I>(c);
    }

    bool InRange(I i) const {
        if constexpr (std::is_signed_v<I>)
            if (i < 0) return false;
        return i < m_allocatedNodes;
    }

    // Returns a slot whose links and element are not set up; InsertKey fills them in. Freed slots
    // go first, most recently freed first, so the block grows only when none is left.
    I NewNode() {
        I i;
        if (m_firstFree != InvalidIndex()) {
            i = m_firstFree;
            m_firstFree = Node(i).links.right;
            return i;
        }
        // Slot numbers must stay below the invalid index: past that, links
        // would alias the sentinel and the tree would corrupt itself.
        if (m_allocatedNodes == InvalidIndex() || m_allocatedNodes == std::numeric_limits<I>::max())
            Error("CUtlRedBlackTree overflow!\n");
        if (static_cast<int32_t>(m_allocatedNodes) >= m_nodes.NumAllocated()) {
            m_nodes.GrowCapacity(1);
            if (static_cast<int32_t>(m_allocatedNodes) >= m_nodes.NumAllocated())
                Error("CUtlRedBlackTree overflow!\n");
            ResetView();
        }
        i = m_allocatedNodes;
        m_allocatedNodes = static_cast<I>(m_allocatedNodes + 1);
        return i;
    }

    // Puts `v` where `u` hangs from its parent (or at the root).
    void Transplant(I u, I v) {
        // Leaves the links of u and the children of v as they were, so the caller must reattach
        // those itself.
        const I parent = Up(u);
        if (parent == InvalidIndex())
            m_root = v;
        else if (Left(parent) == u)
            Node(parent).links.left = v;
        else
            Node(parent).links.right = v;
        if (v != InvalidIndex()) Node(v).links.parent = parent;
    }

    // Lifts the right child y above x, so Right(x) must exist. The sorted order is kept: with x
    // 10, y 20 and 15 as the left child of y, 15 becomes the right child of 10, and 10 the left
    // child of 20.
    void RotateLeft(I x) {
        const I y = Right(x);
        Node(x).links.right = Left(y);
        if (Left(y) != InvalidIndex()) Node(Left(y)).links.parent = x;
        Transplant(x, y);
        Node(y).links.left = x;
        Node(x).links.parent = y;
    }

    void RotateRight(I x) {
        const I y = Left(x);
        Node(x).links.left = Right(y);
        if (Right(y) != InvalidIndex()) Node(Right(y)).links.parent = x;
        Transplant(x, y);
        Node(y).links.right = x;
        Node(x).links.parent = y;
    }

    void RebalanceAfterInsert(I z) {
        // At each pass z is red and only the link to its parent can break a rule. A red parent is
        // never the root, which is kept black, so the grandparent exists.
        while (z != m_root && IsRed(Up(z))) {
            I parent = Up(z);
            const I grand = Up(parent);
            if (parent == Left(grand)) {
                const I uncle = Right(grand);
                // Red uncle: moving the black from the grandparent down to both its children keeps
                // the counts equal, but the grandparent, now red, may clash with its own parent,
                // so the check moves up two levels.
                if (IsRed(uncle)) {
                    SetColour(parent, kBlack);
                    SetColour(uncle, kBlack);
                    SetColour(grand, kRed);
                    z = grand;
                    continue;
                }
                // An inner grandchild is first rotated to the outside, because a single rotation
                // at the grandparent would leave the two reds adjacent.
                if (z == Right(parent)) {
                    z = parent;
                    RotateLeft(z);
                    parent = Up(z);
                }
                SetColour(parent, kBlack);
                SetColour(grand, kRed);
                RotateRight(grand);
            } else {
                const I uncle = Left(grand);
                if (IsRed(uncle)) {
                    SetColour(parent, kBlack);
                    SetColour(uncle, kBlack);
                    SetColour(grand, kRed);
                    z = grand;
                    continue;
                }
                if (z == Left(parent)) {
                    z = parent;
                    RotateRight(z);
                    parent = Up(z);
                }
                // Inserting 10, 20, 30 ends up here: 20 turns black, 10 turns red, and rotating
                // left at 10 makes 20 the root with two red children.
                SetColour(parent, kBlack);
                SetColour(grand, kRed);
                RotateLeft(grand);
            }
        }
        SetColour(m_root, kBlack);
    }

    // `x` (possibly invalid) carries an extra black; `parent` is its parent.
    void RebalanceAfterRemove(I x, I parent) {
        // Stops when x is red, as it can then simply turn black, or when x is the root, where the
        // extra black can be dropped from all paths at once. An emptied tree stops at once, both
        // being invalid.
        while (x != m_root && !IsRed(x)) {
            if (x == Left(parent)) {
                // The sibling always exists here: its side has at least one more black node than
                // the side of x.
                I sibling = Right(parent);
                // A red sibling has black children, so this rotation gives x a black sibling under
                // a red parent and the cases below apply.
                if (IsRed(sibling)) {
                    SetColour(sibling, kBlack);
                    SetColour(parent, kRed);
                    RotateLeft(parent);
                    sibling = Right(parent);
                }
                // With no red nephew to borrow from, the sibling turns red. Both sides are then
                // equally short, and the missing black moves up to the parent.
                if (!IsRed(Left(sibling)) && !IsRed(Right(sibling))) {
                    SetColour(sibling, kRed);
                    x = parent;
                    parent = Up(x);
                } else {
                    // Only the near nephew is red: rotate it into the sibling's place, so that the
                    // red node ends up on the far side, where the last step needs it.
                    if (!IsRed(Right(sibling))) {
                        SetColour(Left(sibling), kBlack);
                        SetColour(sibling, kRed);
                        RotateRight(sibling);
                        sibling = Right(parent);
                    }
                    // The sibling takes the parent's place and colour, and the parent drops to the
                    // side of x as the missing black. The far nephew turns black to make up for
                    // the sibling, and setting x to the root ends the loop.
                    SetColour(sibling, Colour(parent));
                    SetColour(parent, kBlack);
                    SetColour(Right(sibling), kBlack);
                    RotateLeft(parent);
                    x = m_root;
                }
            } else {
                // Mirror image of the branch above, with left and right swapped.
                I sibling = Left(parent);
                if (IsRed(sibling)) {
                    SetColour(sibling, kBlack);
                    SetColour(parent, kRed);
                    RotateRight(parent);
                    sibling = Left(parent);
                }
                if (!IsRed(Left(sibling)) && !IsRed(Right(sibling))) {
                    SetColour(sibling, kRed);
                    x = parent;
                    parent = Up(x);
                } else {
                    if (!IsRed(Left(sibling))) {
                        SetColour(Right(sibling), kBlack);
                        SetColour(sibling, kRed);
                        RotateLeft(sibling);
                        sibling = Left(parent);
                    }
                    SetColour(sibling, Colour(parent));
                    SetColour(parent, kBlack);
                    SetColour(Left(sibling), kBlack);
                    RotateRight(parent);
                    x = m_root;
                }
            }
        }
        SetColour(x, kBlack);
    }

    // Has to follow each call that may move or free the block.
    void ResetView() { m_pElementsView = m_nodes.Base(); }

    L m_less;
    CUtlMemory<TreeNode> m_nodes;
    I m_root;
    I m_count;
    I m_firstFree;
    // Slots below this number have been handed out at some time. Removal does not lower it; only
    // FreeAll resets it.
    I m_allocatedNodes;
    // Kept equal to the storage pointer for inspection in a debugger only.
    TreeNode* m_pElementsView;
};
