// The client scene "scores": a game in progress on a map of the host's,
// four teams with names and scores, eight players in the player resource
// and a round that started a while ago; "showpanel scores" opens the score
// board, whose lists have slid in by the time the picture is taken, with
// the server's lines (from "server_spawn") at the bottom.
#pragma once
#include "host/clientscenes.h"

namespace host::scoresscene {

// The level the scene plays on; the overview's settings are the ones of
// this map.
constexpr const char* kScoresSceneMap = "qm_anthill";

ClientScene Scene();

}  // namespace host::scoresscene
