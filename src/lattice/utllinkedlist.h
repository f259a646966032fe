// Doubly linked lists whose links are small indexes into one storage block,
// so nodes stay small and the whole list can move when the block grows.
//
// The index type is 16-bit unsigned in the usual form (0xFFFF invalid), 8-bit
// unsigned (0xFF invalid) or 32-bit signed (-1 invalid). Running out of
// indexes stops the program.
//
// A node is in one of three states, told apart by its links alone:
//   in the list       - links are its neighbours, invalid at the ends;
//   free              - previous is its own index, next the next free node;
//   allocated, unlinked - previous and next are both its own index.
#pragma once
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include "lattice/utlmemory.h"
#include "plinth/dbg.h"

namespace utl_detail {

template <class I>
constexpr I InvalidIndexOf() {
    static_assert(std::is_integral_v<I>, "container indexes are integers");
    if constexpr (std::is_signed_v<I>)
        return static_cast<I>(-1);
    else
        return std::numeric_limits<I>::max();
}

}  // namespace utl_detail

template <class T, class I = uint16_t>
class CUtlLinkedList {
public:
    using ElemType = T;
    using IndexType = I;

    struct ListNode {
        T element;
        I previous;
        I next;
    };

    explicit CUtlLinkedList(int32_t growSize = 0, int32_t initialCount = 0)
        : m_nodes(growSize, initialCount),
          m_head(InvalidIndex()),
          m_tail(InvalidIndex()),
          m_firstFree(InvalidIndex()),
          m_count(0),
          m_allocatedNodes(0),
          m_pElementsView(m_nodes.Base()) {}

    ~CUtlLinkedList() {
        ClearAllNodes();
        m_nodes.FreeBuffer();
    }

    CUtlLinkedList(const CUtlLinkedList&) = delete;
    CUtlLinkedList& operator=(const CUtlLinkedList&) = delete;

    static constexpr I InvalidIndex() { return utl_detail::InvalidIndexOf<I>(); }

    I Count() const { return m_count; }
    I Head() const { return m_head; }
    I Tail() const { return m_tail; }
    I Next(I i) const { return Node(i).next; }
    I Previous(I i) const { return Node(i).previous; }
    // Slots the storage holds (allocated or not).
    int32_t NumAllocated() const { return m_nodes.NumAllocated(); }
    // Slots ever handed out; indexes below this exist.
    I AllocatedNodes() const { return m_allocatedNodes; }

    T& operator[](I i) { return Node(i).element; }
    const T& operator[](I i) const { return Node(i).element; }
    T& Element(I i) { return Node(i).element; }
    const T& Element(I i) const { return Node(i).element; }

    // Below the slots handed out and not on the free chain.
    bool IsValidIndex(I i) const { return InRange(i) && !IsFree(i); }
    // In the list, as opposed to free or allocated but unlinked.
    bool IsInList(I i) const { return InRange(i) && Node(i).previous != i; }

    // A new node: the front of the free chain, else the next unused slot.
    // An ordinary node starts allocated but unlinked; a node for a multi-list
    // starts with both links invalid.
    I AllocNode(bool forMultiList = false) {
        I i;
        if (m_firstFree == InvalidIndex()) {
            // The next slot's index must not be the invalid index (nor wrap).
            if (m_allocatedNodes == InvalidIndex() || m_allocatedNodes == std::numeric_limits<I>::max())
                Error("CUtlLinkedList overflow!\n");
            if (static_cast<int32_t>(m_allocatedNodes) >= m_nodes.NumAllocated()) {
                m_nodes.GrowCapacity(1);
                if (static_cast<int32_t>(m_allocatedNodes) >= m_nodes.NumAllocated())
                    Error("CUtlLinkedList overflow!\n");
            }
            i = m_allocatedNodes;
            m_allocatedNodes = static_cast<I>(m_allocatedNodes + 1);
        } else {
            i = m_firstFree;
            m_firstFree = Node(i).next;
        }
        ListNode& node = Node(i);
        new (static_cast<void*>(&node.element)) T;
        node.previous = forMultiList ? InvalidIndex() : i;
        node.next = forMultiList ? InvalidIndex() : i;
        ResetView();
        return i;
    }

    I Append(const T& element) { return InsertBefore(InvalidIndex(), element); }
    I Prepend(const T& element) { return InsertBefore(m_head, element); }

    // Inserts before node `before`; at the tail when `before` is invalid.
    I InsertBefore(I before, const T& element) {
        if (utl_detail::PointsInto(&element, m_nodes.Base(), m_nodes.NumAllocated())) {
            const T copy(element);
            return InsertBefore(before, copy);
        }
        const I i = AllocNode();
        LinkBefore(before, i);
        Node(i).element = element;
        return i;
    }

    // Inserts after node `after`; at the head when `after` is invalid.
    I InsertAfter(I after, const T& element) {
        return InsertBefore(after == InvalidIndex() ? m_head : Node(after).next, element);
    }

    // Links an allocated, unlinked node before `before` (at the tail when
    // `before` is invalid).
    void LinkBefore(I before, I i) {
        ListNode& node = Node(i);
        node.next = before;
        if (before == InvalidIndex()) {
            node.previous = m_tail;
            m_tail = i;
        } else {
            node.previous = Node(before).previous;
            Node(before).previous = i;
        }
        if (node.previous == InvalidIndex())
            m_head = i;
        else
            Node(node.previous).next = i;
        m_count = static_cast<I>(m_count + 1);
    }

    void LinkAfter(I after, I i) { LinkBefore(after == InvalidIndex() ? m_head : Node(after).next, i); }
    void LinkToTail(I i) { LinkBefore(InvalidIndex(), i); }
    void LinkToHead(I i) { LinkBefore(m_head, i); }

    // Takes a node out of the list; it stays allocated. Nothing happens for
    // an index never handed out or a node that is not linked.
    void UnlinkNode(I i) {
        if (!InRange(i)) return;
        ListNode& node = Node(i);
        if (node.previous == i) return;
        if (node.previous == InvalidIndex())
            m_head = node.next;
        else
            Node(node.previous).next = node.next;
        if (node.next == InvalidIndex())
            m_tail = node.previous;
        else
            Node(node.next).previous = node.previous;
        node.previous = i;
        node.next = i;
        m_count = static_cast<I>(m_count - 1);
    }

    // Unlinks the node and puts it at the front of the free chain.
    void ReleaseNode(I i) {
        if (!IsValidIndex(i)) return;
        UnlinkNode(i);
        ListNode& node = Node(i);
        utl_detail::DestroyElement(&node.element);
        node.next = m_firstFree;
        m_firstFree = i;
    }

    // Every slot handed out becomes free, chained in ascending order, so the
    // lowest slots are reused first. Storage stays.
    void ClearAllNodes() {
        if (m_allocatedNodes == 0) return;
        const int32_t n = static_cast<int32_t>(m_allocatedNodes);
        for (int32_t k = 0; k < n; ++k) {
            const I i = static_cast<I>(k);
            ListNode& node = Node(i);
            if (!IsFree(i)) utl_detail::DestroyElement(&node.element);
            node.previous = i;
            node.next = k + 1 < n ? static_cast<I>(k + 1) : InvalidIndex();
        }
        m_firstFree = 0;
        m_head = InvalidIndex();
        m_tail = InvalidIndex();
        m_count = 0;
    }

    // Makes room for `n` slots in all, so that the first `n` allocations do
    // not grow the storage.
    void ReserveCapacity(int32_t n) {
        m_nodes.ReserveCapacity(n);
        ResetView();
    }

    // Empties the list and frees its storage.
    void ClearAndFree() {
        ClearAllNodes();
        m_nodes.FreeBuffer();
        m_firstFree = InvalidIndex();
        m_allocatedNodes = 0;
        ResetView();
    }

    const ListNode* Nodes() const { return m_nodes.Base(); }

private:
    ListNode& Node(I i) { return m_nodes[static_cast<int32_t>(i)]; }
    const ListNode& Node(I i) const { return m_nodes[static_cast<int32_t>(i)]; }

    bool InRange(I i) const {
        if constexpr (std::is_signed_v<I>)
            if (i < 0) return false;
        return i < m_allocatedNodes;
    }
    bool IsFree(I i) const { return Node(i).previous == i && Node(i).next != i; }
    void ResetView() { m_pElementsView = m_nodes.Base(); }

    CUtlMemory<ListNode> m_nodes;
    I m_head;
    I m_tail;
    I m_firstFree;
    I m_count;
    I m_allocatedNodes;
    // Kept equal to the storage pointer for inspection in a debugger only.
    ListNode* m_pElementsView;
};
