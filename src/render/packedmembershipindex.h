// A many-to-many index between buckets (world leaves) and elements
// (renderables) for buckets that are walked every frame and changed far
// less often. Each bucket keeps its elements packed side by side, so a walk
// is a run of independent loads instead of a chain whose every next link
// waits on the last; each element keeps a chain of its buckets, with the
// head kept by the caller, as in MembershipIndex.
//
// A bucket's run holds its elements in the order they came in; callers
// walk it newest first (NewestFirstInBucket), the order a chain with new
// links in front gives. A run that outgrows its room moves to the end of
// the array all runs share; when the array's end is reached, every run is
// copied, in bucket order, into a second array that then takes the first
// one's place. The arrays only grow when the rooms of the live runs would
// fill more than half of them, so memberships that stay within what the
// index has held before allocate nothing.
//
// `Heads` answers `uint16_t& ElementHead(uint16_t)`; the caller sets every
// element head to kNoLink before first use.
#pragma once
#include <cstdint>
#include <cstring>

#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"

template <class Heads>
class PackedMembershipIndex {
public:
    using Element = uint16_t;
    using LinkIndex = uint16_t;
    static constexpr LinkIndex kNoLink = 0xFFFF;

    // Memberships the index can hold: the elements' chains link through
    // 16-bit indexes, and kNoLink is not one of them.
    static constexpr int32_t kMaxLinks = 0xFFFF;

    // A bucket's elements newest first: its run walked from the end, the
    // order a chain with new links in front would give, which every walk of
    // a bucket wants. Valid until the index next changes.
    class NewestFirst {
    public:
        class Iterator {
        public:
            explicit Iterator(const Element* past) : m_pPast(past) {}
            Element operator*() const { return m_pPast[-1]; }
            Iterator& operator++() {
                --m_pPast;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_pPast != other.m_pPast; }

        private:
            // One past the element it stands on.
            const Element* m_pPast;
        };
        NewestFirst(const Element* oldest, int32_t count) : m_pOldest(oldest), m_Count(count) {}
        Iterator begin() const { return Iterator(m_pOldest + m_Count); }
        Iterator end() const { return Iterator(m_pOldest); }
        int32_t Count() const { return m_Count; }

    private:
        const Element* m_pOldest;
        int32_t m_Count;
    };

    explicit PackedMembershipIndex(Heads heads) : m_Heads(heads) {}

    // Room for `links` memberships in the elements' chains, and twice that
    // many slots in the runs' array, before either grows.
    void Reserve(int32_t links) {
        m_ElementLinks.ReserveCapacity(links);
        if (links > 0) Repack(links);
    }

    // Appends `count` empty buckets, each with a first room: in a level most
    // buckets take an element sooner or later, and rooms given now are laid
    // out in bucket order.
    void AddBuckets(int32_t count) {
        if (count <= 0) return;
        m_Spans.ReserveCapacity(m_Spans.Count() + count);
        for (int32_t i = 0; i < count; ++i) m_Spans.Append(Span{});
        Repack(static_cast<int64_t>(count) * kFirstRoom);
        for (int32_t i = m_Spans.Count() - count; i < m_Spans.Count(); ++i) {
            m_Spans[i].offset = m_End;
            m_Spans[i].capacity = kFirstRoom;
            m_End += kFirstRoom;
        }
    }

    int32_t BucketCount() const { return m_Spans.Count(); }

    // False, with nothing changed, once the index holds kMaxLinks
    // memberships.
    bool Add(int32_t bucket, Element element) {
        if (m_Count >= kMaxLinks) return false;
        Span& span = m_Spans[bucket];
        if (span.count == span.capacity) Regrow(span);
        Slots()[span.offset + span.count] = element;
        ++span.count;

        const LinkIndex e = m_ElementLinks.AllocNode();
        uint16_t& head = m_Heads.ElementHead(element);
        m_ElementLinks[e] = ElementLink{bucket, head};
        head = e;
        ++m_Count;
        return true;
    }

    // Takes the element out of every bucket; the others in each keep their
    // order.
    void RemoveElement(Element element) {
        uint16_t& head = m_Heads.ElementHead(element);
        for (LinkIndex e = head; e != kNoLink;) {
            const ElementLink link = m_ElementLinks[e];
            RemoveFromRun(m_Spans[link.bucket], element);
            m_ElementLinks.ReleaseNode(e);
            --m_Count;
            e = link.next;
        }
        head = kNoLink;
    }

    // Frees everything, the buckets too. The caller's heads are left as they
    // are.
    void Purge() {
        m_ElementLinks.ClearAndFree();
        m_Spans.ClearAndFree();
        m_Arrays[0].ClearAndFree();
        m_Arrays[1].ClearAndFree();
        m_Current = 0;
        m_End = 0;
        m_Count = 0;
    }

    NewestFirst NewestFirstInBucket(int32_t bucket) const {
        const Span& span = m_Spans[bucket];
        return NewestFirst(m_Arrays[m_Current].Base() + span.offset, span.count);
    }

    // An element's chain: links naming its buckets, newest first.
    LinkIndex FirstOfElement(Element element) { return m_Heads.ElementHead(element); }
    LinkIndex NextOfElement(LinkIndex link) const { return m_ElementLinks[link].next; }
    int32_t BucketOf(LinkIndex link) const { return m_ElementLinks[link].bucket; }

    // True when `link` is a live link of `element`'s chain: lets a caller
    // trust a link index it was handed back.
    bool IsLinkOfElement(LinkIndex link, Element element) {
        if (link == kNoLink || !m_ElementLinks.IsValidIndex(link)) return false;
        for (LinkIndex e = m_Heads.ElementHead(element); e != kNoLink; e = m_ElementLinks[e].next)
            if (e == link) return true;
        return false;
    }

    // Memberships held now.
    int32_t Count() const { return m_Count; }
    // Slots of the shared array, and how many of them the runs' rooms take;
    // for tests.
    int32_t SlotCount() const { return m_Arrays[m_Current].Count(); }
    int64_t RoomInUse() const { return Rooms(); }

private:
    static constexpr int32_t kFirstRoom = 4;

    struct Span {
        int32_t offset = 0;
        int32_t count = 0;
        int32_t capacity = 0;
    };
    // Chains are only walked forwards and unlinked whole.
    struct ElementLink {
        int32_t bucket;
        LinkIndex next;
    };

    Element* Slots() { return m_Arrays[m_Current].Base(); }

    // Moves a full run to the end with twice the room.
    void Regrow(Span& span) {
        const int32_t room = span.capacity > 0 ? span.capacity * 2 : kFirstRoom;
        if (m_End + room > m_Arrays[m_Current].Count()) Repack(room);
        Element* slots = Slots();
        if (span.count > 0)
            std::memmove(slots + m_End, slots + span.offset, static_cast<size_t>(span.count) * sizeof(Element));
        span.offset = m_End;
        span.capacity = room;
        m_End += room;
    }

    // Copies every run, in bucket order and with its room, to the start of
    // the other array, grown first if the rooms and `extra` more slots would
    // fill more than half of it; that array becomes the current one.
    void Repack(int64_t extra) {
        const int64_t wanted = 2 * (Rooms() + extra);
        int64_t size = m_Arrays[m_Current].Count();
        if (wanted > size) size = wanted > 2 * size ? wanted : 2 * size;
        CUtlVector<Element>& to = m_Arrays[1 - m_Current];
        if (to.Count() < size) {
            to.RemoveAll();
            to.InsertRunBefore(0, static_cast<int32_t>(size));
        }
        const Element* from = Slots();
        Element* out = to.Base();
        int32_t end = 0;
        for (int32_t i = 0; i < m_Spans.Count(); ++i) {
            Span& span = m_Spans[i];
            if (span.count > 0)
                std::memcpy(out + end, from + span.offset, static_cast<size_t>(span.count) * sizeof(Element));
            span.offset = end;
            end += span.capacity;
        }
        m_Current = 1 - m_Current;
        m_End = end;
    }

    int64_t Rooms() const {
        int64_t rooms = 0;
        for (int32_t i = 0; i < m_Spans.Count(); ++i) rooms += m_Spans[i].capacity;
        return rooms;
    }

    void RemoveFromRun(Span& span, Element element) {
        Element* run = Slots() + span.offset;
        for (int32_t i = span.count; i-- > 0;) {
            if (run[i] != element) continue;
            // Runs are a handful long: a plain loop beats a call to memmove.
            for (int32_t j = i + 1; j < span.count; ++j) run[j - 1] = run[j];
            --span.count;
            return;
        }
    }

    Heads m_Heads;
    int32_t m_Count = 0;
    CUtlVector<Span> m_Spans;
    // The shared array and the one the next repack copies into.
    CUtlVector<Element> m_Arrays[2];
    int32_t m_Current = 0;
    // End of the rooms handed out in the current array; below it, the rooms
    // of runs that moved belong to no run until the next repack.
    int32_t m_End = 0;
    CUtlLinkedList<ElementLink, uint16_t> m_ElementLinks;
};
