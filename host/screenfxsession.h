// The screen-shader module's part of the host's default session.
#pragma once
#include <cstdio>
#include <string>

namespace host {

// Loads "screenfx" from binDir the way the material system does, connects it,
// lists its shaders with their parameter counts, runs each one's instance
// set-up and both passes on its default parameters against the recording
// fakes, disconnects, and reports to `out` (verbose: every logged call).
// True when every step went as the module promises.
bool RunScreenFxSession(const std::string& binDir, bool verbose, std::FILE* out);

}  // namespace host
