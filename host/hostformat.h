// printf-style formatting into a string, for the host's call logs.
#pragma once
#include <string>

#include "plinth/platform.h"

namespace host {

// At most 511 characters; longer results are cut.
std::string FormatText(const char* format, ...) QM_PRINTF_FORMAT(1, 2);

}  // namespace host
