#include "effects/snowfall.h"

void RegisterSnowVolume(C_BaseEntity*) {}

void SnowFall_DestroyManager() {}
