/*
 * Answers folder calls off Windows by mapping drive C: onto one system folder, m_root. MapPath
 * turns a drive path into a system path, matching each component without regard to case and
 * refusing symbolic links it meets below the root. FindFirst maps the folder, reads it whole,
 * sorts and filters it, and keeps the result in m_searches under a number. FindNext serves from
 * that stored list and FindClose drops it, so later changes on disk do not show in a running
 * search.
 */
#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "os/directorypath.h"
#include "os/posixdirectories.h"

namespace os {

namespace {

uint64_t ToFileTime(const struct timespec& t) {
    const int64_t seconds = static_cast<int64_t>(t.tv_sec) + kEpochDifference;
    // Times before 1601 cannot be held in an unsigned tick count, so they become 0.
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * kTicksPerSecond + static_cast<uint64_t>(t.tv_nsec) / 100u;
}

// The entry of a folder whose name equals `name` ignoring case; an exact
// match wins. Empty when there is none.
std::string FindInFolder(const std::string& folder, const std::string& name) {
    struct stat st;
    const std::string exact = folder + "/" + name;
    // The exact spelling is tried first, so where "Song" and "song" both exist, the one asked for
    // is taken. Otherwise the first match in readdir order wins.
    if (::lstat(exact.c_str(), &st) == 0) return name;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::string();
    const std::string lower = LowerAscii(name);
    std::string found;
    while (dirent* d = ::readdir(dir)) {
        if (LowerAscii(d->d_name) == lower) {
            found = d->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool FillEntry(const std::string& systemPath, const std::string& name, DirectoryEntry& e) {
    struct stat st;
    if (::lstat(systemPath.c_str(), &st) != 0) return false;
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode)) return false;  // links, devices and pipes are not listed
    e = DirectoryEntry{};
    // e is already overwritten here, so callers may use it only after a true result.
    if (!CopyEntryName(e.name, name)) return false;
    e.isFolder = folder;
    e.size = folder ? 0 : static_cast<uint64_t>(st.st_size);
    e.attributes = folder ? kAttributeFolder : kAttributeArchive;
    if (!(st.st_mode & S_IWUSR)) e.attributes |= kAttributeReadOnly;
    // POSIX stat has no creation time; the time of the last status change is given in its place.
    e.creationTime = ToFileTime(st.st_ctim);
    e.lastWriteTime = ToFileTime(st.st_mtim);
    return true;
}

}  // namespace

// Trailing slashes go because components are joined with "/". A lone "/" stays, since an empty
// root makes MapPath refuse every path.
PosixDirectoryLayer::PosixDirectoryLayer(const std::string& rootFolder) : m_root(rootFolder) {
    while (m_root.size() > 1 && m_root.back() == '/') m_root.pop_back();
}

PosixDirectoryLayer::~PosixDirectoryLayer() = default;

// With root "/data", where only "Music" exists, "C:\MUSIC\New\x" maps to "/data/Music/New/x". True
// therefore does not mean that the path exists; callers check with lstat.
bool PosixDirectoryLayer::MapPath(const char* path, std::string& systemPath) const {
    systemPath.clear();
    DrivePath split;
    if (m_root.empty() || !SplitDrivePath(path, split) || split.drive != "c:") return false;
    std::string current = m_root;
    for (size_t i = 0; i < split.components.size(); ++i) {
        std::string onDisk = FindInFolder(current, split.components[i]);
        if (onDisk.empty()) {
            // Missing: the rest is taken as written, for a folder about to
            // be made or a question answered "no".
            for (size_t j = i; j < split.components.size(); ++j) current += "/" + split.components[j];
            systemPath = current;
            return true;
        }
        current += "/" + onDisk;
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) return false;
        // A link could lead out of the root folder, so it is refused even as the last component.
        if (S_ISLNK(st.st_mode)) return false;
        // A file may only stand last; nothing can lie below it.
        if (!S_ISDIR(st.st_mode) && i + 1 < split.components.size()) return false;
    }
    systemPath = current;
    return true;
}

int32_t PosixDirectoryLayer::FindFirst(const char* pattern, DirectoryEntry& entry) {
    DrivePath folder;
    std::string wildcard;
    if (!SplitSearchPattern(pattern, folder, wildcard) || folder.drive != "c:") return kNoSearch;
    // The path is rebuilt from the split components, so "." and ".." are already resolved when
    // MapPath walks it.
    std::string folderPath = "C:\\";
    for (const std::string& part : folder.components) folderPath += part + "\\";
    std::string systemFolder;
    if (!MapPath(folderPath.c_str(), systemFolder)) return kNoSearch;
    struct stat st;
    if (::lstat(systemFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kNoSearch;
    DIR* dir = ::opendir(systemFolder.c_str());
    if (!dir) return kNoSearch;

    std::vector<DirectoryEntry> entries;
    DirectoryEntry e;
    std::vector<std::string> names;
    while (dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        // The dot entries are left out here because they are added by hand below, ahead of the
        // sorted names and only under a root's subfolders.
        if (name == "." || name == "..") continue;
        names.push_back(name);
    }
    ::closedir(dir);
    // Listing order is the file system's; sorted without case it is the same
    // on every run, and close to what the system lists.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = LowerAscii(a), lb = LowerAscii(b);
        // Names that differ only in case fall back to a plain comparison, which keeps their order
        // fixed.
        return la != lb ? la < lb : a < b;
    });
    if (!folder.components.empty()) {
        // The system lists the folder itself and its parent first below a
        // root; both describe this folder here, so the parent is never read.
        for (const char* dot : {".", ".."}) {
            if (WildcardMatch(wildcard.c_str(), dot) && FillEntry(systemFolder, dot, e)) entries.push_back(e);
        }
    }
    for (const std::string& name : names) {
        if (!WildcardMatch(wildcard.c_str(), name.c_str())) continue;
        if (FillEntry(systemFolder + "/" + name, name, e)) entries.push_back(e);
    }
    if (entries.empty()) return kNoSearch;
    entry = entries[0];
    const int32_t id = m_nextSearch++;
    Search& search = m_searches[id];
    search.entries = std::move(entries);
    // Entry 0 is handed out by this call, so FindNext goes on from 1.
    search.next = 1;
    return id;
}

bool PosixDirectoryLayer::FindNext(int32_t search, DirectoryEntry& entry) {
    auto it = m_searches.find(search);
    if (it == m_searches.end() || it->second.next >= it->second.entries.size()) return false;
    entry = it->second.entries[it->second.next++];
    return true;
}

void PosixDirectoryLayer::FindClose(int32_t search) { m_searches.erase(search); }

bool PosixDirectoryLayer::CreateFolder(const char* path) {
    DrivePath split;
    if (!SplitDrivePath(path, split) || split.components.empty()) return false;
    for (const std::string& part : split.components) {
        // FillEntry would leave such a long name out of every listing, so the folder is not
        // created.
        if (part.size() >= static_cast<size_t>(kMaxDirectoryPath)) return false;
    }
    std::string systemPath;
    if (!MapPath(path, systemPath)) return false;
    // An entry of the same name in another case is the same name on Windows.
    struct stat st;
    if (::lstat(systemPath.c_str(), &st) == 0) return false;
    // mkdir makes one level only, so a missing parent, which MapPath lets through, fails here.
    return ::mkdir(systemPath.c_str(), 0755) == 0;
}

bool PosixDirectoryLayer::FileTimeToLocal(uint64_t fileTime, LocalTime& local) {
    const int64_t seconds = static_cast<int64_t>(fileTime / kTicksPerSecond) - kEpochDifference;
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts;
    if (!::localtime_r(&t, &parts)) return false;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    return true;
}

bool PosixDirectoryLayer::GetEnvironment(const char* name, char* value, int32_t valueSize) {
    if (!value || valueSize <= 0) return false;
    value[0] = '\0';
    const char* found = name ? std::getenv(name) : nullptr;
    // A value that does not fit is refused, not cut: four characters need a valueSize of 5. The
    // text was emptied above, so it stays empty.
    if (!found || std::strlen(found) >= static_cast<size_t>(valueSize)) return false;
    std::memcpy(value, found, std::strlen(found) + 1);
    return true;
}

int32_t PosixDirectoryLayer::DriveRoots(char* buffer, int32_t bytes) {
    if (!buffer || bytes < 4 || m_root.empty()) return 0;
    // Three characters and the terminator make the 4 bytes of one root.
    std::memcpy(buffer, "C:\\", 4);
    return 4;
}

}  // namespace os
#endif
