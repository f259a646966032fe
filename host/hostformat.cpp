/*
 * Formats and joins short texts for logs, each result returned as its own string.
 */
#include "host/hostformat.h"

#include <cstdarg>
#include <cstdio>

namespace host {

std::string FormatText(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string JoinedLines(const std::vector<const char*>& lines) {
    std::string s;
    // No separator is added while the result is empty: "a" and "b" give "a; b".
    for (const char* line : lines) s += (s.empty() ? "" : "; ") + std::string(line);
    return s;
}

}  // namespace host
