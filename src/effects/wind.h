// The map's shared wind: the last value any wind entity published.
#pragma once
#include "math/vector.h"

// Units per second; calm is (0, 0, 0).
extern Vector g_EnvWindVector;

// Sets the map wind to calm (level start).
void ResetEnvWind();
// Copies the map wind to out. The wind is one value for the whole frame, so
// the time is not consulted.
void GetEnvWind(float time, Vector& out);
