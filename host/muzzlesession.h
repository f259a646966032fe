// The session's muzzle flashes and smoke: a gun fires a networked
// "MuzzleFlash" that rides its attachment while the tools record, a
// "Smoke" stream puffs from the attachment and outlives the gun, and the
// effects interface draws a world-space flash, the gunship's flash, smoke
// and a ricochet. The particle manager's dump, the mesh log, the tool
// messages and the sound recorder stand in for drawing and sound.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;
class HostModule;

// True when each effect made the particles, records and sounds it should.
// Without the dispatch event class or the effects interface it reports
// that and answers true.
bool RunMuzzleSmokeSession(const HostModule& client, IBaseClientDLL* clientDll, IClientEntityList* entities,
                           FakeEngine& engine, std::FILE* out);

}  // namespace host
