// The session's particle, prop, decal, smoke, spark and sprite temp
// entities: the server sends one event of each class, and the host reports
// what each left behind that it can see: live particles (from the client's
// own effect dump), decals shot on the world, on props and as players'
// logos, and the logo files copied into place. Smoke, sparks, muzzle
// flashes, props and sprites go to services whose drawing is recorded, not
// drawn: their lines say what was handed on.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// The local temp-entity pool's first blob, which the session's sprites make
// and the pool keeps until unload.
constexpr int kClientBlocksKeptAfterParticleTempEnts = 1;

// The 64 player-logo materials ("decals/playerlogo01" on) the client holds
// for each level, so that a level starts without missing materials.
void AddPlayerLogoMaterials(FakeEngine& engine);

// True when every event arrived, the show line made exactly its points,
// and each decal went where its event says (world decals only while the
// engine's "r_decals" is on).
bool RunParticleTempEntitySession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                                  std::FILE* out);

}  // namespace host
