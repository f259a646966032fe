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

// What a level's frames render into, as the session's level and the steady
// level both set it up: the targets above, and the water views' reflection,
// refraction and power-of-two copy at kWaterTargetSize texels on a side.
constexpr int32_t kWaterTargetSize = 512;
void AddLevelRenderTargets(FakeMaterialSystem& materials);

}  // namespace host
