// The wind entities and their simulation come with the wind code; the map
// wind they publish lives here.
#include "effects/wind.h"

Vector g_EnvWindVector(0.0f, 0.0f, 0.0f);

void ResetEnvWind() { g_EnvWindVector = Vector(0.0f, 0.0f, 0.0f); }

void GetEnvWind(float, Vector& out) { out = g_EnvWindVector; }
