// The singleton emitters come with the singleton-emitter code; until then
// none exists, so a set draws nothing.
#include "effects/particlesingletons.h"

#include "plinth/profile.h"

void DrawParticleSingletons(int32_t) { PROFILE_SCOPE("DrawParticleSingletons", "Particle/Effect Rendering"); }
