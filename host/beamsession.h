// The session's networked beam: the server sends one "CBeam" between two
// points, the client draws it, and the strip it wrote into the material
// system's mesh is reported. Nothing reaches a screen; the mesh log stands
// in for it.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;
class ClientNetworkLayer;

// True when the beam arrived, drew one strip of two vertices per point and
// was released again.
bool RunBeamEntity(IBaseClientDLL* client, IClientEntityList* entities, ClientNetworkLayer& net,
                   FakeEngine& engine, std::FILE* out);

}  // namespace host
