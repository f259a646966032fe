// The default session's input: key presses and releases typed at chosen
// ticks, each tick's user command built by the client, sent as a delta and
// in full, read back by the host and compared with what the keys should
// have produced.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// Runs the script against a started client inside a level; prints the
// command stream to `out`. True when every command came back as expected.
// With the client's entity list the game's own input follows, with a local
// player (gameinputscript.h).
bool RunInputScript(IBaseClientDLL* client, FakeEngine& engine, std::FILE* out,
                    IClientEntityList* entities = nullptr);

}  // namespace host
