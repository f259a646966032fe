// The client scene "overview": an ant in a game of the standard mode on
// the map "qm_anthill", with a team mate, a spotted and an unspotted
// termite, resource and upgrade spots and two capture points; the map
// overview is switched to its large mode ("overview_mode 2") and draws the
// map picture, the spots and the players it may show.
#pragma once
#include "host/clientscenes.h"

namespace host::overviewscene {

ClientScene Scene();

}  // namespace host::overviewscene
