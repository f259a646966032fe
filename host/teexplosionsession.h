// The session's explosion, dynamic light, glow sprite, gibs and shattering
// pane: the server sends one event of each through the network layer, the
// explosion beside an animated entity the partition lists with the
// ragdolls, and a second explosion under water. Each is reported by what it
// left where the host can see it: the client's effect dump for particles,
// the engine's light pool, the partition's sphere queries and the ray
// queries of the pushed entity's impact, and the tools' records. The records
// are then played back: the same effects again, nothing recorded twice, and
// no push from the replayed explosion. Recorders stand in for drawing.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;
class HostModule;

// Blocks the module keeps until it is unloaded once the session ran: the
// glow-overlay list's nodes, first grown by the explosion's flash (1), and
// the gibs' list of shared lighting groups, first grown by the break model
// (1). Both lists keep their storage for later levels.
constexpr int kClientBlocksKeptAfterExplosionTempEnts = 2;

// The shard materials the level's effect lists hold; the session adds them
// before the level starts.
extern const char* const kShatterMaterials[4];

// True when every event arrived and made what its kind always makes, and
// every record replayed the same way without being recorded again.
bool RunTempEntityExplosionSession(const HostModule& module, IBaseClientDLL* client, IClientEntityList* entities,
                                   FakeEngine& engine, std::FILE* out);

}  // namespace host
