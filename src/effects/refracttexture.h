// The copy of the frame that refracting materials sample.
#pragma once
#include <cstdint>

// Copies the screen rectangle into the power-of-two frame-buffer texture
// and makes it the frame-buffer copy texture (while
// "r_updaterefracttexture" is on).
void UpdateRefractTexture(int32_t x, int32_t y, int32_t width, int32_t height);
