// The session's lights: the server sends a light glow, a sun, a spot light
// aimed at a wall and a spotlight end, and the local player turns its
// flashlight on. A few frames later the report lists the engine's light
// pool, the glow overlays the client keeps active and the flashlight's
// projected light; then the flashlight goes off in the old style, and all
// are released. Lights are recorded here, not lit.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// The materials the sun's two overlays are named by; the session's level
// loads them before the level starts.
extern const char* const kLightSessionMaterials[2];

// The glow and sun overlays list themselves in the glow-overlay list, whose
// node storage the temp-entity explosion's flash first grew earlier in the
// session: the step keeps nothing more until unload.

// True when each light arrived, the pool held the lights expected, three
// overlays were active, the flashlight projected a light and then placed an
// old-style one, and the released lights left nothing behind.
bool RunLightSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out);

}  // namespace host
