// The game's own networked classes at the start of the session's level: the
// rules the server names in "GameRulesCreation" with their networked proxy,
// the two teams, their players' avatars and the players themselves.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// The rules class the session's server names in "GameRulesCreation".
constexpr const char* kSessionRulesClass = "game_rules";

// Names the rules, then networks the rules proxy, the teams, the avatars
// and (once the module has the game's player class) the players, reads each
// back through the module's own classes and releases every entity again, so
// the level's entity slots stay the script's. True when the client built
// the rules without a warning and holds everything as sent.
bool RunGameRulesAndTeams(IBaseClientDLL* client, FakeEngine& engine, IClientEntityList* entityList,
                          std::FILE* out);

}  // namespace host
