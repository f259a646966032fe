// The system's own folder access, for the DLLs.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <map>

#include "os/directory.h"

namespace os {

namespace {

// The cast comes before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Join(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

bool Fill(const WIN32_FIND_DATAA& data, DirectoryEntry& e) {
    const size_t length = std::strlen(data.cFileName);
    if (length >= static_cast<size_t>(kMaxDirectoryPath)) return false;
    e = DirectoryEntry{};
    std::memcpy(e.name, data.cFileName, length + 1);
    // The system's bits are copied unmasked, so bits that DirectoryAttribute does not name can
    // appear.
    e.attributes = static_cast<uint32_t>(data.dwFileAttributes);
    e.isFolder = (e.attributes & kAttributeFolder) != 0;
    e.size = e.isFolder ? 0 : Join(data.nFileSizeHigh, data.nFileSizeLow);
    e.creationTime = Join(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
    e.lastWriteTime = Join(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    return true;
}

// Hands out small numbers for the system's search handles, kept in m_handles from FindFirst until
// FindClose. Entries are read from the system one at a time as FindNext asks for them. Numbers
// start at 1, clear of kNoSearch.
class Win32DirectoryLayer final : public DirectoryLayer {
public:
    int32_t FindFirst(const char* pattern, DirectoryEntry& entry) override {
        if (!pattern || std::strlen(pattern) >= static_cast<size_t>(kMaxDirectoryPath)) return kNoSearch;
        WIN32_FIND_DATAA data;
        HANDLE h = ::FindFirstFileA(pattern, &data);
        if (h == INVALID_HANDLE_VALUE) return kNoSearch;
        // Entries whose names do not fit are passed over. If none is left, the handle is closed
        // here, because the caller gets no number to close it with.
        while (!Fill(data, entry)) {
            if (!::FindNextFileA(h, &data)) {
                ::FindClose(h);
                return kNoSearch;
            }
        }
        const int32_t id = m_next++;
        m_handles[id] = h;
        return id;
    }
    bool FindNext(int32_t search, DirectoryEntry& entry) override {
        auto it = m_handles.find(search);
        if (it == m_handles.end()) return false;
        WIN32_FIND_DATAA data;
        while (::FindNextFileA(it->second, &data)) {
            if (Fill(data, entry)) return true;
        }
        return false;
    }
    void FindClose(int32_t search) override {
        // A number that is unknown or already closed is ignored, so no handle is closed twice.
        auto it = m_handles.find(search);
        if (it == m_handles.end()) return;
        ::FindClose(it->second);
        m_handles.erase(it);
    }
    bool CreateFolder(const char* path) override {
        if (!path || std::strlen(path) >= static_cast<size_t>(kMaxDirectoryPath)) return false;
        return ::CreateDirectoryA(path, nullptr) != 0;
    }
    bool FileTimeToLocal(uint64_t fileTime, LocalTime& local) override {
        FILETIME utc, zoned;
        // FILETIME holds the 64-bit count as two 32-bit halves, so it is split here, shifted to
        // the local zone and then broken into fields.
        utc.dwLowDateTime = static_cast<DWORD>(fileTime & 0xFFFFFFFFu);
        utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
        SYSTEMTIME parts;
        if (!::FileTimeToLocalFileTime(&utc, &zoned) || !::FileTimeToSystemTime(&zoned, &parts)) return false;
        local.year = parts.wYear;
        local.month = parts.wMonth;
        local.day = parts.wDay;
        local.hour = parts.wHour;
        local.minute = parts.wMinute;
        local.second = parts.wSecond;
        return true;
    }
    bool GetEnvironment(const char* name, char* value, int32_t valueSize) override {
        if (!value || valueSize <= 0) return false;
        value[0] = '\0';
        if (!name) return false;
        const DWORD n = ::GetEnvironmentVariableA(name, value, static_cast<DWORD>(valueSize));
        // On success the call returns the length without the terminator; when the buffer is too
        // small, it returns the size needed. A result of valueSize or more therefore means it did
        // not fit. An empty variable gives 0 and counts as not set.
        if (n == 0 || n >= static_cast<DWORD>(valueSize)) {
            value[0] = '\0';
            return false;
        }
        return true;
    }
    int32_t DriveRoots(char* buffer, int32_t bytes) override {
        if (!buffer || bytes < 4) return 0;
        // Room for 26 drive letters at 4 bytes each, plus the terminator that ends the whole list.
        char all[4 * 26 + 1];
        const DWORD n = ::GetLogicalDriveStringsA(sizeof all, all);
        if (n == 0 || n >= sizeof all) return 0;
        int32_t written = 0;
        // The system writes "C:\\" + terminator per drive: 4 bytes each.
        for (DWORD i = 0; i + 4 <= n && written + 4 <= bytes; i += 4) {
            // Only whole roots are copied: with room for 10 bytes, two go in and 8 is returned.
            std::memcpy(buffer + written, all + i, 4);
            written += 4;
        }
        return written;
    }

private:
    std::map<int32_t, HANDLE> m_handles;
    int32_t m_next = 1;
};

}  // namespace

// The layer is built on the first call and shared by later ones, so a search number stays valid
// across calls to Directories().
DirectoryLayer* SystemDirectoryLayer() {
    static Win32DirectoryLayer layer;
    return &layer;
}

}  // namespace os
#endif
