// The game's overrides come with the game's input code; the module's input
// pointer already names the game's object.
#include "game/input.h"

namespace {
qm::input::input g_GameInput;
}

CInput* input = &g_GameInput;
