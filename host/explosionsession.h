// The session's explosions and splashes: the server sends an "Explosion"
// over dry ground and a "WaterSurfaceExplosion" deep in a pool, then a
// "watersplash" and a "waterripple" on the pool's surface, each through a
// "CTEEffectDispatch" event. Each is reported by the emitters it made (read
// from the client's own effect dump), the quads its rings and water columns
// put in the mesh log, and the sounds it played. The mesh log and the sound
// recorder stand in for drawing and for the speakers.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when each event made the emitters its kind always makes (fire ball
// and debris on land; bubbles and the crown under water; streaks and
// droplets for the splash) and the pool's events rang its surface.
bool RunExplosionSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                         std::FILE* out);

}  // namespace host
