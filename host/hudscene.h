// The client scene "hud": a local ant worker in game with three pheromones
// in use, one queen of its team and a weapon in hand, so the status HUD
// shows its bars, the bank, the queen item with her health bar, the weapon
// box and the weapon list; a "player_death" game event is fired for the
// kill feed.
#pragma once
#include "host/clientscenes.h"

namespace host::hudscene {

ClientScene Scene();

}  // namespace host::hudscene
