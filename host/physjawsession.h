// The physics jaw in the session: the server hands the local player a jaw
// holding a crate of the prop set; the client gives the crate physics of its
// own in the host's physics fake (which stands in for the physics engine),
// carries it in front of the player's eyes frame by frame, refuses to put
// the jaw away while it holds, and drops the crate's physics once the server
// lets go. One line per step.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when the crate came within a unit of its target, put-away was
// refused while active and allowed afterwards, and the crate's client
// physics was gone the frame after the server let go.
bool RunPhysJawSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out);

}  // namespace host
