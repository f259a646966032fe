// An in-memory folder tree for tests: folders and files with chosen sizes,
// times and attributes, a chosen time-zone offset and environment, and a
// count of the searches made, so a test can tell which folders were read.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "os/directory.h"

namespace os {

class MemoryDirectoryLayer final : public DirectoryLayer {
public:
    // Starts with the one drive "C:\\", empty.
    MemoryDirectoryLayer();

    // Adds a drive root such as "D:\\" (4 bytes with the terminator).
    void AddDrive(const char* root);
    // Adds a folder or a file by full path ("C:\\a\\b"); missing parent
    // folders are added too. False when the path is below no drive, or a
    // file already sits where a folder is needed. Adding an entry again
    // replaces its size, times and attributes.
    bool AddFolder(const char* path, uint64_t creationTime = 0, uint64_t lastWriteTime = 0,
                   uint32_t attributes = kAttributeFolder);
    bool AddFile(const char* path, uint64_t size, uint64_t creationTime = 0, uint64_t lastWriteTime = 0,
                 uint32_t attributes = kAttributeArchive);
    bool Exists(const char* path) const;
    bool IsFolder(const char* path) const;

    // Local time = UTC + this many minutes.
    void SetZoneOffsetMinutes(int32_t minutes) { m_zoneMinutes = minutes; }
    void SetEnvironment(const std::string& name, const std::string& value) { m_environment[name] = value; }
    // While set, CreateFolder fails whatever the path.
    void SetFailCreate(bool fail) { m_failCreate = fail; }

    // Searches started (FindFirst calls), all and per folder (the folder as
    // given, with its trailing "\\", compared without case).
    int32_t Searches() const { return m_searches; }
    int32_t SearchesOf(const char* folder) const;
    // Searches not yet closed.
    int32_t OpenSearches() const { return static_cast<int32_t>(m_open.size()); }
    // Every CreateFolder call as asked.
    const std::vector<std::string>& CreateRequests() const { return m_createRequests; }

    int32_t FindFirst(const char* pattern, DirectoryEntry& entry) override;
    bool FindNext(int32_t search, DirectoryEntry& entry) override;
    void FindClose(int32_t search) override;
    bool CreateFolder(const char* path) override;
    bool FileTimeToLocal(uint64_t fileTime, LocalTime& local) override;
    bool GetEnvironment(const char* name, char* value, int32_t valueSize) override;
    int32_t DriveRoots(char* buffer, int32_t bytes) override;

private:
    struct Node {
        std::string name;  // as added
        bool isFolder = false;
        uint64_t size = 0;
        uint32_t attributes = 0;
        uint64_t creationTime = 0;
        uint64_t lastWriteTime = 0;
        std::map<std::string, Node> children;  // keyed by lower-case name
    };
    // The folder or file a path names, or null.
    Node* Find(const char* path, bool wantFolder);
    const Node* Find(const char* path, bool wantFolder) const;
    Node* Add(const char* path, bool isFolder);

    std::map<std::string, Node> m_drives;  // keyed by lower-case "c:"
    std::vector<std::string> m_driveOrder;
    int32_t m_zoneMinutes = 0;
    bool m_failCreate = false;
    std::map<std::string, std::string> m_environment;
    int32_t m_searches = 0;
    std::map<std::string, int32_t> m_searchesOf;  // lower-case folder
    std::map<int32_t, std::vector<DirectoryEntry>> m_open;
    std::map<int32_t, size_t> m_openNext;
    int32_t m_nextSearch = 1;
    std::vector<std::string> m_createRequests;
};

}  // namespace os
