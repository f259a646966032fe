// `qmhost --screenshot FILE [--frames N] [--show NAME]`: runs the GUI frames
// of a host scene and writes the screen as a PNG file.
#pragma once
#include <cstdio>
#include <string>

namespace host {

struct ScreenshotOptions {
    std::string file;
    std::string show;  // a host scene; empty: the bare screen
    int frames = 1;
};

// 0 when the picture was written; a message on `out` either way.
int RunScreenshot(const ScreenshotOptions& options, std::FILE* out);

}  // namespace host
