// The session's dust: a dust cloud from the server fills its brush with motes
// that live and die at its rate, reported each second through the client's
// effect dump, and a puff of dust fired through the client's effects
// interface, as the server's game code reaches it.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;
class HostModule;

// True when the cloud held motes every second after its first, the puff made
// the particles its size asks for, and the cloud's motes went with it.
bool RunDustSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                    FakeEngine& engine, std::FILE* out);

}  // namespace host
