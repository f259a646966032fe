// The session's steam jet and sparkler: a jet in front of the view streams
// steam once it has been drawn, a sparkler throws sparks, and the server's
// "Sparkle" and "BoltImpact" dispatches make their burst and their bolt,
// reported through the client's effect dump and the engine's model loads.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;
class HostModule;

// True when the jet held steam after its first second, the sparkler held
// sparks, the burst made its 64 sparks and the bolt into open space left a
// bolt model.
bool RunSteamJetSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                        FakeEngine& engine, std::FILE* out);

}  // namespace host
