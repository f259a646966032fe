// The engine file system stand-in: real files under one sandbox folder. Paths
// use either separator; a path that is absolute, names a drive or climbs out
// of the sandbox is refused, except that "//MOD/" names the sandbox itself.
// A path id given its own folder (SetPathIdFolder) reads and writes below
// that folder of the sandbox; every other path id means the sandbox itself,
// and no path id searches the sandbox, then those folders.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/filesystem.h"
#include "os/directory.h"

namespace host {

class FakeFileSystem final : public IFileSystem {
public:
    FakeFileSystem() = default;
    ~FakeFileSystem();
    FakeFileSystem(const FakeFileSystem&) = delete;
    FakeFileSystem& operator=(const FakeFileSystem&) = delete;

    // The sandbox folder; nothing opens until one is set.
    void SetRoot(const std::string& folder);
    const std::string& Root() const { return m_root; }

    // The host path a name maps to, or false when the name is refused.
    bool Resolve(const char* fileName, std::string& hostPath) const;

    FsHandle Open(const char* fileName, const char* mode, const char* pathId = nullptr) override;
    void Close(FsHandle file) override;
    int32_t Read(void* output, int32_t size, FsHandle file) override;
    int32_t Write(const void* input, int32_t size, FsHandle file) override;
    uint32_t Size(FsHandle file) override;
    bool FileExists(const char* fileName, const char* pathId = nullptr) override;
    bool ReadSizeAlignment(FsHandle file, uint32_t* alignment) override;
    void* AllocReadBuffer(FsHandle file, uint32_t size) override;
    void FreeReadBuffer(void* buffer) override;
    // Opens, sizes and reads through the operations above; the buffer is a
    // read buffer (counted in LiveReadBuffers) and reads count in ReadsOf.
    bool ReadWholeFile(const char* fileName, const char* pathId, void** buffer, int32_t* size) override;
    // Finds match '*' in the last component only; the names found are
    // listed, sorted, when FindFirst runs.
    const char* FindFirst(const char* wildcard, int32_t* findHandle, const char* pathId = nullptr) override;
    const char* FindNext(int32_t findHandle) override;
    void FindClose(int32_t findHandle) override;
    void Flush(FsHandle file) override;
    // Finds not yet closed.
    int OpenFinds() const { return static_cast<int>(m_finds.size()); }
    // Gives a path id a folder of its own inside the sandbox ("GAME" and
    // "MOD" as two folders); an empty folder takes the id back.
    void SetPathIdFolder(const std::string& pathId, const std::string& folder);
    // Whole-file reads asked, whatever became of them.
    int WholeFileReads() const { return m_wholeFileReads; }
    // Every resource-list file presented, in order, as "pathId:name".
    void PresentResourceFile(const char* fileName, const char* pathId) override;
    const std::vector<std::string>& PresentedFiles() const { return m_presented; }

    // Test controls and counters.
    void SetReadAlignment(uint32_t alignment) { m_alignment = alignment; }
    int OpenFiles() const { return m_openFiles; }
    int LiveReadBuffers() const { return m_liveBuffers; }
    int RefusedPaths() const { return m_refused; }
    // Size asked of the last AllocReadBuffer.
    uint32_t LastReadBufferSize() const { return m_lastBufferSize; }

private:
    std::string m_root;
    uint32_t m_alignment = 0;
    int m_openFiles = 0;
    int m_liveBuffers = 0;
    mutable int m_refused = 0;
    uint32_t m_lastBufferSize = 0;
    std::vector<std::string> m_presented;

public:
    // Opens for reading that found the file, per file (names as Resolve maps
    // them, so "a/b.txt" and "a\\.\\b.txt" are one file); 0 for a refused name.
    int ReadsOf(const char* fileName) const;
    // Every Open call, whatever became of it.
    int OpenRequests() const { return m_openRequests; }
    // Every FileExists question as asked: "<path id>:<name>".
    const std::vector<std::string>& ExistsQueries() const { return m_existsQueries; }
    // Every Open call as asked: "<path id>:<name>".
    const std::vector<std::string>& OpenQueries() const { return m_openQueries; }
    // Both question logs emptied; the counts stay.
    void ClearQueryLogs() {
        m_existsQueries.clear();
        m_openQueries.clear();
    }
    // Drops every record kept for tests: the question logs, the reads per
    // file, the presented files, local copies, folders made, asynchronous
    // reads asked and removals. Files, settings, queued reads and the plain
    // counts stay.
    void Forget();
    // True when none of what Forget drops is held and no file, find or
    // read buffer is open: a caller must give those back itself.
    bool HoldsNothing() const;

private:
    std::map<std::string, int> m_reads;  // host path -> successful read opens
    int m_openRequests = 0;
    int m_wholeFileReads = 0;
    std::vector<std::string> m_existsQueries;
    std::map<std::string, std::string> m_pathIdFolders;
    struct Find {
        std::vector<std::string> names;
        size_t next = 0;
    };
    std::map<int32_t, Find> m_finds;
    int32_t m_nextFind = 1;
    // Resolve below the folder of a path id.
    bool ResolveIn(const char* fileName, const char* pathId, std::string& hostPath) const;
    std::vector<std::string> m_openQueries;

    FsHandle OpenIn(const char* fileName, const char* mode, const char* pathId);

public:
    // ---- Folders and local files ----
    // Full paths name the sandbox drive "C:\\", whose root is the sandbox
    // folder; no other drive exists, and nothing above the root can be
    // named. Names without a drive are taken as everywhere else.
    // The current folder: "C:\\" unless a test set another full path.
    bool GetCurrentDirectory(char* buffer, int32_t bufferBytes) override;
    void SetCurrentDirectory(const std::string& fullPath) { m_currentDirectory = fullPath; }
    bool IsDirectory(const char* fileName, const char* pathId = nullptr) override;
    void CreateDirHierarchy(const char* path, const char* pathId = nullptr) override;
    // "File folder" for a folder, "<EXT> File" for a file with an extension
    // ("TXT File"), "File" for one without; empty for a path that is neither.
    void GetFileTypeForFullPath(const char* fullPath, char16_t* buffer, int32_t bufferBytes) override;
    // Files are local already; each request is recorded as asked.
    void GetLocalCopy(const char* fileName) override;
    const std::vector<std::string>& LocalCopies() const { return m_localCopies; }
    // The file's full path on the sandbox drive ("C:\\a\\b.txt").
    const char* GetLocalPath(const char* fileName, char* localPath, int32_t localPathBytes) override;
    // The folder layer over the sandbox drive, for a program to install
    // (os::UseDirectoryLayer); null before a root is set. Uninstalled when
    // the file system goes.
    os::DirectoryLayer* FolderLayer() { return m_folders.get(); }
    // Every CreateDirHierarchy call as asked.
    const std::vector<std::string>& CreatedHierarchies() const { return m_createdHierarchies; }

private:
    // The host path of a name: a full path on the sandbox drive, or a name
    // resolved as Resolve/ResolveIn do.
    bool ResolveAny(const char* fileName, const char* pathId, std::string& hostPath) const;
    std::string m_currentDirectory = "C:\\";
    std::unique_ptr<os::DirectoryLayer> m_folders;
    std::vector<std::string> m_localCopies;
    std::vector<std::string> m_createdHierarchies;

public:
    // ---- Read-only files ----
    // Opening the file (as the name and path id resolve) to write fails,
    // whoever runs the tests; reading is unchanged.
    void SetReadOnly(const char* fileName, const char* pathId, bool readOnly);

private:
    std::set<std::string> m_readOnly;  // host paths

public:
    // ---- Search paths and asynchronous reads ----
    // A path id's search paths: those a test set, in order; else one entry,
    // the path id's folder (or the sandbox, ".") with a closing '\\'. Entries
    // are names Open takes as they are.
    int32_t GetSearchPath(const char* pathId, bool fullPaths, char* buffer, int32_t bufferBytes) override;
    void SetSearchPaths(const std::string& pathId, const std::vector<std::string>& entries);
    // Reads wait in a queue until ServiceAsyncReads (the host's frame pump
    // runs it at the start of every frame) performs them in order, each
    // through Open, Read and Close, and calls back on the calling thread.
    bool AsyncRead(const FileAsyncRequest& request, FileAsyncHandle* handle) override;
    void AsyncAbort(FileAsyncHandle handle) override;
    void AsyncRelease(FileAsyncHandle handle) override;
    // Performs the queued reads; the number completed (aborted ones excluded).
    int32_t ServiceAsyncReads();
    // Makes later reads of a file (as Open resolves it without path id)
    // fail outright, or deliver at most `bytes` bytes; -1 clears.
    void SetAsyncReadLimit(const char* fileName, int32_t bytes);
    // Every read queued, as asked.
    struct AsyncReadRecord {
        std::string fileName;
        std::string pathId;
        int32_t offset = 0;
        int32_t bytes = 0;
        int32_t priority = 0;
        uint32_t flags = 0;
        uint16_t specificFile = 0;
    };
    const std::vector<AsyncReadRecord>& AsyncReads() const { return m_asyncLog; }
    int32_t PendingAsyncReads() const { return static_cast<int32_t>(m_asyncQueue.size()); }
    // Handles given out and not yet released.
    int32_t LiveAsyncHandles() const { return static_cast<int32_t>(m_asyncLive.size()); }

private:
    struct QueuedRead {
        FileAsyncHandle handle = 0;
        FileAsyncRequest request;
        std::string fileName;  // the request's texts, kept for the read
        std::string pathId;
        bool hasPathId = false;
    };
    std::map<std::string, std::vector<std::string>> m_searchPaths;
    std::vector<QueuedRead> m_asyncQueue;
    std::vector<AsyncReadRecord> m_asyncLog;
    std::set<FileAsyncHandle> m_asyncLive;
    std::map<std::string, int32_t> m_asyncLimits;  // host path -> byte limit (0: fail)
    FileAsyncHandle m_nextAsync = 1;

public:
    // ---- Removal ----
    // Deletes the file the name resolves to (as Open does); every call is
    // recorded as asked, "<path id>:<name>".
    void RemoveFile(const char* fileName, const char* pathId = nullptr) override;
    const std::vector<std::string>& RemovedFiles() const { return m_removed; }

private:
    std::vector<std::string> m_removed;
};

}  // namespace host
