// The session's sparks: electric sparks seen and hidden by the scripted
// occlusion counts, metal sparks, an energy splash (through the client's
// effects interface, as the server's game code reaches it) and a blade's
// "GyrrikSparks" dispatched by the server. Each is followed through the
// client's effect dump (emitters and their live particles) and the mesh log,
// whose quads stand in for what would reach the screen.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;
class HostModule;

// True when each burst made the emitters and particles it always makes, the
// flare of the electric sparks was drawn only while its point answered as
// seen, and every burst was gone again before the frame cap.
bool RunSparksSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                      FakeEngine& engine, std::FILE* out);

}  // namespace host
