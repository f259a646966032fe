// The session's dissolve and electric effects: the server sets a dissolve
// on an animated entity and then turns the entity into a ragdoll; the
// client's ragdoll carries on dissolving, floats on a motion controller of
// the physics module and, two seconds on, releases itself and its physics
// objects. Then "TeslaZap", "TeslaHitboxes", "GunshipImpact" and
// "CommandPointer" arrive as dispatch events. Beams and glow overlays stay
// inside the client (recorded by its managers, not drawn); what the engine
// sees is reported: the motion controller, the physics objects, the entity
// lights the hit-box arcs ask for, and the sparks in the effect dump.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// Blocks the module keeps until it is unloaded once the step has run: the
// first dissolve from the server (its class's first decode) and the
// electric arcs (storage the beam manager keeps for reuse). The impact
// flashes join the glow-overlay list, whose storage the temp-entity
// explosion's flash first grew earlier in the session.
constexpr int kClientBlocksKeptAfterDissolve = 2;

// True when the ragdoll floated on one controller holding its elements,
// was released with them by the end of its dissolve, and the hit-box arcs
// asked the engine for one entity light each.
bool RunDissolveSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                        std::FILE* out);

}  // namespace host
