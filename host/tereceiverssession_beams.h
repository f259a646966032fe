// The session's beam and small temp entities: the server sends one event of
// each beam kind, a beam spline, grubwing dust and fire bullets, and places
// a water bullet and a test traceline; what each made is reported: beams
// by the meshes of their sprite in the frame after, particles by the
// manager's live count, the traceline by its line and boxes. The mesh log
// stands in for the screen.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when every beam kind drew its sprite, the spline only reported,
// the dust and the bubble trail made particles, fire bullets made nothing
// and the traceline drew its white line and green box.
bool RunTempEntityBeamsSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                               std::FILE* out);

}  // namespace host
