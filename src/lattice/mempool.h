// Fixed-size blocks carved from large blobs of the platform allocator,
// handed out and taken back in constant time.
#pragma once
#include <cstddef>
#include <cstdint>

class CMemPool {
public:
    enum MemoryPoolGrowType_t : int32_t {
        GROW_NONE = 0,  // only the blob the constructor makes
        GROW_FAST = 1,  // the k-th blob holds k * blocksPerBlob blocks
        GROW_SLOW = 2,  // every blob holds blocksPerBlob blocks
    };

    // The leak report: a printf-style function; none unless installed.
    using ReportFunc_t = void (*)(const char* fmt, ...);
    static void SetErrorReportFunc(ReportFunc_t func);

    CMemPool(int32_t blockSize, int32_t blocksPerBlob, int32_t growMode = GROW_FAST,
             const char* ownerName = nullptr);
    ~CMemPool();
    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    void* Alloc();
    void* AllocSized(size_t size);
    void* AllocCleared();
    void* AllocClearedSized(size_t size);
    void Free(void* block);
    // Frees every blob; blocks still handed out become invalid.
    void Clear();

    int32_t BlockSize() const { return m_blockSize; }
    int32_t Count() const { return m_blocksInUse; }
    int32_t PeakCount() const { return m_peakInUse; }
    int32_t BlobCount() const { return m_blobCount; }
    const char* OwnerName() const { return m_ownerName; }

private:
    struct Blob {
        Blob* prev;
        Blob* next;
        int32_t dataBytes;
        unsigned char* Data();
    };

    void GrowByBlob();
    void* TakeBlock();

    int32_t m_blockSize;
    int32_t m_blocksPerBlob;
    int32_t m_growMode;
    // Distance between blocks: the block size rounded up so that each block
    // can hold the link to the next free one at an aligned address.
    int32_t m_stride;
    Blob m_blobHead;
    void* m_freeHead;
    int32_t m_blocksInUse;
    int32_t m_peakInUse;
    uint16_t m_blobCount;
    const char* m_ownerName;

    static ReportFunc_t s_reportFunc;
};
