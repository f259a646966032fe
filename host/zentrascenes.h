// The client scenes of the main menu's free-standing dialogs, opened outside
// a game as the main menu opens them:
// - "music_player": the music remote playing the first of two songs, with
//   its play list beside it, built on the first start from the game's music
//   folder that the registry names (the host's in-memory registry);
// - "credits": the credits rising over their window while the credits song
//   plays.
#pragma once
#include "host/clientscenes.h"

namespace host::musicplayerscene {

ClientScene Scene();

}  // namespace host::musicplayerscene

namespace host::creditsscene {

ClientScene Scene();

}  // namespace host::creditsscene
