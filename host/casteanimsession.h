// The castes' animation in the session: two of the game's players on the
// caste model receive the server's animation events (a jump, a dig and a
// fire) as temporary entities and animate frame by frame; each step prints
// every player's main activity and sequence.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// Runs the events, one line per player and step. True when every player
// showed the activity its events ask for. A module without the game's
// player or the animation event reports that and answers true.
bool RunCasteAnimationSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                              std::FILE* out);

}  // namespace host
