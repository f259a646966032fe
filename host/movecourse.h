// The movement course: after the level's frames the host creates the world
// and the local player through the network layer, lays a small course in
// the trace world and runs the module's own "GameMovement001" over it, one
// command at a time, as prediction does.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;
class IGameMovement;

namespace host {

class FakeEngine;

// Walks, bumps into a wall, climbs a step and a ramp, jumps, falls off a
// ledge and swims; then ducks under a low ceiling, duck-jumps onto a ledge,
// climbs two ladders, flies through a wall in noclip, roams and follows as a
// spectator, drops as a bouncing body and is freed from a tight spawn,
// printing one "movement:" line per leg. Everything it adds (the entities,
// the course's solids) is gone again when it returns.
// True when every leg went as expected.
bool RunMovementCourse(IBaseClientDLL* client, IClientEntityList* entities, IGameMovement* movement,
                       FakeEngine& engine, std::FILE* out);

}  // namespace host
