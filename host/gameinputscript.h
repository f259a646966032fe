// The game's input with a local player in the level: the stick and speed
// bits, moves sent inverted under the damage effects, the view turning with
// the surface the player walks on, and the third-person camera stepping out
// and in against a wall behind the eye, its distance read from the view the
// client would draw.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// Runs after the plain input script in the same level; prints each
// command's buttons and moves and the camera distance of each frame. True
// when everything came back as expected.
bool RunGameInputScript(IBaseClientDLL* client, FakeEngine& engine, IClientEntityList* entities,
                        std::FILE* out);

}  // namespace host
