// Folder access for the modules: searching a folder by wildcard, creating a
// folder, turning file times into local calendar time and reading an
// environment variable. Nothing in src/ reaches folders any other way.
//
// Paths are written the Windows way: a drive root such as "C:\\", then
// components separated by "\\" ("/" is taken as well). A layer only answers
// paths below the drive roots it offers; anything else fails as a missing
// folder would.
//
// Three layers exist: the system's own on Windows, a mapping of drive "C:\\"
// onto one folder elsewhere (posixdirectories.h), and an in-memory one for
// tests (memorydirectories.h). The layer in use is process-wide, shared by
// every module through the platform library.
#pragma once
#include <cstdint>

namespace os {

// Longest path, terminator included, that a layer hands out or accepts.
constexpr int32_t kMaxDirectoryPath = 260;

// Attribute bits of an entry, with the values the system reports them with.
enum DirectoryAttribute : uint32_t {
    kAttributeReadOnly = 0x1,
    kAttributeHidden = 0x2,
    kAttributeSystem = 0x4,
    kAttributeFolder = 0x10,
    kAttributeArchive = 0x20,
    kAttributeTemporary = 0x100,
    kAttributeCompressed = 0x800,
};

// One entry of a folder search. Times are file times: 100-nanosecond ticks
// since 1 January 1601 UTC.
struct DirectoryEntry {
    char name[kMaxDirectoryPath];  // the name alone, without its folder
    bool isFolder;
    uint64_t size;        // bytes; 0 for a folder
    uint32_t attributes;  // DirectoryAttribute bits
    uint64_t creationTime;
    uint64_t lastWriteTime;
};

// A calendar time in the local zone.
struct LocalTime {
    int32_t year;    // such as 2024
    int32_t month;   // 1..12
    int32_t day;     // 1..31
    int32_t hour;    // 0..23
    int32_t minute;  // 0..59
    int32_t second;  // 0..59
};

// Search handle; kNoSearch when a search found nothing or could not start.
constexpr int32_t kNoSearch = -1;

class DirectoryLayer {
public:
    virtual ~DirectoryLayer() = default;

    // Starts a search for a pattern: a folder path, then a last component
    // that may hold "*" (any run of characters) and "?" (one character);
    // "*.*" matches every name, with or without a dot. Names compare
    // without regard to case. As on the system, a folder other than a drive
    // root also lists "." and "..". Fills the first entry and returns a
    // handle for FindNext, or kNoSearch when nothing matches or the folder
    // cannot be searched (then no FindClose is needed).
    virtual int32_t FindFirst(const char* pattern, DirectoryEntry& entry) = 0;
    // The next entry; false at the end.
    virtual bool FindNext(int32_t search, DirectoryEntry& entry) = 0;
    virtual void FindClose(int32_t search) = 0;

    // Creates one folder whose parent exists. False when it exists already,
    // its parent is missing, or the path is refused.
    virtual bool CreateFolder(const char* path) = 0;

    // The local calendar time of a file time; false when it cannot be told.
    virtual bool FileTimeToLocal(uint64_t fileTime, LocalTime& local) = 0;

    // Copies an environment variable's value (terminated). False, with an
    // empty text, when it is not set or does not fit.
    virtual bool GetEnvironment(const char* name, char* value, int32_t valueSize) = 0;

    // The drive roots this layer answers, 4 bytes each ("C:\\" and a
    // terminator), one after another; returns the bytes written. Roots that
    // do not fit whole are left out.
    virtual int32_t DriveRoots(char* buffer, int32_t bytes) = 0;
};

// The layer in use. Unless one was chosen, the system's own on Windows;
// elsewhere a layer that knows no drive, so every search fails.
DirectoryLayer& Directories();
// Chooses the layer for the whole process (borrowed: it must outlive its
// use); null goes back to the default.
void UseDirectoryLayer(DirectoryLayer* layer);

// A search that closes itself.
class DirectorySearch {
public:
    DirectorySearch(DirectoryLayer& layer, const char* pattern);
    explicit DirectorySearch(const char* pattern) : DirectorySearch(Directories(), pattern) {}
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // The next entry, the first one included; false at the end.
    bool Next(DirectoryEntry& entry);

private:
    DirectoryLayer& m_layer;
    int32_t m_search = kNoSearch;
    bool m_hasPending = false;
    DirectoryEntry m_first;
};

// Whether a name matches a wildcard component ("*", "?", case ignored; the
// pattern "*.*" matches every name). Shared by the layers that are not the
// system's.
bool WildcardMatch(const char* pattern, const char* name);

// Converts a file time to calendar fields in UTC, for layers that work out
// local time from a fixed offset.
void FileTimeToUtc(uint64_t fileTime, LocalTime& utc);
// The file time of a calendar time taken as UTC.
uint64_t UtcToFileTime(const LocalTime& utc);

}  // namespace os
