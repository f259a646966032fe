// Splitting of drive paths, shared by the layers that are not the system's.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// A path split into its drive ("c:", lower case) and its components. "."
// components and doubled separators drop out; ".." takes the last component
// back. False when there is no drive letter and colon followed by a
// separator (or the end), when ".." would climb above the root, or when a
// component holds a colon or a wildcard.
struct DrivePath {
    std::string drive;
    std::vector<std::string> components;
};
bool SplitDrivePath(const char* path, DrivePath& out);

// Splits a search pattern at its last separator: the folder part (split as
// above) and the wildcard component after it. False when either part is
// refused or the wildcard is empty.
bool SplitSearchPattern(const char* pattern, DrivePath& folder, std::string& wildcard);

// Lower-case copy (ASCII letters only), for names compared without case.
std::string LowerAscii(const std::string& text);

// Copies a name into an entry's name field; false when it does not fit.
bool CopyEntryName(char* out, const std::string& name);

// File times count 100 ns ticks from 1 January 1601.
constexpr uint64_t kTicksPerSecond = 10000000ull;
// Seconds from 1 January 1601 to 1 January 1970.
constexpr int64_t kEpochDifference = 11644473600ll;

}  // namespace os
