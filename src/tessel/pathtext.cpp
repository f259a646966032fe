/*
 * Joins path pieces into a fixed buffer and checks that a name is a single path component,
 * treating both slash styles as separators.
 */
#include "tessel/pathtext.h"

#include <cstring>

namespace tessel {

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool JoinPathText(char* out, int32_t bytes, const char* a, const char* b, const char* c) {
    if (bytes <= 0) return false;
    const size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    // The sum must stay below bytes to leave room for the terminator: 7 characters fit in 8 bytes,
    // 8 don't.
    if (la + lb + lc >= static_cast<size_t>(bytes)) {
        out[0] = '\0';
        return false;
    }
    // memmove because `a` may be `out`; `b` and `c` must not overlap it.
    std::memmove(out, a, la);
    std::memcpy(out + la, b, lb);
    // The extra byte copies the terminator of `c`.
    std::memcpy(out + la + lb, c, lc + 1);
    return true;
}

bool IsSingleComponent(const char* name) {
    if (!name || !name[0]) return false;
    for (const char* p = name; *p; ++p)
        if (IsPathSeparator(*p) || *p == ':') return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

}  // namespace tessel
