// The game's view renderer: the base renderer plus the game's screen
// overlays.
#pragma once
#include "render/viewrender.h"

namespace qm::view {

class render : public CViewRender {};

}  // namespace qm::view
