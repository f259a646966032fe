// The GUI cursor as the HUD and the game see it: read through the toolkit's
// input service, moved unless the client runs in text mode.
#pragma once
#include <cstdint>

// The cursor position in pixels of the engine window; (0, 0) when the
// toolkit has no input service.
void Get_CursorPos(int32_t& x, int32_t& y);
// Moves the cursor; nothing in text mode or without the input service.
void Set_CursorPos(int32_t x, int32_t y);
