// The game's movement course: after the shared movement course the host
// makes the game's own player through the network layer, lays the movement
// box world in the trace world and runs the module's "GameMovement001" over
// it, printing one "game movement:" line per leg: walk, crouch, wall,
// ceiling, wall jump, flight, landing and observer.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;
class IGameMovement;

namespace host {

class FakeEngine;

// True when every leg went as expected. Everything it adds is gone again
// when it returns.
bool RunGameMovementCourse(IBaseClientDLL* client, IClientEntityList* entities, IGameMovement* movement,
                           FakeEngine& engine, std::FILE* out);

}  // namespace host
