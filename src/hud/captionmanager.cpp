/*
 * Reads caption blocks asynchronously into a small data cache section and hands them to the
 * caption HUD. Each file record maps block numbers to cache handles, and the handles may outlive
 * the cached data. A caller repeats RequestBlock: one call creates the record and starts its read,
 * later ones find it pending, and the call that finds it finished delivers it or reports failure.
 * The lock taken when a read starts is held until delivery or ReleaseBlock, so the buffer is not
 * evicted while it is being written. Atomic flags carry the result from the read callback to the
 * manager.
 */
#include "hud/captionmanager.h"

#include <cstring>
#include <new>

#include "engine/datacache.h"
#include "frame/engineinterfaces.h"
#include "hud/closecaption.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"

namespace {

// Asynchronous read settings for caption blocks: below normal priority, and
// flag 8 (the engine's "no buffering" hint for reads into the caller's
// buffer).
constexpr int32_t kCaptionReadPriority = -1;
constexpr uint32_t kCaptionReadFlags = 8;

CAsyncCaptionResourceManager g_AsyncCaptionResourceManager;

}  // namespace

CAsyncCaptionResourceManager& Get_CaptionResourceManager() { return g_AsyncCaptionResourceManager; }

// ---- Block records ----------------------------------------------------------

AsyncCaptionData_t* AsyncCaptionData_t::Create(const asynccaptionparams_t& params) {
    // The upper bound leaves room for the record's own cost: 16360 + 24 fills the 16384-byte
    // section exactly. A bad size or a failed allocation gives null rather than an exception.
    if (params.blockSize <= 0 || params.blockSize > kCaptionMaxBlockBytes) return nullptr;
    auto* record = new (std::nothrow) AsyncCaptionData_t;
    if (!record) return nullptr;
    record->m_pBlockData.reset(new (std::nothrow) uint8_t[static_cast<size_t>(params.blockSize)]());
    if (!record->m_pBlockData) {
        delete record;
        return nullptr;
    }
    record->m_nBlockNum = params.blockNumber;
    record->m_nFileIndex = params.fileIndex;
    record->m_nBlockSize = params.blockSize;
    return record;
}

// The record deletes itself, so nothing may use it after this call. The request handle is released
// whether or not the read has finished.
void AsyncCaptionData_t::Destroy() {
    const uint8_t flags = Flags();
    if (m_hAsyncControl && g_pFileSystem) {
        // A read still running must not write into the buffer freed below.
        if ((flags & kReadStarted) && !(flags & kReadFinished)) g_pFileSystem->AsyncAbort(m_hAsyncControl);
        g_pFileSystem->AsyncRelease(m_hAsyncControl);
    }
    m_hAsyncControl = 0;
    delete this;
}

bool AsyncCaptionData_t::StartRead(const asynccaptionparams_t& params) {
    // Set before the request is handed over, since the callback may run before AsyncRead returns.
    m_nFlags.fetch_or(kReadStarted, std::memory_order_acq_rel);
    FileAsyncRequest request;
    request.fileName = params.fileName;
    request.data = m_pBlockData.get();
    request.offset = params.fileOffset;
    request.bytes = m_nBlockSize;
    request.callback = &AsyncCaptionData_t::OnReadComplete;
    request.context = this;
    request.priority = kCaptionReadPriority;
    request.flags = kCaptionReadFlags;
    request.pathId = "GAME";
    request.specificFile = 0xFFFF;
    request.allocator = nullptr;
    if (params.offsetValid && g_pFileSystem && g_pFileSystem->AsyncRead(request, &m_hAsyncControl))
        return true;
    // A read that could not be queued is marked finished and failed, so the next RequestBlock
    // reports it the same way as a read that failed later.
    m_nBytesRead = 0;
    m_nFlags.fetch_or(kReadFinished | kReadFailed, std::memory_order_acq_rel);
    return false;
}

void AsyncCaptionData_t::OnReadComplete(const FileAsyncRequest& request, int32_t bytesRead,
                                        FileAsyncStatus status) {
    auto* record = static_cast<AsyncCaptionData_t*>(request.context);
    if (!record) return;
    // Only a whole block counts: a short read may have left any part of the
    // buffer unwritten.
    const bool ok = status == kFileAsyncOk && bytesRead == record->m_nBlockSize;
    // The count is written before the finished flag is raised; a thread that acquires the flag
    // then sees the matching count and buffer.
    record->m_nBytesRead = ok ? bytesRead : 0;
    record->m_nFlags.fetch_or(ok ? uint8_t{kReadFinished} : static_cast<uint8_t>(kReadFinished | kReadFailed),
                              std::memory_order_acq_rel);
}

// ---- Manager ----------------------------------------------------------------

CAsyncCaptionResourceManager::CAsyncCaptionResourceManager()
    : CAutoGameSystem("CAsyncCaptionResourceManager") {}

CAsyncCaptionResourceManager::~CAsyncCaptionResourceManager() = default;

bool CAsyncCaptionResourceManager::Init() {
    // An existing section is kept, so calling Init again does not replace it.
    if (!Section()) {
        DataCacheLimits limits;
        limits.maxBytes = kCaptionSectionBytes;
        // Bytes are the real limit. With 8192-byte blocks, one costs 8216 and two would need
        // 16432, more than the section's 16384, so one fits at a time.
        limits.maxItems = 0xFFFFFFFFu;
        limits.minBytes = 0;
        limits.minItems = 0;
        CManagedDataCacheClient::Init(g_pDataCache, "Captions", limits);
    }
    return true;
}

void CAsyncCaptionResourceManager::Shutdown() {
    // Records are removed while their cache section still exists.
    Clear();
    CManagedDataCacheClient::Shutdown();
}

// Forgets the cached blocks but keeps the files and their directories, so the blocks can be
// requested again. The nodes are cleared after the walk because it still steps through them.
void CAsyncCaptionResourceManager::Clear() {
    for (const std::unique_ptr<CaptionFile_t>& file : m_Files) {
        for (uint16_t i = file->blocks.LeftmostNode(); i != file->blocks.InvalidIndex();
             i = file->blocks.SuccessorOf(i))
            CacheRemove(file->blocks[i].handle);
        file->blocks.ClearNodes();
    }
}

// A file's position in this list is the fileIndex used everywhere else, so the order must match
// the caller's. The copies start with empty block maps. Replacing the list does not remove records
// from the cache; that is the work of Clear.
void CAsyncCaptionResourceManager::SetFiles(const CaptionFileList& files) {
    m_Files.clear();
    for (const std::unique_ptr<CaptionFile_t>& file : files) {
        auto copy = std::make_unique<CaptionFile_t>();
        copy->CopyFrom(*file);
        m_Files.push_back(std::move(copy));
    }
}

bool CAsyncCaptionResourceManager::BuildParams(int32_t fileIndex, int32_t block,
                                               asynccaptionparams_t& params) const {
    if (fileIndex < 0 || fileIndex >= static_cast<int32_t>(m_Files.size())) return false;
    const CaptionFile_t& file = *m_Files[static_cast<size_t>(fileIndex)];
    V_CopyN(params.fileName, file.path.String(), static_cast<int32_t>(sizeof(params.fileName)));
    V_ReplaceSlashes(params.fileName, '\\');
    V_LowerCase(params.fileName);
    params.fileIndex = fileIndex;
    params.blockNumber = block;
    params.blockSize = file.header.blockSize;
    // Computed in 64 bits because the product can pass the 32-bit range: block 300000 of size 8192
    // starts near 2,457,600,000, above INT32_MAX. Such an offset is marked invalid while the
    // function still returns true, so StartRead turns it into an ordinary failed read and the
    // waiting tokens are told.
    const int64_t offset =
        static_cast<int64_t>(block) * file.header.blockSize + static_cast<int64_t>(file.header.dataOffset);
    params.offsetValid = block >= 0 && offset >= 0 && offset <= INT32_MAX;
    params.fileOffset = params.offsetValid ? static_cast<int32_t>(offset) : 0;
    return true;
}

// Finding an entry does not mean that its data is still cached, and a new entry has no read
// running yet. RequestBlock deals with both by locking the handle and looking at the flags.
uint16_t CAsyncCaptionResourceManager::FindOrCreateBlock(int32_t fileIndex, int32_t block) {
    if (fileIndex < 0 || fileIndex >= static_cast<int32_t>(m_Files.size())) return 0xFFFF;
    CaptionFile_t& file = *m_Files[static_cast<size_t>(fileIndex)];
    CaptionBlockEntry_t key;
    key.fileIndex = fileIndex;
    key.blockNumber = block;
    const uint16_t found = file.blocks.FindKey(key);
    if (found != file.blocks.InvalidIndex()) {
        CacheTouch(file.blocks[found].handle);
        return found;
    }
    asynccaptionparams_t params;
    if (!BuildParams(fileIndex, block, params)) return file.blocks.InvalidIndex();
    // The entry is inserted even if its record could not be made; RequestBlock then fails to lock
    // it and creates it again.
    key.handle = CreateEntry(params);
    return file.blocks.InsertKey(key);
}

// One step of a block's progress, meant to be repeated until the target hears of success or
// failure. A block already read is delivered at once.
void CAsyncCaptionResourceManager::RequestBlock(CHudCloseCaption* target, int32_t fileIndex, int32_t block) {
    const uint16_t index = FindOrCreateBlock(fileIndex, block);
    if (index == 0xFFFF) return;
    CaptionFile_t& file = *m_Files[static_cast<size_t>(fileIndex)];
    CaptionBlockEntry_t& entry = file.blocks[index];

    AsyncCaptionData_t* record = CacheLock(entry.handle);
    if (!record) {
        // Evicted since it was made: make it again; when even that cannot be
        // locked, the next tick tries again.
        asynccaptionparams_t params;
        if (!BuildParams(fileIndex, block, params)) return;
        entry.handle = CreateEntry(params);
        record = CacheLock(entry.handle);
        if (!record) return;
    }

    const uint8_t flags = record->Flags();
    if (flags & AsyncCaptionData_t::kReadFinished) {
        // From here on ReleaseBlock treats the block as delivered and gives back no more than its
        // own lock.
        record->ClearReadStarted();
        // Copied so that releasing the lock does not depend on the entry reference still being
        // good after the target's callback.
        const DataCacheHandle handle = entry.handle;
        if (record->ReadSucceeded()) {
            if (target) target->OnBlockLoaded(fileIndex, block, record);
            // Gives up the lock taken above together with the one held since the read began.
            CacheLockRelease(handle);
        } else {
            // Nothing of a failed read becomes text; the tokens waiting for it
            // are given up, and the block is read afresh when asked again.
            if (target) target->OnBlockFailed(fileIndex, block);
            CacheLockRelease(handle);
            // The map entry stays behind with a stale handle; the next request fails to lock it
            // and builds a new record.
            CacheRemove(handle);
        }
    } else if (flags & AsyncCaptionData_t::kReadStarted) {
        // Undoes this call's lock alone; the read's own lock must stay.
        CacheUnlock(entry.handle);
    } else {
        asynccaptionparams_t params;
        // There is no unlock here on purpose: the lock taken above becomes the read's lock and
        // protects the buffer until the read is dealt with.
        if (BuildParams(fileIndex, block, params)) record->StartRead(params);
    }
}

// Looks in the block map without creating or loading anything, so the handle it gives may be
// stale.
bool CAsyncCaptionResourceManager::FindBlock(int32_t fileIndex, int32_t block, DataCacheHandle& handle) {
    if (fileIndex < 0 || fileIndex >= static_cast<int32_t>(m_Files.size())) return false;
    CaptionFile_t& file = *m_Files[static_cast<size_t>(fileIndex)];
    CaptionBlockEntry_t key;
    key.fileIndex = fileIndex;
    key.blockNumber = block;
    const uint16_t index = file.blocks.FindKey(key);
    if (index == file.blocks.InvalidIndex()) return false;
    handle = file.blocks[index].handle;
    return true;
}

// Ends a caller's interest in a block, whatever stage it has reached, without leaving the read's
// lock behind.
void CAsyncCaptionResourceManager::ReleaseBlock(int32_t fileIndex, int32_t block) {
    DataCacheHandle handle{};
    if (!FindBlock(fileIndex, block, handle)) return;
    AsyncCaptionData_t* record = CacheLock(handle);
    if (!record) return;  // evicted: nothing held
    const uint8_t flags = record->Flags();
    if (!(flags & AsyncCaptionData_t::kReadStarted)) {
        CacheUnlock(handle);  // delivered: only this lock to undo
    } else if (flags & AsyncCaptionData_t::kReadFinished) {
        // The read is over but was never delivered. The record stays in the cache unlocked, so a
        // later request can still use its result.
        record->ClearReadStarted();
        CacheLockRelease(handle);
    } else {
        // Removed rather than left unlocked: a record is never evicted
        // under its read.
        CacheLockRelease(handle);
        CacheRemove(handle);
    }
}

// "present" means that the map has an entry, even if its data was evicted; then the other two stay
// false. A finished read still counts as "reading" until it is delivered or released, because the
// started flag is tested first.
void CAsyncCaptionResourceManager::GetBlockState(int32_t fileIndex, int32_t block, bool& present,
                                                 bool& reading, bool& read) {
    present = reading = read = false;
    DataCacheHandle handle{};
    if (!FindBlock(fileIndex, block, handle)) return;
    present = true;
    if (AsyncCaptionData_t* record = CacheLock(handle)) {
        const uint8_t flags = record->Flags();
        if (flags & AsyncCaptionData_t::kReadStarted)
            reading = true;
        else if (flags & AsyncCaptionData_t::kReadFinished)
            read = true;
        CacheUnlock(handle);
    }
}

// ---- Console ----------------------------------------------------------------

namespace {
void CC_CloseCaptionFlush() {
    // Without the caption element the command does nothing.
    if (!g_HudManager.FindHudElement("CHudCloseCaption")) return;
    Get_CaptionResourceManager().Flush();
}
}  // namespace

ConCommand cc_flush("cc_flush", &CC_CloseCaptionFlush, "Flushes async'd captions.");
