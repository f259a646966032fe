// The session's game particles: the server sends a spore source near the
// local player, one beyond its reach and a secretion, then a spray and an
// explosion of each kind, and explosions in open space, over a floor and
// under a ceiling for the surface probe. The report gives each frame's
// particle counts from the client's effect list and what the probe found.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when the near sources spawned and the far one stayed culled, every
// burst made its particles, the probe's normals pointed away from the
// surfaces, and everything was gone again at the end.
bool RunGameParticleSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                            std::FILE* out);

}  // namespace host
