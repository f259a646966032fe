// The map overview's files for a named map, as a game ships them: the
// settings file "resource/overviews/<map>.txt" placing a square picture in
// the world, the picture itself, a non-square picture beside it (for the
// overview's refusal), and the overview's icon set, all generated.
#pragma once
#include <cstdint>

namespace host {

class FakeEngine;

struct OverviewPlacement {
    int32_t posX = -2048;  // world position of the picture's upper-left corner
    int32_t posY = 2048;
    float scale = 4.0f;  // world units per picture unit (1024 across)
    int32_t rotate = 0;
    float zoom = 1.0f;
};

// The square picture is "overviews/<map>" (256 x 256), the non-square one
// "overviews/<map>_wide" (256 x 128); the settings name the square one
// unless `wide`. Answers false when a file or texture could not be made.
bool WriteOverviewFiles(FakeEngine& engine, const char* mapName, const OverviewPlacement& placement = {},
                        bool wide = false);

}  // namespace host
