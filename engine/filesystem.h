// The engine's file system ("VFileSystem017"). File names are relative to the
// game's search paths, with either separator; a path id names a group of
// search paths ("GAME", "MOD", ...), and null means all of them.
#pragma once
#include <cstdint>

#define FILESYSTEM_INTERFACE_VERSION "VFileSystem017"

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
    // ---- Local files (appended) ----
    // Makes sure the file lies on the local disk as a file of its own (it
    // may come from a pack); nothing happens when it cannot.
    virtual void GetLocalCopy(const char* fileName) = 0;
    // The full local path of a file into a buffer of `bytes` bytes; null,
    // with "" written, when the file is unknown or its path would not fit.
    virtual const char* GetLocalPath(const char* fileName, char* localPath, int32_t bytes) = 0;

protected:
    ~IFileSystem() = default;
};
