// The session's tracers: the server fires a burst of named "Tracer" effects
// past the local player's head through "CTEEffectDispatch" events, and the
// client's effect list is followed frame by frame through the mesh log (one
// mesh per listed effect) and the sound recorder (the near miss). Nothing
// reaches a screen or a speaker.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when every tracer of the burst drew in each frame of its flight,
// left the list once its flight was over, and the one passing the listener
// whizzed. Without the dispatch event class in the module it reports that
// and answers true.
bool RunTracerSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out);

}  // namespace host
