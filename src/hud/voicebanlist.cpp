/*
 * Keeps a set of 32-byte ids in 256 hash buckets and stores it as a flat file. Each bucket is a
 * ring through a head that holds no id, so linking and unlinking need no special case for an empty
 * bucket. The file is a four-byte little-endian version followed by the raw ids, and loading
 * replaces what was held.
 */
#include "hud/voicebanlist.h"

#include <cstring>

#include "engine/filesystem.h"
#include "frame/engineinterfaces.h"

namespace {

constexpr const char* kBanFile = "voice_ban.dt";
constexpr int32_t kVersionBytes = 4;

uint32_t ReadLittle32(const uint8_t* p) {
    // Widened before shifting, so that a top byte of 0x80 or more does not shift into an int's
    // sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

CVoiceBanList::CVoiceBanList() = default;

CVoiceBanList::~CVoiceBanList() { Clear(); }

// At most 32 * 255 = 8160, so the sum cannot overflow; that largest one lands in bucket 224. Ids
// with the same bytes in another order share a bucket, which is why Find compares whole ids.
int32_t CVoiceBanList::BucketOf(const uint8_t (&id)[kIdBytes]) {
    uint32_t sum = 0;
    for (uint8_t byte : id) sum += byte;
    return static_cast<int32_t>(sum % kBuckets);
}

void CVoiceBanList::Clear() {
    for (Entry& head : m_Buckets) {
        Entry* e = head.next;
        while (e != &head) {
            // Read before the entry is deleted.
            Entry* next = e->next;
            delete e;
            e = next;
        }
        head.prev = head.next = &head;
    }
    m_Count = 0;
}

const CVoiceBanList::Entry* CVoiceBanList::Find(const uint8_t (&id)[kIdBytes]) const {
    const Entry& head = m_Buckets[BucketOf(id)];
    for (const Entry* e = head.next; e != &head; e = e->next)
        if (std::memcmp(e->id, id, kIdBytes) == 0) return e;
    return nullptr;
}

bool CVoiceBanList::IsBanned(const uint8_t (&id)[kIdBytes]) const { return Find(id) != nullptr; }

void CVoiceBanList::Add(const uint8_t (&id)[kIdBytes]) {
    Entry& head = m_Buckets[BucketOf(id)];
    Entry* e = new Entry;
    std::memcpy(e->id, id, kIdBytes);
    // The new entry goes in last, just before the head. In an empty bucket head.prev is the head
    // itself, so the same four links also set head.next.
    e->prev = head.prev;
    e->next = &head;
    head.prev->next = e;
    head.prev = e;
    ++m_Count;
}

void CVoiceBanList::SetBanned(const uint8_t (&id)[kIdBytes], bool banned) {
    const Entry* found = Find(id);
    if (banned) {
        if (!found) Add(id);
        return;
    }
    if (!found) return;
    Entry* e = const_cast<Entry*>(found);
    e->prev->next = e->next;
    e->next->prev = e->prev;
    delete e;
    --m_Count;
}

void CVoiceBanList::Load() {
    Clear();
    if (!g_pFileSystem) return;
    FsHandle file = g_pFileSystem->Open(kBanFile, "rb");
    if (!file) return;
    uint8_t version[kVersionBytes];
    if (g_pFileSystem->Read(version, kVersionBytes, file) == kVersionBytes &&
        ReadLittle32(version) == static_cast<uint32_t>(kFileVersion)) {
        const uint32_t size = g_pFileSystem->Size(file);
        // Trailing bytes that do not fill an id are not an id.
        uint32_t count = size >= static_cast<uint32_t>(kVersionBytes) ? (size - kVersionBytes) / kIdBytes : 0;
        if (count > static_cast<uint32_t>(kMaxLoadedIds)) count = kMaxLoadedIds;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t id[kIdBytes];
            // A short read ends the loop but keeps the ids already added.
            if (g_pFileSystem->Read(id, kIdBytes, file) != kIdBytes) break;
            Add(id);
        }
    }
    g_pFileSystem->Close(file);
}

void CVoiceBanList::Save() const {
    if (!g_pFileSystem) return;
    FsHandle file = g_pFileSystem->Open(kBanFile, "wb");
    if (!file) return;
    const uint32_t v = kFileVersion;
    // Split by shifts, so the file does not depend on the machine's byte order.
    const uint8_t version[kVersionBytes] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    g_pFileSystem->Write(version, kVersionBytes, file);
    ForEach([file](const uint8_t* id) { g_pFileSystem->Write(id, kIdBytes, file); });
    g_pFileSystem->Close(file);
}
