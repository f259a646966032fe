// The engine's file system ("VFileSystem017"). File names are relative to the
// game's search paths, with either separator; a path id names a group of
// search paths ("GAME", "MOD", ...), and null means all of them.
#pragma once
#include <cstdint>

#define FILESYSTEM_INTERFACE_VERSION "VFileSystem017"

struct FileAsyncRequest;

// How an asynchronous read ended.
enum FileAsyncStatus : int32_t {
    kFileAsyncOk = 0,
    kFileAsyncFailed = -1,     // nothing usable was read
    kFileAsyncShort = -2,      // fewer bytes than asked (end of file, error)
    kFileAsyncAborted = -3,
};

// Called once per read, on whichever thread finished it, with the bytes
// that arrived in the request's buffer.
using FileAsyncCallback = void (*)(const FileAsyncRequest& request, int32_t bytesRead, FileAsyncStatus status);

// One asynchronous read. The buffer is the caller's and must outlive the
// read (until its callback has run or it was aborted).
struct FileAsyncRequest {
    const char* fileName = nullptr;
    void* data = nullptr;
    int32_t offset = 0;        // bytes from the start of the file
    int32_t bytes = 0;         // bytes to read into data
    FileAsyncCallback callback = nullptr;
    void* context = nullptr;   // handed back in the request
    int32_t priority = 0;
    uint32_t flags = 0;
    const char* pathId = nullptr;
    uint16_t specificFile = 0xFFFF;  // 0xFFFF: open by name
    void* allocator = nullptr;       // reserved: the caller gives the buffer
};

// A running read; 0 is none.
using FileAsyncHandle = uint32_t;

// An open file; null when opening failed.
using FsHandle = void*;

class IFileSystem {
public:
    // mode is an fopen mode: "rb", "wb", "rt", "wt", "ab", ...
    virtual FsHandle Open(const char* fileName, const char* mode, const char* pathId = nullptr) = 0;
    virtual void Close(FsHandle file) = 0;
    // Both return the number of bytes transferred.
    virtual int32_t Read(void* output, int32_t size, FsHandle file) = 0;
    virtual int32_t Write(const void* input, int32_t size, FsHandle file) = 0;
    virtual uint32_t Size(FsHandle file) = 0;
    virtual bool FileExists(const char* fileName, const char* pathId = nullptr) = 0;

    // Whole-file reads go through buffers of the file system's choosing: when
    // it wants read sizes rounded up to an alignment it answers true and
    // stores the alignment.
    virtual bool ReadSizeAlignment(FsHandle file, uint32_t* alignment) = 0;
    virtual void* AllocReadBuffer(FsHandle file, uint32_t size) = 0;
    virtual void FreeReadBuffer(void* buffer) = 0;
    // ---- Whole-file read (appended) ----
    // Reads the whole file into a buffer the file system allocates; the
    // caller hands it back through FreeReadBuffer. False, with a null
    // buffer and size 0, when the file cannot be read.
    virtual bool ReadWholeFile(const char* fileName, const char* pathId, void** buffer, int32_t* size) = 0;
    // ---- Resource lists (appended) ----
    // Names a file the game needs, for the engine's resource list when it
    // runs with "-makereslists"; nothing is read.
    virtual void PresentResourceFile(const char* fileName, const char* pathId) = 0;
    // ---- Find (appended) ----
    // The first file whose name matches the wildcard ('*' stands for any
    // run of characters in the last path component), its name without the
    // folder; null when none matches. The handle then serves FindNext until
    // FindClose, which every FindFirst needs, whatever it returned.
    virtual const char* FindFirst(const char* wildcard, int32_t* findHandle, const char* pathId = nullptr) = 0;
    virtual const char* FindNext(int32_t findHandle) = 0;
    virtual void FindClose(int32_t findHandle) = 0;
    // ---- Flush (appended) ----
    // Hands what was written so far to the disk.
    virtual void Flush(FsHandle file) = 0;
    // ---- Folders and local files (appended) ----
    // Full paths name a drive ("C:\\game\\x.txt"); the other names here
    // are taken as everywhere else in this interface, a full path as well.
    // The current folder as a full path; false, with an empty text, when it
    // does not fit.
    virtual bool GetCurrentDirectory(char* buffer, int32_t bufferBytes) = 0;
    virtual bool IsDirectory(const char* fileName, const char* pathId = nullptr) = 0;
    // Creates the folder and every missing folder above it.
    virtual void CreateDirHierarchy(const char* path, const char* pathId = nullptr) = 0;
    // The system's description of a file's type ("Text Document", "File
    // folder"), terminated, cut to fit the buffer; empty when unknown.
    virtual void GetFileTypeForFullPath(const char* fullPath, char16_t* buffer, int32_t bufferBytes) = 0;
    // Makes sure a file found through the search paths is present on the
    // local disk, so its local path can be handed to a system service.
    virtual void GetLocalCopy(const char* fileName) = 0;
    // The full local path of a file found through the search paths; null
    // when there is none or it does not fit (the buffer is then empty).
    virtual const char* GetLocalPath(const char* fileName, char* localPath, int32_t localPathBytes) = 0;

    // ---- Search paths and asynchronous reads (appended) ----
    // The search paths of a path id, each ending in a separator, joined with
    // ';' into the buffer (cut to fit, always terminated); the length
    // written. fullPaths asks for the engine's full paths.
    virtual int32_t GetSearchPath(const char* pathId, bool fullPaths, char* buffer, int32_t bufferBytes) = 0;
    // Queues a read; false (handle 0, no callback) when it cannot be queued.
    virtual bool AsyncRead(const FileAsyncRequest& request, FileAsyncHandle* handle) = 0;
    // Cancels a read whose callback has not run: it never runs.
    virtual void AsyncAbort(FileAsyncHandle handle) = 0;
    // The caller is done with the handle (after completion or abort).
    virtual void AsyncRelease(FileAsyncHandle handle) = 0;

    // ---- Removal (appended) ----
    // Deletes a file of the search path; nothing when there is none.
    virtual void RemoveFile(const char* fileName, const char* pathId = nullptr) = 0;

protected:
    ~IFileSystem() = default;
};
