// Named profiler counters: events counted where no scope brackets them.
// They are reset with the scopes (Profile_Reset).
#pragma once
#include "plinth/platform.h"

PLINTH_API void Profile_IncrementCounter(const char* name, int amount);
PLINTH_API int Profile_CounterValue(const char* name);
