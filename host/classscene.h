// The client scene "class": the local player, an ant of status 2 in a game,
// is sent the server's "TESSELMenu" for the caste menu; after the opening
// animation the seven caste items stand round the grown centre item: the
// worker, the soldier and (three upgrades, 90 resources) the heavy soldier
// lit with their titles, the castes the team cannot have greyed, and the
// menu's title along the top.
#pragma once
#include "host/clientscenes.h"

namespace host::classscene {

ClientScene Scene();

}  // namespace host::classscene
