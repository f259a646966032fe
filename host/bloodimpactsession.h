// The session's blood and impact bursts: the server sends "bloodspray",
// "BloodImpact" and "GlassImpact" through "CTEEffectDispatch" events and a
// "CTEGaussExplosion" burst, and each is followed for a few frames through
// the particle manager's live count, which the host reads from the
// client's own effect dump ("cl_particles_dump_effects") as it prints it.
// Meshes in the log stand in for what would reach the screen.
#pragma once
#include <cstdio>

class IBaseClientDLL;
class IClientEntityList;

namespace host {

class FakeEngine;

// True when each burst added particles (the two blood bursts exactly the
// streaks and chunks they always make), and every burst's particles were
// gone again before the frame cap.
bool RunBloodImpactSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out);

}  // namespace host
