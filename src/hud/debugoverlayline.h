// The line request client code sends to the engine's debug overlay; its
// home is the debug overlay panel's code, this header keeps callers from
// pulling in the panel.
#pragma once
#include <cstdint>

#include "math/vector.h"

// A line between two world points through the engine's debug overlay,
// raised 0.1 units so it is not lost in the floor it traces along. The
// duration and the depth-test flag are the service's to interpret.
void Draw_DebugOverlayLine(const Vector& start, const Vector& end, int32_t r, int32_t g, int32_t b,
                           bool noDepthTest, float duration);
