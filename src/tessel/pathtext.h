// Path text of the file and folder dialogs. Names come from listings and
// from typing, so a path that would not fit is refused, never cut.
#pragma once
#include <cstdint>

namespace tessel {

bool IsPathSeparator(char c);

// a + b + c into `out` (bytes with the terminator) when the whole fits;
// false, with `out` empty, otherwise. `a` may be `out` itself.
bool JoinPathText(char* out, int32_t bytes, const char* a, const char* b, const char* c = "");

// One component of a folder: not empty, no separator or drive colon, and
// neither "." nor "..".
bool IsSingleComponent(const char* name);

}  // namespace tessel
