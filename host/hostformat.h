// Text for the host's call logs and reports: printf-style formatting into a
// string, and lines joined into one.
#pragma once
#include <string>
#include <vector>

#include "plinth/platform.h"

namespace host {

// At most 511 characters; longer results are cut.
std::string FormatText(const char* format, ...) QM_PRINTF_FORMAT(1, 2);

// The lines joined with "; ", for one line of a report.
std::string JoinedLines(const std::vector<const char*>& lines);

}  // namespace host
