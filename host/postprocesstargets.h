// The render targets and screen-space materials the engine provides for the
// client's HDR post-processing: the full-frame copy and the two quarter-size
// targets the bloom passes ping-pong between, sized from the back buffer as
// the engine makes them.
#pragma once

#include "host/fakematerialsystem.h"

namespace host {

// Adds "_rt_FullFrameFB" (back-buffer size), "_rt_SmallFB0" and
// "_rt_SmallFB1" (a quarter of it each way) and the passes' materials with
// the variables the client sets on them.
void AddPostProcessTargets(FakeMaterialSystem& materials);

}  // namespace host
