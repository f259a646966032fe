// The session's decal events and muzzle flashes: the server sends one
// brush-entity decal, one general decal on a static prop and one footprint
// through the network layer, and a gun whose sequence flashes its muzzle in
// first and in third person. The engine's decal and light recorders and the
// mesh log of the manual particle pass stand in for drawing.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when each decal event left its decal where it belongs, the
// first-person flash was drawn by the manual pass of the main view and the
// third-person one lit its light. Without the decal classes in the module it
// reports that and answers true.
bool RunMuzzleAndDecalSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                              std::FILE* out);

}  // namespace host
