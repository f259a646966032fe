// Tone mapping and its histogram come with the post-processing code; until
// then resets are only counted and their scale kept.
#include "render/viewrender.h"

namespace {
int32_t g_ToneMappingResets = 0;
float g_ToneMappingScale = 1.0f;
}  // namespace

void View_ResetToneMapping(float scale) {
    ++g_ToneMappingResets;
    g_ToneMappingScale = scale;
}
int32_t View_ToneMappingResets() { return g_ToneMappingResets; }
float View_ToneMappingScale() { return g_ToneMappingScale; }
