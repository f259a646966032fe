// The engine's uniform random stream, shared with the client.
#pragma once
#include "trellis/trellis.h"

#define VENGINE_RANDOM_INTERFACE_VERSION "VEngineRandom001"
