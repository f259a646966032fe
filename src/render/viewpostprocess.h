// HDR post-processing of a finished view.
#pragma once
#include <cstdint>

void View_DoPostProcessing(int32_t x, int32_t y, int32_t width, int32_t height);
