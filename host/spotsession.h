// The session's map places and markers: the server sends a resource, an
// upgrade and a burrow spot, two capture points that both claim the first
// place in the capture order, the bare capture-point model, and a pheromone
// marker joined by its beam. The report lists what the client holds of each
// kind, the burrow spot's icon layers as the mesh log shows them and the
// capture points in the order the client walks them.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when every entity arrived as sent, the burrow spot drew its layers,
// the second capture point was renumbered, and all were released again.
bool RunSpotsAndMarkers(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                        std::FILE* out);

}  // namespace host
