// The session's sounds: a networked entity's physics object hits and then
// slides on a sounding surface in the client's physics environment, so that
// the client plays the surface's impact script and a looping scrape patch
// whose volume follows the sliding and which stops once it ends. Nothing is
// heard: the engine's sound recorder stands in for the engine's sound, and
// its log of every play, change and stop is reported.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when the impact played once, the scrape started, changed and stopped,
// and nothing of the phase was left behind in the physics environment.
bool RunSoundSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out);

}  // namespace host
