// The game's overlay passes in the session. Until the local player's screen
// effects choose passes each frame, the session plays that part: over a few
// frames it asks the module's view renderer for each kind of pass and
// prints what reached the material system (frame copies, screen quads,
// parameter writes). Two of the overlay materials are there without the
// screen shader's flag or not at all, so their passes must draw nothing.
#pragma once
#include <cstdio>

namespace host {

class FakeEngine;

// True when every pass copied, drew and wrote what its materials allow.
bool RunOverlayPasses(FakeEngine& engine, std::FILE* out);

}  // namespace host
