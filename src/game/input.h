// The game's input: the base input object with the game's camera, buttons
// and the "+stick" pair.
#pragma once
#include "frame/input.h"

namespace qm::input {

class input : public CInput {};

}  // namespace qm::input
