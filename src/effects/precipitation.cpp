// Weather volumes come with the precipitation code; until then there is no
// volume to draw.
#include "effects/precipitation.h"

#include "plinth/profile.h"

void DrawWeather() { PROFILE_SCOPE("DrawWeather", "Particle/Effect Rendering"); }
