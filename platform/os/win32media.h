// The system's media and window services on Windows (built by the Windows
// cross-build only).
#pragma once
#include "os/mediagraph.h"
#include "os/windowhost.h"

namespace os {

IMediaGraphService& Win32MediaGraphs();
IWindowHostService& Win32WindowHost();

}  // namespace os
