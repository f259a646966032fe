// The client scene "team": a local player in a game on "qm_anthill" opens
// the team menu with "+show_team"; after the opening animation the screen
// is darkened, the six choices stand round the grown centre item in their
// teams' colours, the title and the map's name run along the top and the
// map's description, read from its text file, stands below the title.
#pragma once
#include "host/clientscenes.h"

namespace host::teamscene {

ClientScene Scene();

}  // namespace host::teamscene
