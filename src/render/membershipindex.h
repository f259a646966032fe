// A many-to-many index between buckets (world leaves, or renderables) and
// elements (shadows), with the chain heads kept by the caller in its own
// bucket and element records. (Renderables in leaves, walked by every
// render-list build, use PackedMembershipIndex instead.)
//
// Every membership is a pair of links: one in the bucket's chain naming the
// element, one in the element's chain naming the bucket, each knowing its
// partner, so either side can be emptied without searching the other.
// Links live in two pooled lists with 16-bit indexes; a new link goes to the
// front of its chain, so chains are walked newest first. How many there are
// follows what servers send (shadow distances, casters, receivers), so a
// full index refuses a new membership, with one warning until it is next
// purged (at level end), instead of running out of indexes.
//
// `Heads` answers references to the heads: `uint16_t& BucketHead(Bucket)`
// and `uint16_t& ElementHead(uint16_t)`. The caller sets both kinds of head
// to kNoLink before first use.
#pragma once
#include <cstdint>

#include "lattice/utllinkedlist.h"
#include "plinth/dbg.h"

template <class Bucket, class Heads>
class MembershipIndex {
public:
    using Element = uint16_t;
    using LinkIndex = uint16_t;
    static constexpr LinkIndex kNoLink = 0xFFFF;
    // Memberships held at most: every link index but kNoLink.
    static constexpr int32_t kMaxLinks = kNoLink;

    struct BucketLink {
        Element element;
        LinkIndex partner;  // the element-side link of the same membership
        LinkIndex prev;
        LinkIndex next;
    };
    struct ElementLink {
        Bucket bucket;
        LinkIndex partner;  // the bucket-side link of the same membership
        LinkIndex prev;
        LinkIndex next;
    };

    explicit MembershipIndex(Heads heads) : m_Heads(heads) {}

    // Room for `links` memberships before either pool grows.
    void Reserve(int32_t links) {
        m_BucketLinks.ReserveCapacity(links);
        m_ElementLinks.ReserveCapacity(links);
    }

    // False, and nothing added, when the index is full.
    bool Add(Bucket bucket, Element element) {
        if (m_Count >= kMaxLinks) {
            if (!m_bWarnedFull) {
                m_bWarnedFull = true;
                Warning("Shadow links: %d links already; further shadows are left off leaves and receivers until the "
                        "level ends\n",
                        kMaxLinks);
            }
            return false;
        }
        const LinkIndex b = m_BucketLinks.AllocNode();
        const LinkIndex e = m_ElementLinks.AllocNode();

        uint16_t& bucketHead = m_Heads.BucketHead(bucket);
        m_BucketLinks[b] = BucketLink{element, e, kNoLink, bucketHead};
        if (bucketHead != kNoLink) m_BucketLinks[bucketHead].prev = b;
        bucketHead = b;

        uint16_t& elementHead = m_Heads.ElementHead(element);
        m_ElementLinks[e] = ElementLink{bucket, b, kNoLink, elementHead};
        if (elementHead != kNoLink) m_ElementLinks[elementHead].prev = e;
        elementHead = e;
        ++m_Count;
        return true;
    }

    // Takes the element out of every bucket.
    void RemoveElement(Element element) {
        uint16_t& head = m_Heads.ElementHead(element);
        for (LinkIndex e = head; e != kNoLink;) {
            const ElementLink link = m_ElementLinks[e];
            UnlinkFromBucket(link.bucket, link.partner);
            m_BucketLinks.ReleaseNode(link.partner);
            m_ElementLinks.ReleaseNode(e);
            --m_Count;
            e = link.next;
        }
        head = kNoLink;
    }

    // Takes every element out of the bucket.
    void RemoveBucket(Bucket bucket) {
        uint16_t& head = m_Heads.BucketHead(bucket);
        for (LinkIndex b = head; b != kNoLink;) {
            const BucketLink link = m_BucketLinks[b];
            UnlinkFromElement(link.element, link.partner);
            m_ElementLinks.ReleaseNode(link.partner);
            m_BucketLinks.ReleaseNode(b);
            --m_Count;
            b = link.next;
        }
        head = kNoLink;
    }

    // Frees both pools. The caller's heads are left as they are.
    void Purge() {
        m_BucketLinks.ClearAndFree();
        m_ElementLinks.ClearAndFree();
        m_Count = 0;
        m_bWarnedFull = false;
    }

    // A bucket's chain: links naming its elements.
    LinkIndex FirstInBucket(Bucket bucket) { return m_Heads.BucketHead(bucket); }
    LinkIndex NextInBucket(LinkIndex link) const { return m_BucketLinks[link].next; }
    Element ElementOf(LinkIndex link) const { return m_BucketLinks[link].element; }

    // An element's chain: links naming its buckets.
    LinkIndex FirstOfElement(Element element) { return m_Heads.ElementHead(element); }
    LinkIndex NextOfElement(LinkIndex link) const { return m_ElementLinks[link].next; }
    Bucket BucketOf(LinkIndex link) const { return m_ElementLinks[link].bucket; }

    // True when `link` is a live link of `element`'s chain: lets a caller
    // trust a link index it was handed back.
    bool IsLinkOfElement(LinkIndex link, Element element) const {
        if (!m_ElementLinks.IsValidIndex(link)) return false;
        const LinkIndex partner = m_ElementLinks[link].partner;
        return m_BucketLinks.IsValidIndex(partner) && m_BucketLinks[partner].element == element;
    }

    // Memberships held now.
    int32_t Count() const { return m_Count; }

private:
    void UnlinkFromBucket(Bucket bucket, LinkIndex b) {
        const BucketLink& link = m_BucketLinks[b];
        if (link.prev != kNoLink)
            m_BucketLinks[link.prev].next = link.next;
        else
            m_Heads.BucketHead(bucket) = link.next;
        if (link.next != kNoLink) m_BucketLinks[link.next].prev = link.prev;
    }

    void UnlinkFromElement(Element element, LinkIndex e) {
        const ElementLink& link = m_ElementLinks[e];
        if (link.prev != kNoLink)
            m_ElementLinks[link.prev].next = link.next;
        else
            m_Heads.ElementHead(element) = link.next;
        if (link.next != kNoLink) m_ElementLinks[link.next].prev = link.prev;
    }

    Heads m_Heads;
    int32_t m_Count = 0;
    bool m_bWarnedFull = false;  // the full-index warning was given since the last purge
    CUtlLinkedList<BucketLink, uint16_t> m_BucketLinks;
    CUtlLinkedList<ElementLink, uint16_t> m_ElementLinks;
};
