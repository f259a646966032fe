// The client scene "team": a local player in a game opens the team menu
// with "+show_team"; after the opening animation the screen is darkened, the
// centre pheromone item has grown in the middle and the two title labels
// stand along the top.
#pragma once
#include "host/clientscenes.h"

namespace host {

ClientScene TeamScene();

}  // namespace host
