/*
 * Picks the folder layer a process works through and supplies pieces that layers can share.
 * Directories() asks the process-wide slot first, then the platform's own layer, and ends at one
 * that knows no drive. DirectorySearch ties a layer's search to a scope: the constructor opens it,
 * Next hands out entries and the destructor closes it. The rest keeps no state: wildcard matching,
 * conversion between file times and UTC fields, and path splitting, where both public splitters
 * run through SplitRange.
 */
#include "os/directory.h"

#include <cstring>

#include "os/directorypath.h"
#include "plinth/sharedslots.h"

namespace os {

// ---- Layer choice -------------------------------------------------------------

#ifdef _WIN32
DirectoryLayer* SystemDirectoryLayer();  // directorywin32.cpp
#else
static DirectoryLayer* SystemDirectoryLayer() { return nullptr; }
#endif

namespace {

// Off Windows there is no drive to map until a program chooses a layer.
class NoDriveLayer final : public DirectoryLayer {
public:
    int32_t FindFirst(const char*, DirectoryEntry&) override { return kNoSearch; }
    bool FindNext(int32_t, DirectoryEntry&) override { return false; }
    void FindClose(int32_t) override {}
    bool CreateFolder(const char*) override { return false; }
    bool FileTimeToLocal(uint64_t fileTime, LocalTime& local) override {
        FileTimeToUtc(fileTime, local);
        return true;
    }
    bool GetEnvironment(const char*, char* value, int32_t valueSize) override {
        if (value && valueSize > 0) value[0] = '\0';
        return false;
    }
    int32_t DriveRoots(char*, int32_t) override { return 0; }
};

}  // namespace

DirectoryLayer& Directories() {
    // The slot is untyped, so this cast holds only while the pointer went in as a DirectoryLayer*,
    // which the parameter type of UseDirectoryLayer ensures.
    if (void* chosen = plinth::SharedDirectoryLayer()) return *static_cast<DirectoryLayer*>(chosen);
    if (DirectoryLayer* system = SystemDirectoryLayer()) return *system;
    static NoDriveLayer none;
    return none;
}

void UseDirectoryLayer(DirectoryLayer* layer) { plinth::SetSharedDirectoryLayer(layer); }

// ---- Search ---------------------------------------------------------------------

DirectorySearch::DirectorySearch(DirectoryLayer& layer, const char* pattern) : m_layer(layer), m_first() {
    // FindFirst already delivers an entry, so it is parked in m_first until the first Next;
    // without m_hasPending it would be lost.
    m_search = m_layer.FindFirst(pattern ? pattern : "", m_first);
    m_hasPending = m_search != kNoSearch;
}

DirectorySearch::~DirectorySearch() {
    if (m_search != kNoSearch) m_layer.FindClose(m_search);
}

bool DirectorySearch::Next(DirectoryEntry& entry) {
    if (m_search == kNoSearch) return false;
    if (m_hasPending) {
        m_hasPending = false;
        entry = m_first;
        return true;
    }
    return m_layer.FindNext(m_search, entry);
}

// ---- Wildcards ------------------------------------------------------------------

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// For "a*bc" against "abbc", the star first takes nothing; "b" matches, then "c" meets the second
// "b" and fails. The star then takes one "b", and "bc" matches the rest.
bool MatchFrom(const char* p, const char* n) {
    // Iterative match with one backtrack point per star: linear in practice
    // and never recursive on outside input.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n) {
        if (*p == '*') {
            starP = ++p;
            starN = n;
        } else if (*p && (*p == '?' || Lower(*p) == Lower(*n))) {
            ++p;
            ++n;
        } else if (starP) {
            p = starP;
            // The star swallows one more character. starN only moves forward, so the loop must
            // end.
            n = ++starN;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name) {
    if (!pattern || !name) return false;
    // The system treats "*.*" as every name, dot or not.
    if (std::strcmp(pattern, "*.*") == 0) return true;
    return MatchFrom(pattern, name);
}

// ---- File times -----------------------------------------------------------------

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int32_t m, int32_t d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0. For 2000-03-01 it is 0, with era 5 and doe 0, so the
    // result is 5 * 146097 - 719468 = 11017.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int32_t& m, int32_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take the leap days out so that 365 divides evenly. On the last day of an
    // era, doe 146096, they give 145999 / 365 = 399; without the final term it would be year 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    y += m <= 2;
}

}  // namespace

void FileTimeToUtc(uint64_t fileTime, LocalTime& utc) {
    const int64_t seconds = static_cast<int64_t>(fileTime / kTicksPerSecond) - kEpochDifference;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a step back: -1 second gives day
    // 0, rest -1, which becomes day -1, rest 86399, or 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t year = 0;
    CivilFromDays(days, year, utc.month, utc.day);
    utc.year = static_cast<int32_t>(year);
    utc.hour = static_cast<int32_t>(rest / 3600);
    utc.minute = static_cast<int32_t>(rest % 3600 / 60);
    utc.second = static_cast<int32_t>(rest % 60);
}

uint64_t UtcToFileTime(const LocalTime& utc) {
    const int64_t days = DaysFromCivil(utc.year, utc.month, utc.day);
    const int64_t seconds = days * 86400 + utc.hour * 3600 + utc.minute * 60 + utc.second + kEpochDifference;
    // A file time is unsigned, so dates before 1601 become 0 instead of wrapping to a huge value.
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * kTicksPerSecond;
}

// ---- Drive paths ----------------------------------------------------------------

std::string LowerAscii(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = Lower(c);
    return out;
}

bool CopyEntryName(char* out, const std::string& name) {
    // The terminator needs a byte too: 259 characters fit, 260 do not.
    if (name.size() >= static_cast<size_t>(kMaxDirectoryPath)) return false;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return true;
}

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Takes a range so that SplitSearchPattern can pass just the folder part. "C:\Music\..\Songs/"
// gives "c:" and the single component "Songs". On false, out may be partly filled.
bool SplitRange(const char* begin, const char* end, DrivePath& out) {
    out.drive.clear();
    out.components.clear();
    if (end - begin < 2 || !IsLetter(begin[0]) || begin[1] != ':') return false;
    if (end - begin > 2 && !IsSeparator(begin[2])) return false;  // "C:name" is relative to a drive's folder
    out.drive = std::string(1, Lower(begin[0])) + ":";
    const char* p = begin + 2;
    while (p < end) {
        while (p < end && IsSeparator(*p)) ++p;
        const char* start = p;
        while (p < end && !IsSeparator(*p)) ++p;
        if (p == start) break;
        std::string part(start, p);
        if (part == ".") continue;
        if (part == "..") {
            if (out.components.empty()) return false;
            out.components.pop_back();
            continue;
        }
        if (part.find_first_of(":*?") != std::string::npos) return false;
        out.components.push_back(std::move(part));
    }
    return true;
}
}  // namespace

bool SplitDrivePath(const char* path, DrivePath& out) {
    if (!path) return false;
    return SplitRange(path, path + std::strlen(path), out);
}

bool SplitSearchPattern(const char* pattern, DrivePath& folder, std::string& wildcard) {
    if (!pattern) return false;
    const char* end = pattern + std::strlen(pattern);
    const char* last = end;
    while (last > pattern && !IsSeparator(last[-1])) --last;
    // last stands just after the final separator, so "C:\*" leaves "C:\" as the folder, while
    // "C:*" has no separator and is refused.
    if (last == pattern) return false;  // no folder part
    wildcard.assign(last, end);
    if (wildcard.empty() || wildcard == "." || wildcard == "..") return false;
    if (wildcard.find(':') != std::string::npos) return false;
    return SplitRange(pattern, last, folder);
}

}  // namespace os
