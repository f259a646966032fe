// The local player's screen effects in the session: the server sets a local
// ant worker's life stage, effect bits, damage effect and its end time,
// velocity, team and class step by step, with creatures at chosen distances
// for the worker sensor's vision. Each frame the view's full-screen overlay
// turns that state into overlay passes, which are read back from the
// material system's frame log (no GPU here: the log stands in for the
// picture) and the mesh log (the vision's sprites).
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// Runs the script, one line per frame with the passes drawn. True when
// every frame drew what its state asks for. A module without the game's
// player class reports that and answers true.
bool RunScreenEffectsSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                             std::FILE* out);

}  // namespace host
