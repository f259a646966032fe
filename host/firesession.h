// The session's fires: a fire with a column of lit smoke, and a flame the
// server sets on the local player that leaves flame particles behind as the
// player moves, followed through the client's effect dump.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;
class HostModule;

// True when the fire smoked every second, the moving flame left particles,
// and both went with their entities.
bool RunFireSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                    FakeEngine& engine, std::FILE* out);

}  // namespace host
