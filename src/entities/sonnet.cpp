// Sound scripts, emitting and stopping come with the sound code; connecting
// needs nothing of the factory yet.
#include "entities/sonnet.h"

bool CSonnet::Connect(CreateInterfaceFn) { return true; }

namespace {
CSonnet g_Sonnet;
}

CSonnet* Get_SonnetSystem() { return &g_Sonnet; }
