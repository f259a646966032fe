// The session's rope: the server strings a rope between two entities in
// front of the view; it sags, settles and is drawn each frame in one mesh
// per pass (the soft edges with the rope's "_back" material, then the solid
// rope), read back from the mesh log.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// Blocks the module keeps until it is unloaded once ropes were drawn: the
// rope manager's render cache, whose entries outlive each frame (1).
constexpr int kClientBlocksKeptAfterRopes = 1;

// True when every opaque pass of every frame drew the rope once with soft
// edges and once solid.
bool RunRopeSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out);

}  // namespace host
