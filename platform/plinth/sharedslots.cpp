#include "plinth/sharedslots.h"

namespace plinth {

namespace {
void* g_directoryLayer = nullptr;
}

void SetSharedDirectoryLayer(void* layer) { g_directoryLayer = layer; }
void* SharedDirectoryLayer() { return g_directoryLayer; }

}  // namespace plinth
