// The map's shared wind.
#pragma once

// Sets the map wind to calm (level start).
void ResetEnvWind();
