// Ropes, their simulation and drawing come with the rope code; until then
// there is no counter to clear.
#include "effects/ropes.h"

void Rope_ResetCounters() {}
