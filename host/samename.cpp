/*
 * Folds A to Z by arithmetic on each byte and leaves other bytes as they are. The std::string
 * overload looks for a zero byte first, because the pointer compare would stop there and could
 * match on a prefix.
 */
#include "host/samename.h"

namespace host {

bool SameName(const char* a, const char* b) {
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

bool SameName(const std::string& a, const char* b) {
    return a.find('\0') == std::string::npos && SameName(a.c_str(), b);
}

std::string LowerCaseName(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

}  // namespace host
