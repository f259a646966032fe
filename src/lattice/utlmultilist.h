// Several doubly linked lists sharing one pool of nodes, with 16-bit indexes
// (0xFFFF invalid). A node moves between lists by unlinking it from one and
// splicing it into another; the list headers are themselves elements of a
// linked list, so lists are created and named by handle.
#pragma once
#include <cstdint>
#include <new>

#include "lattice/utllinkedlist.h"
#include "lattice/utlmemory.h"
#include "plinth/dbg.h"

template <class T>
class CUtlMultiLinkedList {
public:
    using ElemType = T;
    using IndexType = uint16_t;
    using ListHandle = uint16_t;

    struct ListNode {
        T element;
        uint16_t previous;
        uint16_t next;
    };
    struct ListHeader {
        uint16_t head;
        uint16_t tail;
        uint16_t count;
    };

    explicit CUtlMultiLinkedList(int32_t growSize = 0, int32_t initialCount = 0)
        : m_nodes(growSize, initialCount),
          m_lists(),
          m_firstFree(InvalidIndex()),
          m_count(0),
          m_allocatedNodes(0),
          m_pElementsView(m_nodes.Base()) {}

    ~CUtlMultiLinkedList() {
        ClearLists();
        m_nodes.FreeBuffer();
        m_lists.ClearAndFree();
    }

    CUtlMultiLinkedList(const CUtlMultiLinkedList&) = delete;
    CUtlMultiLinkedList& operator=(const CUtlMultiLinkedList&) = delete;

    static constexpr uint16_t InvalidIndex() { return 0xFFFF; }

    // Nodes handed out and not free, over all lists.
    uint16_t TotalCount() const { return m_count; }
    // Slots ever handed out; indexes below this exist.
    uint16_t AllocatedNodes() const { return m_allocatedNodes; }
    int32_t NumAllocated() const { return m_nodes.NumAllocated(); }

    uint16_t Head(ListHandle list) const { return m_lists[list].head; }
    uint16_t Tail(ListHandle list) const { return m_lists[list].tail; }
    uint16_t Count(ListHandle list) const { return m_lists[list].count; }
    uint16_t Next(uint16_t i) const { return Node(i).next; }
    uint16_t Previous(uint16_t i) const { return Node(i).previous; }

    T& operator[](uint16_t i) { return Node(i).element; }
    const T& operator[](uint16_t i) const { return Node(i).element; }
    T& Element(uint16_t i) { return Node(i).element; }
    const T& Element(uint16_t i) const { return Node(i).element; }

    bool IsValidIndex(uint16_t i) const { return i < m_allocatedNodes && !IsFree(i); }
    bool IsValidList(ListHandle list) const { return m_lists.IsValidIndex(list); }

    ListHandle CreateList() {
        const ListHandle list = m_lists.AllocNode();
        m_lists.LinkToTail(list);
        ListHeader& header = m_lists[list];
        header.head = InvalidIndex();
        header.tail = InvalidIndex();
        header.count = 0;
        return list;
    }

    // A node from the front of the free chain, else the next unused slot. It
    // starts allocated but not linked to any list.
    uint16_t TakeElement() {
        uint16_t i;
        if (m_firstFree == InvalidIndex()) {
            // Slot 0xFFFF would be the invalid index.
            if (m_allocatedNodes == InvalidIndex()) Error("CUtlLinkedList overflow!\n");
            if (m_allocatedNodes >= m_nodes.NumAllocated()) {
                m_nodes.GrowCapacity(1);
                if (m_allocatedNodes >= m_nodes.NumAllocated()) Error("CUtlLinkedList overflow!\n");
                ResetView();
            }
            i = m_allocatedNodes++;
        } else {
            i = m_firstFree;
            m_firstFree = Node(i).next;
        }
        ListNode& node = Node(i);
        new (static_cast<void*>(&node.element)) T;
        node.previous = i;
        node.next = i;
        ++m_count;
        return i;
    }

    // Moves node `i` (unlinked, or already in `list`) before node `before`,
    // or to the tail of `list` when `before` is invalid.
    void SpliceBefore(ListHandle list, uint16_t before, uint16_t i) {
        if (before == i) return;
        UnlinkFromList(list, i);
        ListHeader& header = m_lists[list];
        ListNode& node = Node(i);
        node.next = before;
        if (before == InvalidIndex()) {
            node.previous = header.tail;
            header.tail = i;
        } else {
            node.previous = Node(before).previous;
            Node(before).previous = i;
        }
        if (node.previous == InvalidIndex())
            header.head = i;
        else
            Node(node.previous).next = i;
        ++header.count;
    }

    void LinkToTail(ListHandle list, uint16_t i) { SpliceBefore(list, InvalidIndex(), i); }
    void LinkToHead(ListHandle list, uint16_t i) { SpliceBefore(list, Head(list), i); }

    // Takes node `i` out of `list`; nothing when it is not linked.
    void UnlinkFromList(ListHandle list, uint16_t i) {
        if (i >= m_allocatedNodes) return;
        ListNode& node = Node(i);
        if (node.previous == i) return;
        ListHeader& header = m_lists[list];
        if (node.previous == InvalidIndex())
            header.head = node.next;
        else
            Node(node.previous).next = node.next;
        if (node.next == InvalidIndex())
            header.tail = node.previous;
        else
            Node(node.next).previous = node.previous;
        node.previous = i;
        node.next = i;
        --header.count;
    }

    // Unlinks node `i` from `list` and puts it at the front of the free
    // chain; nothing for a node that is not handed out.
    void Free(ListHandle list, uint16_t i) {
        if (!IsValidIndex(i)) return;
        UnlinkFromList(list, i);
        ListNode& node = Node(i);
        utl_detail::DestroyElement(&node.element);
        node.previous = i;
        node.next = m_firstFree;
        m_firstFree = i;
        --m_count;
    }

    // Frees every node of `list` and gives its header back for reuse.
    void DestroyList(ListHandle list) {
        if (!IsValidList(list)) return;
        while (Head(list) != InvalidIndex()) Free(list, Head(list));
        m_lists.ReleaseNode(list);
    }

    // Every slot handed out becomes free in ascending order and every list
    // becomes empty; storage and list handles stay.
    // Room for at least `count` nodes without growing again.
    void EnsureCapacity(int32_t count) {
        if (count > m_nodes.NumAllocated()) {
            m_nodes.GrowCapacity(count - m_nodes.NumAllocated());
            ResetView();
        }
    }

    // Destroys every element and list and gives all storage back.
    void Purge() {
        ClearLists();
        m_nodes.FreeBuffer();
        m_lists.ClearAndFree();
        m_firstFree = InvalidIndex();
        m_allocatedNodes = 0;
        m_pElementsView = m_nodes.Base();
    }

    void ClearLists() {
        for (int32_t k = 0; k < m_allocatedNodes; ++k) {
            const uint16_t i = static_cast<uint16_t>(k);
            ListNode& node = Node(i);
            if (!IsFree(i)) utl_detail::DestroyElement(&node.element);
            node.previous = i;
            node.next = k + 1 < m_allocatedNodes ? static_cast<uint16_t>(k + 1) : InvalidIndex();
        }
        m_firstFree = m_allocatedNodes ? 0 : InvalidIndex();
        for (uint16_t list = m_lists.Head(); list != m_lists.InvalidIndex(); list = m_lists.Next(list)) {
            m_lists[list].head = InvalidIndex();
            m_lists[list].tail = InvalidIndex();
            m_lists[list].count = 0;
        }
        m_count = 0;
    }

private:
    ListNode& Node(uint16_t i) { return m_nodes[i]; }
    const ListNode& Node(uint16_t i) const { return m_nodes[i]; }
    bool IsFree(uint16_t i) const { return Node(i).previous == i && Node(i).next != i; }
    void ResetView() { m_pElementsView = m_nodes.Base(); }

    CUtlMemory<ListNode> m_nodes;
    CUtlLinkedList<ListHeader, uint16_t> m_lists;
    uint16_t m_firstFree;
    uint16_t m_count;
    uint16_t m_allocatedNodes;
    // Kept equal to the storage pointer for inspection in a debugger only.
    ListNode* m_pElementsView;
};
