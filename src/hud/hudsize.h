// The size the HUD lays itself out in: the client module's root panel when
// the engine has one, else the whole screen.
#pragma once
#include <cstdint>

// Writes 0 by 0 when the toolkit is not connected.
void Get_HudSize(int32_t& wide, int32_t& tall);
