// The game's map entities in the session's level: one of each of the props,
// buildings, upgrades, creatures, queens, the player resource, a corpse and
// a breakable, networked through the module's classes. The session prints
// each team's upgrade and queen lists, the map overview icons the buildings
// bound, a grow and the corpse's throw and fade, then lets everything go.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// What the map entities leave until unload: the storage of the client-side
// animation list, which the game's props are the first to join (the input
// script's third-person player joins it later and adds nothing).
constexpr int kClientBlocksKeptAfterMapEntities = 1;

// True when every entity arrived cleanly, the lists and the map overview
// held what was sent and were empty again once the entities had gone.
bool RunMapEntities(IBaseClientDLL* client, FakeEngine& engine, IClientEntityList* entityList,
                    std::FILE* out);

}  // namespace host
