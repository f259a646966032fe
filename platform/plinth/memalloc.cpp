/*
 * Puts a small header in front of each malloc block and keeps live and total counts per tag. The
 * plain and tagged entry points meet in AllocTagged and ReallocTagged, which record the block's
 * size and tag slot in the header; Free and GetSize step back from the user's pointer to read
 * them. One mutex guards the tag table, and the helpers Count and FindTag expect their caller to
 * hold it.
 */
#include "plinth/memalloc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plinth/dbg.h"

namespace {

constexpr uint32_t kLiveMagic = 0x51A110C8u;
constexpr uint32_t kFreedMagic = 0xDEADB10Cu;
constexpr int kMaxTags = 128;
constexpr int kTagNameSize = 64;

// Sits in front of every block; 16 bytes on both 32- and 64-bit builds so the
// user's pointer keeps malloc's alignment.
struct alignas(16) BlockHeader {
    size_t size;
    int32_t tagIndex;
    uint32_t magic;
};
// On 64-bit builds the fields take 8 + 4 + 4 = 16 bytes; on 32-bit builds they take 12 and alignas
// pads them to 16.
static_assert(sizeof(BlockHeader) == 16, "header must keep 16-byte alignment");

struct TagSlot {
    char name[kTagNameSize];
    MemAllocStats stats;
};

class CPlinthMemAlloc final : public IMemAlloc {
public:
    void* Alloc(size_t size) override { return AllocTagged(size, nullptr); }
    void* Alloc(size_t size, const char* tag, int) override { return AllocTagged(size, tag); }
    void* Realloc(void* block, size_t size) override { return ReallocTagged(block, size, nullptr); }
    void* Realloc(void* block, size_t size, const char* tag, int) override {
        return ReallocTagged(block, size, tag);
    }

    void Free(void* block) override {
        if (!block) return;
        BlockHeader* h = HeaderOf(block, "Free");
        std::lock_guard<std::mutex> lock(m_mutex);
        Count(h->tagIndex, -1, -static_cast<int64_t>(h->size));
        h->magic = kFreedMagic;
        std::free(h);
    }

    size_t GetSize(void* block) override { return block ? HeaderOf(block, "GetSize")->size : 0; }
    bool WantsTags() override { return m_wantsTags; }
    void SetWantsTags(bool wants) override { m_wantsTags = wants; }

    MemAllocStats GetTagStats(const char* tag) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looks without creating, so asking about an unknown tag answers zeros and uses up no
        // slot.
        int index = FindTag(tag, false);
        return index < 0 ? MemAllocStats{} : m_tags[index].stats;
    }

    MemAllocStats GetTotalStats() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        MemAllocStats total;
        for (int i = 0; i < m_tagCount; ++i) {
            total.liveBlocks += m_tags[i].stats.liveBlocks;
            total.liveBytes += m_tags[i].stats.liveBytes;
            total.totalAllocs += m_tags[i].stats.totalAllocs;
        }
        return total;
    }

private:
    static BlockHeader* HeaderOf(void* block, const char* op) {
        BlockHeader* h = static_cast<BlockHeader*>(block) - 1;
        if (h->magic != kLiveMagic) Error("g_pMemAlloc->%s: block %p was not allocated here or is already freed\n", op, block);
        return h;
    }

    void* AllocTagged(size_t size, const char* tag) {
        // Without this the sum below would wrap: SIZE_MAX + 16 comes to 15, less than the header
        // itself.
        if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
        auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
        if (!h) return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        h->size = size;
        h->tagIndex = FindTag(tag, true);
        h->magic = kLiveMagic;
        Count(h->tagIndex, +1, static_cast<int64_t>(size));
        m_tags[h->tagIndex].stats.totalAllocs++;
        return h + 1;
    }

    void* ReallocTagged(void* block, size_t size, const char* tag) {
        // The null and zero-size cases must be settled before the lock is taken: AllocTagged and
        // Free lock the same non-recursive mutex.
        if (!block) return AllocTagged(size, tag);
        if (size == 0) {
            Free(block);
            return nullptr;
        }
        if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
        BlockHeader* old = HeaderOf(block, "Realloc");
        std::lock_guard<std::mutex> lock(m_mutex);
        // Read now, because a successful realloc may free the old header. The magic needs no
        // rewrite, as realloc carries the header's bytes over.
        const int32_t oldTag = old->tagIndex;
        const size_t oldSize = old->size;
        auto* h = static_cast<BlockHeader*>(std::realloc(old, sizeof(BlockHeader) + size));
        if (!h) return nullptr;  // the old block is untouched and still counted
        Count(oldTag, -1, -static_cast<int64_t>(oldSize));
        h->size = size;
        // Without a tag the block stays under its old one. A resize does not add to totalAllocs.
        h->tagIndex = tag ? FindTag(tag, true) : oldTag;
        Count(h->tagIndex, +1, static_cast<int64_t>(size));
        return h + 1;
    }

    void Count(int32_t tagIndex, int64_t blocks, int64_t bytes) {
        m_tags[tagIndex].stats.liveBlocks += blocks;
        m_tags[tagIndex].stats.liveBytes += bytes;
    }

    // Slot 0 holds the untagged blocks; tags beyond the table share the last slot.
    int FindTag(const char* tag, bool create) {
        if (m_tagCount == 0) {
            m_tags[0].name[0] = '\0';
            m_tagCount = 1;
        }
        if (!tag) tag = "";
        // Only the first 63 characters are compared, so longer names that agree that far share a
        // slot.
        for (int i = 0; i < m_tagCount; ++i)
            if (std::strncmp(m_tags[i].name, tag, kTagNameSize - 1) == 0) return i;
        if (!create) return -1;
        // Index 127 goes to the name that arrives when 127 slots are taken; later new names are
        // counted there too.
        if (m_tagCount == kMaxTags) return kMaxTags - 1;
        std::strncpy(m_tags[m_tagCount].name, tag, kTagNameSize - 1);
        m_tags[m_tagCount].name[kTagNameSize - 1] = '\0';
        return m_tagCount++;
    }

    std::mutex m_mutex;
    TagSlot m_tags[kMaxTags] = {};
    int m_tagCount = 0;
    bool m_wantsTags = true;
};

// The instance is never destroyed, so static destructors can still free blocks at exit.
CPlinthMemAlloc& Allocator() {
    // Built on first use: other libraries' static constructors may allocate
    // before this library's own statics have run.
    static CPlinthMemAlloc* s_alloc = new (std::malloc(sizeof(CPlinthMemAlloc))) CPlinthMemAlloc();
    return *s_alloc;
}

}  // namespace

IMemAlloc* g_pMemAlloc = &Allocator();
