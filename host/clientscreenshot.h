// `qmhost --screenshot FILE` without a host scene: the client module starts
// against the host's engine at the chosen screen size, with the console
// variables given on the command line, runs its GUI frames and the screen
// is written as a PNG file.
#pragma once
#include <cstdio>
#include <string>

namespace host {

struct ScreenshotOptions;

// 0 when the picture was written; a message on `out` either way.
int RunClientScreenshot(const ScreenshotOptions& options, const std::string& binDir, std::FILE* out);

}  // namespace host
