// The session's ragdolls, once the level's other entities are gone: the
// server marks an animated entity of a ragdoll model with render effect 23,
// the client turns it into a client ragdoll that falls onto the physics
// module's ground plane, lies still and sleeps; then the server makes more
// ragdolls than "g_ragdoll_maxcount" allows, and retirement fades out the
// oldest, which release themselves and their physics objects. Nothing is
// drawn: the model renderer's instances and the physics module's objects
// show where each ragdoll is.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// Ragdolls the step makes: the first, which settles, and those that take the
// count past the limit the step sets.
constexpr int kSessionRagdolls = 4;
// "g_ragdoll_maxcount" while the step makes its later ragdolls.
constexpr int kSessionRagdollLimit = 2;
// Blocks the module keeps until it is unloaded once ragdolls have come and
// gone: storage its containers grow and keep for later frames. The client
// think list's entries, its list of the thinks due in a frame and its
// deferred changes (3); the entity list's map of client-only entities and its
// list of visibility notifiers (2); the physics step's buffer of moved
// objects and its buffered touches (2); and the physics save handler's map of
// objects to model indexes (1). The game string pool's tree, which ragdolls
// also use, is already there from the level's sound phase and counted with it.
constexpr int kClientBlocksKeptAfterRagdolls = 8;

// True when the first ragdoll was made, slept, and every ragdoll was retired
// oldest first and released itself, leaving the physics module and the
// model renderer as they were.
bool RunRagdolls(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, bool verbose,
                 std::FILE* out);

}  // namespace host
