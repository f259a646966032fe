/*
 * Serves fixed-size blocks from a chain of blobs, using a free list threaded through the unused
 * blocks. Taking a block pops the list head and freeing pushes it back, so the block freed last is
 * reused first. When the list runs dry a new blob is added if the grow mode allows it. Blobs go
 * back to the allocator only in Clear, which the destructor also calls.
 */
#include "lattice/mempool.h"

#include <cstring>

#include "lattice/memoverride.h"

namespace {

// Blob data starts this far into its allocation, past the header, at an
// alignment any block content can use.
constexpr size_t kBlobHeaderBytes = 16 * ((sizeof(void*) * 2 + sizeof(int32_t) + 15) / 16);

// The link lives in the free block's own first bytes, so freeing a block overwrites what its user
// kept there.
inline void* NextFree(void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

inline void SetNextFree(void* block, void* next) { std::memcpy(block, &next, sizeof next); }

}  // namespace

CMemPool::ReportFunc_t CMemPool::s_reportFunc = nullptr;

void CMemPool::SetErrorReportFunc(ReportFunc_t func) { s_reportFunc = func; }

unsigned char* CMemPool::Blob::Data() { return reinterpret_cast<unsigned char*>(this) + kBlobHeaderBytes; }

CMemPool::CMemPool(int32_t blockSize, int32_t blocksPerBlob, int32_t growMode, const char* ownerName)
    : m_blockSize(blockSize < 4 ? 4 : blockSize),
      m_blocksPerBlob(blocksPerBlob < 1 ? 1 : blocksPerBlob),
      m_growMode(growMode),
      m_freeHead(nullptr),
      m_blocksInUse(0),
      m_peakInUse(0),
      m_blobCount(0),
      m_ownerName(ownerName ? ownerName : "mempool.cpp") {
    constexpr int32_t align = static_cast<int32_t>(sizeof(void*));
    // With 8-byte pointers a block size of 10 gives (10 + 7) / 8 * 8 = 16.
    m_stride = (m_blockSize + align - 1) / align * align;
    // The head is a sentinel in a circular list; an empty list points back to the head itself.
    m_blobHead.prev = m_blobHead.next = &m_blobHead;
    m_blobHead.dataBytes = 0;
    GrowByBlob();
}

CMemPool::~CMemPool() {
    if (m_blocksInUse != 0 && s_reportFunc)
        s_reportFunc("Memory leak: mempool blocks left in memory: %d\n", m_blocksInUse);
    Clear();
}

void CMemPool::Clear() {
    Blob* blob = m_blobHead.next;
    while (blob != &m_blobHead) {
        // Read before the free, since the link is inside the blob.
        Blob* next = blob->next;
        MemOverride_Free(blob);
        blob = next;
    }
    m_blobHead.prev = m_blobHead.next = &m_blobHead;
    m_freeHead = nullptr;
    m_blocksInUse = 0;
    m_blobCount = 0;
}

void CMemPool::GrowByBlob() {
    if (m_growMode == GROW_NONE && m_blobHead.next != &m_blobHead) return;
    // With 64 blocks per blob, GROW_FAST makes blobs of 64, 128, then 192 blocks. GROW_NONE takes
    // the same branch for its single blob of 64.
    const int64_t blocks =
        m_growMode == GROW_SLOW ? m_blocksPerBlob : static_cast<int64_t>(m_blobCount + 1) * m_blocksPerBlob;
    const int64_t dataBytes = blocks * m_stride;
    // A blob size that does not fit the 32-bit size field is refused rather
    // than wrapped to a short allocation.
    if (dataBytes <= 0 || dataBytes > INT32_MAX - static_cast<int64_t>(kBlobHeaderBytes)) return;
    Blob* blob = static_cast<Blob*>(MemOverride_Alloc(kBlobHeaderBytes + static_cast<size_t>(dataBytes)));
    if (!blob) return;
    blob->dataBytes = static_cast<int32_t>(dataBytes);
    blob->prev = m_blobHead.prev;
    blob->next = &m_blobHead;
    m_blobHead.prev->next = blob;
    m_blobHead.prev = blob;

    unsigned char* block = blob->Data();
    for (int64_t i = 0; i + 1 < blocks; ++i, block += m_stride) SetNextFree(block, block + m_stride);
    SetNextFree(block, nullptr);
    // Both callers come here with an empty free list, so overwriting the head loses no blocks.
    m_freeHead = blob->Data();
    ++m_blobCount;
}

void* CMemPool::TakeBlock() {
    if (!m_freeHead) {
        if (m_growMode == GROW_NONE) return nullptr;
        GrowByBlob();
        if (!m_freeHead) return nullptr;
    }
    void* block = m_freeHead;
    m_freeHead = NextFree(block);
    ++m_blocksInUse;
    if (m_blocksInUse > m_peakInUse) m_peakInUse = m_blocksInUse;
    return block;
}

void* CMemPool::Alloc() { return TakeBlock(); }

void* CMemPool::AllocSized(size_t size) {
    // Checked against the block size, not the stride: a pool of 10-byte blocks refuses 12 even
    // where the stride is 16.
    if (size > static_cast<size_t>(m_blockSize)) return nullptr;
    return TakeBlock();
}

void* CMemPool::AllocClearedSized(size_t size) {
    void* block = AllocSized(size);
    // Only the requested bytes are cleared; the rest of the block may hold old content.
    if (block) std::memset(block, 0, size);
    return block;
}

void* CMemPool::AllocCleared() { return AllocClearedSized(static_cast<size_t>(m_blockSize)); }

// The block must come from this pool and be freed once; neither is checked here.
void CMemPool::Free(void* block) {
    if (!block) return;
    --m_blocksInUse;
    SetNextFree(block, m_freeHead);
    m_freeHead = block;
}
