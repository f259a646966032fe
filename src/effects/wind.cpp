// The wind entities and their simulation come with the wind code.
#include "effects/wind.h"

void ResetEnvWind() {}
