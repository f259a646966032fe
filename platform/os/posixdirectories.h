// Drive "C:\\" mapped onto one folder of a system without drives. Paths keep
// the Windows form; names are found without regard to case, as Windows
// does; nothing above the folder can be named, and a symbolic link is never
// followed, so nothing outside it is reached either.
#pragma once
#ifndef _WIN32
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "os/directory.h"

namespace os {

class PosixDirectoryLayer final : public DirectoryLayer {
public:
    // rootFolder: the folder that "C:\\" names (an existing folder).
    explicit PosixDirectoryLayer(const std::string& rootFolder);
    ~PosixDirectoryLayer() override;
    PosixDirectoryLayer(const PosixDirectoryLayer&) = delete;
    PosixDirectoryLayer& operator=(const PosixDirectoryLayer&) = delete;

    const std::string& Root() const { return m_root; }
    // The system path a drive path names: existing components in the case
    // they have on disk, a missing one as written. False for a path below
    // no drive of this layer, one that climbs above the root, or one that
    // passes through a symbolic link or a file.
    bool MapPath(const char* path, std::string& systemPath) const;

    int32_t FindFirst(const char* pattern, DirectoryEntry& entry) override;
    bool FindNext(int32_t search, DirectoryEntry& entry) override;
    void FindClose(int32_t search) override;
    bool CreateFolder(const char* path) override;
    bool FileTimeToLocal(uint64_t fileTime, LocalTime& local) override;
    bool GetEnvironment(const char* name, char* value, int32_t valueSize) override;
    int32_t DriveRoots(char* buffer, int32_t bytes) override;

private:
    std::string m_root;  // without a trailing "/"
    struct Search {
        std::vector<DirectoryEntry> entries;
        size_t next = 0;
    };
    std::map<int32_t, Search> m_searches;
    int32_t m_nextSearch = 1;
};

}  // namespace os
#endif
