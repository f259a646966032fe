// The caption blocks: one game system that keeps its own copy of the loaded
// caption files, with a map per file of the blocks it has brought in, and
// drives the data-cache section "Captions" and the asynchronous reads that
// fill it. Blocks are read only when a caption asks for them and may be
// evicted again as soon as their texts have been copied out.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/filesystem.h"
#include "frame/gamesystem.h"
#include "hud/captionfile.h"
#include "lattice/managedcacheclient.h"

class CHudCloseCaption;

// What makes a block record.
struct asynccaptionparams_t {
    char fileName[256] = {};  // full path, '\\' separators, lower case
    int32_t fileIndex = 0;
    int32_t blockNumber = 0;
    int32_t fileOffset = 0;    // block number * block size + data offset
    int32_t blockSize = 0;     // bytes
    bool offsetValid = false;  // false when the offset does not fit a file offset
};

// One cached block and its read.
class AsyncCaptionData_t {
public:
    enum Flags : uint8_t {
        kReadStarted = 0x1,
        kReadFinished = 0x2,
        kReadFailed = 0x4,  // the read ended short or not at all: no text comes from it
    };

    static AsyncCaptionData_t* Create(const asynccaptionparams_t& params);
    static uint32_t EstimatedSize(const asynccaptionparams_t& params) {
        return static_cast<uint32_t>(params.blockSize + kCaptionBlockOverhead);
    }
    // Aborts a running read, releases its handle and frees the record.
    void Destroy();
    // Queues the read of the whole block; false when it could not be queued
    // (the record is then finished and failed).
    bool StartRead(const asynccaptionparams_t& params);
    // The file system's completion: records the outcome, then marks the
    // record finished. May run on the file system's thread.
    static void OnReadComplete(const FileAsyncRequest& request, int32_t bytesRead, FileAsyncStatus status);

    uint8_t Flags() const { return m_nFlags.load(std::memory_order_acquire); }
    void ClearReadStarted() {
        m_nFlags.fetch_and(static_cast<uint8_t>(~kReadStarted), std::memory_order_acq_rel);
    }
    bool ReadSucceeded() const { return (Flags() & (kReadFinished | kReadFailed)) == kReadFinished; }
    // The block's bytes; only the first BytesRead() are file contents.
    const uint8_t* Data() const { return m_pBlockData.get(); }
    int32_t BytesRead() const { return m_nBytesRead; }

    int32_t m_nBlockNum = 0;
    int32_t m_nFileIndex = 0;
    int32_t m_nBlockSize = 0;

private:
    AsyncCaptionData_t() = default;
    std::unique_ptr<uint8_t[]> m_pBlockData;  // m_nBlockSize bytes
    std::atomic<uint8_t> m_nFlags{0};
    FileAsyncHandle m_hAsyncControl = 0;
    int32_t m_nBytesRead = 0;  // written before the finished flag
};

class CAsyncCaptionResourceManager
    : public CAutoGameSystem,
      public CManagedDataCacheClient<AsyncCaptionData_t, asynccaptionparams_t> {
public:
    CAsyncCaptionResourceManager();
    ~CAsyncCaptionResourceManager() override;

    bool Init() override;
    void Shutdown() override;

    // Removes every cached block (destroying its record) and empties the
    // block maps.
    void Clear();
    // The manager's list becomes a copy of `files` (empty block maps).
    void SetFiles(const CaptionFileList& files);
    // One step of bringing block `block` of file `fileIndex` in: starts its
    // read, or hands a finished block to the target (null: only advance).
    void RequestBlock(CHudCloseCaption* target, int32_t fileIndex, int32_t block);
    void GetBlockState(int32_t fileIndex, int32_t block, bool& present, bool& reading, bool& read);
    // For a block no request waits for any more: the lock its read took is
    // otherwise given back only when the block is asked for again, so it
    // would hold its room in the section for good. A read still running is
    // aborted with its record; a finished one stays cached, evictable.
    void ReleaseBlock(int32_t fileIndex, int32_t block);
    // Drops every unlocked block ("cc_flush").
    void Flush() { CacheFlush(true); }
    const CaptionFileList& Files() const { return m_Files; }

private:
    // The block-map index of (file, block), created with its record when
    // absent; invalid for an unknown file.
    uint16_t FindOrCreateBlock(int32_t fileIndex, int32_t block);
    // The cache handle of a block the map holds; false when it holds none.
    bool FindBlock(int32_t fileIndex, int32_t block, DataCacheHandle& handle);
    bool BuildParams(int32_t fileIndex, int32_t block, asynccaptionparams_t& params) const;

    CaptionFileList m_Files;
};

CAsyncCaptionResourceManager& Get_CaptionResourceManager();
