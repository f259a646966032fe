// The players the local user has muted, by their 32-byte unique id, kept
// from one run to the next in "voice_ban.dt".
#pragma once
#include <cstdint>

class CVoiceBanList {
public:
    static constexpr int32_t kIdBytes = 32;
    static constexpr int32_t kBuckets = 256;
    // No list the game writes comes near this; a longer file is cut here so
    // a damaged or hostile one cannot make start-up allocate without end.
    static constexpr int32_t kMaxLoadedIds = 4096;
    static constexpr int32_t kFileVersion = 1;

    CVoiceBanList();
    ~CVoiceBanList();
    CVoiceBanList(const CVoiceBanList&) = delete;
    CVoiceBanList& operator=(const CVoiceBanList&) = delete;

    // Replaces the list with "voice_ban.dt"; a missing file, a short one or
    // one of another version leaves it empty.
    void Load();
    // Writes the list to "voice_ban.dt"; a file that cannot be opened is
    // silently not saved.
    void Save() const;
    void Clear();

    bool IsBanned(const uint8_t (&id)[kIdBytes]) const;
    // Banning adds the id unless present; unbanning removes it when present.
    void SetBanned(const uint8_t (&id)[kIdBytes], bool banned);
    // Appends to the id's bucket, present or not.
    void Add(const uint8_t (&id)[kIdBytes]);
    int32_t Count() const { return m_Count; }
    // The ids in file order (bucket 0 to 255, each in insertion order).
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (const Entry& head : m_Buckets)
            for (const Entry* e = head.next; e != &head; e = e->next) visit(e->id);
    }

    static int32_t BucketOf(const uint8_t (&id)[kIdBytes]);

private:
    // Each bucket is a circular doubly linked list through its own head;
    // the entries after the head are owned by the list.
    struct Entry {
        uint8_t id[kIdBytes] = {};
        Entry* prev = this;
        Entry* next = this;
    };
    const Entry* Find(const uint8_t (&id)[kIdBytes]) const;

    Entry m_Buckets[kBuckets];
    int32_t m_Count = 0;
};
