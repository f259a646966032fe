// The session's movie explosion, creeping fire and smoke grenade: each in
// front of the view (the grenade round the viewer), reported through the
// client's effect dump, and the grenade's smoke through the screen overlay
// the view renderer draws into the material system's mesh log.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when the explosion held particles in its first second and none once
// its three seconds were over, the fire started on the floor it was aimed at
// and held flames, the grenade filled its grid, the viewer inside it saw
// the screen darkened, and everything went with its entity.
bool RunSmokeGrenadeSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                            std::FILE* out);

}  // namespace host
